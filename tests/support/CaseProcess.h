#pragma once
// The end of a case's process of its own: the statement of EXPECT_EXIT, for a case that needs
// the fresh state of a new process (a banner sent once per process, a choice made once at a
// program's start). gtest re-runs the program for that statement, and shows nothing of what
// its checks found there but its exit code and standard error.

namespace TestSupport
{
// Writes the failures the case's checks recorded in this process to standard error and ends
// the process with exit code 0 without any, else 1. It ends as exit ends a program, its static
// objects going (the process's machine root with them): call it once the case's threads ended.
[[noreturn]] void ExitWithTheCaseResult();
}
