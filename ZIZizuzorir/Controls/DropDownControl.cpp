#include "ZIZizuzorir/Controls/DropDownControl.h"

namespace VX
{
LDropDownControl::LDropDownControl(const RCPtr<LControl>& parent, const StringW& name) : LControl(parent, name) {}

LDropDownControl::~LDropDownControl()
{
    mNotificationHandler = nullptr;
}

void LDropDownControl::ReceiveNotification(const RCPtr<LNotificationDistributor>& sender,
                                           const RCPtr<LNotification>& notification)
{
    if (mNotificationHandler && IsCreated() && mNotificationHandler->HandleNotification(sender, notification))
        return;
    LControl::ReceiveNotification(sender, notification);
}

HRESULT LDropDownControl::UnregisterNotification(const RCPtr<LNotificationDistributor>& sender, NotificationID id)
{
    if (mNotificationHandler)
        mNotificationHandler->UnregisterHandler(sender.Get(), id);
    return LControl::UnregisterNotification(sender, id);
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
    mClosedOnFocus = IsDropDownOpen();
    if (mClosedOnFocus)
        OpenDropDown(false);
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
