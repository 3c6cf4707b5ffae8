#pragma once
// One device the ASIO driver drives: its control filter's handle, what the filter told about
// the device, its path and identifier, and its client-library binding. The slot holds the
// handle while it is open; each request in flight holds it too, so a close (or a reopen)
// takes effect for new requests at once, and the handle itself goes when the last request
// on it returns. A request that ends on a handle the slot no longer holds has failed.
#include "ASIO/Common/ControlFilterPort.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/TesslinkInterface.h"
#include "Streaming/Interface/PrivatePropertySets.h"
#include "ZIZizuzorir/Utilities/Storage/Variant.h"

#include <memory>
#include <mutex>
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

    // Opens the slot's path in place of the handle it may still hold (let go of as Close does).
    bool Open();
    // Lets go of the slot's handle: it closes now, or when the last request on it returns.
    // Nothing happens when the slot holds none.
    void Close();
    bool HasHandle() const { return Held() != nullptr; }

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

    // Under the driver object's lock (set while it is made, for the path and identifier).
    bool present = false;
    uint32_t inputs = 0; // channels taken into the driver's tables
    uint32_t outputs = 0;
    std::string path;       // the control filter's interface path (LastPath)
    VX::Variant identifier; // the device as the client library names it
    bool connected = false; // the client library delivers this device's values to the driver

private:
    // One opened control filter, closed when its last holder lets go.
    struct Filter
    {
        Filter(IControlFilterPort* port, HANDLE handle) : port(port), handle(handle) {}
        ~Filter() { port->Close(handle); }
        Filter(const Filter&) = delete;
        Filter& operator=(const Filter&) = delete;
        IControlFilterPort* const port;
        const HANDLE handle;
    };

    std::shared_ptr<Filter> Held() const;
    bool Send(const PropertyRequest& request);

    IControlFilterPort* mPort = nullptr;
    std::unique_ptr<VX::TesslinkInterface> mBinding;
    mutable std::mutex mFilterLock; // held only to copy or replace the pointer
    std::shared_ptr<Filter> mFilter;
};
