#pragma once
// A root window: the top of one native window's control tree, a distributor with a
// notification queue of its own whose notifications it delivers itself on its idle pass. Only
// what the application's idle pass needs of it lives here so far.
#include "ZIZizuzorir/Notification/NotificationQueue.h"

namespace VX
{
class LRootWindow : public LNotificationDistributor, public LNotificationQueue
{
public:
    // The idle pass: delivers the window's queued notifications (then "NID_IDLE" when
    // `sendIdle`); true when the window still has work.
    virtual bool OnIdle(bool sendIdle);

    // Removes every client, then closes the queue.
    HRESULT ReleaseInternalReferences() override;
};
}
