#pragma once
// The native window behind every top-level window of the program: an MFC window object that
// owns the window, the renderer and render context that draw into it, and the root window that
// holds its control tree. It turns the window's messages into the root window's operations,
// runs the paint pass from the root window's dirty rectangles, drives the application's idle
// processing inside modal loops, runs modal loops of its own, keeps the main window's
// placement in the user's profile, and hands a second start's command line to the
// application. To the framework it offers the window services; nothing above it calls the
// platform's window functions. The object deletes itself when its window is destroyed. GUI
// thread.
#include "Platform/Gui/DragDrop.h"
#include "Platform/Gui/Mfc/Wnd.h"
#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/Renderer/Renderer.h"

namespace VX
{
class OSWindow : public CWnd, public IWindowOSServices, public IDropTarget
{
public:
    OSWindow() = default;

    // Clipping of children and siblings; the main window's class (the application's name) is
    // registered once per process, every other window gets a class of the frame's with the
    // same styles (double clicks, redrawn on resizing, the arrow, no background).
    BOOL PreCreateWindow(CREATESTRUCTW& create) override;
    // The main window writes its placement to the profile ("WP") before it goes.
    BOOL DestroyWindow() override;

    // Makes a renderer of the type for the window, starts the timer that wakes the message
    // loop 30 times a second, and attaches the renderer: AttachRenderContext's result.
    virtual int32_t InitializeRendering(int32_t rendererType);
    // Draws with `renderer` (another window's, shared: no timer of its own): a render context
    // of the window's, a new root window listed with the application. 0.
    virtual int32_t AttachRenderContext(const RCPtr<LRenderer>& renderer);

    const RCPtr<LRootWindow>& GetRootWindow() const { return mRootWindow; }
    // A proposed window rectangle (while sizing, or when placed) limited by the root window:
    // its width and height change, its top left stays.
    void ConstrainWindowRect(RECT& windowRect);
    const RCPtr<LRenderContextInfo>& GetRenderContext() const { return mRenderContext; }

    // The window services.
    HRESULT SetWindowText(const StringW& text) override;
    HRESULT InvalidateWindow() override;
    HRESULT InvalidateRect(const RectT<int32_t>& rect) override;
    HRESULT GetClientRect(RectT<int32_t>& rect) override;
    void ScreenToClient(PointT<int32_t>& client, PointT<int32_t> screen) override;
    void ClientToScreen(PointT<int32_t>& screen, PointT<int32_t> client) override;
    HRESULT SetClientRect(const RectT<int32_t>& screenRect) override;
    bool ShowWindow(int32_t command) override;
    HRESULT RedrawNow() override;
    HRESULT BringToTop() override;
    HRESULT SetTopMost(bool topMost) override;
    HRESULT Close(int32_t result) override;
    int32_t RunModal() override;
    bool IsModal() override { return mModal; }
    bool IsActive() override;
    bool HasFocus() override;
    HRESULT SetFocus() override;
    HCURSOR SetCursor(HCURSOR cursor) override;
    void GetCursorPos(PointT<int32_t>& point) override;
    uint32_t GetMouseButtons() override;
    HWND GetNativeHandle() override { return m_hWnd; }
    void NotifyTextInput(bool, int32_t) override {}

    // The drop target of file lists, registered when rendering is attached. Its count does not
    // end the object, which goes with its window.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    // The dragged file names, whole, become the root window's drag data; no effect yet.
    HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;
    // Copy when the control under the point takes the files and the source offers copying.
    HRESULT DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
    HRESULT DragLeave() override;
    HRESULT Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;

protected:
    // Takes the root window off the application's list and releases its tree, then lets go of
    // the render context, the renderer and the root window.
    ~OSWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The frame's main window is forgotten with it.
    void PostNcDestroy() override;

    // Whether the window's root window is the application's first: the main window.
    bool IsMainWindow() const;

    RCPtr<LRootWindow> mRootWindow;
    RCPtr<LRenderer> mRenderer;
    RCPtr<LRenderContextInfo> mRenderContext;
    PointT<int32_t> mMousePosition;
    uint32_t mMouseButtons = 0;
    // Presses since the window took the mouse capture.
    int32_t mPressCount = 0;
    // The part of a wheel notch not yet turned into an event: vertical, horizontal.
    int32_t mWheelRemainder[2] = {};
    // The window holds the mouse capture: while a button is held, and while the pointer is
    // over the client area of the foreground window.
    bool mMouseCaptured = false;
    ULONG mDropRefCount = 0;
    bool mModal = false;
    bool mWasOffScreen = false;

private:
    void Paint();
    // Keys, characters, buttons, moves, wheels and the focus and capture changes: true when the
    // message is answered with `result` and not passed to the default processing.
    bool HandleInput(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void OnKeyMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCharacter(WPARAM wParam, LPARAM lParam);
    void OnButton(UINT message, WPARAM wParam, LPARAM lParam);
    void OnMouseMoveMessage(WPARAM wParam, LPARAM lParam);
    // Axis 0 vertical, 1 horizontal.
    void OnWheel(int32_t axis, WPARAM wParam, LPARAM lParam);
    // Inside the window's rectangle but outside its client area.
    bool IsOverFrame(POINT screen);
    // WM_KICKIDLE: the application's idle pass; whether to send more idle messages.
    LRESULT KickIdle(LPARAM idleCount);
    void OnSize(WPARAM type, int32_t width, int32_t height);
    void OnMove();
    // WM_SYSCOMMAND's SC_CLOSE: the main window asks the application to exit, another window
    // is cancelled.
    void OnClose();
    void OnCopyData(const COPYDATASTRUCT* record);
    LRESULT OnPowerBroadcast(WPARAM event, LPARAM data);
};
}
