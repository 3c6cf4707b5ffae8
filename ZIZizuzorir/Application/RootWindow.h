#pragma once
// A root window: the framework's view of one top-level window. It holds the window's root
// control (the top of its control tree), knows the native window only through its window
// services, ends the window's modal loop, and is a distributor with a notification queue of
// its own whose notifications it delivers itself on its idle pass (the native window makes it
// the queue's distributor). The application lists every root window; the first is the main
// window. GUI thread.
#include "ZIZizuzorir/Application/WindowOSServices.h"
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/Notification/NotificationQueue.h"

namespace VX
{
class LRootWindow : public LNotificationDistributor, public LNotificationQueue
{
public:
    // `services` is the native window, not counted: it stays until the root window lets go of
    // it (ReleaseInternalReferences). Null for a window without one.
    explicit LRootWindow(IWindowOSServices* services = nullptr) : mWindowServices(services) {}

    IWindowOSServices* GetWindowServices() const { return mWindowServices; }
    const RCPtr<LControl>& GetRootControl() const { return mRootControl; }
    // Puts the control at the top of the window's tree in place of the one there; null leaves
    // the window without one. 0.
    HRESULT SetRootControl(const RCPtr<LControl>& control);

    // Stores the result for the window's modal loop, which ends at the next idle pass: 0;
    // E_FAIL without window services.
    HRESULT EndModal(int32_t result);
    // Ends the window for an exit or a close request: a dialog at the root closes with result
    // 2 (cancel); any other window's modal loop ends with 0 (a window without services stays).
    void CancelModal();

    // The mouse buttons held (1 left, 2 middle, 4 right): the native window's while it is
    // active, else the application's; 0 without window services.
    uint32_t GetMouseButtons();
    // The pointer in client coordinates: the native window's while it is active, else the
    // application's converted; 0, 0 without window services.
    PointT<int32_t> GetCursorPosition();

    // The window's client area in screen coordinates, refreshed from the native window when
    // there is one.
    RectT<int32_t> GetScreenRect();
    // Moves the native window so that its client area becomes the rectangle (screen
    // coordinates), unless it is there already. 0.
    HRESULT SetWindowRect(const RectT<int32_t>& screenRect);
    // The native window's title: 0; E_FAIL without one.
    HRESULT SetWindowText(const StringW& text);

    // The idle pass: delivers the window's queued notifications (then "NID_IDLE" when
    // `sendIdle`), then ends the modal loop when that was asked for; true when the window still
    // has work.
    virtual bool OnIdle(bool sendIdle);

    // Removes every client, lets go of the window services and the root control, then closes
    // the queue.
    HRESULT ReleaseInternalReferences() override;

private:
    IWindowOSServices* mWindowServices;
    RCPtr<LControl> mRootControl;
    RectT<int32_t> mScreenRect;    // the client area as last seen or set
    bool mEndModalPending = false; // EndModal was asked; the next idle pass ends the loop
    int32_t mModalResult = 0;
};
}
