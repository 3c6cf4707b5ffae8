#pragma once
// The static text of the skins: it shows the control's text (the string table's "LABEL")
// through its looks, never takes the keyboard focus, offers its whole text as tool tip when it
// does not fit, and may change its text with its look: an entry "LABEL.LOOK.<n>" of the
// string table is the text of look n.
#include "ZIZizuzorir/ControlBase/Control.h"

namespace VX
{
class LLabel : public LControl
{
public:
    using LControl::LControl;

    // That look alone, then the text of its "LABEL.LOOK." entry, if any (a suffix that is no
    // number counts as 0; of several for one look the last by id wins). The look's result.
    HRESULT SetLookIndex(uint32_t index) override;
    // Not focusable.
    void PostInitialize() override;
    // The whole text when it does not fit, else the tool-tip text.
    StringW GetToolTipText() const override;
};
}
