#pragma once
// VX::LNumericUpDown ("Framework.NumericUpDown"): edits a number. Its text box "textBox" shows
// the value with a fixed number of decimal places and takes typed numbers (only digits, and a
// point and a minus where they can occur); its buttons "buttonUp" and "buttonDown" step the
// value by the increment, once at the press and then repeating while held; a button whose
// owner turned its auto-repeat off steps once per click instead. The value lies in
// the range, which an up-down needs ("RANGE_MIN" and "RANGE_MAX", or SetValueRange).
//
// Create parameters: "DECIMAL_PLACES", "INCREMENT", "RANGE_MIN", "RANGE_MAX", "RANGE_TYPE" (0
// linear, 1 logarithmic). It sends "NID_VALUE_CHANGE", and passes on the text box's
// "NID_TEXTBOX_VALIDATING" and "NID_TEXTBOX_VALIDATED" with the same params.
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/Panel.h"
#include "ZIZizuzorir/Controls/TextBox.h"

namespace VX
{
class LNumericUpDown : public LHandlingControl<LNumericUpDown, LPanel>
{
public:
    using LHandlingControl::LHandlingControl;
    // Releases the buttons, then the text box, then the handlers.
    ~LNumericUpDown() override;

    // The text's leading number (0 without one) becomes the value. 0.
    HRESULT SetText(const StringW& text) override;
    // Shows the value in the text box and validates the box.
    void UpdateValueDisplay() override;
    // E_FAIL unless minimum ≤ maximum; E_INVALIDARG for another type than 0 and 1 or a
    // logarithmic range reaching 0. Rebuilds the accepted characters and the shown text.
    HRESULT SetValueRange(double minimum, double maximum, int32_t rangeType) override;
    // Up and Down from the focused text box click the buttons.
    void OnKeyUp(const RCPtr<LKeyParam>& key) override;
    HRESULT Initialize() override;
    HRESULT ApplyCreateParams() override;
    // The up-down takes the focus, its buttons never do; the box gets the accepted characters
    // and the value's text.
    void PostInitialize() override;

    // More places than a double holds significant digits would show only noise, and a skin's
    // huge count would cost seconds and memory for every shown value.
    static constexpr int32_t kMaxDecimalPlaces = 17;
    // A negative count is ignored, one above kMaxDecimalPlaces taken as it.
    void SetDecimalPlaces(int32_t count);
    int32_t GetDecimalPlaces() const { return mDecimalPlaces; }
    double GetIncrement() const { return mIncrement; }
    void SetIncrement(double increment) { mIncrement = increment; }
    const RCPtr<LTextBox>& GetTextBox() const { return mTextBox; }
    // The value in range as the box shows it.
    StringW FormatValue(double value) const;

private:
    int32_t OnValidating(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                         int32_t extra);
    int32_t OnValidated(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                        int32_t extra);
    // `extra` is the step's sign.
    int32_t OnAutoRepeat(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                         int32_t extra);
    // A click of a button that does not repeat steps once; `extra` is the step's sign.
    int32_t OnButtonClick(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                          int32_t extra);
    // Digits, a point with decimal places, a minus when the range reaches below 0.
    StringW AcceptedCharacters() const;
    // The accepted characters become the box's filter, once the up-down is created.
    void RebuildAcceptedCharacters();
    // The formatted value becomes the box's text, once the up-down is created.
    void ShowValue();

    RCPtr<LTextBox> mTextBox;
    RCPtr<LButton> mUpButton;
    RCPtr<LButton> mDownButton;
    double mIncrement = 1.0;
    int32_t mDecimalPlaces = 0;
};
}
