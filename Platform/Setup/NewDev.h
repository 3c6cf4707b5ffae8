#pragma once
// newdev: installing drivers on devices, as the library libnewdev.so in the system folder
// (GetSystemDirectoryW) exports it. A driver is installed through the device host (root only):
// the host binds the driver of the manifest to the device, its old driver's interfaces going
// first, and installs the manifest, so that the device has that driver also when it is plugged
// again. Results are Win32's: FALSE with the thread's last error set.
#include "Platform/Setup/SetupApi.h"

#define NEWDEV_EXPORT extern "C" __attribute__((visibility("default")))

// UpdateDriverForPlugAndPlayDevicesW flags. The host does not rank drivers against each other:
// an update here is always forced, and must say so.
constexpr DWORD INSTALLFLAG_FORCE = 0x00000001;

// Installs `driver` (null: the device's selected driver) of the device's driver list on the
// device. `flags` must be 0 (ERROR_INVALID_FLAGS); `needReboot`, when given, is FALSE.
NEWDEV_EXPORT BOOL DiInstallDevice(HWND parent, HDEVINFO set, PSP_DEVINFO_DATA device, PSP_DRVINFO_DATA_W driver,
                                   DWORD flags, PBOOL needReboot);
// Installs the selected driver of the set's selected device (ERROR_NO_DEVICE_SELECTED,
// ERROR_NO_DRIVER_SELECTED); `reboot`, when given, is 0.
NEWDEV_EXPORT BOOL InstallSelectedDriver(HWND parent, HDEVINFO set, LPCWSTR reserved, BOOL backup, PDWORD reboot);
// Installs the manifest `infPath` on every present device that has `hardwareId` among its
// hardware ids (compared without regard to case): ERROR_NO_SUCH_DEVINST when none has, the
// file's error or ERROR_GENERAL_SYNTAX for a manifest that cannot be read,
// ERROR_NO_COMPAT_DRIVERS when it does not serve the id.
NEWDEV_EXPORT BOOL UpdateDriverForPlugAndPlayDevicesW(HWND parent, LPCWSTR hardwareId, LPCWSTR infPath,
                                                      DWORD installFlags, PBOOL rebootRequired);
