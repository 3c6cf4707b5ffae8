#pragma once
// Stand-ins for what the ASIO driver reaches devices through: a scripted control filter
// (devices by path, each answering the private property sets from a small model, with
// refusals and pauses on request) and a client library that lists those devices and keeps
// what the driver sends it. The registry holds each device's LastPath as the service writes it.
#include "ASIO/Common/PellamASIO.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace AsioTest
{
struct FakeDevice
{
    uint32_t inputs = 4;
    uint32_t outputs = 2;
    std::vector<uint32_t> rates{44100, 48000, 96000};
    uint32_t rateIndex = 1;
    uint32_t rateToken = 7;
    uint32_t bufferSize = 256;
    uint32_t driverMajor = 7;
    uint32_t build = 3502;
    LatenciesData latencies{300, 310};
    BufferSizeLimitsData limits{16, 2048, 256, 16};
    ClockSourceListData clocks{};
    uint32_t streamStatus = 0;
    bool opens = true;
    bool countsFrames = false; // answers SamplePosition with `position`
    uint64_t position = 0;
};

// What a test host sees of a request.
struct SentRequest
{
    std::string path;
    GUID set;
    ULONG id;
    PropertyKind kind;
    std::vector<uint8_t> data;
};

class FakeFilterPort : public IControlFilterPort
{
public:
    FakeFilterPort();

    std::map<std::string, FakeDevice> devices; // by path
    // (set, id) pairs refused on every device.
    std::set<std::pair<uint32_t, ULONG>> refused;
    // Called (outside the port's lock) for every request before it is answered.
    std::function<void(const std::string& path, const PropertyRequest&)> onRequest;

    HANDLE Open(const char* path) override;
    bool Request(HANDLE filter, const PropertyRequest& request) override;
    void Close(HANDLE filter) override;

    void Refuse(const GUID& set, ULONG id) { refused.insert({set.Data1, id}); }
    std::vector<SentRequest> Sent(const GUID& set, ULONG id);
    size_t OpenHandles();
    bool IsOpen(const std::string& path);
    // The notify event the device at `path` was given last.
    HANDLE NotifyEventOf(const std::string& path);
    // The half events of the last StreamStart and the notify event of the last registration.
    HANDLE halfEvents[2] = {};
    HANDLE notifyEvent = nullptr;

private:
    std::recursive_mutex mLock;
    std::map<HANDLE, std::string> mOpen;
    std::map<std::string, HANDLE> mNotifyEvents; // by path
    std::vector<SentRequest> mSent;
    intptr_t mNext = 100;
};

// A client library with devices 1..n at paths "dev1", ...; a device whose path is empty
// has no LastPath in the registry.
class FakeLibrary
{
public:
    // Writes each LastPath into the registry.
    explicit FakeLibrary(std::vector<std::string> paths);

    struct Sent
    {
        int deviceNumber;
        int32_t id;
        VX::Variant value;
    };
    std::vector<Sent> Sends(int32_t id);
    // Delivers a parameter list to the driver object the way the library's reader thread does.
    void Deliver(int deviceNumber, int32_t id, const VX::Variant& value);
    int Connections();

    PellamASIO::Services Services(IControlFilterPort* port);

private:
    class Binding;
    std::mutex mLock;
    std::vector<std::string> mPaths;
    std::vector<Sent> mSent;
    std::map<int, std::pair<ZVDK_ParamCallback, void*>> mConnected;
};

VX::Variant DeviceNumber(int number);

// The driver object as a host holds it: through IASIO, released at the end.
struct Driver
{
    explicit Driver(const PellamASIO::Services& services);
    ~Driver();
    IASIO* operator->() const { return asio; }
    void Release();
    IASIO* asio = nullptr;
};
}
