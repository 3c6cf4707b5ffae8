#pragma once
// The servers a test's process started through the client library, for the engine's tests on
// the real stack: a server outlives its client while the device is attached.
#include <sys/types.h>
#include <vector>

namespace TestSupport
{
// This process's children named Tesshub that have not ended.
std::vector<pid_t> ServerChildren();
// Kills them and waits until they are wholly gone (reaped): a killed process's threads may take
// a while to end on a busy machine, and until the last has, its pipes and its mutex are still
// held.
void KillServers();
}
