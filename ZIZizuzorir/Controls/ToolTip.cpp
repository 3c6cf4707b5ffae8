// Ticks are the application's 32-bit millisecond clock, which wraps: they are compared by their
// unsigned difference only.
#include "ZIZizuzorir/Controls/ToolTip.h"

#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"

#include <algorithm>

namespace VX
{
namespace
{
constexpr uint32_t kShowDelay = 500;      // the pointer rests longer than this before it shows
constexpr uint32_t kShowTime = 5000;      // a shown tool tip goes after longer than this
constexpr uint32_t kHandOverTime = 50;    // a tool tip hidden less long ago lets the next show at once
constexpr int32_t kPointerGap = 20;       // between the pointer and the tool tip's top
constexpr int32_t kWindowWidthMargin = 8; // the tool tip is narrower than the window by at least this

// When a shown tool tip was last hidden, shared by every tool tip; none before the first.
bool sOneWasHidden = false;
uint32_t sLastHideTick = 0;

uint32_t Now()
{
    return GetControlEnvironment().GetTimeMilliseconds();
}
}

bool LToolTip::HitTest(const PointT<int32_t>&) const
{
    return true;
}

void LToolTip::OnIdle()
{
    uint32_t elapsed = Now() - mStateStart;
    if (mState == State::Waiting && elapsed > kShowDelay)
        Show();
    else if (mState == State::Shown && elapsed > kShowTime)
        Deactivate();
}

HRESULT LToolTip::ApplyCreateParams()
{
    SetNotFocusable(true);
    return S_OK;
}

void LToolTip::PostInitialize()
{
    LControl::PostInitialize();
    SetVisible(false);
}

HRESULT LToolTip::Activate()
{
    if (RCPtr<IControlWindow> window = GetControlWindow())
    {
        LayoutLimit minimum, maximum;
        GetMinMaxSize(0, minimum, maximum);
        maximum = LayoutLimit();
        maximum.absOffset = window->GetClientSize().x - kWindowWidthMargin;
        SetMinMaxSize(0, minimum, maximum);
    }
    if (mState == State::Hidden)
        EnableIdleNotification();
    mStateStart = Now();
    if (sOneWasHidden && mStateStart - sLastHideTick < kHandOverTime)
        Show();
    else
        mState = State::Waiting;
    return S_OK;
}

HRESULT LToolTip::Deactivate()
{
    // Asked once: the owner detaches the tool tip once.
    if (mState == State::Hidden)
        return S_OK;
    mState = State::Hidden;
    DisableIdleNotification();
    if (IsDisplayed(0))
    {
        sOneWasHidden = true;
        sLastHideTick = Now();
    }
    if (mParent)
        mParent->RemoveChildDeferred(RCPtr<LControl>(this));
    return S_OK;
}

void LToolTip::Show()
{
    mState = State::Shown;
    mStateStart = Now();
    Place();
    SetVisible(true);
}

void LToolTip::Place()
{
    RCPtr<IControlWindow> window = GetControlWindow();
    if (!window || !mParent)
        return;
    const PointT<int32_t> pointer = window->GetCursorPosition();
    const PointT<int32_t> client = window->GetClientSize();
    // The tool tip is placed from its owner's edge ("parent" reference), which lies at the
    // owner's origin moved by its scroll offset.
    const PointT<int32_t> origin = mParent->GetWindowOrigin().Round();
    const PointT<int32_t> scroll = mParent->GetScrollOffset().Round();
    const int32_t wanted[2] = {pointer.x, pointer.y + kPointerGap};
    const int32_t room[2] = {client.x, client.y};
    const PointT<int32_t> own = PointT<double>{mRect.width, mRect.height}.Round();
    const int32_t size[2] = {own.x, own.y};
    const int32_t base[2] = {origin.x - scroll.x, origin.y - scroll.y};
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        // Moved back to end at the window's far edge, but never to start before its near one.
        const int32_t at = std::max(0, std::min(wanted[axis], room[axis] - size[axis]));
        LayoutPosition position;
        LayoutSize extent;
        GetPlacement(axis, position, extent);
        position.reference = kPositionParent;
        position.relOffset = 0;
        position.absOffset = at - base[axis];
        SetPlacement(axis, position, extent);
    }
}
}
