#pragma once
// Driving a GUI thread's queue from a test, on the virtual clock.
#include "Platform/Gui/Messages.h"

#include "tests/support/RunProgram.h"

#include <functional>

namespace TestSupport::Gui
{
using TestSupport::ChildProcess;

// Dispatches everything the calling thread's queue holds (sent, posted, input, paints, due
// timers), after the X server has sent what earlier requests and input caused; then one idle
// pass (`idle` with the pass count from 0, or, with none, the application object's OnIdle
// when there is one). Repeated while the idle pass asks for more, at most `maxPasses` times.
// The number of messages dispatched.
int PumpMessages(const std::function<bool(LONG count)>& idle = {}, int maxPasses = 100);

// Pumps the calling thread's messages while the program runs, so that it can send to this
// thread's windows: its exit code; -1 (and the test failed) when it has not ended within 10 s.
int PumpUntilExit(ChildProcess& program);

// Moves the virtual clock forward by `milliseconds` in steps of `step`, pumping after each
// step, so that every timer due on the way fires in its turn.
void AdvanceClock(DWORD milliseconds, DWORD step = 1);
}
