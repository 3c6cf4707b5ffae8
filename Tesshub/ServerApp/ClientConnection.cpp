#include "Tesshub/ServerApp/ClientConnection.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceCommunication.h"
#include "Platform/Core/DebugOutput.h"
#include "Platform/Pipes/NamedPipes.h"
#include "Tesslink/Common/PipeProtocol.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <string>

using VX::ParamDescriptor;
using VX::ParamValue;
using VX::RCPtr;
using VX::Variant;

namespace
{
// Client ids are never reused in a process, so a notification about a claim can never be
// mistaken for another client's.
std::atomic<int64_t> gNextClientId{1};

bool Before(const ParamDescriptor& a, const ParamDescriptor& b)
{
    uint32_t idA = static_cast<uint32_t>(a.id), idB = static_cast<uint32_t>(b.id);
    return idA < idB || (idA == idB && a.index < b.index);
}

ParamValue Item(int32_t id, const Variant& index, const Variant& value)
{
    ParamValue item;
    item.id = id;
    item.index = index;
    item.value = value;
    return item;
}

// Every id of the ranges, in order: negative counts are refused, ids stop at the largest
// int32, and one request covers at most kMaxRangeIds ids.
template <class Visit>
void ForEachRangeId(const Variant& record, Visit visit)
{
    VX::ParamRanges ranges;
    ranges.Assign(record);
    uint32_t budget = kMaxRangeIds;
    VX::ParamRange range;
    for (uint32_t i = 0; budget > 0 && ranges.GetAt(i, range) == 0; ++i)
    {
        if (range.second <= 0)
            continue;
        int64_t last = std::min<int64_t>(int64_t{range.first} + range.second - 1, INT32_MAX);
        for (int64_t id = range.first; id <= last && budget > 0; ++id, --budget)
            visit(static_cast<int32_t>(id));
    }
}

template <class Visit>
void ForEachDescriptor(const Variant& record, Visit visit)
{
    VX::ParamDescriptors descriptors;
    descriptors.Assign(record);
    int32_t id;
    Variant index;
    for (uint32_t i = 0; descriptors.GetAt(i, id, index) == 0; ++i)
        visit(id, index);
}

void Log(const std::string& text)
{
    OutputDebugStringA(("Tesshub: " + text + "\n").c_str());
}
}

LClientConnection::LClientConnection(const RCPtr<LConnectedDevice>& engine, HANDLE requestPipe, HANDLE notificationPipe)
    : mClientId(gNextClientId.fetch_add(1)), mWorker(&LClientConnection::RunWorker, this), mRequestPipe(requestPipe),
      mNotificationPipe(notificationPipe), mEngine(engine), mPushPool(new VX::LThreadPool(1, THREAD_PRIORITY_HIGHEST))
{
}

LClientConnection::~LClientConnection()
{
    Stop();
    for (HANDLE pipe : {mRequestPipe, mNotificationPipe})
    {
        if (pipe == INVALID_HANDLE_VALUE)
            continue;
        FlushFileBuffers(pipe);
        DisconnectNamedPipe(pipe);
        CloseHandle(pipe);
    }
}

bool LClientConnection::Start()
{
    return mWorker.Start();
}

bool LClientConnection::IsAlive()
{
    return !mWorker.IsFinished();
}

VX::StringW LClientConnection::ToString() const
{
    return VX::StringW(u"LClientConnection::RunWorker");
}

void LClientConnection::End()
{
    DisconnectNamedPipe(mRequestPipe);
}

void LClientConnection::Stop()
{
    RCPtr<VX::LThreadPool> pool;
    {
        VX::CAutoLock guard(&mPoolLock);
        mStopped = true;
        pool = std::move(mPushPool);
    }
    // Let go of outside the lock: a running push may queue again on its way out.
    pool = nullptr;
    End();
    mWorker.Wait(VX::Thread::kJoinLimitMs);
}

DWORD LClientConnection::RunWorker(LPVOID connection)
{
    static_cast<LClientConnection*>(connection)->ServeRequests();
    return 0;
}

void LClientConnection::ServeRequests()
{
    if (mRequestPipe == INVALID_HANDLE_VALUE)
        return;
    RCPtr<VX::LIBuffer> request = VX::LMessageBuffer::Create(kPipeWritePieceSize, /*zeroFill*/ false);
    RCPtr<VX::LIBuffer> answer = VX::LMessageBuffer::Create(0, kPipeWritePieceSize, /*zeroFill*/ false);
    while (ReadPipeMessage(mRequestPipe, request))
    {
        answer->SetLength(0);
        HRESULT status;
        try
        {
            status = HandleMessage(request, answer);
        }
        catch (const std::exception& error)
        {
            Log("a request failed, the client's connection ends: " + std::string(error.what()));
            break;
        }
        catch (...)
        {
            Log("a request failed, the client's connection ends");
            break;
        }
        if (status < 0 || (answer->GetLength() > 0 && !WritePipeMessage(mRequestPipe, answer)))
            break;
    }
    FlushFileBuffers(mRequestPipe);
    DisconnectNamedPipe(mRequestPipe);
}

HRESULT LClientConnection::HandleMessage(const RCPtr<VX::LIBuffer>& request, RCPtr<VX::LIBuffer>& answer)
{
    uint32_t kind, length;
    int32_t code;
    HRESULT status = ParseMessageHeader(request->GetData(), request->GetLength(), 0, kind, code, length);
    if (status == 1)
        return E_FAIL;
    if (status < 0)
        return status;
    // A record that cannot be read counts as an empty value.
    Variant record;
    if (ParseMessage(request, 0, &code, &record, &kind) < 0)
        record.Clear();
    return HandleRecord(kind, code, record, answer);
}

HRESULT LClientConnection::HandleRecord(uint32_t kind, int32_t code, const Variant& record, RCPtr<VX::LIBuffer>& answer)
{
    switch (kind)
    {
    case PipeMessageSet:
        if (code == ValuesCommand)
        {
            VX::ParamValues values;
            values.Assign(record);
            Variant value, index;
            int32_t id;
            for (uint32_t i = 0; values.GetAt(i, value, id, index) == 0; ++i)
            {
                ParamDescriptor descriptor;
                descriptor.id = id;
                descriptor.index = index;
                // A refused value is not answered: the client gets the device's own value with
                // its next push.
                if (mEngine->SetParamValue(descriptor, value) < 0)
                    Subscribe(id, index);
            }
        }
        return S_OK;
    case PipeMessageRequest:
        if (code == RangesCommand)
            ForEachRangeId(record, [this](int32_t id) { Subscribe(id, Variant()); });
        else if (code == DescriptorsCommand)
            ForEachDescriptor(record, [this](int32_t id, const Variant& index) { Subscribe(id, index); });
        else
            Subscribe(code, record);
        QueuePush();
        return S_OK;
    case PipeMessageGet:
    {
        VX::Array<ParamValue> values;
        auto get = [&](int32_t id, const Variant& index) {
            ParamDescriptor descriptor;
            descriptor.id = id;
            descriptor.index = index;
            Variant value;
            mEngine->GetParamValue(descriptor, value);
            values.Add(Item(id, index, value));
        };
        Variant value;
        if (code == RangesCommand)
            ForEachRangeId(record, [&](int32_t id) { get(id, Variant()); });
        else if (code == DescriptorsCommand)
            ForEachDescriptor(record, get);
        else if (code == ClientIdParam)
        {
            value.SetInt64(mClientId);
            values.Add(Item(code, record, value));
        }
        else if (code == ActiveClientParam)
        {
            value.SetBool(mEngine->ClaimActiveClient(mClientId) == S_OK);
            values.Add(Item(code, record, value));
        }
        else
            get(code, record);
        return WriteValuesReply(values, answer) < 0 ? E_FAIL : S_OK;
    }
    default:
        return E_FAIL;
    }
}

void LClientConnection::Subscribe(int32_t id, const Variant& index)
{
    ParamDescriptor key;
    key.id = id;
    key.index = index;
    VX::CAutoLock guard(&mSubscriptionLock);
    ParamDescriptor* begin = mSubscriptions.GetData();
    ParamDescriptor* end = begin + mSubscriptions.GetCount();
    ParamDescriptor* at = std::upper_bound(begin, end, key, Before);
    if (at != begin && at[-1].id == id && at[-1].index == index)
        return;
    mSubscriptions.InsertAt(static_cast<uint32_t>(at - begin), key);
}

void LClientConnection::QueuePush()
{
    VX::CAutoLock guard(&mPoolLock);
    if (!mStopped && mPushPool)
        mPushPool->QueueWork(RCPtr<VX::LThreadWorker>(this), nullptr, 0);
}

DWORD LClientConnection::Run(const RCPtr<VX::LRefCountedObject>&)
{
    try
    {
        PushSubscribedValues();
    }
    catch (const std::exception& error)
    {
        Log("a push failed, the client's connection ends: " + std::string(error.what()));
        End();
    }
    catch (...)
    {
        Log("a push failed, the client's connection ends");
        End();
    }
    return 0;
}

void LClientConnection::PushSubscribedValues()
{
    VX::CAutoLock connection(&mConnectionLock);
    if (!mActive)
    {
        mPushParked = true;
        return;
    }
    VX::Array<ParamDescriptor> subscriptions;
    {
        VX::CAutoLock guard(&mSubscriptionLock);
        subscriptions = mSubscriptions;
    }
    VX::Array<ParamValue> pushed;
    for (uint32_t i = subscriptions.GetCount(); i-- > 0;)
    {
        const ParamDescriptor& subscription = *subscriptions.GetAt(i);
        Variant value;
        if (mEngine->GetParamValue(subscription, value) < 0)
            value.Clear();
        pushed.Add(Item(subscription.id, subscription.index, value));
        // A push answers a subscription once.
        VX::CAutoLock guard(&mSubscriptionLock);
        ParamDescriptor* begin = mSubscriptions.GetData();
        ParamDescriptor* end = begin + mSubscriptions.GetCount();
        ParamDescriptor* at = std::lower_bound(begin, end, subscription, Before);
        if (at != end && at->id == subscription.id && at->index == subscription.index)
            mSubscriptions.RemoveItems(static_cast<uint32_t>(at - begin), 1);
    }
    if (pushed.GetCount() == 0)
        return;
    RCPtr<VX::LIBuffer> message;
    if (WriteValuesReply(pushed, message) >= 0)
        SendNotification(message, VX::Array<ParamValue>());
}

void LClientConnection::SendNotification(const RCPtr<VX::LIBuffer>& message, const VX::Array<ParamValue>& values)
{
    VX::CAutoLock guard(&mConnectionLock);
    if (!IsAlive() || !message || message->GetLength() == 0 || mNotificationsFailed)
        return;
    if (!WritePipeMessage(mNotificationPipe, message))
    {
        // A client that does not take its notifications would hold up every other client's.
        mNotificationsFailed = true;
        Log("a client stopped taking notifications, its connection ends");
        End();
        return;
    }
    if (!mActive && values.GetCount() == 1 && values.GetAt(0)->id == ActiveClientParam)
    {
        mActive = true;
        if (mPushParked)
        {
            mPushParked = false;
            QueuePush();
        }
    }
}
