#pragma once
// The controls of the fixture skin (tests/ZIZizuzorir/Controls/Fixture, a JSON skin folder)
// made through the framework's registration table, in a root window over scripted window
// services: the test sets the held mouse buttons, moves the virtual clock and runs idle
// passes. A recorder writes down the notifications of a control with the application time at
// which they came.
#include "ZIZizuzorir/ControlBase/Control.h"
#include "tests/ZIZizuzorir/ControlBase/SkinnedControls.h"
#include "tests/support/Gui/GuiTest.h"
#include "tests/support/Gui/ScriptedWindow.h"

#include <optional>
#include <string>
#include <vector>

namespace ControlTests
{
using namespace VX;

// The fixture skin's folder.
StringW FixtureSkinFolder();
// The framework's control types registered with the application's factory, and the fixture
// skin (its folder the skin source root) loaded there as the current skin. False when it does
// not load.
bool UseFixtureSkin(SkinnedTests::SkinnedApplication& app);

// Held through an RCPtr, as every notification client.
class Recorder : public LNotificationClient
{
public:
    struct Heard
    {
        std::string name;
        double time;
    };
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& sender,
                             const RCPtr<LNotification>& notification) override;
    std::vector<Heard> Take();
    // The names only.
    std::vector<std::string> TakeNames();

    std::vector<Heard> heard;
};

class ControlFixture : public TestSupport::Gui::GuiTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The control at the path below the main control ("inner/innerA"), of the class asked for.
    template <class T>
    RCPtr<T> Get(const std::string& path)
    {
        RCPtr<LControl> control = Find(path);
        RCPtr<T> typed(dynamic_cast<T*>(control.Get()));
        EXPECT_TRUE(typed) << path;
        return typed;
    }
    RCPtr<LControl> Find(const std::string& path) const;
    // A top-level control of the fixture skin in the same window's tree; null when none.
    RCPtr<LControl> CreateTopLevel(const char16_t* name);
    // Moves virtual time on by `milliseconds` in steps of `step`, with an idle pass after each.
    void Advance(DWORD milliseconds, DWORD step = 10);
    void Idle();
    double Now();
    // Press and release of the left button on the control, as the pointer does: the held
    // buttons of the window services follow.
    void Press(const RCPtr<LControl>& control);
    void Release(const RCPtr<LControl>& control);
    // A left click as the control base delivers it.
    void Click(const RCPtr<LControl>& control);

    std::optional<SkinnedTests::SkinnedApplication> app;
    TestSupport::Gui::ScriptedWindow native;
    RCPtr<LRootWindow> window;
    RCPtr<LControl> top;
};
}
