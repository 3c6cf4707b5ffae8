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
    virtual void MouseEnter() {}
    virtual void MouseLeave() {}
    // Points in the control's coordinates, except wheel events: in the window's.
    virtual int32_t MouseMove(const RCPtr<LPointWithModifiersParam>&) { return 1; }
    virtual int32_t MouseDown(const RCPtr<LMouseButtonParam>&) { return 1; }
    virtual int32_t MouseUp(const RCPtr<LMouseButtonParam>&) { return 1; }
    virtual int32_t MouseWheel(const RCPtr<LPointWithModifiersParam>&) { return 1; }
    virtual int32_t MouseHWheel(const RCPtr<LPointWithModifiersParam>&) { return 1; }
    virtual int32_t KeyDown(const RCPtr<LKeyParam>&) { return 1; }
    // The control lost the keyboard focus.
    virtual void KillFocus() {}
    // Whether the control takes the dragged files.
    virtual bool CanDrop(const RCPtr<DragData>&) { return false; }
    // The dropped files: 0 when the control took them.
    virtual int32_t Drop(const RCPtr<DragData>&) { return 1; }
    // The control gives up the mouse capture.
    virtual void ReleaseCapture() = 0;
    // The native window's client area, or the parent, took a new size. 0.
    virtual int32_t WindowSized(PointT<int32_t> size) = 0;

protected:
    ~UITarget() = default;
};
}
