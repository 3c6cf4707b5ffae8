#pragma once
// Window classes: registered once per process by name (without regard to case), shared by all
// its threads.
#include "Platform/Gui/Messages.h"

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_OWNDC = 0x0020;
constexpr UINT CS_SAVEBITS = 0x0800;

struct WNDCLASSEXW
{
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName; // a name, or an atom from RegisterClassExW
    HICON hIconSm;
};

// GetClassLongPtr / SetClassLongPtr indices.
constexpr int GCLP_HCURSOR = -12;
constexpr int GCLP_WNDPROC = -24;
constexpr int GCL_STYLE = -26;

// The class's atom; 0 with ERROR_CLASS_ALREADY_EXISTS when the name is taken.
ATOM RegisterClassExW(const WNDCLASSEXW* windowClass);
// FALSE (ERROR_CLASS_HAS_WINDOWS) while a window of the class exists.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* windowClass);
ULONG_PTR GetClassLongPtrW(HWND window, int index);
// The previous value; the class's cursor, style or procedure, for the windows made after.
ULONG_PTR SetClassLongPtrW(HWND window, int index, LONG_PTR value);
int GetClassNameW(HWND window, LPWSTR name, int capacity);
