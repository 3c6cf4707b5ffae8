/*
 * Tracks writes made of several messages and reports one to the owner when its last message is
 * done. Records move between mFree and mPending under mLock: ReserveWriteRecord stocks the free
 * list, AddPendingWrite takes from it and WriteCompleted gives back. Allocation, freeing and the
 * owner's callback happen outside the lock.
 */
#include "Streaming/Midi/MidiPort.h"

#include "Streaming/Common/SpinLockGuard.h"

MidiOutPort::MidiOutPort(IMidiOutPortOwner* owner, ULONG portIndex) : MidiPort(portIndex), mOwner(owner) {}

MidiOutPort::~MidiOutPort()
{
    Release();
}

bool MidiOutPort::ReserveWriteRecord()
{
    {
        SpinLockGuard guard(mLock);
        if (mFree)
            return true;
    }
    auto* record =
        static_cast<PendingWrite*>(ExAllocatePool2(POOL_FLAG_NON_PAGED, sizeof(PendingWrite), kPendingWriteTag));
    if (!record)
        return false;
    // Two callers that both found the list empty each add a record; the surplus simply stays in
    // mFree until Release.
    SpinLockGuard guard(mLock);
    record->next = mFree;
    mFree = record;
    return true;
}

void MidiOutPort::AddPendingWrite(ULONG count, const UCHAR* writeId)
{
    if (count <= 1)
        return; // a single message reports straight to the owner
    SpinLockGuard guard(mLock);
    PendingWrite* record = mFree;
    if (!record)
        return; // unrecorded: the owner hears of the write at its first message
    mFree = record->next;
    record->writeId = writeId;
    record->remaining = count;
    record->next = mPending;
    mPending = record;
}

void MidiOutPort::WriteCompleted(const UCHAR* writeId)
{
    IMidiOutPortOwner* owner = mOwner;
    if (!owner)
        return;
    // Stays true for a write without a record, so that it is reported at once. With a record for 3
    // messages, the first two calls leave 2 and 1, and the third reaches 0 and reports.
    bool done = true;
    {
        SpinLockGuard guard(mLock);
        for (PendingWrite** link = &mPending; *link; link = &(*link)->next)
        {
            PendingWrite* record = *link;
            if (record->writeId != writeId)
                continue;
            done = --record->remaining == 0;
            if (done)
            {
                *link = record->next;
                record->next = mFree;
                mFree = record;
            }
            break;
        }
    }
    if (done)
        owner->WriteDone(this, writeId);
}

void MidiOutPort::Release()
{
    SetRunning(false);
    mOwner = nullptr;
    PendingWrite* lists[2];
    {
        // Both lists are detached under the lock, so a second Release finds them empty and frees
        // nothing twice.
        SpinLockGuard guard(mLock);
        lists[0] = mPending;
        lists[1] = mFree;
        mPending = mFree = nullptr;
    }
    for (PendingWrite* record : lists)
    {
        while (record)
        {
            PendingWrite* next = record->next;
            ExFreePoolWithTag(record, kPendingWriteTag);
            record = next;
        }
    }
    mNext = nullptr;
}
