#pragma once
// Requests to a device through a handle that CreateFileW opened on one of its interfaces
// ("\\?\usb#vid_...#{category}\reference"). The device host's interfaces take the
// kernel-streaming requests (IOCTL_KS_PROPERTY, IOCTL_KS_ENABLE_EVENT, IOCTL_KS_DISABLE_EVENT;
// KsCommon.h). Events named in requests are Win32 events of the caller; buffers a driver is
// to lock in place must come from VirtualAlloc (VirtualMemory.h).
#include "Platform/Base/KsCommon.h"
#include "Platform/Files/FileIo.h"

// Only synchronous calls: `overlapped` must be null and `bytesReturned` given. The call returns
// once the driver completes the request; one the driver keeps pending (a wait for a status
// change) returns when the driver completes it, while other threads go on making requests on
// the same handle. Closing the handle ends what is still pending. On success *bytesReturned
// is the number of bytes the driver placed in `outBuffer`; a size query (STATUS_BUFFER_OVERFLOW)
// fails with ERROR_MORE_DATA and the size needed in *bytesReturned; any other failure sets the
// error for the driver's status (RtlNtStatusToDosError) and *bytesReturned to 0.
BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize, LPVOID outBuffer,
                     DWORD outBufferSize, LPDWORD bytesReturned, LPOVERLAPPED overlapped);
