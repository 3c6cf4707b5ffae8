#pragma once
// The scheduling state of a thread of this process, as the kernel shows it.
#include <sys/types.h>

namespace TestSupport
{
// 'R' while thread `tid` runs or waits for a processor (a wake-up makes it 'R', run or not),
// 'S' while it sleeps; '?' when it cannot be read.
char ThreadState(pid_t tid);
}
