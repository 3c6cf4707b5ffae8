#pragma once
// A program one of ours starts is a process of its own, not of its starter's: a long-lived child
// (the device's server, the control panel, a web page's opener) outlives whatever started it and
// holds nothing of it. It is the leader of a process session of its own, so that a signal to the
// starter's process group (a terminal's Ctrl-C, `timeout`) does not reach it; its standard input
// is /dev/null and its output and errors go to /dev/null or a log of its own, so that a pipe or
// a command substitution the starter writes into ends when the starter ends; no other descriptor
// of the starter's reaches it; and it begins with no signal blocked or ignored.
#include <string>
#include <sys/types.h>

namespace Platform
{
// Starts `program` (a path; or, with `searchPath`, a name looked up in PATH) with `argv` and
// `envp`, detached as above, in the working folder `folder` (null: the caller's). The child's
// id, or -1 with errno set (the program cannot be run, or a step before it failed).
pid_t SpawnDetached(const std::string& program, bool searchPath, char* const argv[], char* const envp[],
                    const char* folder);

// The same steps in a child made by fork, which then runs its program itself: only
// async-signal-safe calls. Its output and errors go to `log` (-1: /dev/null); every descriptor
// above standard error is closed when the program runs (those the child still needs until then,
// the program's file among them, stay open till that moment). 0, or the errno of the step that
// failed.
int DetachForkedChild(int log);
}
