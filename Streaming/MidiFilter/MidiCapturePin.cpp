/*
 * Frames are collected as clones while the pin runs, and received events complete them oldest
 * first. An event comes in either directly, through Deliver on the engine's call, or through a
 * deferred read pass that pulls from the port; a count of active readers makes Deliver stand back
 * during a pass. The stream lock covers finding, filling and completing a frame, so the two paths
 * cannot use the same one. The port exists from ACQUIRE to STOP, and STOP waits for the queued
 * passes before it gives the port up.
 */
#include "Streaming/MidiFilter/MidiCapturePin.h"

#include "Streaming/Common/SpinLockGuard.h"
#include "Streaming/Device/DeferredCall.h"
#include "Streaming/Device/DeviceContext.h"
#include "Streaming/Midi/MidiPortHub.h"
#include "Streaming/MidiFilter/SynthProperties.h"

namespace
{
constexpr ULONG kMaxClonesPerPass = 128;
constexpr ULONG kVistaVersion = 0x06000000;
constexpr ULONG kDirectMusicEventBytes = 44;
constexpr ULONG kMidiEventBytes = 256;
constexpr ULONG kOlderMidiEventBytes = 4;
constexpr ULONG kMidiEventsPerPass = 8;
}

MidiCapturePin::MidiCapturePin(PKSPIN pin, FilterInstance* filter, DeviceContext* device, ULONG portIndex,
                               MidiFormatKind format)
    : MidiPin(pin, filter, device, portIndex, format), mOsVersion(device ? device->GetOsVersion() : kVistaVersion)
{
    // A DirectMusic read takes at most 44 bytes, which with the 20-byte event header makes 64,
    // already a multiple of the 8 the format pads to.
    if (format == MidiFormatDirectMusic)
    {
        mEventBytes = kDirectMusicEventBytes;
        mEventsPerPass = 1;
    }
    else
    {
        mEventBytes = mOsVersion >= kVistaVersion ? kMidiEventBytes : kOlderMidiEventBytes;
        mEventsPerPass = kMidiEventsPerPass;
    }
    // Starts signalled, so a STOP before the first pass does not block.
    KeInitializeEvent(&mPassesIdle, NotificationEvent, TRUE);
}

MidiCapturePin::~MidiCapturePin()
{
    // KS steps a closing pin down to STOP first, which gives the port back.
    if (mClock)
        mClock->Release();
}

NTSTATUS MidiCapturePin::Process()
{
    if (IsDeviceGone())
        return STATUS_DEVICE_NOT_CONNECTED;
    // Frames are taken only in RUN; the other states leave them in the KS queue.
    if (State() != KSSTATE_RUN)
        return STATUS_PENDING;
    {
        SpinLockGuard guard(mStreamLock);
        PKSSTREAM_POINTER edge = KsPinGetLeadingEdgeStreamPointer(mPin, KSSTREAM_POINTER_STATE_LOCKED);
        // The clone keeps a frame held after the leading edge has moved past it. The limit bounds
        // how long one call stays under the spin lock.
        for (ULONG cloned = 0; edge && cloned < kMaxClonesPerPass; ++cloned)
        {
            edge->StreamHeader->DataUsed = 0;
            PKSSTREAM_POINTER clone;
            if (!NT_SUCCESS(KsStreamPointerClone(edge, nullptr, 0, &clone)))
                break;
            if (!NT_SUCCESS(KsStreamPointerAdvance(edge)))
                edge = nullptr; // no further frame yet
        }
        if (edge)
            KsStreamPointerUnlock(edge, FALSE);
    }
    // Events may have waited for want of a frame, and the frames just cloned can take them.
    if (mPort && mPort->NeedsService())
        QueueReadPass();
    return STATUS_SUCCESS;
}

// Deleting the clone is what completes the frame, so the header has to be filled before that. With
// a reference clock the stamp is the clock's time at completion; without one, a DirectMusic frame
// carries the event's own time, and a MIDI frame has no valid stamp because its time is the delta
// in the event head.
void MidiCapturePin::CompleteLocked(PKSSTREAM_POINTER clone, ULONG used, ULONGLONG time)
{
    KSSTREAM_HEADER* header = clone->StreamHeader;
    header->DataUsed = used;
    header->Duration = 0;
    header->PresentationTime.Numerator = 1;
    header->PresentationTime.Denominator = 1;
    if (mClock)
    {
        header->PresentationTime.Time = mClock->GetTime();
        header->OptionsFlags = KSSTREAM_HEADER_OPTIONSF_TIMEVALID;
    }
    else if (mFormat == MidiFormatDirectMusic)
    {
        header->PresentationTime.Time = static_cast<LONGLONG>(time);
        header->OptionsFlags = KSSTREAM_HEADER_OPTIONSF_TIMEVALID;
    }
    else
    {
        header->PresentationTime.Time = 0;
        header->OptionsFlags = 0;
    }
    KsStreamPointerDelete(clone);
}

bool MidiCapturePin::FillOldestLocked(ULONGLONG time, const UCHAR* bytes, ULONG count, bool structured)
{
    PKSSTREAM_POINTER clone = KsPinGetFirstCloneStreamPointer(mPin);
    if (!clone)
        return false;
    KSSTREAM_HEADER* header = clone->StreamHeader;
    ULONG used = WriteMidiEvent(mFormat, static_cast<UCHAR*>(header->Data), header->FrameExtent, time, mStartTime,
                                bytes, count, structured);
    // The event does not fit: the frame stays held, untouched, for a later one.
    if (!used)
        return false;
    CompleteLocked(clone, used, time);
    return true;
}

// Answers 0 when the event went into a frame and 1 when it did not. An incomplete event is marked
// as structured, a piece of a longer system-exclusive message.
LONG MidiCapturePin::Deliver(MidiInPort* port, ULONGLONG time, const UCHAR* bytes, ULONG count, bool complete)
{
    // While a read pass drains the queue, newer events queue behind the older ones.
    if (port != mPort || count == 0 || mReaders.load(std::memory_order_acquire) > 0)
        return 1;
    SpinLockGuard guard(mStreamLock);
    return FillOldestLocked(time, bytes, count, !complete) ? 0 : 1;
}

// This arrives at DISPATCH_LEVEL, so the reading itself is left to a deferred pass. Without a held
// frame nothing is queued; Process asks again once it has frames.
void MidiCapturePin::DataAvailable(MidiInPort* port)
{
    if (port == mPort && KsPinGetFirstCloneStreamPointer(mPin))
        QueueReadPass();
}

void MidiCapturePin::LayoutChanged(MidiInPort* port, ULONG layoutId)
{
    port->SetLayoutId(layoutId);
}

void MidiCapturePin::QueueReadPass()
{
    // Counted before the call is queued, so that a pass which runs at once finds itself in the
    // count.
    if (InterlockedIncrement(&mQueuedPasses) == 1)
        KeClearEvent(&mPassesIdle);
    MidiCapturePin* self = this;
    if (!mDevice ||
        !QueueDeferredCall(mDevice, kReadPassTag, RunReadPass, &self, sizeof self, /*onlyWhenStarted*/ false))
    {
        // No call was queued, so nobody else will take this pass off the count; left in, it would
        // keep STOP waiting.
        if (InterlockedDecrement(&mQueuedPasses) == 0)
            KeSetEvent(&mPassesIdle, IO_NO_INCREMENT, FALSE);
    }
}

void MidiCapturePin::RunReadPass(DeviceContext*, PVOID arguments)
{
    MidiCapturePin* self = *static_cast<MidiCapturePin**>(arguments);
    self->ReadPass();
    // The pass leaves the count only after ReadPass, which may have queued a successor. The
    // successor is counted by then, so the count does not touch zero between the two.
    if (InterlockedDecrement(&self->mQueuedPasses) == 0)
        KeSetEvent(&self->mPassesIdle, IO_NO_INCREMENT, FALSE);
}

// At PASSIVE_LEVEL. One reader at a time takes events from the port's queue, each into the
// oldest frame held, reading no more than that frame has room for: the rest of a long
// system-exclusive message goes into the next frames.
void MidiCapturePin::ReadPass()
{
    if (State() != KSSTATE_RUN || !mPort)
        return;
    LONG readers = mReaders.fetch_add(1, std::memory_order_acq_rel) + 1;
    // Taken before draining: an event that arrives during the pass changes the count, which the
    // check at the end notices.
    ULONG seen = mPort->ReceivedCount();
    if (!mClosing.load(std::memory_order_acquire) && readers == 1)
    {
        // Leaves off after mEventsPerPass events, and what remains gets another pass. With 8 per
        // pass and enough frames, 20 waiting short events take three passes: 8, 8 and 4.
        for (ULONG read = 0; read < mEventsPerPass && mPort->NeedsService();)
        {
            SpinLockGuard guard(mStreamLock);
            PKSSTREAM_POINTER clone = KsPinGetFirstCloneStreamPointer(mPin);
            if (!clone)
                break;
            KSSTREAM_HEADER* header = clone->StreamHeader;
            auto* frame = static_cast<UCHAR*>(header->Data);
            ULONG room = MidiEventRoom(mFormat, header->FrameExtent);
            // A 512-byte MIDI frame has room for 504 bytes behind its 8-byte head, but a read
            // takes no more than mEventBytes, at most 256.
            room = room < mEventBytes ? room : mEventBytes;
            ULONGLONG time = 0;
            bool isShort = false;
            LONG got = room ? mPort->ReadEvent(&time, MidiEventBytes(mFormat, frame), room, &isShort) : E_INVALIDARG;
            // Tested before the general check below, since this code is negative too. The event is
            // not counted as read, but each round uses up a frame, so the loop ends when the
            // frames do.
            if (got == E_INVALIDARG)
            {
                // Too small for the waiting message: the frame goes back empty, the message waits.
                CompleteLocked(clone, 0, 0);
                continue;
            }
            if (got <= 0)
                break;
            // ReadEvent has put the bytes in place behind the head, so null is passed and only the
            // head and padding are written.
            ULONG used = WriteMidiEvent(mFormat, frame, header->FrameExtent, time, mStartTime, nullptr,
                                        static_cast<ULONG>(got), !isShort);
            CompleteLocked(clone, used, time);
            ++read;
        }
    }
    // Lowered before another pass is queued; otherwise that pass could find two readers and leave
    // without draining.
    mReaders.fetch_sub(1, std::memory_order_acq_rel);
    if ((mPort->NeedsService() || mPort->ReceivedCount() != seen) && KsPinGetFirstCloneStreamPointer(mPin))
        QueueReadPass();
}

void MidiCapturePin::WaitForReadPasses()
{
    KeWaitForSingleObject(&mPassesIdle, Executive, KernelMode, FALSE, nullptr);
}

void MidiCapturePin::ReleaseFrames()
{
    if (mPort && mPort->IsRunning())
        Hub()->SetInPortRunning(mPort, /*run*/ false);
    // The hub is called before the stream lock is taken, not under it: Deliver takes the two locks
    // in the order hub, then stream.
    NTSTATUS status = AbandonStatus();
    SpinLockGuard guard(mStreamLock);
    // Deleting a clone removes it from the pin, so the loop asks for the first one again. A
    // failing status goes onto the frame before it completes.
    for (PKSSTREAM_POINTER clone = KsPinGetFirstCloneStreamPointer(mPin); clone;
         clone = KsPinGetFirstCloneStreamPointer(mPin))
    {
        clone->StreamHeader->DataUsed = 0;
        if (!NT_SUCCESS(status))
            KsStreamPointerSetStatusCode(clone, status);
        KsStreamPointerDelete(clone);
    }
}

NTSTATUS MidiCapturePin::SetDeviceState(KSSTATE to, KSSTATE from)
{
    // The new state is set first, so Process and read passes that start from here on already act
    // on it.
    ExchangeState(to);
    switch (to)
    {
    case KSSTATE_STOP:
        // With no frame left, a pass that is just finishing does not queue another, and the wait
        // below can end.
        ReleaseFrames();
        mClosing.store(true, std::memory_order_release);
        WaitForReadPasses();
        if (mPort)
        {
            if (mClock)
                mClock->Release();
            mClock = nullptr;
            // Only after the wait, because read passes use mPort.
            Hub()->DestroyInPort(mPort);
            mPort = nullptr;
        }
        return STATUS_SUCCESS;
    case KSSTATE_ACQUIRE:
        // Coming down from PAUSE, the port and clock are still there from the way up.
        if (from != KSSTATE_STOP)
            return STATUS_SUCCESS;
        mClosing.store(false, std::memory_order_release);
        if (!NT_SUCCESS(KsPinGetReferenceClockInterface(mPin, &mClock)))
            mClock = nullptr; // frames then carry the event times themselves
        mPort = Hub() ? Hub()->CreateInPort(this, mPortIndex) : nullptr;
        if (!mPort)
        {
            if (mClock)
                mClock->Release();
            mClock = nullptr;
            // Without a port the pin falls back to the state it came from.
            ExchangeState(from);
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        return STATUS_SUCCESS;
    case KSSTATE_PAUSE:
        if (from == KSSTATE_RUN)
            ReleaseFrames();
        return STATUS_SUCCESS;
    case KSSTATE_RUN:
        // Running the first port opens MIDI, which can take a while: the pin's time starts
        // once its port runs, when the program's request to run returns.
        Hub()->SetInPortRunning(mPort, /*run*/ true);
        // Each change to RUN sets a new start, so MIDI event times count from zero again after a
        // pause.
        mStartTime = MidiNow();
        return STATUS_SUCCESS;
    }
    return STATUS_SUCCESS;
}
