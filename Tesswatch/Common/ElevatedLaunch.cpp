/*
 * Decides whether a program may be started in the console session and starts it. Launch goes
 * through its checks in order, session, program, then key, and the first that fails sets the
 * outcome and ends the call. A key it claims is given back either by the callback when the program
 * ends or by Launch itself when the start fails.
 */
#include "Tesswatch/Common/ElevatedLaunch.h"

#include "Platform/Files/FilePaths.h"
#include "Platform/Service/CheckedProgram.h"
#include "Platform/Service/ConsoleStart.h"
#include "Platform/Service/WtsApi32.h"
#include "Platform/Setup/VersionInfo.h"

namespace ElevatedLaunch
{
bool IsVistaOrLater()
{
    constexpr DWORD major = 6, minor = 0;
    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    version.dwMajorVersion = major;
    version.dwMinorVersion = minor;
    version.wServicePackMajor = 0;
    // Each call adds one comparison to the mask; with all three set to greater-or-equal, 6.1
    // passes and 5.2 does not.
    ULONGLONG conditions = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
    conditions = VerSetConditionMask(conditions, VER_MINORVERSION, VER_GREATER_EQUAL);
    conditions = VerSetConditionMask(conditions, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&version, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, conditions) !=
           FALSE;
}

bool HasActiveConsoleSession(bool isVistaOrLater, DWORD* sessionId)
{
    DWORD session = WTSGetActiveConsoleSessionId();
    if (sessionId)
        *sessionId = session;
    // Before 6.0 session 0 can be the console user's own, so it is turned down only from 6.0 on.
    return session != kNoConsoleSession && (!isVistaOrLater || session != 0);
}

Outcome Launch(bool isVistaOrLater, const VX::StringW& program, const std::string& role,
               const std::vector<std::string>& arguments, const std::u16string& key,
               const std::shared_ptr<RunningLaunches>& running)
{
    Outcome outcome;
    if (!HasActiveConsoleSession(isVistaOrLater, &outcome.Session))
    {
        outcome.What = Result::NoSession;
        return outcome;
    }
    Platform::CheckedProgram checked(Platform::NativePath(program.GetString()), role);
    if (!checked.Trusted())
    {
        outcome.What = Result::Untrusted;
        outcome.Detail = VX::StringW(checked.Refusal().c_str());
        return outcome;
    }
    // Claimed last, so that the returns above have no key to give back.
    switch (running->Take(key))
    {
    case RunningLaunches::Claim::Running:
        outcome.What = Result::AlreadyRunning;
        return outcome;
    case RunningLaunches::Claim::Repeating:
        outcome.What = Result::Repeating;
        return outcome;
    case RunningLaunches::Claim::Claimed:
        break;
    }
    // The callback holds copies of `running` and `key`, because it can run after this call has
    // returned.
    Platform::StartOutcome started =
        Platform::StartInConsoleSession(checked, arguments, [running, key] { running->Release(key); });
    if (!started.Error.empty())
    {
        // No program runs for the key now; left claimed, it would block later launches.
        running->Release(key);
        outcome.What = Result::Failed;
        outcome.Detail = VX::StringW(started.Error.c_str());
    }
    return outcome;
}
}
