#pragma once
// A registration on a connection's channel. A callback registration runs every message and
// error for it as a job on a pool of one thread of its own, so calls for it keep their order
// and never overlap while registrations run side by side. A reply waiter (no callback) stores
// the message in its caller's slot and sets the caller's event.
#include "Tesslink/Common/NetworkConnection.h"
#include "ZIZizuzorir/ObjectBase/Wrapper.h"
#include "ZIZizuzorir/System/ThreadPool.h"
#include "ZIZizuzorir/System/ThreadWorker.h"

#include <atomic>

class LNetworkConnection::LCallbacker : public virtual VX::LRefCountedObject
{
public:
    class LCallBackThreadWorker;
    // A receive error as a job parameter.
    struct ErrorCode
    {
        NetworkError code;
    };
    using ErrorParameter = VX::LWrapper<ErrorCode>;

    // A callback registration with its pool; throws when no thread can be had.
    LCallbacker(int32_t channel, const VX::RCPtr<LNetworkConnection>& connection,
                const VX::RCPtr<LNetworkConnectionCallbackInterface>& callback);
    // A reply waiter.
    LCallbacker(int32_t channel, const VX::RCPtr<LNetworkConnection>& connection, const VX::RCPtr<VX::LEvent>& event,
                VX::RCPtr<VX::LIBuffer>* replySlot);

    // Both run under the connection's mutex and only store, signal or queue.
    void Deliver(const VX::RCPtr<LNetworkConnectionSendBuffer>& message);
    void PostError(NetworkError code);
    static void Post(const VX::RCPtr<LCallbacker>& registration, const VX::RCPtr<VX::LRefCountedObject>& parameter);

    // Stops the pool once the registration is off the connection's list: waiting jobs are
    // discarded, a running one finishes first.
    void Stop();
    // True on the registration's own thread while it runs a call of its callback.
    bool IsCurrent() const;
    // True on any registration's thread while it runs a call of its callback.
    static bool InCallback();
    // Off the connection's list: a job still waiting in the pool calls nothing.
    std::atomic<bool> mRemoved{false};

    const int32_t mChannel;
    const VX::RCPtr<LNetworkConnection> mConnection;
    const VX::RCPtr<LNetworkConnectionCallbackInterface> mCallback;
    const VX::RCPtr<VX::LEvent> mReplyEvent;
    const VX::RCPtr<VX::LThreadPool> mPool;
    VX::RCPtr<VX::LIBuffer>* const mReplySlot;
};

class LNetworkConnection::LCallbacker::LCallBackThreadWorker
    : public VX::LThreadWorker,
      public VX::PooledAllocation<LNetworkConnection::LCallbacker::LCallBackThreadWorker, 64, true>
{
public:
    // The job holds the registration, whose callback the registration holds: a user that lets
    // go of its callback object within the call sees it go once the registration does.
    explicit LCallBackThreadWorker(const VX::RCPtr<LCallbacker>& registration);
    DWORD Run(const VX::RCPtr<VX::LRefCountedObject>& parameter) override;
    VX::StringW ToString() const override { return mName; }

private:
    const VX::RCPtr<LCallbacker> mRegistration;
    const VX::StringW mName;
};
