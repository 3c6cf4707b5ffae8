#include "Platform/Kernel/StringSafe.h"

#include "Platform/Text/PrintFormat.h"

#include <cstdarg>

NTSTATUS RtlStringCchPrintfW(WCHAR* destination, size_t count, const WCHAR* format, ...)
{
    if (!destination || count == 0 || !format)
        return STATUS_INVALID_PARAMETER;
    va_list args;
    va_start(args, format);
    int written = _vsnwprintf_s(destination, count, _TRUNCATE, format, args);
    va_end(args);
    if (written >= 0)
        return STATUS_SUCCESS;
    // Cut short leaves the characters that fitted; an invalid format leaves nothing.
    return destination[0] || count == 1 ? STATUS_BUFFER_OVERFLOW : STATUS_INVALID_PARAMETER;
}
