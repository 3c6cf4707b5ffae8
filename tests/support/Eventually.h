#pragma once
// Polling for a condition that another thread or process brings about.
#include <cstdint>
#include <functional>

namespace TestSupport
{
// Polls `condition` until it holds or the limit passes.
bool Eventually(const std::function<bool()>& condition, uint32_t limitMs = 15000);
}
