#pragma once
// The Windows version this platform presents: to the driver in the device host
// (RtlIsNtDdiVersionAvailable) and to programs (VerifyVersionInfoW, unless a setting asks for
// an older one).
#include "Platform/Base/WinDef.h"

constexpr DWORD kPresentedMajorVersion = 10;
constexpr DWORD kPresentedMinorVersion = 0;
// NTDDI form, major and minor in the two high bytes.
constexpr ULONG kPresentedNtddiVersion = (kPresentedMajorVersion << 24) | (kPresentedMinorVersion << 16);
