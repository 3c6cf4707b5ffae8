#pragma once
// Root's installed stack as the tests of the trust boundary run it beside member accounts: the
// device host with a pedal plugged and the service that records it and starts its server, and
// the processes of an installed program for one machine root.
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/RunProgram.h"

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace TestSupport
{
// The processes of the program file `program` started for the machine root `root`.
std::vector<pid_t> ProcessesOf(const std::string& program, const std::string& root);

// Runs `command` to its end, killed after `seconds` (exit code 137 then). Its output goes to
// files, not pipes, so that nothing it leaves running keeps the call waiting.
ProgramResult RunBounded(int seconds, const std::vector<std::string>& command);

// The installation's device host (below `prefix`) with a looping pedal plugged, and the service
// (in `software`) recording it and starting its server; all of them ended with the object.
struct RootsStack
{
    RootsStack(const std::string& prefix, const std::string& software);
    ~RootsStack();
    RootsStack(const RootsStack&) = delete;
    RootsStack& operator=(const RootsStack&) = delete;

    DeviceHostProcess host;
    const std::string software;
    std::string pedal; // its instance path
    std::unique_ptr<ChildProcess> service;
    bool Recorded = false; // the service recorded the pedal attached
};
}
