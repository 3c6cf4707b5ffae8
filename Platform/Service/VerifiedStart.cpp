#include "Platform/Service/VerifiedStart.h"

#include "Platform/Access/AccessGroup.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Processes/ChildReaper.h"
#include "Platform/Processes/DetachedStart.h"
#include "Platform/Service/CheckedProgram.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Platform
{
namespace
{
// What the child could not do before its program ran, told to the parent through a pipe that
// the program's start closes.
enum class ChildStep : int
{
    Detach,
    Folder,
    Program,
};

struct ChildFailure
{
    ChildStep Step;
    int Error;
};

std::vector<char*> NullTerminated(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Runs in the child of a fork of a process with threads: only async-signal-safe calls.
[[noreturn]] void RunChild(int program, char* const* argv, char* const* envp, const char* folder, int log, int report)
{
    ChildFailure failure{ChildStep::Program, 0};
    if (int error = DetachForkedChild(log))
        failure = {ChildStep::Detach, error};
    else if (*folder && chdir(folder) != 0)
        failure = {ChildStep::Folder, errno};
    else
    {
        execveat(program, "", argv, envp, AT_EMPTY_PATH);
        failure = {ChildStep::Program, errno};
    }
    ssize_t ignored = write(report, &failure, sizeof failure);
    (void)ignored;
    _exit(127);
}

std::string FailureText(const ChildFailure& failure, const ProgramStart& start)
{
    switch (failure.Step)
    {
    case ChildStep::Detach:
        return std::string("no process session and standard files of its own: ") + std::strerror(failure.Error);
    case ChildStep::Folder:
        return "the working folder " + start.Folder + ": " + std::strerror(failure.Error);
    case ChildStep::Program:
        break;
    }
    // The kernel runs a script by opening its interpreter, which then opens the script by a
    // path into the descriptor the start has just closed.
    if (failure.Error == ENOENT)
        return "not a compiled program (a script cannot start from its checked file)";
    return std::strerror(failure.Error);
}
}

StartOutcome StartCheckedProgram(const CheckedProgram& program, const ProgramStart& start)
{
    if (!program.Trusted())
        return {0, program.Refusal()};
    const std::string failed = "cannot start " + program.Path() + ": ";
    if (start.Arguments.empty())
        return {0, failed + "no argument list (its first is the program's name)"};

    // Everything the child needs is made before the fork.
    std::vector<std::string> arguments = start.Arguments, environment = start.Environment;
    if (!start.Folder.empty() && !AnchorMachineRoot(environment))
        return {0, failed + "its machine root is relative to a working folder that is gone"};
    std::vector<char*> argv = NullTerminated(arguments), envp = NullTerminated(environment);
    FileDescriptor log;
    if (!start.LogFile.empty())
    {
        // Never through a link: the log's folder is the access group's, the child may be root's.
        size_t split = start.LogFile.rfind('/');
        std::string problem;
        FileDescriptor folder(
            OpenAccessFolder(split == std::string::npos ? "." : start.LogFile.substr(0, split), &problem));
        if (!folder)
            return {0, failed + "its output: " + problem};
        log = FileDescriptor(
            OpenRegularFileAt(folder.Get(), start.LogFile.substr(split + 1), O_WRONLY | O_APPEND | O_CREAT, 0640));
        if (!log)
            return {0, failed + "its output to " + start.LogFile + ": " +
                           (errno == EINVAL ? "not a regular file" : std::strerror(errno))};
    }
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return {0, failed + std::strerror(errno)};
    FileDescriptor reading(report[0]), writing(report[1]);

    pid_t pid = fork();
    if (pid < 0)
        return {0, failed + std::strerror(errno)};
    if (pid == 0)
        RunChild(program.Descriptor(), argv.data(), envp.data(), start.Folder.c_str(), log.Get(), writing.Get());
    writing = FileDescriptor();

    ChildFailure failure;
    ssize_t got;
    while ((got = read(reading.Get(), &failure, sizeof failure)) < 0 && errno == EINTR)
    {
    }
    if (got == static_cast<ssize_t>(sizeof failure))
    {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        return {0, failed + FailureText(failure, start)};
    }
    ReapWhenItEnds(pid, start.OnEnd);
    return {pid, {}};
}

std::vector<std::string> CallerEnvironment()
{
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry)
        environment.emplace_back(*entry);
    return environment;
}
}
