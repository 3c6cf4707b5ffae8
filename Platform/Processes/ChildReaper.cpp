/*
 * Gives each child a detached thread that blocks in waitpid, retries when a signal interrupts it,
 * then calls `onEnd`.
 */
#include "Platform/Processes/ChildReaper.h"

#include <cerrno>
#include <sys/wait.h>
#include <thread>

namespace Platform
{
void ReapWhenItEnds(pid_t pid, std::function<void()> onEnd)
{
    std::thread([pid, onEnd = std::move(onEnd)] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        if (onEnd)
            onEnd();
    }).detach();
}
}
