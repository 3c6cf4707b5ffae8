#pragma once
// What the tests of the splitters, drag tokens, graph, level meter and progress bar share: the
// main control of their fixture skin (tests/ZIZizuzorir/Controls/AuxFixture, a JSON skin
// folder) made through the framework's registration table in a 320 by 200 window on the
// test's Xvfb, with real input through XTest and a recorder of notifications.
//
// The main panel (grey): "left" (blue, 200 wide, at least 50), "splitter" (white, 6 wide, at the right
// edge of "left"), "right" (green, from the splitter's right edge to the panel's, at least 60),
// all 80 high; "meterH" (100 by 10 at (10, 90), with peak marker parts at x 10 and 90),
// "meterV" (20 by 50 at (120, 90) with a clip light at its top right), "progress" (200 by 40 at
// (10, 150)), "graph" (white, 90 by 60 at (220, 90), point template 6 by 6 anchored at its
// centre), "dropper" (yellow, 20 by 20 at (280, 165)); "bareMeter" and "bareProgress" without
// their overlay or labels.
//
// The top-level control "rows" (grey) stacks the same three from top to bottom: "top" (blue, 100
// high, at least 30), "splitter" (a horizontal one, white, 6 high, at the bottom edge of "top"),
// "bottom" (green, from the splitter's bottom edge to the panel's, at least 40), all as wide as
// the panel.
#include "tests/ZIZizuzorir/Controls/SkinWindowScene.h"

namespace ControlTests
{
constexpr uint32_t kBlue = 0xFF0000C0u, kWhite = 0xFFFFFFFFu, kGreen = 0xFF00C000u, kRed = 0xFFC00000u,
                   kYellow = 0xFFE0E000u, kMidGrey = 0xFF808080u, kBlack = 0xFF000000u, kGrey = 0xFF404040u;

class AuxScene : public SkinWindowScene
{
protected:
    static constexpr int kWidth = 320, kHeight = 200;

    explicit AuxScene(const char16_t* topName = u"mainControl")
        : SkinWindowScene({100, 100, 100 + kWidth, 100 + kHeight}, u"aux", topName)
    {
    }
    void SetUp() override;
    void TearDown() override;

    TestSupport::Gui::Image Shot();
    // Resizes the window, keeping its place, and lets it follow.
    void ResizeWindow(int width, int height);
    // The cursor the window shows with the pointer moved over the control at the path; null
    // when the pointer cannot be moved there.
    HCURSOR CursorOver(const char* path);

    RCPtr<Recorder> recorder;
};
}
