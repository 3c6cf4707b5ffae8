#pragma once
// The program's side of a device interface handle (DeviceInterfaceProtocol.h), for
// CreateFileW and DeviceIoControl.
#include "Platform/Core/Handles.h"

namespace Platform
{
// Whether CreateFileW should open `name` as a device interface: it begins with "\\?\".
bool IsDeviceInterfacePath(LPCWSTR name);
// CreateFileW of an interface path: INVALID_HANDLE_VALUE with the last error set on failure
// (ERROR_FILE_NOT_FOUND when no device offers it, ERROR_ACCESS_DENIED when the host refuses
// the caller or is not trusted, else the error of the filter's creation).
HANDLE OpenDeviceInterface(LPCWSTR name, DWORD creationDisposition);
}
