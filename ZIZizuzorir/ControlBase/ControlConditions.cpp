// A control's interaction state summed up in its condition mask: the one routine that
// re-evaluates it and distributes what changed, the start and end of a mouse capture, and the
// setters of the enabled, visible, highlighted and cursor state.
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"

#include <algorithm>

namespace VX
{
namespace
{
// The notifications of single conditions, in the order they are distributed, with the bits
// whose change each reports.
struct ConditionNotification
{
    uint32_t bits;
    const WCHAR* name;
};
constexpr ConditionNotification kConditionNotifications[] = {
    {kHasFocus, u"NID_HAS_FOCUS_CONDITION_CHANGE"},       {kContainsFocus, u"NID_CONTAINS_FOCUS_CONDITION_CHANGE"},
    {kHoverOrHighlighted, u"NID_HOVER_CONDITION_CHANGE"}, {kCaptured, u"NID_CAPTURE_CONDITION_CHANGE"},
    {0x10 | 0x80, u"NID_LEFT_DRAG_CONDITION_CHANGE"},     {0x20 | 0x100, u"NID_MIDDLE_DRAG_CONDITION_CHANGE"},
    {0x40 | 0x200, u"NID_RIGHT_DRAG_CONDITION_CHANGE"},   {kEnabled, u"NID_ENABLED_CONDITION_CHANGE"},
    {kDisplayed, u"NID_VISIBLITY_CONDITION_CHANGE"},
};

// Points far out stay within what a double holds exactly.
double Clamped(int32_t value)
{
    constexpr double kLimit = 4503599627370496.0; // 2^52
    return std::clamp(static_cast<double>(value), -kLimit, kLimit);
}
}

bool LControl::IsUsable() const
{
    return IsDisplayed(1) && IsEnabled(/*withAncestors*/ false) && (!mParent || mParent->IsEnabled(true));
}

uint32_t LControl::GetConditions() const
{
    uint32_t mask = 0;
    if (mHasFocus)
        mask |= kHasFocus;
    if (mContainsFocus)
        mask |= kContainsFocus;
    if (mHover)
        mask |= kHover;
    if (mCaptured)
        mask |= kCaptured;
    for (int32_t i = 0; i < 3; ++i)
    {
        if (mPressed[i])
            mask |= kLeftPressed << i;
        if (mDragging[i])
            mask |= kLeftDragging << i;
    }
    if (IsEnabled(false) && (!mParent || mParent->IsEnabled(true)))
        mask |= kEnabled;
    if (IsDisplayed(1))
        mask |= kDisplayed;
    if (mHover || mHighlighted)
        mask |= kHoverOrHighlighted;
    return mask;
}

void LControl::CheckConditions()
{
    RCPtr<LControl> self(this); // a listener may drop the last other handle
    uint32_t mask = GetConditions();
    if (!mConditionsParam || mask == mConditionsParam->current)
        return;
    mConditionsParam->previous = mConditionsParam->current;
    mConditionsParam->current = mask;
    mConditionsParam->point = mPressPoint;
    uint32_t previous = mConditionsParam->previous;
    uint32_t changed = previous ^ mask;
    auto set = [&](uint32_t bit) { return (changed & bit) && (mask & bit); };
    auto cleared = [&](uint32_t bit) { return (changed & bit) && !(mask & bit); };
    if (mCursor)
    {
        RCPtr<IControlWindow> window = GetControlWindow();
        if (set(kHover) && !mCaptured)
            mReplacedCursor = ApplyCursor();
        if (window && ((cleared(kHover) && !mCaptured) || (cleared(kCaptured) && !mHover)))
            window->SetCursor(mReplacedCursor);
    }
    if (mDragMode != 0 && cleared(kLeftDragging))
        EndDrag();
    UpdateConditions(mConditionsParam);
    Distribute(LNotification::Create(u"NID_CONDITION_CHANGE", mConditionsParam));
    for (const ConditionNotification& entry : kConditionNotifications)
        if (changed & entry.bits)
            Distribute(LNotification::Create(entry.name, mConditionsParam));
    // The mode read now: the condition hook of a control class may have set it for this drag.
    if (mDragMode != 0 && set(kLeftDragging))
        ApplyDragPlacement();
    // The hover moves to the control now under the pointer when this one stopped taking it.
    if ((mHover && (changed & kDisplayed) && !IsDisplayed(1) && !mCaptured) || (cleared(kCaptured) && !mHover))
        if (RCPtr<IControlWindow> window = GetControlWindow())
        {
            RCPtr<LControl> found;
            PointT<int32_t> local;
            window->GetControlAtPoint(found, window->GetCursorPosition(), local, /*updateHover*/ true);
        }
    // The children's enabled and displayed bits follow this control's.
    if (changed & (kEnabled | kDisplayed))
        for (uint32_t i = mChildren.GetCount(); i-- > 0;)
            RCPtr<LControl>(mChildren.GetAt(i))->CheckConditions();
}

int32_t LControl::BeginCapture(int32_t button, int32_t x, int32_t y)
{
    if (!IsUsable() || mCaptured)
        return S_FALSE;
    RCPtr<IControlWindow> window = GetControlWindow();
    int32_t index = LMouseButtonParam::ButtonIndex(button);
    if (button != 0)
    {
        if (index < 0 || !window || !(window->GetMouseButtons() & static_cast<uint32_t>(button)))
            return S_FALSE;
        mPressPoint = {mRect.x + Clamped(x), mRect.y + Clamped(y)};
        mDragOffset = {0, 0};
    }
    // A press that catches a running scroll (a fling) stops it and takes the content at once.
    bool caughtScroll = false;
    for (int32_t axis = 0; axis < 2; ++axis)
        caughtScroll = StopSmoothScroll(axis) == S_OK || caughtScroll;
    mCaptured = true;
    mPressTime = GetControlEnvironment().GetTimeMilliseconds();
    mLastMoveTime = mPressTime;
    mDragVelocity = {0, 0};
    if (window)
        window->SetCapture(RCPtr<LControl>(this));
    if (button == 0)
    {
        CheckConditions();
        return S_OK;
    }
    mPressed[index] = true;
    if (button == 1)
        mDragMode = 0;
    CheckConditions();
    // A threshold of 0 makes every press a drag at once, and so does a left press that caught
    // a scroll.
    if (mDragThreshold != 0 && !(caughtScroll && button == 1))
        return S_OK;
    mPressed[index] = false;
    mDragging[index] = true;
    CheckConditions();
    if (mDragging[0] && mDragMode != 0)
        UpdateDrag(LPointWithModifiersParam::Create({x, y}, 0, 0));
    return S_OK;
}

int32_t LControl::ReleaseCapture()
{
    if (!mCaptured)
        return S_FALSE;
    mCaptured = false;
    std::fill(std::begin(mPressed), std::end(mPressed), false);
    std::fill(std::begin(mDragging), std::end(mDragging), false);
    HRESULT result = S_OK;
    if (RCPtr<IControlWindow> window = GetControlWindow())
        result = window->ReleaseCapture();
    CheckConditions();
    mLastLeftDown = nullptr;
    return result;
}

int32_t LControl::MouseEnter()
{
    mHover = true;
    CheckConditions();
    return 0;
}

int32_t LControl::MouseLeave()
{
    mHover = false;
    CheckConditions();
    return 0;
}

HRESULT LControl::SetEnabled(bool enabled)
{
    if (!mLayout || mLayout->mEnabled == enabled)
        return S_FALSE;
    RCPtr<LControl> self(this);
    mLayout->mEnabled = enabled;
    if (!enabled && HasOrContainsFocus() && mParent)
        mParent->SetFocus(true);
    if ((CanReceiveFocus() || CanTakeFocus()) && mParent && mParent->mHasFocus)
        SetFocus(true);
    CheckConditions();
    InvalidateAll();
    InvalidateUnclippedAreas();
    return S_OK;
}

HRESULT LControl::SetVisible(bool visible)
{
    if (!mLayout || mLayout->mVisible == visible)
        return S_FALSE;
    RCPtr<LControl> self(this);
    if (!visible)
    {
        // While it is still shown: a hidden control invalidates nothing.
        InvalidateAll();
        InvalidateUnclippedAreas();
        mLayout->mVisible = false;
        if (HasOrContainsFocus() && mParent)
            mParent->SetFocus(true);
    }
    else
    {
        mLayout->mVisible = true;
        if ((CanReceiveFocus() || CanTakeFocus()) && mParent && mParent->mHasFocus)
            SetFocus(true);
        InvalidateAll();
        InvalidateUnclippedAreas();
    }
    CheckConditions();
    return S_OK;
}

void LControl::SetHighlighted(bool highlighted)
{
    if (mHighlighted == highlighted)
        return;
    mHighlighted = highlighted;
    CheckConditions();
}

void LControl::SetCursor(HCURSOR cursor)
{
    if (cursor == mCursor)
        return;
    HCURSOR previous = mCursor;
    mCursor = cursor;
    if (!mHover)
        return;
    HCURSOR replaced = ApplyCursor();
    if (!previous)
        mReplacedCursor = replaced;
}

HCURSOR LControl::ApplyCursor()
{
    RCPtr<IControlWindow> window = GetControlWindow();
    return window ? window->SetCursor(mCursor) : nullptr;
}
}
