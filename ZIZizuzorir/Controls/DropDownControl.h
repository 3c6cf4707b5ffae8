#pragma once
// VX::LDropDownControl: the base of the controls that open a drop-down part when pressed (the
// combo box and those built on it). It owns when the part opens and closes with the mouse and
// the focus: a left press on a closed control opens it; a press while it is open (the part
// then holds the focus) closes it without opening it again; losing the focus closes it. What
// the part is, where it goes and what it holds are the derived class's.
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/HandlingControl.h"

namespace VX
{
class LDropDownControl : public LHandlingControl<LDropDownControl, LControl>
{
public:
    LDropDownControl(const RCPtr<LControl>& parent, const StringW& name);
    ~LDropDownControl() override;

    // Taking the focus closes an open part, and the press that brought the focus then does not
    // open it again.
    HRESULT SetFocus(bool forward) override;
    // A left press just begun opens the part, unless it closed it.
    void UpdateConditions(const RCPtr<LConditionsParam>& record) override;
    HRESULT Initialize() override;
    bool KillFocus() override;
    // Notes whether this press closed the part.
    void OnLeftMouseDown(const RCPtr<LMouseButtonParam>& param) override;

    // The drop-down part is shown.
    virtual bool IsDropDownOpen() const = 0;
    // Shows (true) or hides the drop-down part.
    virtual HRESULT OpenDropDown(bool open) = 0;

protected:
    bool mClosedOnFocus = false;
    bool mSwallowPress = false;
};
}
