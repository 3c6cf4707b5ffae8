#pragma once
// Starting a program that passed its trust check, from the very file that was checked: fork,
// then in the child execveat of the checked descriptor (AT_EMPTY_PATH), never by its path.
// The descriptor is close-on-exec, so a script cannot start this way (its interpreter would
// have to open the file again, and the descriptor is gone): only compiled programs do.
//
// No start waits for its program; each child is reaped by a thread of its own, as
// CreateProcessW's are, so none is left a zombie.
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Platform
{
class CheckedProgram;

struct ProgramStart
{
    // The program's argument list as it receives it, its own name first; never parsed again.
    std::vector<std::string> Arguments;
    // "NAME=value" each; the child sees only these.
    std::vector<std::string> Environment;
    // The child's working folder: by default the root folder, so that no argument names a file
    // of whatever folder the caller works in; empty: the caller's.
    std::string Folder = "/";
    // Where its output and errors go: empty, /dev/null; else appended to this log file. Its
    // input is /dev/null; it leads a process session of its own and holds no other descriptor
    // of the caller's (DetachedStart.h): a process of the machine's, not of whoever started it.
    std::string LogFile;
    // Runs on the reaping thread once a started program has ended (never when none started).
    std::function<void()> OnEnd;
};

struct StartOutcome
{
    pid_t Pid = 0;     // the child, when started
    std::string Error; // empty when started; else which file failed and why
};

// The caller's own environment as "NAME=value" texts, for a child that runs with it.
std::vector<std::string> CallerEnvironment();

// Starts `program`, which must be trusted (else nothing starts and its refusal is the error).
StartOutcome StartCheckedProgram(const CheckedProgram& program, const ProgramStart& start);
}
