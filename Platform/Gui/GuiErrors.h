#pragma once
// The Win32 errors of the window calls, beside the base services' (WinError.h, which holds
// those of thread message queues).
#include "Platform/Core/WinError.h"

constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr DWORD ERROR_INVALID_PIXEL_FORMAT = 2000;
