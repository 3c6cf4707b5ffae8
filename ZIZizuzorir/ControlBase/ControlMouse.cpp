// Mouse input of a control: which controls may react, how a press asks for the focus and takes
// the capture, how a press turns into a click or a drag, and how wheel steps travel up the tree.
// Every event is told to the control's listeners before the operation returns.
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace VX
{
namespace
{
// The drag mode that scrolls the content with the pointer and flings it on a fast release:
// released less than kFlingLatestMove ticks after the last move at kFlingMinimumSpeed units per
// second or more.
constexpr int32_t kFlingDragMode = 6;
constexpr uint32_t kFlingLatestMove = 100;
constexpr double kFlingMinimumSpeed = 1000.0;

uint32_t ApplicationTick()
{
    return GetControlEnvironment().GetTimeMilliseconds();
}

// The control, or one of its ancestors, may be drawn outside its parent.
bool MayStickOut(const LControl* control)
{
    for (; control; control = control->GetParent().Get())
        if (control->GetLayout() && !control->GetLayout()->mClip)
            return true;
    return false;
}
}

void LControl::TakeOrPassFocusRequest()
{
    if (IsFocusable() && (!mParent || mFocusBoundary || !mParent->IsNotFocusable(/*withAncestors*/ true)))
        SetFocus(true);
    else if (mParent)
        mParent->RequestFocus(RCPtr<LControl>(this));
}

int32_t LControl::RequestFocus(const RCPtr<LControl>&)
{
    RCPtr<LControl> self(this);
    TakeOrPassFocusRequest();
    return S_OK;
}

int32_t LControl::MouseDown(const RCPtr<LMouseButtonParam>& param)
{
    if (!param || LMouseButtonParam::ButtonIndex(param->button) < 0)
        return E_INVALIDARG;
    RCPtr<LControl> self(this); // a listener may drop the last other handle
    if (!mCaptured)
    {
        if (!IsUsable())
            return S_FALSE;
        TakeOrPassFocusRequest();
    }
    switch (param->button)
    {
    case 1:
        mLastLeftDown = param;
        OnLeftMouseDown(param);
        break;
    case 2:
        OnMiddleMouseDown(param);
        break;
    default:
        OnRightMouseDown(param);
        break;
    }
    Distribute(LNotification::Create(u"NID_MOUSE_DOWN", param));
    if (!mCaptured)
        BeginCapture(param->button, param->x, param->y);
    return S_OK;
}

int32_t LControl::MouseMove(const RCPtr<LPointWithModifiersParam>& param)
{
    if (!param)
        return E_INVALIDARG;
    RCPtr<LControl> self(this);
    mLatestMoveTime = ApplicationTick();
    if (std::any_of(std::begin(mPressed), std::end(mPressed), [](bool pressed) { return pressed; }))
    {
        PointT<int32_t> press = PointT<double>{mPressPoint.x - mRect.x, mPressPoint.y - mRect.y}.Round();
        int64_t distance = std::max(std::llabs(int64_t(param->x) - press.x), std::llabs(int64_t(param->y) - press.y));
        if (distance >= mDragThreshold)
        {
            // The listeners see the pointer leave the press point first. The press point is
            // below any threshold of at least 1, so this does not nest further; a threshold of 0
            // left no press pending. The replay takes no time: the drag's first step measures
            // its velocity from the move before it, not from the replay.
            uint32_t previousMove = mLastMoveTime;
            if (RCPtr<LPointWithModifiersParam> start =
                    LPointWithModifiersParam::Create(press, param->modifiers, param->detail))
                MouseMove(start);
            mLastMoveTime = previousMove;
            // One drag only, of the first button held: the other presses can no longer be clicks.
            int32_t first = int32_t(std::find(std::begin(mPressed), std::end(mPressed), true) - std::begin(mPressed));
            if (first < 3)
                mDragging[first] = true;
            std::fill(std::begin(mPressed), std::end(mPressed), false);
            CheckConditions();
        }
    }
    OnMouseMove(param);
    Distribute(LNotification::Create(u"NID_MOUSE_MOVE", param));
    if (mDragging[0] && mDragMode != 0)
        UpdateDrag(param);
    mLastMoveTime = mLatestMoveTime;
    return S_OK;
}

int32_t LControl::MouseUp(const RCPtr<LMouseButtonParam>& param)
{
    int32_t index = param ? LMouseButtonParam::ButtonIndex(param->button) : -1;
    if (index < 0)
        return E_INVALIDARG;
    RCPtr<LControl> self(this);
    if (!mCaptured && !IsUsable())
        return S_FALSE;
    switch (param->button)
    {
    case 1:
        OnLeftMouseUp(param);
        break;
    case 2:
        OnMiddleMouseUp(param);
        break;
    default:
        OnRightMouseUp(param);
        break;
    }
    // A drag ends in a click only when it moved nothing, and only over the control.
    bool click = (mPressed[index] || (mDragging[index] && mDragMode == 0)) && mHover;
    if (index == 0 && mDragging[0] && mDragMode == kFlingDragMode)
        Fling();
    Distribute(LNotification::Create(u"NID_MOUSE_UP", param));
    if (mCaptured && param->heldButtons == 0)
        ReleaseCapture();
    if (click && IsEnabled(/*withAncestors*/ false) && (!mParent || mParent->IsEnabled(/*withAncestors*/ true)))
        OnClick(param);
    return S_OK;
}

void LControl::Fling()
{
    mFlingReleaseTime = ApplicationTick();
    // Unsigned: the tick wraps after 2^32 milliseconds.
    if (uint32_t(mFlingReleaseTime - mLastMoveTime) >= kFlingLatestMove)
        return;
    RectT<double> area = GetVisibleArea(this);
    const bool scrolls[2] = {mDragFlags == 1 || mDragFlags == 3, mDragFlags == 2 || mDragFlags == 3};
    const double velocity[2] = {mDragVelocity.x, mDragVelocity.y};
    const double extent[2] = {area.width, area.height};
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        if (!scrolls[axis] || std::fabs(velocity[axis]) < kFlingMinimumSpeed)
            continue;
        StartSmoothScroll(axis, velocity[axis], extent[axis], 0.0, nullptr);
        mSmoothScroll[axis].decelerating = true;
    }
}

int32_t LControl::DispatchMouseWheel(const RCPtr<LPointWithModifiersParam>& wheel)
{
    if (!wheel)
        return -1;
    bool horizontal = wheel->detail != 0 && wheel->detail != 1;
    RCPtr<LControl> current(this);
    RCPtrArray<LControl> asked;
    int32_t result = S_FALSE;
    while (current)
    {
        result = horizontal ? current->OnMouseHWheel(wheel) : current->OnMouseWheel(wheel);
        if (result != S_FALSE)
            break;
        if (!MayStickOut(current.Get()))
        {
            current = current->mParent;
            continue;
        }
        // What lies under the point once every control asked so far is passed over: never one
        // of those, so the walk ends.
        asked.Add(current);
        for (uint32_t i = 0; i < asked.GetCount(); ++i)
            (*asked.GetAt(i))->mIgnoresPointer = true;
        RCPtr<IControlWindow> window = current->GetControlWindow();
        RCPtr<LControl> found;
        if (window)
        {
            PointT<int32_t> local;
            window->GetControlAtPoint(found, {wheel->x, wheel->y}, local, /*updateHover*/ true);
        }
        for (uint32_t i = 0; i < asked.GetCount(); ++i)
            (*asked.GetAt(i))->mIgnoresPointer = false;
        current = found;
    }
    return result;
}
}
