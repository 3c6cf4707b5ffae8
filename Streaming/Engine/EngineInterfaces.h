#pragma once
// What the audio engine asks of its owner (the USB control layer) and of its one client (the
// stream hub), and the narrow mixing entry the hub hands to objects that write playback.
#include "Streaming/Engine/SampleFormat.h"

struct StreamLayout;

// The USB control layer that owns the engine. The engine calls SetStreaming with its run
// lock held and SetSampleRate with its main lock held (DISPATCH_LEVEL): both must defer any
// real work instead of waiting.
class IEngineOwner
{
public:
    virtual bool IsStreaming() = 0;
    virtual void SetStreamLayout(const StreamLayout& layout) = 0;
    // Status of the rate change (negative: refused; the engine keeps its rate).
    virtual LONG SetSampleRate(ULONG layoutId, ULONG rateIndex) = 0;
    // 0 stops the USB streams; 1 and 2 start them (the owner treats both alike).
    virtual void SetStreaming(ULONG mode) = 0;
    // The largest packet of one cycle at `rate`, in frames.
    virtual ULONG GetMaxPacketFrames(ULONG rate) = 0;
    // The persisted tuning value, in milliseconds of extra ring room.
    virtual ULONG GetSafetyValue() = 0;

protected:
    ~IEngineOwner() = default;
};

// The engine's client. Process runs under the engine's cycle lock at DISPATCH_LEVEL; the
// other calls come after the engine released its locks.
class IEngineClient
{
public:
    virtual void FormatChanged(const StreamLayout& layout) = 0;
    // Serves one USB cycle: `groupBuffers` holds the captured frames of each input group,
    // `position` is where playback written now lands in the output ring, flag 0x100 marks a
    // discontinuity. Returns the frames until the client next needs service, or -1 when it
    // needs no streams.
    virtual LONG Process(ULONG layoutId, const BYTE* const* groupBuffers, ULONG frames, ULONG position,
                         ULONG flags) = 0;
    virtual void RateChanged(ULONG layoutId, ULONG rate) = 0;
    virtual bool IsStreaming() = 0;
    virtual void StateChanged(ULONG state) = 0;

protected:
    ~IEngineClient() = default;
};

// Adds a playback buffer into the engine's output ring at *position, which moves on by
// `frames` (see AudioEngine::MixClientFrames). `channels` 0 means one single-channel buffer
// per playback channel of the layout.
class IMixerInput
{
public:
    virtual HRESULT WriteClientFrames(LONG* position, const BYTE* const* sources, ULONG frames, SampleFormat format,
                                      ULONG channels, ULONG firstRow) = 0;
    // The extra lead of the engine's latest cycle (see AudioEngine::ExtraOffset).
    virtual ULONG ExtraOffset() = 0;

protected:
    ~IMixerInput() = default;
};

// A writer placed in the output ring with `*placedOffset` frames of extra lead, when the
// engine's extra lead is now `offset`: the frames it moves on by, once, when the lead rose.
// A device that showed it completes later thus costs one break in the output, where a writer
// left at its place would be damaged by every late cycle. A fall leaves the writer where it is.
inline ULONG TakeLeadRise(ULONG* placedOffset, ULONG offset)
{
    if (offset <= *placedOffset)
        return 0;
    const ULONG rise = offset - *placedOffset;
    *placedOffset = offset;
    return rise;
}

// Cycle flag: the frames do not follow the previous cycle's.
constexpr ULONG kCycleDiscontinuity = 0x100;
