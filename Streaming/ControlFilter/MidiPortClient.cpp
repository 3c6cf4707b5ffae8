/*
 * Lets one client open a device's MIDI ports by number and exchange bytes with them through its
 * own locked user-mode buffers. The ports call back into it: DataAvailable completes the read
 * waiting in a port's cancelable queue, and WriteDone hands back a write buffer. A waiting read
 * keeps its locked pages beside the queue, a write keeps them in a slot, and whoever takes an
 * entry out under the spin lock has to unlock it. Port numbers come from a cached layout; a layout
 * change only marks it stale, and the next RefreshLayout closes the ports before fetching a new
 * one.
 */
#include "Streaming/ControlFilter/MidiPortClient.h"

#include "Streaming/AudioDevice/AudioDeviceBase.h"
#include "Streaming/Common/SpinLockGuard.h"
#include "Streaming/Common/TimeBase.h"
#include "Streaming/ControlFilter/NotifyEventSlot.h"
#include "Streaming/Device/DeviceContext.h"
#include "Streaming/Midi/MidiPortHub.h"

namespace
{
// Locks a program's range with its user-mode access checks; null when any of it is not the
// program's memory.
PMDL LockUserRange(PVOID address, ULONG length, LOCK_OPERATION operation)
{
    PMDL mdl = IoAllocateMdl(address, length, FALSE, FALSE, nullptr);
    if (!mdl)
        return nullptr;
    // MmProbeAndLockPages raises an exception instead of returning an error, so it runs inside
    // KernelTry. After a failure no page is locked: the MDL is only freed, since MmUnlockPages
    // must not run on it.
    if (!NT_SUCCESS(KernelTry([&] { MmProbeAndLockPages(mdl, UserMode, operation); })))
    {
        IoFreeMdl(mdl);
        return nullptr;
    }
    return mdl;
}

void UnlockUserRange(PMDL mdl)
{
    MmUnlockPages(mdl);
    IoFreeMdl(mdl);
}

UCHAR* SystemAddress(PMDL mdl)
{
    // Null when the system is short of mapping space, so callers test the result. The system
    // mapping keeps the buffer reachable from callbacks that run outside the program's context.
    return static_cast<UCHAR*>(MmGetSystemAddressForMdlSafe(mdl, NormalPagePriority | MdlMappingNoExecute));
}
}

MidiPortClient::MidiPortClient(DeviceContext* device) : mDevice(device)
{
    for (ULONG port = 0; port < kMaxPorts; ++port)
    {
        InitializeListHead(&mReadQueues[port]);
        KeInitializeSpinLock(&mReadLocks[port]);
    }
    KeInitializeSpinLock(&mWriteLock);
    KeInitializeSpinLock(&mNotifyLock);
    mLayout.layoutId = kNoMidiLayout;
}

MidiPortClient::~MidiPortClient()
{
    // Ports go first: until they are closed, DataAvailable and WriteDone can still signal the
    // event released below.
    CloseAll();
    UnregisterNotifyEvent();
}

MidiPortHub* MidiPortClient::Hub()
{
    return mDevice ? static_cast<MidiPortHub*>(mDevice->MidiPorts()) : nullptr;
}

bool MidiPortClient::IsReady()
{
    return mDevice && mDevice->IsHardwareReady() && Hub();
}

void MidiPortClient::RefreshLayout()
{
    // The exchange clears the flag before the work, so a change reported while the ports are
    // closing is kept for the next call. The ports have to close because their numbers belong to
    // the old layout.
    if (InterlockedExchange(reinterpret_cast<volatile LONG*>(&mStaleLayout), 0))
    {
        CloseAll();
        mLayout.layoutId = kNoMidiLayout;
    }
    if (mLayout.layoutId == kNoMidiLayout && Hub())
        Hub()->GetLayout(&mLayout);
}

bool MidiPortClient::FindTableIndex(const MidiLayout& layout, bool input, ULONG port, ULONG* index)
{
    ULONG count = input ? layout.inputPortCount : layout.outputPortCount;
    const ULONG* ids = input ? layout.inputPortIds : layout.outputPortIds;
    ULONG found = 0;
    // Client port numbers count only the flagged table entries. With entries 0, 2 and 3 flagged,
    // port 1 passes entry 0 while found is 0, skips entry 1 and matches at entry 2, so *index
    // becomes 2.
    for (ULONG i = 0; i < count && found < kMaxPorts; ++i)
        if (IsFlaggedMidiPort(ids, count, i) && found++ == port)
        {
            *index = i;
            return true;
        }
    return false;
}

ULONG MidiPortClient::PortCount(bool input)
{
    RefreshLayout();
    ULONG count = 0;
    ULONG index;
    // Flagged entries are numbered without gaps, so the first number that finds no entry is the
    // count.
    while (count < kMaxPorts && FindTableIndex(mLayout, input, count, &index))
        ++count;
    return count;
}

NTSTATUS MidiPortClient::RegisterNotifyEvent(HANDLE event)
{
    // A second registration succeeds but keeps the first event; UnregisterNotifyEvent has to come
    // between to change it.
    if (mNotifyHandle)
        return STATUS_SUCCESS;
    PVOID object = nullptr;
    if (event)
    {
        NTSTATUS status = NotifyEventSlot::Reference(event, &object);
        // A handle that names no event of the program registers nothing.
        if (!NT_SUCCESS(status))
            return status;
    }
    SpinLockGuard guard(mNotifyLock);
    mNotifyHandle = event;
    mNotifyEvent = static_cast<PKEVENT>(object);
    return STATUS_SUCCESS;
}

void MidiPortClient::UnregisterNotifyEvent()
{
    NotifyEventSlot::Release(mNotifyLock, mNotifyHandle, mNotifyEvent, [] {});
}

void MidiPortClient::SignalNotify()
{
    NotifyEventSlot::Signal(mNotifyLock, mNotifyEvent);
}

bool MidiPortClient::IndexForOpen(bool input, ULONG port, ULONG* index)
{
    if (!IsReady())
        return false;
    // Refreshing comes before the slot test because it may close the ports and empty the slots;
    // tested earlier, a port of the old layout would block the open.
    RefreshLayout();
    if (port >= kMaxPorts || (input ? mInPorts[port] != nullptr : mOutPorts[port] != nullptr))
        return false;
    return FindTableIndex(mLayout, input, port, index);
}

NTSTATUS MidiPortClient::OpenInPort(ULONG port)
{
    ULONG index;
    if (!IndexForOpen(/*input*/ true, port, &index))
        return STATUS_UNSUCCESSFUL;
    MidiInPort* created = Hub()->CreateInPort(this, index);
    if (!created)
        return STATUS_UNSUCCESSFUL;
    created->SetLayoutId(mLayout.layoutId);
    // Entered in the table before the port runs, because DataAvailable finds the waiting read
    // through ClientPortOf; an event arriving earlier would find no port number.
    mInPorts[port] = created;
    Hub()->SetInPortRunning(created, /*run*/ true);
    return STATUS_SUCCESS;
}

NTSTATUS MidiPortClient::OpenOutPort(ULONG port)
{
    ULONG index;
    if (!IndexForOpen(/*input*/ false, port, &index))
        return STATUS_UNSUCCESSFUL;
    MidiOutPort* created = Hub()->CreateOutPort(this, index);
    if (!created)
        return STATUS_UNSUCCESSFUL;
    created->SetLayoutId(mLayout.layoutId);
    mOutPorts[port] = created;
    return STATUS_SUCCESS;
}

void MidiPortClient::ReleasePendingBuffer(ULONG port)
{
    PMDL mdl;
    {
        // Swapping the entry for null under the lock gives the MDL to one taker, either this
        // method or DataAvailable, so it is unlocked once. The unlocking itself happens outside
        // the lock.
        SpinLockGuard guard(mReadLocks[port]);
        mdl = mReadMdls[port];
        mReadMdls[port] = nullptr;
    }
    if (mdl)
        UnlockUserRange(mdl);
}

void MidiPortClient::CloseInPort(ULONG port)
{
    if (port >= kMaxPorts)
        return;
    if (mInPorts[port])
        Hub()->DestroyInPort(mInPorts[port]);
    mInPorts[port] = nullptr;
    // A pending read is never failed: it ends with no data.
    ReleasePendingBuffer(port);
    while (PIRP irp = KsRemoveIrpFromCancelableQueue(&mReadQueues[port], &mReadLocks[port], KsListEntryHead,
                                                     KsAcquireAndRemove))
    {
        irp->IoStatus.Status = STATUS_SUCCESS;
        irp->IoStatus.Information = 0;
        IoCompleteRequest(irp, IO_NO_INCREMENT);
    }
}

void MidiPortClient::CloseOutPort(ULONG port)
{
    if (port >= kMaxPorts || !mOutPorts[port])
        return;
    // Destroyed before the slots are emptied, since the port may still be using the buffers held
    // there.
    Hub()->DestroyOutPort(mOutPorts[port]);
    mOutPorts[port] = nullptr;
    // Buffers that can no longer be sent are marked done.
    for (ULONG slot = 0; slot < kWriteSlots; ++slot)
    {
        WriteSlot taken;
        {
            SpinLockGuard guard(mWriteLock);
            taken = mWrites[port][slot];
            mWrites[port][slot] = {};
        }
        if (taken.Mdl)
            MarkDone(taken.Mdl, taken.Bytes);
    }
}

void MidiPortClient::CloseAll()
{
    for (ULONG port = 0; port < kMaxPorts; ++port)
        CloseInPort(port);
    for (ULONG port = 0; port < kMaxPorts; ++port)
        CloseOutPort(port);
}

ULONG MidiPortClient::OpenMask(bool input)
{
    ULONG mask = 0;
    for (ULONG port = 0; port < kMaxPorts; ++port)
        if (input ? mInPorts[port] != nullptr : mOutPorts[port] != nullptr)
            mask |= 1u << port;
    return mask;
}

ULONG MidiPortClient::PendingMask()
{
    ULONG mask = 0;
    for (ULONG port = 0; port < kMaxPorts; ++port)
        if (mInPorts[port] && mInPorts[port]->NeedsService())
            mask |= 1u << port;
    return mask;
}

void MidiPortClient::ReadInto(ULONG port, PMDL mdl, ULONG length, MidiReadData* record)
{
    record->ByteCount = 0;
    UCHAR* bytes = SystemAddress(mdl);
    if (!bytes || !mInPorts[port])
        return;
    ULONGLONG time = 0;
    bool isShort = false;
    LONG read = mInPorts[port]->ReadEvent(&time, bytes, length, &isShort);
    // With nothing read, ByteCount stays 0 and the time and kind are not written, so a reader of
    // the record has to look at ByteCount first.
    if (read <= 0)
        return;
    record->TimeStamp = time;
    record->ByteCount = static_cast<ULONG>(read);
    record->Kind = isShort ? MidiReadShortMessage : MidiReadSysExPiece;
}

NTSTATUS MidiPortClient::Read(PIRP irp, ULONG port, PVOID buffer, ULONG length, PVOID data)
{
    if (!IsReady() || port >= kMaxPorts || !mInPorts[port] || !buffer || length == 0)
        return STATUS_UNSUCCESSFUL;
    {
        // A port takes one waiting read at a time, because mReadMdls and mReadLengths hold a
        // single buffer for each port.
        SpinLockGuard guard(mReadLocks[port]);
        if (!IsListEmpty(&mReadQueues[port]))
            return STATUS_UNSUCCESSFUL;
    }
    // A read that was cancelled leaves its buffer behind: it goes now.
    ReleasePendingBuffer(port);
    auto* record = static_cast<MidiReadData*>(data);
    record->ByteCount = 0;
    length = length < kMaxReadBytes ? length : kMaxReadBytes;
    PMDL mdl = LockUserRange(buffer, length, IoWriteAccess);
    if (!mdl)
        return STATUS_UNSUCCESSFUL;
    if (mInPorts[port]->NeedsService())
    {
        ReadInto(port, mdl, length, record);
        UnlockUserRange(mdl);
        return STATUS_SUCCESS;
    }
    {
        SpinLockGuard guard(mReadLocks[port]);
        // Stored before the request is queued: DataAvailable takes the request first and then
        // expects its buffer here.
        mReadMdls[port] = mdl;
        mReadLengths[port] = length;
    }
    IoMarkIrpPending(irp);
    KsAddIrpToCancelableQueue(&mReadQueues[port], &mReadLocks[port], irp, KsListEntryTail, nullptr);
    // An event that arrived while the request was being queued is delivered now.
    DataAvailable(mInPorts[port]);
    // The answer stays pending even if DataAvailable has just completed the request, because the
    // request was marked pending; it must not be touched after that call.
    return STATUS_PENDING;
}

LONG MidiPortClient::Deliver(MidiInPort*, ULONGLONG, const UCHAR*, ULONG, bool)
{
    return 1; // events wait in the port's queue for a read
}

LONG MidiPortClient::ClientPortOf(MidiInPort* port)
{
    for (ULONG k = 0; k < kMaxPorts; ++k)
        if (mInPorts[k] == port)
            return static_cast<LONG>(k);
    return -1;
}

LONG MidiPortClient::ClientPortOf(MidiOutPort* port)
{
    for (ULONG k = 0; k < kMaxPorts; ++k)
        if (mOutPorts[k] == port)
            return static_cast<LONG>(k);
    return -1;
}

void MidiPortClient::DataAvailable(MidiInPort* port)
{
    if (!port->NeedsService())
        return;
    // Signalled before a read is looked for, so a program that has no read waiting also hears of
    // the data.
    SignalNotify();
    LONG k = ClientPortOf(port);
    if (k < 0)
        return;
    // Taking the request out of the cancelable queue settles who completes it: from here on a
    // cancel no longer can.
    PIRP irp = KsRemoveIrpFromCancelableQueue(&mReadQueues[k], &mReadLocks[k], KsListEntryHead, KsAcquireAndRemove);
    if (!irp)
        return;
    PMDL mdl;
    ULONG length;
    {
        SpinLockGuard guard(mReadLocks[k]);
        mdl = mReadMdls[k];
        length = mReadLengths[k];
        mReadMdls[k] = nullptr;
    }
    MidiReadData record = {};
    if (mdl)
    {
        ReadInto(static_cast<ULONG>(k), mdl, length, &record);
        UnlockUserRange(mdl);
    }
    *static_cast<MidiReadData*>(irp->AssociatedIrp.SystemBuffer) = record;
    irp->IoStatus.Status = STATUS_SUCCESS;
    irp->IoStatus.Information = sizeof record;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
}

void MidiPortClient::LayoutChanged(MidiInPort* port, ULONG layoutId)
{
    // Only a flag is raised, so no port is closed from inside its own callback; the next
    // RefreshLayout does that. The port gets the id of the layout this client still holds, not the
    // new one.
    if (layoutId != mLayout.layoutId)
        InterlockedExchange(reinterpret_cast<volatile LONG*>(&mStaleLayout), 1);
    port->SetLayoutId(mLayout.layoutId);
}

void MidiPortClient::LayoutChanged(MidiOutPort* port, ULONG layoutId)
{
    if (layoutId != mLayout.layoutId)
        InterlockedExchange(reinterpret_cast<volatile LONG*>(&mStaleLayout), 1);
    port->SetLayoutId(mLayout.layoutId);
}

void MidiPortClient::MarkDone(PMDL mdl, UCHAR* bytes)
{
    // Done before the unlock, which ends the mapping. A first byte of 0x90 becomes 0x6F.
    if (bytes)
        bytes[0] = static_cast<UCHAR>(~bytes[0]);
    UnlockUserRange(mdl);
}

NTSTATUS MidiPortClient::Write(ULONG port, PVOID buffer, ULONG length)
{
    if (!IsReady() || port >= kMaxPorts || !mOutPorts[port] || !buffer || length == 0)
        return STATUS_UNSUCCESSFUL;
    LONG slot = -1;
    {
        SpinLockGuard guard(mWriteLock);
        for (LONG s = kWriteSlots - 1; s >= 0 && slot < 0; --s)
            if (!mWrites[port][s].Mdl)
                slot = s;
    }
    if (slot < 0)
        return STATUS_UNSUCCESSFUL;
    LARGE_INTEGER frequency;
    LARGE_INTEGER ticks = KeQueryPerformanceCounter(&frequency);
    ULONGLONG time = TicksTo100ns(static_cast<ULONGLONG>(frequency.QuadPart), static_cast<ULONGLONG>(ticks.QuadPart));
    // Read, and written once: the driver marks the buffer done by inverting its first byte, so
    // the program must be able to write it too.
    PMDL mdl = LockUserRange(buffer, length, IoModifyAccess);
    UCHAR* bytes = mdl ? SystemAddress(mdl) : nullptr;
    if (!bytes)
    {
        if (mdl)
            UnlockUserRange(mdl);
        return STATUS_UNSUCCESSFUL;
    }
    {
        // Taken before the port may finish it: WriteDone finds it by its address.
        SpinLockGuard guard(mWriteLock);
        mWrites[port][slot] = {mdl, bytes};
    }
    const LONG answer = Hub()->WriteOutPort(mOutPorts[port], time, bytes, length);
    // An answer of 1 leaves the buffer in its slot until WriteDone. Otherwise it is finished here,
    // unless WriteDone has already emptied the slot: then Mdl is null and nothing is unlocked
    // twice.
    if (answer != 1)
    {
        WriteSlot taken;
        {
            SpinLockGuard guard(mWriteLock);
            taken = mWrites[port][slot];
            mWrites[port][slot] = {};
        }
        if (taken.Mdl)
            MarkDone(taken.Mdl, taken.Bytes);
    }
    // The buffer is free either way; a write the port had no room for did not go out.
    return answer == E_OUTOFMEMORY ? STATUS_INSUFFICIENT_RESOURCES : STATUS_SUCCESS;
}

void MidiPortClient::WriteDone(MidiOutPort* port, const UCHAR* writeId)
{
    LONG k = ClientPortOf(port);
    if (k < 0)
        return;
    WriteSlot taken = {};
    {
        SpinLockGuard guard(mWriteLock);
        for (LONG s = kWriteSlots - 1; s >= 0; --s)
            if (mWrites[k][s].Mdl && mWrites[k][s].Bytes == writeId)
            {
                taken = mWrites[k][s];
                mWrites[k][s] = {};
                break;
            }
    }
    if (!taken.Mdl)
        return;
    // Inverted before the signal, so a program woken by the event already finds its buffer marked,
    // and before the unlock, which takes the mapping away.
    taken.Bytes[0] = static_cast<UCHAR>(~taken.Bytes[0]);
    SignalNotify();
    UnlockUserRange(taken.Mdl);
}

NTSTATUS MidiPortClient::GetPortInfo(bool input, ULONG port, PVOID data)
{
    if (!mDevice || !mDevice->Hardware())
        return STATUS_UNSUCCESSFUL;
    // The hardware is asked for its layout and mLayout is left alone, so this query closes no open
    // port and needs no started device. The port number is counted in the table just read.
    MidiLayout layout{};
    if (FAILED(static_cast<AudioDeviceBase*>(mDevice->Hardware())->GetMidiLayout(&layout)))
        return STATUS_UNSUCCESSFUL;
    ULONG index;
    if (!FindTableIndex(layout, input, port, &index))
        return STATUS_UNSUCCESSFUL;
    auto* info = static_cast<MidiPortInfoData*>(data);
    RtlZeroMemory(info->Name, sizeof info->Name);
    PCWSTR name = (input ? layout.inputPortNames : layout.outputPortNames)[index];
    for (ULONG i = 0; name && name[i] && i < 32; ++i)
        info->Name[i] = name[i];
    info->PortId = static_cast<int32_t>((input ? layout.inputPortIds : layout.outputPortIds)[index]);
    return STATUS_SUCCESS;
}
