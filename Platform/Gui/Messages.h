#pragma once
// The message queue of a GUI thread: posting, sending, retrieving and dispatching messages.
// Each thread gets its queue on its first call here. A window's messages are handled on the
// thread that created the window; any thread may post to it or send to it.
#include "Platform/Gui/MessageNumbers.h"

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

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// PeekMessage flags.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

// Posts to the window's thread and returns at once; null posts to the calling thread's queue
// as PostThreadMessage does. FALSE for a window that does not exist.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// FALSE (ERROR_INVALID_THREAD_ID) when the thread has no message queue.
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// On the window's own thread a direct call of its window procedure. From another thread the
// message waits in the window's queue until its thread takes messages; the caller meanwhile
// handles the messages sent to it, so two threads sending to each other do not deadlock. 0
// when the window is gone or its thread ends first.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

// Order of retrieval: messages sent from other threads are handled first (inside the call);
// then posted messages, then input, then WM_QUIT, then WM_PAINT for a window with an update
// region, then WM_TIMER for a timer that is due. `window` null takes every message of the
// thread, (HWND)-1 only thread messages, a window its own and its children's; the range
// 0, 0 takes every message number.
// GetMessage waits for a message: FALSE for WM_QUIT, -1 for a window that does not exist.
BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax);
BOOL PeekMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// Returns at once when a message can be retrieved, else waits until something arrives.
BOOL WaitMessage();
// For WM_KEYDOWN and WM_SYSKEYDOWN, posts the characters the key gives (WM_CHAR, WM_SYSCHAR)
// in UTF-16 units; TRUE when it posted any.
BOOL TranslateMessage(const MSG* message);
// Calls the window procedure (or, for WM_TIMER, the timer's own procedure) with the message.
LRESULT DispatchMessageW(const MSG* message);
LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Time and cursor position of the message last retrieved by this thread.
LONG GetMessageTime();
DWORD GetMessagePos();
