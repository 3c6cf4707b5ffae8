/*
 * Fills a SYSTEMTIME with the current local time, taking the calendar fields from localtime_r and
 * the milliseconds from what is left over.
 */
#include "Platform/Gui/LocalTime.h"

#include "Platform/Core/WallClock.h"

#include <ctime>

void GetLocalTime(SYSTEMTIME* time)
{
    if (!time)
        return;
    using namespace std::chrono;
    const system_clock::time_point now = Platform::WallClockNow();
    // Rounding down keeps the remainder within 0 to 999 ms: 1.25 s before 1970 becomes -2 s and
    // 750 ms.
    const time_point<system_clock, seconds> whole = floor<seconds>(now); // before 1970 too
    const std::time_t since1970 = system_clock::to_time_t(whole);
    tm local{};
    localtime_r(&since1970, &local);
    time->wYear = static_cast<WORD>(local.tm_year + 1900);
    time->wMonth = static_cast<WORD>(local.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    time->wDay = static_cast<WORD>(local.tm_mday);
    time->wHour = static_cast<WORD>(local.tm_hour);
    time->wMinute = static_cast<WORD>(local.tm_min);
    time->wSecond = static_cast<WORD>(local.tm_sec);
    time->wMilliseconds = static_cast<WORD>(duration_cast<milliseconds>(now - whole).count());
}
