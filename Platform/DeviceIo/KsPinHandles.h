#pragma once
// Pins as a program opens them: through a filter handle that CreateFileW opened on a device
// interface. The pin handle takes DeviceIoControl with IOCTL_KS_PROPERTY (KSPROPSETID_Connection
// for its state and format, and the pin's own sets), IOCTL_KS_WRITE_STREAM or
// IOCTL_KS_READ_STREAM (one KSSTREAM_HEADER in the output buffer, its Data from VirtualAlloc;
// the call returns when the frame completes) and IOCTL_KS_RESET_STATE; CloseHandle closes it.
#include "Platform/Base/KsMedia.h"
#include "Platform/Core/Handles.h"

using ACCESS_MASK = ULONG;

// `connect` is followed by the KSDATAFORMAT (and body) the pin is to take. ERROR_SUCCESS and
// the pin's handle, or the error of the pin's creation.
DWORD KsCreatePin(HANDLE filterHandle, const KSPIN_CONNECT* connect, ACCESS_MASK desiredAccess,
                  PHANDLE connectionHandle);
