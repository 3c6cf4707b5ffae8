#include "ZIZizuzorir/Controls/DropDownControl.h"

namespace VX
{
LDropDownControl::LDropDownControl(const RCPtr<LControl>& parent, const StringW& name) : LHandlingControl(parent, name)
{
}

LDropDownControl::~LDropDownControl()
{
    mNotificationHandler = nullptr;
}

HRESULT LDropDownControl::Initialize()
{
    HRESULT result = LControl::Initialize();
    mNotificationHandler = new LNotificationHandler<LDropDownControl>(this);
    return result;
}

HRESULT LDropDownControl::SetFocus(bool forward)
{
    RCPtr<LControl> self(this);
    HRESULT result = LControl::SetFocus(forward);
    // Closing hands the part's focus back here, which comes through this again: the flag is set
    // once the part is closed.
    bool wasOpen = IsDropDownOpen();
    if (wasOpen)
        OpenDropDown(false);
    mClosedOnFocus = wasOpen;
    return result;
}

bool LDropDownControl::KillFocus()
{
    RCPtr<LControl> self(this);
    OpenDropDown(false);
    return LControl::KillFocus();
}

void LDropDownControl::OnLeftMouseDown(const RCPtr<LMouseButtonParam>&)
{
    // Only a left press may open the part: only a left press that closed it is kept from
    // opening it again.
    mSwallowPress = mClosedOnFocus;
}

void LDropDownControl::UpdateConditions(const RCPtr<LConditionsParam>& record)
{
    if (!record || !(record->current & kLeftPressed) || (record->previous & kLeftPressed))
        return;
    if (mSwallowPress)
        mSwallowPress = false;
    else
        OpenDropDown(true);
}
}
