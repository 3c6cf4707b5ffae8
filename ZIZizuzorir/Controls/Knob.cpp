/*
 * Turns drags, wheel steps and arrow keys into a value from 0 to 1 and shows the frame look that
 * belongs to it. Initialize reads the gesture parameters; PostInitialize then counts the frames
 * and derives from them the default drag range, the state looks and the centre. UpdateConditions
 * opens and closes a drag through mInDrag, which lets mouse moves through and makes SetValue hold
 * values back. The drag methods therefore write through LControl::SetValue.
 */
#include "ZIZizuzorir/Controls/Knob.h"

#include "Platform/Gui/VirtualKeys.h"
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/ControlBase/KeyParam.h"
#include "ZIZizuzorir/ControlBase/Look.h"
#include "ZIZizuzorir/ControlBase/VisualPart.h"
#include "ZIZizuzorir/ObjectBase/Wrapper.h"
#include "ZIZizuzorir/Utilities/Graphics/Bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace VX
{
namespace
{
constexpr uint8_t kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28;
// A full range without frames to divide it: the range of 64 frames of two pixels.
constexpr int32_t kDefaultFullRange = 128;

// A finite angle in 0 up to 360 degrees, in the same time for any size a skin gives.
double Normalized(double angle)
{
    // fmod keeps the sign of the angle: -450 becomes -90, and adding 360 gives 270.
    angle = std::fmod(angle, 360.0);
    if (angle < 0)
        angle += 360;
    // A tiny negative angle rounds up to 360 itself.
    return angle >= 360 ? 0 : angle;
}

// The pixel a centre falls in, truncated as before; a skin's look may be far larger than any
// screen, and its centre then stays at the edge of the 32-bit range.
int32_t PixelOfCentre(double centre)
{
    if (centre != centre)
        return 0;
    return int32_t(std::clamp(centre, -2147483648.0, 2147483647.0));
}

RCPtr<LNotification> CaptureNotification(bool captured)
{
    RCPtr<LHolder<bool>> holder = LHolder<bool>::Create();
    holder->Value() = captured;
    return LNotification::Create(u"NID_VALUE_CHANGE_CAPTURE", holder);
}
}

StringA LKnob::CreateParam(const WCHAR* name) const
{
    StringW text;
    if (mDescriptor && mDescriptor->mCreateParams)
        mDescriptor->mCreateParams->Lookup(name, text);
    return text.ToNarrow();
}

HRESULT LKnob::Initialize()
{
    HRESULT result = LControl::Initialize();
    if (FAILED(result))
        return result;
    mFullRange = std::atoi(CreateParam(u"LINEAR_GESTURE_FULL_RANGE").GetString());
    mStartAngle = std::atof(CreateParam(u"RADIAL_GESTURE_START_ANGLE").GetString());
    mEndAngle = std::atof(CreateParam(u"RADIAL_GESTURE_END_ANGLE").GetString());
    mFineMultiplier = std::atof(CreateParam(u"FINE_ADJUST_MULTIPLIER").GetString());
    // An angle that is no number, or infinite, counts as none.
    for (double* angle : {&mStartAngle, &mEndAngle})
        if (!std::isfinite(*angle))
            *angle = 0;
    // Decided before normalising, because an angle of 360 becomes 0 and would no longer choose the
    // radial gesture.
    mRadial = mStartAngle != 0 || mEndAngle != 0;
    mStartAngle = Normalized(mStartAngle);
    mEndAngle = Normalized(mEndAngle);
    if (mFineMultiplier == 0)
        mFineMultiplier = 0.25;
    SetValueRange(0.0, 127.0, 0);
    return S_OK;
}

void LKnob::PostInitialize()
{
    LControl::PostInitialize();
    mFrameCount = 0;
    while (uint32_t(mFrameCount) < mLooks.GetCount() && *mLooks.GetAt(uint32_t(mFrameCount)))
        ++mFrameCount;
    // With frames in looks 0 to 63, look 64 is the empty one, 65 the focus look and 66 the
    // disabled look. An absent one becomes -1, which ShowStateImage ignores.
    auto present = [this](int32_t index) {
        return uint32_t(index) < mLooks.GetCount() && *mLooks.GetAt(uint32_t(index)) ? index : -1;
    };
    mFocusLook = present(mFrameCount + 1);
    mDisabledLook = present(mFrameCount + 2);
    if (HasFocus())
        ShowStateImage(mFocusLook, true);
    if (!IsEnabled(true))
        ShowStateImage(mDisabledLook, true);
    // Needs the frame count, so it cannot be done in Initialize. 64 frames get 2 pixels each, 128
    // in all.
    if (!mRadial && mFullRange == 0)
        mFullRange =
            mFrameCount > 0 ? mFrameCount * RoundToPixel(double(kDefaultFullRange) / mFrameCount) : kDefaultFullRange;
    // One pixel of range would leave no step to divide by.
    mFullRange = std::max(mFullRange, 2);
    if (RCPtr<IControlLook> look = GetCurrentLook())
    {
        RectT<double> client = look->GetClientRect().ToDouble();
        mCentre = {PixelOfCentre(client.x + client.width * 0.5), PixelOfCentre(client.y + client.height * 0.5)};
    }
    else
        mCentre = {PixelOfCentre(mRect.width * 0.5), PixelOfCentre(mRect.height * 0.5)};
    UpdateValueDisplay();
}

void LKnob::ShowStateImage(int32_t stateLook, bool on)
{
    if (stateLook < 0)
        return;
    RCPtr<LBitmap> image;
    int32_t resizeType = 0;
    if (on)
    {
        auto* look = dynamic_cast<LLook*>(mLooks.GetAt(uint32_t(stateLook))->Get());
        if (!look || !look->mClientPart)
            return;
        // A gradient is filled at the size the frames show it: the state look's client area
        // once laid out, else the knob's own.
        const RectT<int32_t>& client = look->mClientRect;
        const PointT<int32_t> size = client.width > 0 && client.height > 0
                                         ? PointT<int32_t>{client.width, client.height}
                                         : PointT<int32_t>{RoundToPixel(mRect.width), RoundToPixel(mRect.height)};
        image = look->mClientPart->GetDrawnBitmap(size);
        resizeType = look->mClientPart->GetResizeType();
    }
    for (int32_t frame = mFrameCount; frame-- > 0;)
        SetLookBitmap(image, resizeType, frame, /*replacesClient*/ true);
}

// During a drag a later value replaces the one kept before, and the caller gets the unchanged
// current value. UpdateConditions applies the kept value on release.
double LKnob::SetValue(double value)
{
    if (mInDrag)
    {
        mPendingValue = value;
        return mValue;
    }
    return LControl::SetValue(value);
}

void LKnob::UpdateValueDisplay()
{
    // 65 frames and a value of 0.5 give look 32; a value of 1 gives the last frame, 64.
    if (mFrameCount > 0)
        SetLookIndex(uint32_t(RoundToPixel((mFrameCount - 1) * mValue)));
}

void LKnob::UpdateConditions(const RCPtr<LConditionsParam>& record)
{
    uint32_t changed = record->previous ^ record->current;
    if ((changed & kLeftDragging) && (record->current & kLeftDragging))
    {
        mInDrag = true;
        mLast = mPrevious = PointT<double>{record->point.x - mRect.x, record->point.y - mRect.y}.Round();
        if (mRadial)
            RadialDrag(mLast);
        mPendingValue = -1.0;
        Distribute(CaptureNotification(true));
    }
    else if (changed & kLeftDragging)
    {
        mInDrag = false;
        // A value kept during the drag overrides where the pointer left the knob. -1 means that
        // none came, and a value outside 0 to 1 is dropped.
        if (mPendingValue >= 0 && mPendingValue <= 1)
            LControl::SetValue(mPendingValue);
        mPendingValue = -1.0;
        Distribute(CaptureNotification(false));
    }
    else if ((changed & kHasFocus) && !(record->current & kHasFocus) && mKeyHeld)
    {
        // Once the focus is gone the key's release may go elsewhere, so the key-up is reported
        // here.
        mKeyHeld = false;
        Distribute(LNotification::Create(u"NID_VALUE_CHANGE_KEY_UP", nullptr));
    }
    if (changed & kHasFocus)
        ShowStateImage(mFocusLook, (record->current & kHasFocus) != 0);
    if (changed & kEnabled)
        ShowStateImage(mDisabledLook, !(record->current & kEnabled));
}

void LKnob::OnMouseMove(const RCPtr<LPointWithModifiersParam>& param)
{
    if (!mInDrag || !param)
        return;
    if (mRadial)
        RadialDrag({param->x, param->y});
    else
        LinearDrag({param->x, param->y});
}

void LKnob::LinearDrag(PointT<int32_t> point)
{
    bool down = false, toggled = false;
    GetControlEnvironment().GetKeyState(VK_CONTROL, down, toggled);
    bool fine = down;
    int32_t dx = point.x - mLast.x, dy = point.y - mLast.y;
    // Covers the last two moves, horizontal minus vertical. After a move of 10 to the right, one
    // of 3 right and 5 down gives 13 - 5 = 8, so dy is dropped and the knob travels 3 onward
    // instead of 2 back.
    int32_t trend = (point.x - mPrevious.x) - (point.y - mPrevious.y);
    // A diagonal move counts along the axis the pointer has been following.
    if (dx > 0 && dy > 0)
    {
        if (trend > 0 && dx < dy)
            dy = 0;
        else if (trend < 0 && dx > dy)
            dx = 0;
    }
    else if (dx < 0 && dy < 0)
    {
        if (trend > 0 && dx < dy)
            dx = 0;
        else if (trend < 0 && dx > dy)
            dy = 0;
    }
    // y grows downwards, so subtracting dy makes an upward move increase the value. With a range
    // of 128, 10 pixels give 10/127.
    double travel = double(dx - dy) / (mFullRange - 1);
    if (fine)
        travel *= mFineMultiplier;
    double value = std::clamp(mValue + travel, 0.0, 1.0);
    // Fine mode needs a finer grid too: range 128 and multiplier 0.25 give 511 steps instead of
    // 127. On the coarse grid a fine move of one pixel, a quarter step, would be rounded away.
    double steps = fine ? mFullRange / mFineMultiplier - 1 : mFullRange - 1;
    LControl::SetValue(RoundToPixel(value * steps) / steps);
    mPrevious = mLast;
    mLast = point;
}

void LKnob::RadialDrag(PointT<int32_t> point)
{
    double x = point.x - mCentre.x, y = point.y - mCentre.y;
    if (x == 0 && y == 0)
        return;
    // As y grows downwards, atan2 runs clockwise from the right; the added quarter turn puts 0
    // straight up and 90 to the right.
    double angle = Normalized((std::atan2(y, x) + 1.5707963267948966) * 57.29577951308232);
    double start = mStartAngle, end = mEndAngle;
    // An arc across the top is unrolled past 360: 225 to 135 becomes 225 to 495. A pointer
    // straight up, at 0, then counts as 360 and gives 135/270, or 0.5.
    if (end <= start)
        end += 360;
    if (angle <= start)
        angle += 360;
    double value;
    // In the gap of that arc the middle is 540: 150 counts as 510 and gives 1, 200 counts as 560
    // and gives 0.
    if (start <= angle && angle <= end)
    {
        value = (angle - start) / (end - start);
        if (!(value >= 0 && value <= 1))
            return;
    }
    else
        value = angle <= end + (start + 360 - end) * 0.5 ? 1 : 0; // the nearer end of the arc
    LControl::SetValue(value);
}

void LKnob::StepRange(int32_t units)
{
    // A step is one unit of the value range, not a pixel or a frame. It goes through this class's
    // SetValue, so a step during a drag is kept for the release.
    SetValue(ValueToNormalized(NormalizedToValue(mValue) + units));
}

int32_t LKnob::OnMouseWheel(const RCPtr<LPointWithModifiersParam>& wheel)
{
    StepRange(wheel && wheel->detail == 1 ? 1 : -1);
    return 0;
}

int32_t LKnob::OnMouseHWheel(const RCPtr<LPointWithModifiersParam>& wheel)
{
    StepRange(wheel && wheel->detail == 3 ? 1 : -1);
    return 0;
}

int32_t LKnob::OnKeyDown(const RCPtr<LKeyParam>& key)
{
    if (!key)
        return 1;
    uint32_t code = key->key.code;
    uint8_t virtualKey = key->key.VirtualKey();
    bool arrow = virtualKey >= kLeft && virtualKey <= kDown;
    if (arrow && !(code & (KeyCode::kPressed | KeyCode::kNoKey)))
    {
        mKeyHeld = false;
        Distribute(LNotification::Create(u"NID_VALUE_CHANGE_KEY_UP", key));
        return 0;
    }
    if (!arrow || code != (KeyCode::kPressed | (uint32_t(virtualKey) << 16)))
        return 1;
    // Further presses of a held key step the value again, but the key-down is reported once until
    // a release or the loss of focus.
    if (!mKeyHeld)
    {
        mKeyHeld = true;
        Distribute(LNotification::Create(u"NID_VALUE_CHANGE_KEY_DOWN", key));
    }
    StepRange(virtualKey == kRight || virtualKey == kUp ? 1 : -1);
    return 0;
}
}
