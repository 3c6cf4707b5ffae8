#pragma once
// Message boxes: a small window of the substitute's own with the buttons the style names,
// modal to its owner (which it disables while it is up), on the work area: its text wraps to the
// area's width, and lines its height cannot show end in "...". Enter chooses the default button,
// Escape and the close request the cancelling one (OK in a box with only OK); Ctrl+C copies
// the box's caption, text and buttons to the clipboard, as a Windows message box does.
#include "Platform/Gui/GuiTypes.h"

#include <functional>
#include <string>

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_CANCELTRYCONTINUE = 0x6;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_DEFBUTTON1 = 0x000;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

// The id of the button chosen; 0 when no box could be shown, or when WM_QUIT came first (it
// is posted again for the caller's loop).
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

namespace Platform
{
struct MessageBoxRequest
{
    HWND Owner;
    std::u16string Text;
    std::u16string Caption;
    UINT Type;
};
// Test hook: while set, MessageBoxW shows nothing and returns the hook's answer. An empty
// function removes it. Any thread.
void SetMessageBoxHook(std::function<int(const MessageBoxRequest&)> hook);
}
