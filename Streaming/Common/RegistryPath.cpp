/*
 * Keeps a static copy of the service key path, independent of the caller's string.
 */
#include "Streaming/Common/RegistryPath.h"

#include "Platform/Kernel/Pool.h"

namespace
{
WCHAR savedPath[RegistryPathCharacters];
constexpr USHORT MaxPathBytes = 255;
}

NTSTATUS SaveRegistryPath(PCUNICODE_STRING path)
{
    savedPath[0] = 0;
    if (!path || !path->Buffer || path->Length > MaxPathBytes)
        return RegistryPathNotSaved;
    RtlCopyMemory(savedPath, path->Buffer, path->Length);
    // The longest even length, 254, terminates at index 127.
    savedPath[path->Length / sizeof(WCHAR)] = 0;
    return STATUS_SUCCESS;
}

PCWSTR RegistryPathBuffer()
{
    return savedPath;
}
