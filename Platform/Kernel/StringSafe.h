#pragma once
// Bounded formatting of wide (UTF-16) text for driver code, with the Windows format letters
// ("%ws" and "%s" take wide text, "%02X" and the like as usual). Any IRQL up to DISPATCH_LEVEL.
#include "Platform/Base/NtStatus.h"

#include <cstddef>

// Writes at most `count` - 1 characters and a terminating zero into `destination` (count
// characters of room). STATUS_BUFFER_OVERFLOW when the text was cut short (what fitted is
// there, terminated); STATUS_INVALID_PARAMETER for no room or an invalid format.
NTSTATUS RtlStringCchPrintfW(WCHAR* destination, size_t count, const WCHAR* format, ...);
