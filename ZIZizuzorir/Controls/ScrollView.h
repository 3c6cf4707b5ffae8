#pragma once
// VX::LScrollView: a control whose content (its children) may be larger than the area it
// shows. It keeps a client extent, the size of the content, moves the content with the scroll
// offset, and couples the offset to up to two scroll bars the skin gives it as the parts
// "hBar" and "vBar", with "corner" the square between them.
//
// Bars are never hidden through their visible flag: the corner (or, without one, the bar
// itself) is collapsed to thickness 0 on the bar's axis. A bar's value range is
// [0, content - visible] in pixels, or [0, hidden rows] with stepped scrolling.
//
// Two guards keep the loops finite: a nested ArrangeScrollBars returns at once, and while the
// offset is being set or a client size change is pending a child's move does not re-arrange.
#include "ZIZizuzorir/ControlBase/Control.h"

namespace VX
{
class LScrollbar;

class LScrollView : public LControl
{
public:
    LScrollView(const RCPtr<LControl>& parent, const StringW& name);
    ~LScrollView() override;

    // The view's own handlers first; what they leave to the control base.
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& sender,
                             const RCPtr<LNotification>& notification) override;
    HRESULT UnregisterNotification(const RCPtr<LNotificationDistributor>& sender, NotificationID id) override;
    void SaveClientRect() override;
    // Follows the new client size with the auto extent and the bars.
    void CheckClientRectChanged() override;
    // Moves the bars to the offset without hearing their changes, then the base's.
    int32_t UpdateClipRegion() override;
    void UpdateDirtyRegion(const RCPtr<LControl>& child) override;
    // A maximum that follows a control gives the children extent of the axis.
    double GetMaxExtent(int32_t axis) override;
    const PointT<double>& SetScrollOffset(const PointT<double>& offset) override;
    // The allowed offsets: the content beyond the client area; an axis without extent is
    // unbounded (2^52).
    RectT<double> GetVisibleArea(const LControl* asking) const override;
    // The base's client rectangle less the shown bars' thicknesses.
    RectT<double> GetClientRect() const override;
    void OnChildRemoved(const RCPtr<LControl>& child, int32_t position) override;
    HRESULT ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor) override;
    // A wheel step moves a shown bar: 0; 1 (not handled) when no bar is shown.
    int32_t OnMouseWheel(const RCPtr<LPointWithModifiersParam>& wheel) override;
    int32_t OnMouseHWheel(const RCPtr<LPointWithModifiersParam>& wheel) override;
    // Binds the parts and arranges the bars. The base's failure unchanged, else 0.
    HRESULT Initialize() override;
    // "AUTO_CLIENT_EXTENT_X" and "AUTO_CLIENT_EXTENT_Y".
    HRESULT ApplyCreateParams() override;
    // The visible part of the content, at least 1 by 1 and no larger than the children reach.
    RectT<double> GetBounds() const override;

    // Arranges the bars, then refits the offscreen surface.
    virtual void UpdateScrollBars();
    // Arranging the bars changed the client rectangle.
    virtual void OnClientExtentChanged() {}
    // The bar of the axis (1 vertical, 0 horizontal) appeared or disappeared.
    virtual void OnScrollBarShown(int32_t axis) {}

    // Stores the content size, re-arranges the bars and distributes "NID_CLIENT_EXTENT_CHANGE":
    // 0; 1 when it is the same (within 2.220446049250313e-15 on each axis).
    int32_t SetClientExtent(const PointT<double>& extent);
    const PointT<double>& GetClientExtent() const { return mClientExtent; }
    // Mode 0 off, 1 the width follows the children, 2 the height, 3 both; the margins are added
    // to the children's extent. Applied at once. 0.
    HRESULT SetAutoClientExtent(int32_t mode, int32_t marginX, int32_t marginY);
    int32_t GetAutoClientExtent() const { return mAutoClientExtent; }
    // The extent from the children in the auto mode: SetClientExtent's result; 1 when off.
    int32_t UpdateAutoClientExtent();
    // Shows the bars the content needs, sets their ranges and calls the hooks: 0; 1 nested.
    int32_t ArrangeScrollBars();
    // Ranges, steps and thumb sizes of the bars from the extent and the client size; the
    // offset follows the bars' values.
    void UpdateScrollBarRanges();
    // Collapses (or restores) the thickness of the bar of the axis, 0 horizontal, 1 vertical.
    void ShowScrollBar(int32_t axis, bool show);
    bool IsScrollBarShown(int32_t axis) const;
    // The corner's size when there is one, else the vertical bar's width and the horizontal
    // bar's height (0 for a missing bar).
    PointT<double> GetScrollBarThickness() const;
    // The far edges of the children not docked on each axis, rounded to whole pixels.
    using LControl::GetChildrenExtent;
    PointT<int32_t> GetChildrenExtent();
    // Stepped scrolling on the axis: the offset moves in whole steps of `step` pixels. A step
    // of 0 or less scrolls continuously.
    void SetStepScrolling(int32_t axis, bool stepped, int32_t step);

    const RCPtr<LScrollbar>& GetHorizontalBar() const { return mHBar; }
    const RCPtr<LScrollbar>& GetVerticalBar() const { return mVBar; }
    const RCPtr<LControl>& GetCorner() const { return mCorner; }
    bool IsApplyingDescriptor() const { return mApplyingDescriptor; }

protected:
    // Derived views hold it while they rearrange their children.
    bool mUpdatingScrollBars = false;

private:
    // The view's thicknesses from the corner's designed size or the bars; the bars' value
    // changes heard (once, before the control is created).
    void TakeScrollBarThicknesses();
    // The bar's range, steps and thumb on one axis (0 horizontal, 1 vertical).
    void UpdateContinuousRange(int32_t axis);
    void UpdateSteppedRange(int32_t axis, int32_t step);
    // Whether the axis scrolls in whole steps: its flag is set and its step is above 0.
    bool IsStepped(int32_t axis) const;
    // The extent from the children in `mode`: SetClientExtent's result; 0 for an unknown mode.
    int32_t ApplyChildrenExtent(int32_t mode);
    int32_t OnBarValueChange(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                             int32_t extra);

    RCPtr<LNotificationHandler<LScrollView>> mNotificationHandler;
    bool mSettingScrollOffset = false;
    bool mClientRectCheckPending = false;
    RCPtr<LScrollbar> mHBar;
    RCPtr<LScrollbar> mVBar;
    RCPtr<LControl> mCorner;
    PointT<double> mClientExtent;
    double mVScrollBarThickness = 0;
    double mHScrollBarThickness = 0;
    int32_t mStepScrollX = 0;
    int32_t mStepScrollY = 0;
    int32_t mScrollStepX = 0;
    int32_t mScrollStepY = 0;
    int32_t mAutoClientExtent = 0;
    int32_t mAutoClientExtentMarginX = 0;
    int32_t mAutoClientExtentMarginY = 0;
    bool mApplyingDescriptor = false;
};
}
