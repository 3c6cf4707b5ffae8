#pragma once
// The device host's part of the Plug and Play manager: it loads one driver and takes each
// plugged device through Add and Start, and each unplugged one through surprise removal and
// Remove. Every device is a simulated pedal on the host's USB bus, the function's lower device.
// Runs on the host's main thread (PASSIVE_LEVEL).
#include "Platform/Ks/KsHost.h"
#include "Simulator/SimulatedPedal.h"
#include "Platform/Usb/UsbBus.h"

#include <map>
#include <memory>
#include <string>

class DeviceTree
{
public:
    DeviceTree() = default;
    DeviceTree(const DeviceTree&) = delete;
    DeviceTree& operator=(const DeviceTree&) = delete;
    ~DeviceTree();

    // Loads the driver library (dlopen) and calls its DriverEntry.
    bool LoadDriver(const std::string& library, std::string* error);
    // Plugs a pedal of `pedal`'s making (its USB ids and serial those of `identity`) into the
    // bus, then adds and starts its device; on failure nothing of it is left. The instance
    // path names it.
    NTSTATUS Plug(const KsDeviceIdentity& identity, const PedalIdentity& pedal, std::string* instancePath);
    // The pedal is pulled: it leaves the bus, then surprise removal and Remove. False when no
    // such device is plugged.
    bool Unplug(const std::string& instancePath);
    // Plug and Play moves a plugged device's resources (a rebalance): query stop, stop, and start
    // again. STATUS_NO_SUCH_DEVICE when no such device is plugged, else the start's status.
    NTSTATUS Rebalance(const std::string& instancePath);
    // The machine sleeps (the device goes to D3) or wakes (back to D0).
    NTSTATUS SetPower(const std::string& instancePath, bool on);
    // The pedal of a plugged device; null when there is none.
    SimulatedPedal* Pedal(const std::string& instancePath);
    // Orderly removal of every device (query, then Remove) and unloading of the driver.
    void Shutdown();

private:
    struct Plugged
    {
        PKSDEVICE Device;
        std::unique_ptr<SimulatedPedal> Pedal;
        PDEVICE_OBJECT Physical;
    };
    void Remove(Plugged& plugged, bool surprise);

    void* mLibrary = nullptr;
    PDRIVER_OBJECT mDriver = nullptr;
    std::unique_ptr<UsbBus> mBus; // made at the first plug
    std::map<std::string, Plugged> mDevices;
};
