/*
 * Keeps two child controls lined up with the centre of a slider's thumb. Setting a value and mouse
 * moves on the thumb both end in SetBoundsPosFromThumbPos, which reads the thumb's current
 * placement and writes it to whichever bounds the skin has. Nothing is cached, so the thumb must
 * be placed before that method runs.
 */
#include "ZIZizuzorir/Controls/CenteredSlider.h"

namespace VX
{
HRESULT LCenteredSlider::Initialize()
{
    if (FAILED(LSlider::Initialize()))
        return E_FAIL;
    mNotificationHandler = new LNotificationHandler<LCenteredSlider>(this);
    mLowRangeBounds = GetChildControl(StringW(u"lowRangeBounds"));
    mHighRangeBounds = GetChildControl(StringW(u"highRangeBounds"));
    for (const RCPtr<LControl>& bounds : {mLowRangeBounds, mHighRangeBounds})
    {
        if (!bounds)
            continue;
        // Clicks on the bounds and their fills reach the track.
        bounds->SetIgnoresPointer(true);
        if (RCPtr<LControl> fill = bounds->GetChildControl(StringW(u"fill")))
            fill->SetIgnoresPointer(true);
    }
    if (mThumb)
        mNotificationHandler->RegisterHandler(&LCenteredSlider::OnThumbMouseMove, 0, mThumb, u"NID_MOUSE_MOVE", 0);
    SetBoundsPosFromThumbPos();
    return S_OK;
}

double LCenteredSlider::SetNormalizedValue(double value)
{
    // The base goes first: the bounds are read from the thumb's placement, not from the value.
    double result = LSlider::SetNormalizedValue(value);
    SetBoundsPosFromThumbPos();
    return result;
}

int32_t LCenteredSlider::OnThumbMouseMove(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&, int32_t)
{
    SetBoundsPosFromThumbPos();
    return 0; // the slider moves the thumb
}

void LCenteredSlider::SetBoundsPosFromThumbPos()
{
    // A skin without "thumbStart" has no thumb: there is nothing to follow.
    if (!mThumb || !mThumbStart)
        return;
    const RectT<double>& start = mThumbStart->GetRect();
    const RectT<double>& end = (mThumbEnd ? mThumbEnd : mThumbStart)->GetRect();
    // An axis is followed when the markers agree on the other one: start (10, 5) and end (110, 5)
    // give {true, false}, so just x moves. Without an end marker the start stands in for it and
    // both axes are followed.
    const bool follows[2] = {start.y == end.y, start.x == end.x};
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        if (!follows[axis])
            continue;
        LayoutPosition position;
        LayoutSize size;
        mThumb->GetPlacement(axis, position, size);
        // An offset of 40 and a size of 20 give a centre of 50.
        double centre = position.absOffset + size.absOffset * 0.5;
        for (const RCPtr<LControl>& bounds : {mLowRangeBounds, mHighRangeBounds})
        {
            if (!bounds)
                continue;
            LayoutPosition boundsPosition;
            LayoutSize boundsSize;
            bounds->GetPlacement(axis, boundsPosition, boundsSize);
            // Only the absolute offset is replaced; the rest of the placement and the size go back
            // as they were read.
            boundsPosition.absOffset = centre;
            bounds->SetPlacement(axis, boundsPosition, boundsSize);
        }
    }
}
}
