#pragma once
// Test images written with libpng and libjpeg, so that the decoders are checked against files
// made by the reference libraries from pixels the tests know.
#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport
{
// Pixels as bitmaps hold them: 4 bytes per pixel in the order blue, green, red, alpha, not
// premultiplied, rows without padding.
struct BgraImage
{
    uint32_t Width = 0;
    uint32_t Height = 0;
    std::vector<uint8_t> Bytes;

    uint32_t Pixel(uint32_t x, uint32_t y) const; // 0xAARRGGBB
    void SetPixel(uint32_t x, uint32_t y, uint32_t argb);
};

// The PNG layouts the decoder must read.
enum class PngLayout
{
    Rgba8,
    Rgba8Interlaced,
    Rgb8,
    Gray8,
    GrayAlpha8,
    Gray1,
    PaletteWithTransparency,
    Rgba16,
};

// Every layout, with a file name that tells it.
struct NamedPngLayout
{
    PngLayout Layout;
    const char* FileName;
};
extern const std::vector<NamedPngLayout> kPngLayouts;

// A pattern of w × h pixels with every alpha from opaque to transparent, half-transparent
// colours included, and fewer than 256 distinct colours (so that a palette holds it).
BgraImage TestPattern(uint32_t width, uint32_t height);
// A smooth pattern for JPEG, whose error grows on sharp edges.
BgraImage SmoothPattern(uint32_t width, uint32_t height);
// What a PNG of that layout keeps of the image: grey takes the green channel (1-bit grey its
// top bit), layouts without alpha are opaque.
BgraImage Representable(const BgraImage& image, PngLayout layout);
// The PNG file of Representable(image, layout).
std::vector<uint8_t> EncodePng(const BgraImage& image, PngLayout layout);
// A PNG of w × h black grey pixels, written row by row: a few tens of kilobytes that decode to
// as many pixels as the decoder takes, without holding them here.
std::vector<uint8_t> EncodeBlankPng(uint32_t width, uint32_t height);
// A baseline JPEG without chroma subsampling (or a progressive one); `gray` writes one channel,
// the green. Alpha is dropped.
std::vector<uint8_t> EncodeJpeg(const BgraImage& image, int quality, bool gray, bool progressive);

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
}
