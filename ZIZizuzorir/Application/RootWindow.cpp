/*
 * Stands between one native window and a tree of controls: mouse input comes in as window points,
 * is hit-tested from the root control or redirected to the capture control, and mostly reaches its
 * target in that control's own coordinates. Repaint requests gather, clipped, in a dirty list;
 * TakeDirtyRegion hands them over and Paint draws the tree for such a region. The focus, hover,
 * capture, tool-tip and drop controls are state the handlers share, and SetRootControl forgets
 * them before the tree changes. The window services may be null, and a modal end is only recorded
 * until OnIdle carries it out.
 */
#include "ZIZizuzorir/Application/RootWindow.h"

#include "Platform/Gui/VirtualKeys.h"
#include "Platform/Gui/WindowState.h"
#include "ZIZizuzorir/Application/FrameworkApp.h"
#include "ZIZizuzorir/Application/NamedCursors.h"
#include "ZIZizuzorir/Controls/Dialog.h"
#include "ZIZizuzorir/ControlBase/LayoutPlacement.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace VX
{
namespace
{
// Outward to whole pixels: the near edges down, the far edges up.
void RoundOutward(PointT<double>& position, PointT<double>& size)
{
    // The far edges are taken first, while position still has its fractions. For x 10.4 and width
    // 5.2 the right edge 15.6 becomes 16 and x becomes 10, so the width is 6; rounding the width
    // alone could cut off the last pixel.
    double right = std::ceil(position.x + size.x);
    double bottom = std::ceil(position.y + size.y);
    position = {std::floor(position.x), std::floor(position.y)};
    size = {right - position.x, bottom - position.y};
}
}

LRootWindow::LRootWindow(const RCPtr<LRenderer>& renderer, IWindowOSServices* services)
    : mRenderer(renderer), mWindowServices(services), mHotKeys(new LGlobalHotKeyManager(GetPostingReceiver()))
{
}

RCPtr<LRootWindow> LRootWindow::Of(const LControl& control)
{
    return RCPtr<LRootWindow>::Downcast(control.GetControlWindow());
}

void LRootWindow::GetControlAtPoint(RCPtr<LControl>& control, PointT<int32_t> point, PointT<int32_t>& local,
                                    bool updateHover)
{
    control = GetControlAtPoint(point, local);
    // A miss passes null as well, so moving onto an empty place ends the hover of the control
    // before.
    if (updateHover)
        SetHoverControl(control);
}

RCPtr<LControl> LRootWindow::GetControlAtPoint(const PointT<int32_t>& windowPoint, PointT<int32_t>& localPoint)
{
    localPoint = {0, 0};
    if (!mRootControl)
        return nullptr;
    const RectT<double>& placed = mRootControl->GetRect();
    PointT<int32_t> origin{static_cast<int32_t>(std::lround(placed.x)), static_cast<int32_t>(std::lround(placed.y))};
    RCPtr<LControl> found;
    int32_t level = INT32_MIN;
    mRootControl->GetControlAtPoint(found, {windowPoint.x - origin.x, windowPoint.y - origin.y}, /*search*/ true,
                                    localPoint, level);
    return found;
}

HRESULT LRootWindow::SetRootControl(const RCPtr<LControl>& control)
{
    // These are cleared before the old tree is closed, so that none of them names one of its
    // controls while Close runs.
    mFocusControl = nullptr;
    mSavedFocusControl = nullptr;
    mHoverControl = nullptr;
    mToolTipControl = nullptr; // its tree goes with the old root control
    mCaptureControl = nullptr;
    mDropControl = nullptr;
    // The window's own count is given back only once the old control is closed.
    bool heldItself = mHoldsItself;
    mHoldsItself = false;
    if (RCPtr<LControl> old = mRootControl)
    {
        // The member is emptied before Close, so code that asks for the root control during the
        // closing finds none; the local pointer keeps the old control alive until it is done.
        mRootControl = nullptr;
        old->Close();
        mHotKeys->hotKeyMap = HotKeyMap();
    }
    if (!control)
    {
        // Gives back the two counts in the reverse order of their taking below. Release may be the
        // last one and end the window, so no member may be touched after it.
        if (heldItself)
        {
            DropInternalReference();
            Release();
        }
        return S_OK;
    }
    mRootControl = control;
    if (RCPtr<LStringTable> strings = control->GetStringTable())
        mHotKeys->hotKeyMap.LoadFromStringTable(strings, u"GHK");
    if (!control->GetControlWindow())
        control->SetControlWindow(RCPtr<IControlWindow>(this));
    // At the window's origin, of the window's size (for a control without parent, the client
    // references are the window's).
    LayoutPosition fill{};
    fill.reference = kPositionClient;
    LayoutSize whole{};
    whole.reference = kSizeClient;
    whole.relOffset = 1.0f;
    control->SetPlacement(0, fill, whole);
    control->SetPlacement(1, fill, whole);
    // Linking or placing the control may already have set a focus control, which is then kept. If
    // the native window lacks the focus it is asked to take it; the saved focus was cleared above,
    // so RestoreFocus then falls through to the root control unless another one was saved
    // meanwhile.
    if (!mFocusControl && mWindowServices)
    {
        if (mWindowServices->HasFocus())
            control->SetFocus(true);
        else
            mWindowServices->SetFocus();
    }
    // The count follows the presence of a tree, not the number of calls: the first root control
    // takes it, a replacement inherits it through heldItself, and null gives it back.
    if (!heldItself)
    {
        // The window's own count while it shows a tree counts as an internal reference: the
        // last outside release still ends the window.
        AddRef();
        AddInternalReference();
    }
    mHoldsItself = true;
    InvalidateAll();
    return S_OK;
}

HRESULT LRootWindow::CreateRootControl(const StringW& descriptorName)
{
    RCPtr<LControl> control;
    if (!descriptorName.IsEmpty())
        if (LFrameworkApp* app = LFrameworkApp::GetInstance())
            app->CreateControl(control, descriptorName);
    return SetRootControl(control);
}

void LRootWindow::InvalidateRect(const RectT<int32_t>& rect)
{
    // Only the width and height matter here, as the rectangle is in window coordinates. In a
    // window of 100 by 30, x -20, y 10, width 50 and height 30 are clipped to left 0, top 10,
    // right 30 and bottom 30.
    RectT<int32_t> window = GetScreenRect();
    // A control may reach far past the window (and past the 32-bit range): its edges are summed
    // wide and then clipped.
    EdgeRect clipped{std::max(rect.x, 0), std::max(rect.y, 0),
                     int32_t(std::min<int64_t>(int64_t(rect.x) + rect.width, window.width)),
                     int32_t(std::min<int64_t>(int64_t(rect.y) + rect.height, window.height))};
    if (clipped.IsEmpty())
        return;
    {
        // The lock ends with this block, before the native window is called: a paint set off by
        // that call needs the same lock in TakeDirtyRegion.
        CAutoLock lock(&mPaintLock);
        mDirtyList.AddRect(clipped);
    }
    if (mWindowServices)
        mWindowServices->InvalidateRect(
            {clipped.left, clipped.top, clipped.right - clipped.left, clipped.bottom - clipped.top});
}

void LRootWindow::InvalidateAll()
{
    RectT<int32_t> window = GetScreenRect();
    InvalidateRect({0, 0, window.width, window.height});
}

void LRootWindow::TakeDirtyRegion(RectList& region)
{
    // Done before the lock is taken, because InvalidateAll takes the same lock through
    // InvalidateRect.
    if (mFullRepaint)
    {
        InvalidateAll();
        mFullRepaint = false;
    }
    // Copying and emptying happen under one lock. If it were released between them, a rectangle
    // added at that moment would be erased without having been handed over.
    CAutoLock lock(&mPaintLock);
    region.RemoveAll();
    region.AppendAll(mDirtyList);
    mDirtyList.RemoveAll();
}

void LRootWindow::Paint(const RectList& region)
{
    if (!mRootControl || region.IsEmpty() || !mRenderer)
        return;
    LRenderContextInfo* context = mRenderer->GetCurrentContext();
    if (!context)
        return;
    if (!context->mSavedStates.empty())
    {
        if (mWindowServices)
            mWindowServices->InvalidateWindow();
        return;
    }
    RectT<double> clip = mRootControl->GetRect();
    EdgeRect bounds;
    if (region.GetBounds(&bounds))
    {
        double left = std::max(clip.x, double(bounds.left)), top = std::max(clip.y, double(bounds.top));
        double right = std::min(clip.x + clip.width, double(bounds.right));
        double bottom = std::min(clip.y + clip.height, double(bounds.bottom));
        // When the region and the root control do not overlap, right minus left is negative; the
        // clip then has size 0 instead of a negative one.
        clip = {left, top, std::max(right - left, 0.0), std::max(bottom - top, 0.0)};
    }
    mRenderer->PushClipRect({0, 0, clip.width, clip.height}, clip, nullptr, /*relative*/ false);
    DrawControl(mRootControl, region, /*unclippedPass*/ false);
    mRenderer->PopState();
}

void LRootWindow::RedrawNow()
{
    if (mWindowServices)
        mWindowServices->RedrawNow();
}

void LRootWindow::DrawControl(const RCPtr<LControl>& control, const RectList& region, bool unclippedPass)
{
    // The list is local to this call, so a control's set-aside controls are drawn right after it,
    // by recursion, and before its next sibling in the sorted order. With z orders 5, 1, 5 the
    // drawing order is 1, then the two 5s as reported.
    RCPtrArray<LControl> setAside;
    control->Draw(mRenderer, region, setAside, unclippedPass);
    std::vector<RCPtr<LControl>> deferred;
    deferred.reserve(setAside.GetCount());
    for (uint32_t i = 0; i < setAside.GetCount(); ++i)
        deferred.push_back(*setAside.GetAt(i));
    std::stable_sort(deferred.begin(), deferred.end(), [](const RCPtr<LControl>& a, const RCPtr<LControl>& b) {
        return a->GetLayout()->mZOrder < b->GetLayout()->mZOrder;
    });
    for (const RCPtr<LControl>& child : deferred)
    {
        // The child's own coordinates are its parent's content coordinates.
        const RCPtr<LControl>& parent = child->GetParent();
        // Content origin is the parent's window origin plus its client offset minus its scroll. A
        // parent at 100, 50 with its client area at 4, 20 and scrolled by 0, 30 gives 104, 40, and
        // the child's rectangle counts from there.
        PointT<double> origin = parent->GetWindowOrigin();
        RectT<double> client = parent->GetLookClientRect(-1);
        PointT<double> scroll = parent->GetScrollOffset();
        PointT<double> content{origin.x + client.x - scroll.x, origin.y + client.y - scroll.y};
        mRenderer->PushClipRect({content.x, content.y, 0, 0}, child->GetRect(), nullptr, /*relative*/ false);
        DrawControl(child, region, /*unclippedPass*/ true);
        mRenderer->PopState();
    }
}

RectT<int32_t> LRootWindow::GetScreenRect()
{
    if (mWindowServices)
    {
        RectT<int32_t> client;
        mWindowServices->GetClientRect(client);
        PointT<int32_t> origin;
        mWindowServices->ClientToScreen(origin, {client.x, client.y});
        mScreenRect = {origin.x, origin.y, client.width, client.height};
    }
    // Without window services this is the rectangle last set, or the initial 1024 by 768.
    return mScreenRect;
}

PointT<int32_t> LRootWindow::GetClientSize()
{
    RectT<int32_t> screen = GetScreenRect();
    return {screen.width, screen.height};
}

HRESULT LRootWindow::SetWindowRect(const RectT<int32_t>& screenRect)
{
    // GetScreenRect has just refreshed mScreenRect from the native window, so the comparison is
    // with its real place. The value stored below lasts only until the next refresh when there is
    // a native window, which then reports what it actually took.
    if (GetScreenRect() == screenRect)
        return S_OK;
    // A window without a native one keeps the rectangle as its own.
    mScreenRect = screenRect;
    if (mWindowServices)
        mWindowServices->SetClientRect(screenRect);
    return S_OK;
}

HRESULT LRootWindow::SetWindowText(const StringW& text)
{
    return mWindowServices ? mWindowServices->SetWindowText(text) : E_FAIL;
}

void LRootWindow::OnWindowSized(PointT<int32_t> size)
{
    if (mRootControl)
        mRootControl->WindowSized(size);
}

bool LRootWindow::ConstrainClientSize(PointT<int32_t>& size)
{
    PointT<int32_t> proposed = size;
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (mRootControl && app && mWindowServices)
    {
        PointT<int32_t> origin;
        mWindowServices->ClientToScreen(origin, {0, 0});
        RectT<int32_t> screen;
        app->GetVirtualScreenRect(screen);
        PointT<int32_t> pointer;
        app->GetCursorPos(pointer);
        RectT<double> placed;
        // Lays out the root control as if the client area had the proposed size, with the screen's
        // origin expressed relative to the client area. If the layout fails, the proposal passes
        // on to the final lower bound unchanged.
        if (SUCCEEDED(
                ComputeLayoutRect(mRootControl->GetLayout().Get(), nullptr,
                                  {double(-origin.x), double(-origin.y), double(screen.width), double(screen.height)},
                                  {double(size.x), double(size.y)}, {double(pointer.x), double(pointer.y)}, placed)))
        {
            PointT<double> position{placed.x, placed.y};
            PointT<double> extent{placed.width, placed.height};
            RoundOutward(position, extent);
            mRootControl->ComputeMaxSize(position, extent);
            // The minimum is applied after the maximum, so it has the last word where the two
            // conflict. The limits may bring fractions back, hence the second rounding; the
            // position is only carried along and then dropped.
            mRootControl->ComputeMinSize(position, extent);
            RoundOutward(position, extent);
            size = {static_cast<int32_t>(std::lround(extent.x)), static_cast<int32_t>(std::lround(extent.y))};
        }
    }
    // Applies even without a root control or application: a proposed 0 by 300 becomes 1 by 300 and
    // counts as changed.
    size = {std::max(size.x, 1), std::max(size.y, 1)};
    return size != proposed;
}

bool LRootWindow::TakesInput()
{
    return mWindowServices && mWindowServices->IsActive() && mRootControl;
}

PointT<int32_t> LRootWindow::PositionInWindow(const RCPtr<LControl>& control)
{
    PointT<double> origin = control->GetWindowOrigin();
    return {static_cast<int32_t>(std::lround(origin.x)), static_cast<int32_t>(std::lround(origin.y))};
}

void LRootWindow::OnMouseButton(int32_t kind, int32_t button, uint32_t modifiers, PointT<int32_t> point, int32_t source)
{
    if (!TakesInput())
        return;
    PointT<int32_t> cursor;
    mWindowServices->GetCursorPos(cursor);
    // A button event may come from a point the pointer is not at. A move is delivered first, so
    // that hover and move handling have caught up before the button is handled.
    if (cursor != point)
        OnMouseMove(point, modifiers, source);
    // Asked again because the move ran control handlers, which may have removed the root control
    // or made the window inactive.
    if (!TakesInput())
        return;
    HideToolTip();
    bool knownButton = button == 1 || button == 2 || button == 4;
    if (kind == kMouseRelease)
    {
        // The source is an index into an array of ten, so the range is checked before the bits are
        // touched. This happens before the capture test, so that a release nobody receives is
        // still recorded.
        if (source >= 0 && source < 10)
            mButtonsPerSource[source] &= ~static_cast<uint32_t>(button);
        if (!knownButton || !mCaptureControl)
            return;
        // A release goes only to the capture control: a control that wants its MouseUp has to hold
        // the capture by then. The local pointer keeps it alive while its handler gives the
        // capture up.
        RCPtr<LControl> target = mCaptureControl;
        // The bit set by the press tells the release whether it ends a double click, and is used
        // up here. A left double click sets bit 1; the next left release passes true and clears
        // it, while bits 2 and 4 stay as they are.
        bool click = (mDoubleClickBits & static_cast<uint32_t>(button)) != 0;
        mDoubleClickBits &= ~static_cast<uint32_t>(button);
        PointT<int32_t> origin = PositionInWindow(target);
        target->MouseUp(LMouseButtonParam::Create(button, {point.x - origin.x, point.y - origin.y}, modifiers, click,
                                                  static_cast<int32_t>(GetMouseButtons()), source));
        return;
    }
    if (kind == kMousePress && source >= 0 && source < 10)
        mButtonsPerSource[source] |= static_cast<uint32_t>(button);
    if (!knownButton)
        return;
    // With a capture there is no hit test, so the local point may lie outside the control and even
    // be negative.
    RCPtr<LControl> target = mCaptureControl;
    PointT<int32_t> local;
    if (target)
    {
        PointT<int32_t> origin = PositionInWindow(target);
        local = {point.x - origin.x, point.y - origin.y};
    }
    else
        GetControlAtPoint(target, point, local, true);
    if (!target)
        return;
    bool doubleClick = kind == kMouseDoubleClick;
    if (doubleClick)
        mDoubleClickBits |= static_cast<uint32_t>(button);
    else
        mDoubleClickBits &= ~static_cast<uint32_t>(button);
    target->MouseDown(LMouseButtonParam::Create(button, local, modifiers, doubleClick,
                                                static_cast<int32_t>(GetMouseButtons()), source));
}

void LRootWindow::OnMouseMove(PointT<int32_t> point, uint32_t modifiers, int32_t source)
{
    if (!TakesInput())
        return;
    RCPtr<LControl> target;
    PointT<int32_t> local;
    // The hit test runs even during a capture, since it keeps the hover state current: the capture
    // control loses the hover when the pointer leaves it and regains it on return. Only then is
    // the target replaced.
    GetControlAtPoint(target, point, local, true);
    if (mCaptureControl)
    {
        target = mCaptureControl;
        PointT<int32_t> origin = PositionInWindow(target);
        local = {point.x - origin.x, point.y - origin.y};
    }
    if (target)
        target->MouseMove(LPointWithModifiersParam::Create(local, modifiers, source));
}

void LRootWindow::OnMouseWheel(PointT<int32_t> point, uint32_t modifiers, int32_t direction)
{
    if (!TakesInput())
        return;
    HideToolTip();
    RCPtr<LControl> target = mCaptureControl;
    PointT<int32_t> local;
    if (!target)
        GetControlAtPoint(target, point, local, true);
    if (!target)
        return;
    // The point stays in window coordinates.
    RCPtr<LPointWithModifiersParam> wheel = LPointWithModifiersParam::Create(point, modifiers, direction);
    bool vertical = direction < 2;
    int32_t result = vertical ? target->MouseWheel(wheel) : target->MouseHWheel(wheel);
    // A result of 1 passes the wheel on to the focus control, whose own answer is not used.
    if (result == 1 && mFocusControl)
        vertical ? mFocusControl->MouseWheel(wheel) : mFocusControl->MouseHWheel(wheel);
}

void LRootWindow::OnKey(const RCPtr<LKeyParam>& key)
{
    HideToolTip();
    if (mFocusControl)
        mFocusControl->KeyDown(key);
}

void LRootWindow::OnCaptureLost()
{
    // This is the control's own ReleaseCapture. The window's method of that name only clears
    // mCaptureControl and does not call the control.
    if (mCaptureControl)
        mCaptureControl->ReleaseCapture();
}

HRESULT LRootWindow::SetCapture(const RCPtr<LControl>& control)
{
    if (!control)
        return E_INVALIDARG;
    // The old control is told before the new one is recorded; in the other order, a call from it
    // to the window's ReleaseCapture would wipe out the new capture.
    if (mCaptureControl)
        mCaptureControl->ReleaseCapture();
    mCaptureControl = control;
    return S_OK;
}

HRESULT LRootWindow::ReleaseCapture()
{
    mCaptureControl = nullptr;
    return S_OK;
}

HRESULT LRootWindow::SetHoverControl(const RCPtr<LControl>& control)
{
    // While A holds the capture, hovering B gives null and hovering A gives A, so no other control
    // gets MouseEnter during a drag of A.
    RCPtr<LControl> hover = mCaptureControl && control != mCaptureControl ? nullptr : control;
    if (hover == mHoverControl)
        return S_OK;
    RCPtr<LControl> source = hover == mCaptureControl ? nullptr : ToolTipSource(hover);
    // HideToolTip leaves mToolTipControl set. A tip hidden by a press or the wheel therefore stays
    // hidden while the pointer moves among controls with the same source, and is created again
    // only after the source has changed.
    if (source != mToolTipControl)
    {
        HideToolTip();
        mToolTipControl = source;
        if (source)
            source->CreateToolTip(true);
    }
    // The new hover control is recorded before either handler runs, so a handler that asks for it
    // gets the new state; the local pointer keeps the old control alive for its MouseLeave.
    RCPtr<LControl> old = mHoverControl;
    mHoverControl = hover;
    // A control that left its tree is dropped silently.
    if (old && (old->GetParent() || old->GetControlWindow()))
        old->MouseLeave();
    if (hover)
        hover->MouseEnter();
    return S_OK;
}

RCPtr<LControl> LRootWindow::ToolTipSource(const RCPtr<LControl>& control) const
{
    // Climbs as many levels as needed and stops at the first control with text, at one that does
    // not use its parent's, or at the top. A bare icon inside a label inside a button with text
    // leads to the button if both use their parent's tip.
    RCPtr<LControl> source = control;
    while (source && source->GetToolTipText().IsEmpty() && source->UsesParentToolTip() && source->GetParent())
        source = source->GetParent();
    return source && !source->GetToolTipText().IsEmpty() ? source : nullptr;
}

void LRootWindow::HideToolTip()
{
    if (mToolTipControl)
        mToolTipControl->CreateToolTip(false);
}

void LRootWindow::SaveAndClearFocus()
{
    // A call while nothing has the focus saves null, and RestoreFocus then goes to the root
    // control.
    mSavedFocusControl = mFocusControl;
    mFocusControl = nullptr;
}

void LRootWindow::RestoreFocus()
{
    // The saved control may have left this window in the meantime, so its current control window
    // is compared before it gets the focus.
    if (!mFocusControl && mSavedFocusControl && mSavedFocusControl->GetControlWindow().Get() == this)
        mSavedFocusControl->SetFocus(true);
    else if (mRootControl)
        mRootControl->SetFocus(true);
}

void LRootWindow::ResetInputState()
{
    SetHoverControl(nullptr);
    if (!mRootControl)
        return;
    mRootControl->SetFocus(true);
    mRootControl->KillFocus();
}

void LRootWindow::SetTextInputActive(bool active, const RCPtr<LControl>& control, int32_t value)
{
    if (!mWindowServices)
        return;
    // An end is always passed on, whichever control is given; a start needs a control that asks
    // for text input, so null starts nothing.
    if (!active || (control && control->AsksForTextInput()))
        mWindowServices->NotifyTextInput(active, value);
}

void LRootWindow::MoveFocusToNextWindow(const RCPtr<LKeyParam>& key)
{
    if (!mWindowServices || !mWindowServices->IsActive() || mWindowServices->IsModal())
        return;
    bool backwards = key && (key->key.code & KeyCode::kShiftBit);
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    uint32_t count = 0;
    // The list is counted by asking until an index gives null. A count of 2 or more also proves
    // that app is not null, which the code further down relies on.
    while (app && app->GetRootWindow(count))
        ++count;
    if (count < 2)
    {
        if (!mRootControl)
            return;
        mRootControl->KillFocus();
        mRootControl->SetFocus(!backwards);
        return;
    }
    int32_t index = -1;
    for (uint32_t i = count; i-- > 0;)
        if (app->GetRootWindow(i).Get() == this)
        {
            index = static_cast<int32_t>(i);
            break;
        }
    // With three windows, forwards from 2 gives 3 and wraps to 0, and backwards from 0 gives -1
    // and wraps to 2. A window not in the list has index -1: forwards it goes to 0, backwards to
    // the last.
    int32_t next = index + (backwards ? -1 : 1);
    if (next < 0)
        next = static_cast<int32_t>(count) - 1;
    else if (next >= static_cast<int32_t>(count))
        next = 0;
    RCPtr<LRootWindow> other = app->GetRootWindow(static_cast<uint32_t>(next));
    IWindowOSServices* services = other ? other->GetWindowServices() : nullptr;
    if (services && !services->IsActive())
        services->SetFocus();
}

HRESULT LRootWindow::EndModal(int32_t result)
{
    if (!mWindowServices)
        return E_FAIL;
    // A second call before the idle pass replaces the result of the first.
    mModalResult = result;
    mEndModalPending = true;
    return S_OK;
}

void LRootWindow::CancelModal()
{
    if (auto dialog = RCPtr<LDialog>::Downcast(mRootControl))
        dialog->Close(2);
    else
        EndModal(0);
}

bool LRootWindow::OnIdle(bool sendIdle)
{
    // Notifications come first, so a handler among them that calls EndModal ends the loop in this
    // same pass.
    bool pending = ProcessNotifications(sendIdle);
    // Closing may end the native window, and with it the services: they are not used after.
    if (mEndModalPending && mWindowServices)
    {
        // Cleared before the call, so that an idle pass run from inside Close would not close the
        // window a second time.
        mEndModalPending = false;
        mWindowServices->Close(mModalResult);
    }
    return pending;
}

HRESULT LRootWindow::BringToFront(bool show)
{
    if (!mWindowServices)
        return E_FAIL;
    if (show)
        mWindowServices->ShowWindow(SW_SHOWNORMAL);
    return mWindowServices->BringToTop();
}

HCURSOR LRootWindow::SetCursor(HCURSOR cursor)
{
    if (!mWindowServices)
        return nullptr;
    if (!cursor)
        if (LFrameworkApp* app = LFrameworkApp::GetInstance())
            cursor = app->GetNamedCursor(UI_CURSOR_DEFAULT);
    return mWindowServices->SetCursor(cursor);
}

uint32_t LRootWindow::GetModifierKeys()
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (!app)
        return 0;
    struct Modifier
    {
        int32_t virtualKey;
        uint32_t flag;
    };
    static constexpr Modifier kModifiers[] = {{VK_CONTROL, 1}, {VK_SHIFT, 8}, {VK_MENU, 0x40}};
    uint32_t flags = 0;
    for (const Modifier& modifier : kModifiers)
    {
        bool down = false;
        bool toggled = false;
        // Only the pressed state counts, not the toggled one. Control and Alt together give 1 |
        // 0x40 = 0x41.
        app->GetKeyState(modifier.virtualKey, down, toggled);
        if (down)
            flags |= modifier.flag;
    }
    return flags;
}

uint32_t LRootWindow::GetMouseButtons()
{
    if (!mWindowServices)
        return 0;
    if (mWindowServices->IsActive())
        return mWindowServices->GetMouseButtons();
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    return app ? app->GetMouseButtons() : 0;
}

void LRootWindow::SetCursorPosition(PointT<int32_t> point)
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (!mWindowServices || !app)
        return;
    PointT<int32_t> screen;
    mWindowServices->ClientToScreen(screen, point);
    app->SetCursorPos(screen.x, screen.y);
}

PointT<int32_t> LRootWindow::GetCursorPosition()
{
    PointT<int32_t> point;
    if (!mWindowServices)
        return point;
    if (mWindowServices->IsActive())
    {
        mWindowServices->GetCursorPos(point);
        return point;
    }
    if (LFrameworkApp* app = LFrameworkApp::GetInstance())
    {
        PointT<int32_t> screen;
        app->GetCursorPos(screen);
        mWindowServices->ScreenToClient(point, screen);
    }
    return point;
}

void LRootWindow::SetDragData(const RCPtr<DragData>& names)
{
    // A drag starts afresh: the control and answer of an earlier drag do not carry over.
    mDragData = names;
    mDropControl = nullptr;
    mDropAnswer = false;
}

bool LRootWindow::DragOver(PointT<int32_t> point)
{
    // The hit test below leaves the hover control alone, so a drag causes no MouseEnter,
    // MouseLeave or tool tip.
    RCPtr<LControl> control;
    PointT<int32_t> local;
    // Without files there is nothing a control could take.
    if (mDragData && mDragData->GetCount() > 0)
        GetControlAtPoint(control, point, local, false);
    if (!control)
    {
        mDropControl = nullptr;
        mDropAnswer = false;
    }
    else if (control != mDropControl)
    {
        // CanDrop is asked once when the drag reaches a control; while it stays there, the stored
        // answer is returned.
        mDropControl = control;
        mDropAnswer = control->CanDrop(mDragData);
    }
    return mDropAnswer;
}

void LRootWindow::DragLeave()
{
    mDragData = nullptr;
    mDropControl = nullptr;
    mDropAnswer = false;
}

int32_t LRootWindow::Drop()
{
    // There is no new hit test: the drop goes to the control the last DragOver recorded, with the
    // names given to SetDragData. After a DragLeave there is none, and the answer is 1.
    return mDropControl ? mDropControl->Drop(mDragData) : 1;
}

HRESULT LRootWindow::ReleaseInternalReferences()
{
    RemoveAllClients();
    // The services go before the tree, so that controls closing below find no native window to
    // call through this one. The empty name then makes SetRootControl close the tree, and the
    // queue is closed last.
    mWindowServices = nullptr;
    mModalChild = nullptr;
    CreateRootControl(StringW());
    return Close();
}
}
