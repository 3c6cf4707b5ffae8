#pragma once
// What a root window and a parent deliver to a control besides notifications: pointer, key,
// focus and drop events, the capture's end and a new size. The pointer and key events answer
// 1 when the control did not handle them; here every event is left unhandled, for the controls
// that take input to override.
#include "ZIZizuzorir/ObjectBase/Wrapper.h"
#include "ZIZizuzorir/Utilities/Graphics/Geometry.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

#include <cstdint>

namespace VX
{
class LKeyParam;
class LMouseButtonParam;
class LPointWithModifiersParam;

// The names of the files being dragged.
using DragData = LWrapper<StringArrayT>;

class UITarget
{
public:
    virtual int32_t MouseEnter() { return 0; }
    virtual int32_t MouseLeave() { return 0; }
    // Points in the control's coordinates, except wheel events: in the window's.
    virtual int32_t MouseMove(const RCPtr<LPointWithModifiersParam>&) { return 1; }
    virtual int32_t MouseDown(const RCPtr<LMouseButtonParam>&) { return 1; }
    virtual int32_t MouseUp(const RCPtr<LMouseButtonParam>&) { return 1; }
    virtual int32_t MouseWheel(const RCPtr<LPointWithModifiersParam>&) { return 1; }
    virtual int32_t MouseHWheel(const RCPtr<LPointWithModifiersParam>&) { return 1; }
    virtual int32_t KeyDown(const RCPtr<LKeyParam>&) { return 1; }
    // The control gives up the keyboard focus: false when it only contained it and no child
    // held it.
    virtual bool KillFocus() { return true; }
    // Whether the control lets the focus go to another control.
    virtual bool CanReleaseFocus() { return true; }
    // Whether the control takes the dragged files (a control that does not asks its parent).
    virtual bool CanDrop(const RCPtr<DragData>&) { return false; }
    // The dropped files: 0 when the control, or an ancestor it passed them to, took them.
    virtual int32_t Drop(const RCPtr<DragData>&) { return 1; }
    // The control takes the mouse capture for the button (0: without a button) pressed at the
    // point (control coordinates): 0, or 1 when refused.
    virtual int32_t BeginCapture(int32_t button, int32_t x, int32_t y) = 0;
    // The control gives up the mouse capture: 1 when it had none.
    virtual int32_t ReleaseCapture() = 0;
    // The native window's client area, or the parent, took a new size. 0.
    virtual int32_t WindowSized(PointT<int32_t> size) = 0;

protected:
    ~UITarget() = default;
};
}
