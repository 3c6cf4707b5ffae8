#include "Platform/Processes/Processes.h"

#include "Platform/Access/ForeignMachineRoot.h"
#include "Platform/Access/ProgramPlace.h"
#include "Platform/Processes/ChildReaper.h"
#include "Platform/Processes/CommandLine.h"
#include "Platform/Processes/DetachedStart.h"
#include "Platform/Files/FilePaths.h"
#include "Platform/Text/TextConversion.h"
#include "Platform/Core/EventExport.h"
#include "Platform/Core/Events.h"
#include "Platform/Core/WinError.h"

#include <cerrno>
#include <cstdint>
#include <unistd.h>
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

// Starts `program` with `arguments`, detached from the caller (DetachedStart.h), in `folder`
// (null: the caller's).
BOOL StartDetached(const std::string& program, std::vector<std::string> arguments, const char* folder,
                   LPPROCESS_INFORMATION processInformation)
{
    if (arguments.empty())
        arguments.push_back(program);
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = Platform::SpawnDetached(program, false, argv.data(), environ, folder);
    if (pid < 0)
    {
        Platform::SetLastErrorFromErrno(errno);
        return FALSE;
    }
    // The reaper signals the end through a descriptor of its own: the caller may close the
    // handle long before, and its value may name another object by then.
    HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const int signal = ended ? Platform::DuplicateEventDescriptor(ended) : -1;
    Platform::ReapWhenItEnds(pid, [signal] {
        if (signal < 0)
            return;
        const uint64_t one = 1;
        while (write(signal, &one, sizeof one) < 0 && errno == EINTR)
        {
        }
        close(signal);
    });
    *processInformation = PROCESS_INFORMATION{ended, nullptr, static_cast<DWORD>(pid), 0};
    return TRUE;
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
    return StartDetached(program, std::move(arguments), nullptr, processInformation);
}

namespace Platform
{
BOOL CreatePlacedProcess(LPCWSTR program, LPWSTR commandLine, LPPROCESS_INFORMATION processInformation,
                         std::string* refusal)
{
    // What root starts is root's choice: never what a machine root of someone else's names.
    *refusal = ForeignMachineRootFault();
    if (!refusal->empty())
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::string real;
    if (!PlacedForCaller(NativePath(program), &real, refusal))
    {
        SetLastError(refusal->empty() ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::vector<std::string> arguments =
        commandLine && *commandLine ? SplitCommandLine(commandLine) : std::vector<std::string>();
    // From the root folder: an argument never names a file of the caller's working folder, which
    // may be anyone's.
    return StartDetached(real, std::move(arguments), "/", processInformation);
}
}
