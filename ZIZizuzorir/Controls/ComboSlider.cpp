/*
 * Keeps one number in step between a drop-down control and the slider in its panel. A value set on
 * the control goes to the slider before it is stored, and a change made on the slider comes back
 * through the handler that Initialize registers. The panel pointer, looked up once in Initialize,
 * is what the other methods depend on: while it is null the control still takes values and shows
 * its text, but cannot open.
 */
#include "ZIZizuzorir/Controls/ComboSlider.h"

#include "ZIZizuzorir/ControlBase/KeyParam.h"
#include "ZIZizuzorir/Controls/Slider.h"

namespace VX
{
namespace
{
constexpr uint32_t kDownKey = 0x20280000, kReturnKey = 0x200D0000, kEscapeKey = 0x201B0000;
}

double LComboSlider::SetValue(double value)
{
    if (RCPtr<LSlider> slider = GetSlider())
        slider->SetValue(value);
    return LDropDownControl::SetValue(value);
}

void LComboSlider::UpdateValueDisplay()
{
    if (RCPtr<LSlider> slider = GetSlider())
        slider->SetValue(GetValue());
    SetText(ComboValueText(*this));
}

void LComboSlider::UpdateConditions(const RCPtr<LConditionsParam>& record)
{
    LDropDownControl::UpdateConditions(record);
    SetLookIndex(ComboLookIndex(*this, IsDropDownOpen()));
}

int32_t LComboSlider::OnKeyDown(const RCPtr<LKeyParam>& key)
{
    const uint32_t code = key ? key->key.code : 0;
    const bool open = IsDropDownOpen();
    // A null key gives code 0, which matches neither case and returns 1, as does Return on an open
    // panel. Without a panel, Down still returns 0, since the result of OpenDropDown is ignored.
    if (!open && (code == kDownKey || code == kReturnKey))
        OpenDropDown(true);
    else if (open && code == kEscapeKey)
        OpenDropDown(false);
    else
        return 1;
    return 0;
}

void LComboSlider::OnKeyUp(const RCPtr<LKeyParam>& key)
{
    if (key && key->key.code == kEscapeKey)
        OpenDropDown(false);
}

HRESULT LComboSlider::Initialize()
{
    if (LDropDownControl::Initialize() < 0)
        return E_FAIL;
    mPanel = GetPart<LPanel>(u"dropDownPanel");
    // A missing panel is no failure here: no handler is registered, and OpenDropDown later returns
    // E_FAIL.
    if (!mPanel)
        return S_OK;
    mPanel->SetVisible(false);
    mNotificationHandler = new LNotificationHandler<LComboSlider>(this);
    RCPtr<LControl> slider = mPanel->GetChildControl(StringW(u"slider"));
    mNotificationHandler->RegisterHandler(&LComboSlider::OnSliderValueChange, 0, slider, u"NID_VALUE_CHANGE", 0);
    if (auto* typed = dynamic_cast<LSlider*>(slider.Get()))
        typed->SetPostValueOnRelease(true);
    return S_OK;
}

void LComboSlider::PostInitialize()
{
    if (mPanel)
        mPanel->SetVisible(false);
}

bool LComboSlider::IsDropDownOpen() const
{
    return mPanel && mPanel->IsDisplayed(0);
}

HRESULT LComboSlider::OpenDropDown(bool open)
{
    if (!mPanel)
        return E_FAIL;
    if (open)
        PlaceInsideRoot(*this, *mPanel, 0, false);
    mPanel->SetVisible(open);
    return S_OK;
}

RCPtr<LSlider> LComboSlider::GetSlider() const
{
    if (!mPanel)
        return nullptr;
    return mPanel->GetPart<LSlider>(u"slider");
}

int32_t LComboSlider::OnSliderValueChange(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&, int32_t)
{
    RCPtr<LSlider> slider = GetSlider();
    if (!slider)
        return 1;
    // With the control at 0.25 and the slider at 0.5, SetValue(0.5) runs and the Distribute below
    // is skipped; with both at 0.5, only the Distribute runs.
    if (GetValue() != slider->GetValue())
    {
        SetValue(slider->GetValue());
        return 1;
    }
    // The end of a drag that left the value where it was: the listeners still hear the final
    // value.
    Distribute(
        LNotification::Create(u"NID_VALUE_CHANGE", LValueParam::Create(GetValue(), NormalizedToValue(GetValue()))));
    return 1;
}
}
