#pragma once
// Whether a service instance runs where its control socket cannot be reached. In a private
// machine root the run folder lies in a folder the access group may change, so a member can move
// it aside with the running instance's socket and lock in it (within the machine root, or out of
// it to a folder of its own); the instance runs on, and a request finds no socket at the usual
// place. The instance still holds its lock, wherever that now lies.
#include <string>

namespace Platform
{
// Whether a process run by root (its real user too) holds the instance lock of the service
// `name` (NAME.lock, see ServiceInstance.h) at some place below the machine root, or, started for
// this private machine root, anywhere.
bool InstanceRunsOutOfReach(const std::string& name);
}
