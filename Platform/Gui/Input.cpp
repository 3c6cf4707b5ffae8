// Input taken out of a thread's queue. The message an X event becomes is decided here, when
// the thread takes it: the key state then changes, a press on a window that is not active
// activates it first, the capture redirects the mouse, and the focus receives the keys.
#include "Platform/Gui/Cursors.h"
#include "Platform/Gui/Keyboard.h"
#include "Platform/Gui/VirtualKeys.h"
#include "Platform/Gui/QueueParts.h"
#include "Platform/Gui/WindowClasses.h"
#include "Platform/Gui/WindowParts.h"

#include <cstdlib>
#include <cstring>

namespace Platform::Gui
{
namespace
{
constexpr LONG kDoubleClickDistance = 2; // half the double-click rectangle's side

// The message one input event becomes, and the key state after it.
struct Built
{
    MSG Message{};
    // A working copy of the thread's key state. A peek discards it; only CommitLocked writes it
    // back.
    BYTE Keys[256];
    bool Nothing = false; // the event gives no message (a wheel button's release)
    // Tells CommitLocked to forget the click, so that a third press starts anew.
    bool DoubleClick = false;
};

// Returns 0 for the wheel buttons 4 to 7 and for unknown ones. Callers use that to tell buttons
// with a key state from the rest.
int ButtonKey(int button)
{
    switch (button)
    {
    case 1:
        return VK_LBUTTON;
    case 2:
        return VK_MBUTTON;
    case 3:
        return VK_RBUTTON;
    case 8:
        return VK_XBUTTON1;
    case 9:
        return VK_XBUTTON2;
    default:
        return 0;
    }
}

UINT ButtonMessage(int button, bool press)
{
    switch (button)
    {
    case 1:
        return press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case 2:
        return press ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    case 3:
        return press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    default:
        return press ? WM_XBUTTONDOWN : WM_XBUTTONUP;
    }
}

// The window the event goes to now; null when it goes nowhere.
HWND TargetLocked(ThreadState& thread, const InputEvent& input)
{
    HWND target = nullptr;
    switch (input.Type)
    {
    case InputEvent::Button:
    case InputEvent::Motion:
        // While a window holds the capture it gets the mouse events, wherever the pointer is.
        target = thread.Capture ? thread.Capture : input.Window;
        break;
    case InputEvent::Key:
        // Without a focus window the active window gets the keys, and BuildKeyLocked then makes
        // them system keys.
        target = thread.Focus ? thread.Focus : thread.Active;
        break;
    case InputEvent::CloseRequest:
        target = input.Window;
        break;
    }
    auto window = FindWindowLocked(target);
    if (!window || !ReceivesInputLocked(*window))
        return nullptr;
    return target;
}

// The press must repeat the last one's message on the same window, soon enough and near enough.
// The time difference is unsigned, so it stays right when the clock wraps: from 0xFFFFFFF0 to 0x10
// is 32. With a distance of 2, a move from x 100 to 102 still counts and 103 does not.
bool IsDoubleClickLocked(const ThreadState& thread, HWND target, UINT message, const InputEvent& input)
{
    auto window = FindWindowLocked(target);
    if (!window || !(window->Class->Style & CS_DBLCLKS))
        return false;
    return thread.LastClickMessage == message && thread.LastClickWindow == target &&
           input.Time - thread.LastClickTime <= GetDoubleClickTime() &&
           std::labs(input.Screen.x - thread.LastClickPoint.x) <= kDoubleClickDistance &&
           std::labs(input.Screen.y - thread.LastClickPoint.y) <= kDoubleClickDistance;
}

void BuildMouseLocked(ThreadState& thread, const InputEvent& input, HWND target, Built& built)
{
    MSG& message = built.Message;
    POINT client = input.Client;
    // The event's client position belongs to the window X reported. For a capture window at screen
    // origin (100, 50), a pointer at (90, 70) becomes (-10, 20).
    if (target != input.Window)
    {
        POINT origin = ClientOriginLocked(target);
        client = {input.Screen.x - origin.x, input.Screen.y - origin.y};
    }
    // Negative coordinates survive the packing: -10 is stored as 0xFFF6, and GET_X_LPARAM
    // sign-extends it again.
    message.lParam = MAKELPARAM(static_cast<uint32_t>(client.x), static_cast<uint32_t>(client.y));
    if (input.Type == InputEvent::Motion)
    {
        message.message = WM_MOUSEMOVE;
        message.wParam = MouseKeyState(built.Keys);
        return;
    }
    if (input.XButton >= 4 && input.XButton <= 7)
    {
        // Wheel notches: 4 up, 5 down, 6 left, 7 right; their releases carry nothing.
        built.Nothing = !input.Press;
        // The delta goes into the high word as a signed value: button 4 gives 120, button 5 gives
        // -120, stored as 0xFF88.
        int delta = (input.XButton == 4 || input.XButton == 7) ? WHEEL_DELTA : -WHEEL_DELTA;
        message.message = input.XButton <= 5 ? WM_MOUSEWHEEL : WM_MOUSEHWHEEL;
        message.wParam = MAKEWPARAM(MouseKeyState(built.Keys), static_cast<uint32_t>(delta));
        // Wheel messages carry screen coordinates, unlike the other mouse messages, so the client
        // position set above is replaced.
        message.lParam = MAKELPARAM(static_cast<uint32_t>(input.Screen.x), static_cast<uint32_t>(input.Screen.y));
        return;
    }
    int key = ButtonKey(input.XButton);
    if (!key)
    {
        built.Nothing = true;
        return;
    }
    // Comes before wParam is built, so a button-down message reports its own button as held and a
    // button-up message does not.
    UpdateKeyState(built.Keys, key, false, input.Press);
    message.message = ButtonMessage(input.XButton, input.Press);
    message.wParam = MouseKeyState(built.Keys);
    // The extra buttons share one message, and the high word says which: 1 for X button 8, 2 for
    // 9. This branch also keeps them out of double-click detection.
    if (input.XButton >= 8)
        message.wParam = MAKEWPARAM(static_cast<uint32_t>(message.wParam), input.XButton == 8 ? 1u : 2u);
    else if (input.Press && IsDoubleClickLocked(thread, target, message.message, input))
    {
        built.DoubleClick = true;
        message.message += 2; // the button's DBLCLK follows its UP
    }
}

void BuildKeyLocked(ThreadState& thread, const InputEvent& input, Built& built)
{
    // Has to be read before the update; afterwards a first press could not be told from a repeat.
    bool wasDown = KeyDown(built.Keys, input.VirtualKey);
    UpdateKeyState(built.Keys, input.VirtualKey, input.Extended, input.Press);
    bool alt = KeyDown(built.Keys, VK_MENU);
    bool control = KeyDown(built.Keys, VK_CONTROL);
    // Alt with Control held is not a system combination, which keeps AltGr characters, reported by
    // Windows as Ctrl+Alt, out of the menu keys. F10 is a system key by itself.
    bool system = (alt && !control) || input.VirtualKey == VK_F10 || (!thread.Focus && thread.Active);
    // The low word is the repeat count 1, and bits 16 to 23 hold the scan code: 0x1E gives
    // 0x001E0001.
    LPARAM lParam = 1 | (static_cast<LPARAM>(input.ScanCode & 0xFF) << 16);
    if (input.Extended)
        lParam |= KF_EXTENDED_BIT;
    if (alt)
        lParam |= KF_ALTDOWN_BIT;
    MSG& message = built.Message;
    message.wParam = static_cast<WPARAM>(input.VirtualKey);
    // Replaces the event's own screen position from BuildLocked with the thread's last pointer
    // position.
    message.pt = thread.Queue->LastPointer;
    if (input.Press)
    {
        if (wasDown)
            lParam |= KF_REPEAT_BIT;
        message.message = system ? WM_SYSKEYDOWN : WM_KEYDOWN;
    }
    else
    {
        // A release reports the key as previously down as well as going up.
        lParam |= KF_REPEAT_BIT | KF_UP_BIT;
        // Alt let go alone is a system key (it opens the menu); after a combination it is not.
        if (input.VirtualKey == VK_MENU)
            message.message = thread.AltCombination ? WM_KEYUP : WM_SYSKEYUP;
        else
            message.message = system ? WM_SYSKEYUP : WM_KEYUP;
    }
    message.lParam = lParam;
}

// Works out the message and the key state that follows without changing the thread, so a peek can
// use it too. CommitLocked makes the result real.
Built BuildLocked(ThreadState& thread, const InputEvent& input, HWND target)
{
    Built built;
    std::memcpy(built.Keys, thread.Keys, sizeof built.Keys);
    built.Message.hwnd = target;
    built.Message.time = input.Time;
    built.Message.pt = input.Screen;
    switch (input.Type)
    {
    case InputEvent::Button:
    case InputEvent::Motion:
        BuildMouseLocked(thread, input, target, built);
        break;
    case InputEvent::Key:
        BuildKeyLocked(thread, input, built);
        break;
    case InputEvent::CloseRequest:
        // A request to close arrives as the system command, leaving the window procedure to
        // decide, rather than as a direct WM_CLOSE.
        built.Message.message = WM_SYSCOMMAND;
        built.Message.wParam = SC_CLOSE;
        built.Message.lParam = MAKELPARAM(static_cast<uint32_t>(input.Screen.x), static_cast<uint32_t>(input.Screen.y));
        break;
    }
    return built;
}

// A press of a mouse button on a window whose top-level window is not the active one (and
// nothing holds the capture) activates that window first.
bool NeedsActivationLocked(ThreadState& thread, const InputEvent& input, HWND target)
{
    if (input.Type != InputEvent::Button || !input.Press || !ButtonKey(input.XButton) || thread.Capture)
        return false;
    HWND root = target;
    // Climbs the Parent links to the top-level window. RootOf is for use without the lock, which
    // is held here.
    for (auto window = FindWindowLocked(target); window && window->Parent; window = FindWindowLocked(window->Parent))
        root = window->Parent;
    // A window can be its thread's active one while another thread's window is in the foreground,
    // so both are compared.
    return thread.Active != root || ForegroundLocked() != root;
}

// Commits what taking the event changes: key state, the Alt combination, the last click, what
// the key types.
void CommitLocked(ThreadState& thread, const InputEvent& input, const Built& built)
{
    // From here on the thread's key state includes this event, and the next BuildLocked starts
    // from it.
    std::memcpy(thread.Keys, built.Keys, sizeof thread.Keys);
    if (input.Type == InputEvent::Key && input.Press)
    {
        // A press of Alt begins a new sequence; another key pressed while it is held marks a
        // combination. After Alt down, F down, F up, the release of Alt is a plain WM_KEYUP.
        if (input.VirtualKey == VK_MENU)
            thread.AltCombination = false;
        else if (KeyDown(thread.Keys, VK_MENU))
            thread.AltCombination = true;
        // Kept together with the characters, so that translating the message can later find what
        // this key types.
        thread.LastKeyDown = built.Message;
        thread.LastKeyCharacters = input.Characters;
    }
    // Only the left, middle and right buttons count; a wheel notch between two clicks leaves the
    // record alone.
    if (input.Type == InputEvent::Button && input.Press && input.XButton <= 3)
    {
        // After a double click the stored message is 0, which matches no press: three quick
        // presses give down, double click, down.
        thread.LastClickMessage = built.DoubleClick ? 0 : built.Message.message;
        thread.LastClickWindow = built.Message.hwnd;
        thread.LastClickTime = input.Time;
        thread.LastClickPoint = input.Screen;
    }
}
}

// Takes the oldest event that suits the filter. A peek (remove false) fills the message but leaves
// the queue and the thread's state alone. A removal also commits the event, may activate the
// window, and starts over when no message is left to deliver. The lock must not be held by the
// caller.
bool TakeInput(ThreadState& thread, const MessageFilter& filter, MSG* message, bool remove)
{
    for (;;)
    {
        InputEvent input;
        Built built;
        bool activate = false;
        {
            std::lock_guard<std::mutex> guard(Lock());
            // Events the filter refuses stay queued; on removal, those with no target are dropped.
            // The decrement after dropping entry 0 wraps around, and the loop's increment brings
            // it back to 0.
            size_t index = 0;
            for (; index < thread.Input.size(); ++index)
            {
                // Worked out on every pass, since an activation in an earlier round may have moved
                // focus or capture.
                HWND target = TargetLocked(thread, thread.Input[index]);
                if (target && TakesWindowLocked(filter, target))
                {
                    built = BuildLocked(thread, thread.Input[index], target);
                    // An event without a message passes whatever numbers the filter asks for, so
                    // that removal can use it up.
                    if (built.Nothing || filter.TakesNumber(built.Message.message))
                        break;
                }
                else if (!target && remove)
                    thread.Input.erase(thread.Input.begin() + static_cast<long>(index--));
            }
            if (index == thread.Input.size())
                return false;
            // Copied out because the erase below ends the queue entry's life while the event is
            // still needed.
            input = thread.Input[index];
            if (!remove)
            {
                if (built.Nothing)
                    return false;
                *message = built.Message;
                return true;
            }
            thread.Input.erase(thread.Input.begin() + static_cast<long>(index));
            // Done before the activation, so code run by WM_MOUSEACTIVATE already finds the button
            // in the key state.
            CommitLocked(thread, input, built);
            activate = NeedsActivationLocked(thread, input, built.Message.hwnd);
        }
        if (activate)
        {
            HWND target = built.Message.hwnd;
            HWND root = RootOf(target);
            // Runs outside the lock because it calls a window procedure, which may itself use
            // functions that take the lock. The high word names the mouse message that caused it.
            LRESULT answer = SendMessageW(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(root),
                                          MAKELPARAM(static_cast<uint32_t>(HTCLIENT), built.Message.message));
            if (answer == MA_ACTIVATE || answer == MA_ACTIVATEANDEAT)
                Activate(thread, root, WA_CLICKACTIVE, true);
            // The two "eat" answers drop the click itself, with or without activation; its key
            // state and click record stay committed.
            if (answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT)
                built.Nothing = true;
        }
        if (built.Nothing)
            continue;
        *message = built.Message;
        return true;
    }
}
}
