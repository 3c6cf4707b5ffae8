/*
 * Holds one driver-wide copy of the service key path in a fixed buffer, so readers need not keep
 * the caller's string.
 */
#include "Streaming/Device/ServiceKeyPath.h"

namespace
{
WCHAR keptPath[256];
}

void KeepServiceKeyPath(PCUNICODE_STRING path)
{
    keptPath[0] = 0;
    if (!path || !path->Buffer || path->Length > 255)
        return;
    // Length counts bytes, so the limit of 255 allows 127 characters, well within the buffer with
    // its terminator.
    ULONG characters = path->Length / sizeof(WCHAR);
    RtlCopyMemory(keptPath, path->Buffer, characters * sizeof(WCHAR));
    keptPath[characters] = 0;
}

PCWSTR ServiceKeyPath()
{
    return keptPath;
}
