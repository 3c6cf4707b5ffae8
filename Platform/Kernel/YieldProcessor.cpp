/*
 * Implements the spin-wait hint with the C++ library's thread yield.
 */
#include "Platform/Kernel/YieldProcessor.h"

#include <thread>

void YieldProcessor()
{
    std::this_thread::yield();
}
