#pragma once
// Work run on a thread whose stack has a chosen size: a walk over a deep tree that must not
// recurse shows it on a small stack, where recursion would overflow; a deep tree that is built
// and freed recursively gets a large one.
#include <cstddef>
#include <functional>

namespace TestSupport
{
// Runs `work` on a new thread with a stack of `bytes` and waits for it.
void RunOnStack(size_t bytes, const std::function<void()>& work);
}
