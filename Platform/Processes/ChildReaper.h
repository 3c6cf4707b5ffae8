#pragma once
// Children that nobody waits for still have to be waited for, or they stay zombies.
#include <sys/types.h>

namespace Platform
{
// Waits for the child `pid` on a thread of its own, which ends with it.
void ReapWhenItEnds(pid_t pid);
}
