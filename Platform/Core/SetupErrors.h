#pragma once
// The last-error codes of device installation (SetupAPI) and of the version check, beside the
// base services' (WinError.h).
#include "Platform/Base/WinDef.h"

constexpr DWORD ERROR_INVALID_FLAGS = 1004;
constexpr DWORD ERROR_OLD_WIN_VERSION = 1150;
constexpr DWORD ERROR_INVALID_USER_BUFFER = 1784;
constexpr DWORD ERROR_INVALID_DEVINST_NAME = 0xE0000205;
constexpr DWORD ERROR_INVALID_REG_PROPERTY = 0xE0000209;
constexpr DWORD ERROR_NO_SUCH_DEVINST = 0xE000020B;
