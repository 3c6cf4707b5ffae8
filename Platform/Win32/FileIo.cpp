/*
 * Routes Win32 file calls to the objects behind their handles. CreateFileW picks an opener by the
 * form of the name; the other calls resolve the handle to a FileObject and forward to it,
 * returning FALSE when there is none. Reads and writes take no OVERLAPPED.
 */
#include "Platform/Win32/FileIo.h"

#include "Platform/Win32/FileObject.h"
#include "Platform/Win32/PipeClient.h"
#include "Platform/Win32/DeviceInterfaceFile.h"
#include "Platform/Win32/WinError.h"

// Access, share mode, security attributes and flags are accepted but have no effect.
HANDLE CreateFileW(LPCWSTR name, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD creationDisposition, DWORD,
                   HANDLE templateFile)
{
    if (templateFile)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (Platform::IsPipeName(name))
        return Platform::OpenNamedPipe(name, creationDisposition);
    if (Platform::IsDeviceInterfacePath(name))
        return Platform::OpenDeviceInterface(name, creationDisposition);
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped)
{
    // A null buffer is allowed for zero bytes, and that read still reaches the object. A refusal
    // here leaves *bytesRead untouched, while a failed handle lookup leaves it 0.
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
    auto object = Platform::ReferenceHandleAs<Platform::FileObject>(file);
    return object ? object->Write(buffer, bytesToWrite, bytesWritten) : FALSE;
}

BOOL FlushFileBuffers(HANDLE file)
{
    auto object = Platform::ReferenceHandleAs<Platform::FileObject>(file);
    return object ? object->Flush() : FALSE;
}
