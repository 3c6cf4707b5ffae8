#pragma once
// Page-granular memory of the process. Blocks come from shared memory (one memfd each), so
// that a driver can lock and map a program's buffer in place from the device host, as the
// kernel does with user memory: a driver reaches only memory allocated here.
#include "Platform/Base/WinDef.h"

constexpr DWORD MEM_COMMIT = 0x00001000;
constexpr DWORD MEM_RESERVE = 0x00002000;
constexpr DWORD MEM_RELEASE = 0x00008000;
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;

// A new zero-filled block of at least `size` bytes (rounded up to whole pages), committed and
// reserved at once: `address` must be null and the type MEM_COMMIT | MEM_RESERVE (or
// MEM_COMMIT), the protection PAGE_READWRITE or PAGE_READONLY. Null with the last error set on
// failure (ERROR_INVALID_PARAMETER, ERROR_NOT_ENOUGH_MEMORY). Any thread.
LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect);
// Releases a whole block: `address` is what VirtualAlloc answered, `size` 0 and the type
// MEM_RELEASE. A driver that still has it mapped keeps its own mapping until it unlocks it.
BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType);

namespace Platform
{
struct SharedMemoryRange
{
    int Descriptor = -1; // a new descriptor of the block's memfd; the caller closes it
    ULONG64 Offset = 0;  // of the range's start within the block
    bool Writable = false;
};
// The block holding all of [address, address + length); false when no single block does.
bool FindSharedMemory(ULONG64 address, ULONG64 length, SharedMemoryRange* range);
}
