#pragma once
// The device host subscriptions of the running service, which its dispatcher reads
// (RegisterDeviceNotificationW adds them, UnregisterDeviceNotification removes them).
#include "Platform/Base/WinDef.h"

#include <cstdint>
#include <mutex>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Platform
{
class DeviceSubscriptions
{
public:
    // Takes the connection of a new subscription: its handle (never 0).
    uintptr_t Add(int socket);
    // Closes it; false for a handle that is not (or no longer) one.
    bool Remove(uintptr_t handle);
    // The handles and descriptors to watch.
    std::vector<std::pair<uintptr_t, int>> Watched();
    // The reports a watched subscription holds now, in order; a subscription whose host hung
    // up is closed (its handle stays removable).
    std::vector<std::string> Take(uintptr_t handle);
    // Closes every subscription, at the end of the dispatcher's run.
    void Clear();

private:
    std::mutex mLock;                  // Remove may come from any thread while the dispatcher reads
    std::map<uintptr_t, int> mSockets; // -1 once the host hung up
    uintptr_t mNext = 1;
};

// The dispatcher's own (ServiceDispatcher.cpp).
DeviceSubscriptions& TheDeviceSubscriptions();
// Whether `recipient` is the status handle of the service the dispatcher runs now.
bool IsCurrentStatusHandle(HANDLE recipient);
// Makes the dispatcher look at its subscriptions again.
void WakeDispatcher();
}
