#pragma once
// Puts together the capture blocks of one USB cycle when the device sends its input groups on
// separate streams: each stream's completion brings one group's block, and the engine gets
// the cycle's table of group buffers once every group of it has arrived. Four cycles can be
// under way at once; a newer fifth takes the place of the oldest, whose blocks are lost.
// Any IRQL up to DISPATCH_LEVEL.
#include "Platform/Kernel/Wdm.h"

class CaptureAssembler
{
public:
    static constexpr ULONG kSlots = 4;
    static constexpr ULONG kMaxEntries = 8; // table entries a cycle can have

    CaptureAssembler() { KeInitializeSpinLock(&mLock); }
    ~CaptureAssembler() { Free(); }
    CaptureAssembler(const CaptureAssembler&) = delete;
    CaptureAssembler& operator=(const CaptureAssembler&) = delete;

    // `groups` groups are captured on their own streams; the engine's table has
    // `tableEntries` entries (the layout's input groups). Fewer than 2 groups need nothing.
    // E_INVALIDARG for more entries than kMaxEntries, E_OUTOFMEMORY; nothing kept then.
    // Not while blocks arrive.
    HRESULT Configure(ULONG groups, ULONG tableEntries);
    void Free();
    ULONG Groups() const { return mGroups; }

    // Keeps `block` as group `group` of the cycle starting in `startFrame`. True when it
    // completed the cycle: its table (tableEntries addresses) and the flags of all its blocks
    // are then copied out and the slot is free again. A group index out of range is dropped.
    bool Add(ULONG startFrame, ULONG group, const UCHAR* block, ULONG flags, const BYTE** table, ULONG* allFlags);

private:
    struct Slot
    {
        ULONG Frame;
        ULONG Arrived; // one bit per group
        ULONG Flags;
        const BYTE** Table;
    };

    KSPIN_LOCK mLock;
    Slot mSlots[kSlots] = {};
    ULONG mGroups = 0;
    ULONG mEntries = 0;
    const BYTE** mTables = nullptr; // kSlots x mEntries
};
