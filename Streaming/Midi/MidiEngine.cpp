/*
 * Carries MIDI between the device's pipes and a single client, with one output queue per device
 * port. Send puts bytes into a port's queue and NextOutPacket draws them out as USB packets, while
 * OnMidiIn hands received packets straight to the client. Initialize must have made the queues and
 * a layout must be set before Send accepts data. The spin lock guards the layout, not the queue
 * array.
 */
#include "Streaming/Midi/MidiEngine.h"

#include "Streaming/Common/SpinLockGuard.h"

#include <new>

MidiEngine::MidiEngine(IMidiPipes* owner, IMidiDevice* device) : mOwner(owner), mDevice(device)
{
    KeInitializeSpinLock(&mLock);
}

MidiEngine::~MidiEngine()
{
    // The queues were built in place in raw pool memory, so each destructor is called by hand
    // before the block is freed. mPool outlives this body, so the queues can still return messages
    // to it.
    for (ULONG i = mQueueCount; i > 0; --i)
        mQueues[i - 1].~MidiOutQueue();
    if (mQueues)
        ExFreePoolWithTag(mQueues, kQueueTag);
}

HRESULT MidiEngine::Initialize()
{
    if (mQueues)
        return S_FALSE;
    ULONG outputs = 0, inputs = 0;
    mDevice->GetMidiPortCounts(&outputs, &inputs);
    if (outputs == 0)
        return S_OK;
    void* block = ExAllocatePool2(POOL_FLAG_NON_PAGED, sizeof(MidiOutQueue) * outputs, kQueueTag);
    if (!block)
        return E_OUTOFMEMORY;
    mQueues = static_cast<MidiOutQueue*>(block);
    for (ULONG i = 0; i < outputs; ++i)
    {
        MidiOutQueue* queue = new (&mQueues[i]) MidiOutQueue();
        queue->Initialize(this, &mPool);
    }
    // The count stays 0 until every queue is built, as the index checks in the other methods rely
    // on it.
    mQueueCount = outputs;
    return S_OK;
}

void MidiEngine::GetPortCounts(ULONG* outputs, ULONG* inputs)
{
    mDevice->GetMidiPortCounts(outputs, inputs);
}

HRESULT MidiEngine::SetLayout(const MidiLayout& layout)
{
    if (mOwner->IsMidiOpen())
        return E_FAIL;
    {
        SpinLockGuard guard(mLock);
        mLayout = layout;
        // The client runs with mLock held here and must not call GetLayout, Send or OnMidiIn from
        // it: a spin lock cannot be taken again by its holder.
        if (mClient)
            mClient->SetLayout(layout);
    }
    // Outside the lock: the pipe owner sizes its pump for the new port count.
    mOwner->SetMidiOutputLayout(layout);
    return S_OK;
}

HRESULT MidiEngine::GetLayout(MidiLayout* layout)
{
    {
        SpinLockGuard guard(mLock);
        if (mLayout.layoutId != kNoMidiLayout)
        {
            *layout = mLayout;
            return S_OK;
        }
    }
    mDevice->SetupMidiLayout(0, layout);
    return E_FAIL;
}

LONG MidiEngine::Send(ULONG layoutId, ULONG portIndex, ULONGLONG time, const UCHAR* bytes, ULONG count,
                      MidiOutPort* port)
{
    {
        SpinLockGuard guard(mLock);
        // Both limits matter: with a layout of 4 output ports and 2 queues, index 2 passes the
        // layout's limit but has no queue.
        if (layoutId != mLayout.layoutId || portIndex >= mLayout.outputPortCount || portIndex >= mQueueCount)
            return E_PENDING;
    }
    return mQueues[portIndex].Enqueue(time, bytes, count, port);
}

LONG MidiEngine::NextOutPacket(ULONG portIndex, ULONGLONG now, UsbMidiPacket* packet, ULONGLONG* wait)
{
    if (portIndex >= mQueueCount)
        return E_INVALIDARG;
    if (!mClient || !mClient->AnyPortRunning())
        return -1;
    return mQueues[portIndex].NextPacket(now, packet, wait);
}

LONG MidiEngine::OnMidiIn(ULONGLONG time, ULONG portIndex, UsbMidiPacket packet)
{
    if (!mClient)
        return -1;
    ULONG layoutId;
    {
        SpinLockGuard guard(mLock);
        // Only the id is copied under the lock, so the client's OnPacket runs without it.
        layoutId = mLayout.layoutId;
    }
    return mClient->OnPacket(layoutId, time, portIndex, packet);
}

void MidiEngine::FlushSysEx()
{
    for (ULONG i = 0; i < mQueueCount; ++i)
        mQueues[i].RemoveSysEx();
}

void MidiEngine::CancelPort(MidiOutPort* port)
{
    for (ULONG i = mQueueCount; i > 0; --i)
        mQueues[i - 1].CancelPort(port);
}

void MidiEngine::Reschedule()
{
    mOwner->RequestMidi(0);
}

void MidiEngine::SetMidiStreaming(ULONG value)
{
    mOwner->RequestMidi(value);
}

void MidiEngine::NotifyWritten(MidiOutPort* port, const UCHAR* writeId)
{
    if (mClient)
        mClient->NotifyWritten(port, writeId);
}

MidiPortState* MidiEngine::FindPortState(MidiOutPort* port)
{
    return mClient ? mClient->FindPortState(port) : nullptr;
}

void MidiEngine::QueueNotification(MidiOutPort* port, ULONG messageCount, const UCHAR* writeId)
{
    if (mClient)
        mClient->QueueNotification(port, messageCount, writeId);
}
