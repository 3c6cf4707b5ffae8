// Colours to the pixels of visuals with channel masks and back: channels of 5-6-5 bits (depth
// 16), 8 bits (24) and 10 bits (30), and masks in another order; no X server needed.
#include "Platform/Gui/PixelFormat.h"

#include <gtest/gtest.h>

namespace
{
using Platform::Gui::PixelMapping;

Visual Masked(unsigned long red, unsigned long green, unsigned long blue)
{
    Visual visual{};
    visual.c_class = TrueColor;
    visual.red_mask = red;
    visual.green_mask = green;
    visual.blue_mask = blue;
    return visual;
}

TEST(PixelFormat, ColoursBecomeThePixelsOfEachChannelWidthAndComeBack)
{
    struct Case
    {
        const char* name;
        Visual visual;
        uint32_t colour;
        unsigned long pixel;
        uint32_t readBack;
    };
    const Case cases[] = {
        {"8-8-8", Masked(0xFF0000, 0xFF00, 0xFF), 0xFF336699, 0x336699, 0xFF336699},
        {"5-6-5 grey", Masked(0xF800, 0x7E0, 0x1F), 0xFFF0F0F0, 0xF79E, 0xFFF6F2F6},
        {"5-6-5 white", Masked(0xF800, 0x7E0, 0x1F), 0xFFFFFFFF, 0xFFFF, 0xFFFFFFFF},
        // Wider channels: 0xFF is the channel's full value, and every value comes back whole.
        {"10-10-10 white", Masked(0x3FF00000, 0xFFC00, 0x3FF), 0xFFFFFFFF, 0x3FFFFFFF, 0xFFFFFFFF},
        {"10-10-10 colour", Masked(0x3FF00000, 0xFFC00, 0x3FF), 0xFF80C040, 0x202C0D01, 0xFF80C040},
        {"10-10-10 black", Masked(0x3FF00000, 0xFFC00, 0x3FF), 0xFF000000, 0, 0xFF000000},
        {"8-8-8 as blue, green, red", Masked(0xFF, 0xFF00, 0xFF0000), 0xFF102030, 0x302010, 0xFF102030},
    };
    for (const Case& c : cases)
    {
        PixelMapping mapping(nullptr, &c.visual, 0);
        EXPECT_EQ(mapping.PixelOf(c.colour), c.pixel) << c.name;
        EXPECT_EQ(mapping.ArgbOf(c.pixel), c.readBack) << c.name;
    }
}
}
