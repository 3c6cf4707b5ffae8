#pragma once
// The system's message texts for the platform's last-error codes, as FormatMessageW gives them
// from the system table (each ends with "\r\n", as there).
#include "Platform/Base/WinDef.h"

#include <cstdarg>

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;

constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;

// FORMAT_MESSAGE_FROM_SYSTEM only (else ERROR_INVALID_PARAMETER); the language is not
// chosen. With FORMAT_MESSAGE_ALLOCATE_BUFFER `buffer` is an LPWSTR* that receives a block
// freed with LocalFree, else a buffer of `size` characters (ERROR_INSUFFICIENT_BUFFER when the
// text does not fit). The length of the text without its terminator; 0 with
// ERROR_MR_MID_NOT_FOUND for a code that has no text.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer, DWORD size,
                     va_list* arguments);
