// Keys of the focus control: a key travels through the control's own hot keys, its OnKeyDown,
// and up the tree (a Tab moves the focus; any other key is offered to the siblings of each
// level, then to the hot keys of the window and of the application) until a stage takes it.
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/ControlBase/GlobalHotKeyManager.h"
#include "ZIZizuzorir/ControlBase/KeyParam.h"

namespace VX
{
namespace
{
// A pressed Tab key, with or without modifiers: the direction is the focus walk's business.
bool IsTab(const KeyCode& key)
{
    return (key.code & (KeyCode::kNoKey | KeyCode::kPressed)) == KeyCode::kPressed && key.VirtualKey() == 9;
}

int32_t HandleWith(const RCPtr<LGlobalHotKeyManager>& manager, const KeyCode& key)
{
    return manager ? manager->HandleKey(key) : S_FALSE;
}
}

void LControl::OfferToHotKeys(const KeyCode& key) const
{
    RCPtr<IControlWindow> window = GetControlWindow();
    if (window && HandleWith(window->GetHotKeys(), key) != S_FALSE)
        return;
    HandleWith(GetControlEnvironment().GetHotKeyManager(), key);
}

int32_t LControl::KeyDown(const RCPtr<LKeyParam>& key)
{
    if (!key || !IsUsable())
        return S_FALSE;
    RCPtr<LControl> self(this); // a handler may drop the last other handle
    RCPtr<LSiblingKeyParam> offer = LSiblingKeyParam::Create(key->key, self);
    SendNotificationTo(self, u"NID_SIBLING_KEY", offer);
    if (offer->passOn == 0)
        return S_OK;
    if (OnKeyDown(key) != S_FALSE)
        return S_OK;
    key->visited.Add(self);
    if (IsTab(key->key))
    {
        if (mWantsTab)
            return S_OK;
        if (mParent)
            mParent->MoveFocus(key);
        else if (mControlWindow)
            mControlWindow->MoveFocusToNextWindow(key);
        return S_OK;
    }
    if (mParent)
        mParent->OnKeyUp(key);
    else
        OfferToHotKeys(key->key);
    return S_OK;
}

void LControl::OnKeyUp(const RCPtr<LKeyParam>& key)
{
    if (!key)
        return;
    RCPtr<LControl> self(this);
    if (PostSiblingKey(key) != S_FALSE)
        return;
    OfferToHotKeys(key->key);
}

int32_t LControl::OnSiblingKey(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification,
                               int32_t)
{
    RCPtr<LSiblingKeyParam> offer =
        notification ? RCPtr<LSiblingKeyParam>::Downcast(notification->GetParameter()) : nullptr;
    if (!offer || !IsUsable())
        return 1;
    NotificationID name = mHotKeys.FindNotification(offer->key);
    if (*name == 0)
        return 1;
    RCPtr<LControl> self(this);
    offer->passOn = 0;
    SendNotificationTo(self, name, offer);
    return 1;
}

int32_t LControl::ForwardShortcutCommand(const RCPtr<LNotificationDistributor>&,
                                         const RCPtr<LNotification>& notification, int32_t)
{
    if (!notification)
        return 1;
    NotificationID id = notification->GetID();
    RCPtr<LGlobalHotKeyManager> manager;
    RCPtr<IControlWindow> window = GetControlWindow();
    if (window && window->GetHotKeys() && window->GetHotKeys()->hotKeyMap.Contains(id))
        manager = window->GetHotKeys();
    else
        manager = GetControlEnvironment().GetHotKeyManager();
    if (manager && manager->GetReceiver())
        SendNotificationTo(manager->GetReceiver(), id, nullptr);
    return 1;
}
}
