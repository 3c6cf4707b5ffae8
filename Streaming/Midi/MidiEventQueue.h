#pragma once
// Received MIDI events of one input port, waiting for the reader (the capture pin or a
// raw port client): whole short messages inline, SysEx in chunked buffers that the reader
// may take in pieces while more bytes arrive.
#include "Streaming/Midi/SysExBuffer.h"

class MidiEventQueue
{
public:
    static constexpr ULONG kEntries = 1024; // one always stays free: at most 1023 events

    MidiEventQueue();
    ~MidiEventQueue();
    MidiEventQueue(const MidiEventQueue&) = delete;
    MidiEventQueue& operator=(const MidiEventQueue&) = delete;

    // Queues the bytes of a whole message (complete) or a SysEx fragment. A fragment joins
    // the newest SysEx event unless it starts a new SysEx. A full queue drops its oldest
    // events. Answers the number of queued events, or E_INVALIDARG for no bytes.
    // Any IRQL up to DISPATCH_LEVEL.
    LONG Push(ULONGLONG time, const UCHAR* bytes, ULONG count, bool complete);

    // Copies the oldest event, or the next piece of it when it is SysEx (isShort false).
    // Answers the bytes copied, E_FAIL when empty, E_INVALIDARG when a short message does
    // not fit. A SysEx event stays until its 0xF7 was read, or until it is read out and a
    // newer event waits.
    LONG Pop(ULONGLONG* time, UCHAR* destination, ULONG capacity, bool* isShort);

    // Something can be read now: the oldest event is short or has unread SysEx bytes.
    bool NeedsService();
    bool IsEmpty();
    ULONG Count();
    // Drops every event.
    void Flush();

private:
    struct Entry
    {
        ULONGLONG time;    // 100 ns units
        UCHAR length;      // bytes of an inline short message
        UCHAR bytes[3];    // the inline short message
        SysExBuffer sysEx; // in use for SysEx and for longer messages
    };

    ULONG CountLocked() const { return (mTail - mHead) % kEntries; }
    Entry* Newest() { return CountLocked() ? &mEntries[(mTail + kEntries - 1) % kEntries] : nullptr; }
    Entry* NewEntry(ULONGLONG time);
    void DropNewest();
    void RemoveOldest();
    void ClearEntry(Entry& entry);
    // Makes sure that the chunk pool holds what a push of `count` bytes can need, so that
    // nothing is allocated under the lock. Entered and left holding the lock in `handle`.
    void ReserveChunks(ULONG count, KLOCK_QUEUE_HANDLE* handle);

    Entry mEntries[kEntries];
    ULONG mHead = 0; // oldest entry
    ULONG mTail = 0; // next free entry
    SysExChunkPool mChunks;
    KSPIN_LOCK mLock;
};
