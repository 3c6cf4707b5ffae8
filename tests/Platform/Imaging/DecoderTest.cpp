/*
 * Decodes PNG and JPEG files, encoded in memory by the test support code, and compares the bitmaps
 * with the pixels that went in. PNG must come back exactly and with straight alpha; JPEG loses
 * detail, so it only has to stay within a small error and be opaque. Input that is empty, damaged,
 * cut short or too large by its header must give no bitmap at all. Decoded pixels are copied out
 * through a read lock into a plain image whose bytes can be compared.
 */
#include "Platform/Imaging/GdiplusBitmap.h"
#include "tests/support/Imaging/ImageFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <zlib.h>

namespace
{
using namespace TestSupport;

// The decoded pixels, read through a lock as the framework reads them.
BgraImage Pixels(Gdiplus::Bitmap& bitmap)
{
    BgraImage image;
    image.Width = bitmap.GetWidth();
    image.Height = bitmap.GetHeight();
    Gdiplus::BitmapData data;
    EXPECT_EQ(bitmap.LockBits(nullptr, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppARGB, &data), Gdiplus::Ok);
    for (uint32_t y = 0; y < data.Height; ++y)
    {
        // Rows lie Stride bytes apart but only Width * 4 of them are pixels, so copying row by row
        // leaves any padding out. Without the cast the offset would be computed in unsigned 32
        // bits.
        const auto* row = static_cast<const uint8_t*>(data.Scan0) + ptrdiff_t(y) * data.Stride;
        image.Bytes.insert(image.Bytes.end(), row, row + data.Width * 4);
    }
    bitmap.UnlockBits(&data);
    return image;
}

TEST(ImageDecoding, PngOfEveryLayoutDecodesToTheWrittenPixelsExactly)
{
    BgraImage pattern = TestPattern(23, 11);
    for (const auto& layout : kPngLayouts)
    {
        SCOPED_TRACE(layout.FileName);
        std::vector<uint8_t> file = EncodePng(pattern, layout.Layout);
        std::unique_ptr<Gdiplus::Bitmap> bitmap = Gdiplus::Bitmap::FromMemory(file.data(), file.size());
        ASSERT_TRUE(bitmap);
        // The reference is what Representable gives for this layout, not the pattern itself, so
        // the comparison can be exact for each layout.
        BgraImage expected = Representable(pattern, layout.Layout);
        EXPECT_EQ(bitmap->GetWidth(), 23u);
        EXPECT_EQ(bitmap->GetHeight(), 11u);
        EXPECT_EQ(bitmap->GetPixelFormat(), Gdiplus::PixelFormat32bppARGB);
        EXPECT_EQ(Pixels(*bitmap).Bytes, expected.Bytes) << "byte for byte, not premultiplied";
    }
}

TEST(ImageDecoding, SemiTransparentPixelsKeepTheirColour)
{
    BgraImage image = TestPattern(2, 1);
    image.SetPixel(0, 0, 0x80FF4020);
    image.SetPixel(1, 0, 0x01FFFFFF);
    std::vector<uint8_t> file = EncodePng(image, PngLayout::Rgba8);
    std::unique_ptr<Gdiplus::Bitmap> bitmap = Gdiplus::Bitmap::FromMemory(file.data(), file.size());
    ASSERT_TRUE(bitmap);
    BgraImage decoded = Pixels(*bitmap);
    // Blue, green, red, alpha: 0x80FF4020 is stored as 20 40 FF 80. Premultiplied, its red would
    // be 80, and the white pixel of alpha 1 would have shrunk to 01 01 01.
    const uint8_t expected[] = {0x20, 0x40, 0xFF, 0x80, 0xFF, 0xFF, 0xFF, 0x01};
    ASSERT_EQ(decoded.Bytes.size(), sizeof expected);
    EXPECT_EQ(std::memcmp(decoded.Bytes.data(), expected, sizeof expected), 0);
}

TEST(ImageDecoding, JpegDecodesWithinItsErrorAndOpaque)
{
    const struct
    {
        bool Gray;
        bool Progressive;
        const char* Name;
    } kinds[] = {{false, false, "baseline colour"}, {false, true, "progressive colour"}, {true, false, "greyscale"}};
    BgraImage pattern = SmoothPattern(40, 24);
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE(kind.Name);
        std::vector<uint8_t> file = EncodeJpeg(pattern, 95, kind.Gray, kind.Progressive);
        std::unique_ptr<Gdiplus::Bitmap> bitmap = Gdiplus::Bitmap::FromMemory(file.data(), file.size());
        ASSERT_TRUE(bitmap);
        ASSERT_EQ(bitmap->GetWidth(), 40u);
        ASSERT_EQ(bitmap->GetHeight(), 24u);
        BgraImage decoded = Pixels(*bitmap);
        // The largest difference found in any colour channel of any pixel.
        int worst = 0;
        for (uint32_t y = 0; y < 24; ++y)
            for (uint32_t x = 0; x < 40; ++x)
            {
                uint32_t want = pattern.Pixel(x, y), got = decoded.Pixel(x, y);
                ASSERT_EQ(got >> 24, 0xFFu) << "JPEG pixels are opaque";
                for (int shift : {16, 8, 0})
                {
                    // The shifts 16, 8 and 0 pick red, green and blue, and `>>` binds tighter than
                    // `&`. In a greyscale file all three decoded channels are compared with the
                    // pattern's green byte.
                    int expected = kind.Gray ? int(want >> 8 & 0xFF) : int(want >> shift & 0xFF);
                    worst = std::max(worst, std::abs(int(got >> shift & 0xFF) - expected));
                }
            }
        EXPECT_LE(worst, 6) << "quality 95 without chroma subsampling stays within a few levels";
    }
}

TEST(ImageDecoding, WhatIsNoImageGivesNoBitmap)
{
    std::vector<uint8_t> png = EncodePng(TestPattern(9, 9), PngLayout::Rgba8);
    std::vector<uint8_t> jpeg = EncodeJpeg(SmoothPattern(16, 16), 80, false, false);
    std::vector<uint8_t> corruptPng = png;
    corruptPng[png.size() / 2] ^= 0x55; // the image data's checksum no longer matches
    std::vector<uint8_t> garbage(100, 0x42);
    // The cuts at 8 and 3 bytes keep just the signature of a PNG and a JPEG, so the type is
    // recognisable but nothing follows it. The cut at 200 needs a JPEG of at least 200 bytes.
    const struct
    {
        std::vector<uint8_t> Bytes;
        const char* Name;
    } cases[] = {
        {{}, "empty"},
        {garbage, "neither PNG nor JPEG"},
        {std::vector<uint8_t>(png.begin(), png.begin() + 8), "PNG signature alone"},
        {std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2), "truncated PNG"},
        {corruptPng, "corrupt PNG"},
        {std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 3), "JPEG signature alone"},
        {std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 200), "JPEG cut inside its tables"},
    };
    for (const auto& bad : cases)
        EXPECT_FALSE(Gdiplus::Bitmap::FromMemory(bad.Bytes.data(), bad.Bytes.size())) << bad.Name;
    // A null pointer must be refused even though the size claims that there are bytes to read.
    EXPECT_FALSE(Gdiplus::Bitmap::FromMemory(nullptr, 10));
}

TEST(ImageDecoding, ImagesBeyondTheSizeLimitsAreRefused)
{
    // A valid header of 20000 × 1 pixels: refused before anything is allocated.
    BgraImage wide = TestPattern(1, 1);
    std::vector<uint8_t> file = EncodePng(wide, PngLayout::Rgba8);
    // Width field of the header chunk, after the signature, length and type.
    uint32_t width = 20000;
    // The signature takes 8 bytes, the chunk's length 4 and its type 4, so the width starts at
    // offset 16. PNG numbers are big-endian: 20000 is written as 00 00 4E 20.
    file[16] = uint8_t(width >> 24), file[17] = uint8_t(width >> 16), file[18] = uint8_t(width >> 8),
    file[19] = uint8_t(width);
    // The checksum covers the chunk's type and its 13 bytes of data but not its length: 17 bytes
    // from offset 12, with the checksum itself right behind at 29. Left as it was, it would no
    // longer match, and that alone could get the file refused.
    uint32_t crc = uint32_t(crc32(0, file.data() + 12, 17));
    file[29] = uint8_t(crc >> 24), file[30] = uint8_t(crc >> 16), file[31] = uint8_t(crc >> 8), file[32] = uint8_t(crc);
    EXPECT_FALSE(Gdiplus::Bitmap::FromMemory(file.data(), file.size()));
}
}
