// Registrations, their delivery and reply waits of a network connection.
#include "Tesslink/Common/NetworkCallbacker.h"

#include <new>

HRESULT LNetworkConnection::AddCallback(const VX::RCPtr<LNetworkConnectionCallbackInterface>& callback, int32_t channel)
{
    if (!callback || !IsConnected())
        return E_FAIL;
    VX::RCPtr<LCallbacker> registration;
    try
    {
        registration = new LCallbacker(channel, VX::RCPtr<LNetworkConnection>(this), callback);
    }
    catch (const std::exception&)
    {
        return E_FAIL;
    }
    Register(registration);
    return S_OK;
}

HRESULT LNetworkConnection::RemoveCallback(const VX::RCPtr<LNetworkConnectionCallbackInterface>& callback,
                                           int32_t channel)
{
    VX::RCPtr<LCallbacker> removed;
    {
        VX::CAutoLock guard(&mMutex);
        for (size_t i = mCallbacks.size(); i-- > 0;)
        {
            if (callback && mCallbacks[i]->mCallback.Get() == callback.Get() && mCallbacks[i]->mChannel == channel)
            {
                removed = std::move(mCallbacks[i]);
                mCallbacks.erase(mCallbacks.begin() + static_cast<ptrdiff_t>(i));
                break;
            }
        }
    }
    if (!removed)
        return E_FAIL;
    removed->Stop();
    return S_OK;
}

void LNetworkConnection::Register(const VX::RCPtr<LCallbacker>& registration)
{
    VX::CAutoLock guard(&mMutex);
    mCallbacks.push_back(registration);
    if (!mThreadsStarted)
        StartReceiveThreads();
}

void LNetworkConnection::StartReceiveThreads()
{
    mThreadsStarted = true;
    mReceiveThreads[1]->Start();
    mReceiveThreads[0]->Start();
}

int32_t LNetworkConnection::SendAndWaitForReply(const VX::RCPtr<VX::LIBuffer>& request, int32_t requestChannel,
                                                VX::RCPtr<VX::LIBuffer>* reply, int32_t replyChannel,
                                                uint32_t timeoutMs, const VX::RCPtr<VX::LEvent>& event)
{
    if (!reply)
        return E_INVALIDARG;
    VX::CAutoEventLock transaction(&mTransactLock);
    VX::RCPtr<VX::LEvent> replyEvent;
    VX::RCPtr<LCallbacker> waiter;
    try
    {
        replyEvent = event ? event : VX::RCPtr<VX::LEvent>(new VX::LEvent());
        waiter = new LCallbacker(replyChannel, VX::RCPtr<LNetworkConnection>(this), replyEvent, reply);
    }
    catch (const std::exception&)
    {
        *reply = nullptr;
        return NETWORK_OBJECT_OUT_OF_MEMORY;
    }
    Register(waiter);
    replyEvent->Reset();
    int32_t result = Send(request, static_cast<uint32_t>(requestChannel));
    bool answered = result == 0 && replyEvent->Wait(timeoutMs) == WAIT_OBJECT_0;
    {
        // The waiter goes before the slot is judged: no reply lands in it afterwards.
        VX::CAutoLock guard(&mMutex);
        for (size_t i = mCallbacks.size(); i-- > 0;)
        {
            if (mCallbacks[i]->mReplyEvent.Get() == replyEvent.Get() && mCallbacks[i]->mChannel == replyChannel)
            {
                mCallbacks.erase(mCallbacks.begin() + static_cast<ptrdiff_t>(i));
                break;
            }
        }
    }
    // A reply that landed after the wait ended, before the waiter went, counts.
    if (result == 0 && !answered && replyEvent->Wait(0) != WAIT_OBJECT_0)
    {
        *reply = nullptr;
        result = NETWORK_RECEIVE_TIMEOUT;
    }
    return result;
}
