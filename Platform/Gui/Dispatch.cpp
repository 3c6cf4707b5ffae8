// Translating key messages into characters, and handing messages to window procedures.
#include "Platform/Core/TimeApi.h"
#include "Platform/Gui/Keyboard.h"
#include "Platform/Gui/QueueParts.h"
#include "Platform/Gui/Timers.h"
#include "Platform/Gui/WindowParts.h"

using namespace Platform::Gui;

namespace
{
// The time is part of the comparison, so a repeated press of the same key is not taken for the
// earlier one.
bool SameMessage(const MSG& a, const MSG& b)
{
    return a.hwnd == b.hwnd && a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam &&
           a.time == b.time;
}

// Only a timer that exists calls its procedure: a posted WM_TIMER cannot make the thread call
// an arbitrary address.
bool KnownTimer(const MSG& message)
{
    ThreadState& thread = CurrentThread();
    std::lock_guard<std::mutex> guard(Lock());
    for (const Timer& timer : thread.Timers)
        if (timer.Window == message.hwnd && timer.Id == message.wParam &&
            reinterpret_cast<LPARAM>(timer.Procedure) == message.lParam)
            return true;
    return false;
}
}

BOOL TranslateMessage(const MSG* message)
{
    if (!message || (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN))
        return FALSE;
    ThreadState& thread = CurrentThread();
    // The characters stored with the last key press are used if this is that very message; for any
    // other, they are worked out from the virtual key and the thread's key state.
    std::u16string characters = SameMessage(*message, thread.LastKeyDown)
                                    ? thread.LastKeyCharacters
                                    : CharactersOfVirtualKey(thread.Keys, static_cast<int>(message->wParam));
    UINT kind = message->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    // One message for each UTF-16 unit: a character beyond U+FFFF arrives as two, the high
    // surrogate first.
    for (char16_t unit : characters)
        PostMessageW(message->hwnd, kind, unit, message->lParam);
    return characters.empty() ? FALSE : TRUE;
}

namespace Platform::Gui
{
LRESULT DispatchWindowMessage(const MSG& message)
{
    // A timer message with a procedure never reaches the window procedure, even when the timer is
    // gone; one without it is dispatched like other messages.
    if (message.message == WM_TIMER && message.lParam)
    {
        // KnownTimer has released the lock by now, so the timer procedure can itself call
        // functions that take it.
        if (KnownTimer(message))
            reinterpret_cast<TIMERPROC>(message.lParam)(message.hwnd, WM_TIMER, message.wParam, timeGetTime());
        return 0;
    }
    if (!message.hwnd || !OwnWindow(message.hwnd))
        return 0;
    return CallProcedure(message.hwnd, message.message, message.wParam, message.lParam);
}
}
