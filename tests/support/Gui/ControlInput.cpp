/*
 * Drives controls as a mouse and keyboard would, either by messages posted to the window or by
 * synthetic device input, as mRoute chooses. A mouse action finds its control by path from mRoot,
 * turns a point within it into a client point, sends the input and pumps messages, so that the
 * window can react before the call returns. Presses, releases and clicks all pass through Button,
 * which keeps mButtonsDown for the posted route, where later mouse messages must carry the buttons
 * held.
 */
#include "tests/support/Gui/ControlInput.h"

#include "tests/support/Gui/MessagePump.h"
#include "tests/support/Gui/TypedKeys.h"

#include "Platform/Core/WaitClock.h"
#include "Platform/Gui/Cursors.h"
#include "Platform/Gui/MessageNumbers.h"
#include "Platform/Gui/Messages.h"
#include "Platform/Gui/SyntheticInput.h"
#include "Platform/Gui/VirtualKeys.h"
#include "Platform/Gui/WindowGeometry.h"
#include "ZIZizuzorir/Application/RootWindow.h"

#include <cmath>

namespace TestSupport::Gui
{
namespace
{
LPARAM PointParameter(POINT point)
{
    // Each coordinate keeps its low 16 bits, so a negative one travels as its two's complement: -5
    // becomes 0xFFFB.
    return MAKELPARAM(static_cast<uint32_t>(point.x), static_cast<uint32_t>(point.y));
}

// The message of a press (index 0), release (1) or double click (2) of a control's button.
UINT ButtonMessage(uint32_t button, int index)
{
    // A button's three messages are numbered in a row: WM_LBUTTONDOWN is 0x201, its release 0x202
    // and its double click 0x203. Any button but 4 and 2 counts as left.
    UINT first = button == 4 ? WM_RBUTTONDOWN : button == 2 ? WM_MBUTTONDOWN : WM_LBUTTONDOWN;
    return first + static_cast<UINT>(index);
}

WPARAM ButtonFlag(uint32_t button)
{
    return button == 4 ? MK_RBUTTON : button == 2 ? MK_MBUTTON : MK_LBUTTON;
}

// X's numbers: 1 left, 2 middle, 3 right.
int XButton(uint32_t button)
{
    return button == 4 ? 3 : button == 2 ? 2 : 1;
}
}

ControlInput::ControlInput(HWND window, const VX::RCPtr<VX::LControl>& root, InputRoute route)
    : mWindow(window), mRoot(root), mRoute(route)
{
}

// Walks down one name at a time: "a/b" asks the root for "a", then that control for "b". An empty
// path gives the root, and a null child ends the walk.
VX::RCPtr<VX::LControl> ControlInput::Find(const std::string& path) const
{
    VX::RCPtr<VX::LControl> control = mRoot;
    size_t start = 0;
    while (control && start < path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        control = control->GetChildControl(VX::StringW(path.substr(start, end - start).c_str()));
        start = end + 1;
    }
    return control;
}

bool ControlInput::ClientPoint(const std::string& path, VX::PointT<int32_t> at, POINT& client) const
{
    VX::RCPtr<VX::LControl> control = Find(path);
    if (!control)
        return false;
    VX::PointT<double> origin = control->GetWindowOrigin();
    VX::RectT<double> rect = control->GetRect();
    // A negative coordinate means the middle, on each axis by itself. In a control 25 wide with
    // its origin at 10, x = -1 gives 10 + 12.5, rounded to 23.
    double x = at.x < 0 ? rect.width / 2 : at.x;
    double y = at.y < 0 ? rect.height / 2 : at.y;
    client = {static_cast<LONG>(std::lround(origin.x + x)), static_cast<LONG>(std::lround(origin.y + y))};
    return true;
}

bool ControlInput::LiesUnder(const std::string& path, POINT client) const
{
    VX::RCPtr<VX::LControl> control = Find(path);
    VX::RCPtr<VX::IControlWindow> window = mRoot ? mRoot->GetControlWindow() : nullptr;
    if (!control || !window)
        return false;
    VX::PointT<int32_t> local;
    VX::RCPtr<VX::LControl> hit = window->GetControlAtPoint({client.x, client.y}, local);
    // The hit may be a descendant of the wanted control, so its parents are climbed. Running out
    // of parents means that something else lies at the point.
    while (hit && hit != control)
        hit = hit->GetParent();
    return hit != nullptr;
}

bool ControlInput::Move(const std::string& path, VX::PointT<int32_t> at)
{
    POINT point;
    if (!ClientPoint(path, at, point))
        return false;
    bool made;
    if (mRoute == InputRoute::Posted)
        made = ::PostMessageW(mWindow, WM_MOUSEMOVE, mButtonsDown, PointParameter(point)) != FALSE;
    else
        made = ::ClientToScreen(mWindow, &point) && Platform::MovePointer(point.x, point.y);
    PumpMessages();
    return made;
}

bool ControlInput::Button(const std::string& path, uint32_t button, VX::PointT<int32_t> at, bool down, bool doubleClick)
{
    POINT point;
    // Only a press needs the control to lie at the point; a release is sent even if the control
    // has since been covered.
    if (!ClientPoint(path, at, point) || (down && !LiesUnder(path, point)))
        return false;
    bool made;
    if (mRoute == InputRoute::Posted)
    {
        // The pointer comes to the point first, as it would with a real device.
        ::PostMessageW(mWindow, WM_MOUSEMOVE, mButtonsDown, PointParameter(point));
        // Changed between the two messages: the motion carries the buttons held before, the press
        // includes its own button and the release no longer does.
        if (down)
            mButtonsDown |= ButtonFlag(button);
        else
            mButtonsDown &= ~ButtonFlag(button);
        made = ::PostMessageW(mWindow, ButtonMessage(button, down ? (doubleClick ? 2 : 0) : 1), mButtonsDown,
                              PointParameter(point)) != FALSE;
    }
    else
    {
        // X reports a motion for every warp of the pointer, also to where it is already; a real
        // device pressed in place moves nothing.
        POINT screen = point, current{};
        made = ::ClientToScreen(mWindow, &screen) &&
               ((::GetCursorPos(&current) && current.x == screen.x && current.y == screen.y) ||
                Platform::MovePointer(screen.x, screen.y)) &&
               Platform::PressButton(XButton(button), down);
    }
    PumpMessages();
    return made;
}

bool ControlInput::Press(const std::string& path, uint32_t button, VX::PointT<int32_t> at)
{
    return Button(path, button, at, true, false);
}

bool ControlInput::Release(const std::string& path, uint32_t button, VX::PointT<int32_t> at)
{
    return Button(path, button, at, false, false);
}

bool ControlInput::Click(const std::string& path, uint32_t button, VX::PointT<int32_t> at)
{
    return Press(path, button, at) && Release(path, button, at);
}

bool ControlInput::DoubleClick(const std::string& path, uint32_t button, VX::PointT<int32_t> at)
{
    // Posted, the second press is the double-click message; through XTest the layer sees two
    // presses within the double-click time and makes it.
    return Click(path, button, at) && Button(path, button, at, true, true) && Release(path, button, at);
}

bool ControlInput::Wheel(const std::string& path, int notches, bool horizontal)
{
    POINT point;
    if (!ClientPoint(path, {-1, -1}, point) || !::ClientToScreen(mWindow, &point))
        return false;
    bool made = true;
    if (mRoute == InputRoute::Posted)
    {
        // Wheel messages carry screen coordinates.
        int delta = notches * WHEEL_DELTA;
        // The delta goes in the high word, above the buttons held: -2 notches give -240, which is
        // 0xFF10 there.
        made = ::PostMessageW(mWindow, horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL,
                              MAKEWPARAM(static_cast<uint32_t>(mButtonsDown), static_cast<uint32_t>(delta)),
                              PointParameter(point)) != FALSE;
    }
    else
    {
        made = Platform::MovePointer(point.x, point.y);
        // X tells the wheel as button clicks, one for each notch: 4 up, 5 down, 6 left, 7 right.
        // With 0 notches the pointer moves and nothing is clicked.
        int xButton = horizontal ? (notches > 0 ? 7 : 6) : (notches > 0 ? 4 : 5);
        for (int i = 0; made && i < std::abs(notches); ++i)
            made = Platform::ClickButton(xButton);
    }
    PumpMessages();
    return made;
}

bool ControlInput::Key(int virtualKey, bool down)
{
    bool made;
    // The 1 is the repeat count; a release also sets bits 30 and 31, for a key that was down and
    // is going up.
    if (mRoute == InputRoute::Posted)
        made = ::PostMessageW(mWindow, down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(virtualKey),
                              down ? 1 : static_cast<LPARAM>(0xC0000001u)) != FALSE;
    else
        made = Platform::PressKey(virtualKey, down);
    PumpMessages();
    return made;
}

bool ControlInput::Type(const std::string& text)
{
    // Posted, each byte is its own WM_CHAR with no key messages around it. The cast through
    // unsigned char keeps byte 0xE9 at 233 instead of a negative number.
    bool made = true;
    if (mRoute == InputRoute::XTest)
        made = TypeKeys(text);
    else
        for (size_t i = 0; made && i < text.size(); ++i)
            made =
                ::PostMessageW(mWindow, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(text[i])), 1) != FALSE;
    PumpMessages();
    return made;
}

void ControlInput::Step(DWORD milliseconds)
{
    // Time moves before the pump, so that messages due at the new time can be handled before the
    // caller looks at the result.
    Platform::AdvanceVirtualTime(milliseconds);
    PumpMessages();
}
}
