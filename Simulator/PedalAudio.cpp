/*
 * Plays the host's frames and produces capture frames on one sample clock, both addressed by clock
 * frame index. Play first lets ConsumeBefore run playback up to its tick, then queues the packet
 * in a ring. ConsumeBefore moves due frames from the ring to a history, which Capture reads back
 * when the loop is on. SetPlaybackActive restarts this path with an empty ring, and a tick older
 * than the last one consumed moves nothing.
 */
#include "Simulator/PedalAudio.h"

#include "Simulator/PedalConstants.h"
#include "Simulator/PedalSignal.h"

#include <algorithm>
#include <cstring>

namespace
{
using namespace Pedal;

constexpr ULONG kBufferFrames = 8192; // playback buffer: far more than the host keeps in flight
// Must stay well above the longest loop delay, 319 frames at 96000 (63 + 64 + 2 x 96), or Capture
// asks for frames already overwritten.
constexpr ULONG kPlayedFrames = 4096; // played frames kept for the loop

int32_t ReadSample(const UCHAR* bytes)
{
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

void WriteSample(UCHAR* bytes, int32_t sample)
{
    auto value = static_cast<uint32_t>(sample);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<UCHAR>(value >> (8 * i));
}
}

PedalAudio::PedalAudio(bool highSpeed, ULONG rate, LONG ppm)
    : mTicksPerFrame(highSpeed ? 8 : 1), mClock(highSpeed ? 8000 : 1000, rate, ppm), mBuffer(kBufferFrames * kChannels),
      mPlayed(kPlayedFrames * (kChannels + 2))
{
    mTapFrames.reserve(kBufferFrames * kChannels);
}

ULONG PedalAudio::LoopDelayFrames(ULONG rate)
{
    ULONG converters = 0;
    for (const ConverterDelay& delay : kConverterDelays)
        if (delay.Rate == rate)
            converters = delay.InputFrames + delay.OutputFrames;
    // At 48000 this is 76 + 76 + 2 x 48 = 248 frames; a rate missing from the table gets only the
    // two milliseconds.
    return converters + 2 * (rate / 1000);
}

void PedalAudio::SetClock(ULONG rate, LONG ppm)
{
    if (rate != mClock.Rate())
        SetPlaybackActive(mPlaybackActive); // frames of the old rate are not played at the new one
    mClock.Set(mLastTick + 1, rate, ppm);
}

// Clearing mConsumeStarted makes the next ConsumeBefore start from its own tick, so the time in
// between is not played out as silence.
void PedalAudio::SetPlaybackActive(bool active)
{
    mPlaybackActive = active;
    mBufferHead = 0;
    mBuffered = 0;
    mPlaying = false;
    mConsumeStarted = false;
}

PedalAudioCounters PedalAudio::Counters() const
{
    PedalAudioCounters counters = mCounters;
    counters.BufferedFrames = mBuffered;
    return counters;
}

// Each played slot holds the frame's index (two 32-bit halves) and its samples.
void PedalAudio::Remember(ULONGLONG index, const int32_t* frame)
{
    int32_t* slot = &mPlayed[(index % kPlayedFrames) * (kChannels + 2)];
    slot[0] = static_cast<int32_t>(index & 0xFFFFFFFF);
    slot[1] = static_cast<int32_t>(index >> 32);
    std::memcpy(slot + 2, frame, kChannels * sizeof(int32_t));
}

const int32_t* PedalAudio::Played(ULONGLONG index) const
{
    const int32_t* slot = &mPlayed[(index % kPlayedFrames) * (kChannels + 2)];
    ULONGLONG stored = static_cast<uint32_t>(slot[0]) | static_cast<ULONGLONG>(static_cast<uint32_t>(slot[1])) << 32;
    // A slot since reused for another index, or skipped, does not match, and Capture then sends
    // silence.
    return stored == index ? slot + 2 : nullptr;
}

void PedalAudio::ConsumeBefore(ULONGLONG tick)
{
    ULONGLONG target = mClock.FramesBefore(tick);
    if (!mConsumeStarted)
    {
        mConsumeStarted = true;
        mConsumedIndex = target;
        return;
    }
    // Capture runs ahead to tick + 1, so a following Play for the same or the next tick finds
    // nothing left to do.
    if (target <= mConsumedIndex)
        return;
    ULONGLONG wanted = target - mConsumedIndex;
    ULONG taken = mPlaying ? static_cast<ULONG>(std::min<ULONGLONG>(wanted, mBuffered)) : 0;
    if (taken)
    {
        // Into room made at the start: this runs on the bus thread every bus frame.
        std::vector<int32_t>& played = mTapFrames;
        played.clear();
        for (ULONG i = 0; i < taken; ++i)
        {
            const int32_t* frame = &mBuffer[((mBufferHead + i) % kBufferFrames) * kChannels];
            Remember(mConsumedIndex + i, frame);
            played.insert(played.end(), frame, frame + kChannels);
        }
        mBufferHead = (mBufferHead + taken) % kBufferFrames;
        mBuffered -= taken;
        mCounters.FramesPlayed += taken;
        if (mPlaybackTap)
            mPlaybackTap(played.data(), taken);
    }
    // With 48 frames wanted and 30 buffered, 30 are played, the missing 18 count as one underrun,
    // and silence fills their place.
    if (mPlaying && wanted > taken)
    {
        ++mCounters.Underruns;
        mCounters.UnderrunFrames += wanted - taken;
        mPlaying = false; // waits for a millisecond of frames again
    }
    // Silence for the rest; only the frames the loop can still reach are kept.
    static const int32_t silence[kChannels] = {};
    // With target at 10000 no silence is written below 5904, as later frames would overwrite those
    // slots anyway.
    ULONGLONG from = std::max<ULONGLONG>(mConsumedIndex + taken, target > kPlayedFrames ? target - kPlayedFrames : 0);
    for (ULONGLONG index = from; index < target; ++index)
        Remember(index, silence);
    mConsumedIndex = target;
}

void PedalAudio::Play(ULONGLONG tick, const UCHAR* data, ULONG length)
{
    mLastTick = std::max(mLastTick, tick);
    if (!mPlaybackActive)
        return;
    // Comes before queuing, so that frames of this packet cannot be played for time already past.
    ConsumeBefore(tick);
    ULONG frames = length / kFrameBytes;
    mCounters.FramesReceived += frames;
    for (ULONG i = 0; i < frames; ++i)
    {
        if (mBuffered == kBufferFrames)
        {
            mCounters.OverrunFrames += frames - i;
            break;
        }
        int32_t* slot = &mBuffer[((mBufferHead + mBuffered) % kBufferFrames) * kChannels];
        for (ULONG channel = 0; channel < kChannels; ++channel)
            slot[channel] = ReadSample(data + i * kFrameBytes + channel * kSubslotBytes);
        ++mBuffered;
    }
    // At 44100 this takes 44 frames, as the division drops the rest.
    if (!mPlaying && mBuffered >= mClock.Rate() / 1000)
        mPlaying = true;
}

ULONG PedalAudio::Capture(ULONGLONG tick, LONG extraFrames, UCHAR* data, ULONG capacity)
{
    mLastTick = std::max(mLastTick, tick);
    if (!mCaptureActive)
        return 0;
    if (mPlaybackActive)
        ConsumeBefore(tick + 1); // what is played in this tick can be heard in it
    ULONGLONG first = mClock.FramesBefore(tick);
    auto produced = static_cast<LONGLONG>(mClock.FramesBefore(tick + 1) - first);
    const ULONG loopDelay = LoopDelayFrames(mClock.Rate());
    // With 6 frames produced and 1 extra, 7 go out; the next packet still starts at its own clock
    // index, so it repeats the seventh. A negative sum sends none, and only whole frames that fit
    // the capacity are written.
    ULONG frames =
        static_cast<ULONG>(std::min<LONGLONG>(std::max<LONGLONG>(produced + extraFrames, 0), capacity / kFrameBytes));
    for (ULONG i = 0; i < frames; ++i)
    {
        ULONGLONG index = first + i;
        // The index test keeps the unsigned subtraction from wrapping during the first frames.
        const int32_t* looped = mLoopback && index >= loopDelay ? Played(index - loopDelay) : nullptr;
        for (ULONG channel = 0; channel < kChannels; ++channel)
        {
            int32_t sample = mLoopback ? (looped ? looped[channel] : 0) : PedalSignal::Sample(channel, index);
            WriteSample(data + i * kFrameBytes + channel * kSubslotBytes, sample);
        }
    }
    mCounters.FramesCaptured += frames;
    return frames * kFrameBytes;
}
