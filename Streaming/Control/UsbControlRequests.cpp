// Requests to the USB control layer that arrive above PASSIVE_LEVEL: they wait in a queue that
// one work item at a time drains, so that they reach the device in the order they were asked
// (a stop, a rate change and a start after it must not overtake one another).
#include "Streaming/Control/UsbControl.h"

#include "Streaming/Common/SpinLockGuard.h"
#include "Streaming/Device/DeferredCall.h"
#include "Streaming/Device/DeviceContext.h"

namespace
{
constexpr ULONG kQueueTag = PoolTag("Queu");
constexpr ULONG kTooSoonPauseMs = 100;
constexpr int kTooSoonRetries = 2; // a stop is refused for 101 ms after a start
}

bool UsbControl::Defer(RequestKind kind, ULONG a, ULONG b)
{
    bool drain;
    {
        SpinLockGuard guard(mRequestLock);
        if (mRequestCount == kRequestSlots)
            return false;
        mRequests[(mRequestHead + mRequestCount++) % kRequestSlots] = {kind, a, b};
        drain = !mDraining;
        mDraining = 1;
    }
    if (!drain)
        return true; // the running drain takes it
    UsbControl* self = this;
    if (QueueDeferredCall(Context(), kQueueTag, DrainRequests, &self, sizeof self, /*onlyWhenStarted*/ false))
        return true;
    // No drain was running, so the queue held only this request.
    SpinLockGuard guard(mRequestLock);
    --mRequestCount;
    mDraining = 0;
    return false;
}

void UsbControl::DrainRequests(DeviceContext* context, PVOID arguments)
{
    UsbControl* self = *static_cast<UsbControl**>(arguments);
    for (;;)
    {
        Request request;
        {
            SpinLockGuard guard(self->mRequestLock);
            if (!self->mRequestCount)
            {
                self->mDraining = 0;
                return;
            }
            request = self->mRequests[self->mRequestHead];
            self->mRequestHead = (self->mRequestHead + 1) % kRequestSlots;
            --self->mRequestCount;
        }
        self->RunRequest(request, context->IsStarted());
    }
}

// A request acts only while the device is started; its queued flag is cleared either way.
void UsbControl::RunRequest(const Request& request, bool started)
{
    switch (request.Kind)
    {
    case RequestKind::Stream:
        if (request.A == StreamStop)
        {
            if (started)
                StopWhenStartIsOldEnough();
            InterlockedExchange(&mStopQueued, 0);
        }
        else
        {
            InterlockedExchange(request.A == StreamStart ? &mStartQueued : &mRestartQueued, 0);
            if (started)
                RequestStreamState(request.A, /*force*/ false);
        }
        break;
    case RequestKind::SampleRate:
        if (started)
            SetSampleRate(request.A, request.B);
        break;
    case RequestKind::Streaming:
        if (started && request.A == StreamStop)
            StopWhenStartIsOldEnough();
        else if (started)
            SetStreaming(request.A);
        break;
    case RequestKind::Midi:
        LockControl();
        if (ReadAcquire(&mMidiState) == MidiOpening)
            InterlockedExchange(&mMidiState, started && NT_SUCCESS(StartMidi()) ? MidiOpen : MidiClosed);
        else if (ReadAcquire(&mMidiState) == MidiClosing)
        {
            StopMidi();
            InterlockedExchange(&mMidiState, MidiClosed);
        }
        UnlockControl();
        break;
    }
}

// A stop that comes too soon after a start is asked again once the start is old enough,
// unless the streams are wanted again by then. The engine would ask again with its next
// capture, but a device that holds its transfers brings none, and its streams would run on
// for ever. PASSIVE_LEVEL, from the queue's work item.
void UsbControl::StopWhenStartIsOldEnough()
{
    LONG answer = RequestStreamState(StreamStop, /*force*/ false);
    LARGE_INTEGER pause;
    pause.QuadPart = -static_cast<LONGLONG>(kTooSoonPauseMs) * 10000; // relative, 100-ns units
    for (int retry = 0; answer == StreamRequestTooSoon && retry < kTooSoonRetries; ++retry)
    {
        if (KeWaitForSingleObject(&mStopping, Executive, KernelMode, FALSE, &pause) != STATUS_TIMEOUT)
            return; // the device stops: its streams stop with it
        answer = mEngine.WantsStreams() ? StreamRequestDone : RequestStreamState(StreamStop, /*force*/ false);
    }
}

LONG UsbControl::RequestStreamState(ULONG mode, bool force)
{
    // At PASSIVE_LEVEL whether the device is open is decided under the control lock, where an
    // open or a stop has either happened or not; a request queued from above it looks again there.
    bool passive = KeGetCurrentIrql() == PASSIVE_LEVEL;
    if (!passive && !IsOpened())
        return StreamRequestFailed;
    if ((mode == StreamRestart && ReadAcquire(&mRestartQueued)) ||
        (mode == StreamStop && !passive && ReadAcquire(&mStopQueued)))
        return StreamRequestAlreadyQueued;
    if (ReadAcquire(&mStartQueued))
        return StreamRequestFailed;
    if (!passive)
    {
        volatile LONG* flag = mode == StreamStop ? &mStopQueued : mode == StreamStart ? &mStartQueued : &mRestartQueued;
        InterlockedExchange(flag, 1);
        if (Defer(RequestKind::Stream, mode, 0))
            return StreamRequestQueued;
        InterlockedExchange(flag, 0);
        return StreamRequestFailed;
    }
    LockControl();
    LONG result = RequestStreamStateLocked(mode, force);
    UnlockControl();
    return result;
}
