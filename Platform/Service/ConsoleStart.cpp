/*
 * Starts a checked program apart from the caller's terminal settings: it filters the environment,
 * makes sure of the log folder and passes both, with the arguments and the end callback, to
 * StartCheckedProgram, whose outcome is returned unchanged.
 */
#include "Platform/Service/ConsoleStart.h"

#include "Platform/Core/MachineRoot.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{
namespace
{
bool Kept(const char* entry)
{
    // The "=" makes the whole name match, so "LANG=" does not cover LANGUAGE, which needs its own
    // entry. "LC_" has none and takes in the whole family, LC_ALL and LC_TIME among them.
    for (const char* name : {"TOLVAR_ROOT=", "TOLVAR_ACCESS_GROUP=", "LANG=", "LANGUAGE=", "LC_"})
        if (std::strncmp(entry, name, std::strlen(name)) == 0)
            return true;
    return false;
}
}

std::vector<std::string> ConsoleStartEnvironment()
{
    std::vector<std::string> environment;
    // environ itself can be null, for instance after clearenv, and the result is then empty.
    for (char** entry = environ; entry && *entry; ++entry)
        if (Kept(*entry))
            environment.emplace_back(*entry);
    return environment;
}

std::string ConsoleStartLogFile()
{
    return MachineRoot() + "/log/console-starts.log";
}

StartOutcome StartInConsoleSession(const CheckedProgram& program, std::vector<std::string> arguments,
                                   std::function<void()> onEnd)
{
    // The log's folder may not have been made yet by anything else of this installation.
    mkdir((MachineRoot() + "/log").c_str(), 0770);
    ProgramStart start;
    start.Arguments = std::move(arguments);
    start.Environment = ConsoleStartEnvironment();
    start.LogFile = ConsoleStartLogFile();
    start.OnEnd = std::move(onEnd);
    return StartCheckedProgram(program, start);
}
}
