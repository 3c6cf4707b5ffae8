/*
 * Reads both descriptor limits and writes them back with only the soft one changed.
 */
#include "Platform/Processes/DescriptorLimit.h"

#include <sys/resource.h>

namespace Platform
{
void RaiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    // Going up to the hard limit needs no privilege.
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}
}
