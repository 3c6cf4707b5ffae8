/*
 * Looks up a key's bound notification and hands it to the receiver within the same call.
 */
#include "ZIZizuzorir/ControlBase/GlobalHotKeyManager.h"

#include "ZIZizuzorir/ControlBase/KeyParam.h"
#include "ZIZizuzorir/Notification/NotificationDistributor.h"

namespace VX
{
int32_t LGlobalHotKeyManager::HandleKey(const KeyCode& key)
{
    NotificationID name = hotKeyMap.FindNotification(key);
    // An id that dereferences to zero is how the map reports an unbound key.
    if (*name == 0)
        return 1;
    RCPtr<LNotification> notification = LNotification::Create(name, RCPtr<LKeyParam>(new LKeyParam(key)));
    if (notification && mReceiver)
        mReceiver->ReceiveNotification(nullptr, notification);
    // Also reached when no notification was made, so a bound key still counts as consumed.
    return 0;
}
}
