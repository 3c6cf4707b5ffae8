/*
 * Keeps a numeric box made of a text box and two step buttons, where the control's own value is
 * the single source and the text is written from it. Typed text, button steps and SetText reach
 * that value as a mapped number put through ValueToNormalized and SetValue. Initialize finds the
 * parts and hooks up their notifications, ApplyCreateParams reads the skin's settings, and
 * PostInitialize then fills the text box. The range and the decimal places also decide which
 * characters can be typed, so their setters rebuild the filter as well as the text.
 */
#include "ZIZizuzorir/Controls/NumericUpDown.h"

#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/ControlBase/KeyParam.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

namespace VX
{
namespace
{
constexpr uint8_t kUp = 0x26, kDown = 0x28;

// The text's leading number; 0 without one.
double LeadingNumber(const StringW& text)
{
    // strtod stops at the first character it cannot use: "12px" gives 12, "abc" gives 0.
    return std::strtod(text.ToNarrow().GetString(), nullptr);
}

// The text's leading number as a whole number (towards zero), limited to the range of one;
// 0 without one.
int32_t LeadingWholeNumber(const StringW& text)
{
    double number = LeadingNumber(text);
    // strtod also reads "nan", which clamp would let through, and casting that to an integer is
    // undefined.
    if (std::isnan(number))
        return 0;
    // Both limits are exact as doubles, so the cast after clamping stays in range: "3000000000"
    // gives 2147483647, "-2.7" gives -2.
    constexpr double kLowest = std::numeric_limits<int32_t>::min(), kHighest = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::clamp(number, kLowest, kHighest));
}

// A number the box cannot take: a minus anywhere but first, a minus or a point alone, two
// points, or nothing.
bool IsRefusedNumber(const StringW& text)
{
    // Looks only at form, since the character filter restricts which characters are typed but not
    // where they stand.
    int32_t length = text.GetLength();
    if (length == 0 || text == StringW(u"-") || text == StringW(u"."))
        return true;
    int32_t points = 0;
    for (int32_t i = 0; i < length; ++i)
    {
        WCHAR c = text.GetString()[i];
        if (c == u'-' && i != 0)
            return true;
        points += c == u'.';
    }
    // "1.2.3" is refused; "1." passes and reads as 1.
    return points > 1;
}
}

LNumericUpDown::~LNumericUpDown()
{
    mDownButton = nullptr;
    mUpButton = nullptr;
    mTextBox = nullptr;
    mNotificationHandler = nullptr;
}

StringW LNumericUpDown::FormatValue(double value) const
{
    char format[32], text[512];
    // Builds the format first: with 2 decimal places it becomes "%0.2f", and 3.14159 is shown as
    // "3.14".
    std::snprintf(format, sizeof format, "%%0.%df", mDecimalPlaces);
    std::snprintf(text, sizeof text, format, value);
    StringW shown;
    shown.AssignNarrow(text);
    return shown;
}

void LNumericUpDown::ShowValue()
{
    if (IsCreated() && mTextBox)
        mTextBox->SetText(FormatValue(GetMappedValue()));
}

StringW LNumericUpDown::AcceptedCharacters() const
{
    StringW accepted(u"0123456789");
    if (mDecimalPlaces > 0)
        accepted += StringW(u".");
    // The minus depends on the minimum, so a range change must rebuild the filter.
    if (mRangeMin < 0)
        accepted += StringW(u"-");
    return accepted;
}

void LNumericUpDown::RebuildAcceptedCharacters()
{
    if (IsCreated() && mTextBox)
        mTextBox->SetCharacterFilter(AcceptedCharacters(), true);
}

HRESULT LNumericUpDown::SetText(const StringW& text)
{
    // Text without a leading number counts as 0; the text shown comes from the value, not from
    // this string.
    SetValue(ValueToNormalized(LeadingNumber(text)));
    return S_OK;
}

void LNumericUpDown::UpdateValueDisplay()
{
    ShowValue();
    if (IsCreated() && mTextBox)
        mTextBox->CanReleaseFocus();
}

HRESULT LNumericUpDown::SetValueRange(double minimum, double maximum, int32_t rangeType)
{
    // Written as a negation so that NaN bounds are refused too. Equal bounds pass, and a refusal
    // leaves the old range in place.
    if (!(minimum <= maximum))
        return E_FAIL;
    HRESULT result = LControl::SetValueRange(minimum, maximum, rangeType);
    if (FAILED(result))
        return result;
    RebuildAcceptedCharacters();
    ShowValue();
    return S_OK;
}

void LNumericUpDown::SetDecimalPlaces(int32_t count)
{
    if (count < 0)
        return;
    mDecimalPlaces = std::min(count, kMaxDecimalPlaces);
    RebuildAcceptedCharacters();
    ShowValue();
}

void LNumericUpDown::OnKeyUp(const RCPtr<LKeyParam>& key)
{
    // The key sits above the low 16 bits beside the pressed flag. The match is exact, so a code
    // with any further bit set goes to the base, as does a null key.
    uint32_t code = key ? key->key.code : KeyCode::kNoKey;
    if (code == (KeyCode::kPressed | (uint32_t(kUp) << 16)) && mUpButton)
        SendNotificationTo(mUpButton, u"NID_SIMULATE_CLICK", nullptr);
    else if (code == (KeyCode::kPressed | (uint32_t(kDown) << 16)) && mDownButton)
        SendNotificationTo(mDownButton, u"NID_SIMULATE_CLICK", nullptr);
    else
        LPanel::OnKeyUp(key);
}

HRESULT LNumericUpDown::Initialize()
{
    HRESULT result = LPanel::Initialize();
    mTextBox = GetPart<LTextBox>(u"textBox");
    mUpButton = GetPart<LButton>(u"buttonUp");
    mDownButton = GetPart<LButton>(u"buttonDown");
    for (const RCPtr<LButton>& button : {mUpButton, mDownButton})
        if (button)
            button->SetAutoRepeat(true);
    RebuildAcceptedCharacters();
    mNotificationHandler = new LNotificationHandler<LNumericUpDown>(this);
    if (mTextBox)
    {
        mNotificationHandler->RegisterHandler(&LNumericUpDown::OnValidating, 0, mTextBox, u"NID_TEXTBOX_VALIDATING", 0);
        mNotificationHandler->RegisterHandler(&LNumericUpDown::OnValidated, 0, mTextBox, u"NID_TEXTBOX_VALIDATED", 0);
    }
    // A repeating button steps by its repeats, one that does not by its clicks.
    for (const auto& [button, sign] : {std::pair{mUpButton, 1}, std::pair{mDownButton, -1}})
        if (button)
        {
            // The sign travels as the handler's extra value, so one method serves both buttons: 1
            // steps up, -1 steps down.
            mNotificationHandler->RegisterHandler(&LNumericUpDown::OnAutoRepeat, sign, button, u"NID_BUTTON_AUTOREPEAT",
                                                  0);
            mNotificationHandler->RegisterHandler(&LNumericUpDown::OnButtonClick, sign, button, u"NID_LEFT_CLICK", 0);
        }
    return result;
}

HRESULT LNumericUpDown::ApplyCreateParams()
{
    HRESULT result = LPanel::ApplyCreateParams();
    const LCreateParamTable* table = mDescriptor ? mDescriptor->mCreateParams.Get() : nullptr;
    // Without a descriptor or table the members keep their present values.
    if (!table)
        return result;
    StringW text;
    if (table->Lookup(u"DECIMAL_PLACES", text))
        SetDecimalPlaces(LeadingWholeNumber(text));
    if (table->Lookup(u"INCREMENT", text))
        mIncrement = LeadingNumber(text);
    if (table->Lookup(u"RANGE_MIN", text))
        SetValueRange(LeadingNumber(text), mRangeMax, mRangeType);
    if (table->Lookup(u"RANGE_MAX", text))
        SetValueRange(mRangeMin, LeadingNumber(text), mRangeType);
    // A type of 2 or more is ignored and the current one stays.
    if (table->Lookup(u"RANGE_TYPE", text) && LeadingWholeNumber(text) < 2)
        SetValueRange(mRangeMin, mRangeMax, LeadingWholeNumber(text));
    return result;
}

void LNumericUpDown::PostInitialize()
{
    LPanel::PostInitialize();
    SetNotFocusable(false);
    for (const RCPtr<LButton>& button : {mUpButton, mDownButton})
        if (button)
            button->SetNotFocusable(true);
    // The create parameters ran before the box was known: without this a skin's up-down would
    // show no value and take any character until a setter ran again.
    if (mTextBox)
    {
        // Calls the text box directly because the helpers do nothing until IsCreated holds.
        mTextBox->SetCharacterFilter(AcceptedCharacters(), true);
        mTextBox->SetText(FormatValue(GetMappedValue()));
    }
}

int32_t LNumericUpDown::OnValidating(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification,
                                     int32_t)
{
    RCPtr<LTextValidationParams> params(dynamic_cast<LTextValidationParams*>(notification->GetParameter().Get()));
    if (!params)
        return 1;
    // The panel's listeners see the same parameter object first: they can veto through valid or
    // replace the text, which is read only afterwards.
    Distribute(LNotification::Create(u"NID_TEXTBOX_VALIDATING", params));
    if (!params->valid)
        return 1;
    double value = GetMappedValue();
    double typed = LeadingNumber(params->text);
    if (IsRefusedNumber(params->text))
    {
        // Refused text falls back to the current value, so clearing the box restores the number.
        params->text = FormatValue(value);
        typed = value;
    }
    double limited = typed < mRangeMin ? mRangeMin : std::min(typed, mRangeMax);
    // With a range of 0 to 100 and a value of 40, "250" stores 100 and shows it. If the value is
    // already 100, nothing is stored, but the text must still be rewritten, which is why the
    // bounds are checked below. Zero is rewritten too, turning "000" into "0"; elsewhere an equal
    // number such as "07" stays as typed.
    if (limited != value)
    {
        SetValue(ValueToNormalized(limited));
        params->text = FormatValue(GetMappedValue());
    }
    else if (value == mRangeMin || value == mRangeMax || limited == 0)
        params->text = FormatValue(value);
    return 1;
}

int32_t LNumericUpDown::OnValidated(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification,
                                    int32_t)
{
    // Only passes the notification on; the value was already stored during validating.
    Distribute(LNotification::Create(u"NID_TEXTBOX_VALIDATED", notification->GetParameter()));
    return 1;
}

int32_t LNumericUpDown::OnAutoRepeat(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&, int32_t sign)
{
    // Steps from the stored value, not from text still being typed: 10 with an increment of 5 asks
    // for 15 or 5.
    SetValue(ValueToNormalized(GetMappedValue() + sign * mIncrement));
    return 1;
}

int32_t LNumericUpDown::OnButtonClick(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&, int32_t sign)
{
    const RCPtr<LButton>& button = sign > 0 ? mUpButton : mDownButton;
    // A repeating button is left to OnAutoRepeat, otherwise a press could step twice.
    if (button && !button->IsAutoRepeat())
        SetValue(ValueToNormalized(GetMappedValue() + sign * mIncrement));
    return 1;
}
}
