#pragma once
// VX::LSlider ("Framework.Slider"): a thumb dragged along a straight segment of any direction.
// Two hidden marker children give the segment: "thumbStart" is where the thumb's top-left
// corner stands at value 0, "thumbEnd" where it stands at value 1. The thumb is a button made
// from "thumbStart"'s descriptor, which shows its pressed look for as long as it is dragged,
// the pointer inside it or not. The slider maps the value to the thumb's place and back, steps
// toward a click on the track (repeating while the button is held), and takes the arrow keys
// and the wheel by one range unit.
//
// Notifications it sends: "NID_VALUE_CHANGE" (from the control base on every change, and at
// the end of a drag when post value on release is set), "NID_VALUE_CHANGE_CAPTURE"
// (LHolder<bool>: true at the start of a thumb drag, false at its end),
// "NID_VALUE_CHANGE_KEY_DOWN" (the first arrow press of a series, with the key) and
// "NID_VALUE_CHANGE_KEY_UP" (an arrow release with the key, or no payload when the focus
// leaves while a key is held).
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/Panel.h"

namespace VX
{
class LSlider : public LHandlingControl<LSlider, LPanel>
{
public:
    using LHandlingControl::LHandlingControl;

    // During a thumb drag the value is kept for the release; otherwise SetNormalizedValue.
    double SetValue(double value) override;
    // Looks up the thumb when it is not known yet and places it.
    void CheckClientRectChanged() override;
    void UpdateConditions(const RCPtr<LConditionsParam>& record) override;
    int32_t OnMouseWheel(const RCPtr<LPointWithModifiersParam>& wheel) override;
    int32_t OnMouseHWheel(const RCPtr<LPointWithModifiersParam>& wheel) override;
    // One step toward the click.
    void LeftClickAction(const RCPtr<LMouseButtonParam>& param) override;
    // The arrow keys that the focused thumb left unhandled.
    void OnKeyUp(const RCPtr<LKeyParam>& key) override;
    // The repeated steps while the button is held on the track.
    void OnIdle() override;
    HRESULT Initialize() override;
    HRESULT ApplyChildDescriptor(const RCPtr<LControl>& child, const RCPtr<LControlDescriptor>& descriptor) override;
    void PostInitialize() override;

    // The control base's SetValue, then the thumb placed: the stored value.
    virtual double SetNormalizedValue(double value);
    virtual void UpdateValueFromThumb();
    virtual void PositionThumb();
    // Where a thumb dragged to the point (minus the grab offset) may stand.
    virtual PointT<int32_t> ConstrainThumbPosition(int32_t x, int32_t y);
    // The value a thumb at the point stands for, not limited to 0..1; 0 for a track of no
    // length.
    virtual double GetPositionRatio(int32_t x, int32_t y);
    virtual double GetNormalizedValue() const { return mValue; }

    void SetApplyValueOnRelease(bool apply) { mApplyValueOnRelease = apply; }
    void SetPostValueOnRelease(bool post) { mPostValueOnRelease = post; }
    void SetSquareLaw(bool squareLaw);
    // The 0..1 distance a click on the track beside the thumb moves it.
    void SetPageStep(double step) { mPageStep = step; }
    const RCPtr<LButton>& GetThumb() const { return mThumb; }
    double GetPageStep() const { return mPageStep; }
    bool IsThumbDragging() const { return mThumbDragging; }

protected:
    // The control's rounded position in its parent's content.
    static PointT<int32_t> RoundedPosition(const RCPtr<LControl>& control);
    // Writes the point into the x and then the y position of the thumb's layout.
    void MoveThumb(PointT<int32_t> position);
    // Without "thumbEnd" the track is the start alone.
    PointT<int32_t> TrackEnd() const;

    RCPtr<LButton> mThumb;
    RCPtr<LControl> mThumbStart;
    RCPtr<LControl> mThumbEnd;

private:
    int32_t OnThumbMouseMove(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                             int32_t extra);
    int32_t OnThumbLeftDrag(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                            int32_t extra);
    // The thumb's descriptor: "thumbStart"'s, placed by absolute offsets only and out of the
    // tab order; null without "thumbStart".
    RCPtr<LControlDescriptor> ThumbDescriptor() const;
    // One step of at most the page step toward the point (slider coordinates).
    void StepToward(PointT<int32_t> point);
    // Value in range plus `units`.
    void StepRange(int32_t units);
    void ChooseLook(uint32_t conditions);

    bool mThumbDragging = false;
    PointT<int32_t> mGrabOffset;
    double mPageStep = 0.1;
    bool mTrackRepeat = false;
    double mLastTick = 0;
    double mRepeatCountdown = 0;
    double mPendingValue = -1.0;
    bool mApplyValueOnRelease = true;
    bool mPostValueOnRelease = false;
    bool mKeyHeld = false;
    bool mSquareLaw = false;
    PointT<int32_t> mHotSpot;
};
}
