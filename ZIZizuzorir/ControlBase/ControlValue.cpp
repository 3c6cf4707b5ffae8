// A control's value, text, scroll offset and rectangle: each setter keeps the looks, children,
// window and invalidation in step and announces the change after storing it.
#include "ZIZizuzorir/ControlBase/Control.h"

#include <algorithm>
#include <cmath>

namespace VX
{
namespace
{
// Ten times the double epsilon: smaller size changes are not passed to the children.
constexpr double kSizeChangeEpsilon = 2.220446049250313e-15;
}

double LControl::SetValue(double value)
{
    // Not a number passes every comparison of the limits: it changes nothing.
    if (std::isnan(value))
        return mValue;
    // Clamping comes before the comparison: 1.5 set on a control already at 1.0 becomes 1.0 and
    // returns without a notice.
    if (value < 0)
        value = 0;
    else if (value > 1.0)
        value = 1.0;
    if (value == mValue)
        return mValue;
    mValue = value;
    UpdateValueDisplay();
    Distribute(LNotification::Create(u"NID_VALUE_CHANGE", LValueParam::Create(mValue, GetMappedValue())));
    // The member is read again here, so a listener that set another value during the notice
    // determines what the caller gets.
    return mValue;
}

double LControl::GetMappedValue() const
{
    return NormalizedToValue(mValue);
}

// Range type 1 is geometric, otherwise linear: for 20 to 20000, t = 0.5 gives 20 * sqrt(1000),
// about 632, with type 1 and 10010 without.
double LControl::NormalizedToValue(double t) const
{
    if (mRangeType == 1)
        return mRangeMin * std::pow(mRangeMax / mRangeMin, t);
    return mRangeMin + (mRangeMax - mRangeMin) * t;
}

double LControl::ValueToNormalized(double value) const
{
    // A range may run downwards, and std::clamp needs its lower bound first. With limits 10 and 0,
    // 2.5 gives (2.5 - 10) / (0 - 10) = 0.75.
    value = std::clamp(value, std::min(mRangeMin, mRangeMax), std::max(mRangeMin, mRangeMax));
    // Equal limits would make the divisor zero in both formulas below.
    if (mRangeMin == mRangeMax)
        return 0;
    if (mRangeType == 1)
        return std::log(value / mRangeMin) / std::log(mRangeMax / mRangeMin);
    return (value - mRangeMin) / (mRangeMax - mRangeMin);
}

HRESULT LControl::SetValueRange(double minimum, double maximum, int32_t rangeType)
{
    // Type 1 divides by the minimum and takes logarithms, so both limits must be positive; the
    // negated tests also refuse not-a-number.
    if (rangeType != 0 && (rangeType != 1 || !(minimum > 0) || !(maximum > 0)))
        return E_INVALIDARG;
    mRangeType = rangeType;
    mRangeMin = minimum;
    mRangeMax = maximum;
    return S_OK;
}

HRESULT LControl::SetText(const StringW& text)
{
    return UpdateText(text, /*autoSize*/ true) ? S_OK : S_FALSE;
}

bool LControl::UpdateText(const StringW& text, bool autoSize, bool force)
{
    if (!force && (&text == &mText || text == mText))
        return false;
    // Only the control at the top of the tree passes its text on as the window's title.
    if (!mParent && mControlWindow)
        mControlWindow->SetWindowText(text);
    mText = text;
    // The unsigned index is tested before it is decremented, so the backward loop ends cleanly at
    // 0 and does nothing without looks.
    for (uint32_t i = mLooks.GetCount(); i-- > 0;)
        if (*mLooks.GetAt(i))
            (*mLooks.GetAt(i))->SetText(mText);
    if (autoSize && mLayout &&
        ((mTextOverflowX != 0 && !mLayout->mAxes[0].minimum.named) ||
         (mTextOverflowY != 0 && !mLayout->mAxes[1].minimum.named)))
        UpdateLayoutRect();
    InvalidateAll();
    return true;
}

const PointT<double>& LControl::SetScrollOffset(const PointT<double>& offset)
{
    mScrolling = true;
    // Rounding comes before the comparison, so a move that rounds to the current offset causes no
    // repaint or notice.
    PointT<double> rounded{RoundLayout(offset.x), RoundLayout(offset.y)};
    if (rounded == mScrollOffset)
    {
        mScrolling = false;
        return mScrollOffset;
    }
    // This must run while the old offset is still stored, so that the places the content is
    // leaving are repainted too.
    InvalidateUnclippedAreas();
    PointT<double> old = mScrollOffset;
    mScrollOffset = rounded;
    for (uint32_t i = 0; i < mChildren.GetCount(); ++i)
    {
        // The local reference keeps the child alive during the call below, even if a handler takes
        // it out of the list.
        RCPtr<LControl> child = mChildren.GetAt(i);
        const LLayoutDescriptor* layout = child->mLayout.Get();
        mScrollNotifying = layout && (layout->mAxes[0].position.docked || layout->mAxes[1].position.docked);
        // The two arguments are the old and new scroll offsets, not sizes; mScrollNotifying is
        // raised around the call only for a child docked on at least one axis.
        child->OnParentSizeChanged(old, mScrollOffset);
        mScrollNotifying = false;
    }
    InvalidateAll();
    UpdateClipRegion();
    Distribute(LNotification::Create(u"NID_SCROLL_OFFSET_CHANGE", nullptr));
    mScrolling = false;
    return mScrollOffset;
}

HRESULT LControl::SetLayoutRect(const PointT<double>& position, const PointT<double>& size)
{
    if (position.x == mRect.x && position.y == mRect.y && size.x == mRect.width && size.y == mRect.height)
        return S_FALSE;
    SaveClientRect();
    // Compared before mRect is overwritten: a pure move leaves the children unsized, although the
    // looks still get their size.
    bool sizeChanged =
        std::fabs(mRect.width - size.x) >= kSizeChangeEpsilon || std::fabs(mRect.height - size.y) >= kSizeChangeEpsilon;
    // The old area is invalidated here and the new one after the change; leaving out either would
    // keep stale pixels on screen.
    InvalidateAll();
    InvalidateUnclippedAreas();
    mRect = {position.x, position.y, size.x, size.y};
    PointT<int32_t> rounded = size.Round();
    for (uint32_t i = 0; i < mLooks.GetCount(); ++i)
        if (*mLooks.GetAt(i))
            (*mLooks.GetAt(i))->SetSize(rounded);

    if (sizeChanged && !mLayoutSuspended)
    {
        // Guards against re-entry: if sizing the children or UpdateLayoutRect leads back here, the
        // nested call stores its rectangle but skips this block.
        mLayoutSuspended = true;
        for (uint32_t i = 0; i < mChildren.GetCount(); ++i)
            RCPtr<LControl>(mChildren.GetAt(i))->WindowSized(rounded);
        if (mFollowsOthers)
            UpdateLayoutRect();
        mLayoutSuspended = false;
    }

    // The local reference holds the parent through the calls below. Should IndexOf yield -1 for a
    // control not in the list, i starts at 0 and the loop is skipped.
    if (RCPtr<LControl> parent = mParent)
    {
        // The siblings after this one may be placed relative to it; the first that moves
        // carries the change on through its own rectangle.
        for (int32_t i = parent->mChildren.IndexOf(this, kInsertionOrder) + 1;
             i > 0 && uint32_t(i) < parent->mChildren.GetCount(); ++i)
            if (RCPtr<LControl>(parent->mChildren.GetAt(uint32_t(i)))->UpdateLayoutRect() != S_FALSE)
                break;
        parent->OnPositionChanged(RCPtr<LControl>(this));
    }
    else if (mControlWindow && !mFollowingWindow)
    {
        // The window keeps its screen position and takes only the size; mFollowingWindow
        // suppresses this step.
        RectT<int32_t> screen = mControlWindow->GetScreenRect();
        mControlWindow->SetWindowRect({screen.x, screen.y, rounded.x, rounded.y});
    }

    // A control without area cannot keep the focus, whether it holds it itself or a descendant
    // does, so the parent takes it.
    if ((mRect.width <= 0 || mRect.height <= 0) && (mHasFocus || mContainsFocus) && mParent)
        mParent->SetFocus(true);
    InvalidateAll();
    InvalidateUnclippedAreas();
    CheckClientRectChanged();
    return S_OK;
}
}
