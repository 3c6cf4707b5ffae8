#pragma once
// VX::LLevelMeter ("Framework.LevelMeter"): shows a level by the size of its "activeOverlay"
// panel along its axis, a peak by where its "peakLo" panel sits between the skin places of
// "peakLo" (peak 0) and "peakHi" (peak 1), and clips by its "clipButton" light, which a new
// clip count turns on and which, latched, stays on until clicked ("NID_CLIPLIGHT_UNLATCHED").
// The meter draws nothing itself; it is vertical when taller than wide. Its value is the level.
//
// A skin without a panel "activeOverlay" is refused: Initialize fails and the meter then does
// nothing.
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Controls/Panel.h"

namespace VX
{
class LLevelMeter : public LHandlingControl<LLevelMeter, LControl>
{
public:
    using LHandlingControl::LHandlingControl;
    ~LLevelMeter() override;

    // A value set by others: that level, no peak, the stored clip count.
    void UpdateValueDisplay() override;
    // Binds the parts; E_FAIL without a panel "activeOverlay".
    HRESULT Initialize() override;
    // Takes the orientation and the peak places, hides the parts and shows the value.
    void PostInitialize() override;

    // SetLevel with the stored clip count.
    virtual void SetLevels(double level, double peak);
    // The light goes on for a new clip count and, unlatched, off for the same one; the value
    // becomes the level, the overlay and the peak marker follow.
    virtual void SetLevel(double level, double peak, int32_t clipCount);
    // Turns the light dark and, latched, keeps it on until clicked. 0; E_FAIL without a light.
    virtual HRESULT SetClipLatched(bool latched);
    virtual bool IsClipLit() const;
    virtual int32_t GetClipCount() const { return mClipCount; }
    virtual void SetClipCount(int32_t clipCount) { mClipCount = clipCount; }

    bool IsVertical() const { return mVertical != 0; }

private:
    // A click on the latched light: a lit one goes dark and tells the listeners. 1.
    int32_t OnClipLightClick(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                             int32_t extra);

    int32_t mClipCount = 0;
    bool mLatched = false;
    PointT<double> mPeakLo;
    PointT<double> mPeakHi;
    RCPtr<LPanel> mPeakMarker;
    RCPtr<LPanel> mOverlay;
    RCPtr<LControl> mClipLight;
    bool mSettingLevel = false;
    int32_t mVertical = 0;
};
}
