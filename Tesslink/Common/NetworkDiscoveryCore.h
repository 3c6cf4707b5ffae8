#pragma once
// The multicast-DNS engine of the process with the event thread that drives it: the base of
// the discovery client. The engine and the loop's late counter are process-wide, so at most
// one discovery core may exist in a process at a time.
#include "Platform/Base/WinDef.h"
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/System/Mutex.h"
#include "ZIZizuzorir/System/Thread.h"

#include <cstdint>

namespace Platform::Mdns
{
class Engine;
}

namespace VX
{
class LNetworkDiscoveryCore : public virtual LRefCountedObject
{
public:
    ~LNetworkDiscoveryCore() override;

    // Stops the engine (saying goodbye first when asked to wait for that), ends the event
    // thread and frees the engine's state. Runs once to completion; later calls return.
    // Not on the event thread.
    void Shutdown();

protected:
    // Initialises the engine with a record cache of that many entities and starts the event
    // thread when that succeeded; the interface list and DNS configuration are set up either way.
    LNetworkDiscoveryCore(uint32_t cacheEntities, bool waitForGoodbyes);

    Platform::Mdns::Engine& Engine() const { return *mEngine; }

    // Held around starting and stopping the browse.
    Mutex mCoreLock;

private:
    static DWORD EventThreadProc(LPVOID core);
    void RunEvents();

    Platform::Mdns::Engine* mEngine;
    bool mInitFailed = false;
    bool mWaitForGoodbyes;
    bool mFinalExitDone = false;
    Thread mEventThread;
};
}
