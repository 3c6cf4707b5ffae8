#include "tests/support/RunProgram.h"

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
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    ProgramResult result;
    int out[2], err[2];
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
    for (auto& argument : args)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    // Both streams at once, so that a full pipe never stops the program.
    pollfd streams[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&result.Output, &result.Errors};
    int open = spawned == 0 ? 2 : 0;
    while (open > 0 && poll(streams, 2, -1) > 0)
    {
        for (int i = 0; i < 2; ++i)
        {
            if (!streams[i].revents)
                continue;
            char buffer[4096];
            ssize_t length = read(streams[i].fd, buffer, sizeof buffer);
            if (length > 0)
                texts[i]->append(buffer, static_cast<size_t>(length));
            else
            {
                streams[i].fd = -1;
                --open;
            }
        }
    }
    close(out[0]);
    close(err[0]);
    int status = 0;
    if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.ExitCode = WEXITSTATUS(status);
    return result;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments, int asUser)
{
    std::vector<std::string> args = arguments;
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& argument : args)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0)
    {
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
    waitpid(mPid, nullptr, 0);
    mPid = -1;
}
}
