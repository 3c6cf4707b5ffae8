#pragma once
// The side of the kernel-streaming library that the device host (playing the I/O and Plug and
// Play managers) and the tests call: loading a driver, a device's Plug and Play and power
// life, opening and closing filters, and the reports of device interfaces.
#include "Platform/Ks/Ks.h"

#include <functional>
#include <string>

// A USB device as Plug and Play knows it. InterfaceNumber >= 0 makes it one function of a
// composite device.
struct KsDeviceIdentity
{
    USHORT VendorId = 0;
    USHORT ProductId = 0;
    std::string Serial;
    int InterfaceNumber = -1;
    // The device object of the bus the device hangs on (a UsbBus port): the function's lower
    // device, to which the driver sends its bus requests. Null for a device without a bus.
    PDEVICE_OBJECT BusDevice = nullptr;
};

// "usb#vid_xxxx&pid_xxxx#serial", or "usb#vid_xxxx&pid_xxxx&mi_nn#serial" for a function.
std::string KsDeviceInstancePath(const KsDeviceIdentity& identity);

// Creates the driver object and calls `entry` with the service key path.
NTSTATUS KsHostLoadDriver(PDRIVER_INITIALIZE entry, const std::u16string& registryPath, PDRIVER_OBJECT* driver);
// Calls the driver's unload routine and frees the driver object. Its devices must be gone.
void KsHostUnloadDriver(PDRIVER_OBJECT driver);

// Plug and Play, one request at a time per device, at PASSIVE_LEVEL.
// Add: the library creates the KSDEVICE, calls the Add dispatch and makes the factories of
// the static filter descriptors. On failure nothing is left and *device is null.
NTSTATUS KsPnpAddDevice(PDRIVER_OBJECT driver, const KsDeviceIdentity& identity, PKSDEVICE* device);
// Start then PostStart; once started, the device interfaces of its factories arrive.
NTSTATUS KsPnpStartDevice(PKSDEVICE device);
NTSTATUS KsPnpQueryStopDevice(PKSDEVICE device);
void KsPnpCancelStopDevice(PKSDEVICE device);
// Stop: the dispatch runs, the device is no longer started, its interfaces go.
void KsPnpStopDevice(PKSDEVICE device);
NTSTATUS KsPnpQueryRemoveDevice(PKSDEVICE device);
void KsPnpCancelRemoveDevice(PKSDEVICE device);
// The device is gone: its interfaces go at once, then the SurpriseRemoval dispatch runs.
void KsPnpSurpriseRemoval(PKSDEVICE device);
// Stop when still started, then Remove; filters still open are closed, factories and the
// device's bag freed, and the device deleted.
void KsPnpRemoveDevice(PKSDEVICE device);
NTSTATUS KsPnpQueryCapabilities(PKSDEVICE device, PDEVICE_CAPABILITIES capabilities);
// QueryPower, and SetPower when the query succeeds; the device records its new state.
NTSTATUS KsPnpSetDevicePower(PKSDEVICE device, DEVICE_POWER_STATE state);

// A user-mode open of a filter factory's device interface: the filter is created under its
// control mutex and the descriptor's Create dispatch runs. Close runs Close and frees it.
NTSTATUS KsOpenFilter(PKSFILTERFACTORY factory, PKSFILTER* filter);
NTSTATUS KsCloseFilter(PKSFILTER filter);

// Device interface reports: arrival when a started device's factory has its interfaces on,
// removal when they go off, the device stops or is removed. The observer is called on the
// thread that changed the state, possibly under the device mutex: it must not block.
struct KsInterfaceReport
{
    bool Arrived;
    GUID Category;
    std::string Path;
};
void KsSetInterfaceObserver(std::function<void(const KsInterfaceReport&)> observer);
// The socket, under run/ks/, behind a device interface path.
std::string KsInterfaceSocketName(const std::string& path);
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in lower case.
std::string KsGuidText(const GUID& guid);
