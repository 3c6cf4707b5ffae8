#pragma once
// The output queue of one MIDI output port: turns the bytes that render pins write into
// time-ordered messages and hands them out as USB-MIDI event packets when they are due.
// Real-time bytes have a list of their own and overtake everything else, as MIDI allows.
#include "Streaming/Midi/MessagePool.h"
#include "Streaming/Midi/MidiTables.h"
#include "Streaming/Midi/MidiTokenizer.h"

// A time that never comes: nothing waits.
constexpr ULONGLONG kMidiNoTime = 0x7FFFFFFFFFFFFFFFull;

// What a queue needs from the engine that owns it. Called without the queue's lock held,
// except QueueNotification, which must be recorded before any packet of the write can go.
class IMidiOutQueueOwner
{
public:
    // A message became the earliest of its list: the output pump should look again.
    virtual void Reschedule() = 0;
    // Every SysEx byte of `writeId` that one message held has been sent.
    virtual void NotifyWritten(MidiOutPort* port, const UCHAR* writeId) = 0;
    // The running status and unfinished message of `port`, or null for an unknown port.
    virtual MidiPortState* FindPortState(MidiOutPort* port) = 0;
    // `writeId` is done once `messageCount` messages reported it.
    virtual void QueueNotification(MidiOutPort* port, ULONG messageCount, const UCHAR* writeId) = 0;

protected:
    ~IMidiOutQueueOwner() = default;
};

class MidiOutQueue
{
public:
    // Messages a queue holds at most: writers may queue far ahead of the wire (or of time), so
    // what they can make the host hold is bounded; about a minute of a busy MIDI line.
    static constexpr ULONG kMostQueuedMessages = 65536;
    // A SysEx on its way holds the line for every writer of the port; one whose writer gives
    // it no more bytes for this long (100 ns units) is ended, so that the others go on.
    static constexpr ULONGLONG kStalledSysExLimit = 10000000;

    MidiOutQueue();
    ~MidiOutQueue();
    MidiOutQueue(const MidiOutQueue&) = delete;
    MidiOutQueue& operator=(const MidiOutQueue&) = delete;

    // Before first use. The pool outlives the queue.
    void Initialize(IMidiOutQueueOwner* owner, MessagePool* pool);

    // Parses a write of `count` bytes due at `time` (100 ns units). Answers 1 when SysEx
    // bytes of the buffer are still referenced (the writer keeps the buffer until the
    // port's WriteDone), 0 when the buffer is free at once, E_INVALIDARG without an owner
    // or for a port the owner does not know, E_OUTOFMEMORY when messages cannot be had or
    // the queue holds too many to take the write's (nothing of it is queued then).
    // Any IRQL up to DISPATCH_LEVEL; not under the caller's spin locks.
    LONG Enqueue(ULONGLONG time, const UCHAR* bytes, ULONG count, MidiOutPort* port);

    // The next packet due at `now`, or kNoMidiPacket; `wait` is the time until the next
    // one is due (0 when due already, kMidiNoTime when nothing waits). Answers 0.
    LONG NextPacket(ULONGLONG now, UsbMidiPacket* packet, ULONGLONG* wait);

    // Drops what `port` left unfinished and all its SysEx (the port stops).
    void CancelPort(MidiOutPort* port);
    // Drops every SysEx (the device is gone).
    void RemoveSysEx();
    // When the earliest message of the main list is due, or kMidiNoTime.
    ULONGLONG NextDueTime();

private:
    struct List
    {
        OutMessage* head = nullptr;
        OutMessage* tail = nullptr;
    };
    // A write whose SysEx bytes a message finished sending, reported after the lock.
    struct Written
    {
        MidiOutPort* port;
        const UCHAR* writeId;
    };
    static constexpr ULONG kMaxWrittenPerPacket = 4; // a packet ends at most 3 segments

    // True when the message became the head of the list.
    static bool Insert(List& list, OutMessage* message);
    static void Unlink(List& list, OutMessage* message);
    static OutMessage* FirstReady(const List& list);
    static UsbMidiPacket ShortPacket(const OutMessage* message);
    void Release(OutMessage* message);
    void ReleaseIf(List& list, bool (*drop)(const OutMessage*, MidiOutPort*), MidiOutPort* port);

    // SysEx sending, under the lock.
    void EndIfStalled(OutMessage* message, ULONGLONG now);
    bool SysExCanSend(const OutMessage* message) const;
    bool TakeSysExByte(OutMessage* message, UCHAR* value, Written* written, ULONG* writtenCount);
    bool NextSysExPacket(OutMessage* message, UsbMidiPacket* packet, bool* finished, Written* written,
                         ULONG* writtenCount);
    ULONGLONG WaitLocked(ULONGLONG now) const;

    IMidiOutQueueOwner* mOwner = nullptr;
    MessagePool* mPool = nullptr;
    List mMain;
    List mRealTime;
    OutMessage* mCurrent = nullptr; // the SysEx being sent; nothing else of the main list
                                    // goes out until it is finished
    ULONG mQueued = 0;              // messages made by writes and not yet released
    KSPIN_LOCK mLock;
};
