/*
 * Follows one input's test signal through a window of samples that slides along by one. Samples
 * are buffered until a full window is held, its first sample is judged, and the window and its
 * frame number move on together. Judging goes from silence to following once a whole window fits
 * the input's own signal, or gives up for good when it does not. Finish empties the window, so it
 * comes once, after the last samples.
 */
#include "Programs/AsioHost/LoopCheck.h"

#include "Programs/AsioHost/TestSignal.h"

#include <algorithm>

LoopCheck::LoopCheck(int32_t input, int32_t outputs, uint64_t firstFrame)
    : mOutputs(outputs), mFirstFrame(firstFrame), mFrame(firstFrame)
{
    mResult.input = input;
}

void LoopCheck::Add(const int32_t* samples, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        mHeld[mHeldCount++] = samples[i];
        if (mHeldCount < kAhead)
            continue;
        Judge(mHeld, kAhead);
        std::copy(mHeld + 1, mHeld + kAhead, mHeld);
        --mHeldCount;
        ++mFrame;
    }
}

LoopResult LoopCheck::Finish()
{
    // The last samples have no others after them to show where a signal goes on.
    for (; mHeldCount > 0; --mHeldCount, ++mFrame)
    {
        Judge(mHeld, mHeldCount);
        std::copy(mHeld + 1, mHeld + mHeldCount, mHeld);
    }
    return mResult;
}

int64_t LoopCheck::Continues(uint32_t output, uint64_t frame, const int32_t* window)
{
    if (window[0] == 0)
        return -1;
    // The signal names its frame modulo its cycle; a latency of half a cycle or more would be
    // a sample from the future.
    uint32_t latency = (static_cast<uint32_t>(frame) - TestSignal::FrameOf(output, window[0])) & TestSignal::kMask;
    // With frame 1000 and a sample naming frame 900 the latency is 100. One greater than the frame
    // itself would mean a sample played before frame 0.
    if (latency >= (TestSignal::kMask + 1) / 2 || frame < latency)
        return -1;
    for (size_t k = 0; k < kAhead; ++k)
        if (window[k] != TestSignal::Sample(output, frame + k - latency))
            return -1;
    return latency;
}

void LoopCheck::Judge(const int32_t* window, size_t count)
{
    const uint64_t frame = mFrame;
    const auto own = static_cast<uint32_t>(mResult.input);
    const bool ahead = count == kAhead;
    if (mState == State::Done || (mState == State::Silence && window[0] == 0))
        return;
    if (mState == State::Silence)
    {
        // Fewer than a full window left at the end is too little to find a signal, so a sound
        // starting there ends as not found.
        int64_t latency = ahead ? Continues(own, frame, window) : -1;
        if (latency < 0)
        {
            for (int32_t output = 0; ahead && output < mOutputs && mResult.carried < 0; ++output)
                if (output != mResult.input && Continues(static_cast<uint32_t>(output), frame, window) >= 0)
                    mResult.carried = output;
            mState = State::Done;
            return;
        }
        mResult.found = true;
        mResult.latency = mResult.lastLatency = latency;
        mState = State::Following;
    }
    int64_t latency = mResult.lastLatency;
    // The single sample decides here; the full window is needed only to take up another latency.
    bool match = static_cast<int64_t>(frame) >= latency &&
                 window[0] == TestSignal::Sample(own, frame - static_cast<uint64_t>(latency));
    if (!match && ahead)
    {
        int64_t relocked = Continues(own, frame, window);
        if (relocked >= 0)
        {
            mResult.lastLatency = relocked;
            ++mResult.latencyChanges;
            if (mMatching && !mResult.breaks++) // a jump without a stretch between
                mResult.firstBreak = frame - mFirstFrame;
            match = true;
        }
    }
    // Only the step from matching to not matching counts as a break. If samples 10 and 11 fail and
    // 12 fits at another latency, that is one break at 10, two mismatches and one latency change.
    if (mMatching && !match && !mResult.breaks++)
        mResult.firstBreak = frame - mFirstFrame;
    mResult.mismatches += !match;
    mMatching = match;
    ++mResult.checked;
}
