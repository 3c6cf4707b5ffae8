/*
 * Answers the driver's property requests from an in-memory device model and plays the client
 * library that announces those devices to it. A request is traced from its handle to the path it
 * was opened with, recorded, shown to the test's hook, checked against the refusals and then
 * answered from the model. On the library side a device is a number, and the instance key made
 * from that number names the registry record whose LastPath matches a path in the port. Deliver
 * runs the other way, through the callback left at connect time. Locks guard the records because
 * the driver calls in from its own threads while a test reads them.
 */
#include "tests/ASIO/Common/FakeDevices.h"

#include "ASIO/Common/DriverIdentity.h"
#include "Tesslink/Common/DriverKey.h"
#include "Tesslink/Common/HexText.h"
#include "ZIZizuzorir/System/RegistryKey.h"
#include "ZIZizuzorir/Utilities/Storage/ParamLists.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace AsioTest
{
namespace
{
// The number goes into the last byte of an otherwise zero key, so device 2 ends in 02. Only the
// low eight bits are kept, which tells numbers up to 255 apart. The registry records and
// GetDeviceInfo both use this, and must agree for a device's record to be found.
GUID InstanceKey(int number)
{
    GUID key{};
    reinterpret_cast<uint8_t*>(&key)[15] = static_cast<uint8_t>(number);
    return key;
}

// Fails without writing when the caller's buffer is too small; in a larger one the bytes past the
// value stay as they were. T has to be trivially copyable, since its bytes are copied raw.
template <class T>
bool Answer(const PropertyRequest& request, const T& value)
{
    if (request.size < sizeof value)
        return false;
    std::memcpy(request.data, &value, sizeof value);
    return true;
}

// Copies at most four bytes over a zero, so a shorter request leaves the remaining bytes zero and
// an empty one reads as 0.
uint32_t U32(const PropertyRequest& request)
{
    uint32_t value = 0;
    std::memcpy(&value, request.data, std::min<size_t>(4, request.size));
    return value;
}

bool Is(const PropertyRequest& request, const GUID& set, ULONG id)
{
    return *request.set == set && request.id == id;
}
}

FakeFilterPort::FakeFilterPort() {}

HANDLE FakeFilterPort::Open(const char* path)
{
    std::lock_guard<std::recursive_mutex> hold(mLock);
    auto device = devices.find(path);
    if (device == devices.end() || !device->second.opens)
        return INVALID_HANDLE_VALUE;
    // Handles are plain counter values, not kernel objects, and are not reused. Opening one path
    // twice gives two handles that each need a Close, and a stale handle stays recognisable.
    HANDLE handle = reinterpret_cast<HANDLE>(mNext++);
    mOpen[handle] = path;
    return handle;
}

void FakeFilterPort::Close(HANDLE filter)
{
    std::lock_guard<std::recursive_mutex> hold(mLock);
    // erase counts what it removed: 1 for an open handle, 0 for a second close, which fails the
    // test but lets it run on.
    EXPECT_EQ(mOpen.erase(filter), 1u) << "closed twice or never opened";
}

size_t FakeFilterPort::OpenHandles()
{
    std::lock_guard<std::recursive_mutex> hold(mLock);
    return mOpen.size();
}

bool FakeFilterPort::IsOpen(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> hold(mLock);
    return std::any_of(mOpen.begin(), mOpen.end(), [&](const auto& open) { return open.second == path; });
}

HANDLE FakeFilterPort::NotifyEventOf(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> hold(mLock);
    auto found = mNotifyEvents.find(path);
    return found == mNotifyEvents.end() ? nullptr : found->second;
}

// Returns copies in order of arrival, so a test can read them while the driver goes on sending.
std::vector<SentRequest> FakeFilterPort::Sent(const GUID& set, ULONG id)
{
    std::lock_guard<std::recursive_mutex> hold(mLock);
    std::vector<SentRequest> found;
    for (const SentRequest& sent : mSent)
        if (sent.set == set && sent.id == id)
            found.push_back(sent);
    return found;
}

bool FakeFilterPort::Request(HANDLE filter, const PropertyRequest& request)
{
    std::string path;
    {
        std::lock_guard<std::recursive_mutex> hold(mLock);
        auto open = mOpen.find(filter);
        EXPECT_NE(open, mOpen.end()) << "a request on a closed handle";
        if (open == mOpen.end())
            return false;
        path = open->second;
        const auto* bytes = static_cast<const uint8_t*>(request.data);
        // Recorded before the hook and the refusal check, so Sent also lists requests that fail
        // later. For a Get these are the buffer's bytes before the answer; null data is kept as an
        // empty vector.
        mSent.push_back({path, *request.set, request.id, request.kind,
                         std::vector<uint8_t>(bytes, bytes + (bytes ? request.size : 0))});
    }
    // The lock is released here so that a hook which waits does not hold up other threads'
    // requests. The model and the refusals are read afterwards, so what the hook changes in them
    // already counts for this request.
    if (onRequest)
        onRequest(path, request);
    std::lock_guard<std::recursive_mutex> hold(mLock);
    if (refused.count({request.set->Data1, request.id}))
        return false;
    // A reference into the map, so the rate, buffer size and status set below carry over to later
    // requests.
    FakeDevice& d = devices[path];
    bool get = request.kind == PropertyKind::Get;
    using D = DevicePropertySet::Id;
    using S = StreamingPropertySet::Id;
    const GUID& device = DevicePropertySet::Guid;
    const GUID& streaming = StreamingPropertySet::Guid;
    if (Is(request, device, D::DeviceInfo))
    {
        DeviceInfoData info{};
        info.InputChannels = d.inputs;
        info.OutputChannels = d.outputs;
        return Answer(request, info);
    }
    if (Is(request, device, D::VersionInfo))
        return Answer(request, VersionInfoData{{d.driverMajor, 0, 0, d.build}, 0, {1, 2, 0, 0}});
    if (Is(request, device, D::SampleRate))
    {
        // With the default rates, 96000 selects index 2, while 88200 is refused and leaves the
        // index as it was.
        auto rate = std::find(d.rates.begin(), d.rates.end(), U32(request));
        if (rate == d.rates.end())
            return false;
        d.rateIndex = static_cast<uint32_t>(rate - d.rates.begin());
        return true;
    }
    if (Is(request, device, D::BufferSize))
    {
        if (get)
            return Answer(request, d.bufferSize);
        d.bufferSize = U32(request);
        return true;
    }
    if (Is(request, device, D::NotifyEventRegister))
    {
        // Kept twice: by path for NotifyEventOf, and as the latest registration of whichever
        // device.
        notifyEvent = mNotifyEvents[path] = static_cast<const EventRegistrationData*>(request.data)->Event;
        return true;
    }
    if (Is(request, device, D::SampleRateInfo))
        return Answer(request, SampleRateInfoData{d.rateToken, static_cast<uint32_t>(d.rates.size()), d.rateIndex, 0});
    if (Is(request, device, D::SampleRateItem))
    {
        if (request.index >= d.rates.size())
            return false;
        return Answer(request, SampleRateItemData{d.rateToken, request.index, d.rates[request.index]});
    }
    if (Is(request, streaming, S::ClockSourceList))
    {
        if (get)
            return Answer(request, d.clocks);
        // Selecting a clock works only for an index below the count: with one clock, 0 is accepted
        // and 1 refused.
        return static_cast<const ClockSourceListData*>(request.data)->Entries[0].Index <
               static_cast<int32_t>(d.clocks.Count);
    }
    if (Is(request, streaming, S::StreamStart))
    {
        auto* events = static_cast<const StreamStartData*>(request.data);
        // The order is crossed: slot 0 holds the event for half one, slot 1 the event for half
        // zero. A test that signals slot 1 therefore reports half zero as done.
        halfEvents[0] = events->HalfOneDone;
        halfEvents[1] = events->HalfZeroDone;
        return true;
    }
    // A pending status makes this fail until a StreamStatus request has fetched it, which resets
    // it to 0.
    if (Is(request, streaming, S::OutputReady))
        return d.streamStatus == 0;
    if (Is(request, streaming, S::StreamStatus))
    {
        uint32_t status = d.streamStatus;
        d.streamStatus = 0;
        return Answer(request, status);
    }
    if (Is(request, streaming, S::SamplePosition))
        return d.countsFrames && Answer(request, SamplePositionData{d.position, 0});
    if (Is(request, streaming, S::Latencies))
        return Answer(request, d.latencies);
    if (Is(request, streaming, S::BufferSizeLimits))
        return Answer(request, d.limits);
    if (Is(request, streaming, S::SampleRateCheck))
        return std::find(d.rates.begin(), d.rates.end(), U32(request)) != d.rates.end();
    if (Is(request, streaming, S::InputChannelInfo) || Is(request, streaming, S::OutputChannelInfo))
    {
        bool input = request.id == S::InputChannelInfo;
        // Inputs and outputs are numbered separately, each from 0. Input index 2 is named "In 3"
        // and falls in group 1; the zeroed info supplies the name's terminator.
        if (request.index >= (input ? d.inputs : d.outputs))
            return false;
        ChannelInfoData info{};
        std::string name = std::string(input ? "In " : "Out ") + std::to_string(request.index + 1);
        for (size_t i = 0; i < name.size(); ++i)
            info.Name[i] = static_cast<WCHAR>(name[i]);
        info.Group = request.index / 2;
        return Answer(request, info);
    }
    // A request matched by no case above succeeds with its data untouched.
    return true;
}

VX::Variant DeviceNumber(int number)
{
    return VX::Variant(number);
}

// Loads nothing: every call is answered here.
class FakeLibrary::Binding : public VX::TesslinkInterface
{
public:
    explicit Binding(FakeLibrary& library) : TesslinkInterface(VX::StringW()), mLibrary(library) {}

    int32_t FindDevices(const GUID*, uint32_t, VX::Variant* outList) override
    {
        std::vector<VX::Variant> items;
        // Device numbers start at 1, so mPaths[0] is device 1. Devices with an empty path are
        // listed too.
        for (size_t i = 0; i < mLibrary.mPaths.size(); ++i)
            items.push_back(DeviceNumber(static_cast<int>(i + 1)));
        outList->SetArray(items.data(), static_cast<uint32_t>(items.size()));
        return 0;
    }
    int32_t ConnectDevice(const VX::Variant* device, ZVDK_ParamCallback callback, void* context) override
    {
        std::lock_guard<std::mutex> hold(mLibrary.mLock);
        // Connecting a number again replaces its callback, so Connections counts devices, not
        // calls.
        mLibrary.mConnected[device->GetInt32()] = {callback, context};
        return 0;
    }
    int32_t DisconnectDevice(const VX::Variant* device) override
    {
        std::lock_guard<std::mutex> hold(mLibrary.mLock);
        return mLibrary.mConnected.erase(device->GetInt32()) ? 0 : -2;
    }
    int32_t GetDeviceInfo(const VX::Variant* device, ZVDK_DeviceInfo* info, int32_t) override
    {
        *info = ZVDK_DeviceInfo{};
        info->ProductKey = Tesslink::ProductKey(Tesslink::kProductVendorId, Tesslink::kProductProductId);
        info->InstanceKey = InstanceKey(device->GetInt32());
        return 0;
    }
    int32_t SetParamValue(const VX::Variant* device, const VX::ParamDescriptor* descriptor,
                          const VX::Variant* value) override
    {
        std::lock_guard<std::mutex> hold(mLibrary.mLock);
        mLibrary.mSent.push_back({device->GetInt32(), descriptor->id, *value});
        return 0;
    }

private:
    // Bindings share the library's state through this reference, so the library must outlive them.
    FakeLibrary& mLibrary;
};

FakeLibrary::FakeLibrary(std::vector<std::string> paths) : mPaths(std::move(paths))
{
    GUID product = Tesslink::ProductKey(Tesslink::kProductVendorId, Tesslink::kProductProductId);
    for (size_t i = 0; i < mPaths.size(); ++i)
    {
        // Skipping keeps the numbering: for {"", "b"} the one record written belongs to device 2.
        if (mPaths[i].empty())
            continue;
        GUID instance = InstanceKey(static_cast<int>(i + 1));
        VX::StringW keyPath(Tesslink::kDriverKeyPath);
        keyPath += u"\\";
        keyPath += VX::StringW(VX::BytesToHex32(&product).GetString());
        keyPath += u"\\Instances\\";
        keyPath += VX::StringW(VX::BytesToHex32(&instance).GetString());
        VX::LRegistryKey key(VX::LRegistryKey::LocalMachine, keyPath, 0);
        VX::Variant path;
        path.SetString(mPaths[i].c_str());
        EXPECT_EQ(key.SetValue(VX::StringW(u"LastPath"), path), S_OK);
    }
}

std::vector<FakeLibrary::Sent> FakeLibrary::Sends(int32_t id)
{
    std::lock_guard<std::mutex> hold(mLock);
    std::vector<Sent> found;
    for (const Sent& sent : mSent)
        if (sent.id == id)
            found.push_back(sent);
    return found;
}

int FakeLibrary::Connections()
{
    std::lock_guard<std::mutex> hold(mLock);
    return static_cast<int>(mConnected.size());
}

void FakeLibrary::Deliver(int deviceNumber, int32_t id, const VX::Variant& value)
{
    std::pair<ZVDK_ParamCallback, void*> target;
    {
        std::lock_guard<std::mutex> hold(mLock);
        // Throws std::out_of_range if the device is not connected. The target is copied out so
        // that the callback runs unlocked: it may call SetParamValue or DisconnectDevice, which
        // take this same non-recursive mutex.
        target = mConnected.at(deviceNumber);
    }
    VX::ParamValues values;
    values.SetParamValue(VX::ParamDescriptor{id, VX::Variant()}, value);
    VX::Variant device = DeviceNumber(deviceNumber);
    target.first(target.second, &device, &values);
}

PellamASIO::Services FakeLibrary::Services(IControlFilterPort* port)
{
    // Each call of the factory makes a new Binding and ignores its argument.
    return {port, [this](const std::string&) { return std::unique_ptr<VX::TesslinkInterface>(new Binding(*this)); }};
}

Driver::Driver(const PellamASIO::Services& services)
{
    auto* object = new PellamASIO(nullptr, services);
    EXPECT_EQ(object->NonDelegatingQueryInterface(CLSID_PellamASIO, reinterpret_cast<void**>(&asio)), S_OK);
    // The interface is queried first, so that asio already holds the object when this reference is
    // given up.
    object->NonDelegatingRelease();
}

Driver::~Driver()
{
    Release();
}

void Driver::Release()
{
    // The null check lets a test release the driver early, even from a host callback, and the
    // destructor still run afterwards.
    if (asio)
        asio->Release();
    asio = nullptr;
}
}
