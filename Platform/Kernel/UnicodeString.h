#pragma once
// Counted UTF-16 strings as kernel interfaces pass them. Length and MaximumLength are in
// bytes; the buffer need not be terminated.
#include "Platform/Base/WinDef.h"

struct UNICODE_STRING
{
    USHORT Length;        // bytes in use
    USHORT MaximumLength; // bytes the buffer holds
    PWSTR Buffer;
};
using PUNICODE_STRING = UNICODE_STRING*;
using PCUNICODE_STRING = const UNICODE_STRING*;
