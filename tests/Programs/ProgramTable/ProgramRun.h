#pragma once
// One run of a program for the program table: its output, its error output and what the event
// log gained (where the service programs report), how it ended, and the bounds it ran under.
#include <cstdint>
#include <string>
#include <vector>

namespace ProgramTable
{
struct RunBounds
{
    // The machine root the program gets (TOLVAR_ROOT), whose event log is read after it.
    std::string MachineRoot;
    // Bytes of address space (RLIMIT_AS); 0 for none.
    uint64_t AddressSpace = 0;
    // For a program that runs until it is stopped: the start of the output line after which it
    // has taken its command line; it is then sent SIGTERM.
    std::string StopAfter;
    // Standard output on a device that is always full (/dev/full) rather than read by the test,
    // or closed.
    bool FullOutput = false;
    bool OutputClosed = false;
    // The folder the program starts in (the test's own when empty); with WorkingFolderGone, it is
    // deleted under the program before it starts, as a shell's folder removed by another.
    std::string WorkingFolder;
    bool WorkingFolderGone = false;
};

struct RunOutcome
{
    int ExitCode = -1; // when it exited
    int Signal = 0;    // when a signal ended it
    bool Hung = false; // killed after the run's time limit
    std::string Output;
    std::string Errors;
    std::string Logged; // the lines the run added to its machine root's event log

    // All it said, for a message's search.
    std::string Words() const { return Errors + Logged + Output; }
    // How it ended, for failure messages.
    std::string Ending() const;
};

// Runs `program` (an absolute path) with `arguments` in the test's environment but for its
// machine root, within `bounds`, for at most 60 s (a bound for a loaded machine; a program that
// runs longer is killed and marked hung). Safe to call from several threads at once.
RunOutcome Run(const std::string& program, const std::vector<std::string>& arguments, const RunBounds& bounds = {});
}
