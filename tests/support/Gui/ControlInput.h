#pragma once
// Input aimed at a control of a window's tree by its path ("panel/knob", names from the root
// control down): presses, moves, releases, double clicks, wheels, keys and typed text, either
// posted to the window as the native window's messages or put in as real input through XTest.
// Each call pumps the window's messages; where timing decides behaviour the test steps the
// virtual clock between calls (`Step`).
#include "Platform/Gui/GuiTypes.h"
#include "ZIZizuzorir/ControlBase/Control.h"

#include <string>

namespace TestSupport::Gui
{
enum class InputRoute
{
    Posted, // the native window's messages, as the layer would make them
    XTest,  // real input: the X server decides where it goes
};

class ControlInput
{
public:
    ControlInput(HWND window, const VX::RCPtr<VX::LControl>& root, InputRoute route);

    // The control at the path below the root (the root itself for ""); null when absent.
    VX::RCPtr<VX::LControl> Find(const std::string& path) const;

    // Each aims at the control's point `at` (its own coordinates; its centre when negative)
    // and answers false when the control is missing or the input could not be made; a press
    // also when neither the control nor one of its children lies under the point, so that a
    // press that would miss fails at once. Buttons are the controls' numbers: 1 left, 2 middle,
    // 4 right.
    bool Move(const std::string& path, VX::PointT<int32_t> at = {-1, -1});
    bool Press(const std::string& path, uint32_t button = 1, VX::PointT<int32_t> at = {-1, -1});
    bool Release(const std::string& path, uint32_t button = 1, VX::PointT<int32_t> at = {-1, -1});
    bool Click(const std::string& path, uint32_t button = 1, VX::PointT<int32_t> at = {-1, -1});
    // Two clicks with no time between them.
    bool DoubleClick(const std::string& path, uint32_t button = 1, VX::PointT<int32_t> at = {-1, -1});
    // Whole notches: positive away from the user; `horizontal` for the tilt wheel (positive right).
    bool Wheel(const std::string& path, int notches, bool horizontal = false);
    // A key by its virtual key, to the window that has the keyboard focus.
    bool Key(int virtualKey, bool down);
    // Letters, digits, blanks, "." and "-": through XTest each by its key as the US keyboard
    // has it (TypeKeys: capitals with Shift), posted each as the character. False at a character
    // XTest has no key for here.
    bool Type(const std::string& text);
    // Moves virtual time on, then pumps the messages the timers posted.
    void Step(DWORD milliseconds);

private:
    // The control's point in the window's client area; false without the control.
    bool ClientPoint(const std::string& path, VX::PointT<int32_t> at, POINT& client) const;
    // Whether the window's hit test at the client point finds the control or one of its
    // children: a control that draws nothing there takes no pointer input.
    bool LiesUnder(const std::string& path, POINT client) const;
    bool Button(const std::string& path, uint32_t button, VX::PointT<int32_t> at, bool down, bool doubleClick);

    HWND mWindow;
    VX::RCPtr<VX::LControl> mRoot;
    InputRoute mRoute;
    WPARAM mButtonsDown = 0; // MK_ flags of the posted buttons held
};
}
