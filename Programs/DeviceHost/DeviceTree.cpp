#include "Programs/DeviceHost/DeviceTree.h"

#include <cstdio>
#include <dlfcn.h>

namespace
{
const std::u16string kServiceKey = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\VarnethTolvarX";
}

DeviceTree::~DeviceTree()
{
    Shutdown();
}

bool DeviceTree::LoadDriver(const std::string& library, std::string* error)
{
    mLibrary = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!mLibrary)
    {
        *error = dlerror();
        return false;
    }
    auto entry = reinterpret_cast<PDRIVER_INITIALIZE>(dlsym(mLibrary, "DriverEntry"));
    if (!entry)
    {
        *error = library + " has no DriverEntry";
        return false;
    }
    NTSTATUS status = KsHostLoadDriver(entry, kServiceKey, &mDriver);
    if (!NT_SUCCESS(status))
    {
        char text[64];
        std::snprintf(text, sizeof text, "DriverEntry failed with 0x%08X", static_cast<unsigned>(status));
        *error = text;
        return false;
    }
    return true;
}

NTSTATUS DeviceTree::Plug(const KsDeviceIdentity& identity, const PedalIdentity& pedal, std::string* instancePath)
{
    *instancePath = KsDeviceInstancePath(identity);
    if (!mDriver)
        return STATUS_DEVICE_NOT_READY;
    if (mDevices.count(*instancePath))
        return STATUS_INVALID_DEVICE_STATE;
    if (!mBus)
        mBus = std::make_unique<UsbBus>();
    Plugged plugged{};
    PedalIdentity made = pedal;
    made.VendorId = identity.VendorId;
    made.ProductId = identity.ProductId;
    made.Serial = identity.Serial;
    plugged.Pedal = std::make_unique<SimulatedPedal>(made);
    plugged.Physical = mBus->Plug(plugged.Pedal.get());
    KsDeviceIdentity onBus = identity;
    onBus.BusDevice = plugged.Physical;
    NTSTATUS status = KsPnpAddDevice(mDriver, onBus, &plugged.Device);
    if (NT_SUCCESS(status))
    {
        status = KsPnpStartDevice(plugged.Device);
        if (!NT_SUCCESS(status))
            KsPnpRemoveDevice(plugged.Device);
    }
    if (!NT_SUCCESS(status))
    {
        mBus->Remove(plugged.Physical);
        return status;
    }
    mDevices[*instancePath] = std::move(plugged);
    return status;
}

void DeviceTree::Remove(Plugged& plugged, bool surprise)
{
    if (surprise)
    {
        mBus->Disconnect(plugged.Physical);
        KsPnpSurpriseRemoval(plugged.Device);
    }
    else
    {
        KsPnpQueryRemoveDevice(plugged.Device);
    }
    KsPnpRemoveDevice(plugged.Device);
    mBus->Remove(plugged.Physical);
}

bool DeviceTree::Unplug(const std::string& instancePath)
{
    auto found = mDevices.find(instancePath);
    if (found == mDevices.end())
        return false;
    Plugged plugged = std::move(found->second);
    mDevices.erase(found);
    Remove(plugged, /*surprise*/ true);
    return true;
}

NTSTATUS DeviceTree::Rebalance(const std::string& instancePath)
{
    auto found = mDevices.find(instancePath);
    if (found == mDevices.end())
        return STATUS_NO_SUCH_DEVICE;
    PKSDEVICE device = found->second.Device;
    NTSTATUS status = KsPnpQueryStopDevice(device);
    if (!NT_SUCCESS(status))
    {
        KsPnpCancelStopDevice(device);
        return status;
    }
    KsPnpStopDevice(device);
    return KsPnpStartDevice(device);
}

NTSTATUS DeviceTree::SetPower(const std::string& instancePath, bool on)
{
    auto found = mDevices.find(instancePath);
    if (found == mDevices.end())
        return STATUS_NO_SUCH_DEVICE;
    return KsPnpSetDevicePower(found->second.Device, on ? PowerDeviceD0 : PowerDeviceD3);
}

SimulatedPedal* DeviceTree::Pedal(const std::string& instancePath)
{
    auto found = mDevices.find(instancePath);
    return found == mDevices.end() ? nullptr : found->second.Pedal.get();
}

void DeviceTree::Shutdown()
{
    for (auto& [path, plugged] : mDevices)
        Remove(plugged, /*surprise*/ false);
    mDevices.clear();
    mBus.reset();
    if (mDriver)
        KsHostUnloadDriver(mDriver);
    mDriver = nullptr;
    // The library stays mapped: threads of the host may still return through its code.
}
