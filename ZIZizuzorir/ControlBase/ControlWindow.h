#pragma once
// What a control tree asks of the window it is shown in: the rectangles to repaint, the control
// under a point, the renderer that draws the tree (which also serves the controls' offscreen
// surfaces), the window's size, place and title, the pointer and keys, the capture, hover and
// focus controls, the window's hot keys, its notifications and its modal loop. The root window
// implements it; a control reaches it through its top-most ancestor, and a tree without a
// window invalidates and hit-tests nothing outside itself. Points are in client coordinates
// (window pixels) unless named otherwise. GUI thread.
#include "Platform/Gui/GuiTypes.h"
#include "ZIZizuzorir/Renderer/Renderer.h"

namespace VX
{
class LControl;
class LGlobalHotKeyManager;
class LKeyParam;
class LNotificationDistributor;
class LNotificationQueue;

class IControlWindow : public virtual LRefCountedObject
{
public:
    // Painting.

    // A rectangle of the window's client area to repaint.
    virtual void InvalidateRect(const RectT<int32_t>& rect) = 0;
    // Paints what is to be repainted at once, without waiting for the next paint pass.
    virtual void RedrawNow() = 0;
    // The renderer that draws the window; null while it has none.
    virtual RCPtr<LRenderer> GetRenderer() = 0;

    // The tree.

    virtual const RCPtr<LControl>& GetRootControl() const = 0;
    // The deepest control under the window point, with the point in its coordinates; null
    // when none.
    virtual RCPtr<LControl> GetControlAtPoint(const PointT<int32_t>& windowPoint, PointT<int32_t>& localPoint) = 0;
    // The same, making it the hover control when asked.
    virtual void GetControlAtPoint(RCPtr<LControl>& control, PointT<int32_t> point, PointT<int32_t>& local,
                                   bool updateHover) = 0;

    // Size, place and title.

    // The client area in screen coordinates.
    virtual RectT<int32_t> GetScreenRect() = 0;
    virtual PointT<int32_t> GetClientSize() = 0;
    // Moves the window so that its client area becomes the rectangle (screen coordinates). 0.
    virtual HRESULT SetWindowRect(const RectT<int32_t>& screenRect) = 0;
    // 0; E_FAIL when the window cannot show one.
    virtual HRESULT SetWindowText(const StringW& text) = 0;

    // Pointer and keys.

    virtual PointT<int32_t> GetCursorPosition() = 0;
    // Moves the pointer to the point.
    virtual void SetCursorPosition(PointT<int32_t> point) = 0;
    // The mouse buttons held: 1 left, 2 middle, 4 right.
    virtual uint32_t GetMouseButtons() = 0;
    // 1 Control, 8 Shift, 0x40 Alt.
    virtual uint32_t GetModifierKeys() = 0;
    // The cursor shown over the window (null: the arrow); the one before.
    virtual HCURSOR SetCursor(HCURSOR cursor) = 0;

    // Capture, hover and focus.

    // E_INVALIDARG for null. 0.
    virtual HRESULT SetCapture(const RCPtr<LControl>& control) = 0;
    // Forgets the capture control without telling it. 0.
    virtual HRESULT ReleaseCapture() = 0;
    virtual HRESULT SetHoverControl(const RCPtr<LControl>& control) = 0;
    virtual void SetFocusControl(const RCPtr<LControl>& control) = 0;
    virtual const RCPtr<LControl>& GetFocusControl() const = 0;
    // The control that holds the focus, else the one that lost it last.
    virtual const RCPtr<LControl>& GetLastFocusControl() const = 0;
    // The focus control leaves the focus but is kept aside to get it back.
    virtual void SaveAndClearFocus() = 0;
    // A control that can no longer hold the focus is not given it back.
    virtual void ForgetSavedFocus(const LControl* control) = 0;
    // Tab at the top of the tree: the focus goes on to the next window, or wraps inside this.
    virtual void MoveFocusToNextWindow(const RCPtr<LKeyParam>& key) = 0;
    // Text input starts (for a control that asks for it) or ends; `value` goes with the notice.
    virtual void SetTextInputActive(bool active, const RCPtr<LControl>& control, int32_t value) = 0;

    // Hot keys, notifications and the modal loop.

    // The window's own hot keys, which post into its queue.
    virtual const RCPtr<LGlobalHotKeyManager>& GetHotKeys() const = 0;
    // Where the window's notifications ("NID_IDLE" among them) come from.
    virtual RCPtr<LNotificationDistributor> GetDistributor() = 0;
    // The queue the window delivers on its idle pass; commands posted into it reach the window.
    virtual RCPtr<LNotificationQueue> GetNotificationQueue() = 0;
    // Ends the window's modal loop with the result. 0; E_FAIL when the window cannot.
    virtual HRESULT EndModal(int32_t result) = 0;
};
}
