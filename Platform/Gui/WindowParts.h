#pragma once
// Inside the window substitute: what the window calls share across files.
#include "Platform/Gui/GuiState.h"

namespace Platform::Gui
{
// Makes `window` (a top-level window of the thread, or null) the thread's active window:
// WM_ACTIVATE to the old and the new one (`how` WA_ACTIVE or WA_CLICKACTIVE), WM_ACTIVATEAPP
// when the thread gains or loses its active window, the focus through the new window's
// WM_ACTIVATE; with `giveXFocus` the X input focus follows.
void Activate(ThreadState& thread, HWND window, WORD how, bool giveXFocus);
// Moves the keyboard focus within the thread (no activation): WM_KILLFOCUS, WM_SETFOCUS.
void MoveFocus(ThreadState& thread, HWND window);
// After the window was hidden, disabled or is about to be destroyed: the focus and capture
// it held move away, and with `deactivate` the activation.
void TakeAwayInputState(ThreadState& thread, HWND window, bool deactivate);
// Visible and enabled, with all its parents (lock held).
bool ReceivesInputLocked(const WindowRecord& window);
bool VisibleLocked(const WindowRecord& window);
// The window of the thread behind an X window; null when none.
HWND WindowOfX(ThreadState& thread, unsigned long xWindow);
// Adds the rectangle (client coordinates) to the window's update region, clipped to the
// client area; wakes the window's thread. Lock held.
void InvalidateLocked(WindowRecord& window, const RECT* rect, bool erase);
// The window rectangle from the client rectangle and the frame.
RECT WindowRectOf(const WindowRecord& window);
// Gives the window a new client rectangle (parent coordinates) and sends WM_MOVE and WM_SIZE
// (with the window's size state) for what changed, WM_SIZE always with `sizeChanged`; moves
// the X window unless the change came from X.
void ApplyClientRect(HWND window, const RECT& client, bool fromX, bool sizeChanged = false);
// Creates, maps and unmaps the X window behind a window (the owning thread).
// The new X window; 0 when none could be made.
unsigned long CreateXWindow(ThreadState& thread, const WindowRecord& window);
// What a window manager reads of a top-level window's place and size: the client area's
// position and size, kept as they are; without WS_THICKFRAME the size is its only one.
void SetXSizeHints(ThreadState& thread, unsigned long xWindow, const RECT& client, DWORD style);
void MapXWindow(ThreadState& thread, HWND window, bool map);
void SetXTitle(ThreadState& thread, HWND window);
void GiveXFocus(ThreadState& thread, HWND window);
void RaiseXWindow(ThreadState& thread, HWND window);
// Shows the thread's current cursor over its windows.
void ApplyCursor(ThreadState& thread);
}
