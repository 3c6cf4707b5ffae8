// Colours on a display whose default visual is DirectColor: each channel is looked up in the
// colour map, so a pixel shows the colour put in it only through the map's cells.
#include "Platform/Gui/PixelFormat.h"

#include "tests/support/Gui/GuiTest.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace
{
using namespace TestSupport::Gui;

// Checks the conversion between colours and pixels on a server whose default visual is
// DirectColor, at depths 16 and 24. The fixture asks for that display; the test turns each colour
// into a pixel with PixelMapping, has the X server tell what the pixel shows, and compares this
// with the wanted colour and with the mapping's way back.
class DirectColour : public GuiTest, public testing::WithParamInterface<int>
{
protected:
    DisplayOptions Display() const override
    {
        DisplayOptions options;
        options.Width = 64;
        options.Height = 64;
        options.Depth = GetParam();
        options.VisualClass = DirectColor;
        return options;
    }
};

TEST_P(DirectColour, PixelsShowTheirColoursThroughTheColourMap)
{
    ::Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Visual* visual = DefaultVisual(display, DefaultScreen(display));
    // On another visual class the comparisons below could pass without the colour map being
    // needed.
    ASSERT_EQ(visual->c_class, DirectColor);
    const Colormap colormap = DefaultColormap(display, DefaultScreen(display));
    Platform::Gui::PixelMapping mapping(display, visual, colormap);
    // 5-6-5 channels keep a colour's top bits.
    const int tolerance = GetParam() == 16 ? 8 : 0;
    for (uint32_t colour : {0xFFF0F0F0u, 0xFF2EAD5Bu, 0xFFD64545u, 0xFF000000u, 0xFFFFFFFFu, 0xFF102030u})
    {
        XColor shown{};
        shown.pixel = mapping.PixelOf(colour);
        XQueryColor(display, colormap, &shown);
        // XColor channels have 16 bits; the upper byte is the 8-bit value, as 0x2E2E gives 0x2E.
        const int channels[][2] = {{shown.red >> 8, int(colour >> 16 & 0xFF)},
                                   {shown.green >> 8, int(colour >> 8 & 0xFF)},
                                   {shown.blue >> 8, int(colour & 0xFF)}};
        for (const auto& channel : channels)
            EXPECT_LE(std::abs(channel[0] - channel[1]), tolerance)
                << std::hex << colour << " shown as " << shown.red << "," << shown.green << "," << shown.blue;
        // Compared with the shown colour, not the wanted one, so the way back must be exact even
        // at depth 16.
        EXPECT_EQ(mapping.ArgbOf(shown.pixel), 0xFF000000u | uint32_t(shown.red >> 8) << 16 |
                                                   uint32_t(shown.green >> 8) << 8 | uint32_t(shown.blue >> 8))
            << std::hex << colour;
    }
    XCloseDisplay(display);
}

INSTANTIATE_TEST_SUITE_P(Depths, DirectColour, testing::Values(16, 24));
}
