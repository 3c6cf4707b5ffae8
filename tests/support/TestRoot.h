#pragma once
#include <string>

namespace TestSupport
{
// The machine root (TOLVAR_ROOT) of the running test process. Every test process gets a
// fresh, empty folder of its own, so tests never share registry, sockets or devices and can
// run in parallel. Removed when the process ends, unless TOLVAR_KEEP_TEST_ROOT is set.
const std::string& MachineRoot();

// A fresh, empty machine root of one test case, below the process's: TOLVAR_ROOT names it
// while the object lives, and the process's root again after. For programs whose cases each
// write the machine's state and expect to find none, so that they also pass when all of them
// run in one process. Other accounts may pass through the process's root to it (not list it),
// as through the folder that holds a machine root: what they reach is the case root's mode.
class CaseMachineRoot
{
public:
    CaseMachineRoot();
    ~CaseMachineRoot();
    CaseMachineRoot(const CaseMachineRoot&) = delete;
    CaseMachineRoot& operator=(const CaseMachineRoot&) = delete;
    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
};
}
