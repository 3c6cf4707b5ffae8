#include "Tesslink/Common/NetworkCallbacker.h"

#include <atomic>

namespace
{
std::atomic<uint32_t> sWorkerCounter{0};
// Where a callback registration's Deliver would store a reply; nothing reads it.
VX::RCPtr<VX::LIBuffer> sUnreadReplySlot;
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
    mReplyEvent->Set();
}

void LNetworkConnection::LCallbacker::PostError(NetworkError code)
{
    if (mCallback)
        Post(VX::RCPtr<LCallbacker>(this), VX::RCPtr<VX::LRefCountedObject>(new ErrorParameter(ErrorCode{code})));
}

void LNetworkConnection::LCallbacker::Post(const VX::RCPtr<LCallbacker>& registration,
                                           const VX::RCPtr<VX::LRefCountedObject>& parameter)
{
    VX::RCPtr<VX::LThreadWorker> worker(
        new LCallBackThreadWorker(registration->mConnection, registration->mCallback, registration->mChannel));
    registration->mPool->QueueWork(worker, parameter, 1);
}

void LNetworkConnection::LCallbacker::Stop()
{
    if (mPool)
        mPool->Stop();
}

LNetworkConnection::LCallbacker::LCallBackThreadWorker::LCallBackThreadWorker(
    const VX::RCPtr<LNetworkConnection>& connection, const VX::RCPtr<LNetworkConnectionCallbackInterface>& callback,
    int32_t channel)
    : mConnection(connection), mCallback(callback), mChannel(channel),
      mName(VX::StringW::Format(u"LCallBackThreadWorker #%u for NetworkConnection %u, channel %u",
                                sWorkerCounter.fetch_add(1) + 1, connection->GetConnectionId(),
                                static_cast<uint32_t>(channel)))
{
}

DWORD LNetworkConnection::LCallbacker::LCallBackThreadWorker::Run(const VX::RCPtr<VX::LRefCountedObject>& parameter)
{
    if (auto message = VX::RCPtr<LNetworkConnectionSendBuffer>::Downcast(parameter))
    {
        const MessageHeader& header = message->Header();
        int32_t count = header.fragmentCount > 1 ? 1 - static_cast<int32_t>(header.fragmentCount)
                                                 : static_cast<int32_t>(header.mergedCount);
        mCallback->OnMessageReceived(mConnection, VX::RCPtr<VX::LIBuffer>(message), mChannel, header.sequence, count);
    }
    else if (auto error = VX::RCPtr<ErrorParameter>::Downcast(parameter))
    {
        mCallback->OnError(mConnection, error->code);
    }
    return 0;
}
