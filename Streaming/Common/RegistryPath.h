#pragma once
// The driver's service key path, saved at driver entry for the device object's settings.
#include "Platform/Base/NtStatus.h"
#include "Platform/Kernel/UnicodeString.h"

constexpr ULONG RegistryPathCharacters = 256;
// SaveRegistryPath's result for a missing or too long path.
constexpr NTSTATUS RegistryPathNotSaved = 8;

// Saves a path of at most 255 bytes (127 characters) and terminates it. Called once, at
// driver entry, before any other thread can read the buffer. Returns STATUS_SUCCESS, or
// RegistryPathNotSaved with the saved path left empty.
NTSTATUS SaveRegistryPath(PCUNICODE_STRING path);
// The saved path, zero-terminated; empty when none was saved.
PCWSTR RegistryPathBuffer();
