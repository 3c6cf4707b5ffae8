#include "ZIZizuzorir/Controls/MultiStateButton.h"

#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/ControlBase/CreateParamTable.h"

#include <cmath>

namespace VX
{
namespace
{
constexpr uint32_t kLooksPerState = 7;

// A state number from a value in range: rounded half away from zero, never below 0.
uint32_t StateOf(double value)
{
    return value > 0 ? static_cast<uint32_t>(std::lround(value)) : 0;
}

// The leading decimal number of the text, as the C library reads it; 0 without one.
long LeadingNumber(const StringW& text)
{
    std::string narrow = text.ToNarrow().GetString();
    return std::strtol(narrow.c_str(), nullptr, 10);
}
}

void LMultiStateButton::LeftClickAction(const RCPtr<LMouseButtonParam>&)
{
    if (!mAutoValueSet)
        return;
    // A range below 0 (a state count of 0 or less) has a single state, like an absent one.
    const uint32_t last = StateOf(std::trunc(NormalizedToValue(1.0)));
    const uint32_t state = GetState();
    SetValue(state < last ? ValueToNormalized(state + 1) : 0.0);
}

HRESULT LMultiStateButton::Initialize()
{
    HRESULT result = LButton::Initialize();
    if (result < 0)
        return result;
    mNotificationHandler = new LNotificationHandler<LMultiStateButton>(this);
    StringW text;
    const LCreateParamTable* table = mDescriptor ? mDescriptor->mCreateParams.Get() : nullptr;
    if (table && table->Lookup(u"NUMBER_OF_STATES", text))
        SetValueRange(0, static_cast<double>(LeadingNumber(text) - 1), 0);
    return S_OK;
}

HRESULT LMultiStateButton::SetRadio(bool radio)
{
    return radio ? E_FAIL : S_OK;
}

HRESULT LMultiStateButton::UpdateLook()
{
    if (mDisplayOnly || mSimulatingClick)
        return S_OK;
    const uint32_t base = kLooksPerState * GetState();
    if (!IsEnabled(true))
    {
        SetLookIndex(base + kOffDisabled);
        return S_OK;
    }
    const uint32_t mask = GetConditions();
    const bool hover = mask & kHover, captured = mask & kCaptured;
    // Unlike the two-state button, only a drag under capture shows pressed.
    const bool pressed = captured && (mask & kLeftDragging);
    uint32_t state = kOff;
    if (pressed)
        state = hover || mPressedWhileCaptured ? kOffPressed : kOffHover;
    else if (hover && !captured)
        state = kOffHover;
    SetLookIndex(base + state + ((mask & kHasFocus) ? kOffFocused : kOff));
    return S_OK;
}

void LMultiStateButton::SimulateClick()
{
    const uint32_t base = kLooksPerState * GetState();
    LButton::SimulateClick();
    SetLookIndex(base + (HasFocus() ? kOffFocusedPressed : kOffPressed));
}

uint32_t LMultiStateButton::GetState() const
{
    return StateOf(NormalizedToValue(GetValue()));
}
}
