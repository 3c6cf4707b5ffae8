#pragma once
// VX::LComboSlider ("Framework.ComboSlider"): a drop-down control whose value is a number,
// shown as its text without decimals, and edited by the slider "slider" of its drop-down panel
// "dropDownPanel". The panel opens where the skin places it, moved left when it would pass the
// root control's right edge. Down or Return open it, Escape closes it. The slider's value
// changes become the combo slider's; the end of a drag reports the value once more even when it
// did not change.
//
// Looks: 0 closed, 1 closed focused, 2 closed hover, 3 closed hover focused, 4 open, 5 open
// hover, 6 disabled.
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Controls/ComboValueParts.h"
#include "ZIZizuzorir/Controls/Panel.h"

namespace VX
{
class LSlider;

class LComboSlider : public LHandlingControl<LComboSlider, LDropDownControl>
{
public:
    using LHandlingControl::LHandlingControl;

    // The slider's value first, then the control's: the stored value.
    double SetValue(double value) override;
    void UpdateValueDisplay() override;
    void UpdateConditions(const RCPtr<LConditionsParam>& record) override;
    // Down or Return open a closed panel, Escape closes an open one: 0; other keys 1.
    int32_t OnKeyDown(const RCPtr<LKeyParam>& key) override;
    // Escape closes the panel; no other key goes on.
    void OnKeyUp(const RCPtr<LKeyParam>& key) override;
    // The drop-down control's, then the panel hidden and the slider's value changes heard, with
    // a report at the end of each drag. E_FAIL when the base fails, else 0.
    HRESULT Initialize() override;
    void PostInitialize() override;
    bool IsDropDownOpen() const override;
    // Shows or hides the panel; the focus stays. E_FAIL without a panel.
    HRESULT OpenDropDown(bool open) override;

    const RCPtr<LPanel>& GetPanel() const { return mPanel; }
    // The panel's "slider"; null without one.
    RCPtr<LSlider> GetSlider() const;

private:
    int32_t OnSliderValueChange(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                                int32_t extra);

    RCPtr<LPanel> mPanel;
};
}
