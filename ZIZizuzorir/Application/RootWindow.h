#pragma once
// A root window: the framework's view of one top-level window. It holds the window's root
// control (the top of its control tree), records the parts of the window to repaint, routes the
// native window's mouse, key and drag-and-drop input to the right control, keeps the focus,
// hover, capture and tool-tip controls, ends the window's modal loop, and is a distributor with a
// notification queue of its own whose notifications it delivers itself on its idle pass (the
// native window makes it the queue's distributor). It knows the native window only through its
// window services. The application lists every root window; the first is the main window. Its
// controls know it only as their IControlWindow.
//
// The dirty list is guarded by the paint lock, which is held only around the list's own
// operations; everything else is the GUI thread's.
#include "ZIZizuzorir/Application/WindowOSServices.h"
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/ControlWindow.h"
#include "ZIZizuzorir/ControlBase/DialogWindow.h"
#include "ZIZizuzorir/ControlBase/GlobalHotKeyManager.h"
#include "ZIZizuzorir/ControlBase/KeyParam.h"
#include "ZIZizuzorir/ControlBase/WindowInputState.h"
#include "ZIZizuzorir/Notification/NotificationQueue.h"
#include "ZIZizuzorir/Renderer/Renderer.h"
#include "ZIZizuzorir/System/Mutex.h"

namespace VX
{
// Kinds of OnMouseButton.
constexpr int32_t kMousePress = 0;
constexpr int32_t kMouseRelease = 1;
constexpr int32_t kMouseDoubleClick = 2;

class LRootWindow : public LNotificationDistributor,
                    public LNotificationQueue,
                    public IControlWindow,
                    public IWindowInputState,
                    public IDialogWindow
{
public:
    // `services` is the native window, not counted: it stays until the root window lets go of
    // it (ReleaseInternalReferences). Either may be null. The window's hot keys post their
    // notifications to the window's own queue.
    explicit LRootWindow(const RCPtr<LRenderer>& renderer = nullptr, IWindowOSServices* services = nullptr);

    // The root window of the control's tree; null when the tree has none or another window.
    static RCPtr<LRootWindow> Of(const LControl& control);

    IWindowOSServices* GetWindowServices() const { return mWindowServices; }
    RCPtr<LRenderer> GetRenderer() override { return mRenderer; }
    const RCPtr<LControl>& GetRootControl() const override { return mRootControl; }
    const RCPtr<LGlobalHotKeyManager>& GetHotKeys() const override { return mHotKeys; }
    RCPtr<LNotificationDistributor> GetDistributor() override { return this; }
    RCPtr<LNotificationQueue> GetNotificationQueue() override { return this; }

    // The control under the window point and the point in its coordinates (null when none),
    // making it the hover control when asked: the root control's own hit test, from its
    // position in the window.
    void GetControlAtPoint(RCPtr<LControl>& control, PointT<int32_t> point, PointT<int32_t>& local,
                           bool updateHover) override;
    // The same without touching the hover control.
    RCPtr<LControl> GetControlAtPoint(const PointT<int32_t>& windowPoint, PointT<int32_t>& localPoint) override;

    // Puts the control at the top of the window's tree: the focus, hover, capture, tool-tip and
    // drop controls are forgotten, the old root control is closed and the window's hot keys
    // emptied; the new one's string table gives the window its hot keys ("GHK." entries), it is
    // linked to the window, made to fill it and given the focus, and the window is repainted
    // whole. Null leaves the window without root control. 0.
    HRESULT SetRootControl(const RCPtr<LControl>& control);
    // The control the skin describes under the name as the root control; an empty name, or a
    // name the skin does not describe, leaves the window without one. 0.
    HRESULT CreateRootControl(const StringW& descriptorName);

    // Invalidation and painting.

    // Records the part of the rectangle (window coordinates) inside the window for repainting
    // and invalidates it on the native window; nothing for a rectangle wholly outside.
    void InvalidateRect(const RectT<int32_t>& rect) override;
    // The whole window, at its current size.
    void InvalidateAll();
    // The whole window is to be repainted at the next paint pass (after a resize or a move back
    // from beyond the screen).
    void SetFullRepaint() { mFullRepaint = true; }
    // Empties `region` and moves the recorded rectangles into it.
    void TakeDirtyRegion(RectList& region);
    // The paint pass of the tree over the region, in the renderer's current context: the root
    // control clipped to the region's bounds, then the controls that are not clipped to their
    // parents above everything else, by z order (equal ones in the order the tree reported
    // them), each followed by its own such controls. A render context left with saved states
    // by an earlier pass is not drawn into: the window is invalidated whole instead.
    void Paint(const RectList& region);
    // Has the native window paint what is to be repainted at once.
    void RedrawNow() override;

    // Size and place.

    // The window's client area in screen coordinates, refreshed from the native window when
    // there is one.
    RectT<int32_t> GetScreenRect() override;
    PointT<int32_t> GetClientSize() override;
    // Moves the native window so that its client area becomes the rectangle (screen
    // coordinates), unless it is there already. 0.
    HRESULT SetWindowRect(const RectT<int32_t>& screenRect) override;
    // The native window's title: 0; E_FAIL without one.
    HRESULT SetWindowText(const StringW& text) override;
    // The native window's client area took the size: the root control is told.
    void OnWindowSized(PointT<int32_t> size);
    // Limits a proposed client size by the root control's minimum and maximum sizes, each side
    // at least 1; true when the size changed.
    bool ConstrainClientSize(PointT<int32_t>& size);

    // Input from the native window, in window coordinates; dropped while the native window is
    // not active.

    // Kinds kMousePress, kMouseRelease, kMouseDoubleClick; buttons 1 left, 2 middle, 4 right;
    // pointer sources 0 to 9.
    void OnMouseButton(int32_t kind, int32_t button, uint32_t modifiers, PointT<int32_t> point, int32_t source);
    void OnMouseMove(PointT<int32_t> point, uint32_t modifiers, int32_t source);
    // Directions 0 down, 1 up, 2 left, 3 right.
    void OnMouseWheel(PointT<int32_t> point, uint32_t modifiers, int32_t direction);
    // To the focus control.
    void OnKey(const RCPtr<LKeyParam>& key);

    // Capture, hover and focus.

    // The capture control is told it lost the capture (and stays recorded).
    void OnCaptureLost();
    // E_INVALIDARG for null; the capture control before is told it lost it. 0.
    HRESULT SetCapture(const RCPtr<LControl>& control) override;
    // Forgets the capture control without telling it. 0.
    HRESULT ReleaseCapture() override;
    const RCPtr<LControl>& GetCaptureControl() const { return mCaptureControl; }
    // While a control holds the capture, another control counts as none. A new hover control
    // moves the tool tip to the control whose text it shows (none for the capture control), the
    // old hover control gets MouseLeave (unless it is detached), the new one MouseEnter. 0.
    HRESULT SetHoverControl(const RCPtr<LControl>& control) override;
    const RCPtr<LControl>& GetHoverControl() const { return mHoverControl; }
    // The control whose tool tip was last shown.
    const RCPtr<LControl>& GetToolTipControl() const { return mToolTipControl; }
    void SetFocusControl(const RCPtr<LControl>& control) override { mFocusControl = control; }
    const RCPtr<LControl>& GetFocusControl() const override { return mFocusControl; }
    // The control that holds the focus, else the one that lost it last.
    const RCPtr<LControl>& GetLastFocusControl() const override
    {
        return mFocusControl ? mFocusControl : mSavedFocusControl;
    }
    // The window lost the focus: the focus control is kept aside.
    void SaveAndClearFocus() override;
    // A control that can no longer hold the focus is not given it back.
    void ForgetSavedFocus(const LControl* control) override
    {
        if (mSavedFocusControl.Get() == control)
            mSavedFocusControl = nullptr;
    }
    // The window got the focus: back to the control kept aside when it is still in the window,
    // else to the root control.
    void RestoreFocus() override;
    // No hover control; the root control takes the focus and is told it lost it.
    void ResetInputState() override;
    // Window services that report the window active.
    bool IsActiveWindow() override { return mWindowServices && mWindowServices->IsActive(); }
    // Tells the native window that text input starts (only for a control that asks for it) or
    // ends; `value` goes with the notice.
    void SetTextInputActive(bool active, const RCPtr<LControl>& control, int32_t value) override;
    // Tab at the top of the tree: with one root window the focus wraps inside it (backwards
    // with Shift), with several the next (previous) window is activated. Only for the active
    // window outside a modal loop.
    void MoveFocusToNextWindow(const RCPtr<LKeyParam>& key) override;

    // Modal loop.

    // Stores the result for the window's modal loop, which ends at the next idle pass: 0;
    // E_FAIL without window services.
    HRESULT EndModal(int32_t result) override;
    // The window whose modal loop runs over this one (null when none): recorded by the
    // application while the loop runs.
    void SetModalChild(const RCPtr<LRootWindow>& child) { mModalChild = child; }
    const RCPtr<LRootWindow>& GetModalChild() const { return mModalChild; }
    RCPtr<IControlWindow> GetModalWindow() const override { return mModalChild; }
    // The native window shown (when asked) and brought to the top: 0; E_FAIL without one.
    HRESULT BringToFront(bool show) override;
    // Ends the window for an exit or a close request: a dialog at the root closes with result
    // 2 (cancel); any other window's modal loop ends with 0 (a window without services stays).
    void CancelModal();
    // The idle pass: delivers the window's queued notifications (then "NID_IDLE" when
    // `sendIdle`), then ends the modal loop when that was asked for; true when the window still
    // has work.
    bool OnIdle(bool sendIdle) override;

    // Pointer and keys.

    // The cursor shown over the window (null: the arrow); the one before, 0 without services.
    HCURSOR SetCursor(HCURSOR cursor) override;
    // 1 Control, 8 Shift, 0x40 Alt, as the application reports the keys.
    uint32_t GetModifierKeys() override;
    // The mouse buttons held (1 left, 2 middle, 4 right): the native window's while it is
    // active, else the application's; 0 without window services.
    uint32_t GetMouseButtons() override;
    // The pointer in client coordinates: the native window's while it is active, else the
    // application's converted; 0, 0 without window services.
    PointT<int32_t> GetCursorPosition() override;
    // Moves the pointer to the client point: nothing without window services.
    void SetCursorPosition(PointT<int32_t> point) override;

    // Drag and drop of files. Every drag starts afresh: its first DragOver asks the control under
    // the pointer; over no control, or for a drag without files, the answer is false; a drop
    // without a control that was asked is not taken.

    // The names of the files of a drag that enters the window; the drop state of any earlier
    // drag is forgotten.
    void SetDragData(const RCPtr<DragData>& names);
    // Whether the control under the window point takes the files.
    bool DragOver(PointT<int32_t> point);
    void DragLeave();
    // The drop control's answer: 0 when it took the files, 1 when nothing took them.
    int32_t Drop();

    // Removes every client, lets go of the window services, the modal child and the root
    // control, then closes the queue.
    HRESULT ReleaseInternalReferences() override;

private:
    // Whether input may reach controls: window services that report the window active.
    bool TakesInput();
    // The control whose tool tip shows while the pointer is over `control`: the control itself,
    // or for one without text that uses its parent's, the parent's; null when that has no text.
    RCPtr<LControl> ToolTipSource(const RCPtr<LControl>& control) const;
    void HideToolTip();
    // The control's position in the window, rounded.
    static PointT<int32_t> PositionInWindow(const RCPtr<LControl>& control);
    // Draws the control (in the unclipped pass when `unclippedPass`), then the controls it set
    // aside by z order, each at its parent's content origin in the window.
    void DrawControl(const RCPtr<LControl>& control, const RectList& region, bool unclippedPass);

    RCPtr<LRenderer> mRenderer;
    IWindowOSServices* mWindowServices;
    RectT<int32_t> mScreenRect{0, 0, 1024, 768}; // the client area as last seen or set
    RCPtr<LControl> mRootControl;
    Mutex mPaintLock;
    RectList mDirtyList VX_GUARDED_BY(mPaintLock);
    bool mFullRepaint = false;
    uint32_t mDoubleClickBits = 0; // per button: its last press was a double click
    RCPtr<LGlobalHotKeyManager> mHotKeys;
    RCPtr<LControl> mFocusControl;
    RCPtr<LControl> mSavedFocusControl;
    RCPtr<LControl> mHoverControl;
    RCPtr<LControl> mToolTipControl;
    RCPtr<LControl> mDropControl;
    RCPtr<LControl> mCaptureControl;
    bool mEndModalPending = false; // EndModal was asked; the next idle pass ends the loop
    int32_t mModalResult = 0;
    RCPtr<LRootWindow> mModalChild;
    uint32_t mButtonsPerSource[10] = {};
    RCPtr<DragData> mDragData;
    bool mDropAnswer = false;
    bool mHoldsItself = false; // the extra count taken while a root control is installed
};
}
