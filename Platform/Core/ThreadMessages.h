#pragma once
// The message queue of a thread: posting thread messages, retrieving and dispatching them, and
// WM_QUIT. Each thread gets its queue on its first call here. A program without windows (the
// service) has only this; the window substitute (Platform/Gui) adds windows, input, painting
// and timers to the same queues and the same calls.
#include "Platform/Base/WinDef.h"

struct HWND__;
using HWND = HWND__*;

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT_PTR = uintptr_t;

struct POINT
{
    LONG x;
    LONG y;
};
using LPPOINT = POINT*;

struct MSG
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time; // the multimedia tick when the message was made
    POINT pt;   // the cursor position then, in screen coordinates
    DWORD lPrivate;
};
using LPMSG = MSG*;

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// PeekMessage flags.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

// Any thread. FALSE (ERROR_INVALID_THREAD_ID) when the thread has no message queue (it has
// made no call here yet) or has ended.
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Marks the calling thread's queue to give WM_QUIT once nothing else waits before it.
void PostQuitMessage(int exitCode);

// Order of retrieval: messages sent from other threads are handled first (inside the call);
// then posted messages, then input, then WM_QUIT, then WM_PAINT for a window with an update
// region, then WM_TIMER for a timer that is due (input, painting and timers exist where the
// window substitute is linked). `window` null takes every message of the thread, (HWND)-1
// only thread messages, a window its own and its children's; the range 0, 0 takes every
// message number.
// GetMessage waits for a message: FALSE for WM_QUIT, -1 for a window that does not exist.
BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax);
BOOL PeekMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// Returns at once when a message can be retrieved, else waits until something arrives.
BOOL WaitMessage();
// Calls the window procedure (or, for WM_TIMER, the timer's own procedure) with the message;
// a thread message has no procedure and gives 0.
LRESULT DispatchMessageW(const MSG* message);

// Time and cursor position of the message last retrieved by this thread.
LONG GetMessageTime();
DWORD GetMessagePos();
