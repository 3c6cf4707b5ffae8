/*
 * Holds received events in a ring from mHead to mTail, guarded by mLock. Push normally writes at
 * the tail, but it can reuse or extend the newest entry when that is a SysEx, while Pop reads from
 * the head. An entry's sysEx, when in use, makes Pop hand out pieces over several calls; otherwise
 * the inline bytes go out at once. SysEx storage comes from mChunks and returns to it through
 * ClearEntry, so both need the same lock.
 */
#include "Streaming/Midi/MidiEventQueue.h"

#include "Streaming/Common/SpinLockGuard.h"

MidiEventQueue::MidiEventQueue()
{
    KeInitializeSpinLock(&mLock);
    for (Entry& entry : mEntries)
        entry = Entry{};
}

MidiEventQueue::~MidiEventQueue()
{
    Flush();
}

void MidiEventQueue::ReserveChunks(ULONG count, KLOCK_QUEUE_HANDLE* handle)
{
    // The division rounds down, so the extra 1 covers a partly filled last chunk.
    const ULONG needed = kSysExInitialChunks + count / kSysExChunkSize + 1;
    if (mChunks.Count() >= needed)
        return;
    const ULONG missing = needed - mChunks.Count();
    // Other pushes and pops can run while the lock is open, so whatever was read from the ring
    // earlier is stale afterwards. Push looks at Newest() only after this call for that reason.
    KeReleaseInStackQueuedSpinLock(handle);
    SysExChunk* chain = SysExChunkPool::AllocateChain(missing);
    KeAcquireInStackQueuedSpinLock(&mLock, handle);
    mChunks.Give(chain);
}

LONG MidiEventQueue::Push(ULONGLONG time, const UCHAR* bytes, ULONG count, bool complete)
{
    if (!bytes || count == 0)
        return E_INVALIDARG;
    const bool inlineMessage = complete && count < 4;

    KLOCK_QUEUE_HANDLE handle;
    KeAcquireInStackQueuedSpinLock(&mLock, &handle);
    if (!inlineMessage)
        ReserveChunks(count, &handle);

    Entry* newest = Newest();
    const bool newestDrained = newest && newest->sysEx.IsInUse() && newest->sysEx.IsDrained();
    Entry* entry = nullptr;
    bool fresh = false;
    if (complete)
    {
        // A SysEx event already read out is spent: its slot takes the new message.
        if (newestDrained)
        {
            ClearEntry(*newest);
            entry = newest;
            entry->time = time;
        }
    }
    else if (newest && newest->sysEx.IsInUse() && (bytes[0] != 0xF0 || newestDrained))
    {
        // Bytes that do not begin with 0xF0 continue the newest SysEx. A 0xF0 shares the entry
        // only when the reader has taken everything before it, otherwise two SysEx messages would
        // run together.
        entry = newest;
        if (newestDrained)
            entry->time = time; // what the reader gets next arrived now
    }
    if (!entry)
    {
        entry = NewEntry(time);
        fresh = true;
    }

    if (inlineMessage && !entry->sysEx.IsInUse())
    {
        entry->length = static_cast<UCHAR>(count);
        RtlCopyMemory(entry->bytes, bytes, count);
    }
    else
    {
        bool stored = entry->sysEx.IsInUse() || entry->sysEx.Start(mChunks);
        if (stored)
            entry->sysEx.Write(mChunks, bytes, count);
        if (!stored && fresh)
            DropNewest(); // no memory for its bytes: an empty event would only confuse readers
    }
    LONG queued = static_cast<LONG>(CountLocked());
    KeReleaseInStackQueuedSpinLock(&handle);
    return queued;
}

MidiEventQueue::Entry* MidiEventQueue::NewEntry(ULONGLONG time)
{
    // The unsigned difference survives the wrap of mTail: with mHead 1 and mTail 0 it is
    // 4294967295 % 1024 = 1023, a full ring.
    if (CountLocked() == kEntries - 1)
        RemoveOldest(); // the oldest unread event gives way to the newest
    Entry* entry = &mEntries[mTail];
    mTail = (mTail + 1) % kEntries;
    entry->time = time;
    entry->length = 0;
    return entry;
}

void MidiEventQueue::DropNewest()
{
    // Adding kEntries - 1 steps back by one slot: mTail 0 becomes 1023.
    mTail = (mTail + kEntries - 1) % kEntries;
    ClearEntry(mEntries[mTail]);
}

void MidiEventQueue::RemoveOldest()
{
    ClearEntry(mEntries[mHead]);
    mHead = (mHead + 1) % kEntries;
}

void MidiEventQueue::ClearEntry(Entry& entry)
{
    if (entry.sysEx.IsInUse())
        entry.sysEx.Release(mChunks);
    entry.time = 0;
    entry.length = 0;
}

LONG MidiEventQueue::Pop(ULONGLONG* time, UCHAR* destination, ULONG capacity, bool* isShort)
{
    SpinLockGuard guard(mLock);
    if (CountLocked() == 0)
        return E_FAIL;
    Entry& oldest = mEntries[mHead];
    *time = oldest.time;
    if (oldest.sysEx.IsInUse())
    {
        *isShort = false;
        // An event read out without its end keeps its slot while it is the only one, so that Push
        // can add the next fragment to it.
        LONG read = static_cast<LONG>(oldest.sysEx.Read(destination, capacity));
        // Bytes after a 0xF7 that is not the last one still belong to this event.
        if (oldest.sysEx.IsDrained() && (oldest.sysEx.EndRead() || CountLocked() > 1))
            RemoveOldest();
        return read;
    }
    // The event stays queued, so the reader can try again with a larger buffer.
    if (oldest.length > capacity)
        return E_INVALIDARG;
    *isShort = true;
    LONG length = oldest.length;
    RtlCopyMemory(destination, oldest.bytes, oldest.length);
    RemoveOldest();
    return length;
}

bool MidiEventQueue::NeedsService()
{
    SpinLockGuard guard(mLock);
    if (CountLocked() == 0)
        return false;
    const Entry& oldest = mEntries[mHead];
    return !oldest.sysEx.IsInUse() || !oldest.sysEx.IsDrained();
}

bool MidiEventQueue::IsEmpty()
{
    return Count() == 0;
}

ULONG MidiEventQueue::Count()
{
    SpinLockGuard guard(mLock);
    return CountLocked();
}

void MidiEventQueue::Flush()
{
    SpinLockGuard guard(mLock);
    while (CountLocked() > 0)
        RemoveOldest();
}
