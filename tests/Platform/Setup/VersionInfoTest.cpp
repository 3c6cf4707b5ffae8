/*
 * Checks VerifyVersionInfoW against the version presented by default and against versions set
 * through an environment variable. AtLeast builds the usual query, and the test changes the
 * variable between calls, so each answer must follow its current value. The variable is cleared
 * first and last, so no outside setting counts and none is left behind.
 */
#include "Platform/Core/SetupErrors.h"
#include "Platform/Core/WinError.h"
#include "Platform/Setup/VersionInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The check the service and the driver replacer make: at least MAJOR.MINOR, service pack 0.
BOOL AtLeast(DWORD major, DWORD minor)
{
    // Zeroing leaves the service pack at 0, which the greater-or-equal condition accepts for every
    // service pack.
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    info.dwMajorVersion = major;
    info.dwMinorVersion = minor;
    ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask);
}

TEST(VerifyVersionInfo, AnswersFromThePresentedVersionOrAnOlderOneSet)
{
    unsetenv("TOLVAR_WINDOWS_VERSION");
    EXPECT_TRUE(AtLeast(6, 0));
    EXPECT_TRUE(AtLeast(6, 2));
    EXPECT_TRUE(AtLeast(10, 0));
    EXPECT_FALSE(AtLeast(10, 1));
    EXPECT_EQ(GetLastError(), ERROR_OLD_WIN_VERSION);

    setenv("TOLVAR_WINDOWS_VERSION", "6.1", 1);
    EXPECT_TRUE(AtLeast(6, 0));
    EXPECT_TRUE(AtLeast(5, 9)) << "the minor version counts only under an equal major one";
    EXPECT_FALSE(AtLeast(6, 2));
    setenv("TOLVAR_WINDOWS_VERSION", "11.0", 1);
    EXPECT_FALSE(AtLeast(10, 1)) << "no newer version than the one presented";
    // Text that is not a version leaves the default in force: 10.0 passes, which it would not
    // under 6.1.
    setenv("TOLVAR_WINDOWS_VERSION", "six", 1);
    EXPECT_TRUE(AtLeast(10, 0));
    unsetenv("TOLVAR_WINDOWS_VERSION");

    OSVERSIONINFOEXW info{};
    info.dwMajorVersion = 10;
    EXPECT_TRUE(VerifyVersionInfoW(&info, VER_MAJORVERSION, VerSetConditionMask(0, VER_MAJORVERSION, VER_EQUAL)));
    EXPECT_FALSE(VerifyVersionInfoW(&info, VER_MAJORVERSION, 0)) << "a field without a condition";
    EXPECT_EQ(GetLastError(), ERROR_BAD_ARGUMENTS);
    // Here the condition is present but no field is selected, which is refused too.
    EXPECT_FALSE(VerifyVersionInfoW(&info, 0, VerSetConditionMask(0, VER_MAJORVERSION, VER_EQUAL)));
    EXPECT_EQ(GetLastError(), ERROR_BAD_ARGUMENTS);
}
}
