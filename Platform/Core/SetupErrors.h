#pragma once
// The last-error codes of device installation (SetupAPI, newdev) and of the version check,
// beside the base services' (WinError.h).
#include "Platform/Base/WinDef.h"

constexpr DWORD ERROR_INVALID_FLAGS = 1004;
constexpr DWORD ERROR_OLD_WIN_VERSION = 1150;
constexpr DWORD ERROR_INVALID_USER_BUFFER = 1784;
constexpr DWORD ERROR_GENERAL_SYNTAX = 0xE0000003;
constexpr DWORD ERROR_NO_DRIVER_SELECTED = 0xE0000203;
constexpr DWORD ERROR_INVALID_DEVINST_NAME = 0xE0000205;
constexpr DWORD ERROR_INVALID_REG_PROPERTY = 0xE0000209;
constexpr DWORD ERROR_NO_SUCH_DEVINST = 0xE000020B;
constexpr DWORD ERROR_NO_DEVICE_SELECTED = 0xE0000211;
constexpr DWORD ERROR_NO_COMPAT_DRIVERS = 0xE0000228;
