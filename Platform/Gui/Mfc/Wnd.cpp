/*
 * Ties C++ objects to windows so that a window's messages arrive at a virtual method. CreateEx
 * installs a thread hook, the hook attaches the object while the window is being made, and Attach
 * puts AfxWndProc in place of the class's procedure. AfxWndProc then finds the object by handle
 * and calls its WindowProc; what OnWndMsg leaves goes on to the replaced procedure. WM_NCDESTROY
 * ends the tie. The map and the creation state are kept per thread, while the class names of
 * AfxRegisterWndClass are shared between threads under a lock.
 */
#include "Platform/Gui/Mfc/Wnd.h"

#include "Platform/Core/Threads.h"
#include "Platform/Gui/Activation.h"
#include "Platform/Gui/Capture.h"
#include "Platform/Gui/Cursors.h"
#include "Platform/Gui/Painting.h"
#include "Platform/Gui/Timers.h"
#include "Platform/Gui/WindowClasses.h"
#include "Platform/Gui/WindowGeometry.h"
#include "Platform/Gui/WindowHooks.h"
#include "Platform/Gui/WindowState.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

namespace
{
// The windows attached on this thread, the object whose window is being made, its creation
// hook, and the message WindowProc is handling (for Default()).
thread_local std::unordered_map<HWND, CWnd*> attached;
thread_local CWnd* creating = nullptr;
thread_local HHOOK creationHook = nullptr;
thread_local MSG handling{};
}

CWnd::~CWnd()
{
    // The derived parts are already gone here, so messages sent during this destruction reach
    // CWnd's own versions of the virtual methods.
    if (m_hWnd && ::IsWindow(m_hWnd))
        ::DestroyWindow(m_hWnd);
}

CWnd* CWnd::FromHandlePermanent(HWND window)
{
    auto found = attached.find(window);
    return found == attached.end() ? nullptr : found->second;
}

LRESULT CWnd::TakeOverOnCreation(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND && creating)
    {
        // The object is cleared before anything else, so that a further window made during this
        // creation is not attached to it as well.
        CWnd* object = creating;
        creating = nullptr;
        object->Attach(reinterpret_cast<HWND>(wParam));
    }
    return CallNextHookEx(creationHook, code, wParam, lParam);
}

void CWnd::Attach(HWND window)
{
    m_hWnd = window;
    // The map entry comes before the procedure is replaced, because AfxWndProc looks the object up
    // by handle from its first message on.
    attached[window] = this;
    m_pfnSuper =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
}

void CWnd::Detach()
{
    attached.erase(m_hWnd);
    if (m_pfnSuper)
        SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    // The handle is cleared last: the map and the procedure are both reached through it.
    m_hWnd = nullptr;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menuOrId, LPVOID parameter)
{
    // The record lists its fields in the API's order, with height before width and y before x.
    CREATESTRUCTW create{parameter,  nullptr,   menuOrId, parent, height, width, y, x, static_cast<LONG>(style),
                         windowName, className, exStyle};
    if (!PreCreateWindow(create))
    {
        // The object may delete itself in this call, so no member is used after it.
        PostNcDestroy();
        return FALSE;
    }
    // A handler may create another window while this one is being made. Each call keeps the outer
    // object and hook in locals and puts them back, so nested creations unwind in order.
    CWnd* outer = creating;
    HHOOK outerHook = creationHook;
    creating = this;
    creationHook = SetWindowsHookExW(WH_CBT, TakeOverOnCreation, nullptr, GetCurrentThreadId());
    HWND made = CreateWindowExW(create.dwExStyle, create.lpszClass, create.lpszName, static_cast<DWORD>(create.style),
                                create.x, create.y, create.cx, create.cy, create.hwndParent, create.hMenu,
                                create.hInstance, create.lpCreateParams);
    UnhookWindowsHookEx(creationHook);
    // When creation fails before the hook runs, this also drops the pointer to this object, which
    // a later window would otherwise pick up.
    creating = outer;
    creationHook = outerHook;
    return made ? TRUE : FALSE;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCTW& create)
{
    // CS_DBLCLKS is what makes windows of the default class receive double-click messages.
    if (!create.lpszClass)
        create.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorW(nullptr, IDC_ARROW));
    return TRUE;
}

BOOL CWnd::DestroyWindow()
{
    return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT, WPARAM, LPARAM, LRESULT*)
{
    return FALSE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Until Attach has stored the earlier procedure, messages fall back to DefWindowProcW.
    return CallWindowProcW(m_pfnSuper ? m_pfnSuper : DefWindowProcW, m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    // Uses the message as it arrived, not values a handler has changed since, so it belongs inside
    // the handling of a message.
    return DefWindowProc(handling.message, handling.wParam, handling.lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

void CWnd::BeginModalState()
{
    ::EnableWindow(m_hWnd, FALSE);
}

void CWnd::EndModalState()
{
    ::EnableWindow(m_hWnd, TRUE);
}

CWnd* CWnd::GetParent() const
{
    // Null also when there is a parent but no object is attached to it on this thread.
    return FromHandlePermanent(::GetParent(m_hWnd));
}

BOOL CWnd::ShowWindow(int command)
{
    return ::ShowWindow(m_hWnd, command);
}

BOOL CWnd::UpdateWindow()
{
    return ::UpdateWindow(m_hWnd);
}

void CWnd::Invalidate(BOOL erase)
{
    ::InvalidateRect(m_hWnd, nullptr, erase);
}

void CWnd::InvalidateRect(const RECT* rect, BOOL erase)
{
    ::InvalidateRect(m_hWnd, rect, erase);
}

void CWnd::ValidateRect(const RECT* rect)
{
    ::ValidateRect(m_hWnd, rect);
}

void CWnd::GetClientRect(LPRECT rect) const
{
    ::GetClientRect(m_hWnd, rect);
}

void CWnd::GetWindowRect(LPRECT rect) const
{
    ::GetWindowRect(m_hWnd, rect);
}

void CWnd::ClientToScreen(LPPOINT point) const
{
    ::ClientToScreen(m_hWnd, point);
}

void CWnd::ScreenToClient(LPPOINT point) const
{
    ::ScreenToClient(m_hWnd, point);
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int width, int height, UINT flags)
{
    // A null handle here means the top of the Z order, unless the flags ask to keep the order.
    return ::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : nullptr, x, y, width, height, flags);
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint)
{
    ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}

void CWnd::SetWindowText(LPCWSTR text)
{
    ::SetWindowTextW(m_hWnd, text);
}

BOOL CWnd::EnableWindow(BOOL enable)
{
    // The result tells whether the window was disabled before, not whether the call succeeded.
    return ::EnableWindow(m_hWnd, enable);
}

BOOL CWnd::IsWindowEnabled() const
{
    return ::IsWindowEnabled(m_hWnd);
}

BOOL CWnd::IsWindowVisible() const
{
    return ::IsWindowVisible(m_hWnd);
}

CWnd* CWnd::SetFocus()
{
    // Gives the window that had the focus before; null may just mean that it has no attached
    // object.
    return FromHandlePermanent(::SetFocus(m_hWnd));
}

CWnd* CWnd::SetCapture()
{
    return FromHandlePermanent(::SetCapture(m_hWnd));
}

DWORD CWnd::GetStyle() const
{
    return static_cast<DWORD>(GetWindowLongPtrW(m_hWnd, GWL_STYLE));
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void (*procedure)(HWND, UINT, UINT_PTR, DWORD))
{
    return ::SetTimer(m_hWnd, id, elapse, procedure);
}

BOOL CWnd::KillTimer(UINT_PTR id)
{
    return ::KillTimer(m_hWnd, id);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessageW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return PostMessageW(m_hWnd, message, wParam, lParam);
}

LRESULT AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* object = CWnd::FromHandlePermanent(window);
    if (!object)
        return DefWindowProcW(window, message, wParam, lParam);
    // A handler can send messages that come back through here before it returns. Saving the record
    // lets Default() in the outer handler still see its own message.
    MSG outer = handling;
    handling = {window, message, wParam, lParam, 0, {0, 0}, 0};
    LRESULT result = object->WindowProc(message, wParam, lParam);
    handling = outer;
    // No message follows this one. Detach needs the object alive and PostNcDestroy may delete it,
    // so this order matters, and the result is already in a local.
    if (message == WM_NCDESTROY)
    {
        object->Detach();
        object->PostNcDestroy();
    }
    return result;
}

LPCWSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon)
{
    static std::mutex lock;
    // The set is not freed and its nodes do not move, so the returned pointers stay valid.
    static auto* names = new std::set<std::u16string>;
    // The longest name fits: 4 characters of prefix, 8 hex digits, three times a colon with an
    // 18-character pointer, and the terminator make 70.
    char text[96];
    std::snprintf(text, sizeof text, "Afx:%x:%p:%p:%p", classStyle, static_cast<void*>(cursor),
                  static_cast<void*>(background), static_cast<void*>(icon));
    std::u16string name(text, text + std::strlen(text));
    // Held until the class is registered, so that no other thread gets a name whose class does not
    // exist yet.
    std::lock_guard<std::mutex> guard(lock);
    auto [entry, added] = names->insert(name);
    if (added)
    {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = classStyle;
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hCursor = cursor;
        windowClass.hbrBackground = background;
        windowClass.hIcon = icon;
        windowClass.lpszClassName = entry->c_str();
        RegisterClassExW(&windowClass);
    }
    return entry->c_str();
}
