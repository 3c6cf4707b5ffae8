/*
 * Checks a caller's version requirements against the version this platform reports. The caller
 * first packs a comparison for each field into a mask with `VerSetConditionMask`, then passes the
 * mask with the wanted numbers to `VerifyVersionInfoW`. Both sides rely on the same layout of
 * three bits per field, placed by the field's bit number. The environment is read again at each
 * verification that passes the argument checks, so nothing is cached between calls.
 */
#include "Platform/Setup/VersionInfo.h"

#include "Platform/Base/WindowsVersion.h"
#include "Platform/Core/SetupErrors.h"
#include "Platform/Core/WinError.h"

#include <cstdio>
#include <cstdlib>

namespace
{
struct Version
{
    DWORD Major = kPresentedMajorVersion;
    DWORD Minor = kPresentedMinorVersion;
};

// TOLVAR_WINDOWS_VERSION may name an older version than the one presented; anything else in
// it is ignored.
Version Reported()
{
    Version presented;
    const char* setting = std::getenv("TOLVAR_WINDOWS_VERSION");
    unsigned major = 0, minor = 0;
    char rest;
    // The extra character conversion catches trailing text: "6.1" gives 2 conversions and is
    // taken, "6.1.5" gives 3 and "6" gives 1, and both are ignored.
    if (!setting || std::sscanf(setting, "%u.%u%c", &major, &minor, &rest) != 2)
        return presented;
    if (major > presented.Major || (major == presented.Major && minor > presented.Minor))
        return presented;
    return {major, minor};
}

// `type` must be a single nonzero bit, as the count of trailing zeros is undefined for 0.
// VER_MAJORVERSION is 2, bit 1, so its condition sits in bits 3 to 5.
BYTE ConditionOf(ULONGLONG mask, DWORD type)
{
    int bit = __builtin_ctz(type);
    return static_cast<BYTE>((mask >> (bit * 3)) & 7);
}

bool Holds(BYTE condition, int comparison)
{
    switch (condition)
    {
    case VER_EQUAL:
        return comparison == 0;
    case VER_GREATER:
        return comparison > 0;
    case VER_GREATER_EQUAL:
        return comparison >= 0;
    case VER_LESS:
        return comparison < 0;
    case VER_LESS_EQUAL:
        return comparison <= 0;
    // Covers 0, no condition, as well as 6 and 7, which three bits can also hold.
    default:
        return false;
    }
}

int Compare(DWORD have, DWORD asked)
{
    return have < asked ? -1 : have > asked ? 1 : 0;
}
}

ULONGLONG VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask, BYTE condition)
{
    for (DWORD type = 1; type <= 0x80; type <<= 1)
        if (typeMask & type)
        {
            int bit = __builtin_ctz(type);
            // Clears the field's old condition first, so a second call replaces it instead of
            // mixing bits. VER_GREATER_EQUAL (3) for major and minor on an empty mask gives 0x18 |
            // 0x3 = 0x1B.
            conditionMask = (conditionMask & ~(7ull << (bit * 3))) | (ULONGLONG(condition & 7) << (bit * 3));
        }
    return conditionMask;
}

BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW info, DWORD typeMask, ULONGLONG conditionMask)
{
    constexpr DWORD known =
        VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR | VER_SERVICEPACKMINOR | VER_BUILDNUMBER;
    if (!info || typeMask == 0)
        return SetLastError(ERROR_BAD_ARGUMENTS), FALSE;
    if (typeMask & ~known)
        return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    // Unknown fields were refused above, so stopping at the highest known bit covers every field
    // asked about.
    for (DWORD type = 1; type <= VER_SERVICEPACKMAJOR; type <<= 1)
        if ((typeMask & type) && ConditionOf(conditionMask, type) == 0)
            return SetLastError(ERROR_BAD_ARGUMENTS), FALSE;

    Version have = Reported();
    // Major, minor and the service pack are one number, compared field by field under the
    // condition of the most significant field asked about.
    const struct
    {
        DWORD Type;
        DWORD Have;
        DWORD Asked;
    } fields[] = {{VER_MAJORVERSION, have.Major, info->dwMajorVersion},
                  {VER_MINORVERSION, have.Minor, info->dwMinorVersion},
                  {VER_SERVICEPACKMAJOR, 0, info->wServicePackMajor},
                  {VER_SERVICEPACKMINOR, 0, info->wServicePackMinor}};
    BYTE condition = 0;
    int comparison = 0;
    // The array's order is the order of significance. The first field asked about sets the
    // condition and the first difference settles the comparison. Having 10.0 when at least 6.1 is
    // asked compares 10 with 6 and holds, though minor 0 is below 1.
    for (const auto& field : fields)
        if (typeMask & field.Type)
        {
            if (condition == 0)
                condition = ConditionOf(conditionMask, field.Type);
            if (comparison == 0)
                comparison = Compare(field.Have, field.Asked);
        }
    // The condition is 0 here only when the build number alone was asked about, and the build test
    // then decides.
    bool met = condition == 0 || Holds(condition, comparison);
    // The build is tested apart, under its own condition, and must hold as well. The reported
    // build is 0, so asking for at least 1 fails whatever the version.
    if ((typeMask & VER_BUILDNUMBER) &&
        !Holds(ConditionOf(conditionMask, VER_BUILDNUMBER), Compare(0, info->dwBuildNumber)))
        met = false;
    if (!met)
        return SetLastError(ERROR_OLD_WIN_VERSION), FALSE;
    return TRUE;
}
