#pragma once
// A capture sink of the stream hub: the device's input frames go straight into the caller's
// current buffer, and into the stream's own ring while no buffer is available, so that the
// next buffer starts with them. The wave capture pins use it; the notifying variant also
// sends the caller's playback buffers to the engine, for the ASIO-style buffer path.
#include "Streaming/Engine/ClientState.h"
#include "Streaming/Engine/EngineInterfaces.h"
#include "Streaming/Engine/FormatRing.h"

class WaveStream;

// Called by the stream hub at DISPATCH_LEVEL, with the hub's list lock held when the call
// comes from a cycle or a format change: the owner must not destroy streaming objects there.
class IWaveStreamOwner
{
public:
    // The current buffer is full; the owner hands over the next one with SetBuffer.
    virtual void BufferFull(WaveStream* stream) = 0;
    // The layout changed under the running stream: it captures nothing until reconfigured.
    virtual HRESULT LayoutChanged(WaveStream* stream, ULONG layoutId) = 0;
    // A BufferClient Notify code, or the cycle's flags.
    virtual void Notify(WaveStream* stream, ULONG code) = 0;

protected:
    ~IWaveStreamOwner() = default;
};

class WaveStream : public ClientState
{
public:
    explicit WaveStream(IWaveStreamOwner* owner) : WaveStream(owner, /*notifying*/ false) {}
    virtual ~WaveStream() = default;

    // Captures `channels` channels (0: all the layout offers to capture clients) from input
    // channel `firstChannel` into buffers of `frames` frames: one interleaved buffer, or one
    // per channel when `channels` is 0. E_FAIL while running or for more frames than the
    // layout's largest client buffer; E_INVALIDARG for samples of other than 2 to 4 bytes;
    // E_OUTOFMEMORY when the ring cannot be had (the stream is then unconfigured).
    // Allocates: not at the hub's cycle.
    HRESULT Configure(const StreamLayout& layout, ULONG frames, ULONG bytesPerSample, ULONG channels,
                      ULONG firstChannel);
    // The next buffer, once the current one is full (or none was given yet): it starts with
    // the frames the ring held, and the frames dropped since count as written. `frames` 0
    // keeps the count. E_FAIL when unconfigured or the current buffer is not full yet.
    HRESULT SetBuffer(BYTE* const* buffers, ULONG frames);
    // One cycle's captured frames, from the engine's input groups. E_FAIL for another
    // layout, no buffer table or a stopped stream; S_FALSE when the input has no active
    // channel. Called by the hub.
    HRESULT Capture(ULONG frames, const BYTE* const* groupBuffers, ULONG layoutId);

    ULONG FramesLeftInBuffer();
    bool BufferIncomplete();
    ULONG FreeSpace();
    // Frames waiting for the next buffer: in the ring, and dropped.
    ULONG Available();
    // Frames captured since the end of the last full buffer: in the current one, and waiting.
    ULONG FramesSinceBufferEnd();
    // The frames captured before the stream's last restart that it let go (see
    // RestartBufferLocked), counted once.
    ULONG TakeDiscarded();

protected:
    WaveStream(IWaveStreamOwner* owner, bool notifying);

    IWaveStreamOwner* const mOwner;

private:
    static constexpr ULONG kNoBuffer = 0xFFFFFFFF;

    void SetRunningLocked(bool run);
    // After a break in the device's frames: the current buffer starts again from its first frame
    // and what waited for the next one goes, so that what follows is all of one piece.
    void RestartBufferLocked();
    // Frames until the stream needs the next cycle (at least 1).
    LONG FramesNeeded();

    ULONG mFilled = kNoBuffer; // frames of the current buffer written; kNoBuffer when stopped
    TypedPoolAllocator mAllocator{NonPagedPool, kWaveStreamRingTag};
    FormatRing mRing{&mAllocator, 1}; // lanes laid out as the caller's buffers
    WaveStream* mNext = nullptr;      // the hub's list, under its list lock
    ChannelGroup mSourceSlots[ChannelRing::kMaxLanes] = {};
    ChannelGroupList mSource; // the layout's input groups
    const bool mNotifying;
    ULONG mDropped = 0;   // frames that found no room, still owed to a buffer
    ULONG mDiscarded = 0; // frames let go at restarts, not yet taken
    bool mBroken = false; // its place went with the engine's streams: placed again as after a break

    friend class StreamHub;
};

class NotifyingWaveStream : public WaveStream
{
public:
    // `target` takes the playback buffers (the hub's mixer input).
    NotifyingWaveStream(IWaveStreamOwner* owner, IMixerInput* target)
        : WaveStream(owner, /*notifying*/ true), mTarget(target)
    {
    }

    // Mixes one buffer of playback frames (one address per group, laid out as configured)
    // into the engine at the stream's position, which moves on. Null `sources` let the
    // buffer's time pass in silence. E_FAIL without a target, while a running-state change is
    // under way or while stopped; a negative mixing result is also told to the owner
    // (kNotifyLateBuffer).
    HRESULT Deliver(const BYTE* const* sources);

private:
    IMixerInput* const mTarget;
};
