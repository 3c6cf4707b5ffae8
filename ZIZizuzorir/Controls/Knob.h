#pragma once
// VX::LKnob ("Framework.Knob"): a rotary value control drawn as a series of frame looks, one
// per position. The user turns it by dragging, linearly (right and up increase it, with a fine
// mode while Ctrl is held) or radially (the pointer's angle around the centre between a start
// and an end angle), with the wheel, or with the arrow keys. Its notifications are the
// slider's: "NID_VALUE_CHANGE", "NID_VALUE_CHANGE_CAPTURE", "NID_VALUE_CHANGE_KEY_DOWN" and
// "NID_VALUE_CHANGE_KEY_UP".
//
// Looks: the frames from look 0 up to the first empty slot; after that slot an optional focus
// look and an optional disabled look, whose images the frames show in those states.
//
// Create parameters: "LINEAR_GESTURE_FULL_RANGE" (pixels of linear drag for the whole range;
// by default about 128, a whole number of pixels per frame), "RADIAL_GESTURE_START_ANGLE" and
// "RADIAL_GESTURE_END_ANGLE" (degrees clockwise from straight up; either one not 0 makes the
// gesture radial), "FINE_ADJUST_MULTIPLIER" (linear motion with Ctrl held; by default 0.25).
#include "ZIZizuzorir/ControlBase/Control.h"

namespace VX
{
class LKnob : public LControl
{
public:
    using LControl::LControl;

    // During a drag the value is kept for the release.
    double SetValue(double value) override;
    // Shows the frame of the value alone; nothing without frames.
    void UpdateValueDisplay() override;
    void UpdateConditions(const RCPtr<LConditionsParam>& record) override;
    void OnMouseMove(const RCPtr<LPointWithModifiersParam>& param) override;
    int32_t OnMouseWheel(const RCPtr<LPointWithModifiersParam>& wheel) override;
    int32_t OnMouseHWheel(const RCPtr<LPointWithModifiersParam>& wheel) override;
    int32_t OnKeyDown(const RCPtr<LKeyParam>& key) override;
    HRESULT Initialize() override;
    void PostInitialize() override;

    bool IsRadial() const { return mRadial; }
    int32_t GetLinearFullRange() const { return mFullRange; }
    int32_t GetFrameCount() const { return mFrameCount; }
    double GetFineMultiplier() const { return mFineMultiplier; }

private:
    // A create parameter's text as written; empty when absent.
    StringA CreateParam(const WCHAR* name) const;
    void LinearDrag(PointT<int32_t> point);
    void RadialDrag(PointT<int32_t> point);
    void StepRange(int32_t units);
    // The frames show the state look's image (`on`), or their own again.
    void ShowStateImage(int32_t stateLook, bool on);

    bool mRadial = false;
    int32_t mFullRange = 0;
    double mStartAngle = 0;
    double mEndAngle = 0;
    double mFineMultiplier = 0;
    int32_t mFrameCount = 0;
    PointT<int32_t> mLast;
    PointT<int32_t> mPrevious;
    PointT<int32_t> mCentre;
    double mPendingValue = -1.0;
    bool mInDrag = false;
    bool mKeyHeld = false;
    int32_t mFocusLook = -1;
    int32_t mDisabledLook = -1;
};
}
