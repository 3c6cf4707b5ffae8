#pragma once
// Starting a program "elevated in the active console session", as the driver replacer and the
// firmware updater are: only while a console session is active (not none and, from Windows 6.0
// on, not session 0), only when the program passes its trust check, and at most one program
// per key at a time; it runs as the service's account in a process session of its own without
// a display (Platform/Service/ConsoleStart.h). The caller reports the outcome its own way.
#include "Platform/Base/WinDef.h"
#include "Tesswatch/Common/RunningLaunches.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <memory>
#include <string>
#include <vector>

namespace ElevatedLaunch
{
// Windows 6.0 or later, where session 0 is no user's.
bool IsVistaOrLater();
// Whether a console session is active; its id goes to `sessionId` when given.
bool HasActiveConsoleSession(bool isVistaOrLater, DWORD* sessionId = nullptr);

enum class Result
{
    Started,
    NoSession,      // Detail: nothing; Session: the id
    Untrusted,      // Detail: why (names the file at fault)
    AlreadyRunning, // a program started for the key still runs
    Repeating,      // its runs for the key kept bringing the trigger back (RunningLaunches.h)
    Failed,         // Detail: why it did not start
};

struct Outcome
{
    Result What = Result::Started;
    DWORD Session = 0;
    VX::StringW Detail;
};

// `arguments` start with the program's own name; `role` is the program its signature must name
// ("Tessmend"). `running` is shared with the reaping thread, which releases the key when the
// program has ended.
Outcome Launch(bool isVistaOrLater, const VX::StringW& program, const std::string& role,
               const std::vector<std::string>& arguments, const std::u16string& key,
               const std::shared_ptr<RunningLaunches>& running);
}
