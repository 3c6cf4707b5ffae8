#pragma once
// One streaming session of the host program with a loaded ASIO driver: the buffers it asked
// for, the test signal it plays on every output, the inputs it captures, and every callback it
// saw, counted and checked (halves alternate, positions grow by one buffer). The buffer switch
// only copies what it captured into a ring made with the buffers; the host's own thread takes it
// from there (Drain), so that nothing grows with the length of the run. A break the driver told
// of (a resync request, or a position that jumped) marks the buffer it came with. The callbacks
// may come on the driver's threads while the session goes: the session waits for those under
// way, and those after it find none.
#include "Platform/Com/Asio.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class Recording;

class HostSession
{
public:
    // Captures the first `recordInputs` inputs; the driver streams at `rate` now.
    HostSession(IASIO* driver, int32_t inputs, int32_t outputs, int32_t frames, int32_t recordInputs, double rate);
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // Asks the driver for the buffers and, once it made them, makes the ring.
    ASIOError CreateBuffers();
    int32_t Frames() const { return mFrames; }
    int32_t CapturedInputs() const { return mCaptured; }

    // Buffer switches delivered so far; waits until at least `count` came or the limit passed.
    // After a rate change, those of the stream before it (a half the driver's thread took up
    // before the change, delivered after it) are not counted: the device takes a while to run
    // at the new rate, and a stream that has not begun yet must not be judged as one that went
    // quiet.
    uint64_t Switches() const { return mSwitches.load(); }
    bool WaitForSwitches(uint64_t count, int limitMs);
    // Waits until no buffer switch is under way (or one holds, or the limit passed): false
    // when one still is.
    bool WaitWhileSwitching(int limitMs);
    // The driver asked for a reset (its device stopped or went): the host must let it go and
    // make it anew. A wait for switches ends at once then.
    bool ResetRequested() const { return mResetRequested.load(); }
    // The driver took a new rate: the buffers until the first it flags with the new rate (or,
    // without time information, the first after its notice) belong to the stream before it.
    void AwaitNewRate();

    // Every `everyFrames` frames played, one buffer switch waits `hold` (which ends once the
    // half is `lateMs` late) before it gives the half back.
    void BeLate(uint64_t everyFrames, double lateMs, void (*hold)(HostSession& session, double lateMs));
    // In device time: the buffer switch waits until the pacer has stepped the device's clock
    // by the hold's milliseconds (Holding, HoldMs), then EndHold lets it go.
    static void HoldInDeviceTime(HostSession& session, double lateMs);
    bool Holding() const { return mHolding.load(); }
    double HoldMs() const { return mHoldMs.load(); }
    void EndHold();
    // No more holds, and the one under way ends: before the host stops the driver, whose stop
    // waits for the buffer switch.
    void StopHolding();

    // Hands `recording` what was captured since the last call, in order; a stretch begins at
    // the first buffer the driver flagged with a new rate. Call from one thread.
    void Drain(Recording& recording);

    struct Report
    {
        uint64_t switches = 0;
        uint64_t timeInfoSwitches = 0;
        uint64_t halfRepeats = 0;     // a half delivered twice in a row
        uint64_t positionJumps = 0;   // a position that did not grow by one buffer
        uint64_t rateChangeFlags = 0; // deliveries flagged kSampleRateChanged
        uint64_t lostBuffers = 0;     // captured while the ring was full: the host fell behind
        std::vector<double> rateChanges;
        std::vector<std::pair<int32_t, int32_t>> messages;
    };
    Report Snapshot();

private:
    static void BufferSwitch(int32_t half, ASIOBool direct);
    static void SampleRateDidChange(ASIOSampleRate rate);
    static int32_t AsioMessage(int32_t selector, int32_t value, void* message, double* opt);
    static ASIOTime* BufferSwitchTimeInfo(ASIOTime* time, int32_t half, ASIOBool direct);
    void Process(int32_t half, uint64_t position, const ASIOTime* time);
    void Capture(int32_t half, bool told);
    void BeLateNow();

    // The session the callbacks reach, and the callbacks under way (counted before they look).
    static std::atomic<HostSession*> sCurrent;
    static std::atomic<int> sCalls;
    class Call;

    IASIO* mDriver;
    int32_t mInputs;
    int32_t mOutputs;
    int32_t mFrames;
    int32_t mCaptured;
    ASIOCallbacks mCallbacks;
    std::vector<ASIOBufferInfo> mBuffers;

    // The ring: mSlots buffers of mCaptured channels, each with its stretch and rate. The buffer
    // switch writes slot mWritten % mSlots, Drain reads from mRead up.
    std::vector<int32_t> mRing;
    std::vector<uint32_t> mSlotStretch;
    std::vector<double> mSlotRate;
    std::vector<uint64_t> mSlotFrame; // the signal's frame the host played with it
    std::vector<char> mSlotTold;      // a break was told with it
    size_t mSlots = 0;
    std::atomic<uint64_t> mWritten{0};
    std::atomic<uint64_t> mRead{0};
    std::atomic<uint64_t> mLost{0};
    // The buffer switch's own: the stretch it captures into and its rate.
    uint32_t mStretch = 0;
    double mRate;
    // A resync request came: the next buffer is marked told.
    std::atomic<bool> mToldPending{false};
    // Being late by schedule.
    uint64_t mLateEvery = 0;
    uint64_t mNextLate = 0;
    double mLateMs = 0;
    void (*mHold)(HostSession&, double) = nullptr;
    std::mutex mHoldLock;
    std::condition_variable mHoldChanged;
    std::atomic<bool> mHolding{false};
    std::atomic<bool> mNoMoreHolds{false};
    std::atomic<double> mHoldMs{0};
    // sampleRateDidChange came: the next buffer without time information begins a stretch.
    std::atomic<bool> mRateNoticed{false};
    std::atomic<double> mNoticedRate{0};
    // Drain's own.
    uint32_t mDrainedStretch = 0;
    std::vector<const int32_t*> mChannels;

    uint64_t mPlayedFrames = 0;
    int32_t mLastHalf = -1;
    uint64_t mLastPosition = 0;

    mutable std::mutex mLock;
    std::condition_variable mSwitched;
    std::atomic<uint64_t> mSwitches{0};
    std::atomic<bool> mSwitching{false}; // a buffer switch is under way
    std::atomic<bool> mResetRequested{false};
    bool mAwaitingNewRate = false; // under mLock
    Report mReport;
};
