#pragma once
// LClientConnection: the server's side of one connected client. It owns the client's request
// pipe S and notification pipe N, reads and answers the client's requests on a worker thread
// of its own, keeps the client's one-shot subscriptions and pushes their values on N, and
// writes the notifications the connection manager distributes.
//
// Pushes wait until the connection is active: until it has been sent its first notification
// holding the single id -4 (the outcome of any client's claim). A push found inactive parks
// and is queued again on activation.
//
// A request that fails inside the engine (an exception), a malformed message, a pipe that
// fails, or a notification the client does not take within the pipe's write limit ends this
// connection only: S is disconnected, the worker ends, and the manager drops the connection at
// its next purge.
//
// Locks: the connection lock serialises everything written on N and the whole of a push; it is
// taken after the manager's lock and before the engine's root lock. The subscription lock is
// innermost.
#include "Tesshub/ServerApp/ConnectedDevice.h"
#include "Platform/Core/Handles.h"
#include "ZIZizuzorir/System/Mutex.h"
#include "ZIZizuzorir/System/Thread.h"
#include "ZIZizuzorir/System/ThreadPool.h"
#include "ZIZizuzorir/Utilities/Storage/LBufferT.h"

class LClientConnection : public VX::LThreadWorker
{
public:
    // Takes both pipes (connected; S in blocking message mode). The worker starts with Start.
    LClientConnection(const VX::RCPtr<LConnectedDevice>& engine, HANDLE requestPipe, HANDLE notificationPipe);
    // Stops, then closes S and N.
    ~LClientConnection() override;

    // Starts the worker thread: false when it could not be made (the connection is dead).
    bool Start();
    // While the worker serves the client.
    bool IsAlive();
    // Ends the pushes (queued ones are dropped, a running one is waited for) and the worker,
    // which is waited for. Call before letting go of the connection.
    void Stop();
    // Writes a prepared notification on N. `values` are the changes it carries (empty for
    // merged changes): a lone -4 among them makes the connection active.
    void SendNotification(const VX::RCPtr<VX::LIBuffer>& message, const VX::Array<VX::ParamValue>& values);
    // This connection's client id: unique in the process, never reused.
    int64_t GetClientId() const { return mClientId; }

    // The push, run by the push pool.
    DWORD Run(const VX::RCPtr<VX::LRefCountedObject>& parameter) override;
    // Names the push pool's thread.
    VX::StringW ToString() const override;

private:
    static DWORD RunWorker(LPVOID connection);
    void ServeRequests();
    // One request: 0 or 1 to go on (an answer may have been written into `answer`), negative
    // to end the connection.
    HRESULT HandleMessage(const VX::RCPtr<VX::LIBuffer>& request, VX::RCPtr<VX::LIBuffer>& answer);
    HRESULT HandleRecord(uint32_t kind, int32_t code, const VX::Variant& record, VX::RCPtr<VX::LIBuffer>& answer);
    void Subscribe(int32_t id, const VX::Variant& index);
    void QueuePush();
    void PushSubscribedValues();
    // Ends the connection from any thread: the worker's next read fails.
    void End();

    const int64_t mClientId;
    VX::Thread mWorker;
    const HANDLE mRequestPipe;
    const HANDLE mNotificationPipe;
    const VX::RCPtr<LConnectedDevice> mEngine;

    VX::Mutex mPoolLock;
    VX::RCPtr<VX::LThreadPool> mPushPool VX_GUARDED_BY(mPoolLock);
    bool mStopped VX_GUARDED_BY(mPoolLock) = false;

    VX::Mutex mConnectionLock;
    bool mActive VX_GUARDED_BY(mConnectionLock) = false;
    bool mPushParked VX_GUARDED_BY(mConnectionLock) = false;
    bool mNotificationsFailed VX_GUARDED_BY(mConnectionLock) = false;

    VX::Mutex mSubscriptionLock;
    // Sorted by id as an unsigned number, then by index; each (id, index) once.
    VX::Array<VX::ParamDescriptor> mSubscriptions VX_GUARDED_BY(mSubscriptionLock);
};
