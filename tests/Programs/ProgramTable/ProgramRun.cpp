/*
 * Starts a program with fork and exec, gathers what it prints through pipes, then reaps it and
 * turns its wait status into a RunOutcome. Argument and environment pointers, the limit and the
 * folder are prepared before the fork, so the child makes only plain system calls. The event log's
 * size is taken before the run, and only what lies past it afterwards is reported. One deadline
 * covers both the reading and the wait for the exit.
 */
#include "tests/Programs/ProgramTable/ProgramRun.h"

#include "tests/support/RunProgram.h"
#include "tests/support/StopChild.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace ProgramTable
{
namespace
{
constexpr auto kRunLimit = std::chrono::seconds(60);

std::string EventLog(const std::string& machineRoot)
{
    return machineRoot + "/log/events.log";
}

// The test's environment with the run's machine root, made before the fork: the child may only
// call what is safe between fork and exec.
std::vector<std::string> Environment(const std::string& machineRoot)
{
    std::vector<std::string> environment;
    // An inherited entry is dropped rather than joined by a second one, since a lookup could find
    // the old root first.
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "TOLVAR_ROOT=", 12) != 0)
            environment.push_back(*entry);
    environment.push_back("TOLVAR_ROOT=" + machineRoot);
    return environment;
}

// The pointers borrow from `texts`, which must stay alive and unchanged until the exec; the
// closing null is how execve finds the end.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::string Tail(const std::string& path, std::streamoff from)
{
    std::ifstream in(path, std::ios::binary);
    if (!in.seekg(from))
        return {};
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A missing log counts as 0 bytes, so a log the run creates is reported whole.
std::streamoff SizeOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? static_cast<std::streamoff>(in.tellg()) : 0;
}
}

std::string RunOutcome::Ending() const
{
    if (Hung)
        return "still running after " + std::to_string(kRunLimit.count()) + " s";
    if (Signal)
        return std::string("ended by signal ") + strsignal(Signal);
    return "exit " + std::to_string(ExitCode);
}

RunOutcome Run(const std::string& program, const std::vector<std::string>& arguments, const RunBounds& bounds)
{
    RunOutcome outcome;
    std::vector<std::string> words = arguments;
    words.insert(words.begin(), program);
    std::vector<char*> argv = Pointers(words);
    std::vector<std::string> environment = Environment(bounds.MachineRoot);
    std::vector<char*> envp = Pointers(environment);
    int out[2], err[2];
    // Close-on-exec keeps a program started by another thread from holding these write ends open;
    // the copies dup2 makes lose the flag and survive the exec.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return outcome;
    const std::string log = EventLog(bounds.MachineRoot);
    const std::streamoff logged = SizeOf(log);
    const rlimit limit{bounds.AddressSpace, bounds.AddressSpace};
    const int full = bounds.FullOutput ? open("/dev/full", O_WRONLY | O_CLOEXEC) : -1;
    const char* folder = bounds.WorkingFolder.empty() ? nullptr : bounds.WorkingFolder.c_str();
    pid_t pid = fork();
    if (pid == 0)
    {
        if (bounds.OutputClosed)
            close(STDOUT_FILENO);
        else
            dup2(full >= 0 ? full : out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        if (bounds.AddressSpace && setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(126);
        if (folder && (chdir(folder) != 0 || (bounds.WorkingFolderGone && rmdir(folder) != 0)))
            _exit(125);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // The parent's write ends must go, or the pipes would never reach their end.
    close(out[1]);
    close(err[1]);
    if (full >= 0)
        close(full);
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    bool stopped = false;
    // The added newlines tie the match to a line's start: "ready" matches "ready on 1" but not
    // "not ready".
    const auto stopOnItsLine = [&] {
        if (!stopped && !bounds.StopAfter.empty() &&
            ("\n" + outcome.Output).find("\n" + bounds.StopAfter) != std::string::npos)
        {
            stopped = true;
            kill(pid, SIGTERM);
        }
    };
    // A failed fork leaves pid at -1, which kill would take as every process it may signal, hence
    // the checks for pid > 0.
    if (pid > 0 &&
        !TestSupport::CollectStreams(out[0], err[0], &outcome.Output, &outcome.Errors, deadline, stopOnItsLine))
    {
        outcome.Hung = true;
        kill(pid, SIGKILL);
    }
    close(out[0]);
    close(err[0]);
    int status = 0;
    bool ended = false;
    // Closed streams don't prove an exit, so the child is polled until the same deadline.
    while (pid > 0 && !ended && !outcome.Hung)
    {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended && std::chrono::steady_clock::now() >= deadline)
            outcome.Hung = true;
        else if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (pid > 0 && !ended)
    {
        // Killed with a bound: a program that closed its output and lives on is no answer.
        std::optional<int> stoppedStatus = TestSupport::StopChild(pid, program, std::chrono::seconds(30));
        ended = stoppedStatus.has_value();
        status = stoppedStatus.value_or(0);
    }
    if (ended && WIFEXITED(status))
        outcome.ExitCode = WEXITSTATUS(status);
    // A hung run's signal is the test's own, so Signal stays 0.
    if (ended && WIFSIGNALED(status) && !outcome.Hung)
        outcome.Signal = WTERMSIG(status);
    outcome.Logged = Tail(log, logged);
    return outcome;
}
}
