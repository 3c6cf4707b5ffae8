/*
 * Scrolls a control's children with a horizontal and a vertical bar that appear when the client
 * extent exceeds the room for it. The extent is set by a caller or follows the children's far
 * edges, and a change of it leads to ArrangeScrollBars, which shows or collapses the bars and
 * gives them ranges. Wheel input moves a bar's value; the bar's value change then sets the scroll
 * offset, while UpdateClipRegion writes the offset back to the bars with that notification
 * switched off. Flags mark passes in progress, because resizing bars, moving children and changing
 * the extent would otherwise set each other off again.
 */
#include "ZIZizuzorir/Controls/ScrollView.h"

#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/Controls/ScrollBar.h"

#include <algorithm>
#include <cmath>

namespace VX
{
namespace
{
const WCHAR kValueChange[] = u"NID_VALUE_CHANGE";
// Extents closer than this are the same.
constexpr double kExtentEpsilon = 2.220446049250313e-15;
// With this bit set, a wheel turn takes the bar's large step instead of its small one.
constexpr uint32_t kWheelShift = 0x8;
// Sends the vertical wheel to the horizontal bar, but only while both bars are shown; with a
// single bar the bit changes nothing.
constexpr uint32_t kWheelAlt = 0x40;

// A create parameter counts as true when its text, lower-cased and trimmed, is "true".
bool IsTrueParam(const LCreateParamTable& table, const WCHAR* name)
{
    StringW text;
    return table.Lookup(name, text) && text.ToLower().Trim() == StringW(u"true");
}

// Axis 0 is x and belongs to the horizontal bar; any other value is read as y, the vertical bar's
// axis.
double AlongAxis(const PointT<double>& point, int32_t axis)
{
    return axis == 0 ? point.x : point.y;
}

double SizeAlong(const RectT<double>& rect, int32_t axis)
{
    return axis == 0 ? rect.width : rect.height;
}

// A control without a layout counts as not docked, so it still adds to the children's extent.
bool IsDockedOn(const LControl& control, int32_t axis)
{
    const RCPtr<LLayoutDescriptor>& layout = control.GetLayout();
    return layout && layout->mAxes[axis].position.docked;
}
}

LScrollView::LScrollView(const RCPtr<LControl>& parent, const StringW& name) : LControl(parent, name) {}

LScrollView::~LScrollView()
{
    mCorner = nullptr;
    mHBar = nullptr;
    mVBar = nullptr;
    mNotificationHandler = nullptr;
}

// The handler comes first, and the base sees a notification when there is no handler or the
// handler does not take it.
void LScrollView::ReceiveNotification(const RCPtr<LNotificationDistributor>& sender,
                                      const RCPtr<LNotification>& notification)
{
    if (mNotificationHandler && mNotificationHandler->HandleNotification(sender, notification))
        return;
    LControl::ReceiveNotification(sender, notification);
}

// A registration may sit in the handler or in the base, so both are told; the result is the
// base's.
HRESULT LScrollView::UnregisterNotification(const RCPtr<LNotificationDistributor>& sender, NotificationID id)
{
    if (mNotificationHandler)
        mNotificationHandler->UnregisterHandler(sender.Get(), id);
    return LControl::UnregisterNotification(sender, id);
}

// From here until CheckClientRectChanged the client rectangle is in flux, and the flag keeps
// UpdateDirtyRegion from arranging bars against it.
void LScrollView::SaveClientRect()
{
    mClientRectCheckPending = true;
    LControl::SaveClientRect();
}

void LScrollView::CheckClientRectChanged()
{
    LControl::CheckClientRectChanged();
    // Cleared after the base's check, so child changes during that check are skipped and then
    // covered at once by the two calls below.
    mClientRectCheckPending = false;
    UpdateAutoClientExtent();
    ArrangeScrollBars();
}

int32_t LScrollView::UpdateClipRegion()
{
    RectT<double> client = GetClientRect();
    const RCPtr<LScrollbar>* bars[2] = {&mHBar, &mVBar};
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        const RCPtr<LScrollbar>& bar = *bars[axis];
        if (!bar)
            continue;
        // The bar follows the offset; the view must not take that for the user's move.
        CAutoNotificationDisabler<LScrollView> quiet(mNotificationHandler, bar, kValueChange);
        // The bar holds a fraction of the hidden length: extent 1000 in a client of 200 leaves
        // 800, so offset 200 gives 0.25. With nothing hidden the value is 0, which also avoids
        // dividing by zero.
        double range = std::max(0.0, AlongAxis(mClientExtent, axis) - SizeAlong(client, axis));
        bar->SetValue(range > 0 ? AlongAxis(mScrollOffset, axis) / range : 0);
    }
    return LControl::UpdateClipRegion();
}

void LScrollView::UpdateDirtyRegion(const RCPtr<LControl>& child)
{
    // Changes caused by the view's own arranging, scrolling or pending client check are ignored
    // here, otherwise they would start another round of the same work.
    if (!mUpdatingScrollBars && !mSettingScrollOffset && !mClientRectCheckPending && child)
    {
        // A child docked on both axes adds nothing to the children's extent, so its change calls
        // for a new arrangement of the bars rather than a new extent.
        if (IsDockedOn(*child, 0) && IsDockedOn(*child, 1))
            ArrangeScrollBars();
        else
            UpdateAutoClientExtent();
    }
    LControl::UpdateDirtyRegion(child);
}

// A named maximum resolves to the children's current extent, any other to its absolute offset. An
// unknown axis or a missing layout gives 0.
double LScrollView::GetMaxExtent(int32_t axis)
{
    if ((axis != 0 && axis != 1) || !mLayout)
        return 0;
    const LayoutLimit& maximum = mLayout->mAxes[axis].maximum;
    if (maximum.named)
    {
        PointT<int32_t> children = GetChildrenExtent();
        return axis == 0 ? children.x : children.y;
    }
    return maximum.absOffset;
}

// The flag is up while the base applies the offset, so children reporting changes meanwhile do not
// trigger a new extent. The result is the offset as the base left it.
const PointT<double>& LScrollView::SetScrollOffset(const PointT<double>& offset)
{
    mSettingScrollOffset = true;
    LControl::SetScrollOffset(offset);
    mSettingScrollOffset = false;
    return mScrollOffset;
}

// Width and height are the greatest scroll offsets: extent 1000 in a client 300 wide gives 700,
// and an extent that fits gives 0. An extent of 0 or less stands for no practical limit on that
// axis.
RectT<double> LScrollView::GetVisibleArea(const LControl*) const
{
    RectT<double> client = GetClientRect();
    double width = mClientExtent.x <= 0 ? kIntegerDoubleLimit : std::max(0.0, mClientExtent.x - client.width);
    double height = mClientExtent.y <= 0 ? kIntegerDoubleLimit : std::max(0.0, mClientExtent.y - client.height);
    return {0, 0, width, height};
}

// The room left beside the shown bars: the vertical bar takes from the width, the horizontal one
// from the height, neither below 0. The extent, range and offset calculations all build on this
// reduced size.
RectT<double> LScrollView::GetClientRect() const
{
    RectT<double> client = LControl::GetClientRect();
    PointT<double> thickness = GetScrollBarThickness();
    if (IsScrollBarShown(1))
        client.width = std::max(0.0, client.width - thickness.x);
    if (IsScrollBarShown(0))
        client.height = std::max(0.0, client.height - thickness.y);
    return client;
}

void LScrollView::OnChildRemoved(const RCPtr<LControl>&, int32_t)
{
    if (GetControlWindow())
        UpdateAutoClientExtent();
}

HRESULT LScrollView::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    mApplyingDescriptor = true;
    if (!mCreated)
    {
        HRESULT result = LControl::ApplyDescriptor(descriptor);
        mApplyingDescriptor = false;
        return result;
    }
    // The new layout and looks land before the extent follows the children again.
    int32_t mode = mAutoClientExtent;
    mAutoClientExtent = 0;
    HRESULT result = LControl::ApplyDescriptor(descriptor);
    // The new layout can bring other thicknesses, and ArrangeScrollBars below reserves room by
    // them, so they are read first.
    TakeScrollBarThicknesses();
    mAutoClientExtent = mode;
    if (mode != 0)
        ApplyChildrenExtent(mode);
    ArrangeScrollBars();
    CheckClientRectChanged();
    mApplyingDescriptor = false;
    return result;
}

// Returns 1 when there is nothing to scroll and 0 when a bar was moved. The offset is not touched
// here; it follows from the bar's value change.
int32_t LScrollView::OnMouseWheel(const RCPtr<LPointWithModifiersParam>& wheel)
{
    bool vertical = IsScrollBarShown(1);
    bool horizontal = IsScrollBarShown(0);
    if (!wheel || (!vertical && !horizontal))
        return 1;
    const RCPtr<LScrollbar>& bar =
        vertical && horizontal ? ((wheel->modifiers & kWheelAlt) ? mHBar : mVBar) : (vertical ? mVBar : mHBar);
    double step = (wheel->modifiers & kWheelShift) ? bar->GetLargeStep() : bar->GetSmallStep();
    // Steps are fractions of the whole range, as the value is. A detail of 0 moves toward the end,
    // anything else toward the start.
    bar->SetValue(bar->GetValue() + (wheel->detail == 0 ? step : -step));
    return 0;
}

int32_t LScrollView::OnMouseHWheel(const RCPtr<LPointWithModifiersParam>& wheel)
{
    bool vertical = IsScrollBarShown(1);
    bool horizontal = IsScrollBarShown(0);
    if (!wheel || (!vertical && !horizontal))
        return 1;
    // The horizontal bar is preferred, and the vertical one is moved when it is the only one
    // shown.
    const RCPtr<LScrollbar>& bar = horizontal ? mHBar : mVBar;
    double step = (wheel->modifiers & kWheelShift) ? bar->GetLargeStep() : bar->GetSmallStep();
    bar->SetValue(bar->GetValue() + (wheel->detail == 2 ? step : -step));
    return 0;
}

HRESULT LScrollView::Initialize()
{
    HRESULT result = LControl::Initialize();
    if (result < 0)
        return result;
    // Must exist before TakeScrollBarThicknesses, which registers the bars' value changes with it.
    mNotificationHandler = new LNotificationHandler<LScrollView>(this);
    mCorner = GetChildControl(StringW(u"corner"));
    mHBar = GetPart<LScrollbar>(u"hBar");
    mVBar = GetPart<LScrollbar>(u"vBar");
    TakeScrollBarThicknesses();
    ArrangeScrollBars();
    return S_OK;
}

HRESULT LScrollView::ApplyCreateParams()
{
    HRESULT result = LControl::ApplyCreateParams();
    const LCreateParamTable* table = mDescriptor ? mDescriptor->mCreateParams.Get() : nullptr;
    if (!table)
        return result;
    // The mode is a bit set: 1 lets the width follow the children, 2 the height, 3 both. A missing
    // parameter counts as false, so a table with neither entry turns following off; without a
    // table the mode stays as it was.
    mAutoClientExtent =
        (IsTrueParam(*table, u"AUTO_CLIENT_EXTENT_X") ? 1 : 0) + (IsTrueParam(*table, u"AUTO_CLIENT_EXTENT_Y") ? 2 : 0);
    mAutoClientExtentMarginX = 0;
    mAutoClientExtentMarginY = 0;
    UpdateAutoClientExtent();
    return result;
}

// The size reaches to the children's far edge but not beyond the look's client rectangle, and is
// at least 1. Children at x 10 with width 50 in a client 200 wide give a width of 60.
RectT<double> LScrollView::GetBounds() const
{
    RectT<double> client = GetLookClientRect(-1);
    RectT<double> children = const_cast<LScrollView*>(this)->GetChildrenBounds();
    return {std::max(0.0, mScrollOffset.x), std::max(0.0, mScrollOffset.y),
            std::max(1.0, std::min(client.width, children.x + children.width)),
            std::max(1.0, std::min(client.height, children.y + children.height))};
}

void LScrollView::UpdateScrollBars()
{
    ArrangeScrollBars();
    if (HasOffscreenSurface())
        UpdateOffscreenSurface();
}

// Returns 1 for an unchanged extent, 0 after a change. The early return ends the chain when
// following the children yields the same extent again.
int32_t LScrollView::SetClientExtent(const PointT<double>& extent)
{
    if (std::fabs(extent.x - mClientExtent.x) < kExtentEpsilon &&
        std::fabs(extent.y - mClientExtent.y) < kExtentEpsilon)
        return 1;
    // Stored before the bars are updated, since their visibility and ranges are computed from it.
    mClientExtent = extent;
    UpdateScrollBars();
    Distribute(LNotification::Create(u"NID_CLIENT_EXTENT_CHANGE", nullptr));
    return 0;
}

HRESULT LScrollView::SetAutoClientExtent(int32_t mode, int32_t marginX, int32_t marginY)
{
    mAutoClientExtent = mode;
    mAutoClientExtentMarginX = marginX;
    mAutoClientExtentMarginY = marginY;
    UpdateAutoClientExtent();
    return S_OK;
}

int32_t LScrollView::UpdateAutoClientExtent()
{
    if (mAutoClientExtent == 0)
        return 1;
    return ApplyChildrenExtent(mAutoClientExtent);
}

// Takes the followed axes from the children plus margin and keeps the others. Mode 1 with children
// 500 by 800, margin 10 and a current height of 300 gives 510 by 300. An unknown mode changes
// nothing and returns 0.
int32_t LScrollView::ApplyChildrenExtent(int32_t mode)
{
    PointT<int32_t> children = GetChildrenExtent();
    PointT<double> target{
        std::clamp(double(children.x) + mAutoClientExtentMarginX, -kIntegerDoubleLimit, kIntegerDoubleLimit),
        std::clamp(double(children.y) + mAutoClientExtentMarginY, -kIntegerDoubleLimit, kIntegerDoubleLimit)};
    switch (mode)
    {
    case 1:
        target.y = mClientExtent.y;
        break;
    case 2:
        target.x = mClientExtent.x;
        break;
    case 3:
        break;
    default:
        return 0;
    }
    return SetClientExtent(target);
}

PointT<int32_t> LScrollView::GetChildrenExtent()
{
    PointT<int32_t> extent;
    for (uint32_t i = mChildren.GetCount(); i-- > 0;)
    {
        const LControl& child = *mChildren.GetAt(i);
        RectT<int32_t> rect = child.GetRect().Round();
        // A docked axis is left out because the child's place there depends on the view, so
        // counting it would let the view's size feed its own extent.
        if (!IsDockedOn(child, 0))
            extent.x = int32_t(std::max<int64_t>(extent.x, int64_t(rect.x) + rect.width));
        if (!IsDockedOn(child, 1))
            extent.y = int32_t(std::max<int64_t>(extent.y, int64_t(rect.y) + rect.height));
    }
    return extent;
}

// Decides which bars are needed and applies that in one pass. A call made while the pass runs
// returns 1 at once, which stops the recursion through SetClientExtent.
int32_t LScrollView::ArrangeScrollBars()
{
    if (mUpdatingScrollBars)
        return 1;
    mUpdatingScrollBars = true;
    // With a corner part, its width and height stand for the thickness of the vertical and the
    // horizontal bar; otherwise the bars are measured themselves.
    bool verticalPresent = mCorner ? mCorner->GetRect().width > 0 : (mVBar && mVBar->GetRect().width > 0);
    double horizontalNow = mCorner ? mCorner->GetRect().height : (mHBar ? mHBar->GetRect().height : 0);

    RectT<double> before = GetClientRect();
    // The thickness of a present bar is added back, so the decision rests on the room without bars
    // and does not depend on what was shown before.
    double fullWidth = before.width + (verticalPresent ? mVScrollBarThickness : 0);
    double fullHeight = before.height + (horizontalNow > 0 ? mHScrollBarThickness : 0);
    UpdateAutoClientExtent();
    bool needV = fullHeight < mClientExtent.y;
    bool needH = fullWidth - (needV ? mVScrollBarThickness : 0) < mClientExtent.x;
    // The horizontal bar takes height and can make the vertical one necessary. With room 100 by
    // 100, bars 10 thick and extent 105 by 95, the height fits at first, but only 90 remain under
    // the horizontal bar, so both are shown.
    if (needH && !needV)
        needV = fullHeight - mHScrollBarThickness < mClientExtent.y;
    ShowScrollBar(1, needV);
    ShowScrollBar(0, needH);
    UpdateScrollBarRanges();

    if (IsScrollBarShown(1) != verticalPresent)
        OnScrollBarShown(1);
    if (IsScrollBarShown(0) != (horizontalNow > 0))
        OnScrollBarShown(0);
    RectT<double> after = GetClientRect();
    if (after.x != before.x || after.y != before.y || after.width != before.width || after.height != before.height)
        OnClientExtentChanged();
    // Children may have been laid out anew for the changed client size, so the extent is taken
    // again while the flag still blocks another pass.
    UpdateAutoClientExtent();
    mUpdatingScrollBars = false;
    return 0;
}

void LScrollView::UpdateScrollBarRanges()
{
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        const RCPtr<LScrollbar>& bar = axis == 0 ? mHBar : mVBar;
        if (!bar || !bar->GetParent())
            continue;
        if (IsStepped(axis))
            UpdateSteppedRange(axis, axis == 0 ? mScrollStepX : mScrollStepY);
        else
            UpdateContinuousRange(axis);
    }
}

// The range is the hidden length in pixels. Extent 1000 with 200 visible gives range 0..800,
// proportion 0.2, large step 200/800 = 0.25, which is one visible page, and small step 0.025.
void LScrollView::UpdateContinuousRange(int32_t axis)
{
    const RCPtr<LScrollbar>& bar = axis == 0 ? mHBar : mVBar;
    double visible = SizeAlong(GetClientRect(), axis);
    double content = AlongAxis(mClientExtent, axis);
    double hidden = content - visible;
    float proportion = 1;
    float largeStep = 1;
    if (content > visible)
    {
        proportion = float(visible / content);
        largeStep = float(std::clamp(visible / hidden, 0.0, 1.0));
    }
    bar->SetValueRange(0, hidden, 0);
    bar->SetThumbProportion(proportion);
    bar->UpdateThumbSize();
    bar->SetSteps(largeStep / 10.0, largeStep);

    // Changing the range kept the position in pixels, so the offset is normally unchanged: 200 of
    // 800 becomes 200 of 1000 with the value going from 0.25 to 0.2. It is set again only where
    // rounding or a limit moved it.
    double offset = std::max(0.0, double(RoundToPixel(hidden * bar->GetValue())));
    if (offset != AlongAxis(mScrollOffset, axis))
        SetScrollOffset(axis == 0 ? PointT<double>{offset, mScrollOffset.y} : PointT<double>{mScrollOffset.x, offset});
}

// The range counts whole steps, not pixels. Extent 1000, visible 210 and step 20 give 50 rows with
// 10 visible, so the range is 0..40, the small step 1/40 and the large step 10/40. The step must
// be above 0, which IsStepped ensures.
void LScrollView::UpdateSteppedRange(int32_t axis, int32_t step)
{
    const RCPtr<LScrollbar>& bar = axis == 0 ? mHBar : mVBar;
    auto total = int32_t(AlongAxis(mClientExtent, axis) / step);
    auto visible = int32_t(SizeAlong(GetClientRect(), axis) / step);
    if (total > visible)
    {
        double smallStep = 1.0 / (total - visible);
        bar->SetSteps(smallStep, std::min(1.0, smallStep * visible));
        bar->SetThumbProportion(double(visible) / total);
    }
    else
    {
        bar->SetSteps(1, std::min(1, visible));
        bar->SetThumbProportion(1);
    }
    bar->UpdateThumbSize();
    int32_t hidden = total > visible ? total - visible : 0;
    // Read in the old range's units, so this must come before SetValueRange; the row is then
    // limited to the new last one.
    double rows = bar->NormalizedToValue(bar->GetValue());
    bar->SetValueRange(0, hidden, 0);
    // Its value change moves the offset to the row.
    bar->SetValue(bar->ValueToNormalized(std::min(double(hidden), rows)));
}

bool LScrollView::IsStepped(int32_t axis) const
{
    // A step of 0 or less would divide by zero: such an axis scrolls continuously.
    return axis == 0 ? (mStepScrollX != 0 && mScrollStepX > 0) : (mStepScrollY != 0 && mScrollStepY > 0);
}

// Stores the choice without touching the bar; its range and steps follow with the next
// UpdateScrollBarRanges.
void LScrollView::SetStepScrolling(int32_t axis, bool stepped, int32_t step)
{
    (axis == 0 ? mStepScrollX : mStepScrollY) = stepped ? 1 : 0;
    (axis == 0 ? mScrollStepX : mScrollStepY) = step;
}

// Hiding sets the thickness to 0 and leaves the bar in place as a child. With a corner part the
// corner is resized in its stead.
void LScrollView::ShowScrollBar(int32_t axis, bool show)
{
    const RCPtr<LScrollbar>& bar = axis == 0 ? mHBar : mVBar;
    if (!bar || IsScrollBarShown(axis) == show)
        return;
    // The bar's thickness lies across it: the height of the horizontal bar, the width of the
    // vertical one.
    int32_t across = axis == 0 ? 1 : 0;
    LControl& collapsed = mCorner ? *mCorner : static_cast<LControl&>(*bar);
    LayoutPosition position;
    LayoutSize size;
    // Fetched first so that the position goes back unchanged and only the size differs.
    collapsed.GetPlacement(across, position, size);
    double thickness = axis == 0 ? mHScrollBarThickness : mVScrollBarThickness;
    size.reference = kSizeSelf;
    size.absOffset = show ? std::trunc(thickness) : 0;
    collapsed.SetPlacement(across, position, size);
}

bool LScrollView::IsScrollBarShown(int32_t axis) const
{
    const RCPtr<LScrollbar>& bar = axis == 0 ? mHBar : mVBar;
    return bar && bar->IsDisplayed(0);
}

PointT<double> LScrollView::GetScrollBarThickness() const
{
    if (mCorner)
        return {mCorner->GetRect().width, mCorner->GetRect().height};
    return {mVBar ? mVBar->GetRect().width : 0, mHBar ? mHBar->GetRect().height : 0};
}

// The corner's layout sizes take precedence; a thickness still 0 after that comes from the bar's
// current rectangle.
void LScrollView::TakeScrollBarThicknesses()
{
    mVScrollBarThickness = 0;
    mHScrollBarThickness = 0;
    if (mCorner && mCorner->GetLayout())
    {
        mVScrollBarThickness = mCorner->GetLayout()->mAxes[0].size.absOffset;
        mHScrollBarThickness = mCorner->GetLayout()->mAxes[1].size.absOffset;
    }
    if (mHBar)
    {
        // ApplyDescriptor runs this again after creation, and registering then would add the
        // handler a second time.
        if (!mCreated)
            mNotificationHandler->RegisterHandler(&LScrollView::OnBarValueChange, 0, mHBar, kValueChange, 0);
        if (mHScrollBarThickness == 0)
            mHScrollBarThickness = mHBar->GetRect().height;
    }
    if (mVBar)
    {
        if (!mCreated)
            mNotificationHandler->RegisterHandler(&LScrollView::OnBarValueChange, 0, mVBar, kValueChange, 0);
        if (mVScrollBarThickness == 0)
            mVScrollBarThickness = mVBar->GetRect().width;
    }
}

// Turns the bar's value into an offset on its own axis and keeps the other. Value 0.25 in range
// 0..800 scrolls to 200; on a stepped axis position 3.7 with step 20 is cut to row 3 and scrolls
// to 60.
int32_t LScrollView::OnBarValueChange(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>&,
                                      int32_t)
{
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        const RCPtr<LScrollbar>& bar = axis == 0 ? mHBar : mVBar;
        if (!bar || sender.Get() != static_cast<LNotificationDistributor*>(bar.Get()))
            continue;
        double position = bar->NormalizedToValue(bar->GetValue());
        double offset = IsStepped(axis) ? std::trunc(position) * (axis == 0 ? mScrollStepX : mScrollStepY)
                                        : double(RoundToPixel(position));
        SetScrollOffset(axis == 0 ? PointT<double>{offset, mScrollOffset.y} : PointT<double>{mScrollOffset.x, offset});
    }
    return 1;
}
}
