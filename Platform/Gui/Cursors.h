#pragma once
// System cursors (shapes of the X cursor font), the cursor shown over the thread's windows,
// the cursor's display count and the pointer's position.
#include "Platform/Gui/GuiTypes.h"

inline LPCWSTR IDC_ARROW = MAKEINTRESOURCEW(32512);
inline LPCWSTR IDC_IBEAM = MAKEINTRESOURCEW(32513);
inline LPCWSTR IDC_WAIT = MAKEINTRESOURCEW(32514);
inline LPCWSTR IDC_CROSS = MAKEINTRESOURCEW(32515);
inline LPCWSTR IDC_UPARROW = MAKEINTRESOURCEW(32516);
inline LPCWSTR IDC_SIZENWSE = MAKEINTRESOURCEW(32642);
inline LPCWSTR IDC_SIZENESW = MAKEINTRESOURCEW(32643);
inline LPCWSTR IDC_SIZEWE = MAKEINTRESOURCEW(32644);
inline LPCWSTR IDC_SIZENS = MAKEINTRESOURCEW(32645);
inline LPCWSTR IDC_SIZEALL = MAKEINTRESOURCEW(32646);
inline LPCWSTR IDC_NO = MAKEINTRESOURCEW(32648);
inline LPCWSTR IDC_HAND = MAKEINTRESOURCEW(32649);
inline LPCWSTR IDC_APPSTARTING = MAKEINTRESOURCEW(32650);
inline LPCWSTR IDC_HELP = MAKEINTRESOURCEW(32651);

// The system cursors, without a module; with a module its cursor resource (Icons.h tells how
// they are compiled in). Null (ERROR_RESOURCE_NAME_NOT_FOUND) for any other name.
HCURSOR LoadCursorW(HINSTANCE module, LPCWSTR name);
// Shows the cursor over the calling thread's windows; the previous one. Null shows none.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// Raises or lowers the process's display count and returns it; the cursor is hidden over our
// windows while the count is below 0.
int ShowCursor(BOOL show);
BOOL GetCursorPos(LPPOINT point);
BOOL SetCursorPos(int x, int y);
// The interval in milliseconds within which a second press is a double click.
UINT GetDoubleClickTime();
