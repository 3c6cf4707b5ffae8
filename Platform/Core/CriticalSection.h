#pragma once
// Win32 critical sections: recursive for the owning thread, as on Windows. Initialise before
// use and delete after the last use; leave exactly as often as entered.
#include "Platform/Base/WinDef.h"

struct CRITICAL_SECTION
{
    void* Lock; // the recursive mutex behind it, made by InitializeCriticalSection
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
using PCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
// TRUE when the section was free or already held by this thread (then entered once more).
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
