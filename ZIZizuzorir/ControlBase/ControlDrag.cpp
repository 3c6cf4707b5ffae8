// Dragging a control with the left button. The drag mode chooses what a drag does: move the
// control inside its parent (1 to 3; mode 1 over drop targets), resize it by its edges (4, 5)
// or scroll its own content with the pointer (6 and above). Near the visible edges of the
// parent (modes 3 and 5) or of a drop target that asks for it (mode 1) the content scrolls
// on its own, run by the scrolling control's idle step, which keeps the dragged control
// under the pointer.
//
// The condition check starts a drag (ApplyDragPlacement) and ends it (EndDrag); every pointer
// move while left dragging is one UpdateDrag.
#include "ZIZizuzorir/Application/NamedCursors.h"
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"

#include <algorithm>
#include <cmath>

namespace VX
{
namespace
{
// Drag flags.
constexpr int32_t kFollowX = 0x1;
constexpr int32_t kFollowY = 0x2;
constexpr int32_t kRightEdge = 0x4;
constexpr int32_t kLeftEdge = 0x8;
constexpr int32_t kTopEdge = 0x10;
constexpr int32_t kBottomEdge = 0x20;
// The flags that let the parent scroll along each axis.
constexpr int32_t kAxisFlags[2] = {kFollowX | kRightEdge | kLeftEdge, kFollowY | kTopEdge | kBottomEdge};
// Directions a drop target scrolls in.
constexpr int32_t kScrollsRight = 0x4;
constexpr int32_t kScrollsLeft = 0x8;
constexpr int32_t kScrollsUp = 0x10;
constexpr int32_t kScrollsDown = 0x20;

// The width of the band along a visible edge in which a drag scrolls.
constexpr double kEdgeBand = 30;
// Units per second of auto-scroll for each unit the pointer entered the band.
constexpr double kScrollPerUnit = 15;
constexpr int32_t kFlingMode = 6;

double Along(const PointT<double>& point, int32_t axis)
{
    return axis == 0 ? point.x : point.y;
}

double& Along(PointT<double>& point, int32_t axis)
{
    return axis == 0 ? point.x : point.y;
}

double Near(const RectT<double>& rect, int32_t axis)
{
    return axis == 0 ? rect.x : rect.y;
}

double Far(const RectT<double>& rect, int32_t axis)
{
    return axis == 0 ? rect.x + rect.width : rect.y + rect.height;
}

// Toward zero to a 32-bit integer.
double Trunc32(double value)
{
    return std::trunc(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
}

void ShowNamedCursor(const RCPtr<IControlWindow>& window, const WCHAR* name)
{
    if (window)
        window->SetCursor(GetControlEnvironment().GetNamedCursor(name));
}
}

void LControl::ApplyDragPlacement()
{
    if (mDragging[0])
    {
        mDragStart.size = {mRect.width, mRect.height};
        mDragStart.parentScroll = mParent ? mParent->mScrollOffset : PointT<double>{};
        if (mDragMode == 1)
        {
            // Over drop targets the control is drawn above everything, at a place that
            // stays under the pointer however its parent scrolls.
            mDropTarget = nullptr;
            mDragStart.clipped = !mLayout || mLayout->mClip;
            SetClipToParent(false);
            for (int32_t axis = 0; axis < 2; ++axis)
            {
                LayoutPosition position;
                LayoutSize size;
                GetPlacement(axis, position, size);
                mDragStart.docked[axis] = position.docked;
                if (position.docked)
                    continue;
                position.docked = true;
                position.absOffset = (axis == 0 ? mRect.x : mRect.y) - Along(mDragStart.parentScroll, axis);
                SetPlacement(axis, position, size);
            }
        }
    }
    RecordDragStart();
}

void LControl::BeginDrag()
{
    mPressPoint.x += mDragOffset.x;
    mPressPoint.y += mDragOffset.y;
    // The new anchor is where the latest step left the control: no delta from it yet.
    mDragOffset = {0, 0};
    mDragStart.size = {mRect.width, mRect.height};
    mDragStart.parentScroll = mParent ? mParent->mScrollOffset : PointT<double>{};
    RecordDragStart();
}

void LControl::RecordDragStart()
{
    if (!mLayout)
        return;
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        mDragStart.positionOffset[axis] = mLayout->mAxes[axis].position.absOffset;
        mDragStart.sizeOffset[axis] = mLayout->mAxes[axis].size.absOffset;
    }
}

void LControl::UpdateDrag(const RCPtr<LPointWithModifiersParam>& event)
{
    // A control without a parent has nothing to be dragged in.
    if (!event || !mParent)
        return;
    RCPtr<LControl> self(this); // hooks and scrolling may drop the last other handle
    PointT<double> point{double(event->x), double(event->y)};
    PointT<double> delta{mRect.x + point.x - mPressPoint.x, mRect.y + point.y - mPressPoint.y};
    PointT<double> origin = GetWindowOrigin();
    PointT<double> windowPoint{origin.x + point.x, origin.y + point.y};
    DragScroll scroll;
    if (mDragMode == 1)
    {
        mDragOffset = delta;
        PlaceByDrag(delta);
        UpdateDropTarget(windowPoint, scroll);
    }
    else if (mDragMode < kFlingMode)
    {
        delta = LimitDragDelta(delta, point, scroll);
        mDragOffset = delta;
        PlaceByDrag(delta);
    }
    else
    {
        ScrollByDrag(delta);
    }
    // The parent, or the drop target, scrolls where the pointer asks for it and stops
    // elsewhere.
    RCPtr<LControl> scroller = mDragMode == 1 ? mDropTarget : mParent;
    if (scroller)
    {
        RectT<double> area = scroller->GetVisibleArea(this);
        for (int32_t axis = 0; axis < 2; ++axis)
        {
            int32_t direction = scroll.direction[axis];
            if (direction == 0)
            {
                scroller->StopSmoothScroll(axis);
                continue;
            }
            double speed = (scroll.distance[axis] + 1) * kScrollPerUnit * direction;
            scroller->StartSmoothScroll(axis, speed, Far(area, axis), Near(area, axis), self);
        }
    }
    OnDragUpdated(event);
}

PointT<double> LControl::LimitDragDelta(PointT<double> delta, const PointT<double>& point, DragScroll& scroll)
{
    RectT<double> visible = mParent->GetClientRect();
    visible.x += mParent->mScrollOffset.x;
    visible.y += mParent->mScrollOffset.y;
    RectT<double> bounds = visible;
    GetDragBounds(bounds);
    // The press point moved by the delta stays within the bounds.
    double minimum[2], maximum[2];
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        minimum[axis] = Near(bounds, axis) - Along(mPressPoint, axis);
        maximum[axis] = Far(bounds, axis) - Along(mPressPoint, axis);
    }
    // An edge dragged over the opposite one leaves the control 1 unit wide (high).
    if (mDragMode == 4 || mDragMode == 5)
    {
        const double size[2] = {mDragStart.size.x, mDragStart.size.y};
        const int32_t growing[2] = {kRightEdge, kBottomEdge};
        const int32_t moving[2] = {kLeftEdge, kTopEdge};
        for (int32_t axis = 0; axis < 2; ++axis)
        {
            if ((mDragFlags & growing[axis]) && minimum[axis] <= -size[axis])
                minimum[axis] = 1 - size[axis];
            else if (!(mDragFlags & growing[axis]) && (mDragFlags & moving[axis]) && maximum[axis] >= size[axis])
                maximum[axis] = size[axis] - 1;
        }
    }
    if (mDragMode == 3 || mDragMode == 5)
    {
        PointT<double> inParent = mParent->MapPointFromControl(this, point);
        for (int32_t axis = 0; axis < 2; ++axis)
        {
            double pointer = Along(inParent, axis) + Along(mParent->mScrollOffset, axis);
            double press = Along(mPressPoint, axis);
            double d = Along(delta, axis);
            double visibleNear = Near(visible, axis), visibleFar = Far(visible, axis);
            // Bounds that reach beyond the visible part narrow the band on that side.
            if (pointer > visibleNear + 0.5 * (visibleFar - visibleNear))
            {
                double margin =
                    std::clamp(Trunc32(visibleFar) - Trunc32(Far(bounds, axis)) + kEdgeBand, 0.0, kEdgeBand);
                double edge = (visibleFar - press) - margin;
                if (d >= edge && (mDragFlags & kAxisFlags[axis]))
                {
                    scroll.direction[axis] = 1;
                    scroll.distance[axis] = d - edge;
                }
            }
            else
            {
                double margin =
                    std::clamp(kEdgeBand - Trunc32(Trunc32(visibleNear) - Near(bounds, axis)), 0.0, kEdgeBand);
                double edge = (visibleNear - press) + margin;
                if (d <= edge && (mDragFlags & kAxisFlags[axis]))
                {
                    scroll.direction[axis] = -1;
                    scroll.distance[axis] = edge - d;
                }
            }
        }
    }
    // A pointer held back by a limit stops the scroll of that axis.
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        double& d = Along(delta, axis);
        if (d < minimum[axis] || d > maximum[axis])
        {
            d = std::clamp(d, minimum[axis], std::max(minimum[axis], maximum[axis]));
            scroll.direction[axis] = 0;
        }
    }
    return delta;
}

void LControl::PlaceByDrag(const PointT<double>& delta)
{
    PointT<double> scrolled;
    if (mParent)
        scrolled = {mParent->mScrollOffset.x - mDragStart.parentScroll.x,
                    mParent->mScrollOffset.y - mDragStart.parentScroll.y};
    const int32_t follow[2] = {kFollowX, kFollowY};
    const int32_t growing[2] = {kRightEdge, kBottomEdge};
    const int32_t moving[2] = {kLeftEdge, kTopEdge};
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        LayoutPosition position;
        LayoutSize size;
        bool resizes = mDragMode == 4 || mDragMode == 5;
        int32_t flags = resizes ? growing[axis] | moving[axis] : follow[axis];
        if (!(mDragFlags & flags) || GetPlacement(axis, position, size) < 0)
            continue;
        double d = Along(delta, axis);
        // A docked position stays put while the parent scrolls: the scroll since the start is
        // taken back out.
        double k = position.docked ? Along(scrolled, axis) : 0;
        if (!resizes)
        {
            position.absOffset = d + mDragStart.positionOffset[axis] - k;
        }
        else if (mDragFlags & growing[axis])
        {
            size.absOffset = d + mDragStart.sizeOffset[axis];
        }
        else
        {
            position.absOffset = d + mDragStart.positionOffset[axis] - k;
            size.absOffset = mDragStart.sizeOffset[axis] - d;
        }
        SetPlacement(axis, position, size);
    }
}

void LControl::ScrollByDrag(const PointT<double>& delta)
{
    RectT<double> area = mParent->GetVisibleArea(this);
    // Signed: a move time older than the press gives no step.
    int32_t ticks = static_cast<int32_t>(mLatestMoveTime - mLastMoveTime);
    if (ticks <= 0)
        return;
    double seconds = ticks / 1000.0;
    PointT<double> offset = mScrollOffset;
    bool scrolls = false;
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        // The content follows the pointer: it scrolls against the pointer's movement.
        double d = Along(mDragOffset, axis) - Along(delta, axis);
        double velocity = d / seconds;
        double& stored = Along(mDragVelocity, axis);
        if (stored != 0 && seconds < 0.2)
            velocity = 0.5 * velocity + 0.5 * stored;
        stored = velocity;
        int32_t axes = axis == 0 ? 1 : 2;
        if ((mDragFlags == axes || mDragFlags == 3) && d != 0)
        {
            double& value = Along(offset, axis);
            value += d;
            if (value < Near(area, axis))
                value = Near(area, axis);
            else if (value > Far(area, axis))
                value = Far(area, axis);
            scrolls = true;
        }
    }
    if (scrolls)
        SetScrollOffset(offset);
    mDragOffset = delta;
}

void LControl::UpdateDropTarget(const PointT<double>& windowPoint, DragScroll& scroll)
{
    RCPtr<LControl> self(this);
    RCPtr<IControlWindow> window = GetControlWindow();
    RCPtr<LControl> found;
    PointT<int32_t> local;
    if (window)
    {
        mIgnoresPointer = true;
        window->GetControlAtPoint(found, windowPoint.Round(), local, /*updateHover*/ false);
        mIgnoresPointer = false;
    }
    RCPtr<LControl> target;
    PointT<double> targetPoint{double(local.x), double(local.y)};
    if (found)
    {
        target = found->FindDropTarget(self, windowPoint);
        if (target && target.Get() != found.Get())
            targetPoint = target->MapPointFromControl(found.Get(), targetPoint);
    }
    if (target.Get() != mDropTarget.Get())
    {
        if (RCPtr<LControl> old = mDropTarget)
        {
            old->StopSmoothScroll(0);
            old->StopSmoothScroll(1);
            old->OnDragLeave(self);
        }
        mDropTarget = target;
        if (target)
        {
            ShowNamedCursor(window, UI_CURSOR_DROP_MOVE);
            target->OnDragEnter(self);
        }
    }
    target = mDropTarget; // the hooks may have changed it
    if (!target)
    {
        ShowNamedCursor(window, UI_CURSOR_NO_DROP);
        return;
    }
    target->OnDragOver(self, windowPoint);
    int32_t directions = target->GetDropScrollDirections(self);
    if (directions == 0)
        return;
    // The pointer and the target's visible band in its content frame.
    RectT<double> client = target->GetLookClientRect(-1);
    const int32_t towardsFar[2] = {kScrollsRight, kScrollsDown};
    const int32_t towardsNear[2] = {kScrollsLeft, kScrollsUp};
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        double start = Along(target->mScrollOffset, axis);
        double end = start + (axis == 0 ? client.width : client.height);
        double pointer = std::clamp(Along(targetPoint, axis) + start - Near(client, axis), -kIntegerDoubleLimit,
                                    kIntegerDoubleLimit);
        if (pointer >= end - kEdgeBand)
        {
            if (directions & towardsFar[axis])
            {
                scroll.direction[axis] = 1;
                scroll.distance[axis] = pointer - (end - kEdgeBand);
            }
        }
        else if (pointer <= start + kEdgeBand && (directions & towardsNear[axis]))
        {
            scroll.direction[axis] = -1;
            scroll.distance[axis] = start + kEdgeBand - pointer;
        }
    }
}

void LControl::EndDrag()
{
    RCPtr<LControl> self(this);
    if (mDragMode != 1)
    {
        if (mParent)
        {
            mParent->StopSmoothScroll(0);
            mParent->StopSmoothScroll(1);
        }
        return;
    }
    ShowNamedCursor(GetControlWindow(), UI_CURSOR_ARROW);
    if (mDragStart.clipped)
        SetClipToParent(true);
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        LayoutPosition position;
        LayoutSize size;
        if (mDragStart.docked[axis] || GetPlacement(axis, position, size) < 0)
            continue;
        position.docked = false;
        if (mParent)
            position.absOffset += Along(mParent->mScrollOffset, axis);
        SetPlacement(axis, position, size);
    }
    if (RCPtr<LControl> target = mDropTarget)
    {
        target->StopSmoothScroll(0);
        target->StopSmoothScroll(1);
        target->OnDrop(self);
        target->OnDragLeave(self);
        mDropTarget = nullptr;
    }
}
}
