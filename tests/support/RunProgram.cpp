/*
 * Starts child processes and gathers what they write and how they end. RunProgram spawns one with
 * a pipe for each output stream, has CollectStreams drain both until they close, and only then
 * waits for the exit. ChildProcess leaves the output alone and keeps the process id until the
 * child has been waited for; mPid then becomes -1, so that an id the system may have given to
 * another process is not signalled.
 */
#include "tests/support/RunProgram.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <thread>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace TestSupport
{
// When the program cannot be started, ExitCode stays -1 and both texts stay empty.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    ProgramResult result;
    int out[2], err[2];
    // Close-on-exec keeps the pipe ends out of programs started meanwhile, where a stray write end
    // would hold back the end of the stream. The copies made by dup2 do not carry the flag.
    if (pipe2(out, O_CLOEXEC) != 0)
        return result;
    if (pipe2(err, O_CLOEXEC) != 0)
    {
        close(out[0]);
        close(out[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<std::string> args = arguments;
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    // argv points into the strings of args, which must not change from here on.
    for (auto& argument : args)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the test itself held a write end, the reading below would never see the stream end.
    close(out[1]);
    close(err[1]);
    // Reading comes before waitpid, since a child blocked on a full pipe would never exit.
    if (spawned == 0)
        CollectStreams(out[0], err[0], &result.Output, &result.Errors);
    close(out[0]);
    close(err[0]);
    int status = 0;
    if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.ExitCode = WEXITSTATUS(status);
    return result;
}

bool CollectStreams(int output, int errors, std::string* outputText, std::string* errorText,
                    std::chrono::steady_clock::time_point deadline, const std::function<void()>& afterRead)
{
    pollfd streams[2] = {{output, POLLIN, 0}, {errors, POLLIN, 0}};
    std::string* texts[2] = {outputText, errorText};
    for (int open = 2; open > 0;)
    {
        int waitMs = -1;
        if (deadline != std::chrono::steady_clock::time_point::max())
        {
            // Rounded up, so that the last fraction of a millisecond is waited for instead of
            // counting as passed.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            // The cap keeps the value within an int; with 150 seconds left, the loop polls for 60,
            // 60 and then 30.
            waitMs = static_cast<int>(std::min<long long>(left.count(), 60'000));
        }
        int ready = poll(streams, 2, waitMs);
        if (ready < 0 && errno != EINTR)
            return false;
        for (int i = 0; ready > 0 && i < 2; ++i)
        {
            if (!streams[i].revents)
                continue;
            char buffer[4096];
            ssize_t length = read(streams[i].fd, buffer, sizeof buffer);
            if (length > 0)
                texts[i]->append(buffer, static_cast<size_t>(length));
            else
            {
                // poll skips negative descriptors, so the other stream goes on alone. A read error
                // counts as the end too.
                streams[i].fd = -1;
                --open;
            }
        }
        if (ready > 0 && afterRead)
            afterRead();
    }
    return true;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments, int asUser)
{
    // Built before the fork: in the child of a threaded process, allocating could wait forever on
    // a lock another thread held.
    std::vector<std::string> args = arguments;
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& argument : args)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0)
    {
        // The groups go first, as setuid gives up the right to change them. A failure here or in
        // execve shows as exit code 127, while Started still says true.
        if (asUser >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(asUser)) != 0 ||
                            setuid(static_cast<uid_t>(asUser)) != 0))
            _exit(127);
        execve(program.c_str(), argv.data(), environ);
        _exit(127);
    }
    mPid = pid;
}

ChildProcess::~ChildProcess()
{
    Kill();
}

// Checks every 10 ms, and at least once even with a limit of 0. Once the exit has been reported,
// later calls return nothing.
std::optional<int> ChildProcess::WaitForExit(uint32_t limitMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (mPid > 0)
    {
        int status = 0;
        pid_t ended = waitpid(mPid, &status, WNOHANG);
        if (ended == mPid)
        {
            mPid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (ended < 0 || std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

void ChildProcess::Kill()
{
    if (mPid <= 0)
        return;
    kill(mPid, SIGKILL);
    // Waiting also removes the ended child from the process table.
    waitpid(mPid, nullptr, 0);
    mPid = -1;
}
}
