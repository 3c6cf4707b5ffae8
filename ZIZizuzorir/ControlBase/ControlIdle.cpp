// The idle step of a control: the timed scroll of each axis (a drag near an edge, a fling), the
// size animations that grow or shrink an axis, and the children waiting to be detached. Each
// running activity holds one idle request and releases it when it ends.
//
// Ticks are the application's 32-bit millisecond clock, which wraps: they are compared by
// their unsigned difference only.
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"

#include <cmath>

namespace VX
{
namespace
{
// A fling keeps its speed this long after the release before it slows down.
constexpr uint32_t kFlingFullSpeedTicks = 1000;

double ApplicationTime()
{
    return GetControlEnvironment().GetTime();
}

uint32_t ApplicationTick()
{
    return GetControlEnvironment().GetTimeMilliseconds();
}

bool IsAxis(int32_t axis)
{
    return axis == 0 || axis == 1;
}

double& Along(PointT<double>& point, int32_t axis)
{
    return axis == 0 ? point.x : point.y;
}
}

int32_t LControl::IdleStep(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&, int32_t)
{
    RCPtr<LControl> self(this); // a step may close the control
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        StepSmoothScroll(axis);
        StepSizeAnimation(axis);
    }
    RemoveDeferredChildren();
    OnIdle();
    return 0;
}

HRESULT LControl::StartSmoothScroll(int32_t axis, double speed, double maximum, double minimum,
                                    const RCPtr<LControl>& tracking)
{
    if (!IsAxis(axis))
        return E_INVALIDARG;
    SmoothScroll& scroll = mSmoothScroll[axis];
    scroll.speed = speed;
    scroll.maximum = maximum;
    scroll.minimum = minimum;
    scroll.tracking = tracking;
    if (!scroll.running)
    {
        scroll.running = true;
        scroll.lastTime = ApplicationTime();
        EnableIdleNotification();
    }
    return S_OK;
}

HRESULT LControl::StopSmoothScroll(int32_t axis)
{
    if (!IsAxis(axis))
        return E_INVALIDARG;
    SmoothScroll& scroll = mSmoothScroll[axis];
    scroll.tracking = nullptr;
    if (!scroll.running)
        return S_FALSE;
    scroll.running = false;
    scroll.decelerating = false;
    DisableIdleNotification();
    return S_OK;
}

void LControl::StepSmoothScroll(int32_t axis)
{
    SmoothScroll& scroll = mSmoothScroll[axis];
    if (!scroll.running)
        return;
    double now = ApplicationTime();
    double elapsed = now - scroll.lastTime;
    // The time moves on also when the step rounds to 0: a speed below one unit per step
    // interval never moves the offset.
    double step = std::round(elapsed * scroll.speed);
    scroll.lastTime = now;
    if (step != 0)
    {
        PointT<double> offset = mScrollOffset;
        double& value = Along(offset, axis);
        value += step;
        if (value < scroll.minimum)
            value = scroll.minimum;
        else if (value > scroll.maximum)
            value = scroll.maximum;
        SetScrollOffset(offset);
        // The dragged control stays under the pointer while the content moves beneath it.
        RCPtr<LControl> tracking = scroll.tracking;
        RCPtr<IControlWindow> window = GetControlWindow();
        if (tracking && window)
        {
            PointT<int32_t> cursor = window->GetCursorPosition();
            PointT<int32_t> origin = tracking->GetWindowOrigin().Round();
            tracking->UpdateDrag(LPointWithModifiersParam::Create({cursor.x - origin.x, cursor.y - origin.y},
                                                                  window->GetModifierKeys(), 0));
        }
    }
    if (!scroll.running || !scroll.decelerating || ApplicationTick() - mFlingReleaseTime <= kFlingFullSpeedTicks)
        return;
    double decrement = std::round(elapsed * mDeceleration);
    if (scroll.speed > 0 && scroll.speed > decrement)
        scroll.speed -= decrement;
    else if (scroll.speed < 0 && scroll.speed < -decrement)
        scroll.speed += decrement;
    else
        StopSmoothScroll(axis);
}

HRESULT LControl::StartExpandAnimation(int32_t axis)
{
    return StartSizeAnimation(axis, /*expanding*/ true);
}

HRESULT LControl::StartCollapseAnimation(int32_t axis)
{
    return StartSizeAnimation(axis, /*expanding*/ false);
}

HRESULT LControl::StartSizeAnimation(int32_t axis, bool expanding)
{
    if (expanding ? IsExpanding(axis) : IsCollapsing(axis))
        return S_FALSE;
    if (!IsAxis(axis) || !mLayout)
        return E_FAIL;
    LayoutAxis& records = mLayout->mAxes[axis];
    // Growing stops at an absolute maximum; shrinking at a minimum that follows nothing else.
    bool limited = expanding ? !records.maximum.named && records.maximum.absOffset != 0 : !records.minimum.named;
    if (records.size.reference != kSizeSelf || !limited)
        return E_FAIL;
    records.size.absOffset = std::trunc(axis == 0 ? mRect.width : mRect.height);
    SizeAnimation& animation = mSizeAnimation[axis];
    // Turning an animation round keeps its request: one request per running animation, which
    // the step releases when it ends.
    bool running = animation.expanding || animation.collapsing;
    animation.expanding = expanding;
    animation.collapsing = !expanding;
    animation.tick = ApplicationTick();
    if (!running)
        EnableIdleNotification();
    return S_OK;
}

void LControl::StepSizeAnimation(int32_t axis)
{
    SizeAnimation& animation = mSizeAnimation[axis];
    if ((!animation.expanding && !animation.collapsing) || !mLayout)
        return;
    uint32_t tick = ApplicationTick();
    int32_t elapsed = static_cast<int32_t>(tick - animation.tick);
    if (elapsed <= 0)
        return;
    animation.tick = tick;
    double& size = mLayout->mAxes[axis].size.absOffset;
    size = animation.expanding ? size + elapsed : std::max(0.0, size - elapsed);
    // The size stops changing at the maximum (growing) or at the minimum or 0 (shrinking).
    if (UpdateLayoutRect() == S_FALSE)
    {
        animation.expanding = false;
        animation.collapsing = false;
        DisableIdleNotification();
    }
}
}
