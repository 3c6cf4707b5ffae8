/*
 * Ends a child by polling: SIGTERM goes out first, then each pass tries to reap without blocking,
 * checks the limit and resends when due. Past the limit, SIGKILL is followed by a blocking reap.
 */
#include "tests/support/StopChild.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <thread>

namespace TestSupport
{
namespace
{
constexpr std::chrono::milliseconds kResendEvery{200};
constexpr std::chrono::milliseconds kCheckEvery{10};

// The child's wait status once it has ended; nothing while it runs or when it is not ours.
std::optional<int> Reaped(pid_t pid, int options, bool* ours)
{
    int status = 0;
    pid_t ended;
    while ((ended = waitpid(pid, &status, options)) < 0 && errno == EINTR)
    {
    }
    *ours = ended >= 0;
    // With WNOHANG, waitpid answers 0 while the child runs, so `ours` stays true and the result is
    // empty.
    return ended == pid ? std::optional<int>(status) : std::nullopt;
}
}

std::optional<int> StopChild(pid_t pid, const std::string& name, std::chrono::milliseconds limit)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point sent = start;
    kill(pid, SIGTERM);
    bool ours = true;
    for (;;)
    {
        if (std::optional<int> status = Reaped(pid, WNOHANG, &ours))
            return status;
        if (!ours)
            return std::nullopt;
        const Clock::time_point now = Clock::now();
        // Tested before the resend: a limit of 100 ms sends SIGTERM just once.
        if (now - start >= limit)
            break;
        if (now - sent >= kResendEvery)
        {
            kill(pid, SIGTERM);
            sent = now;
        }
        std::this_thread::sleep_for(kCheckEvery);
    }
    std::fprintf(stderr, "%s (process %d) did not end within %lld ms of SIGTERM: killed\n", name.c_str(),
                 static_cast<int>(pid), static_cast<long long>(limit.count()));
    kill(pid, SIGKILL);
    // The child may have ended just before SIGKILL, so the status can still show another ending.
    return Reaped(pid, 0, &ours);
}
}
