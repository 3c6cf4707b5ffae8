#pragma once
// The client side of the named-pipe substitute, for CreateFileW.
#include "Platform/Core/Handles.h"

namespace Platform
{
// Whether CreateFileW should open `name` as a pipe: it begins with "\\.\pipe\" (any case).
bool IsPipeName(LPCWSTR name);
// CreateFileW of a pipe name: INVALID_HANDLE_VALUE with the last error set on failure.
HANDLE OpenNamedPipe(LPCWSTR name, DWORD creationDisposition);
}
