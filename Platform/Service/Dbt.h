#pragma once
// Device notifications of a service: RegisterDeviceNotificationW subscribes to the device
// host's arrival and removal reports of one device-interface class (its control socket's
// "subscribe" request); each report reaches the service's control handler, on its dispatcher's
// thread, as SERVICE_CONTROL_DEVICEEVENT with DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE
// and a DEV_BROADCAST_DEVICEINTERFACE_W holding the class and the interface path.
#include "Platform/Base/WinDef.h"
#include "Platform/Core/Handles.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct HDEVNOTIFY__;
using HDEVNOTIFY = HDEVNOTIFY__*;

constexpr DWORD DBT_DEVTYP_DEVICEINTERFACE = 5;
constexpr DWORD DBT_DEVICEARRIVAL = 0x8000;
constexpr DWORD DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr DWORD DEVICE_NOTIFY_WINDOW_HANDLE = 0;
constexpr DWORD DEVICE_NOTIFY_SERVICE_HANDLE = 1;

struct DEV_BROADCAST_DEVICEINTERFACE_W
{
    DWORD dbcc_size;
    DWORD dbcc_devicetype;
    DWORD dbcc_reserved;
    GUID dbcc_classguid;
    WCHAR dbcc_name[1]; // the interface path, up to its terminating zero
};
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) == 32);

// Services only: `recipient` is the status handle RegisterServiceCtrlHandlerExW gave the
// running service, `flags` DEVICE_NOTIFY_SERVICE_HANDLE, and `filter` a
// DEV_BROADCAST_DEVICEINTERFACE_W of at least 32 bytes with DBT_DEVTYP_DEVICEINTERFACE and
// the class (else ERROR_INVALID_PARAMETER, or ERROR_INVALID_HANDLE for another recipient).
// Fails with ERROR_FILE_NOT_FOUND when no device host runs, ERROR_ACCESS_DENIED when it
// refuses the service or is not run by root or the access group, ERROR_SEM_TIMEOUT when it does
// not answer. The subscription ends with UnregisterDeviceNotification, when the host ends, and
// when the dispatcher returns. Reports reach the handler in the host's order, while the
// service starts, runs or is paused.
HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags);
BOOL UnregisterDeviceNotification(HDEVNOTIFY notification);

namespace Platform
{
// The longest device-interface record a handler is given; the dispatcher hands every device
// event's data in a buffer that holds at least this many bytes or the record's dbcc_size.
constexpr size_t kMaxDeviceBroadcast = 4096;

// One report of the device host ("arrival {CLASS} PATH" or "removal {CLASS} PATH") as the
// control handler receives it: false for any other text, and for a path that does not fit a
// record of kMaxDeviceBroadcast bytes.
bool ReadDeviceReport(const std::string& report, DWORD* eventType, std::vector<uint8_t>* broadcast);
// The class and path of a record a control handler was given: its own dbcc_size bytes are
// read (at most kMaxDeviceBroadcast); the path ends at its zero or at the record's end. False
// when it is not a device-interface record.
bool ReadDeviceBroadcast(const void* data, GUID* interfaceClass, std::u16string* path);
}
