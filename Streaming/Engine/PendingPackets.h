#pragma once
// The copies of output-ring frames that the engine made for USB packets whose bytes cross a
// 4096-byte block, kept until the transport releases the packet, so that frames mixed into
// the ring later can still reach the copy. No lock of its own: the engine's main lock
// serialises every call.
#include "Platform/Base/WinDef.h"

class PendingPackets
{
public:
    static constexpr ULONG kCapacity = 64;

    bool IsEmpty() const { return mHead == mTail; }
    bool IsFull() const { return Next(mHead) == mTail; }
    // Copies firstLength bytes from `first` and then secondLength bytes from `second` into
    // `destination` and remembers the copy as one of `lane`. False (and no copy) when full.
    bool Add(ULONG lane, const BYTE* first, ULONG firstLength, const BYTE* second, ULONG secondLength,
             BYTE* destination);
    // Forgets the copy of `lane` in `destination`, keeping the others in order. False when
    // there is none.
    bool Remove(ULONG lane, BYTE* destination);
    // Copies again every packet of `lane` whose source overlaps either byte range.
    void Refresh(ULONG lane, const BYTE* start1, SIZE_T length1, const BYTE* start2, SIZE_T length2);
    void Clear() { mHead = mTail = 0; }

private:
    struct Entry
    {
        ULONG Lane;
        const BYTE* First;
        ULONG FirstLength;  // bytes
        const BYTE* Second; // null when the packet does not wrap
        ULONG SecondLength; // bytes
        BYTE* Destination;  // the transport's buffer
    };

    static ULONG Next(ULONG index) { return index + 1 == kCapacity ? 0 : index + 1; }
    static void Copy(const Entry& entry);

    Entry mEntries[kCapacity] = {};
    ULONG mHead = 0; // next free entry
    ULONG mTail = 0; // oldest entry
};
