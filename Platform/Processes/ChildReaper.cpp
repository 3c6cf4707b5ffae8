#include "Platform/Processes/ChildReaper.h"

#include <cerrno>
#include <sys/wait.h>
#include <thread>

namespace Platform
{
void ReapWhenItEnds(pid_t pid)
{
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
    }).detach();
}
}
