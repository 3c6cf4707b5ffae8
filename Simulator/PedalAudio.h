#pragma once
// The pedal's audio path. Its sample clock makes the capture side produce exactly the frames
// of each tick (so the packet sizes carry the clock, for implicit feedback) and the playback
// side consume as many, from a buffer the host's packets fill. Playback starts once a
// millisecond of frames is buffered and stops again when the buffer runs dry (an underrun).
// The capture side carries the known signal, or with the loop on what the pedal played as long
// before as the way back takes: through the output converter, out and in again, and through the
// input converter, and a millisecond in the pedal on each side (what arrives in a bus frame is
// played from the next; what is sent in a bus frame was taken in the one before). Not
// thread-safe: the pedal calls it under its lock.
#include "Simulator/PedalSampleClock.h"

#include <functional>
#include <vector>

struct PedalAudioCounters
{
    ULONGLONG FramesPlayed;   // taken from the buffer by the pedal's clock
    ULONGLONG FramesReceived; // arrived in playback packets
    ULONGLONG FramesCaptured; // sent in capture packets
    ULONGLONG UnderrunFrames; // wanted by the clock while playing, but not there
    ULONG Underruns;          // times playback ran dry
    ULONGLONG OverrunFrames;  // arrived with the buffer full, dropped
    ULONG BufferedFrames;     // waiting in the playback buffer now
};

class PedalAudio
{
public:
    using PlaybackTap = std::function<void(const int32_t* samples, ULONG frames)>;

    PedalAudio(bool highSpeed, ULONG rate, LONG ppm);

    // Takes effect at the tick after the last packet seen.
    void SetClock(ULONG rate, LONG ppm);
    ULONG Rate() const { return mClock.Rate(); }
    LONG Ppm() const { return mClock.Ppm(); }
    void SetLoopback(bool on) { mLoopback = on; }
    bool Loopback() const { return mLoopback; }
    // The streaming settings of the two interfaces; leaving or entering one empties playback.
    void SetPlaybackActive(bool active);
    void SetCaptureActive(bool active) { mCaptureActive = active; }
    bool PlaybackActive() const { return mPlaybackActive; }
    bool CaptureActive() const { return mCaptureActive; }

    // A playback packet of tick `tick` (bus frame x ticks per frame + microframe).
    void Play(ULONGLONG tick, const UCHAR* data, ULONG length);
    // Fills the capture packet of tick `tick` with its frames, `extraFrames` more or fewer when
    // a fault asks so, at most `capacity` bytes. Answers the bytes written.
    ULONG Capture(ULONGLONG tick, LONG extraFrames, UCHAR* data, ULONG capacity);

    // Called with every frame the pedal plays, in order (not with the silence of underruns).
    void SetPlaybackTap(PlaybackTap tap) { mPlaybackTap = std::move(tap); }
    PedalAudioCounters Counters() const;
    ULONG TicksPerFrame() const { return mTicksPerFrame; }
    // Frames from playing a frame to capturing it with the loop on, at `rate`.
    static ULONG LoopDelayFrames(ULONG rate);

private:
    void ConsumeBefore(ULONGLONG tick);
    void Remember(ULONGLONG index, const int32_t* frame);
    const int32_t* Played(ULONGLONG index) const;

    ULONG mTicksPerFrame;
    PedalSampleClock mClock;
    ULONGLONG mLastTick = 0;
    bool mLoopback = false;
    bool mPlaybackActive = false;
    bool mCaptureActive = false;

    std::vector<int32_t> mBuffer; // playback frames waiting, a ring
    ULONG mBufferHead = 0;        // frame slot of the oldest
    ULONG mBuffered = 0;
    bool mPlaying = false;
    bool mConsumeStarted = false;
    ULONGLONG mConsumedIndex = 0; // clock frames up to which playback has run

    std::vector<int32_t> mPlayed; // the most recent frames played, by clock index, for the loop
    PlaybackTap mPlaybackTap;
    std::vector<int32_t> mTapFrames; // the frames handed to the tap, room for the whole buffer
    PedalAudioCounters mCounters{};
};
