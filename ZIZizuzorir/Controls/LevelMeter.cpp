/*
 * Turns a level, a peak and a clip count into the size, place and state of child parts. Initialize
 * must bind the parts before PostInitialize reads their places; without the overlay,
 * PostInitialize and SetLevel return at once. SetLevels and a value change arriving through
 * UpdateValueDisplay both end in SetLevel, which holds the display logic.
 */
#include "ZIZizuzorir/Controls/LevelMeter.h"

#include "ZIZizuzorir/ControlBase/LayoutDescriptor.h"
#include "ZIZizuzorir/Controls/PartSizing.h"

namespace VX
{
namespace
{
const WCHAR kLeftClick[] = u"NID_LEFT_CLICK";
}

LLevelMeter::~LLevelMeter()
{
    mClipLight = nullptr;
    mOverlay = nullptr;
    mPeakMarker = nullptr;
    mNotificationHandler = nullptr;
}

HRESULT LLevelMeter::Initialize()
{
    HRESULT result = LControl::Initialize();
    mNotificationHandler = new LNotificationHandler<LLevelMeter>(this);
    mPeakMarker = GetPart<LPanel>(u"peakLo");
    if (mPeakMarker)
        mPeakMarker->SetUseParentToolTip(true);
    mOverlay = GetPart<LPanel>(u"activeOverlay");
    mClipLight = GetChildControl(StringW(u"clipButton"));
    // Every level resizes the overlay: a skin without it is not a level meter.
    if (!mOverlay)
    {
        // With the light dropped too, SetClipLatched then returns E_FAIL and IsClipLit returns
        // false.
        mPeakMarker = nullptr;
        mClipLight = nullptr;
        return E_FAIL;
    }
    mOverlay->SetUseParentToolTip(true);
    return result;
}

void LLevelMeter::PostInitialize()
{
    if (!mOverlay)
        return;
    mVertical = mRect.height > mRect.width ? 1 : 0;
    if (mPeakMarker)
    {
        mPeakMarker->SetVisible(false);
        mPeakMarker->SetNotFocusable(true);
        mPeakLo = {mPeakMarker->GetRect().x, mPeakMarker->GetRect().y};
        // This part only lends its place: without it there is no span to move the marker along, so
        // the marker, hidden by now, is dropped.
        if (RCPtr<LControl> peakHi = GetChildControl(StringW(u"peakHi")))
        {
            peakHi->SetVisible(false);
            peakHi->SetNotFocusable(true);
            mPeakHi = {peakHi->GetRect().x, peakHi->GetRect().y};
        }
        else
            mPeakMarker = nullptr;
    }
    mOverlay->SetVisible(false);
    mOverlay->SetNotFocusable(true);
    if (mClipLight)
        mClipLight->SetNotFocusable(true);
    SetNotFocusable(true);
    UpdateValueDisplay();
}

void LLevelMeter::SetLevels(double level, double peak)
{
    SetLevel(level, peak, mClipCount);
}

void LLevelMeter::SetLevel(double level, double peak, int32_t clipCount)
{
    if (!mOverlay)
        return;
    if (mClipLight)
    {
        // Compared before the new count is stored below; a latched light keeps its state when the
        // count is unchanged.
        if (clipCount != mClipCount)
            mClipLight->SetValue(1.0);
        else if (!mLatched)
            mClipLight->SetValue(0.0);
    }
    mClipCount = clipCount;
    // While this is set UpdateValueDisplay does nothing; otherwise an update raised by SetValue
    // would call SetLevel again with peak 0.
    mSettingLevel = true;
    SetValue(level);
    mSettingLevel = false;

    const int32_t axis = mVertical ? 1 : 0;
    // At level 0.75 a part 200 long gets 150 when horizontal but 50 when vertical, where the
    // overlay shrinks as the level rises.
    const double length = mVertical ? mRect.height * (1 - level) : mRect.width * level;
    SizePart(*mOverlay, axis, RoundLayout(length));
    if (mPeakMarker)
    {
        const double span = mVertical ? mPeakHi.y - mPeakLo.y : mPeakHi.x - mPeakLo.x;
        const double offset = RoundLayout(span * peak);
        // The span is negative when the high place has the smaller coordinate, so the test is for
        // zero, not for a positive offset. A span of -80 at peak 0.25 gives -20.
        if (offset != 0)
        {
            mPeakMarker->SetVisible(true);
            LayoutPosition position;
            LayoutSize size;
            mPeakMarker->GetPlacement(axis, position, size);
            position.absOffset = offset;
            mPeakMarker->SetPlacement(axis, position, size);
        }
        else
            mPeakMarker->SetVisible(false);
    }
}

HRESULT LLevelMeter::SetClipLatched(bool latched)
{
    if (!mClipLight)
        return E_FAIL;
    mClipLight->SetValue(0.0);
    // The handler is registered or removed only on a change, so latching twice does not register
    // it twice.
    if (latched == mLatched)
        return S_OK;
    mLatched = latched;
    if (latched)
        mNotificationHandler->RegisterHandler(&LLevelMeter::OnClipLightClick, 0, mClipLight, kLeftClick, 0);
    else
        UnregisterNotification(mClipLight, InternNotificationID(kLeftClick));
    return S_OK;
}

bool LLevelMeter::IsClipLit() const
{
    return mClipLight && mClipLight->GetValue() >= 0.5;
}

int32_t LLevelMeter::OnClipLightClick(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&, int32_t)
{
    if (mClipLight->GetValue() >= 0.5)
    {
        mClipLight->SetValue(0.0);
        Distribute(LNotification::Create(u"NID_CLIPLIGHT_UNLATCHED", nullptr));
    }
    return 1;
}

void LLevelMeter::UpdateValueDisplay()
{
    if (!mSettingLevel)
        SetLevel(mValue, 0, mClipCount);
}
}
