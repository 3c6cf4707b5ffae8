/*
 * Keeps a thumb on the straight track between two marker controls in step with a normalized value.
 * Clicks, held presses, keys and wheels change the value, and the thumb is then placed from it;
 * while the thumb is dragged the direction reverses and the value is read from its position.
 * During a drag, values set from outside are parked until release and placing from the value is
 * suspended. The start marker also serves as the template of the thumb, so it has to be found
 * before the thumb is created.
 */
#include "ZIZizuzorir/Controls/Slider.h"

#include "ZIZizuzorir/ControlBase/ControlCreator.h"
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/KeyParam.h"
#include "ZIZizuzorir/ObjectBase/Wrapper.h"

#include <algorithm>
#include <cmath>

namespace VX
{
namespace
{
constexpr double kFirstRepeat = 0.3; // seconds from the press to the first repeated step
constexpr double kRepeat = 0.1;      // seconds between repeated steps
constexpr uint8_t kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28;

double Distance(PointT<int32_t> a, PointT<int32_t> b)
{
    return std::hypot(double(b.x) - double(a.x), double(b.y) - double(a.y));
}

double Clock()
{
    return GetControlEnvironment().GetTime();
}

RCPtr<LNotification> CaptureNotification(bool captured)
{
    RCPtr<LHolder<bool>> holder = LHolder<bool>::Create();
    holder->Value() = captured;
    return LNotification::Create(u"NID_VALUE_CHANGE_CAPTURE", holder);
}
}

// Positions are compared and measured in whole pixels; rounding them all here lets equality tests
// tell whether the thumb really has to move.
PointT<int32_t> LSlider::RoundedPosition(const RCPtr<LControl>& control)
{
    const RectT<double>& rect = control->GetRect();
    return PointT<double>{rect.x, rect.y}.Round();
}

PointT<int32_t> LSlider::TrackEnd() const
{
    // Without an end marker the track shrinks to the start point, so its length is 0 and the ratio
    // of any position is 0. The start marker must exist.
    return RoundedPosition(mThumbEnd ? mThumbEnd : mThumbStart);
}

double LSlider::SetValue(double value)
{
    if (mThumbDragging)
    {
        // The drag owns the value now; the new one waits for OnThumbLeftDrag to apply or drop it
        // at release, and the caller gets the value still in force.
        mPendingValue = value;
        return GetNormalizedValue();
    }
    return SetNormalizedValue(value);
}

double LSlider::SetNormalizedValue(double value)
{
    LControl::SetValue(value);
    // Needs the value stored first, since the thumb is placed from what the base class holds.
    // During a drag this does nothing, so the thumb stays under the pointer.
    PositionThumb();
    return GetNormalizedValue();
}

void LSlider::SetSquareLaw(bool squareLaw)
{
    if (squareLaw == mSquareLaw)
        return;
    mSquareLaw = squareLaw;
    // The value stays and the thumb moves: 0.25 stands at a quarter of the track without the
    // square law and at half of it with it.
    PositionThumb();
}

void LSlider::CheckClientRectChanged()
{
    // The thumb made in Initialize is kept; the skin's own part is fetched only when there is
    // none.
    if (!mThumb)
        mThumb = GetPart<LButton>(u"thumb");
    if (mThumb)
        PositionThumb();
}

void LSlider::UpdateValueFromThumb()
{
    if (!mThumb)
        return;
    PointT<int32_t> at = RoundedPosition(mThumb);
    SetNormalizedValue(GetPositionRatio(at.x, at.y));
}

double LSlider::GetPositionRatio(int32_t x, int32_t y)
{
    if (!mThumbStart)
        return 0;
    PointT<int32_t> start = RoundedPosition(mThumbStart);
    double length = Distance(start, TrackEnd());
    if (length == 0)
        return 0; // a track of no length has one place, that of value 0
    double ratio = Distance(start, {x, y}) / length;
    // The inverse of the square root in PositionThumb: half way along the track reads as 0.25, and
    // 0.25 is placed half way. Change both together, or a dragged thumb would jump when it is next
    // placed from its value.
    return mSquareLaw ? ratio * ratio : ratio;
}

void LSlider::MoveThumb(PointT<int32_t> position)
{
    const int32_t coordinates[2] = {position.x, position.y};
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        LayoutPosition placement;
        LayoutSize size;
        // Reads the placement first so that only the absolute offset changes and the size and the
        // other fields are written back as they were.
        mThumb->GetPlacement(axis, placement, size);
        placement.absOffset = coordinates[axis];
        mThumb->SetPlacement(axis, placement, size);
    }
}

void LSlider::PositionThumb()
{
    if (mThumbDragging || !mThumb || !mThumbStart)
        return;
    double value = GetNormalizedValue();
    if (mSquareLaw)
        value = std::sqrt(value);
    PointT<int32_t> start = RoundedPosition(mThumbStart), end = TrackEnd();
    // Each axis is interpolated separately, so slanted and reversed tracks work: from x 100 to 20,
    // value 0.25 gives 100 - 20 = 80.
    PointT<int32_t> target{start.x + RoundToPixel((double(end.x) - start.x) * value),
                           start.y + RoundToPixel((double(end.y) - start.y) * value)};
    if (!(target == RoundedPosition(mThumb)))
        MoveThumb(target);
}

PointT<int32_t> LSlider::ConstrainThumbPosition(int32_t x, int32_t y)
{
    // Takes off where inside the thumb it was grabbed, so the thumb's corner rather than the
    // pointer is put on the track.
    x -= mGrabOffset.x;
    y -= mGrabOffset.y;
    PointT<int32_t> start = RoundedPosition(mThumbStart), end = TrackEnd();
    PointT<int32_t> result{x, y};
    // Vertical and horizontal tracks are handled apart because the general case divides by the x
    // difference and by the slope. The fixed coordinate is taken from the thumb itself.
    if (double(end.x) == double(start.x))
        result = {static_cast<int32_t>(mThumb->GetRect().x), y};
    else if (double(end.y) == double(start.y))
        result = {x, static_cast<int32_t>(mThumb->GetRect().y)};
    else
    {
        // The foot of the perpendicular from the point onto the track's line.
        float slope = float(end.y - start.y) / float(end.x - start.x);
        float intercept = float(start.y) - float(start.x) * slope;
        float normal = -1.0f / slope;
        // Intersects the track with its normal through the point. For a track from (0,0) to
        // (100,100) and the point (40,60), the slope is 1 and the normal -1, so x is (60 + 40) / 2
        // = 50 and the result (50,50).
        float footX = (float(y) - float(x) * normal - intercept) / (slope - normal);
        int32_t roundedX = RoundToPixel(footX);
        result = {roundedX, RoundToPixel(float(roundedX) * slope + intercept)};
    }
    // The foot may lie beyond either end; the min and max allow for tracks that run right to left
    // or upward.
    result.x = std::clamp(result.x, std::min(start.x, end.x), std::max(start.x, end.x));
    result.y = std::clamp(result.y, std::min(start.y, end.y), std::max(start.y, end.y));
    return result;
}

void LSlider::StepToward(PointT<int32_t> point)
{
    if (!mThumb || !mThumbStart)
        return;
    // Shifts the point by the hot spot so that the thumb's hot spot, not its corner, heads for the
    // pointer.
    PointT<int32_t> target{point.x - mHotSpot.x, point.y - mHotSpot.y};
    PointT<int32_t> start = RoundedPosition(mThumbStart);
    double thumbDistance = Distance(start, RoundedPosition(mThumb));
    double pointDistance = Distance(start, target);
    double ratio = GetPositionRatio(target.x, target.y);
    double value = GetNormalizedValue();
    // Moves by a page step at most and stops at the point instead of passing it. With a page step
    // of 0.1 and a value of 0.5, a click at 0.9 gives 0.6 and one at 0.55 gives 0.55. Distances
    // from the start decide the direction, so it holds for any track orientation.
    SetNormalizedValue(thumbDistance > pointDistance ? std::max(ratio, value - mPageStep)
                                                     : std::min(ratio, value + mPageStep));
}

void LSlider::StepRange(int32_t units)
{
    // Units are those of the mapped range, hence the conversion there and back. Going through
    // SetValue means a step made during a drag is parked.
    SetValue(ValueToNormalized(NormalizedToValue(GetNormalizedValue()) + units));
}

void LSlider::LeftClickAction(const RCPtr<LMouseButtonParam>& param)
{
    if (param)
        StepToward({param->x, param->y});
}

int32_t LSlider::OnMouseWheel(const RCPtr<LPointWithModifiersParam>& wheel)
{
    // Detail 1 steps up; any other detail, or no parameter, steps down.
    StepRange(wheel && wheel->detail == 1 ? 1 : -1);
    return 0;
}

int32_t LSlider::OnMouseHWheel(const RCPtr<LPointWithModifiersParam>& wheel)
{
    StepRange(wheel && wheel->detail == 3 ? 1 : -1);
    return 0;
}

void LSlider::OnKeyUp(const RCPtr<LKeyParam>& key)
{
    uint32_t code = key ? key->key.code : KeyCode::kNoKey;
    uint8_t virtualKey = key ? key->key.VirtualKey() : 0;
    bool arrow = virtualKey >= kLeft && virtualKey <= kDown;
    // A release is recognised whatever other bits are set, so letting go of an arrow with a
    // modifier down still ends the key sequence.
    if (arrow && !(code & (KeyCode::kPressed | KeyCode::kNoKey)))
    {
        mKeyHeld = false;
        Distribute(LNotification::Create(u"NID_VALUE_CHANGE_KEY_UP", key));
        return;
    }
    // Demands the exact code, the pressed flag plus the virtual key in bits 16 and up; an arrow
    // with any further bit set goes to the panel instead.
    bool plain = arrow && code == (KeyCode::kPressed | (uint32_t(virtualKey) << 16));
    if (!plain)
    {
        LPanel::OnKeyUp(key);
        return;
    }
    // Repeated presses of a held key announce the key once but step the value each time.
    if (!mKeyHeld)
    {
        mKeyHeld = true;
        Distribute(LNotification::Create(u"NID_VALUE_CHANGE_KEY_DOWN", key));
    }
    StepRange(virtualKey == kRight || virtualKey == kUp ? 1 : -1);
}

void LSlider::UpdateConditions(const RCPtr<LConditionsParam>& record)
{
    uint32_t changed = record->previous ^ record->current;
    if (changed & kLeftDragging)
    {
        if (record->current & kLeftDragging)
        {
            if (IsEnabled(true))
            {
                // Remembers that idle notification was enabled here, so that it is disabled once
                // and only if the press began while the slider was enabled.
                mTrackRepeat = true;
                EnableIdleNotification();
                mLastTick = Clock();
                mRepeatCountdown = kFirstRepeat;
            }
        }
        else if (mTrackRepeat)
        {
            mTrackRepeat = false;
            DisableIdleNotification();
        }
        return;
    }
    if (changed & kContainsFocus)
    {
        if (record->current & kContainsFocus)
            SetLookIndex(1);
        else
        {
            if (mKeyHeld)
            {
                mKeyHeld = false;
                // The release may go to another control once focus is lost, so the open key
                // sequence is closed here, without a key parameter.
                Distribute(LNotification::Create(u"NID_VALUE_CHANGE_KEY_UP", nullptr));
            }
            SetLookIndex(IsEnabled(true) ? 0 : 2);
        }
    }
    else if (changed & kEnabled)
        SetLookIndex(!IsEnabled(true) ? 2 : ContainsFocus() ? 1 : 0);
}

void LSlider::OnIdle()
{
    if (!(IsHovered() || mHighlighted) || !IsEnabled(true) || !mTrackRepeat)
        return;
    double now = Clock();
    // Counts elapsed time rather than calls, so the pace does not depend on how often idle runs.
    mRepeatCountdown -= now - mLastTick;
    mLastTick = now;
    if (mRepeatCountdown > 0)
        return;
    // Starts a full interval anew instead of carrying the overrun, so a late call makes one step
    // and not a burst.
    mRepeatCountdown = kRepeat;
    RCPtr<IControlWindow> window = GetControlWindow();
    if (!window)
        return;
    PointT<int32_t> pointer = window->GetCursorPosition();
    PointT<double> origin = GetWindowOrigin();
    // The cursor is in window coordinates; subtracting the slider's origin gives the coordinates
    // StepToward expects.
    StepToward(PointT<double>{pointer.x - origin.x, pointer.y - origin.y}.Round());
}

RCPtr<LControlDescriptor> LSlider::ThumbDescriptor() const
{
    const RCPtr<LControlDescriptor>& start = mThumbStart ? mThumbStart->GetDescriptor() : nullptr;
    if (!start || !start->mLayout)
        return nullptr;
    // The layout is changed below, so a clone keeps the start marker's own layout intact.
    RCPtr<LLayoutDescriptor> layout = start->mLayout->Clone();
    for (LayoutAxis& axis : layout->mAxes)
    {
        // With anchor, relative offset and docking cleared, the absolute offset MoveThumb writes
        // is the thumb's position.
        axis.position.anchor = 0;
        axis.position.relOffset = 0;
        axis.position.docked = false;
    }
    layout->mTabStop = 0;
    return LControlFactory::CreateDescriptorFromTemplate(start, layout, StringW(u"thumb"));
}

HRESULT LSlider::Initialize()
{
    if (FAILED(LPanel::Initialize()))
        return E_FAIL;
    mNotificationHandler = new LNotificationHandler<LSlider>(this);
    // Both markers are looked up before ThumbDescriptor, which returns null without the start
    // marker.
    mThumbEnd = GetChildControl(StringW(u"thumbEnd"));
    mThumbStart = GetChildControl(StringW(u"thumbStart"));
    RCPtr<LControlDescriptor> descriptor = ThumbDescriptor();
    IControlCreator* factory = GetControlEnvironment().GetControlCreator();
    if (descriptor && factory)
        mThumb = RCPtr<LButton>::Downcast(factory->CreateChildControl(descriptor, RCPtr<LControl>(this)));
    if (mThumb)
    {
        mThumb->SetVisible(true);
        mThumb->SetPressedWhileCaptured(true);
        mNotificationHandler->RegisterHandler(&LSlider::OnThumbMouseMove, 0, mThumb, u"NID_MOUSE_MOVE", 0);
        mNotificationHandler->RegisterHandler(&LSlider::OnThumbLeftDrag, 0, mThumb, u"NID_LEFT_DRAG_CONDITION_CHANGE",
                                              0);
    }
    CheckClientRectChanged();
    SetValueRange(0.0, 127.0, 0);
    SetDragThreshold(0);
    return S_OK;
}

HRESULT LSlider::ApplyChildDescriptor(const RCPtr<LControl>& child, const RCPtr<LControlDescriptor>& descriptor)
{
    // Only a missing descriptor needs care: the created thumb has no record of its own in the
    // skin, so its descriptor is derived again from the start marker. Any other child without one
    // is an error.
    if (!child || descriptor)
        return LPanel::ApplyChildDescriptor(child, descriptor);
    if (child->GetName() != StringW(u"thumb"))
        return E_FAIL;
    HRESULT result = LPanel::ApplyChildDescriptor(child, ThumbDescriptor());
    child->SetVisible(true);
    return result;
}

void LSlider::PostInitialize()
{
    LPanel::PostInitialize();
    if (mThumbEnd)
        mThumbEnd->SetVisible(false);
    if (mThumbStart)
    {
        mThumbStart->SetVisible(false);
        const RectT<double>& rect = mThumbStart->GetRect();
        // The hot spot defaults to the marker's centre. A nonzero anchor replaces it on its axis:
        // 0.25 on a width of 20 gives 5 instead of 10.
        mHotSpot = PointT<double>{rect.width * 0.5, rect.height * 0.5}.Round();
        const double sizes[2] = {rect.width, rect.height};
        int32_t* hotSpot[2] = {&mHotSpot.x, &mHotSpot.y};
        for (int32_t axis = 0; axis < 2; ++axis)
        {
            LayoutPosition placement;
            LayoutSize size;
            mThumbStart->GetPlacement(axis, placement, size);
            if (placement.anchor != 0)
                *hotSpot[axis] = RoundToPixel(placement.anchor * sizes[axis]);
        }
    }
    CheckClientRectChanged();
}

int32_t LSlider::OnThumbMouseMove(const RCPtr<LNotificationDistributor>& sender,
                                  const RCPtr<LNotification>& notification, int32_t)
{
    auto* point = dynamic_cast<const LPointWithModifiersParam*>(notification->GetParameter().Get());
    if (!mThumbDragging || !mThumb || sender.Get() != static_cast<LNotificationDistributor*>(mThumb.Get()) || !point)
        return 1;
    const RectT<double>& thumb = mThumb->GetRect();
    RectT<double> client = GetLookClientRect(-1);
    // Turns a point relative to the thumb into the slider's coordinates; the grab offset is taken
    // off later, in ConstrainThumbPosition.
    PointT<int32_t> at =
        PointT<double>{point->x + thumb.x - mScrollOffset.x + client.x, point->y + thumb.y - mScrollOffset.y + client.y}
            .Round();
    PointT<int32_t> constrained = ConstrainThumbPosition(at.x, at.y);
    if (!(constrained == RoundedPosition(mThumb)))
    {
        // The thumb moves first because the value is then read from its position.
        MoveThumb(constrained);
        UpdateValueFromThumb();
    }
    return 1;
}

int32_t LSlider::OnThumbLeftDrag(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification,
                                 int32_t)
{
    auto* record = dynamic_cast<const LConditionsParam*>(notification->GetParameter().Get());
    if (!record || !mThumb)
        return 1;
    bool started = (record->current & kLeftDragging) && !(record->previous & kLeftDragging);
    bool ended = !(record->current & kLeftDragging) && (record->previous & kLeftDragging);
    if (started && mThumbEnd)
    {
        // Without "thumbEnd" there is no track to drag along.
        mThumbDragging = true;
        const RectT<double>& thumb = mThumb->GetRect();
        mGrabOffset = PointT<double>{record->point.x - thumb.x, record->point.y - thumb.y}.Round();
        // -1 lies outside 0 to 1 and marks that no value is parked.
        mPendingValue = -1.0;
        Distribute(CaptureNotification(true));
    }
    else if (ended && mThumbDragging)
    {
        // Must be cleared before the parked value is applied, or PositionThumb would return early
        // and leave the thumb where it was dropped.
        mThumbDragging = false;
        if (mApplyValueOnRelease && mPendingValue >= 0 && mPendingValue <= 1)
            SetNormalizedValue(mPendingValue);
        mPendingValue = -1.0;
        Distribute(CaptureNotification(false));
        // Sent after the capture has ended, so listeners get the final value, parked one included,
        // once the drag is over.
        if (mPostValueOnRelease)
            Distribute(LNotification::Create(u"NID_VALUE_CHANGE", LValueParam::Create(mValue, GetMappedValue())));
    }
    return 1;
}
}
