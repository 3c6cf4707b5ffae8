#pragma once
// Windows file times: 100-ns intervals since 1601-01-01 UTC, in two 32-bit halves.
#include "Platform/Base/WinDef.h"

struct FILETIME
{
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
using PFILETIME = FILETIME*;
using LPFILETIME = FILETIME*;
