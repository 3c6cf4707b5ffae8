#pragma once
// One streaming session of the host program with a loaded ASIO driver: the buffers it asked
// for, the test signal it plays on every output, the inputs it records, and every callback it
// saw, counted and checked (halves alternate, positions grow by one buffer).
#include "Platform/Com/Asio.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class HostSession
{
public:
    // Records the first `recordInputs` inputs, up to `recordFrames` frames.
    HostSession(IASIO* driver, int32_t inputs, int32_t outputs, int32_t frames, int32_t recordInputs,
                size_t recordFrames);
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    ASIOError CreateBuffers();
    int32_t Frames() const { return mFrames; }

    // Buffer switches delivered so far; waits until at least `count` came or the limit passed.
    uint64_t Switches() const { return mSwitches.load(); }
    bool WaitForSwitches(uint64_t count, int limitMs);
    // The driver asked for a reset (its device stopped or went): the host must let it go and
    // make it anew. A wait for switches ends at once then.
    bool ResetRequested() const { return mResetRequested.load(); }

    struct Report
    {
        uint64_t switches = 0;
        uint64_t timeInfoSwitches = 0;
        uint64_t halfRepeats = 0;     // a half delivered twice in a row
        uint64_t positionJumps = 0;   // a position that did not grow by one buffer
        uint64_t rateChangeFlags = 0; // deliveries flagged kSampleRateChanged
        std::vector<double> rateChanges;
        std::vector<std::pair<int32_t, int32_t>> messages;
    };
    Report Snapshot();

    // The recorded inputs, as many frames as were recorded (at most the limit).
    const std::vector<std::vector<int32_t>>& Recorded() const { return mRecorded; }
    uint64_t RecordedFrames() const { return mRecordedFrames.load(); }
    // Recording pauses while the host changes the rate (the stream restarts from scratch).
    void SetRecording(bool on) { mRecording = on; }

private:
    static void BufferSwitch(int32_t half, ASIOBool direct);
    static void SampleRateDidChange(ASIOSampleRate rate);
    static int32_t AsioMessage(int32_t selector, int32_t value, void* message, double* opt);
    static ASIOTime* BufferSwitchTimeInfo(ASIOTime* time, int32_t half, ASIOBool direct);
    void Process(int32_t half, uint64_t position, bool timeInfo, uint32_t flags);

    static std::atomic<HostSession*> sCurrent;

    IASIO* mDriver;
    int32_t mInputs;
    int32_t mOutputs;
    int32_t mFrames;
    ASIOCallbacks mCallbacks;
    std::vector<ASIOBufferInfo> mBuffers;

    std::vector<std::vector<int32_t>> mRecorded;
    std::atomic<uint64_t> mRecordedFrames{0};
    std::atomic<bool> mRecording{true};
    uint64_t mPlayedFrames = 0;
    int32_t mLastHalf = -1;
    uint64_t mLastPosition = 0;

    mutable std::mutex mLock;
    std::condition_variable mSwitched;
    std::atomic<uint64_t> mSwitches{0};
    std::atomic<bool> mResetRequested{false};
    Report mReport;
};

// Where each recorded input found the signal of an output, and whether it stayed there.
struct LoopResult
{
    int32_t input;
    int32_t output = -1;     // -1: no signal found
    int64_t latency = 0;     // frames from playing to recording
    int64_t lastLatency = 0; // the same where the recording ends (moves with each change)
    uint64_t checked = 0;    // samples compared after the signal arrived
    uint64_t mismatches = 0;
    uint64_t breaks = 0;         // runs of mismatches: where the stream lost or repeated frames
    uint64_t latencyChanges = 0; // the signal came back at another latency
    uint64_t firstBreak = 0;     // frame of the recording
};
std::vector<LoopResult> CheckLoop(const std::vector<std::vector<int32_t>>& recorded, uint64_t frames, int32_t outputs);
