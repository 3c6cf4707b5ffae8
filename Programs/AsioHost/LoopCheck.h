#pragma once
// Follows the test signal that comes back on one input, sample by sample as it is recorded.
// The pedal's loop takes output i to input i: from the first sample that is not silence, the
// input must carry its own output's signal at one latency to its end. A stretch lost or
// repeated is a break; after it the signal may come back at another latency, where it is
// followed on, so that each stretch counts once. Holds a few samples, never the recording.
#include <cstddef>
#include <cstdint>

struct LoopResult
{
    int32_t input = 0;
    bool found = false;      // its own output's signal came back
    int32_t carried = -1;    // without it: the output whose signal it carries instead, if any
    int64_t latency = 0;     // frames from playing to recording
    int64_t lastLatency = 0; // the same where the recording ends (moves with each change)
    uint64_t checked = 0;    // samples compared after the signal arrived
    uint64_t mismatches = 0;
    uint64_t breaks = 0;         // runs of mismatches: where the stream lost or repeated frames
    uint64_t latencyChanges = 0; // the signal came back at another latency
    uint64_t firstBreak = 0;     // frame of the recording (of its stretch)
    bool Sound() const { return found && mismatches == 0 && breaks == 0; }
};

class LoopCheck
{
public:
    // Input `input` of a host that plays its signal on `outputs` outputs, its first sample
    // recorded as the host played frame `firstFrame` of its signal.
    LoopCheck(int32_t input, int32_t outputs, uint64_t firstFrame = 0);

    // The input's next samples, in order.
    void Add(const int32_t* samples, size_t count);
    // Judges the samples still held (the end of the recording) and answers the result.
    LoopResult Finish();

private:
    // Samples a signal must continue for before it is taken as found.
    static constexpr size_t kAhead = 4;

    void Judge(const int32_t* window, size_t count);
    // The latency at which `window` continues output `output`'s signal from frame `frame`, or -1.
    static int64_t Continues(uint32_t output, uint64_t frame, const int32_t* window);

    int32_t mOutputs;
    LoopResult mResult;
    enum class State
    {
        Silence,
        Following,
        Done
    } mState = State::Silence;
    bool mMatching = true;
    uint64_t mFirstFrame;
    uint64_t mFrame; // the signal's frame played when mHeld[0] was recorded
    int32_t mHeld[kAhead] = {};
    size_t mHeldCount = 0;
};
