#include "ASIO/Common/DeviceSlot.h"

#include "Platform/Core/DebugOutput.h"

#include <algorithm>
#include <cstdio>
#include <thread>

DeviceSlot::~DeviceSlot()
{
    DropOwnerReference();
}

void DeviceSlot::Bind(IControlFilterPort* port, std::unique_ptr<VX::TesslinkInterface> binding)
{
    mPort = port;
    mBinding = std::move(binding);
}

bool DeviceSlot::Open()
{
    DropOwnerReference();
    if (!mPort || path.empty())
        return false;
    HANDLE handle = mPort->Open(path.c_str());
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    // A request still in flight on the previous handle closes that one when it returns; the
    // new handle starts its count only after it.
    while (mUseCount.load() != 0)
        std::this_thread::yield();
    mHandle.store(handle);
    mUseCount.store(1);
    return true;
}

void DeviceSlot::DropOwnerReference()
{
    // Only a count above zero belongs to an open handle; a closed slot has nothing to drop.
    LONG count = mUseCount.load();
    while (count > 0 && !mUseCount.compare_exchange_weak(count, count - 1))
    {
    }
    if (count == 1)
        Release(mHandle.load());
}

void DeviceSlot::Release(HANDLE handle)
{
    // The slot may already hold a newer handle; only this one goes.
    HANDLE held = handle;
    mHandle.compare_exchange_strong(held, INVALID_HANDLE_VALUE);
    if (handle != INVALID_HANDLE_VALUE && mPort)
        mPort->Close(handle);
}

bool DeviceSlot::Send(const PropertyRequest& request)
{
    // Join only a handle that is still held: once the count has reached zero the handle is
    // being closed, and must not be used again.
    LONG count = mUseCount.load();
    do
    {
        if (count <= 0)
            return false;
    } while (!mUseCount.compare_exchange_weak(count, count + 1));
    HANDLE handle = mHandle.load();
    bool sent = mPort->Request(handle, request);
    if (--mUseCount == 0)
    {
        Release(handle);
        return false;
    }
    return sent;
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
