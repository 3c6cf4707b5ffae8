#include "Platform/Core/Realtime.h"
#include "Platform/Core/RealtimeCpus.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace
{
std::atomic<bool> realtimeKernelThreads{false};
}

bool RaiseThreadToRealtime(long tid, int priority)
{
    sched_param parameters{};
    parameters.sched_priority =
        std::clamp(priority, sched_get_priority_min(SCHED_FIFO), sched_get_priority_max(SCHED_FIFO));
    if (sched_setscheduler(static_cast<pid_t>(tid), SCHED_FIFO, &parameters) != 0)
        return false;
    PlaceThreadOnAudioCpus(tid);
    return true;
}

void NameRealtimeThread(long tid, const char* role)
{
    char name[16]; // the kernel keeps 15 characters
    std::snprintf(name, sizeof name, "%s%s", kRealtimeThreadNamePrefix, role);
    if (tid == 0)
    {
        prctl(PR_SET_NAME, name);
        return;
    }
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%ld/comm", tid);
    const int file = open(path, O_WRONLY | O_CLOEXEC);
    if (file < 0)
        return; // the thread has ended
    [[maybe_unused]] ssize_t written = write(file, name, std::strlen(name));
    close(file);
}

void UseRealtimeKernelThreads(bool use)
{
    realtimeKernelThreads.store(use, std::memory_order_relaxed);
}

bool RealtimeKernelThreadsWanted()
{
    return realtimeKernelThreads.load(std::memory_order_relaxed);
}

bool LockProcessMemory()
{
    // Pages are locked as they are first touched, not all at once: every thread's whole stack
    // and every reserved heap would otherwise be made resident. Locking future mappings under a
    // finite limit would make later allocations fail once the limit is reached: only where the
    // process may lock without limit.
    rlimit limit{};
    const bool unlimited =
        geteuid() == 0 || (getrlimit(RLIMIT_MEMLOCK, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY);
    return mlockall(MCL_CURRENT | MCL_ONFAULT | (unlimited ? MCL_FUTURE : 0)) == 0;
}
