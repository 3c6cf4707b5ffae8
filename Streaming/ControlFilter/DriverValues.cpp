/*
 * Keeps one driver-wide buffer size, 512 until set, using acquire loads and release stores.
 */
#include "Streaming/ControlFilter/DriverValues.h"

namespace
{
ULONG bufferSize = 512;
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

}
