#pragma once
// Ending a child process that stops on SIGTERM, without waiting on it unbounded: a program may
// lose a SIGTERM (one whose handler only sets a flag that its loop checks just before it
// sleeps), and a test or tool that waited for it would outlive its work.
#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>

namespace TestSupport
{
// How long a child is given to end on SIGTERM before it is killed.
constexpr std::chrono::milliseconds kStopChildLimit{5000};

// Sends the child `pid` SIGTERM, and again every 200 ms while it runs; once `limit` has passed
// it is killed (SIGKILL), which standard error reports with `name`. Reaps it and answers its
// wait status; nothing when `pid` is no child of this process.
std::optional<int> StopChild(pid_t pid, const std::string& name, std::chrono::milliseconds limit = kStopChildLimit);
}
