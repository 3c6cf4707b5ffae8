/*
 * Collects block addresses per start frame in four slots, under one spin lock, until each group
 * has reported. Configure must run first; until then, or with fewer than two groups, Add refuses
 * every block. Only addresses are kept, so a block must outlive its cycle's assembly.
 */
#include "Streaming/Control/CaptureAssembler.h"

#include "Streaming/Common/DriverMemory.h"
#include "Streaming/Common/SpinLockGuard.h"

HRESULT CaptureAssembler::Configure(ULONG groups, ULONG tableEntries)
{
    Free();
    if (groups < 2)
        return S_OK;
    // Keeps Table[group] in bounds and the group bits within Arrived.
    if (tableEntries < groups || tableEntries > kMaxEntries)
        return E_INVALIDARG;
    auto* tables = static_cast<const BYTE**>(AllocateDriverMemory(kSlots * tableEntries * sizeof(BYTE*)));
    if (!tables)
        return E_OUTOFMEMORY;
    mTables = tables;
    mEntries = tableEntries;
    mGroups = groups;
    // One allocation is shared: slot 2 with 3 entries starts at pointer 6.
    for (ULONG i = 0; i < kSlots; ++i)
        mSlots[i] = {0, 0, 0, mTables + i * tableEntries};
    return S_OK;
}

void CaptureAssembler::Free()
{
    FreeDriverMemory(const_cast<BYTE**>(mTables));
    mTables = nullptr;
    mGroups = 0;
    mEntries = 0;
    for (Slot& slot : mSlots)
        slot = {};
}

bool CaptureAssembler::Add(ULONG startFrame, ULONG group, const UCHAR* block, ULONG flags, const BYTE** table,
                           ULONG* allFlags)
{
    SpinLockGuard guard(mLock);
    if (group >= mGroups)
        return false;
    // The cycle's own slot, else a free one, else the one of the oldest cycle.
    Slot* chosen = nullptr;
    for (Slot& slot : mSlots)
        if (slot.Arrived && slot.Frame == startFrame)
            chosen = &slot;
    for (Slot& slot : mSlots)
        if (!chosen && !slot.Arrived)
            chosen = &slot;
    if (!chosen)
    {
        chosen = &mSlots[0];
        // Signed differences survive the frame counter's wrap: at frame 2, slot 0xFFFFFFFE is 4
        // old.
        for (Slot& slot : mSlots)
            if (static_cast<LONG>(startFrame - slot.Frame) > static_cast<LONG>(startFrame - chosen->Frame))
                chosen = &slot;
        // A block of a cycle older than every one kept belongs to a cycle given up already.
        if (static_cast<LONG>(startFrame - chosen->Frame) <= 0)
            return false;
    }
    if (!chosen->Arrived || chosen->Frame != startFrame)
    {
        chosen->Frame = startFrame;
        chosen->Arrived = 0;
        chosen->Flags = 0;
        for (ULONG i = 0; i < mEntries; ++i)
            chosen->Table[i] = nullptr;
    }
    chosen->Table[group] = block;
    chosen->Flags |= flags;
    // A repeated group replaces its address without counting twice.
    chosen->Arrived |= 1u << group;
    // Three groups are complete at 7, binary 111.
    if (chosen->Arrived != (1u << mGroups) - 1)
        return false;
    // Copied out under the lock, as the next Add may reuse the slot.
    for (ULONG i = 0; i < mEntries; ++i)
        table[i] = chosen->Table[i];
    *allFlags = chosen->Flags;
    chosen->Arrived = 0;
    return true;
}
