#include "Streaming/ControlFilter/DriverValues.h"

namespace
{
ULONG bufferSize = 512;
ULONG sampleRate = 44100;
ULONG selectedRate = 0;
}

namespace DriverValues
{
ULONG BufferSize()
{
    return __atomic_load_n(&bufferSize, __ATOMIC_ACQUIRE);
}

void SetBufferSize(ULONG frames)
{
    __atomic_store_n(&bufferSize, frames, __ATOMIC_RELEASE);
}

ULONG SampleRate()
{
    return __atomic_load_n(&sampleRate, __ATOMIC_ACQUIRE);
}

void SetSampleRate(ULONG rate)
{
    __atomic_store_n(&sampleRate, rate, __ATOMIC_RELEASE);
    __atomic_store_n(&selectedRate, rate, __ATOMIC_RELEASE);
}

ULONG SelectedSampleRate()
{
    return __atomic_load_n(&selectedRate, __ATOMIC_ACQUIRE);
}
}
