#include "Streaming/MidiFilter/MidiRenderPin.h"

#include "Streaming/Common/SpinLockGuard.h"
#include "Streaming/Midi/MidiPortHub.h"
#include "Streaming/MidiFilter/SynthProperties.h"

namespace
{
// A clone's context: the write it holds its frame for.
const UCHAR*& WriteIdOf(PKSSTREAM_POINTER clone)
{
    return *static_cast<const UCHAR**>(clone->Context);
}
}

MidiRenderPin::MidiRenderPin(PKSPIN pin, FilterInstance* filter, DeviceContext* device, ULONG portIndex,
                             MidiFormatKind format)
    : MidiPin(pin, filter, device, portIndex, format)
{
}

NTSTATUS MidiRenderPin::Send(PKSSTREAM_POINTER edge, const MidiRenderEvent& event)
{
    PKSSTREAM_POINTER clone;
    if (!NT_SUCCESS(KsStreamPointerClone(edge, nullptr, sizeof(const UCHAR*), &clone)))
        return STATUS_PENDING;
    WriteIdOf(clone) = event.Bytes;
    // No lock held: the port may report earlier writes done from inside the write.
    LONG answer = Hub()->WriteOutPort(mPort, event.Time, event.Bytes, event.Count);
    if (answer != 1)
    {
        // The port copied what it needed: this write's frame is free. (Only this write's
        // clone: an older one may still hold a frame whose bytes the port is sending.)
        SpinLockGuard guard(mStreamLock);
        KsStreamPointerDelete(clone);
    }
    // No room for its messages: nothing announces room again, so the frame fails.
    if (answer == E_OUTOFMEMORY)
        return STATUS_INSUFFICIENT_RESOURCES;
    return answer < 0 ? STATUS_PENDING : STATUS_SUCCESS;
}

NTSTATUS MidiRenderPin::Process()
{
    if (IsDeviceGone())
        return STATUS_DEVICE_NOT_CONNECTED;
    if (State() != KSSTATE_RUN || !mPort)
        return STATUS_PENDING;
    while (PKSSTREAM_POINTER edge = KsPinGetLeadingEdgeStreamPointer(mPin, KSSTREAM_POINTER_STATE_LOCKED))
    {
        const KSSTREAM_HEADER* header = edge->StreamHeader;
        const KSSTREAM_POINTER_OFFSET& at = edge->OffsetIn;
        const bool frameStart = at.Data == static_cast<const UCHAR*>(header->Data);
        const ULONGLONG frameTime =
            header->PresentationTime.Time > 0 ? static_cast<ULONGLONG>(header->PresentationTime.Time) : MidiNow();
        MidiRenderEvent event;
        ULONG consumed;
        if (mFormat == MidiFormatMidi)
            // Each event's delta counts from the one before it in the frame.
            event = ReadMidiFormatEvent(at.Data, at.Remaining, frameStart ? frameTime : mLastEventTime, &consumed);
        else
            event = ReadDirectMusicEvent(at.Data, at.Remaining, frameTime, &consumed);
        // An event refused for an old layout stays at the leading edge for the next pass.
        const NTSTATUS sent = event.Count ? Send(edge, event) : STATUS_SUCCESS;
        if (sent == STATUS_PENDING)
            return STATUS_PENDING;
        if (!NT_SUCCESS(sent))
        {
            KsStreamPointerSetStatusCode(edge, sent);
            if (!NT_SUCCESS(KsStreamPointerAdvance(edge)))
                return STATUS_SUCCESS;
            continue;
        }
        mLastEventTime = event.Time;
        KsStreamPointerAdvanceOffsets(edge, consumed, 0, FALSE);
    }
    return STATUS_SUCCESS;
}

void MidiRenderPin::WriteDone(MidiOutPort* port, const UCHAR* writeId)
{
    if (port != mPort)
        return;
    // A device that went away drops what it had not sent: its frames did not play.
    NTSTATUS status = AbandonStatus();
    SpinLockGuard guard(mStreamLock);
    for (PKSSTREAM_POINTER clone = KsPinGetFirstCloneStreamPointer(mPin); clone;
         clone = KsStreamPointerGetNextClone(clone))
        if (WriteIdOf(clone) == writeId)
        {
            if (!NT_SUCCESS(status))
                KsStreamPointerSetStatusCode(clone, status);
            KsStreamPointerDelete(clone);
            return;
        }
}

void MidiRenderPin::LayoutChanged(MidiOutPort* port, ULONG layoutId)
{
    port->SetLayoutId(layoutId);
    // Writes refused for the old layout go again.
    KsPinAttemptProcessing(mPin, TRUE);
}

NTSTATUS MidiRenderPin::SetDeviceState(KSSTATE to, KSSTATE from)
{
    ExchangeState(to);
    switch (to)
    {
    case KSSTATE_STOP:
    {
        // The port lets go of the frames' bytes before the frames go back.
        if (mPort)
            Hub()->DestroyOutPort(mPort);
        mPort = nullptr;
        NTSTATUS status = AbandonStatus();
        while (PKSSTREAM_POINTER edge = KsPinGetLeadingEdgeStreamPointer(mPin, KSSTREAM_POINTER_STATE_LOCKED))
        {
            if (!NT_SUCCESS(status))
                KsStreamPointerSetStatusCode(edge, status);
            if (!NT_SUCCESS(KsStreamPointerAdvance(edge)))
                break;
        }
        SpinLockGuard guard(mStreamLock);
        DeleteClonesLocked(status);
        return STATUS_SUCCESS;
    }
    case KSSTATE_ACQUIRE:
        if (from != KSSTATE_STOP)
            return STATUS_SUCCESS;
        mPort = Hub() ? Hub()->CreateOutPort(this, mPortIndex) : nullptr;
        if (!mPort)
        {
            ExchangeState(from);
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        return STATUS_SUCCESS;
    case KSSTATE_PAUSE:
        if (from == KSSTATE_RUN)
        {
            // Stopping drops the port's unsent system-exclusive data: the frames it was
            // taken from would otherwise wait for a WriteDone that never comes.
            Hub()->StopOutPort(mPort);
            SpinLockGuard guard(mStreamLock);
            DeleteClonesLocked(AbandonStatus());
        }
        return STATUS_SUCCESS;
    case KSSTATE_RUN:
        return STATUS_SUCCESS; // the port starts with the first write
    }
    return STATUS_SUCCESS;
}
