/*
 * Holds one number for the whole process, 32 until DeclareProgramBits stores another, from which
 * IsWow64Process answers.
 */
#include "Platform/Processes/ProgramBitness.h"
#include "Platform/Core/WinError.h"

#include <atomic>

namespace
{
std::atomic<int> programBits{32};
}

HANDLE GetCurrentProcess()
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
}

BOOL IsWow64Process(HANDLE process, PBOOL wow64)
{
    // The handle is judged first: a wrong handle together with a null `wow64` gives
    // ERROR_INVALID_HANDLE.
    if (process != GetCurrentProcess() || !wow64)
    {
        SetLastError(process != GetCurrentProcess() ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *wow64 = Platform::ProgramBits() == 32;
    return TRUE;
}

namespace Platform
{
void DeclareProgramBits(int bits)
{
    programBits.store(bits == 64 ? 64 : 32, std::memory_order_relaxed);
}

int ProgramBits()
{
    return programBits.load(std::memory_order_relaxed);
}
}
