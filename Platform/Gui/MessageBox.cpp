// The substitute's own message box: a small pop-up window with the text and the buttons the
// style names, drawn with the X server's built-in font, and a modal loop of its own.
#include "Platform/Gui/MessageBox.h"

#include "Platform/Gui/Clipboard.h"
#include "Platform/Gui/KeyState.h"
#include "Platform/Gui/Painting.h"
#include "Platform/Gui/PixelFormat.h"
#include "Platform/Gui/SystemMetrics.h"
#include "Platform/Gui/VirtualKeys.h"
#include "Platform/Gui/WindowClasses.h"
#include "Platform/Gui/WindowGeometry.h"
#include "Platform/Gui/WindowParts.h"
#include "Platform/Gui/WindowState.h"
#include "Platform/Gui/XConnection.h"
#include "Platform/Text/WideChar.h"

#include <algorithm>
#include <cstring>

using namespace Platform::Gui;

namespace
{
// The server's built-in "fixed" font: 6 by 13 pixels a character.
constexpr int kCharWidth = 6, kLineHeight = 15, kMargin = 14;
constexpr int kButtonWidth = 76, kButtonHeight = 24, kButtonGap = 8;
constexpr WCHAR kClassName[] = u"#32770";
constexpr uint32_t kBackground = 0xFFF0F0F0, kInk = 0xFF000000;

std::mutex& HookLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

std::function<int(const Platform::MessageBoxRequest&)>& Hook()
{
    static auto* hook = new std::function<int(const Platform::MessageBoxRequest&)>;
    return *hook;
}

struct Button
{
    int Id;
    const char* Label;
};

struct Box
{
    std::vector<Button> Buttons;
    size_t Default = 0;
    int Cancel = 0; // the button Escape and the close request choose; 0: none
    std::vector<std::string> Lines;
    std::u16string Copied; // what Ctrl+C puts on the clipboard
    int Result = 0;
};

std::vector<Button> ButtonsOf(UINT type)
{
    switch (type & 0xF)
    {
    case MB_OKCANCEL:
        return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE:
        return {{IDABORT, "Abort"}, {IDRETRY, "Retry"}, {IDIGNORE, "Ignore"}};
    case MB_YESNOCANCEL:
        return {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO:
        return {{IDYES, "Yes"}, {IDNO, "No"}};
    case MB_RETRYCANCEL:
        return {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}};
    case MB_CANCELTRYCONTINUE:
        return {{IDCANCEL, "Cancel"}, {IDTRYAGAIN, "Try Again"}, {IDCONTINUE, "Continue"}};
    default:
        return {{IDOK, "OK"}};
    }
}

std::vector<std::string> LinesOf(LPCWSTR text)
{
    std::vector<std::string> lines(1);
    for (const WCHAR* c = text; c && *c; ++c)
    {
        if (*c == u'\n')
            lines.emplace_back();
        else if (*c != u'\r')
            lines.back().push_back(*c < 0x100 ? static_cast<char>(*c) : '?');
    }
    return lines;
}

// The lines broken to at most `columns` characters each: after the last space that fits (the
// spaces there dropped), or within a word longer than a line. Once there are more than `rows`,
// the rest is left: the box shows no more, so a text of one very long line costs no more than
// the box holds.
std::vector<std::string> Wrapped(const std::vector<std::string>& lines, size_t columns, size_t rows)
{
    std::vector<std::string> wrapped;
    for (const std::string& line : lines)
    {
        size_t start = 0;
        while (line.size() - start > columns && wrapped.size() <= rows)
        {
            // The last space within the line's reach.
            size_t cut = start + columns;
            while (cut > start && line[cut] != ' ')
                --cut;
            size_t next = cut;
            if (cut == start)
                cut = next = start + columns;
            else
                while (next < line.size() && line[next] == ' ')
                    ++next;
            wrapped.push_back(line.substr(start, cut - start));
            start = next;
        }
        wrapped.push_back(line.substr(start));
        if (wrapped.size() > rows)
            break;
    }
    return wrapped;
}

// The box as text, laid out as a Windows message box copies itself: the caption, the text and
// the buttons' labels, each part between lines of dashes. So the user can take what the box
// says (an address to visit, an error to report) elsewhere.
std::u16string CopiedText(const std::u16string& caption, const std::u16string& text, const std::vector<Button>& buttons)
{
    const std::u16string rule = u"---------------------------\r\n";
    std::u16string labels;
    for (const Button& button : buttons)
    {
        for (const char* c = button.Label; *c; ++c)
            labels.push_back(static_cast<char16_t>(*c));
        labels += u"   ";
    }
    return rule + caption + u"\r\n" + rule + text + u"\r\n" + rule + labels + u"\r\n" + rule;
}

// Ctrl+C: the box's text on the clipboard as Unicode text, owned by the box's window (the
// process keeps serving it after the box has gone).
void CopyToClipboard(HWND window, const std::u16string& text)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
    if (!block)
        return;
    std::memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(char16_t));
    GlobalUnlock(block);
    if (!OpenClipboard(window))
    {
        GlobalFree(block);
        return;
    }
    if (!EmptyClipboard() || !SetClipboardData(CF_UNICODETEXT, block))
        GlobalFree(block);
    CloseClipboard();
}

RECT ButtonRect(const Box& box, size_t index, int width, int height)
{
    int total = static_cast<int>(box.Buttons.size()) * (kButtonWidth + kButtonGap) - kButtonGap;
    int left = (width - total) / 2 + static_cast<int>(index) * (kButtonWidth + kButtonGap);
    int top = height - kMargin - kButtonHeight;
    return {left, top, left + kButtonWidth, top + kButtonHeight};
}

void Paint(HWND window, const Box& box)
{
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
    auto record = OwnWindow(window);
    XConnection* x = OpenConnection(CurrentThread());
    RECT client;
    GetClientRect(window, &client);
    if (record && x && record->XWindow)
    {
        Display* display = x->Connection;
        GC context = x->Context;
        // In the display's own pixels: at depth 16 the colour's bits would name another colour.
        const PixelMapping& pixels = DefaultPixels(*x);
        XSetForeground(display, context, pixels.PixelOf(kBackground));
        XFillRectangle(display, record->XWindow, context, 0, 0, static_cast<unsigned>(client.right),
                       static_cast<unsigned>(client.bottom));
        XSetForeground(display, context, pixels.PixelOf(kInk));
        for (size_t i = 0; i < box.Lines.size(); ++i)
            XDrawString(display, record->XWindow, context, kMargin, kMargin + 11 + static_cast<int>(i) * kLineHeight,
                        box.Lines[i].data(), static_cast<int>(box.Lines[i].size()));
        for (size_t i = 0; i < box.Buttons.size(); ++i)
        {
            RECT r = ButtonRect(box, i, client.right, client.bottom);
            XDrawRectangle(display, record->XWindow, context, r.left, r.top, kButtonWidth, kButtonHeight);
            if (i == box.Default)
                XDrawRectangle(display, record->XWindow, context, r.left + 1, r.top + 1, kButtonWidth - 2,
                               kButtonHeight - 2);
            int labelWidth = static_cast<int>(std::strlen(box.Buttons[i].Label)) * kCharWidth;
            XDrawString(display, record->XWindow, context, r.left + (kButtonWidth - labelWidth) / 2, r.top + 16,
                        box.Buttons[i].Label, static_cast<int>(std::strlen(box.Buttons[i].Label)));
        }
        XFlush(display);
    }
    EndPaint(window, &paint);
}

LRESULT BoxProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* box = reinterpret_cast<Box*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!box)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message)
    {
    case WM_PAINT:
        Paint(window, *box);
        return 0;
    case WM_LBUTTONUP:
    {
        RECT client;
        GetClientRect(window, &client);
        POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        for (size_t i = 0; i < box->Buttons.size(); ++i)
        {
            RECT r = ButtonRect(*box, i, client.right, client.bottom);
            if (PtInRect(&r, point))
                box->Result = box->Buttons[i].Id;
        }
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_SPACE)
            box->Result = box->Buttons[box->Default].Id;
        else if (wParam == VK_ESCAPE)
            box->Result = box->Cancel;
        else if (wParam == 'C' && GetKeyState(VK_CONTROL) < 0)
            CopyToClipboard(window, box->Copied);
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE)
        {
            box->Result = box->Cancel;
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_CLOSE:
        box->Result = box->Cancel;
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool RegisterBoxClass()
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = BoxProcedure;
    windowClass.hCursor = nullptr;
    windowClass.lpszClassName = kClassName;
    return RegisterClassExW(&windowClass) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    std::function<int(const Platform::MessageBoxRequest&)> hook;
    {
        std::lock_guard<std::mutex> guard(HookLock());
        hook = Hook();
    }
    if (hook)
        return hook({owner, text ? text : u"", caption ? caption : u"Error", type});
    if (!RegisterBoxClass())
        return 0;
    Box box;
    box.Buttons = ButtonsOf(type);
    box.Default = std::min<size_t>((type >> 8) & 0xF, box.Buttons.size() - 1);
    for (const Button& button : box.Buttons)
        if (button.Id == IDCANCEL)
            box.Cancel = IDCANCEL;
    if (box.Buttons.size() == 1)
        box.Cancel = IDOK;
    box.Copied = CopiedText(caption ? caption : u"Error", text ? text : u"", box.Buttons);
    RECT work{}, around{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // The text wraps to the work area's width; what its height cannot show ends in "..." (Ctrl+C
    // still copies it all), so that the box and its buttons are always on the screen.
    const int columns = std::max<int>((work.right - work.left - 2 * kMargin) / kCharWidth, 1);
    const int rows = std::max<int>((work.bottom - work.top - kButtonHeight - 3 * kMargin) / kLineHeight, 1);
    box.Lines = Wrapped(LinesOf(text), static_cast<size_t>(columns), static_cast<size_t>(rows));
    if (box.Lines.size() > static_cast<size_t>(rows))
    {
        box.Lines.resize(static_cast<size_t>(rows));
        std::string& last = box.Lines.back();
        last = last.substr(0, std::min<size_t>(last.size(), static_cast<size_t>(std::max(columns - 3, 0)))) + "...";
    }
    size_t longest = 0;
    for (const std::string& line : box.Lines)
        longest = std::max(longest, line.size());
    int width = std::max(static_cast<int>(longest) * kCharWidth,
                         static_cast<int>(box.Buttons.size()) * (kButtonWidth + kButtonGap)) +
                2 * kMargin;
    int height = static_cast<int>(box.Lines.size()) * kLineHeight + kButtonHeight + 3 * kMargin;
    if (!owner || !GetWindowRect(owner, &around))
        around = work;
    int x = (around.left + around.right - width) / 2, y = (around.top + around.bottom - height) / 2;
    // Centred over a small owner near the screen's edge, a wide box would reach past it and cut
    // its text: it is kept on the work area (its left and top edges first).
    x = std::max<int>(std::min<int>(x, work.right - width), work.left);
    y = std::max<int>(std::min<int>(y, work.bottom - height), work.top);
    HWND window = CreateWindowExW(WS_EX_DLGMODALFRAME, kClassName, caption ? caption : u"Error",
                                  WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, x, y, width, height, owner,
                                  nullptr, nullptr, nullptr);
    if (!window)
        return 0;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&box));
    bool ownerWasDisabled = owner && EnableWindow(owner, FALSE);
    ShowWindow(window, SW_SHOWNORMAL);
    MSG message;
    while (!box.Result && IsWindow(window))
    {
        BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0)
        {
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (got < 0)
            break;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (owner && !ownerWasDisabled)
        EnableWindow(owner, TRUE);
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
    return box.Result;
}

namespace Platform
{
void SetMessageBoxHook(std::function<int(const MessageBoxRequest&)> hook)
{
    std::lock_guard<std::mutex> guard(HookLock());
    Hook() = std::move(hook);
}
}
