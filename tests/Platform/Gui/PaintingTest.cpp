// Update regions, WM_PAINT and pixels put into a window, read back from the X server.
#include "Platform/Gui/DibBits.h"
#include "Platform/Gui/Painting.h"
#include "Platform/Gui/WindowState.h"
#include "tests/support/Gui/GuiTest.h"
#include "tests/support/Gui/RecordingWindow.h"

using namespace TestSupport::Gui;

namespace
{
// The window's paint handler puts a patterned 32-bit bitmap over the whole client area and records
// the rectangle each paint was given. The tests invalidate or show the window, pump its messages,
// and compare the recorded rectangles or the captured pixels with what they expect. A flag chooses
// the row order of the bitmap; it must be set before the window is opened, because opening already
// paints.
constexpr int kWidth = 200, kHeight = 150;

// Every pixel its own colour, so that a shifted or flipped row shows.
Image Pattern()
{
    Image image = Image::Filled(kWidth, kHeight, 0);
    // Both sizes are below 256, so x fits the red byte and y the green one. Pixel (1, 0) is
    // 0xFF010007 and pixel (0, 1) is 0xFF00010D.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            image.At(x, y) = 0xFF000000u | static_cast<uint32_t>(x << 16) | static_cast<uint32_t>(y << 8) |
                             static_cast<uint32_t>((x * 7 + y * 13) & 0xFF);
    return image;
}

class PaintingTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        recorder.Handler = [this](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message != WM_PAINT)
                return std::nullopt;
            PAINTSTRUCT paint;
            // BeginPaint hands over the update rectangle and empties the update region; without it
            // WM_PAINT would keep coming.
            HDC context = BeginPaint(window, &paint);
            painted.push_back(paint.rcPaint);
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info.bmiHeader.biWidth = kWidth;
            // A negative height means the first row in memory is the top one, a positive height
            // that it is the bottom one.
            info.bmiHeader.biHeight = bottomUp ? kHeight : -kHeight;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            const Image& source = bottomUp ? flipped : pattern;
            SetDIBitsToDevice(context, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, source.Pixels.data(), &info,
                              DIB_RGB_COLORS);
            EndPaint(window, &paint);
            return 0;
        };
        pattern = Pattern();
        flipped = pattern;
        // Row 0 takes row 149 of the pattern. Read bottom-up, this copy is the same picture, so
        // both pixel tests compare with `pattern`.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                flipped.At(x, y) = pattern.At(x, kHeight - 1 - y);
    }

    HWND Open()
    {
        HWND window = recorder.Create({100, 100, 100 + kWidth, 100 + kHeight}, WS_POPUP | WS_VISIBLE);
        PumpMessages();
        return window;
    }

    MessageRecorder recorder;
    std::vector<RECT> painted;
    Image pattern, flipped;
    bool bottomUp = false;
};

TEST_F(PaintingTest, APatternPutIntoTheClientAreaReadsBackPixelExact)
{
    HWND window = Open();
    EXPECT_TRUE(ImagesEqual(CaptureWindow(window), pattern));
}

TEST_F(PaintingTest, ABottomUpBitmapLandsTheRightWayUp)
{
    bottomUp = true;
    HWND window = Open();
    EXPECT_TRUE(ImagesEqual(CaptureWindow(window), pattern));
}

TEST_F(PaintingTest, InvalidatingOneRectangleGivesOnePaintOfThatRectangle)
{
    HWND window = Open();
    // Opening has already painted the whole window; that record must not count here.
    painted.clear();
    RECT part{20, 30, 70, 90};
    InvalidateRect(window, &part, FALSE);
    RECT update;
    // Reading the update rectangle does not validate it, so the paint is still due when messages
    // are pumped.
    EXPECT_TRUE(GetUpdateRect(window, &update, FALSE));
    EXPECT_TRUE(EqualRect(&update, &part));
    PumpMessages();
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_TRUE(EqualRect(&painted[0], &part));
    EXPECT_FALSE(GetUpdateRect(window, &update, FALSE));
}

TEST_F(PaintingTest, ShowingAWindowPaintsItWhole)
{
    HWND window = recorder.Create({100, 100, 100 + kWidth, 100 + kHeight}, WS_POPUP);
    PumpMessages();
    // A hidden window gets no WM_PAINT, so the one counted below comes from showing it.
    EXPECT_TRUE(painted.empty());
    ShowWindow(window, SW_SHOWNA);
    PumpMessages();
    ASSERT_EQ(painted.size(), 1u);
    RECT whole{0, 0, kWidth, kHeight};
    EXPECT_TRUE(EqualRect(&painted[0], &whole));
}

TEST_F(PaintingTest, RectanglesOutsideTheWindowAddNothingAndUnionsAreBounded)
{
    HWND window = Open();
    RECT outside{300, 300, 400, 400};
    InvalidateRect(window, &outside, FALSE);
    RECT update;
    EXPECT_FALSE(GetUpdateRect(window, &update, FALSE));
    RECT left{0, 0, 10, 10}, right{50, 40, 60, 160};
    InvalidateRect(window, &left, FALSE);
    InvalidateRect(window, &right, FALSE);
    ASSERT_TRUE(GetUpdateRect(window, &update, FALSE));
    // The second rectangle reaches down to 160 and is cut at the client height of 150. The result
    // is the box around both, including the area between them that nobody invalidated.
    RECT bounded{0, 0, 60, kHeight};
    EXPECT_TRUE(EqualRect(&update, &bounded));
}

TEST_F(PaintingTest, TheDefaultProcessingValidates)
{
    // Cleared before opening, so no BeginPaint of the test's own can do the validating.
    recorder.Handler = nullptr;
    HWND window = Open();
    InvalidateRect(window, nullptr, TRUE);
    // One message is expected: a region left invalid would bring WM_PAINT again.
    EXPECT_EQ(PumpMessages(), 1);
    RECT update;
    EXPECT_FALSE(GetUpdateRect(window, &update, FALSE));
}
}
