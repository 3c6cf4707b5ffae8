/*
 * Gives a control an on/off value, a look that follows its state, radio groups, auto-repeat and
 * clicks simulated from the keyboard or by notification. Condition changes start and stop the
 * repeat, while OnIdle measures the time, sending the repeats and finishing a simulated click.
 * Idle notification is therefore requested as long as either runs. UpdateLook turns value, focus,
 * mouse state and enabled state into one look index, and stands aside while a simulated click
 * shows its pressed look.
 */
#include "ZIZizuzorir/Controls/Button.h"

#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/ControlBase/CreateParamTable.h"
#include "ZIZizuzorir/ControlBase/KeyParam.h"

namespace VX
{
namespace
{
const WCHAR kAutoRepeat[] = u"NID_BUTTON_AUTOREPEAT";
// Enter pressed, no modifier.
constexpr uint32_t kEnterKey = 0x200D0000;

// The order matters: UpdateLook computes an index into it from an on or off group of seven, a
// focus offset and a pressed or hover step.
const WCHAR* const kLookNames[LButton::kLookCount] = {u"BUTTON_OFF",
                                                      u"BUTTON_OFF_HOVER",
                                                      u"BUTTON_OFF_PRESSED",
                                                      u"BUTTON_OFF_FOCUSED",
                                                      u"BUTTON_OFF_FOCUSED_HOVER",
                                                      u"BUTTON_OFF_FOCUSED_PRESSED",
                                                      u"BUTTON_OFF_DISABLED",
                                                      u"BUTTON_ON",
                                                      u"BUTTON_ON_HOVER",
                                                      u"BUTTON_ON_PRESSED",
                                                      u"BUTTON_ON_FOCUSED",
                                                      u"BUTTON_ON_FOCUSED_HOVER",
                                                      u"BUTTON_ON_FOCUSED_PRESSED",
                                                      u"BUTTON_ON_DISABLED"};

// The repeat delay, the repeat interval and the simulated press time are all compared with
// differences of this clock, so they share its unit.
double Now()
{
    return GetControlEnvironment().GetTime();
}

// A boolean create parameter of the button: its text lower-cased is exactly "true", blanks
// included.
bool ExactlyTrue(const StringW& text)
{
    return text.ToLower() == StringW(u"true");
}
}

LButton::LButton(const RCPtr<LControl>& parent, const StringW& name) : LHandlingControl(parent, name) {}

LButton::~LButton() = default;

// A radio button that turns on sets the other radio buttons under the same parent to 0. Those are
// then off, so the condition below is false for them and they do not go on to clear their siblings
// in turn.
void LButton::UpdateValueDisplay()
{
    if (mIsRadio && IsOn() && mParent)
    {
        RCPtr<LControl> self(this);
        ChildControlList& siblings = mParent->GetChildren();
        for (uint32_t i = siblings.GetCount(); i-- > 0;)
        {
            RCPtr<LControl> sibling(siblings.GetAt(i));
            auto* button = dynamic_cast<LButton*>(sibling.Get());
            if (button && button != this && button->mIsRadio)
                button->SetValue(0.0);
        }
    }
    UpdateLook();
}

void LButton::UpdateConditions(const RCPtr<LConditionsParam>& record)
{
    const uint32_t previous = record->previous, current = record->current;
    // For a mask of several bits this means that none was set before and at least one is set now.
    auto turnedOn = [&](uint32_t bit) { return !(previous & bit) && (current & bit); };
    auto turnedOff = [&](uint32_t bit) { return (previous & bit) && !(current & bit); };
    // Each change is looked at on its own: a press that comes with the hover still starts the
    // repeat, and a release that comes with it still ends it.
    if (mAutoRepeat && turnedOn(kHoverOrHighlighted))
        mLastRepeatTime = Now(); // time spent outside the button does not count
    if (turnedOn(kLeftPressed) && mAutoRepeat && IsEnabled(true) && !mRepeating)
    {
        // The first repeat is sent at the press itself. The clock is read after it, so time spent
        // in its handlers does not shorten the delay before the second.
        Repeat();
        mRepeating = true;
        UpdateIdleRequest();
        mLastRepeatTime = Now();
        mRepeatCountdown = mRepeatDelay;
    }
    else if (turnedOff(kCaptured) && mAutoRepeat && mRepeating)
    {
        mRepeating = false;
        UpdateIdleRequest();
    }
    UpdateLook();
}

StringW LButton::GetLookName(uint32_t index) const
{
    if (index < kLookCount)
        return StringW(kLookNames[index]);
    return LControl::GetLookName(index);
}

HRESULT LButton::SetEnabled(bool enabled)
{
    // The base goes first, because UpdateLook asks IsEnabled for the new state.
    HRESULT result = LControl::SetEnabled(enabled);
    UpdateLook();
    return result;
}

void LButton::LeftClickAction(const RCPtr<LMouseButtonParam>&)
{
    if (!mAutoValueSet)
        return;
    // A click can only turn a radio button on, so clicking the chosen one leaves it on; other
    // buttons flip between 0 and 1.
    if (mIsRadio)
        SetValue(1.0);
    else
        SetValue(IsOn() ? 0.0 : 1.0);
}

bool LButton::ContainsPoint(const PointT<int32_t>& point) const
{
    // A display-only button contains no point at all.
    return !mDisplayOnly && LControl::ContainsPoint(point);
}

int32_t LButton::OnKeyDown(const RCPtr<LKeyParam>& key)
{
    if (!key || key->key.code != kEnterKey)
        return 1;
    SimulateClick();
    return 0;
}

void LButton::OnIdle()
{
    double now = Now();
    if (mSimulatingClick && now - mSimulatedClickStart >= mSimulatedPressTime)
    {
        // The flag is cleared before UpdateLook, which would otherwise return early and leave the
        // pressed look standing.
        mSimulatingClick = false;
        mSimulatedClickStart = 0;
        UpdateIdleRequest();
        UpdateLook();
        if (mAutoRepeat)
            Repeat();
        DeliverLeftClick();
    }
    if (mRepeating && mHover && IsEnabled(true))
    {
        double elapsed = now - mLastRepeatTime;
        mLastRepeatTime = now;
        // With a delay of 500 and idle passes 200 apart the countdown goes 300, 100, -100 and the
        // third pass repeats. It then restarts from the full interval: the overshoot is dropped,
        // and a late pass sends one repeat, not several.
        mRepeatCountdown -= elapsed;
        if (mRepeatCountdown <= 0)
        {
            mRepeatCountdown = mRepeatInterval;
            Repeat();
            mLastRepeatTime = now;
        }
    }
}

HRESULT LButton::Initialize()
{
    HRESULT result = LControl::Initialize();
    if (result < 0)
        return result;
    mNotificationHandler = new LNotificationHandler<LButton>(this);
    if (mNotificationHandler->RegisterGlobalHandler(&LButton::OnSimulateClick, 0, u"NID_SIMULATE_CLICK") < 0)
        Detail::RaiseFailedResult(E_FAIL, VX_RAISING_SITE);
    // A parameter that is absent leaves the setting as it was; one that is present with any text
    // other than "true" turns it off.
    if (const LCreateParamTable* table = mDescriptor ? mDescriptor->mCreateParams.Get() : nullptr)
    {
        StringW text;
        if (table->Lookup(u"AUTO_VALUE_SET", text))
            SetToggle(ExactlyTrue(text));
        if (table->Lookup(u"IS_RADIO", text))
            SetRadio(ExactlyTrue(text));
    }
    return result;
}

StringW LButton::GetToolTipText() const
{
    // Measuring lays the text out, which changes no state that the caller sees.
    if (const_cast<LButton*>(this)->IsTextClipped())
        return mText;
    return LControl::GetToolTipText();
}

HRESULT LButton::SetToggle(bool toggle)
{
    mAutoValueSet = toggle;
    return S_OK;
}

HRESULT LButton::SetRadio(bool radio)
{
    // Changes no value by itself: siblings are turned off the next time this button's value is
    // displayed as on.
    mIsRadio = radio;
    return S_OK;
}

bool LButton::SetChecked(bool checked)
{
    SetValue(checked ? 1.0 : 0.0);
    // Reports the state the button ended up in, not the one asked for.
    return IsOn();
}

// The checks run in order of precedence: display-only, simulated click, disabled, then the mouse
// and focus conditions.
HRESULT LButton::UpdateLook()
{
    const bool on = IsOn();
    if (mDisplayOnly)
    {
        SetLookIndex(on ? kOn : kOff);
        return S_OK;
    }
    if (mSimulatingClick)
        return S_OK;
    if (!IsEnabled(true))
    {
        SetLookIndex(on ? kOnDisabled : kOffDisabled);
        return S_OK;
    }
    const uint32_t mask = GetConditions();
    const bool hover = mask & kHover, captured = mask & kCaptured;
    const bool pressed = captured && (mask & (kLeftPressed | kLeftDragging));
    // 0 plain, 1 hover, 2 pressed.
    uint32_t state = 0;
    if (pressed)
        state = hover || mPressedWhileCaptured ? 2 : 1;
    else if (hover && !captured)
        state = 1;
    // On, focused and pressed gives 7 + 3 + 2 = 12 in the order of kLookNames,
    // "BUTTON_ON_FOCUSED_PRESSED".
    uint32_t index = (on ? kOn : kOff) + ((mask & kHasFocus) ? kOffFocused : kOff) + state;
    SetLookIndex(index);
    return S_OK;
}

// Shows the button pressed now and leaves the click itself to OnIdle. A second request during the
// first delivers the first click at once, so neither is lost.
void LButton::SimulateClick()
{
    if (mSimulatingClick)
    {
        // The running one ends at once.
        if (mAutoRepeat)
            Repeat();
        DeliverLeftClick();
    }
    // Set before the focus moves, so that a look update caused by the focus does not replace the
    // pressed look.
    mSimulatingClick = true;
    SetFocus(true);
    UpdateIdleRequest();
    mSimulatedClickStart = Now();
    SetLookIndex(IsOn() ? kOnPressed : kOffPressed);
    InvalidateAll();
}

int32_t LButton::OnSimulateClick(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&, int32_t)
{
    if (IsEnabled(true))
        SimulateClick();
    return 1;
}

void LButton::Repeat()
{
    Distribute(LNotification::Create(kAutoRepeat, nullptr));
}

void LButton::DeliverLeftClick()
{
    RCPtr<IControlWindow> window = GetControlWindow();
    // The click carries the mouse buttons really held at this moment, or 0 when the button has no
    // window.
    int32_t held = window ? static_cast<int32_t>(window->GetMouseButtons()) : 0;
    RCPtr<LMouseButtonParam> param = LMouseButtonParam::Create(1, {0, 0}, 0, 0, held, 0);
    if (param)
        OnLeftClick(param);
}

void LButton::UpdateIdleRequest()
{
    // One request while a repeat or a simulated click runs, whichever began first and however
    // they overlap.
    const bool needed = mRepeating || mSimulatingClick;
    // Enabling and disabling stay paired: if Enter is pressed during a repeat, no second request
    // is made, and the one request ends when both have finished.
    if (needed == mIdleRequested)
        return;
    mIdleRequested = needed;
    if (needed)
        EnableIdleNotification();
    else
        DisableIdleNotification();
}
}
