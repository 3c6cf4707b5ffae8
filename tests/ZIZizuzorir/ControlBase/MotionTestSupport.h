#pragma once
// What the tests of the idle step and of dragging share: an application on the virtual clock
// whose cursors carry their names, a control that sets its drag mode as control classes do and
// writes down what a drop target hears, and a tree in an active window whose idle passes and
// clock the test drives.
#include "tests/ZIZizuzorir/ControlBase/ControlTestSupport.h"
#include "tests/support/Gui/ScriptedWindow.h"
#include "tests/support/Gui/TestApplication.h"

#include <string>
#include <vector>

namespace ControlTest
{
// Each cursor name gets a cursor of its own, so a test reads which one a window shows.
class NamedCursorApplication : public TestSupport::Gui::TestApplication
{
public:
    HCURSOR GetNamedCursor(const WCHAR* name) override;
    // The name of a cursor it gave; "none" for null.
    std::string CursorName(HCURSOR cursor) const;

private:
    std::vector<VX::StringW> mNames;
};

class MotionControl : public ProbeControl
{
public:
    // With one opaque look, so that the pointer finds it.
    MotionControl(const RCPtr<VX::LControl>& parent, const VX::StringW& name);

    // As a control class does: the wanted drag mode and flags are set as left dragging begins.
    void UpdateConditions(const RCPtr<VX::LConditionsParam>& record) override;
    // What the mouse input does around a drag step: the move's tick, the step, then the tick
    // kept as the previous move's.
    void MoveTo(VX::PointT<int32_t> point);
    // What the release of a fast mode-6 drag does: a decelerating scroll from now.
    void Fling(int32_t axis, double speed, double maximum);
    void SetVelocity(VX::PointT<double> velocity) { mDragVelocity = velocity; }

    // As a drop target: takes dragged controls when `accepts`, scrolls in `scrollDirections`.
    bool AcceptsDraggedControl(const RCPtr<VX::LControl>&) const override { return accepts; }
    int32_t GetDropScrollDirections(const RCPtr<VX::LControl>&) override { return scrollDirections; }
    void OnDragEnter(const RCPtr<VX::LControl>& dragged) override;
    void OnDragOver(const RCPtr<VX::LControl>& dragged, const VX::PointT<double>& windowPoint) override;
    void OnDragLeave(const RCPtr<VX::LControl>& dragged) override;
    HRESULT OnDrop(const RCPtr<VX::LControl>& dragged) override;

    int32_t dragMode = 0;
    int32_t dragFlags = 0;
    bool accepts = false;
    int32_t scrollDirections = 0;
    std::vector<std::string> drops; // the drop hooks heard, with the dragged control's name
};

// A top control of 300 by 200 filling an active scripted window, created, on the virtual clock
// started at `clockStart` milliseconds (the 32-bit tick wraps 2^32 after 0).
class MotionTree
{
public:
    explicit MotionTree(uint32_t clockStart = 0);
    ~MotionTree();

    // A created child of the rectangle (absolute layout in the parent's client area).
    RCPtr<MotionControl> Add(const RCPtr<VX::LControl>& parent, const VX::StringW& name, VX::RectT<double> rect);
    // One idle pass of the window.
    void Idle();
    // Moves the clock on, then an idle pass.
    void Step(uint32_t milliseconds);
    // The name of the cursor the window shows.
    std::string Cursor() const { return app->CursorName(services.shownCursor); }

    RCPtr<NamedCursorApplication> app;
    TestSupport::Gui::ScriptedWindow services;
    RCPtr<VX::LRootWindow> window;
    RCPtr<MotionControl> top;
};
}
