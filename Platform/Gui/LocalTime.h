#pragma once
// The wall-clock time in the machine's time zone.
#include "Platform/Base/WinDef.h"

struct SYSTEMTIME
{
    WORD wYear;
    WORD wMonth;     // 1 January
    WORD wDayOfWeek; // 0 Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

void GetLocalTime(SYSTEMTIME* time);
