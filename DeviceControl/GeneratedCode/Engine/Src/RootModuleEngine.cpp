/*
 * Connects a tree of device parameters to the transport that reaches the device, and posts changed
 * values, connection states and remote devices to the application's notification center.
 * Initialize must run first: it creates the transport, the root and the cache that the other
 * methods use. Two threads serve beside the callers: a worker, started on demand, that reconnects
 * and searches, and a gated one that sends deferred requests and rechecks the state. mConnectCalls
 * keeps connections and writes apart and is taken before mMutex, which guards the device records
 * and the remote list; mRequestLock guards the requested set.
 */
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleEngine.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceCommunicationInterface.h"
#include "Platform/Core/TimeApi.h"
#include "Tesslink/Common/DeviceInfo.h"

#include <algorithm>

using VX::Array;
using VX::ParamDescriptor;
using VX::ParamValue;
using VX::RCPtr;
using VX::Variant;

namespace
{
// The engine listens for this first name, through the handler registered in Initialize, and posts
// under the other three.
constexpr WCHAR kParamModuleChangeRequest[] = u"NID_PARAM_MODULE_CHANGE_REQ";
constexpr WCHAR kParamModuleStateChange[] = u"NID_PARAM_MODULE_STATE_CHANGE";
constexpr WCHAR kDeviceConnectionStateChange[] = u"NID_DEVICE_CONNECTION_STATE_CHANGE";
constexpr WCHAR kRemoteDeviceListChange[] = u"NID_REMOTE_DEVICE_LIST_CHANGE";

// Longest wait for the worker to end; after it StopWorkerAndWait reports failure unless the thread
// has ended meanwhile.
constexpr DWORD kStopWaitMs = 10000;
// Eight waiting searches are made, then one full search, and the count starts again.
constexpr int32_t kWaitingSearchesPerFullSearch = 8;
// The arguments of every remote search after the time-out.
constexpr int32_t kSearchArguments[5] = {0, 1, 1, 0, 0};

// The requested set's order: the id as an unsigned number (module-local ids after all
// others), then the index.
bool RequestedBefore(const ParamDescriptor& a, const ParamDescriptor& b)
{
    // An id of -5 compares as 4294967291 and so sorts after an id of 10.
    if (a.id != b.id)
        return static_cast<uint32_t>(a.id) < static_cast<uint32_t>(b.id);
    return a.index < b.index;
}
}

namespace VX
{
// The index is left out, so descriptors that differ only in index give the same text. An id of -2
// prints as 4294967294.
StringW ParamDescriptorToString(const ParamDescriptor& descriptor)
{
    return StringW::Format(u"%u", static_cast<uint32_t>(descriptor.id));
}
}

// One of the engine's jobs on a thread of its own. It points back at the engine without
// holding it: the engine stops both threads before it goes.
class LRootModuleEngine::Job : public VX::LThreadWorker
{
public:
    using Member = DWORD (LRootModuleEngine::*)(const RCPtr<VX::LRefCountedObject>&);
    // The member pointer lets one class serve both threads: the constructor passes RunFollowUps,
    // StartWorker passes Run.
    Job(LRootModuleEngine* engine, Member member) : mEngine(engine), mMember(member) {}
    DWORD Run(const RCPtr<VX::LRefCountedObject>& parameter) override { return (mEngine->*mMember)(parameter); }

private:
    LRootModuleEngine* const mEngine;
    const Member mMember;
};

// The follow-up thread is set up here with its job and its gate; the worker gets a job only when
// StartWorker triggers it.
LRootModuleEngine::LRootModuleEngine()
    : mWorkerDone(new VX::LEvent), mWorkerThreader(std::make_unique<VX::RetriggerableThreader>()),
      mFollowUpGate(new VX::LEvent)
{
    mFollowUpThreader = VX::LEventGatedThreader::Create(
        mFollowUpGate, RCPtr<VX::LThreadWorker>(new Job(this, &LRootModuleEngine::RunFollowUps)), nullptr,
        THREAD_PRIORITY_NORMAL);
}

LRootModuleEngine::~LRootModuleEngine()
{
    // Stopped already when the last reference went; an engine never held (a derived
    // constructor that raised) has only its idle follow-up thread to stop here.
    StopThreads();
    // The worker's thread object goes before the root, the cache and the transport, which its job
    // reaches through the engine.
    mWorkerThreader.reset();
    mRoot = nullptr;
    mCache = nullptr;
    mCommunication = nullptr;
}

// The threads call the engine's virtual members, so they stop while the object is still
// whole: once a derived destructor has begun, a call from them would reach a part already gone.
LONG LRootModuleEngine::Release()
{
    // The counts are read before this call's own reference is dropped. With 5 references of which
    // 4 are internal, 5 - 4 = 1: the last outside holder is leaving, so the threads stop now.
    if (GetRefCount() - GetInternalRefCount() == 1)
        StopThreads();
    return VX::LNotificationClient::Release();
}

// May run twice, from Release and again from the destructor; the second time it finds no worker to
// wait for.
void LRootModuleEngine::StopThreads()
{
    // The flag and both events are set before any waiting. mShutdown ends the follow-up thread's
    // wait for a request interval and keeps a lost server from starting the worker again;
    // mWorkerWake cuts a worker's sleep short.
    mStopWorker = true;
    mShutdown.Set();
    mWorkerWake.Set();
    // The transport's reports call in too: none is in progress or made after this.
    if (mRoot)
        mRoot->DeactivateCommunication();
    StopWorkerAndWait();
    if (mFollowUpThreader)
        mFollowUpThreader->Stop();
}

void LRootModuleEngine::ReceiveNotification(const RCPtr<VX::LNotificationDistributor>& sender,
                                            const RCPtr<VX::LNotification>& notification)
{
    // Dropped until Initialize has made the root and the cache, as a change request handled
    // earlier would reach a root that does not exist.
    if (mHandler && mInitialized)
        mHandler->HandleNotification(sender, notification);
}

HRESULT LRootModuleEngine::UnregisterNotification(const RCPtr<VX::LNotificationDistributor>& sender,
                                                  VX::NotificationID id)
{
    // Initialize registers through the handler, so the handler has to forget the entry as well as
    // the base class.
    if (mHandler)
        mHandler->UnregisterHandler(sender.Get(), id);
    return VX::LNotificationClient::UnregisterNotification(sender, id);
}

// Builds the parts in the order they need each other: handler, transport, root and cache, then the
// first report of values and the first connection.
int32_t LRootModuleEngine::Initialize(int32_t firstId)
{
    mHandler =
        RCPtr<VX::LNotificationHandler<LRootModuleEngine>>(new VX::LNotificationHandler<LRootModuleEngine>(this));
    if (!mHandler)
        return E_FAIL;
    mCenter = VX::GetApplicationNotificationCenter();
    HRESULT registered =
        mHandler->RegisterHandler(&LRootModuleEngine::OnParamModuleChangeRequest, 0,
                                  RCPtr<VX::LNotificationDistributor>(mCenter), kParamModuleChangeRequest, 0);
    // A failed registration raises instead of returning a code, so the engine does not go on
    // without hearing change requests.
    if (registered != S_OK)
        VX::Detail::RaiseFailedResult(registered, VX_RAISING_SITE);

    mCommunication = CreateDeviceCommunication();
    // A transport that is absent or fails to initialize does not stop the set-up: the device
    // search is skipped and the root is created as offline.
    mBindFailed = !mCommunication || mCommunication->Initialize() < 0;
    Array<Variant> devices;
    int32_t found = mBindFailed ? E_FAIL : FindDevices(devices);

    mRoot = CreateRootModule(mBindFailed);
    mCache = CreateParamCache();
    // The root gets the engine as a plain pointer and hands it back to RootModuleCallback with the
    // values that changed.
    mRoot->Initialize(&RootModuleCallback, this, mCache, mCommunication, firstId);

    // Set once the root and the cache exist, since from here ReceiveNotification lets change
    // requests through.
    mInitialized = true;
    // Posted before any connection is tried, so listeners have values to show even when no device
    // is found.
    PostAllParamValues();
    // Without the library (no installation) or its server no device can be looked for: that is
    // the connection's state, which the screens must show rather than the defaults alone.
    if (found < 0)
        PostUnreadableConnection();
    else if (devices.GetCount() > 0 && ConnectDevice(*devices.GetAt(0), /*retry*/ false) < 0)
        KeepConnecting(*devices.GetAt(0));
    // Finding or connecting no device is not a failure of Initialize: a local device that did not
    // connect is left to the worker, and listeners learn the state from notifications.
    return S_OK;
}

// Hands a local device whose first connection failed to the worker, by recording it as lost.
// ConnectDevice has cleared the current device by then, so this record is what ReconnectLostDevice
// works from.
void LRootModuleEngine::KeepConnecting(const Variant& device)
{
    if (IsRemoteDevice(device))
        return;
    {
        VX::CAutoLock lock(&mMutex);
        mLostDevice = device;
        mReconnectPause = kFirstReconnectPauseMs;
        // Keeps StopWorkerIfIdle from ending the worker while the device is still to be connected.
        mDeviceLost = true;
    }
    StartWorker();
}

void LRootModuleEngine::OnShutdown() {}

bool LRootModuleEngine::IsAvailable()
{
    return true;
}

int32_t LRootModuleEngine::SetParamValues(const ParamDescriptor& descriptor, const Variant& value)
{
    // A connection being made again puts the root in its cached mode when it fails, where a
    // write reaches the cache alone: one that began while the state still said Connected would
    // report a value the device never got. No connection is made while a write is under way.
    std::unique_lock<std::recursive_mutex> calls(mConnectCalls, std::try_to_lock);
    // The lock is tried, not waited for, so a write made while another thread connects fails at
    // once with E_FAIL.
    if (!calls.owns_lock() || mConnectionState != Connected || mRoot->IsCachedMode())
        return E_FAIL;
    int32_t result = mRoot->SetParamValue(descriptor, value);
    // A failed write may be the first sign of a lost connection, so the state is computed again,
    // which can start the reconnection.
    if (result < 0)
        PostDeviceConnectionStateChange();
    return result;
}

int32_t LRootModuleEngine::GetParamValues(const ParamDescriptor& descriptor, Variant& value)
{
    // Without a root the caller's value is emptied, so an old value is not taken for an answer.
    if (!mRoot)
    {
        value.Clear();
        return E_FAIL;
    }
    return mRoot->GetParamValue(descriptor, value);
}

int32_t LRootModuleEngine::PostParamValues(const VX::ParamDescriptors& descriptors)
{
    Array<ParamValue> values;
    for (uint32_t item = 0, count = descriptors.GetArraySize(); item < count; ++item)
    {
        ParamValue entry;
        // Cached parameters and descriptors that cannot be read are left out. If that leaves none,
        // PostParamModuleStateChange posts nothing.
        if (descriptors.GetAt(item, entry.id, entry.index) != S_OK || IsCachedParam(entry.id))
            continue;
        ParamDescriptor descriptor;
        descriptor.id = entry.id;
        descriptor.index = entry.index;
        // The result is not looked at: a parameter whose read fails is still posted, with whatever
        // value the read left, which is empty when no module owns it.
        GetParamValues(descriptor, entry.value);
        values.InsertAt(values.GetCount(), entry);
    }
    PostParamModuleStateChange(&values);
    return S_OK;
}

int32_t LRootModuleEngine::PostAllParamValues()
{
    // The pair is a first id and a count, not a first and a last id.
    VX::ParamRange range{GetFirstParamID(), IRootModule::kTreeParamCount};
    VX::ParamRanges ranges;
    ranges.SetRanges(&range, 1);
    VX::ParamDescriptors descriptors;
    descriptors.SetFromRanges(ranges);
    return PostParamValues(descriptors);
}

// A negative start replaces the array's contents; otherwise the values are written from start on.
// Range {100, 3} with start 2 on an array of 4 grows it to 2 + 3 = 5: entries 2 to 4 get ids 100
// to 102, entries 0 and 1 stay.
int32_t LRootModuleEngine::GetParamValueRange(const VX::ParamRange& range, Array<ParamValue>& values, int32_t start)
{
    if (start < 0)
    {
        values.SetCount(0);
        start = 0;
    }
    int32_t count = std::max(range.second, 0);
    // The array grows but does not shrink, so entries past the written part keep what they had.
    if (values.GetCount() < static_cast<uint32_t>(start + count))
        values.SetCount(static_cast<uint32_t>(start + count));
    for (int32_t k = 0; k < count; ++k)
    {
        ParamValue& entry = *values.GetAt(static_cast<uint32_t>(start + k));
        entry.id = range.first + k;
        entry.index.Clear();
        ParamDescriptor descriptor;
        descriptor.id = entry.id;
        GetParamValues(descriptor, entry.value);
    }
    // Success even if single reads failed; the caller sees those by their values.
    return S_OK;
}

// Gathers descriptors in a sorted set without duplicates. Sending does not empty the set, so each
// send asks for everything gathered so far. S_FALSE means kept but not sent yet.
int32_t LRootModuleEngine::RequestParamValue(const ParamDescriptor& descriptor)
{
    VX::CAutoLock lock(&mRequestLock);
    uint32_t count = mRequestedParams.GetCount();
    const ParamDescriptor* begin = mRequestedParams.GetData();
    // Finds the first entry not ordered before the new one. With ids 3, 7, 9, a request for 7
    // finds place 1 and overwrites it; one for 8 finds place 2 and is inserted before 9.
    uint32_t place = static_cast<uint32_t>(std::lower_bound(begin, begin + count, descriptor, RequestedBefore) - begin);
    if (place < count && !RequestedBefore(descriptor, *mRequestedParams.GetAt(place)))
        *mRequestedParams.GetAt(place) = descriptor;
    else
        mRequestedParams.InsertAt(place, descriptor);

    // The descriptor stays in the set and goes out with the next send after a connection.
    if (mConnectionState != Connected)
        return S_FALSE;
    // The unsigned difference stays right when the tick count wraps: from 4294967290 to 10 is 16
    // ms. mRequestSent lets the very first request go without a wait.
    if (mRequestSent && timeGetTime() - mLastRequestTime <= static_cast<DWORD>(mRequestInterval.load()))
    {
        // Set before the gate opens, so the follow-up thread finds the deferral when it wakes.
        mRequestDeferred = true;
        mFollowUpGate->Set();
        return S_FALSE;
    }
    return SendRequests();
}

// Both callers hold mRequestLock, which keeps the set and the timing fields steady while the
// descriptors are built.
int32_t LRootModuleEngine::SendRequests()
{
    // Time and flags are set before the send, so one that fails also starts a new interval and is
    // not repeated by itself.
    mLastRequestTime = timeGetTime();
    mRequestSent = true;
    mRequestDeferred = false;
    VX::ParamDescriptors descriptors;
    std::vector<Variant> items(mRequestedParams.GetCount());
    for (uint32_t i = 0; i < items.size(); ++i)
    {
        // A set of one descriptor is used to turn each entry into the Variant form that SetArray
        // takes.
        VX::ParamDescriptors one;
        one.SetParamDescriptor(*mRequestedParams.GetAt(i));
        one.GetArrayElement(0, items[i]);
    }
    if (!items.empty())
        descriptors.SetArray(items.data(), static_cast<uint32_t>(items.size()));
    int32_t result = mCommunication ? mCommunication->RequestParamValues(descriptors) : E_FAIL;
    // Positive results become S_OK, so that S_FALSE from RequestParamValue means deferred or not
    // connected.
    return result < 0 ? result : S_OK;
}

// Called from within the root's callback. Computing the state takes mMutex and asks the transport,
// so it is left to the follow-up thread.
void LRootModuleEngine::RecheckConnectionStateLater()
{
    mStateRecheck = true;
    mFollowUpGate->Set();
}

// A deferred request is sent once its interval has ended.
DWORD LRootModuleEngine::RunFollowUps(const RCPtr<VX::LRefCountedObject>&)
{
    // The flag is cleared before the state is computed, so a recheck asked for meanwhile sets it
    // again and is not lost.
    if (mStateRecheck.exchange(false))
        PostDeviceConnectionStateChange();
    // FlushRequests returns the milliseconds still to wait, or 0 when nothing is left to send. It
    // is asked again after each wait, as a direct send may have started a new interval; shutdown
    // ends the wait at once.
    for (DWORD wait; (wait = FlushRequests()) != 0;)
        if (WaitForSingleObject(mShutdown.GetHandle(), wait) == WAIT_OBJECT_0)
            break;
    return 0;
}

DWORD LRootModuleEngine::FlushRequests()
{
    VX::CAutoLock lock(&mRequestLock);
    if (!mRequestDeferred)
        return 0;
    if (mConnectionState != Connected)
    {
        // Sent with the next request once connected again.
        mRequestDeferred = false;
        return 0;
    }
    DWORD elapsed = timeGetTime() - mLastRequestTime;
    DWORD interval = static_cast<DWORD>(std::max(mRequestInterval.load(), 0));
    // The extra millisecond takes the next pass beyond the interval: with an interval of 100 and
    // 40 elapsed it waits 61, and 101 is then greater than 100.
    if (elapsed <= interval)
        return interval + 1 - elapsed;
    SendRequests();
    return 0;
}

// A wait already running in RunFollowUps keeps its length; the new interval counts from the next
// check.
void LRootModuleEngine::SetRequestInterval(int32_t milliseconds)
{
    mRequestInterval = milliseconds;
}

int32_t LRootModuleEngine::GetRequestInterval()
{
    return mRequestInterval;
}

// A negative result means the search could not be made, which Initialize tells apart from an empty
// list.
int32_t LRootModuleEngine::FindDevices(Array<Variant>& devices)
{
    if (!mCommunication)
    {
        devices.SetCount(0);
        return -1;
    }
    return mCommunication->FindDevices(Array<GUID>(), devices);
}

int32_t LRootModuleEngine::GetRemoteDevices(Array<Variant>& devices)
{
    // While the worker searches, its latest list is copied and no second search is made.
    if (mRemoteSearch)
    {
        VX::CAutoLock lock(&mMutex);
        devices = mRemoteDevices;
        return S_OK;
    }
    if (!mCommunication)
        return -1;
    Array<Variant> found;
    int32_t result = mCommunication->WaitForRemoteDevices(Array<GUID>(), found, 0, kSearchArguments);
    VX::CAutoLock lock(&mMutex);
    // The engine's own list is replaced even when the search failed; the caller's array changes
    // only on success.
    mRemoteDevices = found;
    if (result < 0)
        return result;
    devices = mRemoteDevices;
    return S_OK;
}

int32_t LRootModuleEngine::GetDeviceList(Array<Variant>& devices)
{
    Array<Variant> found;
    int32_t result = FindDevices(found);
    if (result < 0)
        return result;
    devices = found;
    return S_OK;
}

// Replaces the present connection. With retry, a remote device that does not answer becomes
// current and pending, and the worker goes on trying it; any other failure leaves no current
// device.
int32_t LRootModuleEngine::ConnectDevice(const Variant& device, bool retry)
{
    std::lock_guard<std::recursive_mutex> calls(mConnectCalls);
    // Keeps the DisconnectDevice call below from reporting and from stopping the worker, so a
    // change of device ends in one report made when the outcome is known.
    mConnecting = true;
    DisconnectDevice();
    int32_t result;
    bool watch = false;
    {
        VX::CAutoLock lock(&mMutex);
        result = mRoot ? mRoot->ConnectDevice(device) : E_FAIL;
        if (result >= 0)
        {
            mCurrentDevice = device;
            // A remote device has its state polled by the worker, so the worker must run even
            // after a successful connection.
            watch = IsRemoteDevice(mCurrentDevice);
        }
        else if (!retry)
        {
            mCurrentDevice.Clear();
        }
        else if (IsRemoteDevice(device))
        {
            // Makes RecomputeConnectionState answer Connecting, the state in which Run tries the
            // current device again.
            mConnectPending = true;
            mCurrentDevice = device;
            watch = true;
        }
    }
    // Outside the lock: a stopping run that waits for it must be able to end.
    if (watch)
        StartWorker();
    mConnecting = false;
    PostDeviceConnectionStateChange();
    // A worker still running for the former device may have nothing left to do.
    StopWorkerIfIdle();
    return result;
}

int32_t LRootModuleEngine::DisconnectDevice()
{
    std::lock_guard<std::recursive_mutex> calls(mConnectCalls);
    int32_t result;
    {
        VX::CAutoLock lock(&mMutex);
        // The records are cleared before the state is computed, so this drop is not taken for a
        // lost server and a reconnection under way is given up.
        mConnectPending = false;
        mPendingDevice.Clear();
        mCurrentDevice.Clear();
        mLostDevice.Clear();
        mDeviceLost = false;
        result = mCommunication ? mCommunication->DisconnectDevice() : -1;
    }
    if (!mConnecting)
    {
        PostDeviceConnectionStateChange();
        StopWorkerIfIdle();
    }
    return result;
}

void LRootModuleEngine::GetCurrentDevice(Variant& device)
{
    VX::CAutoLock lock(&mMutex);
    device = mCurrentDevice;
}

LRootModuleEngine::DeviceConnectionState LRootModuleEngine::GetConnectionState()
{
    VX::CAutoLock lock(&mMutex);
    return mConnectionState;
}

// The -1 given without a transport makes IsRemoteDevice treat the device as local.
int32_t LRootModuleEngine::GetDeviceInfo(const Variant& device, ZVDK_DeviceInfo* info)
{
    return mCommunication ? mCommunication->GetDeviceInfo(device, info) : -1;
}

int32_t LRootModuleEngine::SetRemoteSearch(bool on)
{
    if (on == mRemoteSearch)
        return S_OK;
    mRemoteSearch = on;
    if (!on)
    {
        StopWorkerIfIdle();
        return S_OK;
    }
    // The first switch-on probes with a zero time-out to learn whether remote search works. The
    // result is kept, and later calls return it without probing again.
    if (!mRemoteSearchTried)
    {
        Array<Variant> scratch;
        mRemoteSearchResult =
            mCommunication ? mCommunication->WaitForRemoteDevices(Array<GUID>(), scratch, 0, kSearchArguments) : -1;
        mRemoteSearchTried = true;
    }
    // A failed probe turns the search off again, so the worker does not search and
    // GetRemoteDevices does not rely on its list.
    if (mRemoteSearchResult < 0)
        mRemoteSearch = false;
    else
        StartWorker();
    return mRemoteSearchResult;
}

void LRootModuleEngine::SetAutoReconnect(bool on)
{
    if (on)
    {
        mAutoReconnect = true;
        return;
    }
    // Acts on a change from on to off while a worker runs. Clearing the pending device, with the
    // flag off, lets the next computed state leave Reconnecting.
    if (mAutoReconnect.exchange(false) && IsWorkerRunning())
    {
        VX::CAutoLock lock(&mMutex);
        mPendingDevice.Clear();
    }
}

bool LRootModuleEngine::IsLocalParam(int32_t id)
{
    return mRoot && mRoot->IsLocalParam(id);
}

bool LRootModuleEngine::IsCachedParam(int32_t id)
{
    return mRoot && mRoot->IsCachedParam(id);
}

// Sized for the whole tree, the same count that PostAllParamValues covers.
RCPtr<LParamCache> LRootModuleEngine::CreateParamCache()
{
    return RCPtr<LParamCache>(new LParamCache(IRootModule::kTreeParamCount));
}

RCPtr<VX::LRootModule> LRootModuleEngine::CreateRootModule(bool offline)
{
    return VX::LRootModule::Create(offline);
}

RCPtr<LDeviceCommunicationBase> LRootModuleEngine::CreateDeviceCommunication()
{
    return RCPtr<LDeviceCommunicationBase>(new LDeviceCommunicationInterfaceT<1>);
}

int32_t LRootModuleEngine::RootModuleCallback(void* engine, const Array<ParamValue>* values, int32_t)
{
    // The pointer is the one Initialize gave the root.
    auto* self = static_cast<LRootModuleEngine*>(engine);
    self->PostParamModuleStateChange(values);
    // The library tells of a connection made or dropped (its server gone): a local device's
    // state is recomputed then, as no one polls it.
    for (uint32_t i = 0, count = values ? values->GetCount() : 0; i < count; ++i)
        if (values->GetAt(i)->id == ConnectionStateParam)
            self->RecheckConnectionStateLater();
    return 0;
}

// One or two values go out as separate notifications with one pair each; three or more go as a
// single list. Listeners must take both payloads. Null or empty input posts nothing.
void LRootModuleEngine::PostParamModuleStateChange(const Array<ParamValue>* values)
{
    uint32_t count = values ? values->GetCount() : 0;
    if (count == 0)
        return;
    if (count <= 2)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const ParamValue& entry = *values->GetAt(i);
            ParamDescriptor descriptor;
            descriptor.id = entry.id;
            descriptor.index = entry.index;
            Post(kParamModuleStateChange, VX::ParamChangePair::Create(descriptor, entry.value));
        }
        return;
    }
    RCPtr<VX::LWrapper<VX::ParamValues>> list(new VX::LWrapper<VX::ParamValues>);
    list->SetFromArray(values->GetData(), count);
    Post(kParamModuleStateChange, list);
}

int32_t LRootModuleEngine::OnParamModuleChangeRequest(const RCPtr<VX::LNotificationDistributor>&,
                                                      const RCPtr<VX::LNotification>& notification, int32_t)
{
    // A payload of another type gives null here and is ignored.
    auto* change = dynamic_cast<VX::ParamChangePair*>(notification->GetParameter().Get());
    if (change && SetParamValues(change->first, change->second) < 0)
    {
        // The screen shows the pick it sent: it is told the value held, which the device has.
        VX::ParamDescriptors held;
        held.SetParamDescriptor(change->first);
        PostParamValues(held);
    }
    return S_FALSE;
}

// A device counts as remote when its info can be read and NotHeld is set. An empty device or a
// failed lookup counts as local.
bool LRootModuleEngine::IsRemoteDevice(const Variant& device)
{
    if (device.IsEmpty())
        return false;
    ZVDK_DeviceInfo info{};
    return GetDeviceInfo(device, &info) >= 0 && info.NotHeld != 0;
}

bool LRootModuleEngine::IsCurrentDeviceRemote()
{
    VX::CAutoLock lock(&mMutex);
    return IsRemoteDevice(mCurrentDevice);
}

void LRootModuleEngine::PostDeviceConnectionStateChange()
{
    bool serverLost = false;
    {
        VX::CAutoLock lock(&mMutex);
        // Kept before the state is computed, as a lost server shows only in the step from
        // Connected to Disconnected.
        DeviceConnectionState was = mConnectionState;
        RecomputeConnectionState();
        // The state is that of the library's connection to the device's server, not of the
        // device: an unplugged device is reported by its server over that connection, which
        // stays, and comes back by the server's notice of its arrival. So a local device that
        // is still the current one (a disconnection clears it first) and leaves Connected has
        // lost its server: the library saw its pipe end. The worker connects it again.
        serverLost = was == Connected && mConnectionState == Disconnected && !mCurrentDevice.IsEmpty() &&
                     !IsRemoteDevice(mCurrentDevice);
        if (serverLost)
        {
            mLostDevice = mCurrentDevice;
            mReconnectPause = kFirstReconnectPauseMs;
            mDeviceLost = true;
        }
    }
    // The zero wait just tests whether shutdown has begun. The worker is started after mMutex is
    // released, because StartWorker may wait for an ending run that needs it.
    if (serverLost && WaitForSingleObject(mShutdown.GetHandle(), 0) != WAIT_OBJECT_0)
        StartWorker();
}

// Called with mMutex held. A live connection wins over everything, then a first connection still
// pending, then the reconnection of a remote device.
void LRootModuleEngine::RecomputeConnectionState()
{
    DeviceConnectionState state;
    if (mCommunication && mCommunication->IsDeviceConnected(1, 500))
    {
        state = Connected;
    }
    else if (mConnectPending)
    {
        state = Connecting;
    }
    else if (mAutoReconnect && IsRemoteDevice(mCurrentDevice))
    {
        // The device becomes pending on the step out of Connected. Later passes find the state no
        // longer Connected and the record still set, so they stay at Reconnecting until Run
        // connects or the record is cleared.
        if (mConnectionState == Connected)
            mPendingDevice = mCurrentDevice;
        state = mPendingDevice.IsEmpty() ? Disconnected : Reconnecting;
    }
    else
    {
        state = Disconnected;
    }
    // Only a change is posted, so the worker's regular passes do not repeat the same state.
    if (state != mConnectionState)
    {
        mConnectionState = state;
        PostConnectionState(state);
    }
}

bool LRootModuleEngine::IsWorkerRunning()
{
    return mWorkerThreader && mWorkerThreader->IsBusy();
}

// Returns the milliseconds to pause before the next try, or 0 when no device is lost or the
// connection is made.
DWORD LRootModuleEngine::ReconnectLostDevice()
{
    // The lock is tried, not waited for: ConnectDevice can hold it while StartWorker waits for
    // this very thread to end, and the two would hold each other up.
    std::unique_lock<std::recursive_mutex> calls(mConnectCalls, std::try_to_lock);
    if (!calls.owns_lock())
        return kFirstReconnectPauseMs;
    Variant device;
    {
        VX::CAutoLock lock(&mMutex);
        if (mLostDevice.IsEmpty())
            return 0;
        device = mLostDevice;
    }
    // The server is started again by the library's connection itself: finding no pipe of the
    // device's server, it starts the server and waits for its pipes (its own server start).
    // Outside the lock, for that wait.
    int32_t result = mRoot ? mRoot->ConnectDevice(device) : E_FAIL;
    DWORD pause = 0;
    {
        VX::CAutoLock lock(&mMutex);
        if (mLostDevice.IsEmpty())
            return 0;
        if (result >= 0)
        {
            // The device of a first connection that failed becomes the current one only now.
            mCurrentDevice = mLostDevice;
            mLostDevice.Clear();
            mDeviceLost = false;
        }
        else
        {
            // Failed tries wait longer each time: a first pause of P is followed by 2P, then 4P,
            // up to kLastReconnectPauseMs.
            pause = mReconnectPause;
            mReconnectPause = std::min(mReconnectPause * 2, kLastReconnectPauseMs);
        }
    }
    if (result >= 0)
    {
        // Writes are refused while a connection is made: one that follows the report of the
        // device being back must find the connection made.
        calls.unlock();
        PostDeviceConnectionStateChange();
        StopWorkerIfIdle();
    }
    return pause;
}

int32_t LRootModuleEngine::StartWorker()
{
    if (IsWorkerRunning())
    {
        // A run already told to stop may have left its loop, so it is waited for and a new one
        // started. Callers must not hold mMutex here, since the ending run may need it.
        if (!mStopWorker)
            return S_FALSE;
        if (!StopWorkerAndWait())
            return E_FAIL;
    }
    // Cleared before the trigger, or the new run would leave its loop at once.
    mStopWorker = false;
    RCPtr<VX::LThreadWorker> run(new Job(this, &LRootModuleEngine::Run));
    if (mWorkerThreader->Trigger(run, nullptr, mWorkerDone, THREAD_PRIORITY_NORMAL) != S_OK)
    {
        mStopWorker = true;
        return E_FAIL;
    }
    return S_OK;
}

// Asks the worker to stop but does not wait, so the worker can call it on itself from
// ReconnectLostDevice. A search, a connection being made or a lost device keeps it running.
void LRootModuleEngine::StopWorkerIfIdle()
{
    if (!IsWorkerRunning() || mStopWorker || mRemoteSearch || mConnecting || mDeviceLost)
        return;
    DeviceConnectionState state = mConnectionState;
    // A connected local device needs no polling, while a connected remote one does; Connecting and
    // Reconnecting still need the worker's tries.
    if (state == Disconnected || (state == Connected && !IsCurrentDeviceRemote()))
    {
        mStopWorker = true;
        mWorkerWake.Set();
    }
}

bool LRootModuleEngine::StopWorkerAndWait()
{
    if (!IsWorkerRunning())
        return true;
    mStopWorker = true;
    mWorkerWake.Set();
    // A time-out still counts as success if the thread is no longer busy.
    return mWorkerDone->Wait(kStopWaitMs) == WAIT_OBJECT_0 || !IsWorkerRunning();
}

// Setting mWorkerWake ends the sleep early, so a stop does not have to sit out a long reconnect
// pause.
bool LRootModuleEngine::WorkerSleep(DWORD milliseconds)
{
    mWorkerWake.Wait(milliseconds);
    return mStopWorker;
}

// Each pass serves a lost local device first, then the state of a remote one, then the remote
// search. mStopWorker is tested again at the start of every pass.
DWORD LRootModuleEngine::Run(const RCPtr<VX::LRefCountedObject>&)
{
    if (!mCenter)
        return 0;
    int32_t waits = 0;
    bool searchAgain = false;
    while (!mStopWorker)
    {
        // While a local device is still lost, the pass ends here, so remote searches wait until it
        // is back or given up.
        if (DWORD pause = ReconnectLostDevice())
        {
            WorkerSleep(pause);
            continue;
        }
        if (IsCurrentDeviceRemote())
        {
            PostDeviceConnectionStateChange();
            VX::CAutoLock lock(&mMutex);
            DeviceConnectionState state = mConnectionState;
            if (state == Connecting || state == Reconnecting)
            {
                // A first connection tries the current device; a reconnection tries the one set
                // aside when the link dropped.
                Variant device = state == Connecting ? mCurrentDevice : mPendingDevice;
                // Done with mMutex held, so the state and the device record cannot change between
                // the try and their update.
                if (!device.IsEmpty() && mRoot && mRoot->ConnectDevice(device) >= 0)
                {
                    if (state == Reconnecting)
                        mPendingDevice.Clear();
                    else
                        mConnectPending = false;
                    mConnectionState = Connected;
                    PostConnectionState(Connected);
                }
            }
        }
        if (!mRemoteSearch)
        {
            WorkerSleep(kWorkerPassMs);
            continue;
        }
        // Passes with waits from 0 to 7 make waiting searches and the ninth makes a full one. A
        // full search that returned 1 is followed by another full one.
        if (!searchAgain && waits < kWaitingSearchesPerFullSearch)
        {
            ++waits;
            Array<Variant> devices;
            {
                VX::CAutoLock lock(&mMutex);
                // The search gets a copy of the known list, so mMutex is not held while it waits.
                devices = mRemoteDevices;
            }
            int32_t result =
                mCommunication->WaitForRemoteDevices(Array<GUID>(), devices, kWorkerPassMs, kSearchArguments);
            if (!mStopWorker && result == S_OK)
            {
                VX::CAutoLock lock(&mMutex);
                mRemoteDevices = devices;
                PostRemoteDeviceCount(devices.GetCount());
            }
            // No sleep is needed here, as the search was given the pass time as its own time-out.
            continue;
        }
        waits = 0;
        Array<Variant> devices;
        int32_t result = mCommunication->FindRemoteDevices(Array<GUID>(), devices);
        if (!mStopWorker && result >= 0)
        {
            searchAgain = result == 1;
            VX::CAutoLock lock(&mMutex);
            // A full search posts only when the list differs from the known one.
            if (!(devices == mRemoteDevices))
            {
                mRemoteDevices = devices;
                PostRemoteDeviceCount(devices.GetCount());
            }
        }
        WorkerSleep(kWorkerPassMs);
    }
    return 0;
}

int32_t LRootModuleEngine::GetFirstParamID() const
{
    return mRoot ? mRoot->GetFirstParamID() : 0;
}

HRESULT LRootModuleEngine::ReleaseInternalReferences()
{
    // The worker is told to stop and waited for before the hook runs and the base class drops its
    // references.
    StopWorkerAndWait();
    OnShutdown();
    return VX::LNotificationClient::ReleaseInternalReferences();
}

// Without a notification center the notification is dropped silently.
void LRootModuleEngine::Post(const WCHAR* name, const RCPtr<VX::LRefCountedObject>& payload)
{
    if (mCenter)
        mCenter->Post(VX::LNotification::Create(name, payload));
}

void LRootModuleEngine::PostConnectionState(DeviceConnectionState state)
{
    auto holder = VX::LHolder<DeviceConnectionState>::Create();
    holder->Value() = state;
    Post(kDeviceConnectionStateChange, holder);
}

// Posts the connection parameter with no value set, in place of a state that could not be read.
void LRootModuleEngine::PostUnreadableConnection()
{
    Array<ParamValue> values;
    values.SetCount(1);
    values.GetAt(0)->id = ConnectionStateParam;
    PostParamModuleStateChange(&values);
}

// Listeners get just the number of devices; the list itself comes from GetRemoteDevices.
void LRootModuleEngine::PostRemoteDeviceCount(uint32_t count)
{
    auto holder = VX::LHolder<unsigned int>::Create();
    holder->Value() = count;
    Post(kRemoteDeviceListChange, holder);
}
