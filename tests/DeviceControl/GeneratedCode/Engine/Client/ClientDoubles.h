#pragma once
// Doubles for the client build of the engine: a client library that answers from the test
// (the transport binds it in place of the real one) and a log of what the engine posts on
// the "application" notification center.
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceCommunicationInterface.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleEngine.h"
#include "ZIZizuzorir/Notification/NotificationClient.h"
#include "tests/support/Eventually.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace TestSupport
{
// A bound client library that is not loaded: every export answers as the test set it, and
// every call the engine makes is kept.
class FakeLibrary : public VX::TesslinkInterface
{
public:
    FakeLibrary() : VX::TesslinkInterface(VX::StringW(u"/nonexistent/libTesslink.so")) {}

    int32_t FindDevices(const GUID*, uint32_t, VX::Variant* devices) override;
    int32_t FindRemoteDevices(const GUID*, uint32_t, VX::Variant*, int32_t, int32_t, int32_t, int32_t, int32_t,
                              int32_t) override;
    int32_t ConnectDevice(const VX::Variant* device, ZVDK_ParamCallback callback, void* context) override;
    int32_t RequestParamRanges(const VX::Variant*, const VX::Variant* ranges) override;
    int32_t RequestParamValues(const VX::Variant*, const VX::Variant* descriptors) override;
    int32_t GetParamValue(const VX::Variant*, const VX::ParamDescriptor* descriptor, VX::Variant* value) override;
    int32_t SetParamValue(const VX::Variant*, const VX::ParamDescriptor* descriptor, const VX::Variant* value) override;
    bool IsDeviceConnected(const VX::Variant*, int32_t, int32_t) override;
    int32_t DisconnectDevice(const VX::Variant*) override;
    int32_t GetDeviceInfo(const VX::Variant*, ZVDK_DeviceInfo* info, int32_t) override;

    // What the library's reader thread would hand over: [value, id, empty] items.
    void Deliver(const std::vector<std::pair<int32_t, VX::Variant>>& items);

    // Answers.
    std::vector<VX::Variant> devices;
    std::atomic<int32_t> findResult{0};    // the device search's; negative: no installation
    std::atomic<int32_t> connectResult{0}; // also read on the engine's worker
    int32_t setResult = 0;
    std::atomic<bool> connected{false}; // also read on the engine's follow-up thread

    // Calls, in order: "connect", "disconnect", "ranges", "request N" (N descriptors),
    // "get ID", "set ID", "remote".
    std::vector<std::string> Calls();
    std::vector<VX::ParamDescriptors> Requests();
    // How often the connection was asked after: a report of it is checked on another thread.
    int ConnectionChecks();
    VX::Variant LastSetValue();

private:
    void Record(const std::string& call);

    std::mutex mLock;
    std::vector<std::string> mCalls;
    std::vector<VX::ParamDescriptors> mRequests;
    VX::Variant mLastSetValue;
    int mConnectionChecks = 0;
    ZVDK_ParamCallback mCallback = nullptr;
    void* mContext = nullptr;
};

// The client transport bound to a FakeLibrary (made on Initialize).
class FakeBoundTransport : public LDeviceCommunicationInterfaceT<1>
{
public:
    FakeLibrary* Library() const { return static_cast<FakeLibrary*>(GetInterface()); }
    // Set before Initialize: sets the library up once it is bound; or binds a library that
    // does not load (no FakeLibrary then).
    std::function<void(FakeLibrary&)> prepare;
    bool libraryMissing = false;

protected:
    std::unique_ptr<VX::TesslinkInterface> CreateInterface() override;
};

// An engine whose transport is a FakeBoundTransport; `prepare` sets the library up between
// binding and the engine's first use of it.
class FakeLibraryEngine : public LRootModuleEngine
{
public:
    std::function<void(FakeLibrary&)> prepare;
    bool libraryMissing = false;
    FakeLibrary* Library() const;

protected:
    VX::RCPtr<LDeviceCommunicationBase> CreateDeviceCommunication() override;
};

// What reached the "application" center, once the test has delivered its queue.
struct Posted
{
    std::string name;
    VX::RCPtr<VX::LRefCountedObject> payload;
};

class NotificationLog : public VX::LNotificationClient
{
public:
    // Registers for the engine's notifications on the application center.
    static VX::RCPtr<NotificationLog> Create();

    void ReceiveNotification(const VX::RCPtr<VX::LNotificationDistributor>& sender,
                             const VX::RCPtr<VX::LNotification>& notification) override;
    // Delivers the center's queue and hands over (and forgets) what arrived.
    std::vector<Posted> Take();
    // Delivers until `count` notifications have arrived or the limit passes; hands them over.
    std::vector<Posted> TakeAtLeast(size_t count, uint32_t limitMs = 15000);

private:
    std::vector<Posted> mPosted;
};

// Payload readers: the state of a connection notification, the {id, value} pairs of a value
// notification (one pair, or every item of a list).
int32_t StateOf(const Posted& posted);
std::vector<std::pair<int32_t, VX::Variant>> ValuesOf(const Posted& posted);
// The notifications named `name`.
std::vector<Posted> Named(const std::vector<Posted>& all, const std::string& name);
}
