/*
 * Stands in for the client library beneath the engine and collects the notifications the engine
 * posts above it. FakeLibraryEngine passes its settings to a FakeBoundTransport, which creates the
 * FakeLibrary and lets the test prepare it. The library notes calls as text and answers from its
 * public fields, while Deliver plays the library's side by invoking the callback stored by
 * ConnectDevice. NotificationLog gathers what is posted, and the free functions at the end unpack
 * it. The library's records share mLock, which Record takes itself, so no method may call Record
 * while holding it.
 */
#include "tests/DeviceControl/GeneratedCode/Engine/Client/ClientDoubles.h"

#include "ZIZizuzorir/Notification/NotificationCenter.h"

#include <chrono>
#include <thread>

namespace TestSupport
{
int32_t FakeLibrary::FindDevices(const GUID*, uint32_t, VX::Variant* list)
{
    Record("find");
    // The list is filled whatever findResult says, so a test can combine a failure code with
    // devices. With none set, a typed null and a count of 0 are passed.
    if (devices.empty())
        list->SetArray(static_cast<const VX::Variant*>(nullptr), 0);
    else
        list->SetArray(devices.data(), static_cast<uint32_t>(devices.size()));
    return findResult;
}

int32_t FakeLibrary::FindRemoteDevices(const GUID*, uint32_t, VX::Variant*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                       int32_t)
{
    Record("remote");
    return ZVDK_NO_NETWORK_SEARCH;
}

int32_t FakeLibrary::ConnectDevice(const VX::Variant*, ZVDK_ParamCallback callback, void* context)
{
    Record("connect");
    std::lock_guard<std::mutex> guard(mLock);
    // Callback and context are stored even when the connection is refused. Only a result of 0 or
    // more sets connected; -1 leaves it as it was.
    mCallback = callback;
    mContext = context;
    if (connectResult >= 0)
        connected = true;
    return connectResult;
}

int32_t FakeLibrary::RequestParamRanges(const VX::Variant*, const VX::Variant*)
{
    Record("ranges");
    return 0;
}

int32_t FakeLibrary::RequestParamValues(const VX::Variant*, const VX::Variant* descriptors)
{
    VX::ParamDescriptors list;
    list.Assign(*descriptors);
    // The text and the list are stored under separate locks, so another thread may see "request 3"
    // in Calls() just before Requests() holds that list.
    Record("request " + std::to_string(list.GetArraySize()));
    std::lock_guard<std::mutex> guard(mLock);
    mRequests.push_back(list);
    return 0;
}

int32_t FakeLibrary::GetParamValue(const VX::Variant*, const VX::ParamDescriptor* descriptor, VX::Variant* value)
{
    Record("get " + std::to_string(descriptor->id));
    value->SetString("from the library");
    return 0;
}

int32_t FakeLibrary::SetParamValue(const VX::Variant*, const VX::ParamDescriptor* descriptor, const VX::Variant* value)
{
    Record("set " + std::to_string(descriptor->id));
    std::lock_guard<std::mutex> guard(mLock);
    // Kept even when setResult reports a failure, so LastSetValue shows what was attempted, not
    // what was accepted.
    mLastSetValue = *value;
    return setResult;
}

bool FakeLibrary::IsDeviceConnected(const VX::Variant*, int32_t, int32_t)
{
    std::lock_guard<std::mutex> guard(mLock);
    // Checks are counted apart from mCalls, so repeated polling does not disturb the call order
    // tests compare.
    ++mConnectionChecks;
    return connected;
}

int32_t FakeLibrary::DisconnectDevice(const VX::Variant*)
{
    Record("disconnect");
    std::lock_guard<std::mutex> guard(mLock);
    connected = false;
    return 0;
}

int32_t FakeLibrary::GetDeviceInfo(const VX::Variant*, ZVDK_DeviceInfo* info, int32_t)
{
    *info = ZVDK_DeviceInfo{};
    return 0; // held by the library: a local device
}

void FakeLibrary::Deliver(const std::vector<std::pair<int32_t, VX::Variant>>& items)
{
    std::vector<VX::ParamValue> entries;
    for (const auto& [id, value] : items)
        entries.push_back({id, VX::Variant(), value});
    VX::ParamValues list;
    list.SetFromArray(entries.data(), static_cast<uint32_t>(entries.size()));
    ZVDK_ParamCallback callback;
    void* context;
    {
        // Copied out under the lock but called after its release, because the callback may
        // re-enter the library, where Record would block on mLock. ConnectDevice must have stored
        // a callback first.
        std::lock_guard<std::mutex> guard(mLock);
        callback = mCallback;
        context = mContext;
    }
    VX::Variant device;
    // Runs on the caller's thread, so the callback has finished by the time Deliver returns. The
    // device passed is an empty Variant.
    callback(context, &device, &list);
}

std::vector<std::string> FakeLibrary::Calls()
{
    std::lock_guard<std::mutex> guard(mLock);
    return mCalls;
}

std::vector<VX::ParamDescriptors> FakeLibrary::Requests()
{
    std::lock_guard<std::mutex> guard(mLock);
    return mRequests;
}

int FakeLibrary::ConnectionChecks()
{
    std::lock_guard<std::mutex> guard(mLock);
    return mConnectionChecks;
}

VX::Variant FakeLibrary::LastSetValue()
{
    std::lock_guard<std::mutex> guard(mLock);
    return mLastSetValue;
}

void FakeLibrary::Record(const std::string& call)
{
    std::lock_guard<std::mutex> guard(mLock);
    mCalls.push_back(call);
}

std::unique_ptr<VX::TesslinkInterface> FakeBoundTransport::CreateInterface()
{
    // Uses the real base class with a path that does not exist, and prepare is not run in this
    // case.
    if (libraryMissing)
        return std::make_unique<VX::TesslinkInterface>(VX::StringW(u"/nonexistent/libTesslink.so"));
    auto library = std::make_unique<FakeLibrary>();
    // Runs before the library is handed to the transport, so the test's answers are in place for
    // the first call.
    if (prepare)
        prepare(*library);
    return library;
}

FakeLibrary* FakeLibraryEngine::Library() const
{
    // The cast is unchecked and relies on CreateDeviceCommunication below having built the
    // transport.
    return static_cast<FakeBoundTransport*>(GetDeviceCommunication().Get())->Library();
}

VX::RCPtr<LDeviceCommunicationBase> FakeLibraryEngine::CreateDeviceCommunication()
{
    VX::RCPtr<FakeBoundTransport> transport(new FakeBoundTransport);
    // Both settings are copied here; changing them on the engine afterwards does not reach this
    // transport.
    transport->prepare = prepare;
    transport->libraryMissing = libraryMissing;
    return transport;
}

VX::RCPtr<NotificationLog> NotificationLog::Create()
{
    VX::RCPtr<NotificationLog> log(new NotificationLog);
    VX::RCPtr<VX::LNotificationDistributor> center(VX::GetApplicationNotificationCenter());
    for (const WCHAR* name :
         {u"NID_PARAM_MODULE_STATE_CHANGE", u"NID_DEVICE_CONNECTION_STATE_CHANGE", u"NID_REMOTE_DEVICE_LIST_CHANGE"})
        log->Register(center, name, 0);
    return log;
}

void NotificationLog::ReceiveNotification(const VX::RCPtr<VX::LNotificationDistributor>&,
                                          const VX::RCPtr<VX::LNotification>& notification)
{
    mPosted.push_back({notification->GetName().ToNarrow().GetString(), notification->GetParameter()});
}

std::vector<Posted> NotificationLog::Take()
{
    VX::GetApplicationNotificationCenter()->ProcessNotifications(false);
    std::vector<Posted> taken;
    // Swapping leaves mPosted empty, so each notification is handed out once.
    taken.swap(mPosted);
    return taken;
}

std::vector<Posted> NotificationLog::TakeAtLeast(size_t count, uint32_t limitMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    std::vector<Posted> taken;
    for (;;)
    {
        for (Posted& posted : Take())
            taken.push_back(std::move(posted));
        // Tested after a Take, so even a limit of 0 delivers the queue once. The result can exceed
        // count: if 2 are wanted and the rounds bring 1 and then 3, all 4 are returned. At the
        // deadline it can be shorter.
        if (taken.size() >= count || std::chrono::steady_clock::now() >= deadline)
            return taken;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int32_t StateOf(const Posted& posted)
{
    auto* holder = dynamic_cast<VX::LHolder<LRootModuleEngine::DeviceConnectionState>*>(posted.payload.Get());
    // A missing payload or one of another type gives -1, since dynamic_cast yields null for both.
    return holder ? holder->Value() : -1;
}

std::vector<std::pair<int32_t, VX::Variant>> ValuesOf(const Posted& posted)
{
    std::vector<std::pair<int32_t, VX::Variant>> values;
    // A single change and a list have different payload types, so each is tried in turn; anything
    // else gives an empty result.
    if (auto* pair = dynamic_cast<VX::ParamChangePair*>(posted.payload.Get()))
    {
        values.push_back({pair->first.id, pair->second});
    }
    else if (auto* list = dynamic_cast<VX::LWrapper<VX::ParamValues>*>(posted.payload.Get()))
    {
        for (uint32_t i = 0; i < list->GetArraySize(); ++i)
        {
            std::pair<int32_t, VX::Variant> item;
            VX::Variant index;
            // GetAt fills the value before the id, the reverse of the pair's order; the index it
            // also returns is dropped.
            list->GetAt(i, item.second, item.first, index);
            values.push_back(item);
        }
    }
    return values;
}

std::vector<Posted> Named(const std::vector<Posted>& all, const std::string& name)
{
    std::vector<Posted> named;
    for (const Posted& posted : all)
        if (posted.name == name)
            named.push_back(posted);
    // Posting order is kept, and the copies share their payloads with the originals through RCPtr.
    return named;
}
}
