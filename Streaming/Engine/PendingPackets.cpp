/*
 * Keeps a circular queue of packet copies, each entry recording its two source ranges and its
 * destination. Add copies at once and appends at mHead, Refresh repeats the copy when source bytes
 * change, and Remove drops an entry. The source and destination memory must stay valid while an
 * entry is queued, since Refresh reads and writes through the stored pointers.
 */
#include "Streaming/Engine/PendingPackets.h"

#include "Platform/Kernel/Pool.h"

namespace
{
// Ranges are half-open: bytes 0 to 9 and 10 to 19 only touch and do not overlap. An empty range
// overlaps nothing, which covers packets without a second part.
bool Overlaps(const BYTE* a, SIZE_T aLength, const BYTE* b, SIZE_T bLength)
{
    return aLength && bLength && a < b + bLength && b < a + aLength;
}
}

bool PendingPackets::Add(ULONG lane, const BYTE* first, ULONG firstLength, const BYTE* second, ULONG secondLength,
                         BYTE* destination)
{
    // One slot stays unused so that mHead == mTail can only mean empty; the queue therefore holds
    // 63 packets.
    if (IsFull())
        return false;
    mEntries[mHead] = {lane, first, firstLength, second, secondLength, destination};
    Copy(mEntries[mHead]);
    mHead = Next(mHead);
    return true;
}

bool PendingPackets::Remove(ULONG lane, BYTE* destination)
{
    for (ULONG i = mTail; i != mHead; i = Next(i))
    {
        if (mEntries[i].Lane != lane || mEntries[i].Destination != destination)
            continue;
        // Releasing the oldest packet moves no entries.
        if (i == mTail)
        {
            mTail = Next(mTail);
            return true;
        }
        // Close the gap by moving the newer entries back by one.
        for (ULONG j = i, k = Next(i); k != mHead; j = k, k = Next(k))
            mEntries[j] = mEntries[k];
        mHead = mHead == 0 ? kCapacity - 1 : mHead - 1;
        return true;
    }
    return false;
}

void PendingPackets::Refresh(ULONG lane, const BYTE* start1, SIZE_T length1, const BYTE* start2, SIZE_T length2)
{
    for (ULONG i = mTail; i != mHead; i = Next(i))
    {
        const Entry& entry = mEntries[i];
        if (entry.Lane != lane)
            continue;
        if (Overlaps(entry.First, entry.FirstLength, start1, length1) ||
            Overlaps(entry.First, entry.FirstLength, start2, length2) ||
            Overlaps(entry.Second, entry.SecondLength, start1, length1) ||
            Overlaps(entry.Second, entry.SecondLength, start2, length2))
            Copy(entry);
    }
}

void PendingPackets::Copy(const Entry& entry)
{
    RtlCopyMemory(entry.Destination, entry.First, entry.FirstLength);
    if (entry.SecondLength)
        RtlCopyMemory(entry.Destination + entry.FirstLength, entry.Second, entry.SecondLength);
}
