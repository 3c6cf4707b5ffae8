#pragma once
// LConnectionManager: the server's clients. Its listener accepts each client as a pair of
// named pipes (the request pipe S, then the notification pipe N) and makes it an
// LClientConnection; it decides the server's lifetime; and it sends every change the engine
// reports to every client, merging changes that come faster than they are sent. It hands each
// client its message to queue; the client's own writer sends it, so a client that reads
// slowly delays nobody else.
//
// A client is served once it has opened S and then its N; while it opens N, the listener takes
// the next client's S: a client slow to open N (at most 101 polls, about 5 s, then it is let go)
// holds up nobody else.
//
// Lifetime: the listener polls S every 50 ms. It ends when no client came within 5 s of the
// current S instance, or once the last client has gone, unless the device instance is
// attached, in which case the server stays (and dead clients are still dropped). A pipe
// instance that cannot be made ends nothing: the listener tries again while the lifetime
// allows.
//
// A client is S and the N that the same client opens next (Platform::CreatePairedPipeInstance):
// no other client can take the N meant for it. How many connections one account may hold is
// bounded by the pipes (Platform/Pipes/PipeLimits.h).
#include "Tesshub/ServerApp/ClientConnection.h"
#include "Tesshub/ServerApp/ConnectedDevice.h"
#include "ZIZizuzorir/System/Mutex.h"
#include "ZIZizuzorir/System/OwnedHandle.h"
#include "ZIZizuzorir/System/ThreadPool.h"
#include "ZIZizuzorir/Utilities/Storage/LBufferT.h"
#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <vector>

class LConnectionManager : public IDeviceNotificationReceiver, public VX::LThreadWorker
{
public:
    static constexpr DWORD kPollMs = 50;
    // While no client comes, the lifetime is checked this often (and whenever one comes).
    static constexpr DWORD kLifetimeCheckMs = 1000;
    static constexpr DWORD kLifetimeMs = 5000;
    // Polls of N (their time) after which a client that opened S but not N is dropped.
    static constexpr int kMaxNotificationPolls = 100;
    // Merged change lists after which a burst is sent even while more are waiting.
    static constexpr uint32_t kMaxMergedLists = 200;

    // For the device instance named by `idString` (unsanitised).
    explicit LConnectionManager(const VX::StringW& idString);
    ~LConnectionManager() override;

    // The engine every client is served from; its changes come back through
    // OnParamValuesChanged.
    void SetEngine(const VX::RCPtr<LConnectedDevice>& engine);
    // Listens until the lifetime ends, then stops every client: 0.
    int32_t Run();
    // Stops and drops the clients whose worker has ended: the number left.
    int32_t PurgeClients();
    // Once Run has returned: lets go of the engine (first), then ends the distribution.
    void Shutdown();
    // Serves a client whose pipes are connected (S in message read mode), as the listener
    // serves each client it accepts; also for clients that reached the server another way.
    void Accept(VX::OwnedHandle requestPipe, VX::OwnedHandle notificationPipe);

    // Copies the changes and queues them for distribution; takes no lock of the manager's.
    void OnParamValuesChanged(LConnectedDevice& device, const VX::Array<VX::ParamValue>& changes,
                              int32_t notificationType) override;
    // One distribution step, run by the distribution pool.
    DWORD Run(const VX::RCPtr<VX::LRefCountedObject>& workItem) override;
    VX::StringW ToString() const override;

private:
    void Listen();
    // Under the manager lock: whether the listener stops now (kept in mStop).
    bool CheckLifetime() VX_REQUIRES(mLock);
    // An instance of the `pipe` ("request", "notification") could not be made: whether the
    // lifetime ends now; else after a poll's pause (counted as waited), the listener tries
    // again. The first of a run of failures is told on the debug output.
    bool PauseBeforeRetry(const char* pipe);
    // Accepts the clients whose N has come; lets go of those that closed S or did not open N
    // in time.
    void ServeOpenings();

    // A client that has opened S, until it opens its N.
    struct Opening
    {
        VX::OwnedHandle request;
        VX::OwnedHandle notification;
        int64_t dropAt; // on the wait clock
    };
    void DistributeParamValues(const VX::Array<VX::ParamValue>& changes);
    void MergePendingChange(const VX::ParamValue& change) VX_REQUIRES(mLock);

    const VX::StringW mIdString;
    VX::Mutex mLock;
    bool mHadClient VX_GUARDED_BY(mLock) = false;
    bool mStop VX_GUARDED_BY(mLock) = false;
    DWORD mWaited = 0;              // listener thread only
    bool mRetrying = false;         // listener thread only: the last pipe instance could not be made
    std::vector<Opening> mOpenings; // listener thread only
    VX::RCPtrArray<LClientConnection> mClients VX_GUARDED_BY(mLock);
    VX::RCPtr<LConnectedDevice> mEngine VX_GUARDED_BY(mLock);
    VX::Mutex mPoolLock; // the pool's handle, shared with the engine's threads
    VX::RCPtr<VX::LThreadPool> mDistributionPool VX_GUARDED_BY(mPoolLock);
    // Sorted by id as an unsigned number, then by index.
    VX::Array<VX::ParamValue> mPendingChanges VX_GUARDED_BY(mLock);
    uint32_t mMergeCount VX_GUARDED_BY(mLock) = 0;
};
