/*
 * Hands out page-rounded memory blocks, each backed by its own memfd, and finds the block behind
 * an address so that its memory can be shared with another process. VirtualAlloc records each
 * block in a map by start address, FindSharedMemory looks ranges up there and duplicates the
 * descriptor, and VirtualFree removes the entry. One mutex guards the map.
 */
#include "Platform/DeviceIo/VirtualMemory.h"

#include "Platform/Core/WinError.h"

#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
constexpr SIZE_T kPageSize = 4096;

struct Block
{
    SIZE_T Size;
    int Descriptor;
    // The memfd is open for writing even for a PAGE_READONLY block, so the protection asked for is
    // remembered here.
    bool Writable;
};

std::mutex blocksLock;
// By start address. Never destroyed: threads that outlive main may still free memory.
std::map<ULONG64, Block>& Blocks()
{
    static auto* blocks = new std::map<ULONG64, Block>;
    return *blocks;
}
}

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect)
{
    DWORD type = allocationType & ~MEM_RESERVE;
    // The upper limit also keeps the rounding below from overflowing.
    if (address || size == 0 || type != MEM_COMMIT || (protect != PAGE_READWRITE && protect != PAGE_READONLY) ||
        size > (SIZE_T{1} << 40))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Rounds up to whole pages: 5000 + 4095 = 9095, which masks down to 8192.
    SIZE_T length = (size + kPageSize - 1) & ~(kPageSize - 1);
    int descriptor = memfd_create("tolvar-user-memory", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    // The length must be set before the seals, as F_SEAL_GROW would refuse it afterwards.
    bool ready = descriptor >= 0 && ftruncate(descriptor, static_cast<off_t>(length)) == 0 &&
                 // A block never changes size, so that a driver's mapping of it stays whole.
                 fcntl(descriptor, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0;
    void* mapping = MAP_FAILED;
    if (ready)
        mapping =
            mmap(nullptr, length, PROT_READ | (protect == PAGE_READWRITE ? PROT_WRITE : 0), MAP_SHARED, descriptor, 0);
    if (mapping == MAP_FAILED)
    {
        // Saved first because close may overwrite errno.
        int saved = errno;
        if (descriptor >= 0)
            close(descriptor);
        Platform::SetLastErrorFromErrno(saved);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(blocksLock);
    Blocks()[reinterpret_cast<ULONG64>(mapping)] = {length, descriptor, protect == PAGE_READWRITE};
    return mapping;
}

BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType)
{
    Block block;
    {
        std::lock_guard<std::mutex> guard(blocksLock);
        auto found = Blocks().find(reinterpret_cast<ULONG64>(address));
        if (freeType != MEM_RELEASE || size != 0 || found == Blocks().end())
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        block = found->second;
        // The entry goes before the mapping does: after munmap another thread may be given the
        // same address, and a late erase would drop its new block.
        Blocks().erase(found);
    }
    munmap(address, block.Size);
    close(block.Descriptor);
    return TRUE;
}

namespace Platform
{
bool FindSharedMemory(ULONG64 address, ULONG64 length, SharedMemoryRange* range)
{
    // Refuses ranges that wrap past the end of the address space.
    if (length == 0 || address + length < address)
        return false;
    std::lock_guard<std::mutex> guard(blocksLock);
    // The first block starting after the address; the one before it is the only candidate.
    auto after = Blocks().upper_bound(address);
    if (after == Blocks().begin())
        return false;
    auto block = std::prev(after);
    ULONG64 offset = address - block->first;
    // Subtracting avoids overflow. In a block of 0x2000 bytes, offset 0x1000 leaves room for a
    // length of 0x1000 but not 0x1001.
    if (offset >= block->second.Size || length > block->second.Size - offset)
        return false;
    // Duplicated under the lock, so VirtualFree cannot close the original meanwhile.
    range->Descriptor = fcntl(block->second.Descriptor, F_DUPFD_CLOEXEC, 0);
    if (range->Descriptor < 0)
        return false;
    range->Offset = offset;
    range->Writable = block->second.Writable;
    return true;
}
}
