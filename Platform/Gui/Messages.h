#pragma once
// The messages of windows: posting and sending to a window, translating keys, calling window
// procedures. The queue they travel in is the thread's (Platform/Core/ThreadMessages.h:
// GetMessageW, PeekMessageW, DispatchMessageW, PostThreadMessageW, PostQuitMessage), to which
// this substitute adds windows, input, painting and timers. A window's messages are handled on
// the thread that created the window; any thread may post to it or send to it.
#include "Platform/Gui/MessageNumbers.h"

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// Posts to the window's thread and returns at once; null posts to the calling thread's queue
// as PostThreadMessage does. FALSE for a window that does not exist.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// On the window's own thread a direct call of its window procedure. From another thread the
// message waits in the window's queue until its thread takes messages; the caller meanwhile
// handles the messages sent to it, so two threads sending to each other do not deadlock. 0
// when the window is gone or its thread ends first.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// For WM_KEYDOWN and WM_SYSKEYDOWN, posts the characters the key gives (WM_CHAR, WM_SYSCHAR)
// in UTF-16 units; TRUE when it posted any.
BOOL TranslateMessage(const MSG* message);
LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
