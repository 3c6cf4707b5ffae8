// The fixture skin's main control in a window on the test's Xvfb, driven through XTest: a
// click toggles a button, whose on look shows; a held auto-repeat button repeats at the
// expected virtual times; the status bar shows the newest posted text after one idle pass; and
// outside the texts the window equals a committed golden image.
#include "tests/ZIZizuzorir/Controls/SkinWindowScene.h"

#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/Label.h"
#include "ZIZizuzorir/Controls/StatusBar.h"
#include "tests/support/BuildPaths.h"

#include <cmath>

namespace
{
using namespace ControlTests;
using namespace TestSupport::Gui;

constexpr int kWidth = 200, kHeight = 140;
// Edges in client pixels, in the order left, top, right, bottom. They must agree with the layout
// in the fixture skin.
constexpr RECT kToggle{10, 10, 50, 30}, kCaption{10, 70, 130, 90}, kPlain{10, 95, 130, 115}, kStatus{0, 120, 200, 140};
constexpr uint32_t kOnHover = 0xFF40E040u, kOn = 0xFF00C000u, kOff = 0xFFC00000u;

class ControlsWindowTest : public SkinWindowScene
{
protected:
    // The window's edges work out as 200, 150, 400, 290, which makes the captured image 200 by
    // 140.
    ControlsWindowTest() : SkinWindowScene({200, 150, 200 + kWidth, 150 + kHeight}, u"controls") {}
};

TEST_F(ControlsWindowTest, OutsideTheTextsTheWindowEqualsItsGoldenImage)
{
    Image shot = CaptureWindow(window->m_hWnd);
    ASSERT_EQ(shot.Width, kWidth);
    Image golden = GoldenImage(TestSupport::SourcePath("tests/fixtures/golden/fixture-controls.png"), shot);
    ASSERT_FALSE(golden.Pixels.empty());
    // The text areas are blanked in both images, so differences in how glyphs are drawn cannot
    // fail the comparison.
    for (Image* image : {&shot, &golden})
        for (const RECT& text : {kCaption, kPlain, kStatus})
            image->Fill(text, 0);
    EXPECT_TRUE(ImagesEqual(shot, golden));
    // The toggle lies above the blanked areas, so its pixels are still those captured.
    EXPECT_TRUE(RegionIsColor(shot, kToggle, kOff));
}

TEST_F(ControlsWindowTest, ClicksToggleAButtonAndItsOnLookShows)
{
    RCPtr<LButton> toggle = Get<LButton>("toggle");
    ASSERT_TRUE(toggle);
    ASSERT_TRUE(input->Click("toggle"));
    PumpMessages();
    EXPECT_EQ(toggle->GetValue(), 1);
    EXPECT_TRUE(RegionIsColor(CaptureWindow(window->m_hWnd), kToggle, kOnHover)) << "on, under the pointer";
    // Moving to another control takes the pointer off the toggle, so the on look shows without its
    // hover color.
    ASSERT_TRUE(input->Move("plain"));
    PumpMessages();
    EXPECT_TRUE(RegionIsColor(CaptureWindow(window->m_hWnd), kToggle, kOn));
    // Starting from on, two clicks go through off and back to on, so a lost click would leave the
    // value at 0.
    ASSERT_TRUE(input->Click("toggle"));
    ASSERT_TRUE(input->Click("toggle"));
    PumpMessages();
    EXPECT_EQ(toggle->GetValue(), 1) << "on, off, on";
}

TEST_F(ControlsWindowTest, AHeldAutoRepeatButtonRepeatsAtTheExpectedVirtualTimes)
{
    RCPtr<LButton> button = Get<LButton>("repeat");
    ASSERT_TRUE(button);
    button->SetAutoRepeat(true);
    RCPtr<Recorder> recorder(new Recorder);
    recorder->Register(button, u"NID_BUTTON_AUTOREPEAT", 0);
    ASSERT_TRUE(input->Move("repeat"));
    // Read after the move and right before the press, so the times below count from the press.
    const double start = app->GetTime();
    ASSERT_TRUE(input->Press("repeat"));
    // 52 steps of 10 ms hold the button for 520 ms: long enough for the repeats at 300, 400 and
    // 500, and short of the one due at 600.
    for (int i = 0; i < 52; ++i)
        input->Step(10);
    ASSERT_TRUE(input->Release("repeat"));
    // Another 300 ms pass after the release. A button that went on repeating would add entries and
    // break the count of four.
    input->Step(300);
    std::vector<long> times;
    for (const Recorder::Heard& heard : recorder->Take())
        times.push_back(std::lround((heard.time - start) * 1000));
    ASSERT_EQ(times.size(), 4u);
    const long expected[] = {0, 300, 400, 500};
    for (size_t i = 0; i < times.size(); ++i)
    {
        EXPECT_GE(times[i], expected[i]) << i;
        EXPECT_LE(times[i], expected[i] + 10) << i << ": within one idle step";
    }
    recorder->UnregisterAll();
}

TEST_F(ControlsWindowTest, AfterOneIdlePassTheStatusBarShowsTheNewestOfThreePostedTexts)
{
    RCPtr<LStatusBar> status = Get<LStatusBar>("status");
    ASSERT_TRUE(status);
    Image before = CaptureWindow(window->m_hWnd);
    // All three are posted before any message is handled, so a single pass has to settle on the
    // last one.
    for (const char16_t* text : {u"First text", u"Second text", u"Third text"})
        status->PostStatusText(text);
    PumpMessages();
    EXPECT_EQ(status->GetLabel()->GetText(), StringW(u"Third text"));
    input->Step(50); // the window's redraw timer
    Image after = CaptureWindow(window->m_hWnd);
    EXPECT_TRUE(RegionChanged(before, after, kStatus));
    // The area above the status bar, 200 by 120, must stay as it was: only the bar may be redrawn.
    EXPECT_TRUE(RegionUnchanged(before, after, {0, 0, kWidth, kStatus.top}));
}
}
