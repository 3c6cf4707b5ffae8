#pragma once
// One device the ASIO driver drives: its control filter's handle with a use count, what the
// filter told about the device, its path and identifier, and its client-library binding.
// The owner holds one count while the handle is open; each request in flight holds another,
// so a close waits for the last request and the handle goes when that request returns.
#include "ASIO/Common/ControlFilterPort.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/TesslinkInterface.h"
#include "Streaming/Interface/PrivatePropertySets.h"
#include "ZIZizuzorir/Utilities/Storage/Variant.h"

#include <atomic>
#include <memory>
#include <string>

class DeviceSlot
{
public:
    DeviceSlot() = default;
    ~DeviceSlot();
    DeviceSlot(const DeviceSlot&) = delete;
    DeviceSlot& operator=(const DeviceSlot&) = delete;

    void Bind(IControlFilterPort* port, std::unique_ptr<VX::TesslinkInterface> binding);
    VX::TesslinkInterface* Binding() const { return mBinding.get(); }

    // Opens the slot's path, replacing a handle it may still hold; the owner's count is 1.
    bool Open();
    // Drops the owner's count: the handle closes now, or when the last request returns.
    void DropOwnerReference();
    bool HasHandle() const { return mUseCount.load() > 0; }

    // Sends a request unless the handle is closed or closing; false when it was not sent or
    // failed, or when it was the last user of a handle being closed.
    bool Request(const GUID& set, ULONG id, PropertyKind kind, void* data, ULONG size);
    bool RequestIndexed(const GUID& set, ULONG id, ULONG index, void* data, ULONG size);
    template <class T>
    bool Get(const GUID& set, ULONG id, T& value)
    {
        return Request(set, id, PropertyKind::Get, &value, sizeof value);
    }
    template <class T>
    bool Set(const GUID& set, ULONG id, T value)
    {
        return Request(set, id, PropertyKind::Set, &value, sizeof value);
    }

    // GETs DeviceInfo; the channel counts are those the driver can stream, at most
    // MaxStreamingChannels per direction.
    bool ReadDeviceInfo();

    bool present = false;
    uint32_t inputs = 0; // channels taken into the driver's tables
    uint32_t outputs = 0;
    std::string path;       // the control filter's interface path (LastPath)
    VX::Variant identifier; // the device as the client library names it
    bool connected = false; // the client library delivers this device's values to the driver

private:
    bool Send(const PropertyRequest& request);
    void Release(HANDLE handle);

    IControlFilterPort* mPort = nullptr;
    std::unique_ptr<VX::TesslinkInterface> mBinding;
    std::atomic<HANDLE> mHandle{INVALID_HANDLE_VALUE};
    std::atomic<LONG> mUseCount{0};
};
