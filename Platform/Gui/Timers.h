#pragma once
// Window and thread timers. They run on the wait clock (Platform/Core/WaitClock.h), so under a
// test's virtual time they come due only when the test advances it. A due timer gives one
// WM_TIMER when the queue holds nothing else, however many periods passed; it keeps its phase
// (it is next due a whole number of periods after it was set).
#include "Platform/Gui/Messages.h"

using TIMERPROC = void (*)(HWND window, UINT message, UINT_PTR id, DWORD time);

constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// On the window's own thread only. A window timer is named by (window, id); setting it again
// restarts it. Without a window the timer belongs to the calling thread and gets a new id
// unless `id` names one of its timers. Periods are clamped to the minimum and maximum. The id,
// or 0 on failure. With a procedure, DispatchMessage calls it for the timer's WM_TIMER.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure);
BOOL KillTimer(HWND window, UINT_PTR id);
