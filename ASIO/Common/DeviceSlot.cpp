/*
 * Keeps one device's filter handle in a shared, counted holder and sends property requests through
 * it. Open and Close swap the holder under mFilterLock, while Send works on a copy with no lock
 * held, so a slow request does not hold up a close. Bind has to come before Open, which fails
 * without a port.
 */
#include "ASIO/Common/DeviceSlot.h"

#include "Platform/Core/DebugOutput.h"

#include <algorithm>
#include <cstdio>

DeviceSlot::~DeviceSlot()
{
    Close();
}

void DeviceSlot::Bind(IControlFilterPort* port, std::unique_ptr<VX::TesslinkInterface> binding)
{
    mPort = port;
    mBinding = std::move(binding);
}

bool DeviceSlot::Open()
{
    // The old handle goes first, so a failed open leaves the slot with none instead of the earlier
    // one.
    Close();
    if (!mPort || path.empty())
        return false;
    HANDLE handle = mPort->Open(path.c_str());
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    auto filter = std::make_shared<Filter>(mPort, handle);
    std::lock_guard<std::mutex> guard(mFilterLock);
    mFilter = std::move(filter);
    return true;
}

void DeviceSlot::Close()
{
    // Declared outside the guarded block so that, when this is the last reference, the port's
    // Close runs after mFilterLock is released.
    std::shared_ptr<Filter> closing;
    {
        std::lock_guard<std::mutex> guard(mFilterLock);
        closing = std::move(mFilter);
    }
    // Closed here unless a request in flight still holds it.
}

std::shared_ptr<DeviceSlot::Filter> DeviceSlot::Held() const
{
    std::lock_guard<std::mutex> guard(mFilterLock);
    return mFilter;
}

bool DeviceSlot::Send(const PropertyRequest& request)
{
    std::shared_ptr<Filter> filter = Held();
    if (!filter)
        return false;
    bool sent = filter->port->Request(filter->handle, request);
    // A handle closed or replaced under the request: its answer no longer stands.
    return sent && Held() == filter;
}

bool DeviceSlot::Request(const GUID& set, ULONG id, PropertyKind kind, void* data, ULONG size)
{
    return Send(PropertyRequest{&set, id, kind, data, size});
}

bool DeviceSlot::RequestIndexed(const GUID& set, ULONG id, ULONG index, void* data, ULONG size)
{
    return Send(PropertyRequest{&set, id, PropertyKind::Get, data, size, true, index});
}

bool DeviceSlot::ReadDeviceInfo()
{
    DeviceInfoData info{};
    // Zeroed before the request, so a failed read leaves no counts from an earlier one.
    inputs = outputs = 0;
    if (!Get(DevicePropertySet::Guid, DevicePropertySet::DeviceInfo, info))
        return false;
    inputs = std::min(info.InputChannels, MaxStreamingChannels);
    outputs = std::min(info.OutputChannels, MaxStreamingChannels);
    if (inputs != info.InputChannels || outputs != info.OutputChannels)
    {
        char text[160];
        std::snprintf(text, sizeof text,
                      "Tessasio: the device reports %u inputs and %u outputs; streaming the first %u and %u\n",
                      info.InputChannels, info.OutputChannels, inputs, outputs);
        OutputDebugStringA(text);
    }
    return true;
}
