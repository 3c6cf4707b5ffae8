#pragma once
// MFC's window object: a C++ object attached to a window of the calling thread, whose
// messages reach its virtual WindowProc. Attached windows are found by handle on their own
// thread (FromHandlePermanent). Only the members the application frame uses are here.
#include "Platform/Gui/Messages.h"
#include "Platform/Gui/WindowCreation.h"

class CWnd
{
public:
    CWnd() = default;
    // Destroys a window that is still attached.
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;

    HWND GetSafeHwnd() const { return m_hWnd; }
    // The object attached to the window on this thread; null when none.
    static CWnd* FromHandlePermanent(HWND window);

    // Runs PreCreateWindow, then creates the window attached to this object from its first
    // message on (WM_NCCREATE). FALSE when PreCreateWindow refuses (PostNcDestroy runs then)
    // or the window cannot be made.
    virtual BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                          int height, HWND parent, HMENU menuOrId, LPVOID parameter = nullptr);
    // May change the creation record; a null class becomes the frame's default class.
    virtual BOOL PreCreateWindow(CREATESTRUCTW& create);
    virtual BOOL DestroyWindow();
    // Called after the window's last message (WM_NCDESTROY), once the object is detached; an
    // object that owns itself deletes itself here.
    virtual void PostNcDestroy() {}

    // Every message of the window. The default hands it to OnWndMsg and, when that does not
    // handle it, to DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // TRUE with *result set when the object handled the message.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The procedure the window had before the object took it over (the class's).
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // DefWindowProc with the message being handled.
    LRESULT Default();
    // Called for each message the frame's loop is about to dispatch to this window or its
    // children; TRUE when handled (the message is then not dispatched).
    virtual BOOL PreTranslateMessage(MSG* message);

    // Modal loops. RunModalLoop takes and dispatches messages until EndModalLoop; while the
    // queue is idle it sends WM_ENTERIDLE to the parent (on the first idle call after a
    // message) and WM_KICKIDLE to the window, as the MLF_ flags allow, until WM_KICKIDLE
    // answers 0. Returns the result given to EndModalLoop, or -1 when WM_QUIT arrived (it is
    // posted again for the outer loop).
    virtual int RunModalLoop(DWORD flags = 0);
    virtual void EndModalLoop(int result);
    virtual BOOL ContinueModal();
    // Disables and enables the window around a modal state of another window.
    virtual void BeginModalState();
    virtual void EndModalState();

    // Thin wrappers of the window calls for this window.
    CWnd* GetParent() const;
    BOOL ShowWindow(int command);
    BOOL UpdateWindow();
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(const RECT* rect, BOOL erase = TRUE);
    void ValidateRect(const RECT* rect);
    void GetClientRect(LPRECT rect) const;
    void GetWindowRect(LPRECT rect) const;
    void ClientToScreen(LPPOINT point) const;
    void ScreenToClient(LPPOINT point) const;
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int width, int height, UINT flags);
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void SetWindowText(LPCWSTR text);
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsWindowVisible() const;
    CWnd* SetFocus();
    CWnd* SetCapture();
    DWORD GetStyle() const;
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, void (*procedure)(HWND, UINT, UINT_PTR, DWORD));
    BOOL KillTimer(UINT_PTR id);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

protected:
    WNDPROC m_pfnSuper = nullptr; // the procedure the window had before
    UINT m_nFlags = 0;            // WF_ flags
    int m_nModalResult = 0;

    static constexpr UINT WF_MODALLOOP = 0x0100;
    static constexpr UINT WF_CONTINUEMODAL = 0x0200;

private:
    friend LRESULT AfxWndProc(HWND, UINT, WPARAM, LPARAM);
    // The creation hook that attaches the object being made to its window.
    static LRESULT TakeOverOnCreation(int code, WPARAM wParam, LPARAM lParam);
    void Attach(HWND window);
    void Detach();
};

// The window procedure of every window attached to a CWnd.
LRESULT AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Registers (once) and returns the name of a class with these properties and DefWindowProc
// as its procedure; the name lives as long as the process.
LPCWSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                            HICON icon = nullptr);
