#include "Platform/Processes/Processes.h"

#include "Platform/Access/ProgramPlace.h"
#include "Platform/Processes/ChildReaper.h"
#include "Platform/Processes/CommandLine.h"
#include "Platform/Files/FilePaths.h"
#include "Platform/Text/TextConversion.h"
#include "Platform/Core/WinError.h"

#include <spawn.h>
#include <string>
#include <vector>

extern char** environ;

namespace
{
std::vector<std::string> SplitCommandLine(LPCWSTR commandLine)
{
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(commandLine, &count);
    if (!argv)
        return arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(Platform::Utf16ToUtf8(argv[i]));
    LocalFree(argv);
    return arguments;
}
}

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                    DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                    LPPROCESS_INFORMATION processInformation)
{
    if (creationFlags || environment || currentDirectory || !startupInfo || !processInformation ||
        (!applicationName && !commandLine))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::string> arguments =
        commandLine && *commandLine ? SplitCommandLine(commandLine) : std::vector<std::string>();
    // Paths take either separator; the arguments are handed on as they are.
    std::string program;
    if (applicationName)
        program = Platform::NativePath(applicationName);
    else if (!arguments.empty())
        program = Platform::NativePath(Platform::Utf8ToUtf16(arguments[0].c_str(), arguments[0].size()).c_str());
    if (program.empty())
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (arguments.empty())
        arguments.push_back(program);
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    int error = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error)
    {
        Platform::SetLastErrorFromErrno(error);
        return FALSE;
    }
    Platform::ReapWhenItEnds(pid);
    *processInformation = PROCESS_INFORMATION{nullptr, nullptr, static_cast<DWORD>(pid), 0};
    return TRUE;
}

namespace Platform
{
BOOL CreatePlacedProcess(LPCWSTR program, LPWSTR commandLine, LPPROCESS_INFORMATION processInformation,
                         std::string* refusal)
{
    std::string real;
    if (!PlacedForCaller(NativePath(program), &real, refusal))
    {
        SetLastError(refusal->empty() ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::u16string checked = Utf8ToUtf16(real.c_str(), real.size());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    return CreateProcessW(checked.c_str(), commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          processInformation);
}
}
