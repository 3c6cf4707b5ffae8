#pragma once
// VX::LRadioButtonPanel ("Framework.RadioButtonPanel"): a panel whose buttons form one radio
// group. It makes each button child a toggling radio button, turns the first in tab order on,
// and reports the button a click turned on with "NID_SELECTION_CHANGE" (LHolder<uint32_t>: the
// button's place in the group). That one button is on at a time is the buttons' own doing.
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Controls/Panel.h"

namespace VX
{
class LButton;

class LRadioButtonPanel : public LHandlingControl<LRadioButtonPanel, LPanel>
{
public:
    using LHandlingControl::LHandlingControl;

    // Builds the group from the button children in tab order and turns the first on without a
    // report. 0, unless the handler table could not be made (then the panel's result).
    HRESULT Initialize() override;

    uint32_t GetButtonCount() const { return mButtons.GetCount(); }

private:
    int32_t OnButtonValueChange(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                                int32_t extra);

    RCPtrArray<LButton> mButtons;
    bool mSuppressSelectionChange = false;
};
}
