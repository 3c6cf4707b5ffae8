/*
 * Joins a native MFC window to the framework's root window and renderer. AttachRenderContext
 * creates the render context and the root window and registers the latter with the application
 * object; until then the paint, size and move handlers leave the framework alone. Afterwards
 * WindowProc turns native messages into calls on the root window, the application object or the
 * notification center, and Paint hands the recorded changes to the renderer. The object must be
 * allocated with new, because it deletes itself once its native window is gone.
 */
#include "ZIZizuzorir/Application/OSWindow.h"

#include "Platform/Gui/Activation.h"
#include "Platform/Gui/Clipboard.h"
#include "Platform/Gui/Cursors.h"
#include "Platform/Gui/KeyState.h"
#include "Platform/Gui/Mfc/WinApp.h"
#include "Platform/Gui/Painting.h"
#include "Platform/Gui/SystemMetrics.h"
#include "Platform/Gui/Timers.h"
#include "Platform/Gui/VirtualKeys.h"
#include "Platform/Gui/WindowClasses.h"
#include "Platform/Gui/WindowGeometry.h"
#include "Platform/Gui/WindowState.h"
#include "ZIZizuzorir/Application/FrameworkApp.h"
#include "ZIZizuzorir/Application/SecondInstanceText.h"
#include "ZIZizuzorir/Application/WindowFrames.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"
#include "ZIZizuzorir/ObjectBase/Exception.h"

namespace VX
{
namespace
{
// CS_DBLCLKS makes Windows send double-click messages; the two redraw styles invalidate the whole
// client area when its width or height changes.
constexpr UINT kClassStyles = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
// Wakes the message loop about 30 times a second, so that queued changes reach the screen.
constexpr UINT_PTR kWakeTimer = 1;
constexpr UINT kWakeInterval = 33;

// The process-wide cursor of the native windows.
HCURSOR currentCursor = nullptr;

LPCWSTR ApplicationName()
{
    CWinApp* app = AfxGetApp();
    return app ? app->m_pszAppName : nullptr;
}

// Null equals nothing, not even another null, so without an application object PreCreateWindow
// takes the branch of the general class.
bool SameName(LPCWSTR a, LPCWSTR b)
{
    return a && b && std::u16string_view(a) == std::u16string_view(b);
}
}

// The root window leaves the application's list first, while the pointer that identifies it is
// still held.
OSWindow::~OSWindow()
{
    if (mRootWindow)
    {
        if (LFrameworkApp* app = LFrameworkApp::GetInstance())
            app->RemoveRootWindow(mRootWindow.Get());
        // Its tree may hold it longer than this object lives: it lets go of the services now.
        mRootWindow->ReleaseInternalReferences();
    }
    mRenderContext = nullptr;
    mRenderer = nullptr;
    mRootWindow = nullptr;
}

// The last call MFC makes for a window. The application's main window pointer is cleared first, so
// that it does not dangle, and nothing may use the object after the delete.
void OSWindow::PostNcDestroy()
{
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this)
        app->m_pMainWnd = nullptr;
    delete this;
}

// Chooses the window class: one registered under the application's name when the caller asked for
// that name, otherwise one MFC registers for these styles and the arrow cursor.
BOOL OSWindow::PreCreateWindow(CREATESTRUCTW& create)
{
    if (!CWnd::PreCreateWindow(create))
        return FALSE;
    create.style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    LPCWSTR appName = ApplicationName();
    if (create.lpszClass && SameName(create.lpszClass, appName))
    {
        // The main window keeps the application's name as its class, by which a second start of
        // the program finds it.
        WNDCLASSEXW known{};
        known.cbSize = sizeof known;
        // Registering an existing class again would fail, so a later window with the same class
        // name uses the one already there.
        if (!GetClassInfoExW(nullptr, appName, &known))
        {
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof windowClass;
            windowClass.style = kClassStyles;
            // Messages still reach WindowProc, because MFC subclasses the windows it creates.
            windowClass.lpfnWndProc = DefWindowProcW;
            windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            windowClass.lpszClassName = appName;
            if (!RegisterClassExW(&windowClass))
                VX_THROW_RUNTIME_ERROR("the main window's class cannot be registered");
        }
    }
    else
        create.lpszClass = AfxRegisterWndClass(kClassStyles, LoadCursorW(nullptr, IDC_ARROW));
    return TRUE;
}

// The main window is the one whose root window the application holds at index 0. Without an
// application object or a root window the answer is false.
bool OSWindow::IsMainWindow() const
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    return app && mRootWindow && app->GetRootWindow(0) == mRootWindow;
}

// The placement is read before the base call, since the handle is invalid afterwards. Windows
// other than the main one store nothing.
BOOL OSWindow::DestroyWindow()
{
    if (m_hWnd && IsMainWindow())
    {
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        CWinApp* app = AfxGetApp();
        if (app && ::GetWindowPlacement(m_hWnd, &placement))
            app->WriteProfileBinary(ApplicationName(), u"WP", reinterpret_cast<const BYTE*>(&placement),
                                    sizeof placement);
    }
    return CWnd::DestroyWindow();
}

// Creates the renderer for the present client area and starts the wake timer, so the native window
// must exist already.
int32_t OSWindow::InitializeRendering(int32_t rendererType)
{
    RectT<int32_t> client;
    GetClientRect(client);
    RCPtr<LRenderer> renderer = LRenderer::Create(rendererType, client, m_hWnd);
    SetTimer(kWakeTimer, kWakeInterval, nullptr);
    return AttachRenderContext(renderer);
}

// Creates the context and root window on a renderer, which may be shared with other windows. The
// context comes first, and the root window is registered with the application only once
// mRootWindow holds it.
int32_t OSWindow::AttachRenderContext(const RCPtr<LRenderer>& renderer)
{
    if (renderer != mRenderer)
        mRenderer = renderer;
    RectT<int32_t> client;
    GetClientRect(client);
    mRenderer->InitRenderContextInfo(client, m_hWnd, false, mRenderContext);
    RCPtr<LRootWindow> rootWindow(new LRootWindow(mRenderer, this));
    rootWindow->SetDistributor(rootWindow);
    mRootWindow = rootWindow;
    if (LFrameworkApp* app = LFrameworkApp::GetInstance())
        app->AddRootWindow(mRootWindow);
    // Once: a window attached again stays registered.
    RegisterDragDrop(m_hWnd, this);
    return 0;
}

// A case that returns has dealt with the message fully; one that breaks lets CWnd process it as
// well.
LRESULT OSWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    // Claims the background as erased, so Windows does not fill it before the renderer draws and
    // cause flicker.
    case WM_ERASEBKGND:
        return TRUE;
    case WM_PAINT:
        // Without a root window the default handling must run: it validates the update region, and
        // otherwise WM_PAINT would keep coming.
        if (!mRootWindow)
            break;
        Paint();
        return 0;
    // lParam points to the proposed window rectangle, which Windows takes back as changed here.
    case WM_SIZING:
        ConstrainWindowRect(*reinterpret_cast<RECT*>(lParam));
        break;
    case WM_SIZE:
        OnSize(wParam, LOWORD(lParam), HIWORD(lParam));
        break;
    case WM_MOVE:
        OnMove();
        break;
    // The user's close command goes through OnClose, which makes a request the program can act on;
    // WM_CLOSE destroys the window directly.
    case WM_SYSCOMMAND:
        if (wParam != SC_CLOSE)
            break;
        OnClose();
        return 0;
    case WM_CLOSE:
        // The object goes with its window (PostNcDestroy).
        DestroyWindow();
        return 0;
    // MFC's modal loop sends this while no messages wait, with lParam counting the rounds; a
    // result other than 0 asks for another round.
    case WM_KICKIDLE:
        return KickIdle(lParam);
    case WM_COPYDATA:
        OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        break;
    case WM_DISPLAYCHANGE:
        if (mRootWindow)
            mRootWindow->InvalidateAll();
        return 1;
    case WM_POWERBROADCAST:
        return OnPowerBroadcast(wParam, lParam);
    case WM_DESTROYCLIPBOARD:
        // Another program took the clipboard: the content the program kept goes.
        if (LFrameworkApp* app = LFrameworkApp::GetInstance(); app && app->GetClipboard())
            app->GetClipboard()->SetData(nullptr);
        return 0;
    case WM_RENDERFORMAT:
    case WM_RENDERALLFORMATS:
        // The private format is announced without data and never rendered.
        return 0;
    default:
    {
        LRESULT result = 0;
        if (HandleInput(message, wParam, lParam, result))
            return result;
        break;
    }
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// Draws one frame from two sources: the rectangle Windows wants updated and the changes the root
// window recorded. The update rectangle must be read before BeginPaint, which empties it.
void OSWindow::Paint()
{
    RECT update{};
    ::GetUpdateRect(m_hWnd, &update, FALSE);
    RectList dirty;
    mRootWindow->TakeDirtyRegion(dirty);
    RectList& region = mRenderContext->mDirtyRegion;
    region.RemoveAll();
    region.AppendAll(dirty);
    region.AddRect(EdgeRect{update.left, update.top, update.right, update.bottom});
    PAINTSTRUCT paint{};
    mRenderContext->mDeviceContext = BeginPaint(m_hWnd, &paint);
    mRenderer->RenderStart(mRenderContext);
    // Controls are drawn where the root window recorded changes, unless the whole surface is
    // to be drawn; the update rectangle still reaches the renderer in the context's region.
    EdgeRect only{};
    // With a viewport of 800 by 600 at 0,0, `whole` holds when the region is the single rectangle
    // 0,0,800,600.
    const RectT<int32_t>& viewport = mRenderContext->mViewport;
    bool whole = region.GetCount() == 1 && region.GetBounds(&only) && only.left == viewport.x &&
                 only.top == viewport.y && only.right - only.left == viewport.width &&
                 only.bottom - only.top == viewport.height;
    mRootWindow->Paint(whole ? region : dirty);
    // Finishing comes before EndPaint, which releases the device context; the pointer in the
    // render context is then cleared so no later use finds it.
    mRenderer->RenderFinish(mRenderContext);
    ::ValidateRect(m_hWnd, nullptr);
    EndPaint(m_hWnd, &paint);
    mRenderContext->mDeviceContext = nullptr;
}

// The application is told whether this is the first idle round. Rounds 0 and 1 may ask for more
// and round 2 never does, so work that stays pending cannot keep the modal loop from waiting for
// messages.
LRESULT OSWindow::KickIdle(LPARAM idleCount)
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    bool more = app && app->ProcessIdle(idleCount == 0);
    return more && idleCount < 2 ? 1 : 0;
}

// The limits apply to the client area, so the frame is taken off and added again. With a window of
// 816 by 639 around a client area of 800 by 600, a proposed 1016 by 739 is checked as 1000 by 700.
// The left and top edges stay where they are.
void OSWindow::ConstrainWindowRect(RECT& windowRect)
{
    if (!mRootWindow)
        return;
    RECT window{};
    RECT client{};
    ::GetWindowRect(m_hWnd, &window);
    ::GetClientRect(m_hWnd, &client);
    int32_t extraWidth = (window.right - window.left) - (client.right - client.left);
    int32_t extraHeight = (window.bottom - window.top) - (client.bottom - client.top);
    PointT<int32_t> size{windowRect.right - windowRect.left - extraWidth,
                         windowRect.bottom - windowRect.top - extraHeight};
    if (!mRootWindow->ConstrainClientSize(size))
        return;
    windowRect.right = windowRect.left + size.x + extraWidth;
    windowRect.bottom = windowRect.top + size.y + extraHeight;
}

void OSWindow::OnSize(WPARAM type, int32_t width, int32_t height)
{
    if (!mRootWindow)
        return;
    // Minimizing also sends WM_SIZE, but with no useful size, so the root window is not told of
    // it.
    if (type == SIZE_RESTORED || type == SIZE_MAXIMIZED)
    {
        mRootWindow->OnWindowSized({width, height});
        mRootWindow->SetFullRepaint();
    }
    // The viewport follows the client area, limited as a proposed size would be.
    RECT limited{0, 0, width, height};
    ConstrainWindowRect(limited);
    if (mRenderContext)
        mRenderContext->mViewport = {0, 0, limited.right, limited.bottom};
}

void OSWindow::OnMove()
{
    if (!mRootWindow)
        return;
    // The flag comes from an earlier move: a window that reached beyond the virtual screen is
    // repainted in full at its next move, and the code below then tests the new position.
    if (mWasOffScreen)
    {
        mRootWindow->SetFullRepaint();
        mWasOffScreen = false;
    }
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (!app)
        return;
    RectT<int32_t> screen;
    app->GetVirtualScreenRect(screen);
    RECT window{};
    ::GetWindowRect(m_hWnd, &window);
    if (window.left < screen.x || window.top < screen.y || window.right > screen.x + screen.width ||
        window.bottom > screen.y + screen.height)
        mWasOffScreen = true;
}

// The main window only posts an exit request, so whoever handles that notification decides;
// another window cancels its modal state.
void OSWindow::OnClose()
{
    if (!mRootWindow)
        return;
    if (IsMainWindow())
        GetApplicationNotificationCenter()->Post(LNotification::Create(u"NID_APP_EXIT_REQ", nullptr));
    else
        mRootWindow->CancelModal();
}

// The sender's data is valid only during the message, so the text is read out at once. A disabled
// window, such as one behind a modal window, ignores the request.
void OSWindow::OnCopyData(const COPYDATASTRUCT* record)
{
    StringW text;
    if (!record || !ReadSecondInstanceText(*record, &text) || !IsWindowEnabled())
        return;
    if (LFrameworkApp* app = LFrameworkApp::GetInstance())
        app->OnSecondInstance(text);
}

// Only the main window forwards the event, so the application does not receive it once per window;
// the others answer 1, which grants a request. All of them repaint.
LRESULT OSWindow::OnPowerBroadcast(WPARAM event, LPARAM data)
{
    if (!mRootWindow)
        return 1;
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    LRESULT result =
        IsMainWindow() && app ? app->OnPowerBroadcast(static_cast<uint32_t>(event), static_cast<uintptr_t>(data)) : 1;
    mRootWindow->InvalidateAll();
    return result;
}

HRESULT OSWindow::SetWindowText(const StringW& text)
{
    if (!m_hWnd)
        return E_FAIL;
    CWnd::SetWindowText(text.GetString());
    return S_OK;
}

HRESULT OSWindow::InvalidateWindow()
{
    Invalidate(TRUE);
    return S_OK;
}

// RECT holds exclusive right and bottom edges: x 10 and width 30 give left 10 and right 40.
HRESULT OSWindow::InvalidateRect(const RectT<int32_t>& rect)
{
    RECT area{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
    CWnd::InvalidateRect(&area, FALSE);
    return S_OK;
}

HRESULT OSWindow::GetClientRect(RectT<int32_t>& rect)
{
    RECT client{};
    CWnd::GetClientRect(&client);
    rect = {0, 0, client.right - client.left, client.bottom - client.top};
    return S_OK;
}

// The result comes first, unlike in the Windows function, and the input is a copy, so one variable
// may serve as both.
void OSWindow::ScreenToClient(PointT<int32_t>& client, PointT<int32_t> screen)
{
    POINT point{screen.x, screen.y};
    CWnd::ScreenToClient(&point);
    client = {point.x, point.y};
}

void OSWindow::ClientToScreen(PointT<int32_t>& screen, PointT<int32_t> client)
{
    POINT point{client.x, client.y};
    CWnd::ClientToScreen(&point);
    screen = {point.x, point.y};
}

HRESULT OSWindow::SetClientRect(const RectT<int32_t>& screenRect)
{
    // The frame around the client area keeps its thickness.
    RECT window{};
    CWnd::GetWindowRect(&window);
    RECT client{};
    CWnd::GetClientRect(&client);
    POINT origin{0, 0};
    CWnd::ClientToScreen(&origin);
    int32_t width = screenRect.width + (window.right - window.left) - (client.right - client.left);
    int32_t height = screenRect.height + (window.bottom - window.top) - (client.bottom - client.top);
    // The origin moves by the frame's left and top thickness: with a frame of 8 and 31, a client
    // area wanted at 300,200 places the window at 292,169.
    RectT<int32_t> placed{screenRect.x - (origin.x - window.left), screenRect.y - (origin.y - window.top), width,
                          height};
    // A window that changes its size (a larger skin) grows from its corner: it is brought back
    // inside the work area, where a place chosen for the smaller size could leave it cut.
    if (width != window.right - window.left || height != window.bottom - window.top)
    {
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        KeepInside(placed, {work.left, work.top, work.right - work.left, work.bottom - work.top});
    }
    SetWindowPos(nullptr, placed.x, placed.y, placed.width, placed.height, SWP_NOZORDER);
    return S_OK;
}

bool OSWindow::ShowWindow(int32_t command)
{
    return CWnd::ShowWindow(command) != FALSE;
}

HRESULT OSWindow::RedrawNow()
{
    // RDW_UPDATENOW sends WM_PAINT before the call returns, instead of leaving it to the message
    // loop.
    return ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW) ? S_OK : E_FAIL;
}

HRESULT OSWindow::BringToTop()
{
    return m_hWnd && ::BringWindowToTop(m_hWnd) ? S_OK : E_FAIL;
}

HRESULT OSWindow::SetTopMost(bool topMost)
{
    if (!m_hWnd)
        return E_FAIL;
    ::SetWindowPos(m_hWnd, topMost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return S_OK;
}

// A modal window is not destroyed here: ending the loop lets RunModal return the result and
// destroy the window itself.
HRESULT OSWindow::Close(int32_t result)
{
    if (mModal)
    {
        EndModalLoop(result);
        // The cleared flag tells RunModal that the loop was ended by Close, even when the result
        // is -1.
        mModal = false;
        return S_OK;
    }
    DestroyWindow();
    return S_OK;
}

int32_t OSWindow::RunModal()
{
    mModal = true;
    HWND parent = ::GetParent(m_hWnd);
    if (parent && ::IsWindowEnabled(parent))
        ::EnableWindow(parent, FALSE);
    EnableWindow(TRUE);
    int32_t result = RunModalLoop(MLF_SHOWONIDLE);
    if (result == -1 && mModal)
        return -1; // the program is quitting: the outer loop takes WM_QUIT
    // The parent is enabled before this window is destroyed; otherwise Windows could find no
    // enabled window of the program to activate and bring another program forward.
    if (parent)
        ::EnableWindow(parent, TRUE);
    if (parent && ::GetActiveWindow() == m_hWnd)
        ::SetActiveWindow(parent);
    // The object goes with its window.
    DestroyWindow();
    // `this` may already be deleted here, so only the local result is used.
    return result;
}

// GetActiveWindow reports windows of the calling thread alone, so this is false while another
// program is in front. The main window also counts as active when its parent is.
bool OSWindow::IsActive()
{
    HWND active = ::GetActiveWindow();
    return active && (active == m_hWnd || (IsMainWindow() && active == ::GetParent(m_hWnd)));
}

bool OSWindow::HasFocus()
{
    return m_hWnd && ::GetFocus() == m_hWnd;
}

HRESULT OSWindow::SetFocus()
{
    if (!m_hWnd)
        return E_FAIL;
    CWnd::SetFocus();
    return S_OK;
}

HCURSOR OSWindow::SetCursor(HCURSOR cursor)
{
    HCURSOR previous = currentCursor;
    if (cursor != currentCursor)
    {
        // The class cursor must change too: default handling of WM_SETCURSOR puts it back on mouse
        // movement, which would undo a plain SetCursor. It affects all windows of that class.
        SetClassLongPtrW(m_hWnd, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(cursor));
        ::SetCursor(cursor);
        currentCursor = cursor;
    }
    return previous;
}

void OSWindow::GetCursorPos(PointT<int32_t>& point)
{
    // While the mouse is captured the stored position is returned, and the system is not asked.
    if (!mMouseCaptured)
    {
        POINT screen{};
        ::GetCursorPos(&screen);
        ScreenToClient(mMousePosition, {screen.x, screen.y});
    }
    point = mMousePosition;
}

uint32_t OSWindow::GetMouseButtons()
{
    if (!mMouseCaptured)
    {
        // Bit values are 1 for left, 2 for middle and 4 for right, so left and right together give
        // 5. A negative key state means the button is down.
        mMouseButtons = 0;
        if (::GetKeyState(VK_LBUTTON) < 0)
            mMouseButtons |= 1;
        if (::GetKeyState(VK_MBUTTON) < 0)
            mMouseButtons |= 2;
        if (::GetKeyState(VK_RBUTTON) < 0)
            mMouseButtons |= 4;
    }
    return mMouseButtons;
}
}
