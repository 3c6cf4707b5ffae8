/*
 * Serves one client over two pipes: a worker thread reads requests and answers them on the first,
 * and notifications go out on the second. Subscribing queues a push, which runs on a pool thread,
 * reads the subscribed values from the engine and sends them as one notification. A notification
 * is written at once when nothing is ahead of it and it is small enough, or else queued for the
 * writer thread; mWriting keeps the two from writing together. Pushes stay parked until an
 * active-client notification has come through. A failure on either pipe ends the whole connection.
 */
#include "Tesshub/ServerApp/ClientConnection.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceCommunication.h"
#include "Platform/Core/DebugOutput.h"
#include "Platform/Pipes/NamedPipes.h"
#include "Tesshub/ServerApp/RequestIndexes.h"
#include "Tesslink/Common/PipeProtocol.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <string>
#include <utility>
#include <vector>

using VX::ParamDescriptor;
using VX::ParamValue;
using VX::RCPtr;
using VX::Variant;

namespace
{
// Client ids are never reused in a process, so a notification about a claim can never be
// mistaken for another client's.
std::atomic<int64_t> gNextClientId{1};

// The records of one answer item beside its value's and index's payloads: the item list's,
// the id's and those two's headers.
constexpr uint64_t kAnswerItemBytes = 4 * 12 + 4;

ParamValue Item(int32_t id, const Variant& index, const Variant& value)
{
    ParamValue item;
    item.id = id;
    item.index = index;
    item.value = value;
    return item;
}

// Every id of the ranges, in order: negative counts are refused, ids stop at the largest
// int32, and one request covers at most kMaxRangeIds ids, each range that names none
// counting as one.
template <class Visit>
void ForEachRangeId(const VX::VariantView& record, Visit visit)
{
    VX::ParamRangesReader ranges(record);
    uint32_t budget = kMaxRangeIds;
    VX::ParamRange range;
    while (budget > 0 && ranges.Next(range) == S_OK)
    {
        if (range.second <= 0)
        {
            --budget;
            continue;
        }
        // The sum is taken in 64 bits: first id 2147483646 with count 5 would overflow an int32,
        // and here it visits 2147483646 and 2147483647.
        int64_t last = std::min<int64_t>(int64_t{range.first} + range.second - 1, INT32_MAX);
        // The id is 64 bits wide too, since an int32 could not step past INT32_MAX to end the
        // loop.
        for (int64_t id = range.first; id <= last && budget > 0; ++id, --budget)
            visit(static_cast<int32_t>(id));
    }
}

template <class Visit>
void ForEachDescriptor(const VX::VariantView& record, Visit visit)
{
    VX::ParamDescriptorsReader descriptors(record);
    int32_t id;
    Variant index;
    while (descriptors.Next(id, index) == S_OK)
        visit(id, index);
}

void Log(const std::string& text)
{
    OutputDebugStringA(("Tesshub: " + text + "\n").c_str());
}

// N is only written: PIPE_NOWAIT for the writes made at once, PIPE_WAIT for the writer's.
void SetWaitMode(HANDLE notificationPipe, DWORD waitMode)
{
    DWORD mode = PIPE_READMODE_BYTE | waitMode;
    SetNamedPipeHandleState(notificationPipe, &mode, nullptr, nullptr);
}
}

bool LClientConnection::SubscriptionOrder::operator()(const ParamDescriptor& a, const ParamDescriptor& b) const
{
    // Ids compare as unsigned, so negative ids sort after the others and -1 comes last.
    // PushSubscribedValues walks the order backwards and therefore sends negative ids first.
    uint32_t idA = static_cast<uint32_t>(a.id), idB = static_cast<uint32_t>(b.id);
    return idA < idB || (idA == idB && a.index < b.index);
}

LClientConnection::LClientConnection(const RCPtr<LConnectedDevice>& engine, VX::OwnedHandle requestPipe,
                                     VX::OwnedHandle notificationPipe)
    : mClientId(gNextClientId.fetch_add(1)), mWorker(&LClientConnection::RunWorker, this),
      mWriter(&LClientConnection::RunWriter, this), mRequestPipe(std::move(requestPipe)),
      mNotificationPipe(std::move(notificationPipe)), mEngine(engine),
      mPushPool(new VX::LThreadPool(1, THREAD_PRIORITY_HIGHEST))
{
    // A write made at once must not hold up its caller. The writer thread switches to waiting mode
    // for the time of its own writes.
    SetWaitMode(mNotificationPipe.Get(), PIPE_NOWAIT);
}

LClientConnection::~LClientConnection()
{
    Stop();
    for (const VX::OwnedHandle* pipe : {&mRequestPipe, &mNotificationPipe})
    {
        if (!*pipe)
            continue;
        FlushFileBuffers(pipe->Get());
        DisconnectNamedPipe(pipe->Get());
    }
}

bool LClientConnection::Start()
{
    bool started = mWorker.Start();
    mWriter.Start();
    return started;
}

bool LClientConnection::IsAlive()
{
    // The request worker alone decides: once ServeRequests has returned, the connection counts as
    // over.
    return !mWorker.IsFinished();
}

VX::StringW LClientConnection::ToString() const
{
    return VX::StringW(u"LClientConnection::RunWorker");
}

// Later reads and writes on both pipes fail, and that takes ServeRequests and the writer out of
// their loops.
void LClientConnection::End()
{
    DisconnectNamedPipe(mRequestPipe.Get());
    DisconnectNamedPipe(mNotificationPipe.Get());
}

void LClientConnection::Stop()
{
    RCPtr<VX::LThreadPool> pool;
    {
        VX::CAutoLock guard(&mPoolLock);
        // From here on QueuePush does nothing, so no push is queued on a pool that is being let
        // go.
        mStopped = true;
        pool = std::move(mPushPool);
    }
    // Let go of outside the lock: a running push may queue again on its way out.
    pool = nullptr;
    // This has to come before the waits: an idle writer sleeps on mQueued without a limit and
    // needs both the flag and the event to leave.
    CloseNotifications();
    End();
    mWorker.Wait(VX::Thread::kJoinLimitMs);
    mWriter.Wait(VX::Thread::kJoinLimitMs);
}

DWORD LClientConnection::RunWorker(LPVOID connection)
{
    static_cast<LClientConnection*>(connection)->ServeRequests();
    return 0;
}

DWORD LClientConnection::RunWriter(LPVOID connection)
{
    static_cast<LClientConnection*>(connection)->WriteNotifications();
    return 0;
}

// Handles one request at a time until the pipe ends, a request fails or an answer cannot be
// written. Exceptions are caught here so that a bad request costs this client its connection and
// does not leave the thread.
void LClientConnection::ServeRequests()
{
    if (!mRequestPipe)
        return;
    RCPtr<VX::LIBuffer> request = VX::LMessageBuffer::Create(kPipeWritePieceSize, /*zeroFill*/ false);
    RCPtr<VX::LIBuffer> answer = VX::LMessageBuffer::Create(0, kPipeWritePieceSize, /*zeroFill*/ false);
    while (ReadPipeMessage(mRequestPipe.Get(), request))
    {
        // The buffer is used again for each request, and a length left over would send the
        // previous answer once more.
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
        // Set and subscribe requests leave the answer empty, so nothing is written for them; a
        // negative status ends the connection without an answer.
        if (status < 0 || (answer->GetLength() > 0 && !WritePipeMessage(mRequestPipe.Get(), answer)))
            break;
    }
    // Flushing waits until the client has read the last answer; disconnecting first would discard
    // what it has not read.
    FlushFileBuffers(mRequestPipe.Get());
    DisconnectNamedPipe(mRequestPipe.Get());
    // The connection is over: its client is not left reading N until the next purge.
    CloseNotifications();
}

void LClientConnection::CloseNotifications()
{
    {
        VX::CAutoLock guard(&mQueueLock);
        // The flag goes up before the event is set, so that a woken writer finds it and returns.
        mNotificationsEnded = true;
        mQueue.clear();
        mQueuedBytes = 0;
    }
    mQueued.Set();
    DisconnectNamedPipe(mNotificationPipe.Get());
}

// Takes one message at a time from the front of the queue and writes it in waiting mode outside
// the lock, so that SendNotification can go on queueing behind a slow client.
void LClientConnection::WriteNotifications()
{
    for (;;)
    {
        RCPtr<VX::LIBuffer> message;
        {
            VX::CAutoLock guard(&mQueueLock);
            if (mNotificationsEnded)
                return;
            // While WriteAtOnce holds mWriting, the queue is left alone: a message taken now could
            // overtake or mix with the one being written.
            if (!mQueue.empty() && !mWriting)
            {
                message = std::move(mQueue.front());
                mQueue.pop_front();
                // The message leaves the byte count before it is written, so SendNotification
                // measures just what still waits.
                mQueuedBytes -= message->GetLength();
                mWriting = true;
            }
        }
        if (!message)
        {
            mQueued.Wait(INFINITE);
            continue;
        }
        SetWaitMode(mNotificationPipe.Get(), PIPE_WAIT);
        const bool written = WritePipeMessage(mNotificationPipe.Get(), message);
        // Back to the mode that WriteAtOnce relies on, and before mWriting is released, since the
        // mode belongs to the shared pipe handle.
        SetWaitMode(mNotificationPipe.Get(), PIPE_NOWAIT);
        if (!written)
        {
            EndNotifications();
            return;
        }
        VX::CAutoLock guard(&mQueueLock);
        mWriting = false;
    }
}

// Tries the write without waiting, on the caller's thread. The caller has set mWriting under the
// queue lock, and it is given back here.
void LClientConnection::WriteAtOnce(const RCPtr<VX::LIBuffer>& message)
{
    DWORD written = 0;
    if (!WriteFile(mNotificationPipe.Get(), message->GetData(), message->GetLength(), &written, nullptr))
    {
        EndNotifications();
        return;
    }
    {
        VX::CAutoLock guard(&mQueueLock);
        mWriting = false;
        // In this mode a full pipe is no error: the write succeeds with 0 bytes. The message goes
        // to the front because others may have queued behind it meanwhile: with A tried and B
        // queued, the order stays A, B.
        if (written == 0 && !mNotificationsEnded)
        {
            // The client has not taken what came before: this one waits for the writer.
            mQueue.push_front(message);
            mQueuedBytes += message->GetLength();
        }
        if (mQueue.empty())
            return;
    }
    // Messages queued during the attempt may have woken the writer while mWriting sent it back to
    // sleep, so it has to be woken again.
    mQueued.Set();
}

// Ends the connection once, however many writes fail. It does not set mQueued: the disconnected
// request pipe takes ServeRequests out of its loop, and the CloseNotifications there wakes a
// writer that still sleeps.
void LClientConnection::EndNotifications()
{
    {
        VX::CAutoLock guard(&mQueueLock);
        if (mNotificationsEnded)
            return;
        mNotificationsEnded = true;
        mQueue.clear();
        mQueuedBytes = 0;
    }
    Log("a client stopped taking notifications, its connection ends");
    End();
}

HRESULT LClientConnection::HandleMessage(const RCPtr<VX::LIBuffer>& request, RCPtr<VX::LIBuffer>& answer)
{
    uint32_t kind, length;
    int32_t code;
    HRESULT status = ParseMessageHeader(request->GetData(), request->GetLength(), 0, kind, code, length);
    // ServeRequests stops only on a negative status, so a 1 from the parser has to be turned into
    // a failure.
    if (status == 1)
        return E_FAIL;
    if (status < 0)
        return status;
    // The record is read where it lies in the request, not copied; one that cannot be read
    // counts as an empty value.
    VX::VariantView record;
    bool read;
    if (kind < PipeMessageInvalid && length >= kPipeMessageHeaderSize + 4 &&
        VX::ReadVariantRecord(static_cast<const uint8_t*>(request->GetData()) + kPipeMessageHeaderSize,
                              length - kPipeMessageHeaderSize, record, read) < 0)
        record = VX::VariantView();
    if (!IndexesWithinBounds(kind, code, record))
        return E_FAIL;
    return HandleRecord(kind, code, record, answer);
}

// A failure returned here ends the client's connection, so it is kept for requests that cannot be
// carried out as a whole. A set request with a code other than ValuesCommand does nothing and
// succeeds.
HRESULT LClientConnection::HandleRecord(uint32_t kind, int32_t code, const VX::VariantView& record,
                                        RCPtr<VX::LIBuffer>& answer)
{
    // For a code that names a parameter, the record is that parameter's index.
    Variant index;
    if (kind != PipeMessageSet && code != RangesCommand && code != DescriptorsCommand)
        record.CopyTo(index);
    switch (kind)
    {
    case PipeMessageSet:
        if (code == ValuesCommand)
        {
            VX::ParamValuesReader values(record);
            Variant value, index;
            int32_t id;
            while (values.Next(value, id, index) == S_OK)
            {
                ParamDescriptor descriptor;
                descriptor.id = id;
                descriptor.index = index;
                // A refused value is not answered: the client gets the device's own value with
                // its next push.
                if (mEngine->SetParamValue(descriptor, value) < 0 && !Subscribe(id, index))
                    return E_FAIL;
            }
        }
        return S_OK;
    case PipeMessageRequest:
    {
        // After the first refused descriptor the && skips the rest. The push is queued even then,
        // for the subscriptions that were taken.
        bool kept = true;
        if (code == RangesCommand)
            ForEachRangeId(record, [this](int32_t id) { Subscribe(id, Variant()); });
        else if (code == DescriptorsCommand)
            ForEachDescriptor(record, [&](int32_t id, const Variant& index) { kept = kept && Subscribe(id, index); });
        else
            kept = Subscribe(code, index);
        QueuePush();
        return kept ? S_OK : E_FAIL;
    }
    case PipeMessageGet:
    {
        VX::Array<ParamValue> values;
        // The answer's records as they grow: one past the largest message no client could
        // read, so the values are not gathered beyond it.
        uint64_t answerBytes = kPipeMessageHeaderSize;
        auto get = [&](int32_t id, const Variant& index) {
            if (answerBytes > kMaxPipeMessageLength)
                return;
            ParamDescriptor descriptor;
            descriptor.id = id;
            descriptor.index = index;
            Variant value;
            // The result is not looked at: an item is added even for a failed read, with whatever
            // the engine left in the value.
            mEngine->GetParamValue(descriptor, value);
            // A value of 8 bytes with an index of 4 counts 52 + 8 + 4 = 64 bytes.
            answerBytes += kAnswerItemBytes + value.GetSize() + index.GetSize();
            values.Add(Item(id, index, value));
        };
        Variant value;
        if (code == RangesCommand)
            ForEachRangeId(record, [&](int32_t id) { get(id, Variant()); });
        else if (code == DescriptorsCommand)
            ForEachDescriptor(record, get);
        else if (NamesNoParam({code, index}))
            values.Add(Item(code, index, value));
        else if (code == ClientIdParam)
        {
            value.SetInt64(mClientId);
            values.Add(Item(code, index, value));
        }
        else if (code == ActiveClientParam)
        {
            // Reading this parameter has an effect: it claims the active role for this client, and
            // the answer is true only when the engine returns S_OK.
            value.SetBool(mEngine->ClaimActiveClient(mClientId) == S_OK);
            values.Add(Item(code, index, value));
        }
        else
            get(code, index);
        // An answer longer than a message may be is not written: the request ends the
        // connection, as a malformed one does.
        if (answerBytes > kMaxPipeMessageLength || WriteValuesReply(values, answer) < 0 ||
            answer->GetLength() > kMaxPipeMessageLength)
            return E_FAIL;
        return S_OK;
    }
    default:
        return E_FAIL;
    }
}

// False only when the index would exceed the byte limit. A subscription that already exists keeps
// its place in the arrival order, and one too many is taken at the cost of the oldest.
bool LClientConnection::Subscribe(int32_t id, const Variant& index)
{
    ParamDescriptor key;
    key.id = id;
    key.index = index;
    if (NamesNoParam(key))
        return true;
    VX::CAutoLock guard(&mSubscriptionLock);
    if (mSubscriptions.count(key))
        return true;
    if (mSubscribedIndexBytes + index.GetSize() > kMaxSubscribedIndexBytes)
        return false;
    auto subscription = mSubscriptions.emplace(key, mNextArrival).first;
    // The two containers mirror each other: mSubscriptions holds the arrival number of each key,
    // mArrivals the iterator of each number. An entry has to enter and leave both together.
    mArrivals.emplace(mNextArrival++, subscription);
    mSubscribedIndexBytes += index.GetSize();
    if (mSubscriptions.size() > kMaxSubscriptions)
        Unsubscribe(mArrivals.begin()->second->first);
    return true;
}

// The caller holds mSubscriptionLock. The argument may be the key inside the map itself, as when
// Subscribe drops the oldest, so it must not be used after the erase.
void LClientConnection::Unsubscribe(const ParamDescriptor& subscription)
{
    auto found = mSubscriptions.find(subscription);
    if (found == mSubscriptions.end())
        return;
    // The index size and the arrival number are read through the iterator, so both steps have to
    // come before the entry is erased.
    mSubscribedIndexBytes -= found->first.index.GetSize();
    mArrivals.erase(found->second);
    mSubscriptions.erase(found);
}

void LClientConnection::QueuePush()
{
    // Stop sets mStopped and takes the pool under this same lock, so a push is either queued
    // before that or not at all.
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

// Sends the value of each subscription in one message and drops the subscription; a client that
// wants the next value has to subscribe again.
void LClientConnection::PushSubscribedValues()
{
    {
        VX::CAutoLock guard(&mQueueLock);
        if (!mActive)
        {
            // SendNotification queues the parked push again when it activates the connection, so
            // nothing is lost by returning here.
            mPushParked = true;
            return;
        }
    }
    // The keys are copied so that the engine is read without mSubscriptionLock. A subscription
    // that arrives after the copy stays for a later push.
    std::vector<ParamDescriptor> subscriptions;
    {
        VX::CAutoLock guard(&mSubscriptionLock);
        subscriptions.reserve(mSubscriptions.size());
        for (const auto& [subscription, arrival] : mSubscriptions)
            subscriptions.push_back(subscription);
    }
    VX::Array<ParamValue> pushed;
    for (auto subscription = subscriptions.rbegin(); subscription != subscriptions.rend(); ++subscription)
    {
        Variant value;
        // A parameter that cannot be read is still sent, with an empty value, and its subscription
        // is used up like the others.
        if (mEngine->GetParamValue(*subscription, value) < 0)
            value.Clear();
        pushed.Add(Item(subscription->id, subscription->index, value));
        // A push answers a subscription once.
        VX::CAutoLock guard(&mSubscriptionLock);
        Unsubscribe(*subscription);
    }
    if (pushed.GetCount() == 0)
        return;
    RCPtr<VX::LIBuffer> message;
    if (WriteValuesReply(pushed, message) >= 0)
        SendNotification(message, VX::Array<ParamValue>());
}

// Decides under the queue lock whether a message is written now, queued or the last straw for a
// slow client, and acts on it after the lock is released. Messages keep their order because one is
// written at once only when nothing waits or is being written.
void LClientConnection::SendNotification(const RCPtr<VX::LIBuffer>& message, const VX::Array<ParamValue>& values)
{
    if (!message || message->GetLength() == 0)
        return;
    bool tooFarBehind = false, pushUnparked = false, atOnce = false;
    {
        VX::CAutoLock guard(&mQueueLock);
        if (mNotificationsEnded)
            return;
        // The one being written does not count: a client that keeps up takes any message.
        tooFarBehind = !mQueue.empty() && (mQueue.size() >= kMaxQueuedNotifications ||
                                           mQueuedBytes + message->GetLength() > kMaxQueuedBytes);
        if (tooFarBehind)
        {
            // What waits would hold memory for ever, and it is stale by now.
            mNotificationsEnded = true;
            mQueue.clear();
            mQueuedBytes = 0;
        }
        else
        {
            // A message longer than one write piece goes to the writer even when the pipe is idle.
            atOnce = mQueue.empty() && !mWriting && message->GetLength() <= kPipeWritePieceSize;
            if (atOnce)
                mWriting = true;
            else
            {
                mQueue.push_back(message);
                mQueuedBytes += message->GetLength();
            }
            // Only a notification of exactly this one value activates the connection; a push
            // passes an empty list and so cannot do it.
            if (!mActive && values.GetCount() == 1 && values.GetAt(0)->id == ActiveClientParam)
            {
                mActive = true;
                pushUnparked = std::exchange(mPushParked, false);
            }
        }
    }
    // The activating message is written or queued before the parked push is started below, so the
    // client learns of its role ahead of the pushed values.
    if (atOnce)
        WriteAtOnce(message);
    else
        mQueued.Set();
    if (tooFarBehind)
    {
        Log("a client fell too far behind with its notifications, its connection ends");
        End();
    }
    else if (pushUnparked)
        QueuePush();
}
