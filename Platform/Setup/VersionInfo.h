#pragma once
// VerifyVersionInfoW: the version a program sees is the one the platform presents (Windows
// 10.0, as the device host shows its driver), unless TOLVAR_WINDOWS_VERSION ("MAJOR.MINOR")
// names an older one, so that tests reach what programs do on older systems. Service pack 0,
// build 0.
#include "Platform/Base/WinDef.h"

struct OSVERSIONINFOEXW
{
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
using LPOSVERSIONINFOEXW = OSVERSIONINFOEXW*;
static_assert(sizeof(OSVERSIONINFOEXW) == 284);

constexpr DWORD VER_MINORVERSION = 0x0000001;
constexpr DWORD VER_MAJORVERSION = 0x0000002;
constexpr DWORD VER_BUILDNUMBER = 0x0000004;
constexpr DWORD VER_SERVICEPACKMINOR = 0x0000010;
constexpr DWORD VER_SERVICEPACKMAJOR = 0x0000020;

constexpr BYTE VER_EQUAL = 1;
constexpr BYTE VER_GREATER = 2;
constexpr BYTE VER_GREATER_EQUAL = 3;
constexpr BYTE VER_LESS = 4;
constexpr BYTE VER_LESS_EQUAL = 5;

ULONGLONG VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask, BYTE condition);
// TRUE when the version meets every condition; FALSE with ERROR_OLD_WIN_VERSION when it does
// not, ERROR_BAD_ARGUMENTS for no fields or a field without a condition, ERROR_INVALID_PARAMETER
// for a field this platform does not report. Major, minor and service-pack versions compare as
// one number, most significant first, under the condition of the most significant one given.
BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW versionInfo, DWORD typeMask, ULONGLONG conditionMask);
