/*
 * Polls about every 10 ms, checking the condition before the deadline, so even a limit of 0 tries
 * it once; the steady clock ignores wall-clock steps.
 */
#include "tests/support/Eventually.h"

#include <chrono>
#include <thread>

namespace TestSupport
{
bool Eventually(const std::function<bool()>& condition, uint32_t limitMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
}
