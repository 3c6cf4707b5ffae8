/*
 * Carries messages and errors from a connection to whoever registered for a channel. For a
 * callback registration, Deliver and PostError queue a job on its pool, and the job's Run picks
 * the callback method by the type of its parameter. For a reply waiter, Deliver hands over the
 * message directly, without a job. While Run is active a thread-local pointer names its
 * registration, and IsCurrent and InCallback answer from that pointer alone, so their result
 * depends on the calling thread.
 */
#include "Tesslink/Common/NetworkCallbacker.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace
{
std::atomic<uint32_t> sWorkerCounter{0};
// Where a callback registration's Deliver would store a reply; nothing reads it.
VX::RCPtr<VX::LIBuffer> sUnreadReplySlot;
// The registration whose callback runs on this thread.
thread_local const LNetworkConnection::LCallbacker* tRunning = nullptr;
}

LNetworkConnection::LCallbacker::LCallbacker(int32_t channel, const VX::RCPtr<LNetworkConnection>& connection,
                                             const VX::RCPtr<LNetworkConnectionCallbackInterface>& callback)
    : mChannel(channel), mConnection(connection), mCallback(callback),
      mPool(new VX::LThreadPool(1, THREAD_PRIORITY_HIGHEST)), mReplySlot(&sUnreadReplySlot)
{
}

LNetworkConnection::LCallbacker::LCallbacker(int32_t channel, const VX::RCPtr<LNetworkConnection>& connection,
                                             const VX::RCPtr<VX::LEvent>& event, VX::RCPtr<VX::LIBuffer>* replySlot)
    : mChannel(channel), mConnection(connection), mReplyEvent(event), mReplySlot(replySlot)
{
}

void LNetworkConnection::LCallbacker::Deliver(const VX::RCPtr<LNetworkConnectionSendBuffer>& message)
{
    if (mCallback)
    {
        Post(VX::RCPtr<LCallbacker>(this), message);
        return;
    }
    *mReplySlot = message;
    // Set only after the slot is filled, so the woken waiter finds its reply there.
    mReplyEvent->Set();
}

// A reply waiter is not told of the error: its event stays as it is and its wait goes on.
void LNetworkConnection::LCallbacker::PostError(NetworkError code)
{
    if (mCallback)
        Post(VX::RCPtr<LCallbacker>(this), VX::RCPtr<VX::LRefCountedObject>(new ErrorParameter(ErrorCode{code})));
}

void LNetworkConnection::LCallbacker::Post(const VX::RCPtr<LCallbacker>& registration,
                                           const VX::RCPtr<VX::LRefCountedObject>& parameter)
{
    VX::RCPtr<VX::LThreadWorker> worker(new LCallBackThreadWorker(registration));
    registration->mPool->QueueWork(worker, parameter, 1);
}

void LNetworkConnection::LCallbacker::Stop()
{
    // A reply waiter has no pool to stop.
    if (mPool)
        mPool->Stop();
}

bool LNetworkConnection::LCallbacker::IsCurrent() const
{
    return tRunning == this;
}

bool LNetworkConnection::LCallbacker::InCallback()
{
    return tRunning != nullptr;
}

LNetworkConnection::LCallbacker::LCallBackThreadWorker::LCallBackThreadWorker(
    const VX::RCPtr<LCallbacker>& registration)
    : mRegistration(registration),
      mName(VX::StringW::Format(u"LCallBackThreadWorker #%u for NetworkConnection %u, channel %u",
                                sWorkerCounter.fetch_add(1) + 1, registration->mConnection->GetConnectionId(),
                                static_cast<uint32_t>(registration->mChannel)))
{
}

DWORD LNetworkConnection::LCallbacker::LCallBackThreadWorker::Run(const VX::RCPtr<VX::LRefCountedObject>& parameter)
{
    tRunning = mRegistration.Get();
    // Clears the marker on every way out of Run, including the early return and an exception;
    // otherwise the pool's thread would still pass for one inside a callback.
    struct Leave
    {
        ~Leave() { tRunning = nullptr; }
    } leave;
    // Tested when the job runs rather than when it is queued, since the registration may be
    // removed while the job waits. A removal after this test does not hold back the call below.
    if (mRegistration->mRemoved.load())
        return 0;
    if (auto message = VX::RCPtr<LNetworkConnectionSendBuffer>::Downcast(parameter))
    {
        const MessageHeader& header = message->Header();
        // The peer's counts are unsigned words: worked out wide and held to the range of the count.
        int64_t wide = header.fragmentCount > 1 ? 1 - int64_t{header.fragmentCount} : int64_t{header.mergedCount};
        // The sign tells the callback which count it got: a message of 4 fragments gives 1 - 4 =
        // -3, any other gives its merged count, 0 or more. A merged count of 3,000,000,000 is held
        // to 2,147,483,647 instead of turning negative and passing for fragments.
        auto count = static_cast<int32_t>(std::clamp<int64_t>(wide, INT32_MIN, INT32_MAX));
        mRegistration->mCallback->OnMessageReceived(mRegistration->mConnection, VX::RCPtr<VX::LIBuffer>(message),
                                                    mRegistration->mChannel, header.sequence, count);
    }
    else if (auto error = VX::RCPtr<ErrorParameter>::Downcast(parameter))
    {
        mRegistration->mCallback->OnError(mRegistration->mConnection, error->code);
    }
    return 0;
}
