#pragma once
// Starting programs as Win32 does, over posix_spawn: the command line is split by the Windows
// rules (CommandLine.h), quotes removed, and no shell is involved. Each child is a process of its
// own (DetachedStart.h): a session of its own, standard input, output and error on /dev/null, no
// descriptor of the caller's. Each child is reaped by a thread of its own, so no zombie is left
// whether or not anybody waits for it.
#include "Platform/Core/Handles.h"

#include <string>

struct STARTUPINFOW
{
    DWORD cb; // the structure's size; nothing else of it is used
    DWORD reserved[16];
};
using LPSTARTUPINFOW = STARTUPINFOW*;

// hProcess is an event that is set once the program has ended (nothing else of a process
// handle: no exit code), which the caller closes; hThread is null.
struct PROCESS_INFORMATION
{
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// The program is `applicationName` when given, else the first argument of the command line.
// Creation flags, the environment block and the current folder must be 0 and null (the
// child gets the caller's environment and folder). FALSE, with the last error set, when the
// program cannot be run (missing, not executable, no process to be had).
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                    LPPROCESS_INFORMATION processInformation);

namespace Platform
{
// Starts the program `program` that a stored value names (the installation's server, the
// control panel) with `commandLine`, as CreateProcessW does, from the root folder "/" (so that no
// argument names a file of the caller's working folder), but only one that lies where nobody but
// root or the caller could have put or changed it, with the libraries it loads (ProgramPlace.h):
// whoever writes the value cannot choose what runs as the caller. Run as root, nothing at all
// from a machine root that is not root's (ForeignMachineRoot.h). FALSE, with ERROR_ACCESS_DENIED
// and `refusal` naming the file or machine root at fault and why, when it does not; other
// failures as CreateProcessW's, `refusal` empty.
BOOL CreatePlacedProcess(LPCWSTR program, LPWSTR commandLine, LPPROCESS_INFORMATION processInformation,
                         std::string* refusal);
}
