/*
 * Checks the pixel storage of a GDI+ bitmap without any drawing or decoding: a bitmap laid over
 * the caller's memory, one that brings its own pixels, and ones whose arguments are refused.
 * Pixels go in and out through GetPixel, SetPixel and LockBits, and the tests compare them with
 * the raw words behind. Two pieces of state run through the cases: the last failure, which
 * GetLastStatus returns and resets to Ok, and the lock, which bars a second lock and pixel access
 * until UnlockBits.
 */
#include "Platform/Imaging/GdiplusBitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using namespace Gdiplus;

TEST(GdiplusBitmap, OverCallerMemoryReadsAndWritesThatMemory)
{
    // 3 × 2 pixels in rows of 16 bytes (one pixel of padding).
    std::vector<uint32_t> memory(8, 0);
    memory[0] = 0x80112233;
    // A stride of 16 bytes is four 32-bit words, so row 1 starts at word 4 and pixel (2, 1) is
    // word 6. Words 3 and 7 are padding.
    memory[4 + 2] = 0xFF445566;
    Bitmap bitmap(3, 2, 16, PixelFormat32bppARGB, reinterpret_cast<BYTE*>(memory.data()));
    ASSERT_EQ(bitmap.GetLastStatus(), Ok);
    EXPECT_EQ(bitmap.GetWidth(), 3u);
    EXPECT_EQ(bitmap.GetHeight(), 2u);

    Color color;
    ASSERT_EQ(bitmap.GetPixel(0, 0, &color), Ok);
    EXPECT_EQ(color.GetValue(), 0x80112233u);
    EXPECT_EQ(color.GetA(), 0x80);
    EXPECT_EQ(color.GetR(), 0x11);
    ASSERT_EQ(bitmap.GetPixel(2, 1, &color), Ok);
    EXPECT_EQ(color.GetValue(), 0xFF445566u);

    ASSERT_EQ(bitmap.SetPixel(1, 1, Color(0x10, 0x20, 0x30, 0x40)), Ok);
    EXPECT_EQ(memory[5], 0x10203040u) << "no copy: the caller's memory changes";
    // The value 0x10203040 is stored little-endian, lowest byte first, which puts blue in front
    // and alpha last.
    const uint8_t bytes[] = {0x40, 0x30, 0x20, 0x10};
    EXPECT_EQ(std::memcmp(&memory[5], bytes, 4), 0) << "bytes blue, green, red, alpha";

    // Locking part of the bitmap hands out a pointer into the same memory: Scan0 is the first
    // pixel of the area, here word 4, while Stride stays that of the whole bitmap.
    Rect row{0, 1, 3, 1};
    BitmapData data;
    ASSERT_EQ(bitmap.LockBits(&row, ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB, &data), Ok);
    EXPECT_EQ(data.Width, 3u);
    EXPECT_EQ(data.Height, 1u);
    EXPECT_EQ(data.Stride, 16);
    EXPECT_EQ(data.PixelFormat, PixelFormat32bppARGB);
    EXPECT_EQ(data.Scan0, &memory[4]);
    EXPECT_EQ(bitmap.UnlockBits(&data), Ok);
}

TEST(GdiplusBitmap, OfASizeStartsTransparentBlack)
{
    Bitmap bitmap(4, 3);
    ASSERT_EQ(bitmap.GetLastStatus(), Ok);
    BitmapData data;
    ASSERT_EQ(bitmap.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), Ok);
    // Four pixels of 4 bytes fill the 16 bytes, so rows have no padding and `y * 4 + x` below
    // finds each pixel.
    EXPECT_EQ(data.Stride, 16);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(static_cast<const uint32_t*>(data.Scan0)[y * 4 + x], 0u);
    EXPECT_EQ(bitmap.UnlockBits(&data), Ok);
}

TEST(GdiplusBitmap, RefusedConstructionFailsEveryCall)
{
    uint32_t pixel = 0;
    auto* memory = reinterpret_cast<BYTE*>(&pixel);
    // Each case spoils one argument and keeps the rest valid. Two pixels need 8 bytes a row, so a
    // stride of 4 is too short; a stride of 6 is long enough for one pixel but not a multiple of
    // 4.
    const struct
    {
        INT Width, Height, Stride;
        PixelFormat Format;
        BYTE* Scan0;
        const char* Name;
    } cases[] = {
        {0, 1, 4, PixelFormat32bppARGB, memory, "no width"},
        {1, -1, 4, PixelFormat32bppARGB, memory, "negative height"},
        {2, 1, 4, PixelFormat32bppARGB, memory, "stride shorter than a row"},
        {1, 1, 6, PixelFormat32bppARGB, memory, "stride not a multiple of 4"},
        {1, 1, 4, 0x00021808, memory, "another format"},
        {1, 1, 4, PixelFormat32bppARGB, nullptr, "no memory"},
    };
    for (const auto& bad : cases)
    {
        SCOPED_TRACE(bad.Name);
        Bitmap bitmap(bad.Width, bad.Height, bad.Stride, bad.Format, bad.Scan0);
        EXPECT_EQ(bitmap.GetLastStatus(), InvalidParameter);
        // Reading the status resets it but does not revive the bitmap: the calls below still fail.
        EXPECT_EQ(bitmap.GetLastStatus(), Ok) << "read once";
        Color color;
        BitmapData data;
        EXPECT_EQ(bitmap.GetPixel(0, 0, &color), InvalidParameter);
        EXPECT_EQ(bitmap.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), InvalidParameter);
        EXPECT_EQ(bitmap.GetWidth(), 0u);
    }
    Bitmap sized(0, 5);
    EXPECT_EQ(sized.GetLastStatus(), InvalidParameter);
}

TEST(GdiplusBitmap, OneLockAtATimeInsideTheBitmap)
{
    Bitmap bitmap(10, 8);
    BitmapData first, second;
    // The areas are x, y, width, height. {9, 0, 2, 2} starts inside the 10 columns but would end
    // at column 11, and {0, 7, 1, 2} would end at row 9 of 8.
    const struct
    {
        Rect Area;
        UINT Flags;
        PixelFormat Format;
        const char* Name;
    } refused[] = {
        {{-1, 0, 2, 2}, ImageLockModeRead, PixelFormat32bppARGB, "left of the bitmap"},
        {{9, 0, 2, 2}, ImageLockModeRead, PixelFormat32bppARGB, "past the right edge"},
        {{0, 7, 1, 2}, ImageLockModeRead, PixelFormat32bppARGB, "past the bottom"},
        {{0, 0, 0, 2}, ImageLockModeRead, PixelFormat32bppARGB, "empty"},
        {{0, 0, 2, 2}, 0, PixelFormat32bppARGB, "neither read nor write"},
        {{0, 0, 2, 2}, ImageLockModeRead | ImageLockModeUserInputBuf, PixelFormat32bppARGB, "caller's buffer"},
        {{0, 0, 2, 2}, ImageLockModeRead, 0x00022009, "another format"},
    };
    for (const auto& bad : refused)
    {
        EXPECT_EQ(bitmap.LockBits(&bad.Area, bad.Flags, bad.Format, &first), InvalidParameter) << bad.Name;
        // Besides returning the failure, the call records it; reading it here resets it for the
        // next case. A refused call must not take the lock either, or locking the corner below
        // would fail.
        EXPECT_EQ(bitmap.GetLastStatus(), InvalidParameter) << bad.Name;
    }

    // Columns 8 and 9, rows 6 and 7: an area that ends exactly at the right and bottom edges is
    // still inside.
    Rect corner{8, 6, 2, 2};
    ASSERT_EQ(bitmap.LockBits(&corner, ImageLockModeRead, PixelFormat32bppARGB, &first), Ok);
    EXPECT_EQ(bitmap.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &second), WrongState)
        << "a second lock fails";
    Color color;
    EXPECT_EQ(bitmap.GetPixel(0, 0, &color), WrongState) << "no pixel access while locked";
    EXPECT_EQ(bitmap.UnlockBits(&first), Ok);
    EXPECT_EQ(bitmap.UnlockBits(&first), WrongState) << "nothing left to unlock";
    EXPECT_EQ(bitmap.LockBits(nullptr, ImageLockModeWrite, PixelFormat32bppARGB, &second), Ok);
    EXPECT_EQ(bitmap.UnlockBits(&second), Ok);
}

TEST(GdiplusBitmap, PixelCallsOutsideFailAndKeepTheLastStatus)
{
    Bitmap bitmap(2, 2);
    Color color(0x12345678);
    EXPECT_EQ(bitmap.GetPixel(2, 0, &color), InvalidParameter);
    EXPECT_EQ(color.GetValue(), 0x12345678u) << "untouched on failure";
    EXPECT_EQ(bitmap.SetPixel(0, -1, color), InvalidParameter);
    EXPECT_EQ(bitmap.GetPixel(1, 1, &color), Ok);
    EXPECT_EQ(bitmap.GetLastStatus(), InvalidParameter) << "the last failure stays until read";
    EXPECT_EQ(bitmap.GetLastStatus(), Ok);
}
}
