/*
 * Turns a drag of the bar into a new size for the sibling its position refers to.
 * ApplyDragPlacement pins the bar to a client coordinate, saves the offsets it replaces and
 * computes the limits that GetDragBounds hands out; OnDragUpdated then resizes the target and
 * EndDrag puts the sibling reference back. The last two skip their own work without mTarget.
 * WindowSized uses the same ComputeBounds to correct the boundary after a resize.
 */
#include "ZIZizuzorir/Controls/Splitter.h"

#include "ZIZizuzorir/Application/NamedCursors.h"
#include "ZIZizuzorir/ControlBase/LayoutPlacement.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"

#include <algorithm>
#include <cmath>

namespace VX
{
namespace
{
// No bound: the largest double that still counts every whole unit.
constexpr double kUnbounded = 4503599627370496.0;
// A computed size closer than this to its clamped value is within its limits.
constexpr double kClampTolerance = 2.220446049250313e-15;

double Near(const RectT<double>& rect, int32_t axis)
{
    return axis == 0 ? rect.x : rect.y;
}

double Extent(const RectT<double>& rect, int32_t axis)
{
    return axis == 0 ? rect.width : rect.height;
}
}

LSplitterBase::LSplitterBase(const RCPtr<LControl>& parent, const StringW& name, int32_t orientation)
    : LControl(parent, name), mOrientation(orientation)
{
}

LSplitterBase::~LSplitterBase()
{
    mTarget = nullptr;
}

HRESULT LSplitterBase::Initialize()
{
    HRESULT result = LControl::Initialize();
    SetCursor(GetControlEnvironment().GetNamedCursor(mOrientation == 1 ? UI_CURSOR_SIZE_WE : UI_CURSOR_SIZE_NS));
    return result;
}

void LSplitterBase::UpdateConditions(const RCPtr<LConditionsParam>& record)
{
    const uint32_t previous = record->previous, current = record->current;
    // Only the changes into and out of dragging act here. EndDrag needs mTarget to restore the
    // placement, so it has to run before the target is dropped here.
    if ((current & kLeftDragging) && !(previous & kLeftDragging))
        SetDragMode(3, mOrientation == 1 ? 1 : 2);
    else if ((previous & kLeftDragging) && !(current & kLeftDragging))
        mTarget = nullptr;

    const bool focus = (current & kHasFocus) != 0, hover = (current & kHover) != 0;
    uint32_t look;
    if (!IsEnabled(true))
        look = 6;
    else if ((current & kCaptured) && (current & kLeftDragging))
        look = focus ? (hover ? 5 : 4) : (hover ? 2 : 1);
    else if (hover && !(current & kCaptured))
        look = focus ? 4 : 1;
    else
        look = focus ? 3 : 0;
    SetLookIndex(look);
}

bool LSplitterBase::IsTied(const LControl& sibling, float& rel) const
{
    LayoutPosition position;
    LayoutSize size;
    if (sibling.GetPlacement(GetAxis(), position, size) < 0)
        return false;
    // The size is tested first, so a sibling whose size and position both name the splitter
    // reports the size's relative offset. On false `rel` is left untouched.
    if (size.reference == kSizeSibling && size.referenceName == mName)
    {
        rel = size.relOffset;
        return true;
    }
    if (position.reference == kPositionSibling && position.referenceName == mName && size.reference != kSizeSelf)
    {
        rel = position.relOffset;
        return true;
    }
    return false;
}

LSplitterBase::Bounds LSplitterBase::ComputeBounds(const RCPtr<LControl>& target, double c, bool fresh)
{
    const int32_t axis = GetAxis();
    Bounds bounds{0, kUnbounded};
    if (target)
    {
        LayoutPosition position;
        LayoutSize size;
        target->GetPlacement(axis, position, size);
        const double targetSize = size.absOffset;
        // With c 200, a target size of 200, a minimum of 50 and a maximum of 300, the boundary may
        // go from 200 - 150 = 50 to 200 + 100 = 300. A maximum of 0 or less sets no limit.
        bounds.lower = std::max(bounds.lower, c - (targetSize - target->GetMinExtent(axis)));
        const double maximum = target->GetMaxExtent(axis);
        if (maximum > 0)
            bounds.upper = std::min(bounds.upper, c + (maximum - targetSize));
    }
    if (!mParent || !mLayout)
        return bounds;
    const int32_t order = mLayout->mLayoutOrder;
    ChildControlList& siblings = mParent->GetChildren();
    for (uint32_t i = 0; i < siblings.GetCount(); ++i)
    {
        RCPtr<LControl> sibling(siblings.GetAt(i));
        float rel = 0;
        // The splitter is among these children too; its own order equals `order`, so the
        // comparison leaves it out.
        if (!sibling || !sibling->GetLayout() || sibling->GetLayout()->mLayoutOrder <= order || !IsTied(*sibling, rel))
            continue;
        const double minimum = sibling->GetMinExtent(axis), maximum = sibling->GetMaxExtent(axis);
        double extent = Extent(sibling->GetRect(), axis);
        if (fresh)
        {
            RectT<double> computed;
            ComputeLayoutRect(sibling->GetLayout().Get(), mParent.Get(), {}, {}, {}, computed);
            extent = Extent(computed, axis);
            double clamped = std::max(extent, minimum);
            if (maximum > 0)
                clamped = std::min(clamped, maximum);
            // A sibling within its limits asks for no correction. One outside them keeps its
            // unclamped extent, so the bound computed below lies beyond c by the amount the
            // boundary must move.
            if (std::fabs(clamped - extent) < kClampTolerance)
                continue;
        }
        // A nonzero relative offset is taken as a sibling that shrinks when c grows, zero as one
        // that grows with it. With c 400, extent 300 and minimum 100, upper is 600; a fresh extent
        // of 80 gives 380, which moves the boundary back by 20.
        if (rel != 0)
        {
            bounds.upper = std::min(bounds.upper, c + (extent - minimum));
            if (maximum > 0)
                bounds.lower = std::max(bounds.lower, c - (maximum - extent));
        }
        else
        {
            bounds.lower = std::max(bounds.lower, c - (extent - minimum));
            if (maximum > 0)
                bounds.upper = std::min(bounds.upper, c + (maximum - extent));
        }
    }
    return bounds;
}

void LSplitterBase::ApplyDragPlacement()
{
    const int32_t axis = GetAxis();
    const double c = Near(mRect, axis);
    LayoutPosition position;
    LayoutSize size;
    GetPlacement(axis, position, size);
    mTarget =
        position.reference == kPositionSibling && mParent ? mParent->GetChildControl(position.referenceName) : nullptr;
    if (mTarget)
    {
        mSavedAbsOffset = position.absOffset;
        mSavedRelOffset = position.relOffset;
        // The splitter stays where it is while the target changes size under it.
        LayoutPosition fixed = position;
        // The sibling's name stays in the record, so EndDrag only has to restore the reference
        // kind and the offsets.
        fixed.reference = kPositionClient;
        fixed.relOffset = 0;
        fixed.absOffset = c;
        SetPlacement(axis, fixed, size);
        LayoutPosition targetPosition;
        LayoutSize targetSize;
        mTarget->GetPlacement(axis, targetPosition, targetSize);
        mSavedTargetSize = targetSize.absOffset;
    }
    mBounds = ComputeBounds(mTarget, c, false);
    // The bounds of the splitter's coordinate become bounds of the pointer.
    const double shift = (axis == 0 ? mPressPoint.x : mPressPoint.y) - c;
    // With c 200 and a press at 203 the shift is 3, so bounds of 50 to 300 become 53 to 303.
    mBounds.lower += shift;
    mBounds.upper += shift;
    LControl::ApplyDragPlacement();
}

void LSplitterBase::GetDragBounds(RectT<double>& bounds)
{
    if (GetAxis() == 0)
    {
        bounds.x = mBounds.lower;
        bounds.width = mBounds.upper - mBounds.lower;
    }
    else
    {
        bounds.y = mBounds.lower;
        bounds.height = mBounds.upper - mBounds.lower;
    }
}

void LSplitterBase::OnDragUpdated(const RCPtr<LPointWithModifiersParam>&)
{
    if (!mTarget)
        return;
    const int32_t axis = GetAxis();
    LayoutPosition position;
    LayoutSize size;
    mTarget->GetPlacement(axis, position, size);
    // The offset is added to the size saved at the start, not to the current one, so updates do
    // not pile up: from 200, offsets of 10 and then 25 give 210 and then 225.
    size.absOffset = mSavedTargetSize + (axis == 0 ? mDragOffset.x : mDragOffset.y);
    mTarget->SetPlacement(axis, position, size);
}

void LSplitterBase::EndDrag()
{
    if (mTarget)
    {
        const int32_t axis = GetAxis();
        LayoutPosition position;
        LayoutSize size;
        GetPlacement(axis, position, size);
        position.reference = kPositionSibling;
        position.absOffset = mSavedAbsOffset;
        position.relOffset = mSavedRelOffset;
        SetPlacement(axis, position, size);
    }
    LControl::EndDrag();
}

int32_t LSplitterBase::WindowSized(PointT<int32_t> size)
{
    int32_t result = LControl::WindowSized(size);
    const int32_t axis = GetAxis();
    LayoutPosition position;
    LayoutSize ownSize;
    if (!mParent || GetPlacement(axis, position, ownSize) < 0)
        return result;
    RCPtr<LControl> sibling =
        position.reference == kPositionSibling ? mParent->GetChildControl(position.referenceName) : nullptr;
    const double c = Near(mRect, axis);
    Bounds bounds = ComputeBounds(sibling, c, true);
    // Conflicting limits can leave lower above upper, and std::clamp is undefined for such a pair.
    if (bounds.lower > bounds.upper)
        std::swap(bounds.lower, bounds.upper);
    const double moved = std::clamp(c, bounds.lower, bounds.upper);
    // std::clamp returns c itself when it lies inside the bounds, so the exact comparison is
    // enough to detect that nothing has to move.
    if (moved == c || !sibling)
        return result;
    LayoutPosition siblingPosition;
    LayoutSize siblingSize;
    sibling->GetPlacement(axis, siblingPosition, siblingSize);
    siblingSize.absOffset += moved - c;
    sibling->SetPlacement(axis, siblingPosition, siblingSize);
    return result;
}
}
