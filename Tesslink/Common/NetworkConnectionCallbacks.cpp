// Registrations, their delivery and reply waits of a network connection.
#include "Tesslink/Common/NetworkCallbacker.h"

#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace
{
// Registrations that their own callback removed. Their pools cannot stop on the thread that
// runs the callback, so a thread of each stops it once the callback has returned; those
// threads are joined by the next removal outside a callback, and when the library goes, so
// that none still runs its code then. A registration no thread could be had for waits here
// for that next removal. Initialised before any code of the library runs and destroyed after
// everything else of it.
struct RetiredRegistrations
{
    ~RetiredRegistrations() { Join(); }

    void Join()
    {
        std::vector<std::thread> threads;
        std::vector<VX::RCPtr<LNetworkConnection::LCallbacker>> waiting;
        {
            std::lock_guard<std::mutex> guard(lock);
            threads.swap(stoppers);
            waiting.swap(unstopped);
        }
        for (auto& registration : waiting)
            registration->Stop();
        for (std::thread& stopper : threads)
        {
            // A stopper's last release of a registration may end a device that disconnects.
            if (stopper.get_id() == std::this_thread::get_id())
                stopper.detach();
            else
                stopper.join();
        }
    }

    void Retire(VX::RCPtr<LNetworkConnection::LCallbacker> registration)
    {
        std::lock_guard<std::mutex> guard(lock);
        try
        {
            stoppers.emplace_back([registration]() mutable {
                registration->Stop();
                registration = nullptr;
            });
        }
        catch (const std::exception&)
        {
            unstopped.push_back(std::move(registration));
        }
    }

    std::mutex lock;
    std::vector<std::thread> stoppers;
    std::vector<VX::RCPtr<LNetworkConnection::LCallbacker>> unstopped;
};
constinit RetiredRegistrations gRetired;
}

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
    removed->mRemoved.store(true);
    if (removed->IsCurrent())
    {
        gRetired.Retire(std::move(removed));
        return S_OK;
    }
    removed->Stop();
    // A callback never waits for the stoppers: one of them may be waiting for it.
    if (!LCallbacker::InCallback())
        gRetired.Join();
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
