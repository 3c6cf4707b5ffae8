#pragma once
// VX::LScrollbar: the scroll bar. Its value (a position 0..1 within its value range) is what
// it reports; a scroll view sets its range, steps and thumb proportion and listens to its
// "NID_VALUE_CHANGE". It is built from skin parts: a "channel" holding a "thumb", and the
// optional arrow buttons "dec" and "inc". The user drags the thumb, pages by holding the
// button in the channel beside the thumb (at once, after 0.4 s, then every 0.2 s while the
// pointer stays beside the thumb, on the window's idle passes), steps with the arrows and
// with the plain keys offered as sibling keys. A missing part switches its interaction off.
//
// Thumb placement and channel measures are along the bar's axis, in the channel's client
// coordinates.
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Controls/Button.h"

#include <functional>

namespace VX
{
class LScrollbar : public LHandlingControl<LScrollbar, LControl>
{
public:
    // Vertical, range 0..100.
    LScrollbar(const RCPtr<LControl>& parent, const StringW& name);
    ~LScrollbar() override;

    // Clamped and stored, the thumb placed; while the thumb is dragged only kept for the end
    // of the drag. The value in effect.
    double SetValue(double value) override;
    // The base's rule; either way the value stays the same in range units and the thumb is
    // placed.
    HRESULT SetValueRange(double minimum, double maximum, int32_t rangeType) override;
    // Measures the channel again.
    void CheckClientRectChanged() override;
    // The paging repeats.
    void OnIdle() override;
    // Binds the parts and registers the handlers: 0; E_FAIL when the base failed.
    HRESULT Initialize() override;
    // The parts take no focus; the thumb's thickness becomes its least length.
    void PostInitialize() override;

    // The thumb's length from the channel and the proportion (at least the least length),
    // then its position.
    void UpdateThumbSize();
    // Places the thumb at the value unless it is being dragged.
    void UpdateThumbPosition();
    // 1 before the thumb, 2 after it, else 0, for a point in the channel's client coordinates.
    int32_t HitTestChannel(const PointT<int32_t>& point) const;

    bool IsVertical() const { return mVertical != 0; }
    double GetSmallStep() const { return mSmallStep; }
    double GetLargeStep() const { return mLargeStep; }
    double GetThumbProportion() const { return mThumbProportion; }
    void SetSteps(double smallStep, double largeStep);
    // Takes effect with the next UpdateThumbSize.
    void SetThumbProportion(double proportion) { mThumbProportion = proportion; }
    double GetThumbLength() const { return mThumbLength; }
    double GetChannelLength() const { return mChannelEnd - mChannelStart; }
    bool IsDragging() const { return mDragging; }
    int32_t GetPagingMode() const { return mPagingMode; }
    const RCPtr<LButton>& GetThumb() const { return mThumb; }

private:
    // The point's coordinate along the bar's axis.
    double Along(const PointT<double>& point) const { return mVertical ? point.y : point.x; }
    // Changes the thumb's placement along the bar's axis.
    void PlaceThumb(const std::function<void(LayoutPosition&, LayoutSize&)>& change);
    // The channel's client origin in the bar's coordinates.
    PointT<double> ChannelClientOrigin() const;
    // The control base's SetValue and the thumb placed.
    void ApplyValue(double value);
    // Whether the pointer is over the channel beside the thumb on the paging side.
    bool IsPointerInPagingRegion() const;
    // The channel's look 1 over the paging region while the pointer is in it; else cleared.
    void UpdatePagingHighlight();
    void ClearPagingHighlight();
    void StopPaging();

    int32_t OnChannelDragCondition(const RCPtr<LNotificationDistributor>& sender,
                                   const RCPtr<LNotification>& notification, int32_t extra);
    int32_t OnChannelHoverCondition(const RCPtr<LNotificationDistributor>& sender,
                                    const RCPtr<LNotification>& notification, int32_t extra);
    int32_t OnThumbDragCondition(const RCPtr<LNotificationDistributor>& sender,
                                 const RCPtr<LNotification>& notification, int32_t extra);
    int32_t OnThumbMouseMove(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                             int32_t extra);
    int32_t OnArrowRepeat(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                          int32_t extra);
    int32_t OnKey(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                  int32_t extra);

    int32_t mVertical = 1;
    RCPtr<LControl> mChannel;
    RCPtr<LButton> mThumb;
    double mSmallStep = 0.02;
    double mLargeStep = 0.2;
    double mThumbProportion = 0.1;
    double mMinThumbLength = 10;
    double mThumbLength = 0;
    double mChannelStart = 0;
    double mChannelEnd = 0;
    double mChannelOffset = 0;
    bool mDragging = false;
    PointT<int32_t> mDragGrabOffset;
    int32_t mPagingMode = 0;
    double mPageRepeatInterval = 0.2;
    double mPageDelay = 0.4;
    double mPageLastTime = 0;
    double mPageCountdown = 0;
    double mPendingValue = -1;
    int32_t mKeyMask = 0;
};
}
