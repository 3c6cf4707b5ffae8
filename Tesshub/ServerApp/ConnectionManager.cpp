#include "Tesshub/ServerApp/ConnectionManager.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceCommunication.h"
#include "Platform/Pipes/NamedPipes.h"
#include "Platform/Core/DebugOutput.h"
#include "Platform/Core/WaitClock.h"
#include "Platform/Core/Waits.h"
#include "Platform/Core/WinError.h"
#include "Tesslink/Common/PipeProtocol.h"
#include "ZIZizuzorir/ObjectBase/Wrapper.h"

#include <algorithm>
#include <string>

using VX::ParamValue;
using VX::RCPtr;

namespace
{
// The changes of one report, as they wait in the distribution pool's queue.
using ChangeList = VX::LWrapper<VX::Array<ParamValue>>;

bool Before(const ParamValue& a, const ParamValue& b)
{
    uint32_t idA = static_cast<uint32_t>(a.id), idB = static_cast<uint32_t>(b.id);
    return idA < idB || (idA == idB && a.index < b.index);
}

bool IsClientConnected(HANDLE pipe)
{
    return ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
}

HANDLE CreatePipeInstance(const VX::StringW& name, DWORD readMode)
{
    return CreateNamedPipeW(name.GetString(), PIPE_ACCESS_DUPLEX | WRITE_DAC,
                            PIPE_TYPE_MESSAGE | readMode | PIPE_NOWAIT, PIPE_UNLIMITED_INSTANCES, kPipeWritePieceSize,
                            kPipeWritePieceSize, 0, nullptr);
}

// N for the client of S: only that client may open it.
HANDLE CreateNotificationInstance(const VX::StringW& name, HANDLE request)
{
    return Platform::CreatePairedPipeInstance(request, name.GetString(), PIPE_ACCESS_DUPLEX | WRITE_DAC,
                                              PIPE_TYPE_MESSAGE | PIPE_READMODE_BYTE | PIPE_NOWAIT,
                                              PIPE_UNLIMITED_INSTANCES);
}
}

LConnectionManager::LConnectionManager(const VX::StringW& idString)
    : mIdString(idString), mDistributionPool(new VX::LThreadPool(1, THREAD_PRIORITY_HIGHEST))
{
}

LConnectionManager::~LConnectionManager()
{
    Shutdown();
}

VX::StringW LConnectionManager::ToString() const
{
    return VX::StringW(u"LConnectionManager::DistributeParamValues");
}

void LConnectionManager::SetEngine(const RCPtr<LConnectedDevice>& engine)
{
    VX::CAutoLock guard(&mLock);
    mEngine = engine;
}

void LConnectionManager::Shutdown()
{
    RCPtr<LConnectedDevice> engine;
    {
        VX::CAutoLock guard(&mLock);
        engine = std::move(mEngine);
    }
    engine = nullptr; // the engine goes first: no change can be reported after it
    RCPtr<VX::LThreadPool> pool;
    {
        VX::CAutoLock guard(&mPoolLock);
        pool = std::move(mDistributionPool);
    }
}

int32_t LConnectionManager::Run()
{
    {
        VX::CAutoLock guard(&mLock);
        mHadClient = false;
    }
    mWaited = 0;
    Listen();
    mOpenings.clear();
    VX::CAutoLock guard(&mLock);
    for (uint32_t i = mClients.GetCount(); i-- > 0;)
    {
        RCPtr<LClientConnection> client;
        mClients.RemoveItem(i, client);
        client->Stop();
    }
    return 0;
}

int32_t LConnectionManager::PurgeClients()
{
    VX::CAutoLock guard(&mLock);
    for (uint32_t i = mClients.GetCount(); i-- > 0;)
    {
        if ((*mClients.GetAt(i))->IsAlive())
            continue;
        RCPtr<LClientConnection> client;
        mClients.RemoveItem(i, client);
        client->Stop();
    }
    return static_cast<int32_t>(mClients.GetCount());
}

bool LConnectionManager::CheckLifetime()
{
    if (!mStop)
    {
        if (mEngine && mEngine->IsDeviceAttached())
            PurgeClients();
        else if (!mHadClient)
            mStop = mWaited > kLifetimeMs;
        else
            mStop = PurgeClients() == 0;
    }
    return mStop;
}

void LConnectionManager::Listen()
{
    const VX::StringW requestName = RequestPipeName(mIdString);
    const VX::StringW notificationName = NotificationPipeName(mIdString);
    {
        VX::CAutoLock guard(&mLock);
        if (mStop)
            return;
    }
    for (;;)
    {
        VX::OwnedHandle request(CreatePipeInstance(requestName, PIPE_READMODE_MESSAGE));
        if (!request)
        {
            // No instance can be made now (every one the name may have is taken, or the process
            // has no descriptor to spare): the clients are served on, and a new instance is
            // tried after a pause, for as long as the lifetime allows.
            if (PauseBeforeRetry("request"))
                return;
            continue;
        }
        mRetrying = false;
        // Wait for a client on S, asleep on the pipe, checking the lifetime once a second, and
        // every poll while clients are still opening their N.
        bool connected;
        for (;;)
        {
            ServeOpenings();
            connected = IsClientConnected(request.Get());
            if (connected)
                break;
            DWORD error = GetLastError();
            // A client that is still opening keeps the server: the lifetime is looked at once
            // none is.
            bool stop = false;
            if (mOpenings.empty())
            {
                VX::CAutoLock guard(&mLock);
                stop = CheckLifetime();
            }
            if (stop)
            {
                mWaited = 0;
                return;
            }
            if (error != ERROR_PIPE_LISTENING)
                break;
            int64_t before = Platform::WaitClockMilliseconds();
            // Not past the moment a server that never had a client ends (the time waited
            // goes on past it while the device keeps the server).
            DWORD wait =
                mWaited < kLifetimeMs ? std::min<DWORD>(kLifetimeCheckMs, kLifetimeMs - mWaited + 1) : kLifetimeCheckMs;
            Platform::WaitForPipeClient(request.Get(), mOpenings.empty() ? wait : kPollMs);
            mWaited += static_cast<DWORD>(Platform::WaitClockMilliseconds() - before);
        }
        if (!connected)
        {
            mWaited = 0;
            continue;
        }
        // A client that cannot be served (no N can be made for it now) is let go: its S closes
        // and it tries again; the server goes on.
        DWORD mode = PIPE_READMODE_MESSAGE | PIPE_WAIT;
        if (!SetNamedPipeHandleState(request.Get(), &mode, nullptr, nullptr))
        {
            mWaited = 0;
            continue;
        }
        // N goes to the client that opened S and to no one else: the same process, with the
        // token its open of S was given. Anyone else's open of N is answered busy.
        VX::OwnedHandle notification(CreateNotificationInstance(notificationName, request.Get()));
        if (!notification)
        {
            mWaited = 0;
            // A client gone already is let go; an instance that cannot be made is tried again.
            if (GetLastError() != ERROR_PIPE_NOT_CONNECTED && PauseBeforeRetry("notification"))
                return;
            continue;
        }
        // The same client opens N next; the next client need not wait for it meanwhile.
        int64_t dropAt = Platform::WaitClockMilliseconds() + int64_t{kMaxNotificationPolls + 1} * kPollMs;
        mOpenings.push_back({std::move(request), std::move(notification), dropAt});
        mWaited = 0;
    }
}

void LConnectionManager::ServeOpenings()
{
    const int64_t now = Platform::WaitClockMilliseconds();
    for (auto opening = mOpenings.begin(); opening != mOpenings.end();)
    {
        if (IsClientConnected(opening->notification.Get()))
        {
            Accept(std::move(opening->request), std::move(opening->notification));
            opening = mOpenings.erase(opening);
            continue;
        }
        // One that did not open N in time, or closed S meanwhile, is let go (both pipes close).
        bool listening = GetLastError() == ERROR_PIPE_LISTENING;
        bool left = !ConnectNamedPipe(opening->request.Get(), nullptr) && GetLastError() == ERROR_NO_DATA;
        if (!listening || left || now >= opening->dropAt)
            opening = mOpenings.erase(opening);
        else
            ++opening;
    }
}

bool LConnectionManager::PauseBeforeRetry(const char* pipe)
{
    if (!mRetrying)
    {
        mRetrying = true;
        OutputDebugStringA(("Tesshub: no " + std::string(pipe) + " pipe instance can be made now (error " +
                            std::to_string(GetLastError()) + "): the clients are served on, and it is tried again\n")
                               .c_str());
    }
    ServeOpenings();
    if (mOpenings.empty())
    {
        VX::CAutoLock guard(&mLock);
        if (CheckLifetime())
        {
            mWaited = 0;
            return true;
        }
    }
    int64_t before = Platform::WaitClockMilliseconds();
    Sleep(kPollMs);
    mWaited += static_cast<DWORD>(Platform::WaitClockMilliseconds() - before);
    return false;
}

void LConnectionManager::Accept(VX::OwnedHandle requestPipe, VX::OwnedHandle notificationPipe)
{
    VX::CAutoLock guard(&mLock);
    RCPtr<LClientConnection> client(
        new LClientConnection(mEngine, std::move(requestPipe), std::move(notificationPipe)));
    client->Start();
    mClients.Add(client);
    mHadClient = true;
}

void LConnectionManager::OnParamValuesChanged(LConnectedDevice&, const VX::Array<ParamValue>& changes, int32_t)
{
    RCPtr<ChangeList> item(new ChangeList(changes));
    VX::CAutoLock guard(&mPoolLock);
    if (mDistributionPool)
        mDistributionPool->QueueWork(RCPtr<VX::LThreadWorker>(this), item, 0);
}

DWORD LConnectionManager::Run(const RCPtr<VX::LRefCountedObject>& workItem)
{
    auto* changes = dynamic_cast<ChangeList*>(workItem.Get());
    if (changes)
        DistributeParamValues(*changes);
    return 0;
}

void LConnectionManager::MergePendingChange(const ParamValue& change)
{
    ParamValue* begin = mPendingChanges.GetData();
    ParamValue* end = begin + mPendingChanges.GetCount();
    ParamValue* at = std::lower_bound(begin, end, change, Before);
    if (at != end && at->id == change.id && at->index == change.index)
        *at = change;
    else
        mPendingChanges.InsertAt(static_cast<uint32_t>(at - begin), change);
}

void LConnectionManager::DistributeParamValues(const VX::Array<ParamValue>& changes)
{
    uint32_t waiting = 0;
    {
        VX::CAutoLock guard(&mPoolLock);
        if (mDistributionPool)
            waiting = mDistributionPool->GetQueuedCount();
    }
    VX::CAutoLock guard(&mLock);
    uint32_t count = changes.GetCount();
    // One message for every client, never changed once written: each client's writer sends
    // it when that client has taken what came before.
    RCPtr<VX::LIBuffer> message, merged;
    bool send = false, sendMerged = false;
    if (count == 1 && changes.GetAt(0)->id == ActiveClientParam)
    {
        // Who claimed the device goes out at once, pending merges or not. Changes merged before
        // it follow when nothing else waits: no later change may come to take them along.
        send = WriteValuesReply(changes, message) >= 0;
        if (waiting == 0 && mPendingChanges.GetCount() > 0)
        {
            sendMerged = WriteValuesReply(mPendingChanges, merged) >= 0;
            mPendingChanges.Clear();
            mMergeCount = 0;
        }
    }
    else if (waiting > 0 || mPendingChanges.GetCount() > 0)
    {
        for (uint32_t i = 0; i < count; ++i)
            MergePendingChange(*changes.GetAt(i));
        ++mMergeCount;
        if (mMergeCount > kMaxMergedLists || waiting == 0)
        {
            send = WriteValuesReply(mPendingChanges, message) >= 0;
            mPendingChanges.Clear();
            mMergeCount = 0;
        }
    }
    else if (count > 0)
        send = WriteValuesReply(changes, message) >= 0;

    for (uint32_t i = mClients.GetCount(); i-- > 0;)
    {
        RCPtr<LClientConnection> client = *mClients.GetAt(i);
        if (client->IsAlive())
        {
            if (send)
                client->SendNotification(message, changes);
            if (sendMerged)
                client->SendNotification(merged, VX::Array<ParamValue>());
            continue;
        }
        mClients.RemoveItem(i, client);
        client->Stop();
    }
}
