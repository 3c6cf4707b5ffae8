#pragma once
// Holds each start of one program file at its first instruction, so that a test sees the
// process as the program itself would: its arguments, account, session, terminal and
// environment, however briefly it runs. The kernel asks before it executes the file (fanotify's
// permission to execute); the starting process is stopped before it answers, so it stops as soon
// as the program is in place, and runs on once the test lets it go. Needs root.
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace TestSupport
{
struct HeldProcess
{
    pid_t Pid = 0;
    std::vector<std::string> Arguments;
    std::vector<std::string> Environment;
    uid_t User = static_cast<uid_t>(-1); // effective
    pid_t Session = 0;
    int Terminal = 0; // the controlling terminal's device number; 0: none
};

class ExecHold
{
public:
    // Fails the test (Watching() false) when the file cannot be watched.
    explicit ExecHold(const std::string& program);
    // Lets every held and waiting start run on.
    ~ExecHold();
    ExecHold(const ExecHold&) = delete;
    ExecHold& operator=(const ExecHold&) = delete;

    bool Watching() const { return mFd >= 0; }
    // The next start of the program, held, or nothing when none came within `limitMs`.
    std::optional<HeldProcess> Next(int limitMs);
    // Lets a held start run on.
    void Release(const HeldProcess& held);

private:
    int mFd = -1;
    std::set<pid_t> mHeld;
};
}
