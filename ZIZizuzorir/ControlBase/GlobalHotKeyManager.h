#pragma once
// A hot-key map with a receiver: a key event that matches a binding becomes the bound
// notification, carrying a copy of the event, handed to the receiver. The application has one
// (its receiver posts into the "application" center), and every root window one (posting into
// the window's own queue); a key that no control consumes tries the window's, then the
// application's. GUI thread.
#include "ZIZizuzorir/Application/HotKeyMap.h"
#include "ZIZizuzorir/Notification/NotificationReceiver.h"

namespace VX
{
class LGlobalHotKeyManager : public virtual LRefCountedObject
{
public:
    // `receiver` may be null: bound keys are then consumed without a notification.
    explicit LGlobalHotKeyManager(const RCPtr<LNotificationReceiver>& receiver) : mReceiver(receiver) {}

    // 0 when a binding matched (its notification went to the receiver, with no sender); 1 when
    // none did, for the caller to pass the key on.
    int32_t HandleKey(const KeyCode& key);
    // Where the bound notifications go; may be null.
    const RCPtr<LNotificationReceiver>& GetReceiver() const { return mReceiver; }

    // The bindings; owners fill and query them directly.
    HotKeyMap hotKeyMap;

private:
    const RCPtr<LNotificationReceiver> mReceiver;
};
}
