// The application object's top-level windows: the main window with its saved placement, and
// the windows of modal dialogs and pop-ups.
#include "ZIZizuzorir/Application/ApplicationBase.h"

#include "Platform/Gui/Icons.h"
#include "Platform/Gui/Messages.h"
#include "Platform/Gui/WindowCreation.h"
#include "Platform/Gui/WindowGeometry.h"
#include "Platform/Gui/WindowState.h"
#include "ZIZizuzorir/Application/FrameworkHost.h"
#include "ZIZizuzorir/Application/OSWindow.h"
#include "ZIZizuzorir/Application/WindowFrames.h"
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/Renderer/MainRenderer.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace VX
{
namespace
{
// Half away from zero, held to the 32-bit range.
int32_t RoundToInt(double value)
{
    // std::round takes halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    double rounded = std::round(value);
    // Written as a negated comparison so that NaN, which compares false with everything, also ends
    // at the minimum; casting it or an out-of-range value would be undefined behaviour.
    if (!(rounded >= std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (rounded > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(rounded);
}

// Records a modal window as its owner's modal child for as long as its loop runs, also when the
// loop ends by an exception.
class ModalChildScope
{
public:
    // The owner may be null, as when RunModal found no active window; the scope then does nothing
    // at either end.
    ModalChildScope(const RCPtr<LRootWindow>& owner, const RCPtr<LRootWindow>& child) : mOwner(owner)
    {
        if (mOwner)
            mOwner->SetModalChild(child);
    }
    // Clears the owner's modal child and does not put back an earlier one.
    ~ModalChildScope()
    {
        if (mOwner)
            mOwner->SetModalChild(nullptr);
    }
    // A copy would clear the owner's modal child when it died, while the loop could still be
    // running.
    ModalChildScope(const ModalChildScope&) = delete;
    ModalChildScope& operator=(const ModalChildScope&) = delete;

private:
    // Counted, so the owner's object lasts until the destructor has used it, even if its window
    // goes during the loop.
    RCPtr<LRootWindow> mOwner;
};

// Turns the system's edges into a corner and a size: left 100 and right 900 give x 100 and width
// 800.
RectT<int32_t> WindowRectOf(HWND window)
{
    // Zeroed first, so a failed query yields an empty rectangle and not stray values.
    RECT rect{};
    ::GetWindowRect(window, &rect);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

void SetIcons(HWND window, HICON icon)
{
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
}
}

// Works in a fixed order: descriptor, native window, rendering, then placement. A failure of
// rendering does not stop the later steps; it is only reported at the end.
HRESULT LApplicationBase::CreateMainWindow(int32_t rendererType)
{
    StringW rootName;
    GetRootControlName(rootName);
    const RCPtr<LControlDescriptor>& descriptor = GetControlFactory()->GetControlDescriptor(rootName, nullptr);
    // Checked before a window is made, so the exception leaves nothing to undo.
    if (!descriptor || !descriptor->mLayout)
        VX_THROW_RUNTIME_ERROR("Null Pointer : Invalid Control Name");
    const LLayoutDescriptor& layout = *descriptor->mLayout;
    StringW title;
    GetCompanyName(title);
    auto* window = new OSWindow;
    // The layout's absolute offsets give the position and size; the casts drop fractions, so 800.9
    // becomes 800.
    if (!window->CreateEx(0, FrameworkHost::ApplicationName(), title.GetString(), MainWindowStyle(layout),
                          static_cast<int>(layout.mAxes[0].position.absOffset),
                          static_cast<int>(layout.mAxes[1].position.absOffset),
                          static_cast<int>(layout.mAxes[0].size.absOffset),
                          static_cast<int>(layout.mAxes[1].size.absOffset), nullptr, nullptr))
        return E_FAIL;
    // Stored before the placement is restored, because RestoreWindowPlacement works on this
    // handle.
    mMainWindow = window->m_hWnd;
    SetIcons(mMainWindow, GetApplicationIcon());
    if (FrameworkHost* host = FrameworkHost::Get())
        host->m_pMainWnd = window;
    // Kept and not returned at once, so the window still gets its placement when rendering fails.
    HRESULT result = window->InitializeRendering(rendererType);
    // Texts are measured with the main window's renderer.
    if (const RCPtr<LRootWindow>& root = window->GetRootWindow())
        SetMainRenderer(root->GetRenderer());
    RestoreWindowPlacement();
    return result;
}

// Works in two stages: the system applies the saved record, if there is one, then the resulting
// rectangle is measured, fitted to the area and set again. The second stage also runs without a
// record, on the position the window was created with.
void LApplicationBase::RestoreWindowPlacement()
{
    OSWindow* window = GetMainWindow();
    if (!window)
        return;
    RectT<int32_t> area;
    GetVirtualScreenRect(area);
    BYTE* saved = nullptr;
    UINT bytes = 0;
    FrameworkHost* host = FrameworkHost::Get();
    bool restored = false;
    if (host && host->GetProfileBinary(FrameworkHost::ApplicationName(), u"WP", &saved, &bytes))
    {
        // The profile is the user's to edit: only a record of the right size is a placement.
        if (bytes == sizeof(WINDOWPLACEMENT))
        {
            WINDOWPLACEMENT placement;
            std::memcpy(&placement, saved, sizeof placement);
            // SetWindowPlacement needs this field to hold the structure's size, so the stored
            // value is overwritten.
            placement.length = sizeof placement;
            restored = ::SetWindowPlacement(mMainWindow, &placement) != FALSE;
        }
        // The buffer belongs to the caller once the read succeeds, so it is freed for a record of
        // the wrong size too.
        delete[] saved;
    }
    // Reached with no host, no record, a record of another size or one the system refused: the
    // area is then narrowed from the virtual screen to the work area.
    if (!restored)
        GetWorkArea(area);
    // A saved placement can be a minimized one. The window is brought back before it is measured,
    // since a minimized window's rectangle is not its normal one.
    if (::IsIconic(mMainWindow))
        ::ShowWindow(mMainWindow, SW_RESTORE);
    RectT<int32_t> rect = WindowRectOf(mMainWindow);
    RECT proposed{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
    // A window larger than the area spans it from its corner, where it shows the most of itself.
    if (rect.width > area.width)
        proposed.left = area.x, proposed.right = area.x + area.width;
    // With an area from 0 to 1040, a window from 200 to 1500 is 1300 high and becomes 0 to 1040.
    if (rect.height > area.height)
        proposed.top = area.y, proposed.bottom = area.y + area.height;
    // The size limits come after the cut to the area, so they have the last word on the size.
    window->ConstrainWindowRect(proposed);
    rect = {proposed.left, proposed.top, proposed.right - proposed.left, proposed.bottom - proposed.top};
    // Comes last because the limits may have moved the edges again.
    KeepInside(rect, area);
    ::MoveWindow(mMainWindow, rect.x, rect.y, rect.width, rect.height, TRUE);
}

// Makes the native window at the control's size, enlarges it by the measured frame, attaches the
// rendering that gives it a root window, and only then hands it the control. The new window's
// index is the number of root windows counted beforehand.
int32_t LApplicationBase::CreateRootWindow(const RCPtr<LControl>& control, bool popup, bool systemMenu,
                                           bool minimizeBox, bool maximizeBox)
{
    if (!control)
        return E_FAIL;
    uint32_t count = 0;
    // Counts up to the first empty index: with windows at 0 and 1 the count is 2, the index the
    // new window must take.
    while (GetRootWindow(count))
        ++count;
    bool sizingBorder = false;
    if (popup)
    {
        const RCPtr<LControlDescriptor>& descriptor = control->GetDescriptor();
        if (!descriptor)
            VX_THROW_RUNTIME_ERROR("Null Pointer : Control descriptor is null");
        // A control without a layout has no fixed size to keep, so it gets the sizing border.
        sizingBorder = !descriptor->mLayout || !IsFixedSize(*descriptor->mLayout);
    }
    // Either box brings the system menu with it, because Windows shows the minimize and maximize
    // boxes only on a window with WS_SYSMENU.
    DWORD style = WS_POPUP | WS_CAPTION | (systemMenu || minimizeBox || maximizeBox ? WS_SYSMENU : 0) |
                  (maximizeBox ? WS_MAXIMIZEBOX : 0) | (minimizeBox ? WS_MINIMIZEBOX : 0) |
                  (sizingBorder ? WS_THICKFRAME : 0);
    DWORD exStyle = popup ? 0 : WS_EX_DLGMODALFRAME;

    // Pop-ups need this window too: it gives the origin for the position and the renderer to
    // share, though it is not their owner.
    RCPtr<LRootWindow> relative = GetActiveRootWindow();
    if (!relative)
        relative = GetRootWindow(0);
    IWindowOSServices* services = relative ? relative->GetWindowServices() : nullptr;
    if (!services)
        return E_FAIL;
    const RectT<double>& bounds = control->GetRect();
    PointT<int32_t> origin;
    // The control's position is taken as client coordinates of that window and turned into screen
    // coordinates.
    services->ClientToScreen(origin, {RoundToInt(bounds.x), RoundToInt(bounds.y)});
    RECT rect{origin.x, origin.y, origin.x + RoundToInt(bounds.width), origin.y + RoundToInt(bounds.height)};
    // An owned window stays above its owner and is destroyed with it; a pop-up without an owner
    // does neither.
    HWND owner = popup ? nullptr : services->GetNativeHandle();

    auto* window = new OSWindow;
    if (!window->CreateEx(exStyle, u"ZIZizuzorirWindow", control->GetText().GetString(), style, rect.left, rect.top,
                          rect.right - rect.left, rect.bottom - rect.top, owner, nullptr))
        return E_FAIL;
    // The control's rectangle is the client area: the window grows by its frame.
    RECT client{};
    RECT whole{};
    ::GetClientRect(window->m_hWnd, &client);
    ::GetWindowRect(window->m_hWnd, &whole);
    // A client rectangle starts at 0, so its right and bottom are its size. For a 400 by 300
    // control whose window has a client area of 384 by 261, the result is 400 + 400 - 384 = 416 by
    // 300 + 300 - 261 = 339.
    RectT<int32_t> placed{whole.left, whole.top, (rect.right - rect.left) + (whole.right - whole.left) - client.right,
                          (rect.bottom - rect.top) + (whole.bottom - whole.top) - client.bottom};
    RectT<int32_t> screen;
    GetVirtualScreenRect(screen);
    // Done with the final size, since the frame just added could reach past the screen's edge.
    KeepInside(placed, screen);
    ::MoveWindow(window->m_hWnd, placed.x, placed.y, placed.width, placed.height, TRUE);
    SetIcons(window->m_hWnd, GetApplicationIcon());
    window->AttachRenderContext(relative->GetRenderer());
    // Attaching must have added exactly one root window: with a count of 2, index 2 must exist and
    // index 3 must not. Otherwise the returned index could name another window.
    if (!GetRootWindow(count) || GetRootWindow(count + 1))
    {
        window->DestroyWindow();
        return E_FAIL;
    }
    // Set only after the check, so a failure up to here leaves the control out of the new window.
    window->GetRootWindow()->SetRootControl(control);
    return static_cast<int32_t>(count);
}

// Returns the result of the window's modal loop, or E_FAIL when the window could not be made.
int32_t LApplicationBase::RunModal(const RCPtr<LControl>& control, bool systemMenu)
{
    // The owner is the window active before the new one takes the activation.
    RCPtr<LRootWindow> owner = GetActiveRootWindow();
    int32_t index = CreateRootWindow(control, false, systemMenu, false, false);
    // E_FAIL is negative as a signed number while an index is 0 or more, so the sign tells them
    // apart.
    if (index < 0)
        return E_FAIL;
    RCPtr<LRootWindow> window = GetRootWindow(static_cast<uint32_t>(index));
    IWindowOSServices* services = window ? window->GetWindowServices() : nullptr;
    if (!services)
        return E_FAIL;
    // Declared just before the loop, so the owner's modal child is cleared after RunModal has
    // given its result.
    ModalChildScope modalChild(owner, window);
    return services->RunModal();
}

int32_t LApplicationBase::ShowPopup(const RCPtr<LControl>& control, bool systemMenu, bool minimizeBox, bool maximizeBox)
{
    // Runs no loop: the call returns the new window's index while the pop-up stays open.
    return CreateRootWindow(control, true, systemMenu, minimizeBox, maximizeBox);
}
}
