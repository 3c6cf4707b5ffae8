#pragma once
// VX::LMultiStateButton ("Framework.MultiStateButton"): a button with N states in place of two.
// Its value range is [0, N - 1] ("NUMBER_OF_STATES"); with "AUTO_VALUE_SET" a click moves to
// the next state and from the last back to the first. State s shows the looks 7s to 7s + 6, in
// the order of the button's off looks: plain, hover, pressed, focused, focused hover, focused
// pressed, disabled. It is never a radio button.
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Controls/Button.h"

namespace VX
{
class LMultiStateButton : public LHandlingControl<LMultiStateButton, LButton>
{
public:
    using LHandlingControl::LHandlingControl;

    // The look only: no radio siblings to turn off.
    void UpdateValueDisplay() override { UpdateLook(); }
    void LeftClickAction(const RCPtr<LMouseButtonParam>& param) override;
    // The button's, then the range of "NUMBER_OF_STATES". The button's failure, else 0.
    HRESULT Initialize() override;

    // E_FAIL for true, 0 for false.
    HRESULT SetRadio(bool radio) override;
    HRESULT UpdateLook() override;
    // The button's, showing the current state's pressed look.
    void SimulateClick() override;

    // The value in range rounded to a whole state.
    uint32_t GetState() const;
};
}
