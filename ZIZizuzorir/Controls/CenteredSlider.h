#pragma once
// VX::LCenteredSlider ("Framework.CenteredSlider"): a slider that also moves its children
// "lowRangeBounds" and "highRangeBounds" so that their position along the track is the thumb's
// centre after every placement of the thumb, during a drag too. Which side each bound covers is
// the skin's layout; a fill drawn inside them then runs from a fixed point of the track to the
// thumb. The bounds and their "fill" children let the pointer through to the track.
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Controls/Slider.h"

namespace VX
{
class LCenteredSlider : public LHandlingControl<LCenteredSlider, LSlider>
{
public:
    using LHandlingControl::LHandlingControl;

    HRESULT Initialize() override;
    double SetNormalizedValue(double value) override;

    // Puts the bounds at the thumb's centre: along x on a horizontal track, along y on a
    // vertical one, along both when the markers coincide, nowhere on a slanted one. Nothing
    // without a thumb.
    virtual void SetBoundsPosFromThumbPos();

private:
    int32_t OnThumbMouseMove(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                             int32_t extra);

    RCPtr<LControl> mLowRangeBounds;
    RCPtr<LControl> mHighRangeBounds;
};
}
