#pragma once
// The common controls' progress bar (class "msctls_progress32"): a bar filled in proportion to
// its position within its range, moved by setting the position or by steps. Its state can be
// read from any thread by tests.
#include "Platform/Gui/Messages.h"

struct INITCOMMONCONTROLSEX
{
    DWORD dwSize;
    DWORD dwICC;
};
constexpr DWORD ICC_PROGRESS_CLASS = 0x00000020;
inline constexpr LPCWSTR PROGRESS_CLASSW = u"msctls_progress32";

// lParam: the range, low in the low word, high in the high word (0 to 65535); the previous
// range.
constexpr UINT PBM_SETRANGE = WM_USER + 1;
// wParam: the position, kept within the range; the previous position.
constexpr UINT PBM_SETPOS = WM_USER + 2;
// wParam: the step; the previous step.
constexpr UINT PBM_SETSTEP = WM_USER + 4;
// Moves by the step; past the end of the range the bar starts over from the other end. The
// previous position.
constexpr UINT PBM_STEPIT = WM_USER + 5;
// wParam TRUE: the low end of the range, FALSE: the high end.
constexpr UINT PBM_GETRANGE = WM_USER + 7;
constexpr UINT PBM_GETPOS = WM_USER + 8;
constexpr UINT PBM_GETSTEP = WM_USER + 13;

// Registers the classes asked for (only ICC_PROGRESS_CLASS is known); again does nothing.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* classes);

namespace Platform
{
struct ProgressBarState
{
    int Low = 0;
    int High = 100;
    int Position = 0;
    int Step = 10;
    unsigned Moves = 0; // set-position and step messages handled so far
};

// Test hooks, from any thread. The bar's state; false when the window is no progress bar.
bool ReadProgressBar(HWND bar, ProgressBarState& state);
// Blocks until the bar (any bar of the process when null) has handled at least `moves`
// set-position and step messages: that bar; null when the bar is gone first, or after 10 s of
// real time.
HWND WaitForProgressBarMoves(HWND bar, unsigned moves);
}
