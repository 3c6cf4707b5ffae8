/*
 * Implements the Win32 calls that open, read, write and flush through handles, leaving the work to
 * others. CreateFileW passes the name to the namespace that claims it; the other calls look up the
 * FileObject behind the handle and call its method, which sets the last error when it fails.
 */
#include "Platform/Files/FileIo.h"

#include "Platform/Files/FileObject.h"
#include "Platform/Files/FileNamespaces.h"
#include "Platform/Core/WinError.h"

HANDLE CreateFileW(LPCWSTR name, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD creationDisposition, DWORD,
                   HANDLE templateFile)
{
    if (templateFile)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // A null name is never looked up and ends in ERROR_NOT_SUPPORTED.
    if (const Platform::FileNamespace* space = name ? Platform::FindFileNamespace(name) : nullptr)
        return space->Open(name, creationDisposition);
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped)
{
    // A null buffer is accepted when zero bytes are asked for.
    if (!bytesRead || overlapped || (!buffer && bytesToRead))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *bytesRead = 0;
    auto object = Platform::ReferenceHandleAs<Platform::FileObject>(file);
    return object ? object->Read(buffer, bytesToRead, bytesRead) : FALSE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped)
{
    if (!bytesWritten || overlapped || (!buffer && bytesToWrite))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *bytesWritten = 0;
    // The count is already zero here, so a handle that yields no FileObject reports nothing
    // written.
    auto object = Platform::ReferenceHandleAs<Platform::FileObject>(file);
    return object ? object->Write(buffer, bytesToWrite, bytesWritten) : FALSE;
}

BOOL FlushFileBuffers(HANDLE file)
{
    auto object = Platform::ReferenceHandleAs<Platform::FileObject>(file);
    // The reference held in object keeps it alive until Flush returns.
    return object ? object->Flush() : FALSE;
}
