#pragma once
// A case whose body needs a fresh process: what the process holds once by design (the trace
// started, the driver's name read, the wait clock switched to virtual time) would otherwise
// carry over from the cases before it when the whole program runs as one process.
#include <functional>

namespace TestSupport
{
// Runs `body` in a new start of the test program, for this case alone (GoogleTest's
// "threadsafe" death-test style, which every test program uses, executes the program again
// with the case as its filter), and waits for it. A failure inside `body` fails the case; the
// body's objects end before the process does, so what it started it also stops.
void InProcessOfItsOwn(const std::function<void()>& body);
}
