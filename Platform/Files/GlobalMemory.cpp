/*
 * Keeps each memory block as a zeroed byte vector behind a handle in the shared handle table,
 * where the other calls look it up. The vector is never resized, so its address holds while the
 * block lives. Locks serves GlobalUnlock's answer; GlobalFree does not consult it.
 */
#include "Platform/Files/GlobalMemory.h"
#include "Platform/Core/HandleTable.h"
#include "Platform/Core/WinError.h"

#include <atomic>
#include <new>
#include <vector>

namespace
{
class GlobalBlock final : public Platform::HandleObject
{
public:
    explicit GlobalBlock(SIZE_T bytes) : Bytes(bytes) {}
    std::vector<BYTE> Bytes;
    std::atomic<int> Locks{0};
};
}

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
    if (!(flags & GMEM_MOVEABLE))
    {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    std::shared_ptr<GlobalBlock> block;
    try
    {
        block = std::make_shared<GlobalBlock>(bytes); // zero-filled, whatever the flags say
    }
    catch (const std::bad_alloc&)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return Platform::InsertHandle(std::move(block));
}

LPVOID GlobalLock(HGLOBAL handle)
{
    auto block = Platform::ReferenceHandleAs<GlobalBlock>(handle);
    if (!block)
        return nullptr;
    ++block->Locks;
    return block->Bytes.data();
}

BOOL GlobalUnlock(HGLOBAL handle)
{
    auto block = Platform::ReferenceHandleAs<GlobalBlock>(handle);
    if (!block)
        return FALSE;
    int expected = block->Locks.load();
    // Lowers the count but not below zero; a failed exchange reloads expected. It ends as the
    // count before this call: 2 answers TRUE, 1 or 0 FALSE.
    while (expected > 0 && !block->Locks.compare_exchange_weak(expected, expected - 1))
    {
    }
    // Tells the FALSE of an unlocked block from that of a bad handle.
    SetLastError(ERROR_SUCCESS);
    return expected > 1;
}

SIZE_T GlobalSize(HGLOBAL handle)
{
    auto block = Platform::ReferenceHandleAs<GlobalBlock>(handle);
    return block ? block->Bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL handle)
{
    if (!Platform::ReferenceHandleAs<GlobalBlock>(handle) || !CloseHandle(handle))
        return handle;
    return nullptr;
}
