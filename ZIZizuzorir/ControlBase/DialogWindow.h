#pragma once
// What a modeless dialog's window offers the code that manages its dialogs: to come to the front,
// the window of a modal loop running over it, and one idle pass so that a closing takes effect
// before the next dialog is looked at. The root window implements it; controls reach it through
// their window.
#include "ZIZizuzorir/ControlBase/ControlWindow.h"

namespace VX
{
class IDialogWindow
{
public:
    // Shows the native window first when asked, then brings it to the top of the z order: 0;
    // E_FAIL without native window.
    virtual HRESULT BringToFront(bool show) = 0;
    // The window whose modal loop runs over this one; null when none.
    virtual RCPtr<IControlWindow> GetModalWindow() const = 0;
    // The window's idle pass: true when it still has work.
    virtual bool OnIdle(bool sendIdle) = 0;

protected:
    ~IDialogWindow() = default;
};
}
