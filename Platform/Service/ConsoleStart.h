#pragma once
// Starting a program "elevated in the console session": there is no logon process whose token
// could be borrowed and no interactive desktop to show it on, so the program runs with the
// caller's own rights (the service's: root), in a process session of its own, without a
// display and with a clean environment, its output appended to log/console-starts.log of the
// machine root. Whether a console session is active is the caller's question. It is started
// from its checked file (VerifiedStart.h), never waited for, and reaped.
#include "Platform/Service/VerifiedStart.h"

#include <functional>
#include <string>
#include <vector>

namespace Platform
{
// The caller's TOLVAR_ROOT, TOLVAR_ACCESS_GROUP and locale (LANG, LANGUAGE, LC_*) only: every
// process of one installation must see the same root and access group.
std::vector<std::string> ConsoleStartEnvironment();

// The file the started programs write to.
std::string ConsoleStartLogFile();

// Starts `program` (trusted, else its refusal is the error) with `arguments`, its own name
// first; `onEnd` runs on the reaping thread once it has ended.
StartOutcome StartInConsoleSession(const CheckedProgram& program, std::vector<std::string> arguments,
                                   std::function<void()> onEnd = {});
}
