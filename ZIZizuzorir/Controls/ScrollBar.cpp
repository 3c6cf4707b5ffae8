/*
 * Turns thumb drags, presses in the channel, arrow buttons and keys into a value of 0..1, and
 * places the thumb to match. CheckClientRectChanged measures the channel, from which the thumb's
 * length and position follow. Paging, arrows and keys go through SetValue, which holds a value
 * back during a drag; the drag itself writes to the base control directly. A press beside the
 * thumb sets mPagingMode, and OnIdle repeats the page until StopPaging. Positions along the bar
 * are in the channel's client coordinates.
 */
#include "ZIZizuzorir/Controls/ScrollBar.h"

#include "Platform/Gui/VirtualKeys.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"

#include <algorithm>
#include <functional>
#include <cmath>

namespace VX
{
namespace
{
const WCHAR kLeftDrag[] = u"NID_LEFT_DRAG_CONDITION_CHANGE";
const WCHAR kHoverChange[] = u"NID_HOVER_CONDITION_CHANGE";
const WCHAR kMouseMove[] = u"NID_MOUSE_MOVE";
const WCHAR kAutoRepeat[] = u"NID_BUTTON_AUTOREPEAT";
const WCHAR kSiblingKey[] = u"NID_SIBLING_KEY";

double Now()
{
    return GetControlEnvironment().GetTime();
}

// Which keys apply to which orientation, and what they do: a small or large step by `amount`
// (-1 towards the start, 1 towards the end), or a move to the value `amount`.
enum class KeyMove
{
    SmallStep,
    LargeStep,
    To,
};
enum class KeyAxis
{
    Vertical,
    Horizontal,
    Both,
};
struct KeyRow
{
    int virtualKey;
    KeyAxis axis;
    KeyMove move;
    double amount;
};
// Tried in order; the first that applies is taken.
constexpr KeyRow kKeys[] = {
    {VK_UP, KeyAxis::Vertical, KeyMove::SmallStep, -1},
    {VK_DOWN, KeyAxis::Vertical, KeyMove::SmallStep, 1},
    {VK_LEFT, KeyAxis::Horizontal, KeyMove::SmallStep, -1},
    {VK_RIGHT, KeyAxis::Horizontal, KeyMove::SmallStep, 1},
    {VK_PRIOR, KeyAxis::Vertical, KeyMove::LargeStep, -1},
    {VK_NEXT, KeyAxis::Vertical, KeyMove::LargeStep, 1},
    {VK_HOME, KeyAxis::Both, KeyMove::To, 0},
    {VK_END, KeyAxis::Both, KeyMove::To, 1},
};

RCPtr<LConditionsParam> ConditionsOf(const RCPtr<LNotification>& notification)
{
    return notification ? RCPtr<LConditionsParam>::Downcast(notification->GetParameter()) : nullptr;
}
}

LScrollbar::LScrollbar(const RCPtr<LControl>& parent, const StringW& name) : LHandlingControl(parent, name)
{
    // The base's version is named so that the override, which converts the current value and moves
    // the thumb, does not run during construction.
    LControl::SetValueRange(0, 100, 0);
}

LScrollbar::~LScrollbar()
{
    mThumb = nullptr;
    mChannel = nullptr;
    mNotificationHandler = nullptr;
}

double LScrollbar::SetValue(double value)
{
    // During a drag the thumb belongs to the pointer, so the value waits for OnThumbDragCondition
    // to apply it at the end. The caller gets the unchanged value back.
    if (mDragging)
    {
        mPendingValue = value;
        return mValue;
    }
    ApplyValue(value);
    return mValue;
}

void LScrollbar::ApplyValue(double value)
{
    // Steps may overshoot: 0.95 plus a step of 0.1 ends at 1.
    LControl::SetValue(std::clamp(value, 0.0, 1.0));
    UpdateThumbPosition();
}

HRESULT LScrollbar::SetValueRange(double minimum, double maximum, int32_t rangeType)
{
    // Taken before the range changes, to keep the value in units rather than the fraction. With
    // linear ranges, 0.5 of 0..100 is 50, which becomes 0.25 of 0..200.
    double inUnits = NormalizedToValue(mValue);
    HRESULT result = LControl::SetValueRange(minimum, maximum, rangeType);
    SetValue(ValueToNormalized(inUnits));
    UpdateThumbPosition();
    return result;
}

void LScrollbar::CheckClientRectChanged()
{
    // The thumb is looked up inside the channel, so a thumb implies a channel.
    if (!mThumb)
        return;
    RectT<double> client = mChannel->GetLookClientRect(-1);
    mChannelStart = 0;
    mChannelOffset = Along(ChannelClientOrigin());
    mChannelEnd = mVertical ? client.height : client.width;
    // The length comes first, because the thumb's position depends on it.
    UpdateThumbSize();
    UpdateThumbPosition();
}

PointT<double> LScrollbar::ChannelClientOrigin() const
{
    RectT<double> client = mChannel->GetLookClientRect(-1);
    return {mChannel->GetRect().x + client.x, mChannel->GetRect().y + client.y};
}

void LScrollbar::OnIdle()
{
    // As pages bring the thumb under the pointer, the hit test stops matching the mode and paging
    // pauses by itself, with the button still held.
    if ((mPagingMode != 1 && mPagingMode != 2) || !IsPointerInPagingRegion())
        return;
    double now = Now();
    // Counts down by the time elapsed between calls: from 0.5 with calls 0.2 s apart it goes 0.3,
    // 0.1, -0.1, and the third call pages. A late call still moves one page.
    mPageCountdown -= now - mPageLastTime;
    mPageLastTime = now;
    if (mPageCountdown > 0)
        return;
    mPageCountdown = mPageRepeatInterval;
    SetValue(GetValue() + (mPagingMode == 1 ? -mLargeStep : mLargeStep));
    // The thumb has moved, so the highlighted stretch has to be measured again.
    UpdatePagingHighlight();
}

HRESULT LScrollbar::Initialize()
{
    if (LControl::Initialize() < 0)
        return E_FAIL;
    mNotificationHandler = new LNotificationHandler<LScrollbar>(this);
    mChannel = GetChildControl(StringW(u"channel"));
    mThumb = nullptr;
    if (mChannel)
    {
        mNotificationHandler->RegisterHandler(&LScrollbar::OnChannelDragCondition, 0, mChannel, kLeftDrag, 0);
        mNotificationHandler->RegisterHandler(&LScrollbar::OnChannelHoverCondition, 0, mChannel, kHoverChange, 0);
        mThumb = mChannel->GetPart<LButton>(u"thumb");
        if (mThumb)
        {
            mNotificationHandler->RegisterHandler(&LScrollbar::OnThumbMouseMove, 0, mThumb, kMouseMove, 0);
            mNotificationHandler->RegisterHandler(&LScrollbar::OnThumbDragCondition, 0, mThumb, kLeftDrag, 0);
            // The thumb looks pressed while dragged, wherever the pointer goes.
            mThumb->SetPressedWhileCaptured(true);
        }
    }
    RCPtr<LButton> dec = GetPart<LButton>(u"dec");
    RCPtr<LButton> inc = GetPart<LButton>(u"inc");
    for (const RCPtr<LButton>& arrow : {dec, inc})
        if (arrow)
        {
            mNotificationHandler->RegisterHandler(&LScrollbar::OnArrowRepeat, 0, arrow, kAutoRepeat, 0);
            arrow->SetAutoRepeat(true);
        }
    // The arrows' positions give the orientation: dec at (0, 0) and inc at (0, 180) compare 0 <=
    // 180, vertical; inc at (180, 0) gives horizontal. With an arrow missing, mVertical keeps its
    // value.
    if (dec && inc)
        mVertical = (inc->GetRect().x - dec->GetRect().x) <= (inc->GetRect().y - dec->GetRect().y) ? 1 : 0;
    // Has to follow the orientation, which decides whether the channel's height or width counts.
    CheckClientRectChanged();
    // A mask other than 0 skips both registrations; setting it below marks the key handlers as
    // registered.
    if (mKeyMask == 0)
    {
        if (mParent)
            mNotificationHandler->RegisterHandler(&LScrollbar::OnKey, 0, RCPtr<LNotificationDistributor>(mParent.Get()),
                                                  kSiblingKey, 0);
        mNotificationHandler->RegisterGlobalHandler(&LScrollbar::OnKey, 0, kSiblingKey);
        mKeyMask = 0xff;
    }
    return S_OK;
}

void LScrollbar::PostInitialize()
{
    SetNotFocusable(true);
    for (const WCHAR* part : {u"dec", u"inc"})
        if (RCPtr<LButton> arrow = GetPart<LButton>(part))
            arrow->SetNotFocusable(true);
    if (mChannel)
        mChannel->SetNotFocusable(true);
    if (mThumb)
    {
        mThumb->SetNotFocusable(true);
        // The thumb never gets shorter than it is thick: a vertical one 16 wide stays at least 16
        // long. The measuring below then applies this minimum.
        mMinThumbLength = mVertical ? mThumb->GetRect().width : mThumb->GetRect().height;
    }
    CheckClientRectChanged();
}

// Reads the thumb's placement along the bar's axis, lets the callback alter it and writes it back,
// so whatever the callback leaves alone is kept. The thumb must exist.
void LScrollbar::PlaceThumb(const std::function<void(LayoutPosition&, LayoutSize&)>& change)
{
    int32_t axis = mVertical ? 1 : 0;
    LayoutPosition position;
    LayoutSize size;
    mThumb->GetPlacement(axis, position, size);
    change(position, size);
    mThumb->SetPlacement(axis, position, size);
}

void LScrollbar::UpdateThumbSize()
{
    // Rounded to a whole number. In a channel of 200 a proportion of 0.25 gives 50, while 0.05
    // gives 10 and is raised to a minimum of 16.
    mThumbLength = std::floor(std::max(mMinThumbLength, (mChannelEnd - mChannelStart) * mThumbProportion) + 0.5);
    if (mThumb)
    {
        PlaceThumb([this](LayoutPosition&, LayoutSize& size) { size.absOffset = mThumbLength; });
    }
    UpdateThumbPosition();
}

void LScrollbar::UpdateThumbPosition()
{
    if (mDragging || !mThumb)
        return;
    // The value is spread over the free travel, not the whole channel: a channel of 200 with a
    // thumb of 50 leaves 150, so 0.5 puts the thumb at 75 and 1 puts its far end at 200.
    double position = RoundToPixel((mChannelEnd - mChannelStart - mThumbLength) * mValue + mChannelStart);
    if (position == Along({mThumb->GetRect().x, mThumb->GetRect().y}))
        return;
    PlaceThumb([position](LayoutPosition& place, LayoutSize&) { place.absOffset = position; });
}

// Returns 1 for the stretch before the thumb, 2 for the one after it and 0 for the thumb itself or
// anything outside. The point is in client coordinates. With the thumb at 75 and 50 long, 30 gives
// 1, 100 gives 0 and 150 gives 2; the edges 75 and 125 count as channel.
int32_t LScrollbar::HitTestChannel(const PointT<int32_t>& point) const
{
    if (!mThumb)
        return 0;
    double at = mVertical ? point.y : point.x;
    double thumbStart = Along({mThumb->GetRect().x, mThumb->GetRect().y});
    if (mChannelStart <= at && at <= thumbStart)
        return 1;
    if (thumbStart + mThumbLength <= at && at <= mChannelEnd)
        return 2;
    return 0;
}

// Steps are added to the 0..1 value, so they are fractions of the whole range: 0.1 is a tenth of
// it, whatever the units.
void LScrollbar::SetSteps(double smallStep, double largeStep)
{
    mSmallStep = smallStep;
    mLargeStep = largeStep;
}

bool LScrollbar::IsPointerInPagingRegion() const
{
    if (!mChannel || !mChannel->IsHovered())
        return false;
    RCPtr<IControlWindow> window = GetControlWindow();
    RCPtr<LControl> root = GetRootControl();
    if (!window || !root)
        return false;
    PointT<int32_t> cursor = window->GetCursorPosition();
    // The cursor is mapped from the root control to the channel and then to its client area, where
    // HitTestChannel works.
    PointT<double> inChannel = mChannel->MapPointFromControl(root.Get(), {double(cursor.x), double(cursor.y)});
    RectT<double> client = mChannel->GetLookClientRect(-1);
    PointT<double> inClient{inChannel.x - client.x, inChannel.y - client.y};
    // In mode 0 a pointer on the thumb would match too, so callers make sure that paging is on
    // first.
    return HitTestChannel(inClient.Round()) == mPagingMode;
}

void LScrollbar::UpdatePagingHighlight()
{
    if (!mChannel || !mThumb || !IsPointerInPagingRegion())
    {
        ClearPagingHighlight();
        return;
    }
    RectT<double> client = mChannel->GetLookClientRect(-1);
    double thumbStart = Along({mThumb->GetRect().x, mThumb->GetRect().y});
    // Mode 1 covers the start of the channel up to the thumb, mode 2 the thumb's end up to the
    // channel's end. These are client positions, hence the client offset added below: a thumb at
    // 75 with client.y at 2 gives a region from 2 to 77.
    double from = mPagingMode == 1 ? 0 : thumbStart + mThumbLength;
    double to = mPagingMode == 1 ? thumbStart : mChannelEnd;
    // The region in the channel's own coordinates, across the whole channel.
    RectT<double> region = mVertical ? RectT<double>{0, client.y + from, mChannel->GetRect().width, to - from}
                                     : RectT<double>{client.x + from, 0, to - from, mChannel->GetRect().height};
    RectList highlighted;
    highlighted.AddRect(region);
    mChannel->SetLookWeight(1, 1.0f, false);
    mChannel->SetLookRegion(1, highlighted);
    mChannel->SetLookRegionOutside(0, 1);
}

void LScrollbar::ClearPagingHighlight()
{
    if (!mChannel)
        return;
    mChannel->ClearLookRegions();
    mChannel->SetLookWeight(0, 1.0f, true);
}

void LScrollbar::StopPaging()
{
    // With the mode at 0, an idle call that still arrives does nothing.
    mPagingMode = 0;
    ClearPagingHighlight();
    DisableIdleNotification();
}

int32_t LScrollbar::OnChannelDragCondition(const RCPtr<LNotificationDistributor>&,
                                           const RCPtr<LNotification>& notification, int32_t)
{
    RCPtr<LConditionsParam> conditions = ConditionsOf(notification);
    if (!conditions || !mChannel)
        return 0;
    // Only bits that changed count: a button held through several notifications shows up once as
    // turned on and once as turned off.
    uint32_t turnedOn = conditions->current & ~conditions->previous;
    uint32_t turnedOff = conditions->previous & ~conditions->current;
    if (turnedOn & kLeftPressed)
    {
        PointT<double> origin = ChannelClientOrigin();
        PointT<int32_t> pressed = conditions->point.Round();
        // The channel's client origin is subtracted to get the coordinates HitTestChannel expects.
        // A press on the thumb gives 0 and starts no paging.
        mPagingMode = HitTestChannel(PointT<double>{pressed.x - origin.x, pressed.y - origin.y}.Round());
        if (mPagingMode == 1 || mPagingMode == 2)
        {
            // The first page comes at once. mPageDelay then has to pass before OnIdle repeats it,
            // and after that mPageRepeatInterval applies.
            SetValue(GetValue() + (mPagingMode == 1 ? -mLargeStep : mLargeStep));
            UpdatePagingHighlight();
            mPageLastTime = Now();
            mPageCountdown = mPageDelay;
            EnableIdleNotification();
        }
    }
    else if (mPagingMode != 0 && (turnedOff & (kCaptured | kLeftPressed)))
        StopPaging();
    return 1;
}

int32_t LScrollbar::OnChannelHoverCondition(const RCPtr<LNotificationDistributor>&,
                                            const RCPtr<LNotification>& notification, int32_t)
{
    RCPtr<LConditionsParam> conditions = ConditionsOf(notification);
    if (conditions && (conditions->current & ~conditions->previous & kHoverOrHighlighted))
        mPageLastTime = Now(); // time spent outside does not count
    // The highlight goes when the pointer leaves the stretch and returns with it, while the mode
    // stays set.
    if (mPagingMode != 0)
        UpdatePagingHighlight();
    return 1;
}

int32_t LScrollbar::OnThumbDragCondition(const RCPtr<LNotificationDistributor>&,
                                         const RCPtr<LNotification>& notification, int32_t)
{
    RCPtr<LConditionsParam> conditions = ConditionsOf(notification);
    if (!conditions)
        return 0;
    uint32_t changed = conditions->current ^ conditions->previous;
    // Other condition changes of the thumb leave the drag state alone.
    if (!(changed & kLeftDragging))
        return 1;
    if (conditions->current & kLeftDragging)
    {
        mDragging = true;
        // Remembers where the thumb was gripped, so that it follows the pointer without jumping to
        // it.
        mDragGrabOffset =
            PointT<double>{conditions->point.x - mThumb->GetRect().x, conditions->point.y - mThumb->GetRect().y}
                .Round();
        return 1;
    }
    // Has to be cleared before ApplyValue, since UpdateThumbPosition does nothing during a drag.
    mDragging = false;
    // -1 stands for no value waiting; one set during the drag replaces the dragged value.
    if (mPendingValue >= 0 && mPendingValue <= 1)
        ApplyValue(mPendingValue);
    mPendingValue = -1;
    return 1;
}

int32_t LScrollbar::OnThumbMouseMove(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification,
                                     int32_t)
{
    RCPtr<LPointParam> pointer = notification ? RCPtr<LPointParam>::Downcast(notification->GetParameter()) : nullptr;
    if (!mDragging || !pointer)
        return 1;
    // The pointer is in the thumb's coordinates; the thumb lies in the channel's client area.
    double thumbAt = Along({mThumb->GetRect().x, mThumb->GetRect().y});
    double pointerAt = mVertical ? pointer->y : pointer->x;
    double grab = mVertical ? mDragGrabOffset.y : mDragGrabOffset.x;
    // With the thumb at 75, gripped at 10 and the pointer now at 25 within it, the new position is
    // 90. The inner max keeps the upper bound from falling below the lower one when the thumb is
    // longer than the channel, which std::clamp does not allow.
    double position =
        std::clamp(thumbAt + pointerAt - grab, mChannelStart, std::max(mChannelStart, mChannelEnd - mThumbLength));
    if (position == thumbAt)
        return 1;
    PlaceThumb([position](LayoutPosition& place, LayoutSize&) { place.absOffset = position; });
    double travel = mChannelEnd - mChannelStart - mThumbLength;
    // Goes to the base directly, because SetValue would just store the value as pending during a
    // drag. Position 90 over a travel of 150 gives 0.6; without travel the value is 0.
    LControl::SetValue(travel > 0 ? std::clamp((position - mChannelStart) / travel, 0.0, 1.0) : 0.0);
    UpdateThumbPosition();
    return 1;
}

int32_t LScrollbar::OnArrowRepeat(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>&, int32_t)
{
    auto* arrow = dynamic_cast<LControl*>(sender.Get());
    if (!arrow)
        return 1;
    // One handler serves both arrows, so the sender's name gives the direction.
    if (arrow->GetName() == u"dec")
        SetValue(GetValue() - mSmallStep);
    else if (arrow->GetName() == u"inc")
        SetValue(GetValue() + mSmallStep);
    return 1;
}

int32_t LScrollbar::OnKey(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification, int32_t)
{
    RCPtr<LSiblingKeyParam> param =
        notification ? RCPtr<LSiblingKeyParam>::Downcast(notification->GetParameter()) : nullptr;
    // A bar that is not displayed leaves the key to others.
    if (!param || !IsDisplayed(1))
        return 0;
    for (const KeyRow& row : kKeys)
    {
        // Only the plain key: with a modifier held the code differs.
        if (param->key.code != KeyCode(uint8_t(row.virtualKey), 0).code)
            continue;
        // A key of the other orientation is skipped and stays unclaimed: left does nothing to a
        // vertical bar.
        if ((row.axis == KeyAxis::Vertical && !mVertical) || (row.axis == KeyAxis::Horizontal && mVertical))
            continue;
        if (row.move == KeyMove::To)
            SetValue(row.amount);
        else
            SetValue(GetValue() + row.amount * (row.move == KeyMove::SmallStep ? mSmallStep : mLargeStep));
        // Claims the key, even when the value was already at its end and did not move.
        param->passOn = 0;
        break;
    }
    return 0;
}
}
