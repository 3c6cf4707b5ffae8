#pragma once
// The image decoders behind Bitmap::FromMemory. Each turns a whole file held in memory into
// 8-bit blue, green, red, alpha pixels, rows 4 × width bytes apart, or fails leaving the image
// empty. Decoding refuses what is larger than the limits below, so that a small file cannot
// make us allocate gigabytes.
#include "Platform/Base/WinDef.h"

#include <cstddef>
#include <memory>

namespace Platform::Imaging
{
constexpr uint32_t kMaxDecodedSide = 16384;
constexpr uint64_t kMaxDecodedPixels = uint64_t{1} << 25;

struct DecodedImage
{
    uint32_t Width = 0;
    uint32_t Height = 0;
    std::unique_ptr<BYTE[]> Pixels;
    // Set when the image's header gives it more pixels than the decode was allowed: nothing was
    // decoded, and Width and Height are the header's.
    bool TooLarge = false;
};

inline bool WithinDecodingLimits(uint64_t width, uint64_t height, uint64_t maxPixels = kMaxDecodedPixels)
{
    return width > 0 && height > 0 && width <= kMaxDecodedSide && height <= kMaxDecodedSide &&
           width * height <= kMaxDecodedPixels && width * height <= maxPixels;
}

// By their signatures.
bool IsPng(const BYTE* data, size_t size);
bool IsJpeg(const BYTE* data, size_t size);

// Neither decodes an image of more than `maxPixels` pixels (nor past the limits above).
bool DecodePng(const BYTE* data, size_t size, DecodedImage& image, uint64_t maxPixels = kMaxDecodedPixels);
bool DecodeJpeg(const BYTE* data, size_t size, DecodedImage& image, uint64_t maxPixels = kMaxDecodedPixels);
}
