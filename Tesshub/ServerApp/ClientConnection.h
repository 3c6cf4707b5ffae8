#pragma once
// LClientConnection: the server's side of one connected client. It owns the client's request
// pipe S and notification pipe N, reads and answers the client's requests on a worker thread
// of its own, keeps the client's one-shot subscriptions and pushes their values on N, and
// writes the notifications the connection manager distributes.
//
// A notification for N is written at once by the thread that sends it when nothing waits
// before it and N takes it without waiting (a message of one piece). Everything else goes
// into the connection's queue and is written by the connection's own writer thread, so that a
// client that reads slowly holds up nobody but itself. A client that falls further behind
// than the queue's bound (kMaxQueuedNotifications messages or kMaxQueuedBytes bytes waiting
// behind the one being written) has its connection ended.
//
// Pushes wait until the connection is active: until its first notification holding the
// single id -4 (the outcome of any client's claim) has been queued. A push found inactive
// parks and is queued again on activation.
//
// Subscriptions are bounded too: past kMaxSubscriptions, the oldest are dropped; their indexes
// hold at most kMaxSubscribedIndexBytes (RequestIndexes.h), and a request that would hold more
// ends the connection.
//
// A request that fails inside the engine (an exception), a malformed message (an index past
// the bounds of RequestIndexes.h among them), a Get whose answer would be longer than the
// largest message (kMaxPipeMessageLength, which no client reads), a pipe that fails, or a notification the client
// does not take in time ends this connection only: S and N are disconnected, the worker ends,
// and the manager drops the connection at its next purge. So does the client closing S: its N
// is closed at once.
//
// Locks: the queue lock and the subscription lock are innermost; the pool lock is taken
// alone. Nothing holds a lock while it waits for the client.
#include "Tesshub/ServerApp/ConnectedDevice.h"
#include "ZIZizuzorir/System/Event.h"
#include "ZIZizuzorir/System/Mutex.h"
#include "ZIZizuzorir/System/OwnedHandle.h"
#include "ZIZizuzorir/System/Thread.h"
#include "ZIZizuzorir/System/ThreadPool.h"
#include "ZIZizuzorir/Utilities/Storage/LBufferT.h"

#include <deque>
#include <map>

class LClientConnection : public VX::LThreadWorker
{
public:
    static constexpr uint32_t kMaxQueuedNotifications = 256;
    static constexpr uint32_t kMaxQueuedBytes = 1024 * 1024;
    static constexpr uint32_t kMaxSubscriptions = 4096;

    // Takes both pipes (connected; S in blocking message mode). The threads start with Start.
    LClientConnection(const VX::RCPtr<LConnectedDevice>& engine, VX::OwnedHandle requestPipe,
                      VX::OwnedHandle notificationPipe);
    // Stops, then closes S and N.
    ~LClientConnection() override;

    // Starts the worker and the writer: false when the worker could not be made (the
    // connection is dead).
    bool Start();
    // While the worker serves the client.
    bool IsAlive();
    // Ends the pushes (queued ones are dropped, a running one is waited for), the worker and
    // the writer, which are waited for. Call before letting go of the connection.
    void Stop();
    // Queues a prepared notification for N (the message is not changed afterwards). `values`
    // are the changes it carries (empty for merged changes): a lone -4 among them makes the
    // connection active.
    void SendNotification(const VX::RCPtr<VX::LIBuffer>& message, const VX::Array<VX::ParamValue>& values);
    // This connection's client id: unique in the process, never reused.
    int64_t GetClientId() const { return mClientId; }

    // The push, run by the push pool.
    DWORD Run(const VX::RCPtr<VX::LRefCountedObject>& parameter) override;
    // Names the push pool's thread.
    VX::StringW ToString() const override;

private:
    // Sorted by id as an unsigned number, then by index.
    struct SubscriptionOrder
    {
        bool operator()(const VX::ParamDescriptor& a, const VX::ParamDescriptor& b) const;
    };
    // Each subscription with the number of its arrival, and the arrivals in order.
    using Subscriptions = std::map<VX::ParamDescriptor, uint64_t, SubscriptionOrder>;

    static DWORD RunWorker(LPVOID connection);
    static DWORD RunWriter(LPVOID connection);
    void ServeRequests();
    void WriteNotifications();
    // One request: 0 or 1 to go on (an answer may have been written into `answer`), negative
    // to end the connection.
    HRESULT HandleMessage(const VX::RCPtr<VX::LIBuffer>& request, VX::RCPtr<VX::LIBuffer>& answer);
    HRESULT HandleRecord(uint32_t kind, int32_t code, const VX::VariantView& record, VX::RCPtr<VX::LIBuffer>& answer);
    // False when the subscription would take the indexes held past their bound.
    bool Subscribe(int32_t id, const VX::Variant& index);
    void Unsubscribe(const VX::ParamDescriptor& subscription) VX_REQUIRES(mSubscriptionLock);
    void QueuePush();
    void PushSubscribedValues();
    // Writes a message of one piece on N if N takes it without waiting, while this thread
    // holds N (mWriting); one N has no room for goes to the front of the queue.
    void WriteAtOnce(const VX::RCPtr<VX::LIBuffer>& message);
    // N failed: nothing more is queued or written, and the connection ends.
    void EndNotifications();
    // Nothing more is queued or written on N, what waits is dropped, and N is closed.
    void CloseNotifications();
    // Ends the connection from any thread: the worker's next read and the writer's next write
    // fail.
    void End();

    const int64_t mClientId;
    VX::Thread mWorker;
    VX::Thread mWriter;
    const VX::OwnedHandle mRequestPipe;
    const VX::OwnedHandle mNotificationPipe;
    const VX::RCPtr<LConnectedDevice> mEngine;

    VX::Mutex mPoolLock;
    VX::RCPtr<VX::LThreadPool> mPushPool VX_GUARDED_BY(mPoolLock);
    bool mStopped VX_GUARDED_BY(mPoolLock) = false;

    VX::Mutex mQueueLock;
    VX::Event mQueued{/*autoReset*/ true};
    std::deque<VX::RCPtr<VX::LIBuffer>> mQueue VX_GUARDED_BY(mQueueLock);
    uint64_t mQueuedBytes VX_GUARDED_BY(mQueueLock) = 0;
    // Set when N failed, the client fell too far behind, or the connection stops: nothing
    // more is queued or written.
    bool mNotificationsEnded VX_GUARDED_BY(mQueueLock) = false;
    // A thread is writing on N: the writer, or a sender writing at once.
    bool mWriting VX_GUARDED_BY(mQueueLock) = false;
    bool mActive VX_GUARDED_BY(mQueueLock) = false;
    bool mPushParked VX_GUARDED_BY(mQueueLock) = false;

    VX::Mutex mSubscriptionLock;
    Subscriptions mSubscriptions VX_GUARDED_BY(mSubscriptionLock);
    std::map<uint64_t, Subscriptions::iterator> mArrivals VX_GUARDED_BY(mSubscriptionLock);
    uint64_t mNextArrival VX_GUARDED_BY(mSubscriptionLock) = 0;
    uint64_t mSubscribedIndexBytes VX_GUARDED_BY(mSubscriptionLock) = 0;
};
