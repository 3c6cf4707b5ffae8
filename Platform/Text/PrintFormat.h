#pragma once
// Bounded printf-style formatting as the Windows C run-time does it, for narrow (UTF-8) and
// wide (UTF-16) text. The format letters are Windows': "%I32d", "%I64X", "%lld", "%Lf" (long
// double is double on Windows, so it reads a double), "l" for 32-bit long; in wide formats
// "%s" and "%c" take wide text and "%S", "%hs" narrow, in narrow formats the reverse ("%ls"
// and "%ws" are wide in both). Text crossing between the two widths is converted between
// UTF-8 and UTF-16 (ill-formed units become U+FFFD). "%n" is refused, as on Windows.
#include "Platform/Base/WinDef.h"

#include <cstdarg>

// For `count`: as many characters as fit, the result telling whether all did.
#define _TRUNCATE (static_cast<size_t>(-1))

// Writes at most min(count, sizeOfBuffer - 1) characters and a terminating zero (always, when
// sizeOfBuffer > 0). Returns the number of characters written, or -1 when the output was cut
// short or the format is invalid (the buffer then holds what was formatted before the cut,
// or nothing for an invalid format).
int _vsnprintf_s(char* buffer, size_t sizeOfBuffer, size_t count, const char* format, va_list args);
int _vsnwprintf_s(WCHAR* buffer, size_t sizeOfBuffer, size_t count, const WCHAR* format, va_list args);
