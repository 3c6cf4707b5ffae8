#pragma once
// How an end-to-end test waits for the panel it started, a process of its own: until what it
// waits for holds, the panel has ended (which fails the wait at once), or the wait's bound has
// passed, whichever comes first. The bound is counted in the panel's own frames: turns of its
// GUI thread (each time the thread sleeps, read from /proc; its message loop wakes at least for
// the 33 ms redraw timer, so some 30 a second on an idle machine, and fewer when a loaded
// machine slows the panel with everything else). A panel whose thread no longer turns (stopped,
// or blocked) is bounded by the case's own limit: no wait goes past it, so no case of the panel
// outlasts its limit, which lies within CTest's. A wait that fails says what it waited for, how
// long it waited, and where the one picture of the screen it saved then lies; a wait saves
// nothing otherwise, so its condition must save nothing either (the predicates of
// ImageComparison.h that return bool, not those that assert).
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace PanelTest
{
// Some 100 s of an idle machine's frames.
constexpr uint64_t kPanelTurns = 3000;
// A case of the panel's end-to-end tests ends within this from its start (CTest ends it at 300 s).
constexpr std::chrono::seconds kCaseLimit{240};

struct PanelBound
{
    uint64_t Turns = kPanelTurns;
    // Real time at most, and never past the case's limit (all that is left of it when not given).
    std::optional<std::chrono::milliseconds> Time;
};

// `condition` polled until it holds; a failure once the panel has ended without it or the bound
// has passed. `what` names the state awaited in the failure's message.
testing::AssertionResult AwaitPanel(const TestSupport::ChildProcess& panel, const std::string& what,
                                    const std::function<bool()>& condition, const PanelBound& bound = {});
// The panel's exit code once it has ended within the bound; nothing (with the test failed, the
// picture saved) otherwise.
std::optional<int> AwaitPanelExit(TestSupport::ChildProcess& panel, const PanelBound& bound = {});

// The turns of the process's main thread so far; nothing once it has gone.
std::optional<uint64_t> TurnsOf(int pid);
// What is left of the running case's limit.
std::chrono::milliseconds CaseTimeLeft();
}
