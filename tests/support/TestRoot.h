#pragma once
#include <string>

namespace TestSupport
{
// The machine root (TOLVAR_ROOT) of the running test process. Every test process gets a
// fresh, empty folder of its own, so tests never share registry, sockets or devices and can
// run in parallel. Removed when the process ends, unless TOLVAR_KEEP_TEST_ROOT is set.
const std::string& MachineRoot();
}
