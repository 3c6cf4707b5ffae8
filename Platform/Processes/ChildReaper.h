#pragma once
// Children that nobody waits for still have to be waited for, or they stay zombies.
#include <functional>
#include <sys/types.h>

namespace Platform
{
// Waits for the child `pid` on a thread of its own, which ends with it; `onEnd`, when given,
// runs on that thread once the child has ended.
void ReapWhenItEnds(pid_t pid, std::function<void()> onEnd = {});
}
