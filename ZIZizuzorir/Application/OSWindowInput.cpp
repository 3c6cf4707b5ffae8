// The input side of the native window: keys, characters, mouse buttons, moves and wheels become
// the root window's input operations, and the window follows the pointer with the mouse capture
// while it is over the client area.
#include "Platform/Gui/Activation.h"
#include "Platform/Gui/Capture.h"
#include "Platform/Gui/KeyState.h"
#include "Platform/Gui/VirtualKeys.h"
#include "Platform/Gui/WindowGeometry.h"
#include "ZIZizuzorir/Application/OSWindow.h"

namespace VX
{
namespace
{
// GetKeyState returns a signed value whose top bit means held, so a held key reads as negative;
// the low toggle bit does not count. The state belongs to the message being handled, not to the
// present instant.
bool Down(int virtualKey)
{
    return ::GetKeyState(virtualKey) < 0;
}

// Modifier flags of a mouse message: from its key-state word, Alt from the keyboard.
uint32_t MouseModifiers(WPARAM keyState)
{
    uint32_t flags = 0;
    if (keyState & MK_SHIFT)
        flags |= 0x08;
    if (keyState & MK_CONTROL)
        flags |= 0x01;
    if (Down(VK_MENU))
        flags |= 0x40;
    return flags;
}

// Looks at left, middle and right alone; the extra buttons do not count as held.
bool NoButtonDown(WPARAM keyState)
{
    return !(keyState & (MK_LBUTTON | MK_MBUTTON | MK_RBUTTON));
}

struct ButtonMessage
{
    int32_t kind;
    uint32_t button;
};

// WM_LBUTTONDOWN .. WM_MBUTTONDBLCLK: down, up and double click of left, right and middle.
ButtonMessage Decode(UINT message)
{
    static constexpr uint32_t kButtons[] = {1, 4, 2};
    static constexpr int32_t kKinds[] = {kMousePress, kMouseRelease, kMouseDoubleClick};
    // The nine messages run in threes, one group per button. WM_RBUTTONUP is offset 4: 4 % 3 = 1
    // gives the release and 4 / 3 = 1 gives button value 4.
    UINT offset = message - WM_LBUTTONDOWN;
    return {kKinds[offset % 3], kButtons[offset / 3]};
}
}

bool OSWindow::HandleInput(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    result = 0;
    switch (message)
    {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        OnKeyMessage(message, wParam, lParam);
        return true; // not even Alt+F4 goes to the default processing
    case WM_CHAR:
        OnCharacter(wParam, lParam);
        return false;
    case WM_NCLBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_SETFOCUS:
        if (mRootWindow)
            mRootWindow->RestoreFocus();
        return false;
    case WM_KILLFOCUS:
        if (mMouseCaptured)
        {
            // Cleared first because ReleaseCapture sends WM_CAPTURECHANGED before it returns, and
            // that handler must find the flag already down.
            mMouseCaptured = false;
            ::ReleaseCapture();
        }
        if (mRootWindow)
            mRootWindow->ResetInputState();
        return false;
    case WM_CAPTURECHANGED:
        // The parameter is the window gaining the capture, null on a plain release. The press
        // count starts again from zero only when the capture really leaves this window.
        if (reinterpret_cast<HWND>(lParam) != m_hWnd)
        {
            mPressCount = 0;
            mMouseCaptured = false;
            if (mRootWindow)
                mRootWindow->OnCaptureLost();
        }
        return false;
    case WM_MOUSEMOVE:
        OnMouseMoveMessage(wParam, lParam);
        return false;
    case WM_MOUSEWHEEL:
        OnWheel(0, wParam, lParam);
        // The default processing runs here for its result, and true keeps the message from being
        // passed on a second time.
        result = CWnd::WindowProc(message, wParam, lParam);
        return true;
    case WM_MOUSEHWHEEL:
        OnWheel(1, wParam, lParam);
        return true;
    default:
        if (message >= WM_LBUTTONDOWN && message <= WM_MBUTTONDBLCLK)
            OnButton(message, wParam, lParam);
        return false;
    }
}

void OSWindow::OnKeyMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!mRootWindow)
        return;
    uint32_t flags = 0;
    if (Down(VK_SHIFT))
        flags |= 0x08;
    if (Down(VK_LSHIFT))
        flags |= 0x08 | 0x10;
    if (Down(VK_RSHIFT))
        flags |= 0x08 | 0x20;
    if (Down(VK_CONTROL))
        flags |= 0x01;
    if (Down(VK_LCONTROL))
        flags |= 0x01 | 0x02;
    if (Down(VK_RCONTROL))
        flags |= 0x01 | 0x04;
    if (lParam & KF_ALTDOWN_BIT)
    {
        flags |= 0x40;
        if (Down(VK_LMENU))
            flags |= 0x80;
        if (Down(VK_RMENU))
            flags |= 0x100;
    }
    // The two Windows keys share bit 0x200 and add a side bit each, 0x400 left and 0x800 right, so
    // both held give 0xE00.
    if (Down(VK_LWIN))
        flags |= 0x600;
    if (Down(VK_RWIN))
        flags |= 0xA00;
    bool pressed = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    bool system = message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
    auto virtualKey = static_cast<uint8_t>(wParam);
    KeyCode key;
    // A press is a repeat when the message says the key was already down; a release passes true
    // regardless.
    if (virtualKey != 0)
        key = KeyCode(virtualKey, pressed, pressed ? (lParam & KF_REPEAT_BIT) != 0 : true, flags);
    else if (system || ((flags & 0x01) && (flags & 0x40)))
        key = KeyCode(WCHAR(0), flags); // the modifiers alone
    else
        return;
    mRootWindow->OnKey(RCPtr<LKeyParam>(new LKeyParam(key, true)));
}

void OSWindow::OnCharacter(WPARAM wParam, LPARAM lParam)
{
    // Characters typed with a Windows key held are not delivered. The key messages still go
    // through OnKeyMessage with their flags.
    if (!mRootWindow || Down(VK_LWIN) || Down(VK_RWIN))
        return;
    uint32_t flags = 0;
    if (Down(VK_SHIFT))
        flags |= 0x08;
    if (Down(VK_CONTROL))
        flags |= 0x01;
    if (lParam & KF_ALTDOWN_BIT)
        flags |= 0x40;
    KeyCode key(static_cast<WCHAR>(wParam & 0xFFFF), flags);
    mRootWindow->OnKey(RCPtr<LKeyParam>(new LKeyParam(key, true)));
}

void OSWindow::OnButton(UINT message, WPARAM wParam, LPARAM lParam)
{
    ButtonMessage decoded = Decode(message);
    mMousePosition = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    uint32_t modifiers = MouseModifiers(wParam);
    // A double click takes the place of the second press message, so it sets the button bit and
    // counts as a press too.
    if (decoded.kind != kMouseRelease)
    {
        if (mRootWindow && !mRootWindow->GetFocusControl())
            CWnd::SetFocus();
        mMouseButtons |= decoded.button;
        if (!mRootWindow)
            return;
        // The count rises on every press, even while the capture is held from hovering. Releases
        // do not lower it; it returns to zero when the capture is lost or in the branch for a
        // release over another window.
        if (mPressCount++ == 0 && !mMouseCaptured)
        {
            ::SetCapture(m_hWnd);
            mMouseCaptured = true;
        }
        mRootWindow->OnMouseButton(decoded.kind, static_cast<int32_t>(decoded.button), modifiers, mMousePosition, 0);
        return;
    }
    mMouseButtons &= ~decoded.button;
    if (!mRootWindow)
        return;
    POINT screen{mMousePosition.x, mMousePosition.y};
    ::ClientToScreen(m_hWnd, &screen);
    // The key-state word describes the buttons after this release, so with another button still
    // held the capture stays and the drag goes on.
    if (::WindowFromPoint(screen) != m_hWnd && NoButtonDown(wParam) && mPressCount != 0)
    {
        // Released over another window: the release is delivered before the capture ends.
        mPressCount = 0;
        mMouseCaptured = false;
        mRootWindow->OnMouseButton(kMouseRelease, static_cast<int32_t>(decoded.button), modifiers, mMousePosition, 0);
        ::ReleaseCapture();
        return;
    }
    mRootWindow->OnMouseButton(kMouseRelease, static_cast<int32_t>(decoded.button), modifiers, mMousePosition, 0);
}

bool OSWindow::IsOverFrame(POINT screen)
{
    RECT window{};
    RECT client{};
    ::GetWindowRect(m_hWnd, &window);
    ::GetClientRect(m_hWnd, &client);
    POINT origin{0, 0};
    ::ClientToScreen(m_hWnd, &origin);
    bool inWindow =
        screen.x >= window.left && screen.x < window.right && screen.y >= window.top && screen.y < window.bottom;
    // The client rectangle starts at 0,0, so its right and bottom are a width and a height to add
    // to the screen origin. With a window from x = 100 to 500 and a client area 384 wide from 108,
    // x = 104 and x = 492 are both over the frame, as right edges are exclusive.
    bool inClient = screen.x >= origin.x && screen.x < origin.x + client.right && screen.y >= origin.y &&
                    screen.y < origin.y + client.bottom;
    return inWindow && !inClient;
}

void OSWindow::OnMouseMoveMessage(WPARAM wParam, LPARAM lParam)
{
    // The coordinates are signed: while the capture is held, a pointer left of or above the client
    // area gives negative values.
    PointT<int32_t> point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    POINT screen{point.x, point.y};
    ::ClientToScreen(m_hWnd, &screen);
    bool overFrame = IsOverFrame(screen);
    if (mMouseCaptured)
    {
        // With no button down the pointer may go: off the window or onto its frame.
        if (NoButtonDown(wParam) && (::WindowFromPoint(screen) != m_hWnd || overFrame))
        {
            mMouseCaptured = false;
            ::ReleaseCapture();
        }
    }
    else
    {
        HWND foreground = ::GetForegroundWindow();
        HWND frame = ::GetParent(m_hWnd);
        // When the parent is the foreground window the capture is taken wherever the move arrives;
        // when this window is itself in front, the frame is left out so that the capture does not
        // take its mouse messages.
        if ((frame && foreground == frame) || (foreground == m_hWnd && !overFrame))
        {
            ::SetCapture(m_hWnd);
            mMouseCaptured = true;
        }
    }
    mMousePosition = point;
    if (mRootWindow)
        mRootWindow->OnMouseMove(mMousePosition, MouseModifiers(wParam), 0);
}

void OSWindow::OnWheel(int32_t axis, WPARAM wParam, LPARAM lParam)
{
    int32_t& sum = mWheelRemainder[axis];
    // Fine wheels send parts of a notch, which add up here per axis. With a notch of 120, two
    // deltas of 80 give no event, then one event with 40 kept; turning back by 80 after a first 80
    // cancels out.
    sum += GET_WHEEL_DELTA_WPARAM(wParam);
    int32_t direction = -1;
    while (sum >= WHEEL_DELTA)
    {
        sum -= WHEEL_DELTA;
        direction = axis == 0 ? 1 : 3;
    }
    while (sum <= -WHEEL_DELTA)
    {
        sum += WHEEL_DELTA;
        direction = axis == 0 ? 0 : 2;
    }
    // One event however many notches the message carries.
    if (direction < 0 || !mRootWindow)
        return;
    // Wheel messages carry screen coordinates, unlike button and move messages, so the point is
    // converted before it is stored and passed on.
    ScreenToClient(mMousePosition, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    mRootWindow->OnMouseWheel(mMousePosition, MouseModifiers(LOWORD(wParam)), direction);
}
}
