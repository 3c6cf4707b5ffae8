#pragma once
// What the tests of the value and text controls share: a window on the test's Xvfb showing a
// root panel of the application skin "Main", in which each test puts the controls it describes
// (descriptors built in code, their classes registered as the framework registers them), and a
// listener that writes down the notifications a control sends.
#include "tests/ZIZizuzorir/ControlBase/SkinnedControls.h"

#include "tests/support/Gui/GuiTest.h"
#include "tests/support/Gui/RecordingStatusBar.h"

#include <optional>
#include <string>
#include <vector>

namespace ControlTests
{
using namespace SkinnedTests;
using namespace VX;

// One notification as heard: its name and payload.
struct Heard
{
    std::string name;
    RCPtr<LRefCountedObject> payload;
};

class Listener : public LNotificationClient
{
public:
    // Registers with the control for each name.
    void Listen(const RCPtr<LControl>& control, const std::vector<const char16_t*>& names);
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& sender,
                             const RCPtr<LNotification>& notification) override;
    // The names heard since the last call, in order.
    std::vector<std::string> TakeNames();

    std::vector<Heard> heard;
};

// The skinned application whose Ctrl key a test may hold, and that has the status bar a test
// gives it (none by default).
class SceneApplication : public SkinnedApplication
{
public:
    int32_t GetKeyState(int32_t virtualKey, bool& down, bool& toggled) override;
    void GetStatusBar(RCPtr<LStatusBar>& bar) override { bar = statusBar; }
    bool ctrlHeld = false;
    RCPtr<TestSupport::Gui::RecordingStatusBar> statusBar;
};

class ControlScene : public TestSupport::Gui::GuiTest
{
protected:
    static constexpr int kWidth = 320, kHeight = 200;

    void SetUp() override;
    void TearDown() override;
    // Creates the window (of the size) with the root panel holding the described children; false
    // when it could not be made.
    // `others` are further top-level descriptors of the skin (a "contextMenu").
    bool Show(const std::vector<RCPtr<LControlDescriptor>>& children, PointT<int> size = {kWidth, kHeight},
              const std::vector<RCPtr<LControlDescriptor>>& others = {});
    // A descriptor of the class at the rectangle of its parent's client area.
    static RCPtr<LControlDescriptor> DescribeAs(const char16_t* className, const char16_t* name, RectT<double> rect);
    // A "Framework.TextBox" descriptor whose twelve looks are solid, each with the text
    // left-aligned in the whole look (look 9 is the hint's), in DejaVu Sans of 12 points.
    static RCPtr<LControlDescriptor> DescribeTextBox(const char16_t* name, RectT<double> rect);
    // A "Framework.Button" descriptor whose fourteen looks are solid: `pressed` for the two
    // pressed looks of the off value, `color` for the others.
    static RCPtr<LControlDescriptor> DescribeButton(const char16_t* name, RectT<double> rect, uint32_t color,
                                                    uint32_t pressed);
    template <class T = LControl>
    RCPtr<T> Child(const char16_t* name) const
    {
        return top->GetPart<T>(name);
    }

    std::optional<SceneApplication> app;
    TestSupport::Gui::TestWindow* window = nullptr;
    RCPtr<LControl> top;
    RCPtr<Listener> listener;
};
}
