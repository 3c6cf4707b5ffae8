/*
 * Connects the MIDI engine with the open ports: received packets go to the running input ports of
 * their index, writes go to the engine, and reports of sent bytes come back to the output port
 * that wrote them. Ports sit on two linked lists, while counters of running and flagged ports
 * decide when streaming is switched. Separate spin locks guard lists, counters and layout; no
 * method here takes one while holding another, and the engine is called with none of them held.
 * QueueNotification arrives under an output queue's lock, so entering the engine under mListLock
 * could deadlock.
 */
#include "Streaming/Midi/MidiPortHub.h"

#include "Streaming/Common/DriverMemory.h"
#include "Streaming/Common/PoolObject.h"
#include "Streaming/Common/SpinLockGuard.h"

// Because this is noexcept, a null result makes the new-expression skip the constructor and answer
// null.
void* MidiPortHub::operator new(size_t size) noexcept
{
    return AllocateDriverMemory(size);
}

void MidiPortHub::operator delete(void* block) noexcept
{
    FreeDriverMemory(block);
}

MidiPortHub::MidiPortHub(MidiEngine* engine) : mEngine(engine)
{
    // The locks must be ready before SetClient, since the engine may call back once it knows its
    // client.
    KeInitializeSpinLock(&mListLock);
    KeInitializeSpinLock(&mStateLock);
    KeInitializeSpinLock(&mLayoutLock);
    mEngine->SetClient(this);
    mEngine->GetPortCounts(&mDeviceOutputs, &mDeviceInputs);
    mEngine->GetLayout(&mLayout);
}

MidiPortHub::~MidiPortHub()
{
    mEngine->SetClient(nullptr);
}

void MidiPortHub::GetLayout(MidiLayout* layout)
{
    SpinLockGuard guard(mLayoutLock);
    *layout = mLayout;
}

bool MidiPortHub::IsFlagged(bool input, ULONG portIndex)
{
    SpinLockGuard guard(mLayoutLock);
    return input ? IsFlaggedMidiPort(mLayout.inputPortIds, mLayout.inputPortCount, portIndex)
                 : IsFlaggedMidiPort(mLayout.outputPortIds, mLayout.outputPortCount, portIndex);
}

void MidiPortHub::Link(MidiPort* port, bool input, ULONG portIndex)
{
    MidiLayout layout;
    GetLayout(&layout);
    // Set before the port is on a list; otherwise OnPacket could see a differing id and call
    // LayoutChanged for a port still being created.
    port->SetLayoutId(layout.layoutId);
    const bool flagged = input ? IsFlaggedMidiPort(layout.inputPortIds, layout.inputPortCount, portIndex)
                               : IsFlaggedMidiPort(layout.outputPortIds, layout.outputPortCount, portIndex);
    {
        SpinLockGuard guard(mListLock);
        MidiPort*& head = input ? mInPorts : mOutPorts;
        port->mNext = head;
        head = port;
    }
    if (flagged)
    {
        SpinLockGuard guard(mStateLock);
        ++(input ? mCounts.flaggedInputs : mCounts.flaggedOutputs);
    }
}

MidiInPort* MidiPortHub::CreateInPort(IMidiInPortOwner* owner, ULONG portIndex)
{
    MidiInPort* port = PoolNew<MidiInPort>(kMidiPortTag, owner, portIndex);
    if (port)
        Link(port, /*input*/ true, portIndex);
    return port;
}

MidiOutPort* MidiPortHub::CreateOutPort(IMidiOutPortOwner* owner, ULONG portIndex)
{
    MidiOutPort* port = PoolNew<MidiOutPort>(kMidiPortTag, owner, portIndex);
    if (port)
        Link(port, /*input*/ false, portIndex);
    return port;
}

// Walks the links instead of the ports, so removing the head needs no case of its own. Packet
// delivery and write reports run under mListLock, so once this returns none of them still holds
// the port and it can be freed.
void MidiPortHub::Unlink(MidiPort** head, MidiPort* port)
{
    SpinLockGuard guard(mListLock);
    for (MidiPort** link = head; *link; link = &(*link)->mNext)
    {
        if (*link == port)
        {
            *link = port->mNext;
            break;
        }
    }
}

void MidiPortHub::DestroyInPort(MidiInPort* port)
{
    if (!port)
        return;
    SetInPortRunning(port, /*run*/ false);
    Unlink(&mInPorts, port);
    // The lookup uses the layout of this moment, which may have replaced the one Link counted
    // with; the zero test below keeps the unsigned counter from wrapping.
    if (IsFlagged(/*input*/ true, port->PortIndex()))
    {
        SpinLockGuard guard(mStateLock);
        if (mCounts.flaggedInputs)
            --mCounts.flaggedInputs;
    }
    PoolDelete(port, kMidiPortTag);
}

void MidiPortHub::DestroyOutPort(MidiOutPort* port)
{
    if (!port)
        return;
    // Has to come before Unlink: the stop cancels the port in the engine, whose calls back find a
    // port only while it is on the list.
    StopOutPort(port);
    Unlink(&mOutPorts, port);
    if (IsFlagged(/*input*/ false, port->PortIndex()))
    {
        SpinLockGuard guard(mStateLock);
        if (mCounts.flaggedOutputs)
            --mCounts.flaggedOutputs;
    }
    PoolDelete(port, kMidiPortTag);
}

bool MidiPortHub::ChangeRunning(MidiPort* port, bool input, bool run, bool* changed)
{
    // Looked up before mStateLock is taken, so that the layout lock never nests inside it.
    const bool flagged = IsFlagged(input, port->PortIndex());
    // Testing and changing the state under one hold of the lock makes two callers that start the
    // same port count it once.
    SpinLockGuard guard(mStateLock);
    *changed = port->IsRunning() != run;
    if (!*changed)
        return false;
    const ULONG before = mCounts.inputs + mCounts.outputs;
    ULONG& count = input ? mCounts.inputs : mCounts.outputs;
    ULONG& flaggedCount = input ? mCounts.runningFlaggedInputs : mCounts.runningFlaggedOutputs;
    port->SetRunning(run);
    if (run)
    {
        ++count;
        flaggedCount += flagged ? 1 : 0;
    }
    else
    {
        --count;
        if (flagged && flaggedCount)
            --flaggedCount;
    }
    const ULONG after = mCounts.inputs + mCounts.outputs;
    // With one input running, starting an output takes the total from 1 to 2 and answers false;
    // stopping the last port takes it from 1 to 0 and answers true.
    return (before == 0) != (after == 0);
}

LONG MidiPortHub::SetInPortRunning(MidiInPort* port, bool run)
{
    bool changed;
    if (ChangeRunning(port, /*input*/ true, run, &changed))
        mEngine->SetMidiStreaming(0);
    return changed ? 1 : 0;
}

LONG MidiPortHub::WriteOutPort(MidiOutPort* port, ULONGLONG time, const UCHAR* bytes, ULONG count)
{
    // Comes first because the engine may record the write under the queue's lock, where nothing
    // may be allocated. When it fails, the port has not been started.
    if (!port->ReserveWriteRecord())
        return E_OUTOFMEMORY;
    bool changed;
    if (ChangeRunning(port, /*input*/ false, /*run*/ true, &changed))
        mEngine->SetMidiStreaming(0);
    return mEngine->Send(port->LayoutId(), port->PortIndex(), time, bytes, count, port);
}

LONG MidiPortHub::StopOutPort(MidiOutPort* port)
{
    if (!port->IsRunning())
        return 1;
    mEngine->CancelPort(port);
    bool changed;
    if (ChangeRunning(port, /*input*/ false, /*run*/ false, &changed))
        mEngine->SetMidiStreaming(0);
    return 0;
}

void MidiPortHub::SetLayout(const MidiLayout& layout)
{
    {
        // Stored and unlocked before the owners are told, so an owner that calls GetLayout from
        // LayoutChanged gets the new layout and does not wait on a lock its own thread holds.
        SpinLockGuard guard(mLayoutLock);
        mLayout = layout;
    }
    SpinLockGuard guard(mListLock);
    for (MidiPort* port = mInPorts; port; port = port->mNext)
    {
        auto* in = static_cast<MidiInPort*>(port);
        if (in->IsRunning() && in->LayoutId() != layout.layoutId && in->mOwner)
            in->mOwner->LayoutChanged(in, layout.layoutId);
    }
    for (MidiPort* port = mOutPorts; port; port = port->mNext)
    {
        auto* out = static_cast<MidiOutPort*>(port);
        if (out->IsRunning() && out->LayoutId() != layout.layoutId && out->mOwner)
            out->mOwner->LayoutChanged(out, layout.layoutId);
    }
}

LONG MidiPortHub::OnPacket(ULONG layoutId, ULONGLONG time, ULONG portIndex, UsbMidiPacket packet)
{
    {
        SpinLockGuard guard(mLayoutLock);
        if (layoutId != mLayout.layoutId)
            return -1;
    }
    // Running outputs count too: with only an output running, the packet reaches no port but the
    // answer is still 0.
    if (!AnyPortRunning())
        return -1;
    SpinLockGuard guard(mListLock);
    for (MidiPort* port = mInPorts; port; port = port->mNext)
    {
        auto* in = static_cast<MidiInPort*>(port);
        // SetLayout tells running ports only; an input port that was stopped then is brought up to
        // date here, by the next packet.
        if (in->LayoutId() != layoutId && in->mOwner)
            in->mOwner->LayoutChanged(in, layoutId);
        if (in->IsRunning() && in->PortIndex() == portIndex)
            in->ReceivePacket(time, packet);
    }
    return 0;
}

bool MidiPortHub::AnyPortRunning()
{
    SpinLockGuard guard(mStateLock);
    return mCounts.inputs + mCounts.outputs > 0;
}

bool MidiPortHub::AnyFlaggedPortRunning()
{
    SpinLockGuard guard(mStateLock);
    return mCounts.runningFlaggedInputs + mCounts.runningFlaggedOutputs > 0;
}

// Counts open ports whether they run or not, unlike AnyFlaggedPortRunning.
bool MidiPortHub::AnyFlaggedPort()
{
    SpinLockGuard guard(mStateLock);
    return mCounts.flaggedInputs + mCounts.flaggedOutputs > 0;
}

// The caller holds mListLock. Only addresses are compared and `port` itself is never followed, so
// a pointer that is no longer on the list answers null.
MidiOutPort* MidiPortHub::FindOutPortLocked(MidiOutPort* port)
{
    for (MidiPort* candidate = mOutPorts; candidate; candidate = candidate->mNext)
        if (candidate == port)
            return static_cast<MidiOutPort*>(candidate);
    return nullptr;
}

void MidiPortHub::NotifyWritten(MidiOutPort* port, const UCHAR* writeId)
{
    // Held across WriteCompleted, so DestroyOutPort, which needs this lock to unlink, cannot free
    // the port meanwhile.
    SpinLockGuard guard(mListLock);
    if (MidiOutPort* found = FindOutPortLocked(port))
        found->WriteCompleted(writeId);
}

void MidiPortHub::QueueNotification(MidiOutPort* port, ULONG messageCount, const UCHAR* writeId)
{
    SpinLockGuard guard(mListLock);
    if (MidiOutPort* found = FindOutPortLocked(port))
        found->AddPendingWrite(messageCount, writeId);
}

MidiPortState* MidiPortHub::FindPortState(MidiOutPort* port)
{
    SpinLockGuard guard(mListLock);
    MidiOutPort* found = FindOutPortLocked(port);
    return found ? found->State() : nullptr;
}
