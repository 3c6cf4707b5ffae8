/*
 * Looks a last-error code up in a fixed table and hands its English sentence to the caller as
 * UTF-16 text with a line end. FormatMessageW checks the flags first, then searches the table
 * through TextOf, and only then deals with the output, which is either a newly allocated block or
 * the caller's own buffer. A failure sets the last error and returns 0 before anything is written
 * to the output. The table is constant and no other state is kept here, apart from the last error
 * that failures set.
 */
#include "Platform/Service/FormatMessage.h"

#include "Platform/Core/SetupErrors.h"
#include "Platform/Core/WinError.h"
#include "Platform/Service/WinSvc.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// One row of the table. Text points to a string literal, so the pointer TextOf returns stays valid
// for the whole run of the program.
struct MessageText
{
    DWORD Code;
    const char16_t* Text;
};

// Rows are searched from the top, so of two rows with the same code only the first would be found.
// Write a new text without a line end, as FormatMessageW appends it. Texts are copied as they
// stand, so an insert such as %1 would appear literally. Code 0 has a row too and is not treated
// as a failure.
const MessageText kTexts[] = {
    {ERROR_SUCCESS, u"The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, u"Incorrect function."},
    {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, u"The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, u"The system cannot open the file."},
    {ERROR_ACCESS_DENIED, u"Access is denied."},
    {ERROR_INVALID_HANDLE, u"The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, u"Not enough memory resources are available to process this command."},
    {ERROR_INVALID_DATA, u"The data is invalid."},
    {ERROR_NOT_SAME_DEVICE, u"The system cannot move the file to a different disk drive."},
    {ERROR_NO_MORE_FILES, u"There are no more files."},
    {ERROR_WRITE_PROTECT, u"The media is write protected."},
    {ERROR_NOT_READY, u"The device is not ready."},
    {ERROR_WRITE_FAULT, u"The system cannot write to the specified device."},
    {ERROR_GEN_FAILURE, u"A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION, u"The process cannot access the file because it is being used by another process."},
    {ERROR_NOT_SUPPORTED, u"The request is not supported."},
    {ERROR_FILE_EXISTS, u"The file exists."},
    {ERROR_INVALID_PARAMETER, u"The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, u"The pipe has been ended."},
    {ERROR_DISK_FULL, u"There is not enough space on the disk."},
    {ERROR_SEM_TIMEOUT, u"The semaphore timeout period has expired."},
    {ERROR_INSUFFICIENT_BUFFER, u"The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, u"The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_DIR_NOT_EMPTY, u"The directory is not empty."},
    {ERROR_BUSY, u"The requested resource is in use."},
    {ERROR_BAD_EXE_FORMAT, u"The file is not a program the system can run."},
    {ERROR_FILE_TOO_LARGE, u"The file size exceeds the limit allowed and cannot be saved."},
    {ERROR_MOD_NOT_FOUND, u"The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, u"The specified procedure could not be found."},
    {ERROR_BAD_ARGUMENTS, u"One or more arguments are not correct."},
    {ERROR_BAD_PATHNAME, u"The specified path is invalid."},
    {ERROR_ALREADY_EXISTS, u"Cannot create a file when that file already exists."},
    {ERROR_FILENAME_EXCED_RANGE, u"The filename or extension is too long."},
    {ERROR_BAD_PIPE, u"The pipe state is invalid."},
    {ERROR_PIPE_BUSY, u"All pipe instances are busy."},
    {ERROR_NO_DATA, u"The pipe is being closed."},
    {ERROR_PIPE_NOT_CONNECTED, u"No process is on the other end of the pipe."},
    {ERROR_MORE_DATA, u"More data is available."},
    {ERROR_NO_MORE_ITEMS, u"No more data is available."},
    {ERROR_DIRECTORY, u"The directory name is invalid."},
    {ERROR_OPERATION_ABORTED,
     u"The I/O operation has been aborted because of either a thread exit or an application request."},
    {ERROR_NOACCESS, u"Invalid access to memory location."},
    {ERROR_REGISTRY_CORRUPT, u"The registry is corrupted."},
    {ERROR_REGISTRY_IO_FAILED, u"An I/O operation initiated by the registry failed unrecoverably."},
    {ERROR_KEY_DELETED, u"Illegal operation attempted on a registry key that has been marked for deletion."},
    {ERROR_IO_DEVICE, u"The request could not be performed because of an I/O device error."},
    {ERROR_UNIDENTIFIED_ERROR, u"Insufficient information exists to identify the cause of failure."},
    {ERROR_CANT_RESOLVE_FILENAME,
     u"The name of the file cannot be resolved by the system: a symbolic link stands where none is followed, "
     u"or links lead in a loop."},
    {ERROR_INVALID_SERVICE_CONTROL, u"The requested control is not valid for this service."},
    {ERROR_SERVICE_REQUEST_TIMEOUT,
     u"The service did not respond to the start or control request in a timely fashion."},
    {ERROR_SERVICE_ALREADY_RUNNING, u"An instance of the service is already running."},
    {ERROR_SERVICE_DOES_NOT_EXIST, u"The specified service does not exist as an installed service."},
    {ERROR_SERVICE_CANNOT_ACCEPT_CTRL, u"The service cannot accept control messages at this time."},
    {ERROR_SERVICE_NOT_ACTIVE, u"The service has not been started."},
    {ERROR_FAILED_SERVICE_CONTROLLER_CONNECT, u"The service process could not connect to the service controller."},
    {ERROR_SERVICE_EXISTS, u"The specified service already exists."},
    {ERROR_DEVICE_NOT_CONNECTED, u"The device is not connected."},
    {ERROR_NOT_FOUND, u"Element not found."},
    {ERROR_INVALID_WINDOW_HANDLE, u"Invalid window handle."},
    {ERROR_INVALID_THREAD_ID, u"Invalid thread identifier."},
    {ERROR_NO_SYSTEM_RESOURCES, u"Insufficient system resources exist to complete the requested service."},
    {ERROR_INVALID_FLAGS, u"The flags are not valid for this call."},
    {ERROR_OLD_WIN_VERSION, u"The system is older than the version asked for."},
    {ERROR_INVALID_USER_BUFFER, u"A structure given to the call does not have the size it takes."},
    {ERROR_INVALID_DEVINST_NAME, u"The device instance id is not valid."},
    {ERROR_INVALID_REG_PROPERTY, u"The device property is not one the call knows."},
    {ERROR_NO_SUCH_DEVINST, u"No such device is present."},
    {ERROR_GENERAL_SYNTAX, u"The driver manifest is not written as a manifest is."},
    {ERROR_NO_DRIVER_SELECTED, u"No driver has been selected for the device."},
    {ERROR_NO_DEVICE_SELECTED, u"No device has been selected in the device list."},
    {ERROR_NO_COMPAT_DRIVERS, u"No driver that serves the device was found."},
};

// A linear search, so the order of the rows does not matter as long as each code appears once.
// Null means that the code has no row, which FormatMessageW reports as ERROR_MR_MID_NOT_FOUND.
const char16_t* TextOf(DWORD code)
{
    for (const MessageText& text : kTexts)
        if (text.Code == code)
            return text.Text;
    return nullptr;
}
}

// `source`, `languageId` and `arguments` are not read, whatever the caller passes. A return of 0
// always means failure, because even an empty text would come back with the 2 units of its line
// end.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer, DWORD size,
                     va_list* arguments)
{
    // The system flag must be set and both other sources must be absent: 0x1300 (system, allocate,
    // ignore inserts) passes, while 0x1800 (system and module) fails.
    // FORMAT_MESSAGE_IGNORE_INSERTS is accepted but changes nothing, as inserts are not expanded
    // in either case. `buffer` is needed in both modes, since the allocating one stores the
    // block's address through it.
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || (flags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE)) ||
        !buffer)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char16_t* found = TextOf(messageId);
    if (!found)
    {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    std::u16string text = std::u16string(found) + u"\r\n";
    // Counts the terminator as well: "Access is denied." has 17 units, 19 with the line end, so 20
    // units are copied.
    size_t bytes = (text.size() + 1) * sizeof(WCHAR);
    // In this mode `buffer` is really the address of the caller's pointer, hence the cast below,
    // and `size` is not looked at.
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER)
    {
        // The block passes to the caller and must be released by something that matches malloc. If
        // the allocation fails, the caller's pointer keeps its old value.
        auto block = static_cast<LPWSTR>(std::malloc(bytes));
        if (!block)
        {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::memcpy(block, text.c_str(), bytes);
        *reinterpret_cast<LPWSTR*>(buffer) = block;
    }
    else
    {
        // `size` counts characters, not bytes, and must leave room for the terminator: for the 19
        // units of "Access is denied." with its line end, 20 is enough and 19 is not. A text that
        // does not fit is not cut short; the buffer stays untouched.
        if (size < text.size() + 1)
        {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::memcpy(buffer, text.c_str(), bytes);
    }
    // Units without the terminator, the same in both modes: 19 in the example above.
    return static_cast<DWORD>(text.size());
}
