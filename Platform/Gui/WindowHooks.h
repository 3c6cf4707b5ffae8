#pragma once
// Window hooks: only the computer-based-training hook on the calling thread, and of its
// notices only the creation of a window, which comes before the window's first message
// (WM_NCCREATE). Frameworks use it to take over a window's procedure as it is made.
#include "Platform/Gui/WindowCreation.h"

constexpr int WH_CBT = 5;
constexpr int HCBT_CREATEWND = 3;

struct CBT_CREATEWNDW
{
    CREATESTRUCTW* lpcs;
    HWND hwndInsertAfter;
};

using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);

// `threadId` 0 or the calling thread's; null (ERROR_INVALID_PARAMETER) for other kinds.
HHOOK SetWindowsHookExW(int kind, HOOKPROC procedure, HINSTANCE module, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
