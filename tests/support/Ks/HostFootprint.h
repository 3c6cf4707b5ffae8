#pragma once
// What a process holds of the machine, as /proc shows it: for tests that bound what clients can
// make the device host hold.
#include <cstddef>
#include <sys/types.h>

namespace TestSupport
{
struct HostFootprint
{
    size_t Descriptors = 0;
    size_t Mappings = 0;
    size_t Threads = 0;
    size_t ResidentKb = 0;
};
// All zero when the process is gone.
HostFootprint FootprintOf(pid_t pid);
}
