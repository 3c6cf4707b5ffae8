/*
 * Translates the NTSTATUS of a device request into a Win32 error through one switch, without
 * touching the last error itself.
 */
#include "Platform/DeviceIo/NtStatusErrors.h"

#include "Platform/Base/NtStatus.h"
#include "Platform/Core/WinError.h"

// Several statuses share an error, so the result cannot be mapped back to the status.
ULONG RtlNtStatusToDosError(NTSTATUS status)
{
    switch (status)
    {
    case STATUS_SUCCESS:
        return ERROR_SUCCESS;
    // Kept apart from STATUS_BUFFER_TOO_SMALL below: this one answers a size query, and callers
    // recognise it by ERROR_MORE_DATA.
    case STATUS_BUFFER_OVERFLOW:
        return ERROR_MORE_DATA;
    case STATUS_INVALID_HANDLE:
        return ERROR_INVALID_HANDLE;
    case STATUS_INVALID_PARAMETER:
    case STATUS_INVALID_PARAMETER_1:
        return ERROR_INVALID_PARAMETER;
    case STATUS_INVALID_DEVICE_REQUEST:
    case STATUS_NOT_IMPLEMENTED:
        return ERROR_INVALID_FUNCTION;
    case STATUS_NO_MEMORY:
        return ERROR_NOT_ENOUGH_MEMORY;
    case STATUS_INSUFFICIENT_RESOURCES:
        return ERROR_NO_SYSTEM_RESOURCES;
    case STATUS_ACCESS_DENIED:
        return ERROR_ACCESS_DENIED;
    case STATUS_ACCESS_VIOLATION:
        return ERROR_NOACCESS;
    case STATUS_BUFFER_TOO_SMALL:
    case STATUS_INVALID_BUFFER_SIZE:
        return ERROR_INSUFFICIENT_BUFFER;
    case STATUS_OBJECT_NAME_NOT_FOUND:
    case STATUS_NO_SUCH_DEVICE:
        return ERROR_FILE_NOT_FOUND;
    case STATUS_DEVICE_NOT_READY:
        return ERROR_NOT_READY;
    case STATUS_NOT_SUPPORTED:
        return ERROR_NOT_SUPPORTED;
    case STATUS_DEVICE_NOT_CONNECTED:
        return ERROR_DEVICE_NOT_CONNECTED;
    case STATUS_CANCELLED:
        return ERROR_OPERATION_ABORTED;
    case STATUS_NOT_FOUND:
        return ERROR_NOT_FOUND;
    case STATUS_PROPSET_NOT_FOUND:
        return ERROR_SET_NOT_FOUND;
    // Success codes other than STATUS_SUCCESS land here too, STATUS_PENDING for one, so a caller
    // must decide whether the request failed before asking for its error.
    default:
        return ERROR_GEN_FAILURE; // STATUS_UNSUCCESSFUL and every other refusal
    }
}
