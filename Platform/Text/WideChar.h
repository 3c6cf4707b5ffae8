#pragma once
// The C run-time's wide-character functions for UTF-16 text. Windows' wchar_t is 16 bits and
// Linux's is 32, so the C library's own functions must never see our WCHAR strings; these
// overloads take their place under the same names. Case mapping follows the C library's
// wide case mapping of each code unit (surrogates are left alone), as it does on Windows.
#include "Platform/Base/WinDef.h"

// Units before the terminating zero.
size_t wcslen(const WCHAR* text);
// First / last unit equal to `c` (the terminator counts as part of the text), or null.
const WCHAR* wcschr(const WCHAR* text, WCHAR c);
const WCHAR* wcsrchr(const WCHAR* text, WCHAR c);
// First occurrence of `needle`; `text` itself for an empty needle; null when absent.
const WCHAR* wcsstr(const WCHAR* text, const WCHAR* needle);

using errno_t = int;
// Copies `source` with its terminator into `destination` of `size` units: 0; ERANGE, leaving
// `destination` empty, when it does not fit; EINVAL for a null pointer or a size of 0.
errno_t wcscpy_s(WCHAR* destination, size_t size, const WCHAR* source);

WCHAR towupper(WCHAR c);
WCHAR towlower(WCHAR c);

// Case-insensitive comparisons: the difference of the first pair of units that differ after
// lower-casing (so the sign orders them), 0 when equal.
int _wcsicmp(const WCHAR* a, const WCHAR* b);
// Narrow text: only the ASCII letters fold, as in the "C" locale.
int _stricmp(const char* a, const char* b);
