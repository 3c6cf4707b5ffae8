#pragma once
// Whether a service instance runs where its control socket cannot be reached. In a private
// machine root the run folder lies in a folder the access group may change, so a member can move
// it aside with the running instance's socket and lock in it; the instance runs on, and a
// request finds no socket at the usual place. The instance still holds its lock, wherever that
// now lies below the machine root.
#include <string>

namespace Platform
{
// Whether a process run by root (its real user too) holds the instance lock of the service
// `name` (NAME.lock, see ServiceInstance.h) at some place below the machine root.
bool InstanceLockHeldBelowMachineRoot(const std::string& name);
}
