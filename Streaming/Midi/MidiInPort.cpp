/*
 * Turns received USB MIDI packets into messages and passes them to the owner, or to mQueue when
 * the owner does not take them. ReadEvent later drains that queue, and DataAvailable tells the
 * owner when it becomes readable.
 */
#include "Streaming/Midi/MidiPort.h"

MidiPort::MidiPort(ULONG portIndex) : mPortIndex(portIndex)
{
    KeInitializeSpinLock(&mLock);
}

MidiInPort::MidiInPort(IMidiInPortOwner* owner, ULONG portIndex) : MidiPort(portIndex), mOwner(owner) {}

MidiInPort::~MidiInPort()
{
    Release();
}

void MidiInPort::DeliverMessage(ULONGLONG time, const UCHAR* bytes, ULONG count, bool complete)
{
    // The owner gets first go only while nothing older waits in the queue.
    if (mOwner && mQueue.IsEmpty() && mOwner->Deliver(this, time, bytes, count, complete) == 0)
        return;
    // Once something is queued, later messages queue behind it too; handing them to the owner
    // first would reverse their order.
    mQueue.Push(time, bytes, count, complete);
}

void MidiInPort::ReceivePacket(ULONGLONG time, UsbMidiPacket packet)
{
    const UCHAR code = MidiPacketByte(packet, 0);
    const ULONG length = PacketLength(code);
    // Leaving before the counters are raised keeps the add and subtract on mReceiving paired.
    if (length == 0)
        return;
    mReceiving.fetch_add(1, std::memory_order_acq_rel);
    mReceived.fetch_add(1, std::memory_order_acq_rel);
    // Taken before delivery, so that DataAvailable is called only when the queue turns from
    // nothing to read into something to read, not for each packet.
    const bool neededService = mQueue.NeedsService();

    const UCHAR bytes[3] = {MidiPacketByte(packet, 1), MidiPacketByte(packet, 2), MidiPacketByte(packet, 3)};
    if (code >= 0x89 && code <= 0x8B)
        mParser.Parse(time, bytes, length, *this);
    else
        DeliverMessage(time, bytes, length, PacketIsComplete(packet));

    if (!neededService && mOwner && mQueue.NeedsService())
        mOwner->DataAvailable(this);
    mReceiving.fetch_sub(1, std::memory_order_acq_rel);
}

LONG MidiInPort::ReadEvent(ULONGLONG* time, UCHAR* destination, ULONG capacity, bool* isShort)
{
    if (mQueue.IsEmpty())
    {
        *time = 0;
        *isShort = false;
        return 0;
    }
    LONG result = mQueue.Pop(time, destination, capacity, isShort);
    if (result == E_FAIL) // emptied meanwhile
    {
        *time = 0;
        *isShort = false;
        return 0;
    }
    // E_INVALIDARG passes through, and the short message that did not fit is still queued.
    return result;
}

void MidiInPort::Release()
{
    SetRunning(false);
    mOwner = nullptr;
    mQueue.Flush();
    mParser.Reset();
    mNext = nullptr;
}
