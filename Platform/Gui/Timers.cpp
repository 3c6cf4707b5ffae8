/*
 * Keeps timers in a list in the calling thread's state, guarded by the shared lock. Nothing fires
 * by itself: TakeTimer turns a timer that is due into a message when asked, and NextTimerDue gives
 * the time at which asking again is worthwhile. Both apply the same message filter, so a wait is
 * not ended by a timer the caller would not take.
 */
#include "Platform/Gui/Timers.h"

#include "Platform/Core/TimeApi.h"
#include "Platform/Core/WaitClock.h"
#include "Platform/Gui/QueueParts.h"

#include <algorithm>
#include <limits>

using namespace Platform::Gui;

namespace Platform::Gui
{
// Takes the first due timer in list order, not the one longest overdue. Without `remove` the timer
// stays due and is found again by the next call.
bool TakeTimer(ThreadState& thread, const MessageFilter& filter, MSG* message, bool remove)
{
    if (!filter.TakesNumber(WM_TIMER))
        return false;
    int64_t now = Platform::WaitClockMilliseconds();
    std::lock_guard<std::mutex> guard(Lock());
    for (Timer& timer : thread.Timers)
    {
        if (timer.Due > now || !TakesWindowLocked(filter, timer.Window))
            continue;
        *message = {};
        message->hwnd = timer.Window;
        message->message = WM_TIMER;
        message->wParam = timer.Id;
        message->lParam = reinterpret_cast<LPARAM>(timer.Procedure);
        message->time = static_cast<DWORD>(now);
        message->pt = thread.Queue->LastPointer;
        if (remove)
        {
            // The periods that passed meanwhile give no further messages; the phase stays.
            int64_t periods = (now - timer.Due) / timer.Elapse + 1;
            // Due at 1000 with a period of 100, taken at 1250: 250 / 100 + 1 = 3 periods, so the
            // next is due at 1300.
            timer.Due += periods * timer.Elapse;
        }
        return true;
    }
    return false;
}

// A time on the wait clock, possibly already past; -1 when no timer passes the filter.
int64_t NextTimerDue(ThreadState& thread, const MessageFilter& filter)
{
    if (!filter.TakesNumber(WM_TIMER))
        return -1;
    std::lock_guard<std::mutex> guard(Lock());
    int64_t due = std::numeric_limits<int64_t>::max();
    for (const Timer& timer : thread.Timers)
        if (TakesWindowLocked(filter, timer.Window))
            due = std::min(due, timer.Due);
    return due == std::numeric_limits<int64_t>::max() ? -1 : due;
}
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure)
{
    if (window && !OwnWindow(window))
        return 0;
    ThreadState& thread = CurrentThread();
    elapse = std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    int64_t due = Platform::WaitClockMilliseconds() + elapse;
    std::lock_guard<std::mutex> guard(Lock());
    if (!window)
    {
        // Without a window, an id is kept only if it names an existing windowless timer; otherwise
        // the thread's counter supplies a new one, whatever the caller passed.
        bool known = id && std::any_of(thread.Timers.begin(), thread.Timers.end(),
                                       [&](const Timer& t) { return !t.Window && t.Id == id; });
        if (!known)
            id = thread.NextTimerId++;
    }
    for (Timer& timer : thread.Timers)
        if (timer.Window == window && timer.Id == id)
        {
            // Setting an existing timer again replaces it and restarts its period from now.
            timer = {window, id, elapse, procedure, due};
            // Id 0 is valid for a window's timer, but a result of 0 means failure, so 1 is
            // returned; the timer is still stored under 0.
            return window ? (id ? id : 1) : id;
        }
    thread.Timers.push_back({window, id, elapse, procedure, due});
    return window ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND window, UINT_PTR id)
{
    ThreadState& thread = CurrentThread();
    std::lock_guard<std::mutex> guard(Lock());
    // Only the calling thread's timers are searched. A windowless timer is found by the id
    // SetTimer returned.
    for (auto i = thread.Timers.begin(); i != thread.Timers.end(); ++i)
        if (i->Window == window && i->Id == id)
        {
            thread.Timers.erase(i);
            return TRUE;
        }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
