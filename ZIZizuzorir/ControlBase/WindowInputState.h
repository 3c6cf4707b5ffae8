#pragma once
// What the skin editor asks of the window of a control it re-skins in place: a re-skin replaces
// the controls under the pointer and the focus, so the input state of an active window is reset
// before and its focus given back after. The root window implements it; controls reach it
// through their window.
namespace VX
{
class IWindowInputState
{
public:
    // Whether the native window is the active one; false without one.
    virtual bool IsActiveWindow() = 0;
    // No hover control; the root control takes the focus and is told it lost it.
    virtual void ResetInputState() = 0;
    // Back to the control that had the focus when it is still in the window, else to the root
    // control.
    virtual void RestoreFocus() = 0;

protected:
    ~IWindowInputState() = default;
};
}
