/*
 * Splits the byte streams of several output ports into timed messages and hands them out as USB
 * MIDI packets. Enqueue tokenizes a write and sorts its messages into mRealTime or mMain;
 * NextPacket takes due ones, real-time first, and keeps a SysEx in mCurrent until it is finished.
 * SysEx bytes are not copied up front: segments point into the writer's buffer, which must stay
 * valid until NotifyWritten reports it. A message left open at the end of a write is linked with
 * its port's state through continued and continuedBy, so that the next write can go on with it.
 * Initialize has to come before Enqueue, and mLock guards the lists, mCurrent and those links.
 */
#include "Streaming/Midi/MidiOutQueue.h"

#include "Streaming/Common/SpinLockGuard.h"

namespace
{
// Bytes a SysEx packet may carry; real-time bytes inside the SysEx went out on their own.
bool IsSysExByte(UCHAR value)
{
    return value < 0x80 || value == 0xF0 || value == 0xF7;
}

// Where the port's previous write left the byte stream. Under the queue's lock.
MidiTokenizer ResumeTokenizer(const MidiPortState& state)
{
    // An open short message has its status in bytes[0], and its state tells whether data byte 1 or
    // 2 comes next.
    const OutMessage* open = state.continued;
    if (!open)
        return MidiTokenizer::ResumeBetweenMessages(state.runningStatus);
    if (open->IsSysEx())
        return MidiTokenizer::ResumeInSysEx();
    return MidiTokenizer::ResumeInMessage(state.runningStatus, open->bytes[0],
                                          open->state == kOutWaitingFirstData ? 1 : 2);
}

// How many messages and segments a write can make at most, so that the queue can take them
// before its lock.
void CountWrite(const UCHAR* bytes, ULONG count, MidiTokenizer tokens, ULONG* messages, ULONG* segments)
{
    ULONG made = 0;
    // A SysEx left open by the previous write needs a segment for its bytes in this buffer, though
    // no new message.
    ULONG stretches = tokens.InSysEx() ? 1 : 0;
    for (ULONG i = 0; i < count; ++i)
        switch (tokens.Next(bytes[i]).Kind)
        {
        case MidiTokenKind::SysExStart:
            ++stretches;
            ++made;
            break;
        case MidiTokenKind::RealTime:
        case MidiTokenKind::MessageStart:
        case MidiTokenKind::Stray:
            ++made;
            break;
        default:
            break;
        }
    *messages = made;
    *segments = stretches;
}

bool DropUnfinishedOrSysEx(const OutMessage* message, MidiOutPort* port)
{
    return message->port == port && !message->IsCompleteShort();
}

bool DropSysEx(const OutMessage* message, MidiOutPort*)
{
    return message->IsSysEx();
}
}

MidiOutQueue::MidiOutQueue()
{
    KeInitializeSpinLock(&mLock);
}

MidiOutQueue::~MidiOutQueue()
{
    // Without a pool Initialize never ran, so Enqueue has refused every write and the lists are
    // empty.
    if (!mPool)
        return;
    while (mMain.head)
    {
        OutMessage* message = mMain.head;
        Unlink(mMain, message);
        Release(message);
    }
    while (mRealTime.head)
    {
        OutMessage* message = mRealTime.head;
        Unlink(mRealTime, message);
        Release(message);
    }
    if (mCurrent)
        Release(mCurrent);
}

void MidiOutQueue::Initialize(IMidiOutQueueOwner* owner, MessagePool* pool)
{
    mOwner = owner;
    mPool = pool;
}

// Keeps the list sorted by time and answers whether the message became the head. The search runs
// from the tail and stops at an equal time, so messages of the same time stay in the order they
// came: into 10, 20, 20 a new 20 goes last, and a 15 goes behind the 10.
bool MidiOutQueue::Insert(List& list, OutMessage* message)
{
    OutMessage* after = list.tail;
    while (after && after->time > message->time)
        after = after->previous;
    message->previous = after;
    message->next = after ? after->next : list.head;
    if (message->next)
        message->next->previous = message;
    else
        list.tail = message;
    if (after)
        after->next = message;
    else
        list.head = message;
    return list.head == message;
}

void MidiOutQueue::Unlink(List& list, OutMessage* message)
{
    if (message->previous)
        message->previous->next = message->next;
    else
        list.head = message->next;
    if (message->next)
        message->next->previous = message->previous;
    else
        list.tail = message->previous;
    message->previous = message->next = nullptr;
}

OutMessage* MidiOutQueue::FirstReady(const List& list)
{
    OutMessage* message = list.head;
    // An unfinished message is passed over, so that a port that stopped in the middle of one does
    // not hold up the others.
    while (message && !message->IsReady())
        message = message->next;
    return message;
}

UsbMidiPacket MidiOutQueue::ShortPacket(const OutMessage* message)
{
    if (!message->IsCompleteShort())
        return kNoMidiPacket;
    return MakeMidiPacket(message->state, message->bytes[0], message->bytes[1], message->bytes[2]);
}

// Gives a message and its segments back to the pool. It must be unlinked from its list first and
// have been counted in mQueued. Clearing the port state's continued pointer keeps the next write
// from resuming a message that is gone. Segments still attached are released without a
// NotifyWritten call.
void MidiOutQueue::Release(OutMessage* message)
{
    --mQueued;
    if (message->continuedBy)
        message->continuedBy->continued = nullptr;
    while (SysExSegment* segment = message->segments)
    {
        message->segments = segment->next;
        mPool->ReleaseSegment(segment);
    }
    mPool->ReleaseMessage(message);
}

// Answers 1 when segments still point into the buffer, which then belongs to the queue until
// NotifyWritten was called for each of them, and 0 when everything needed was copied into
// messages. A write that would exceed kMostQueuedMessages, or for which the pool has no stock,
// fails with E_OUTOFMEMORY before anything is queued or the port's state is changed.
LONG MidiOutQueue::Enqueue(ULONGLONG time, const UCHAR* bytes, ULONG count, MidiOutPort* port)
{
    if (!mOwner || !port || (!bytes && count))
        return E_INVALIDARG;
    MidiPortState* state = mOwner->FindPortState(port);
    if (!state)
        return E_INVALIDARG;
    if (count == 0)
        return 0;

    MidiTokenizer resumed;
    ULONG queued;
    {
        SpinLockGuard guard(mLock);
        resumed = ResumeTokenizer(*state);
        queued = mQueued;
    }
    ULONG messageBound, segmentBound;
    // The scan of the buffer and the filling of the stock run without the lock. They rest on a
    // snapshot of the port's state and of mQueued, which is why both are read again once the lock
    // is held.
    CountWrite(bytes, count, resumed, &messageBound, &segmentBound);
    // Judged before taking the messages, so that no write makes the host allocate past the bound.
    if (messageBound > kMostQueuedMessages - queued)
        return E_OUTOFMEMORY;
    MessageStock stock;
    if (!mPool->Take(messageBound, segmentBound, &stock))
        return E_OUTOFMEMORY;

    List madeMain, madeRealTime; // new messages, in the order of the bytes
    ULONG referencing = 0;
    bool reschedule = false;
    {
        SpinLockGuard guard(mLock);
        // Other writers may have queued meanwhile.
        if (messageBound > kMostQueuedMessages - mQueued)
        {
            mPool->Return(&stock);
            return E_OUTOFMEMORY;
        }
        // Read again: the port's unfinished message may have been dropped meanwhile.
        MidiTokenizer tokens = ResumeTokenizer(*state);
        OutMessage* open = state->continued; // already in a list, or being sent
        bool openIsNew = false;
        // Both directions of the link are undone while the bytes are read, and set again at the
        // end for whichever message is open by then.
        state->continued = nullptr;
        if (open)
        {
            open->continuedBy = nullptr;
            // The resumed message may become sendable where it already is, without any list
            // getting a new head, so the owner is asked to look again.
            reschedule = true;
        }
        SysExSegment* segment = nullptr; // the open SysEx's stretch of this buffer

        for (ULONG i = 0; i < count; ++i)
        {
            const UCHAR value = bytes[i];
            const MidiToken token = tokens.Next(value);
            // A status byte inside a SysEx ends it early. For F0 01 90, the 90 at index 2 sets the
            // segment's end to 2, and the SysEx goes out as F0 01 F7 with the F7 added by
            // TakeSysExByte.
            if (token.Cut == MidiCut::SysEx && open)
            {
                // The SysEx is sent as far as it got and then closed, so that the device sees
                // a proper end.
                if (segment)
                    segment->end = i;
                open->sysExClosed = true;
                open->sysExNeedsEnd = true;
                open = nullptr;
                segment = nullptr;
            }
            else if (token.Cut == MidiCut::Message && open)
            {
                // An unfinished message begun by this write is still in madeMain, while one
                // resumed from an earlier write is already in mMain. Unlinking from the wrong list
                // would damage that list's head and tail.
                Unlink(openIsNew ? madeMain : mMain, open);
                Release(open);
                open = nullptr;
            }

            if (token.Kind == MidiTokenKind::RealTime)
            {
                if (CinForStatus(value) == kNoCin)
                    continue; // undefined: nothing a device could take
                OutMessage* message = stock.TakeMessage();
                if (!message)
                    break;
                message->time = time;
                message->state = kCinSingleByte;
                message->bytes[0] = value;
                message->port = port;
                // Neither open nor segment is touched, so a real-time byte may come in the middle
                // of any message. In F0 01 F8 02 F7 the F8 becomes a message of its own, while one
                // segment spans all five bytes.
                Insert(madeRealTime, message);
                ++mQueued;
                continue;
            }
            if (token.Kind == MidiTokenKind::SysExData || token.Kind == MidiTokenKind::SysExEnd)
            {
                if (!open)
                    continue;
                if (!segment)
                {
                    segment = stock.TakeSegment();
                    if (!segment)
                        break;
                    segment->writeId = bytes;
                    segment->start = segment->read = i;
                    // The segment reaches to the end of the buffer for now; an 0xF7 or a cut
                    // shortens it later.
                    segment->end = count;
                    open->fedTime = time;
                    // Appended behind the segments of earlier writes, since the bytes must go out
                    // in the order they were written.
                    SysExSegment** last = &open->segments;
                    while (*last)
                        last = &(*last)->next;
                    *last = segment;
                    ++referencing;
                }
                if (token.Kind == MidiTokenKind::SysExEnd)
                {
                    segment->end = i + 1;
                    open->sysExClosed = true;
                    open = nullptr;
                    segment = nullptr;
                }
                continue;
            }
            if (token.Kind == MidiTokenKind::MessageData)
            {
                if (!open)
                    continue;
                open->bytes[token.Position] = value;
                if (token.Complete)
                {
                    // Storing the packet code in place of the waiting state completes the message,
                    // which keeps the time and place in the list that its first byte gave it.
                    open->state = CinForStatus(token.Status);
                    open = nullptr;
                }
                else
                {
                    open->state = kOutWaitingSecondData;
                }
                continue;
            }
            if (token.Kind == MidiTokenKind::Undefined)
                continue;

            OutMessage* message = stock.TakeMessage();
            SysExSegment* first = token.Kind == MidiTokenKind::SysExStart ? stock.TakeSegment() : nullptr;
            if (!message || (token.Kind == MidiTokenKind::SysExStart && !first))
            {
                // Released straight to the pool: the message is not yet counted in mQueued, which
                // Release would lower.
                if (message)
                    mPool->ReleaseMessage(message);
                if (first)
                    mPool->ReleaseSegment(first);
                break;
            }
            message->time = time;
            message->port = port;
            Insert(madeMain, message);
            ++mQueued;
            if (token.Kind == MidiTokenKind::Stray)
            {
                message->state = kCinSingleByte; // a stray data byte goes out as it is
                message->bytes[0] = value;
            }
            else if (token.Kind == MidiTokenKind::SysExStart)
            {
                message->state = kOutSysEx;
                message->fedTime = time;
                first->writeId = bytes;
                first->start = first->read = i;
                first->end = count;
                message->segments = first;
                ++referencing;
                open = message;
                openIsNew = true;
                segment = first;
            }
            else // MessageStart
            {
                // Under running status the first byte is already data. After 90 3C 40, a following
                // 3E starts a message with Status 90 and Position 1, so bytes[0] comes from the
                // token and bytes[1] from the value. At Position 0 both lines store the same
                // status byte.
                message->bytes[0] = token.Status;
                message->bytes[token.Position] = value;
                if (token.Complete)
                {
                    message->state = CinForStatus(token.Status);
                }
                else
                {
                    message->state = token.Position == 0 ? kOutWaitingFirstData : kOutWaitingSecondData;
                    open = message;
                    openIsNew = true;
                }
            }
        }

        state->runningStatus = tokens.RunningStatus();
        if (open)
        {
            state->continued = open;
            open->continuedBy = state;
        }
        // Before anything of this write can be sent, so that no report comes early.
        if (referencing > 0)
            mOwner->QueueNotification(port, referencing, bytes);
        // Taken from the head and inserted behind equal times, the messages keep the order of
        // their bytes in the shared list.
        while (OutMessage* message = madeMain.head)
        {
            Unlink(madeMain, message);
            reschedule |= Insert(mMain, message);
        }
        while (OutMessage* message = madeRealTime.head)
        {
            Unlink(madeRealTime, message);
            reschedule |= Insert(mRealTime, message);
        }
    }
    mPool->Return(&stock);
    if (reschedule)
        mOwner->Reschedule();
    return referencing > 0 ? 1 : 0;
}

void MidiOutQueue::EndIfStalled(OutMessage* message, ULONGLONG now)
{
    // The test of now against fedTime has to come before the subtraction, which would wrap to a
    // huge unsigned value for a SysEx fed with a later time. A SysEx that can still fill a packet
    // does not count as stalled.
    if (message->sysExClosed || SysExCanSend(message) || now < message->fedTime ||
        now - message->fedTime < kStalledSysExLimit)
        return;
    // It goes out as far as it got, with an end; its writer's next bytes start afresh.
    message->sysExClosed = true;
    message->sysExNeedsEnd = true;
    if (message->continuedBy)
    {
        message->continuedBy->continued = nullptr;
        message->continuedBy = nullptr;
    }
}

// Tells whether a packet can be made: from three bytes, or from fewer once the SysEx is closed.
// Held bytes, sendable bytes in the segments and an end still to be added all count, so 2 held
// bytes and a needed end make 3. Counting stops at 3, which keeps the scan of long buffers short.
bool MidiOutQueue::SysExCanSend(const OutMessage* message) const
{
    ULONG waiting = message->heldBytes;
    for (const SysExSegment* segment = message->segments; segment && waiting < 3; segment = segment->next)
        for (ULONG i = segment->read; i < segment->end && waiting < 3; ++i)
            waiting += IsSysExByte(segment->writeId[i]) ? 1 : 0;
    if (message->sysExNeedsEnd)
        ++waiting;
    return waiting >= 3 || (message->sysExClosed && waiting > 0);
}

// Takes the next SysEx byte of the segments. The head segment always starts at a byte to
// send: whatever cannot go in a SysEx packet behind a taken byte is skipped at once, and a
// segment read to its end reports its write.
bool MidiOutQueue::TakeSysExByte(OutMessage* message, UCHAR* value, Written* written, ULONG* writtenCount)
{
    SysExSegment* segment = message->segments;
    if (!segment)
    {
        if (!message->sysExNeedsEnd)
            return false;
        message->sysExNeedsEnd = false;
        *value = 0xF7;
        return true;
    }
    *value = segment->writeId[segment->read++];
    while (segment->read < segment->end && !IsSysExByte(segment->writeId[segment->read]))
        ++segment->read;
    if (segment->read == segment->end)
    {
        written[(*writtenCount)++] = Written{message->port, segment->writeId};
        message->segments = segment->next;
        mPool->ReleaseSegment(segment);
    }
    return true;
}

// Makes the next packet of a SysEx, or none while it is open with fewer than three bytes. If
// separate writes bring F0, then 7E 7F, then F7, the F0 is held at first, then F0 7E 7F goes out
// with code 0x4, and the F7 follows alone with code 0x5 and sets finished.
bool MidiOutQueue::NextSysExPacket(OutMessage* message, UsbMidiPacket* packet, bool* finished, Written* written,
                                   ULONG* writtenCount)
{
    *finished = false;
    if (message->sysExClosed && !message->heldBytes && !message->segments && !message->sysExNeedsEnd)
    {
        *finished = true;
        return false;
    }
    if (!SysExCanSend(message))
    {
        // Too few bytes for a packet and more to come: keep them in the message, so that
        // the buffers they lie in can be handed back meanwhile.
        UCHAR value;
        while (message->heldBytes < 2 && TakeSysExByte(message, &value, written, writtenCount))
            message->bytes[message->heldBytes++] = value;
        return false;
    }
    UCHAR out[3] = {};
    ULONG taken = 0;
    for (; taken < message->heldBytes; ++taken)
        out[taken] = message->bytes[taken];
    // The held bytes now lie in out, so the count is cleared before the packet is filled up from
    // the segments.
    message->heldBytes = 0;
    while (taken < 3 && TakeSysExByte(message, &out[taken], written, writtenCount))
        ++taken;
    const bool more = message->segments || message->sysExNeedsEnd;
    UCHAR cin;
    // A full packet gets 0x7 only when it ends the SysEx; a SysEx that is still open stays at 0x4
    // even with no bytes left. Fewer than three bytes occur only at the end of a closed SysEx, as
    // SysExCanSend has made sure.
    if (taken == 3)
        cin = more || !message->sysExClosed ? 0x4 : 0x7;
    else
        cin = taken == 2 ? 0x6 : 0x5;
    *packet = MakeMidiPacket(cin, out[0], out[1], out[2]);
    *finished = message->sysExClosed && !more;
    return true;
}

// Answers how long until something can be sent: 0 for now, kMidiNoTime for nothing in sight. With
// now 100, a real-time message at 130 and a ready one at 120, the answer is 20.
ULONGLONG MidiOutQueue::WaitLocked(ULONGLONG now) const
{
    ULONGLONG wait = kMidiNoTime;
    if (mRealTime.head)
        wait = mRealTime.head->time <= now ? 0 : mRealTime.head->time - now;
    if (mCurrent)
    {
        // A SysEx on its way holds the line; without bytes to send it asks again soon.
        ULONGLONG sysExWait = SysExCanSend(mCurrent) ? 0 : 1;
        return sysExWait < wait ? sysExWait : wait;
    }
    // Unfinished messages set no wait, because the write that completes them calls Reschedule.
    if (const OutMessage* ready = FirstReady(mMain))
    {
        ULONGLONG mainWait = ready->time <= now ? 0 : ready->time - now;
        if (mainWait < wait)
            wait = mainWait;
    }
    return wait;
}

LONG MidiOutQueue::NextPacket(ULONGLONG now, UsbMidiPacket* packet, ULONGLONG* wait)
{
    // A packet takes at most three SysEx bytes, and each byte can finish at most one segment, so
    // there must be room for three reports.
    Written written[kMaxWrittenPerPacket];
    ULONG writtenCount = 0;
    *packet = kNoMidiPacket;
    {
        SpinLockGuard guard(mLock);
        bool made = false;
        if (mRealTime.head && mRealTime.head->time <= now)
        {
            OutMessage* message = mRealTime.head;
            Unlink(mRealTime, message);
            *packet = ShortPacket(message);
            Release(message);
            made = true;
        }
        // While mCurrent is set nothing from mMain is taken, since another message between its
        // packets would break the SysEx. Real-time messages above may still come between them.
        if (!made && !mCurrent)
        {
            OutMessage* ready = FirstReady(mMain);
            if (ready && ready->time <= now)
            {
                Unlink(mMain, ready);
                if (ready->IsSysEx())
                {
                    // Only a SysEx ever gets here, and made stays false so that its first packet
                    // is built in this same call.
                    mCurrent = ready;
                }
                else
                {
                    *packet = ShortPacket(ready);
                    Release(ready);
                    made = true;
                }
            }
        }
        if (!made && mCurrent)
        {
            EndIfStalled(mCurrent, now);
            bool finished;
            NextSysExPacket(mCurrent, packet, &finished, written, &writtenCount);
            if (finished)
            {
                Release(mCurrent);
                mCurrent = nullptr;
            }
        }
        *wait = WaitLocked(now);
    }
    // Reported after the lock is released, so that the owner can queue its next write from the
    // callback; Enqueue takes the same lock.
    for (ULONG i = 0; i < writtenCount; ++i)
        mOwner->NotifyWritten(written[i].port, written[i].writeId);
    return 0;
}

void MidiOutQueue::ReleaseIf(List& list, bool (*drop)(const OutMessage*, MidiOutPort*), MidiOutPort* port)
{
    OutMessage* message = list.head;
    while (message)
    {
        // Read before the message may be released, because Unlink clears its links and the pool
        // gets it back.
        OutMessage* next = message->next;
        if (drop(message, port))
        {
            Unlink(list, message);
            Release(message);
        }
        message = next;
    }
}

// Drops the port's SysEx and unfinished messages, including the SysEx being sent. Its complete
// short messages and its real-time messages stay queued and still go out.
void MidiOutQueue::CancelPort(MidiOutPort* port)
{
    SpinLockGuard guard(mLock);
    ReleaseIf(mMain, DropUnfinishedOrSysEx, port);
    if (mCurrent && mCurrent->port == port)
    {
        Release(mCurrent);
        mCurrent = nullptr;
    }
}

void MidiOutQueue::RemoveSysEx()
{
    SpinLockGuard guard(mLock);
    ReleaseIf(mMain, DropSysEx, nullptr);
    // mCurrent needs no check of its kind, as NextPacket puts nothing but a SysEx there.
    if (mCurrent)
    {
        Release(mCurrent);
        mCurrent = nullptr;
    }
}

ULONGLONG MidiOutQueue::NextDueTime()
{
    SpinLockGuard guard(mLock);
    // This is the head's time whether or not the message is ready; mRealTime and mCurrent do not
    // count here.
    return mMain.head ? mMain.head->time : kMidiNoTime;
}
