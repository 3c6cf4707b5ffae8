/*
 * Checks the row layout of pixel buffers and the bounds of their addresses. A stride of 0 asks for
 * a computed one, rounded up to 16 bytes, while a given stride is used as it is.
 */
#include "ZIZizuzorir/Utilities/Graphics/PixelBuffer.h"

#include <gtest/gtest.h>

namespace
{
using VX::LPixelBuffer;

TEST(PixelBuffer, DefaultStridesRoundRowsUpTo16Bytes)
{
    // Five pixels of 4 bytes need 20, so the stride is 32; 17 single bytes also need 32.
    const struct
    {
        int32_t Width;
        bool Bytes; // 8-bit values instead of 32-bit pixels
        int32_t Stride;
    } cases[] = {
        {5, false, 32}, {4, false, 16}, {1, false, 16}, {17, true, 32}, {16, true, 16}, {0, false, 0}, {0, true, 0},
    };
    for (const auto& c : cases)
    {
        int32_t stride;
        if (c.Bytes)
            stride = VX::RCPtr<LPixelBuffer<unsigned char>>(new LPixelBuffer<unsigned char>(c.Width, 3, 0, nullptr))
                         ->GetStride();
        else
            stride = VX::RCPtr<LPixelBuffer<LONG>>(new LPixelBuffer<LONG>(c.Width, 3, 0, nullptr))->GetStride();
        EXPECT_EQ(stride, c.Stride) << c.Width << (c.Bytes ? " bytes" : " pixels");
    }
    VX::RCPtr<LPixelBuffer<LONG>> none(new LPixelBuffer<LONG>(0, 4, 0, nullptr));
    EXPECT_EQ(none->GetPixelAddress(0, 0), nullptr) << "width 0: no pixels at all";
}

TEST(PixelBuffer, AddressesOnlyInsideTheBuffer)
{
    VX::RCPtr<LPixelBuffer<LONG>> pixels(new LPixelBuffer<LONG>(5, 3, 0, nullptr));
    ASSERT_NE(pixels->GetPixelAddress(4, 2), nullptr);
    EXPECT_EQ(*pixels->GetPixelAddress(4, 2), 0) << "zero-filled";
    // Two rows of 32 bytes and four pixels of 4 bytes: offset 80.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(pixels->GetPixelAddress(4, 2)) -
                  reinterpret_cast<uint8_t*>(pixels->GetPixelAddress(0, 0)),
              2 * 32 + 4 * 4);
    EXPECT_EQ(pixels->GetPixelAddress(0, 3), nullptr);
    EXPECT_EQ(pixels->GetPixelAddress(-1, 0), nullptr);
    // Eight pixels fill the 32-byte stride, so column 8 of the last row begins exactly at the
    // buffer's end.
    EXPECT_EQ(pixels->GetPixelAddress(8, 2), nullptr) << "past the last row's end";

    const uint8_t source[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // With a stride of 3 and a width of 2, every third source byte is padding. Column 1 of row 2
    // is at offset 2 × 3 + 1 = 7, which holds 8.
    VX::RCPtr<LPixelBuffer<unsigned char>> copied(new LPixelBuffer<unsigned char>(2, 3, 3, source));
    EXPECT_EQ(copied->GetStride(), 3);
    EXPECT_EQ(*copied->GetPixelAddress(1, 2), 8);
    EXPECT_EQ(copied->GetPixelAddress(0, 3), nullptr);
}
}
