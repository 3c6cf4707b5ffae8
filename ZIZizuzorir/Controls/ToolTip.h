#pragma once
// VX::LToolTip: the control that shows a control's tool-tip text near the pointer. The control
// base creates one as a child named "toolTip" from the skin, gives it the text and activates
// it; deactivating hides it and has it detached from its owner at the next idle step.
#include "ZIZizuzorir/ControlBase/Control.h"

namespace VX
{
class LToolTip : public LControl
{
public:
    using LControl::LControl;

    // Places the tool tip near the pointer and starts its show delay. 0.
    virtual HRESULT Activate() = 0;
    // Stops showing and asks the owner to detach the tool tip at its next idle step. 0.
    virtual HRESULT Deactivate() = 0;
};
}
