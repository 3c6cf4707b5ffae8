// Layered windows on an Xvfb of their own: a picture with per-pixel alpha as the window's whole
// content, kept by the X server.
#include "Platform/Core/WinError.h"
#include "Platform/Gui/GuiTestHooks.h"
#include "Platform/Gui/LayeredWindows.h"
#include "Platform/Gui/WindowCreation.h"
#include "Platform/Gui/WindowGeometry.h"
#include "Platform/Gui/WindowState.h"
#include "tests/support/Gui/GuiTest.h"
#include "tests/support/Gui/RecordingWindow.h"

using namespace TestSupport::Gui;

namespace
{
// Checks windows whose whole content is a picture handed over in one call. Picture makes the
// pixels, AsShown works out what the screen should then hold, and Screen reads what it does hold.
// The first test follows a picture through placing, hiding, showing and replacing; the second
// passes arguments that must be refused and checks that the window stays as it was.
constexpr int kWidth = 60, kHeight = 40;

// Premultiplied pixels: opaque colours, and a translucent left half.
std::vector<uint32_t> Picture()
{
    std::vector<uint32_t> pixels(kWidth * kHeight);
    // Premultiplied channels may not exceed alpha: 0x40, 0x20 and 0x10 stay under 0x80. On the
    // right the colour depends on x and y, so a shifted or swapped row shows up; the largest
    // values, 59 * 4 = 236 and 39 * 6 = 234, still fit a byte.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels[y * kWidth + x] = x < kWidth / 2 ? 0x80402010u : 0xFF000000u | (x * 4 << 16) | (y * 6 << 8) | 0x33;
    return pixels;
}

// Without a compositing manager the server shows the premultiplied colour: the picture over
// black.
std::vector<uint32_t> AsShown(const std::vector<uint32_t>& pixels)
{
    // Over black nothing is added to a premultiplied colour, so only alpha changes: 0x80402010 is
    // shown as 0xFF402010.
    std::vector<uint32_t> shown;
    for (uint32_t pixel : pixels)
        shown.push_back(pixel | 0xFF000000u);
    return shown;
}

std::vector<uint32_t> Screen(const RECT& area)
{
    std::vector<uint32_t> pixels;
    // Synchronized first, so that the pixels read include the drawing already asked for.
    Platform::SynchronizeDisplay();
    EXPECT_TRUE(Platform::ReadScreenPixels(area, pixels));
    return pixels;
}

class LayeredWindowTest : public GuiTest
{
protected:
    MessageRecorder recorder;
};

TEST_F(LayeredWindowTest, ShowsThePictureWhereItIsPutAndKeepsItWhenShownAgain)
{
    // Made 10 by 10 at another place, so the rectangle checked below can only come from the
    // update.
    HWND window = recorder.Create({10, 10, 20, 20}, WS_POPUP | WS_VISIBLE, WS_EX_LAYERED);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(Platform::LayeredWindowKeepsAlpha(window)); // Xvfb has an ARGB visual
    std::vector<uint32_t> picture = Picture();
    POINT at{300, 200};
    ASSERT_TRUE(UpdateLayeredWindowPixels(window, &at, {kWidth, kHeight}, picture.data()));
    PumpMessages();
    RECT rect{};
    GetWindowRect(window, &rect);
    EXPECT_EQ(std::vector<LONG>({rect.left, rect.top, rect.right, rect.bottom}),
              std::vector<LONG>({300, 200, 300 + kWidth, 200 + kHeight}));
    RECT area{300, 200, 300 + kWidth, 200 + kHeight};
    EXPECT_EQ(Screen(area), AsShown(picture));

    // Hidden and shown again, without painting by anybody.
    ShowWindow(window, SW_HIDE);
    PumpMessages();
    // Shows that the picture really left the screen; without this the comparison after showing it
    // again would prove nothing.
    EXPECT_NE(Screen(area), AsShown(picture));
    ShowWindow(window, SW_SHOWNOACTIVATE);
    PumpMessages();
    EXPECT_EQ(Screen(area), AsShown(picture));

    // Null keeps the place.
    picture[0] = 0xFF00FF00;
    // The first pixel went from translucent to opaque green, so a picture left over from before
    // would not match.
    ASSERT_TRUE(UpdateLayeredWindowPixels(window, nullptr, {kWidth, kHeight}, picture.data()));
    EXPECT_EQ(Screen(area), AsShown(picture));
}

TEST_F(LayeredWindowTest, RefusesWhatIsNoPictureOfALayeredWindow)
{
    HWND layered = recorder.Create({10, 10, 20, 20}, WS_POPUP | WS_VISIBLE, WS_EX_LAYERED);
    HWND plain = recorder.Create({10, 10, 20, 20}, WS_POPUP | WS_VISIBLE);
    std::vector<uint32_t> picture = Picture();
    struct Case
    {
        HWND window;
        SIZE size;
        const uint32_t* pixels;
    };
    // Each case breaks one condition: a window that is not layered, no window, a zero width, a
    // negative height, no pixels.
    const Case cases[] = {
        {plain, {kWidth, kHeight}, picture.data()}, {nullptr, {kWidth, kHeight}, picture.data()},
        {layered, {0, kHeight}, picture.data()},    {layered, {kWidth, -1}, picture.data()},
        {layered, {kWidth, kHeight}, nullptr},
    };
    for (const Case& c : cases)
    {
        // Cleared each time, so that an error left by the case before cannot pass for this one's.
        SetLastError(0);
        EXPECT_FALSE(UpdateLayeredWindowPixels(c.window, nullptr, c.size, c.pixels));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    RECT rect{};
    GetWindowRect(layered, &rect);
    EXPECT_EQ(rect.right - rect.left, 10); // unchanged
    EXPECT_FALSE(Platform::LayeredWindowKeepsAlpha(plain));
}
}
