#pragma once
// Runs a program of ours to its end, as a test's second process.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace TestSupport
{
struct ProgramResult
{
    int ExitCode = -1; // -1 unless the program exited normally
    std::string Output;
    std::string Errors;
};

// The program sees the test's environment (its TOLVAR_ROOT included).
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments);

// Reads a child's output and error output from the read ends of its pipes, both at once so that a
// full pipe never stops it, until both are closed (true) or `deadline` has passed (false).
// `afterRead` is called after each piece read. Closes neither end.
bool CollectStreams(int output, int errors, std::string* outputText, std::string* errorText,
                    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max(),
                    const std::function<void()>& afterRead = {});

// A program of ours running beside the test, with the test's environment and output. It is
// killed, if still running, when the object goes.
class ChildProcess
{
public:
    // `asUser`: run as that user id, outside every group (needs root); -1 keeps the test's.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments, int asUser = -1);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return mPid > 0; }
    // Its process id while it runs (-1 once it has been waited for).
    int Pid() const { return mPid; }
    // The exit code once the program has ended within the limit (-1 unless it exited
    // normally); nothing while it still runs.
    std::optional<int> WaitForExit(uint32_t limitMs);
    // Ends it at once.
    void Kill();

private:
    int mPid = -1;
};
}
