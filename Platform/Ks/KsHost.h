#pragma once
// The side of the kernel-streaming library that the device host (playing the I/O and Plug and
// Play managers) and the tests call: loading a driver, a device's Plug and Play and power
// life, opening and closing filters, and the reports of device interfaces.
#include "Platform/Ks/Ks.h"
#include "Platform/Kernel/UserProcess.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// An open of a filter factory without a program behind it (the host's own, tests): the filter
// is created and the descriptor's Create dispatch runs under its control mutex. Close runs
// Close and frees it; a filter still open when its device is removed is closed with it (and
// must not be closed again).
NTSTATUS KsOpenFilter(PKSFILTERFACTORY factory, PKSFILTER* filter);
NTSTATUS KsCloseFilter(PKSFILTER filter);

// Programs' handles and requests: the I/O manager's part, which the device interfaces' sockets
// (and in-process tests) drive. A program's handle on a filter is a file object of its own.
struct KsUserFile;

// A program's DeviceIoControl as the I/O manager hands it over: the library's copies of the
// caller's buffers, and where the caller has them (its own addresses, as numbers).
class KsUserRequest
{
public:
    virtual ~KsUserRequest() = default;
    ULONG ControlCode = 0;
    std::vector<BYTE> Input;
    std::vector<BYTE> Output; // the caller's output; the driver's answer lands here
    ULONG64 InputAddress = 0;
    ULONG64 OutputAddress = 0;
    // Runs once, when the request completes: before KsSubmitUserRequest returns, or later for
    // a request the driver keeps pending, on the thread that completes it (at up to
    // DISPATCH_LEVEL: it must not block). `information` bytes of Output are the answer; for
    // STATUS_BUFFER_OVERFLOW it is the size the driver asks for.
    virtual void Completed(NTSTATUS status, ULONG_PTR information) = 0;
};

// Opens a filter for a program, as CreateFileW on the factory's interface does.
NTSTATUS KsOpenUserFile(PKSFILTERFACTORY factory, KsUserFile** file);
// The same by interface path; STATUS_OBJECT_NAME_NOT_FOUND when no started device offers it.
NTSTATUS KsOpenInterface(const std::string& path, KsUserFile** file);
// The filter the handle opened; null once its device's removal closed it.
PKSFILTER KsUserFileFilter(KsUserFile* file);
// Runs a program's request on the handle's filter in the calling thread, with the program
// attached (KernelUserProcess) while the driver handles it. Answers the request's status, or
// STATUS_PENDING when the driver keeps it; STATUS_DEVICE_NOT_CONNECTED once the device's
// removal closed the filter. PASSIVE_LEVEL; one handle's requests may run on several threads.
NTSTATUS KsSubmitUserRequest(KsUserFile* file, std::shared_ptr<KsUserRequest> request, KernelUserProcess* process);
// The handle's cleanup and close: what the driver holds of it is cancelled, its events are
// disabled, the filter closes (unless its device's removal closed it) and the file is freed.
// No request of the handle may still be submitted.
void KsCloseUserFile(KsUserFile* file);
// Stops serving the device interfaces' sockets and closes every program's handle, waiting for
// their threads; the device host calls it before it removes its devices and ends.
void KsHostCloseUserHandles();

// Pins, as a program's handle on a pin drives them (in the host's own process).
// Opens pin `connect->PinId` of the filter with the format that follows `connect` (length:
// both together). The pin must be one a program can connect to, with a free instance, and the
// format must match one of its ranges; the driver's SetDataFormat and Create dispatch then run
// under the filter's control mutex.
NTSTATUS KsOpenPin(PKSFILTER filter, const KSPIN_CONNECT* connect, ULONG length, PKSPIN* pin);
// Steps the pin down to STOP (the driver cannot refuse), runs its Close dispatch, deletes the
// clones the driver still holds and completes what is left in its queue.
void KsClosePin(PKSPIN pin);
// KSPROPERTY_CONNECTION_STATE SET: one step at a time towards `state`; the first step the
// driver refuses ends the change with its status. Reaching STOP flushes the queue.
NTSTATUS KsPinSetState(PKSPIN pin, KSSTATE state);
// The reset a program asks for: the driver's Reset dispatch, then the queue is flushed.
void KsPinReset(PKSPIN pin);
// A property request on the pin's handle: the library's KSPROPSETID_Connection items, else the
// pin's automation table, checked as for filters. *information: bytes answered, or the size
// asked for with STATUS_BUFFER_OVERFLOW.
NTSTATUS KsPinProperty(PKSPIN pin, const void* property, ULONG propertyLength, void* data, ULONG dataLength,
                       ULONG_PTR* information);

// A frame a program hands a pin (a read or write of its stream): Header.Data points at the
// program's buffer, which stays valid until Completed. For data flowing in, DataUsed bytes are
// to be played; for data flowing out the driver fills up to FrameExtent and sets DataUsed.
class KsFrame
{
public:
    virtual ~KsFrame() = default;
    KSSTREAM_HEADER Header{};
    // Runs once, when the frame completes, on the thread that completed it (up to
    // DISPATCH_LEVEL: it must not block). Header holds what the driver left in it.
    virtual void Completed(NTSTATUS status) = 0;
};
// Queues the frame: STATUS_PENDING, and processing is attempted unless the pin asked not to
// be. Refused (and not completed) with STATUS_INVALID_DEVICE_STATE in STOP,
// STATUS_DEVICE_NOT_CONNECTED once the device was removed, STATUS_INVALID_BUFFER_SIZE for a
// header whose sizes disagree.
NTSTATUS KsPinSubmitFrame(PKSPIN pin, std::shared_ptr<KsFrame> frame);
// The frames the pin holds, completed or not yet.
size_t KsPinQueuedFrames(PKSPIN pin);

// A clock a program can make a pin's master clock: it runs with the kernel's interrupt time
// from its creation. Referenced once for the caller.
PIKSREFERENCECLOCK KsHostCreateClock();
// Makes `clock` (null: none) the pin's master clock; the pin holds a reference of its own.
void KsPinSetMasterClock(PKSPIN pin, PIKSREFERENCECLOCK clock);

// A program's handle on a pin it opened through its filter handle.
struct KsUserPin;
// Opens a pin for the program on the filter its handle opened (`connect` and the format behind
// it, `length` bytes, as KsOpenPin takes them); STATUS_DEVICE_NOT_CONNECTED once the filter is
// closed. PASSIVE_LEVEL.
NTSTATUS KsOpenUserPin(KsUserFile* filter, const void* connect, ULONG length, KsUserPin** pin);
// A program's request on its pin handle, run as KsSubmitUserRequest runs those on filters:
// IOCTL_KS_PROPERTY (KsPinProperty), IOCTL_KS_WRITE_STREAM and IOCTL_KS_READ_STREAM (one frame,
// its data locked in the program's memory while the pin holds it), IOCTL_KS_RESET_STATE.
// STATUS_DEVICE_NOT_CONNECTED once the pin was closed with its filter.
NTSTATUS KsSubmitPinRequest(KsUserPin* pin, std::shared_ptr<KsUserRequest> request, KernelUserProcess* process);
// Whether the pin or its filter is closing (its device's removal, say): what a request of the
// handle still waits for is given up. PASSIVE_LEVEL.
bool KsUserPinClosing(KsUserPin* pin);
// Closes the pin (unless its filter's close took it) and frees the handle.
void KsCloseUserPin(KsUserPin* pin);
// The frames a program's pin handle may have queued at once: each keeps a range of the
// program's memory locked (a mapping of the host's), so a handle that queues without end is
// refused past this (STATUS_INSUFFICIENT_RESOURCES).
constexpr size_t kMostQueuedFrames = 256;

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
