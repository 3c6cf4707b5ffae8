/*
 * Describes a caller's zero-terminated string by pointer and byte counts.
 */
#include "Platform/Kernel/IoObjects.h"

void RtlInitUnicodeString(PUNICODE_STRING target, PCWSTR source)
{
    SIZE_T length = 0;
    if (source)
        while (source[length])
            ++length;
    // The cap keeps Length plus the terminator within a USHORT.
    if (length > 0x7FFE / sizeof(WCHAR))
        length = 0x7FFE / sizeof(WCHAR);
    target->Buffer = const_cast<PWSTR>(source);
    target->Length = static_cast<USHORT>(length * sizeof(WCHAR));
    target->MaximumLength = source ? static_cast<USHORT>(target->Length + sizeof(WCHAR)) : 0;
}
