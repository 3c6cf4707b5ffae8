#pragma once
// The ASIO side of one control filter handle: whether the handle belongs to an ASIO driver
// (its owner), the buffer size of its own, the two half events, the status-wait requests it
// keeps pending, the status flags collected for StreamStatus, and the stream that moves the
// program's two-half buffers through the stream hub.
//
// Threads: requests of one handle come one at a time (PASSIVE_LEVEL, under the filter's
// control mutex); BufferFull, LayoutChanged and Notify come from the stream hub's cycle at
// DISPATCH_LEVEL under the hub's list lock. The half bookkeeping that both sides change is
// guarded by mStreamLock, taken after the hub's list lock and before the stream's own lock and
// the engine's main lock (Deliver); no stream buffer is handed over (SetBuffer, which may call
// BufferFull at once) while mStreamLock is held. Status flags are set with an atomic OR and
// taken with an atomic exchange, since any handle of the device and the cycle set them.
#include "Platform/Kernel/Wdm.h"
#include "Streaming/Engine/ChannelRing.h"
#include "Streaming/Engine/StreamLayout.h"
#include "Streaming/Engine/WaveStream.h"
#include "Streaming/Interface/PrivatePropertySets.h"

class DeviceContext;
class StreamHub;

class AsioStreamClient final : public IWaveStreamOwner
{
public:
    explicit AsioStreamClient(DeviceContext* device);
    // Tears the streaming side down (see Teardown) if that has not happened yet.
    ~AsioStreamClient();
    AsioStreamClient(const AsioStreamClient&) = delete;
    AsioStreamClient& operator=(const AsioStreamClient&) = delete;

    // Non-null once a buffer-map or half-event request came through the handle.
    PFILE_OBJECT Owner() const { return mOwner; }
    void SetOwner(PFILE_OBJECT owner) { mOwner = owner; }

    // 0 when the client has none. Read from other handles' requests too.
    ULONG OwnBufferSize() const { return __atomic_load_n(&mOwnBufferSize, __ATOMIC_ACQUIRE); }
    // Takes a new own size and splits the halves into periods for it again.
    void SetOwnBufferSize(ULONG frames);

    // The buffer size BufferSize GET answers this client.
    ULONG EffectiveBufferSize() const;

    // Registers the two half events (the one for half 1 complete first); a registration in
    // place stays. A handle that names no event leaves its slot empty.
    void StartEvents(HANDLE halfOneDone, HANDLE halfZeroDone);
    void StopEvents();

    // Keeps a StatusWait request until StatusWaitRelease or teardown.
    NTSTATUS QueueStatusWait(PIRP irp);
    void ReleaseStatusWait();

    void SetStatusFlags(ULONG flags) { __atomic_fetch_or(&mStatusFlags, flags, __ATOMIC_ACQ_REL); }
    ULONG TakeStatusFlags() { return __atomic_exchange_n(&mStatusFlags, 0, __ATOMIC_ACQ_REL); }

    // The legal buffer size nearest to `frames` on this device now; 0 when there is none.
    // While the stream runs only the own size is legal.
    ULONG NearestLegalSize(ULONG frames);
    bool IsLegalSize(ULONG frames) { return frames != 0 && NearestLegalSize(frames) == frames; }
    // The size this client would take at the driver-wide rate just chosen: its own when that
    // is legal, else the driver-wide size when legal, else the legal size nearest its own.
    // 0 when it keeps what it has (also while it streams).
    ULONG SizeAfterRateChange();

    // Buffer maps of one direction: locks the program's halves in place (PASSIVE_LEVEL, in the
    // requesting process). Mapping input twice fails, output twice succeeds without change;
    // both directions mapped create the stream. Halves whose pages cannot be locked stay
    // unmapped. Refused for more bytes per half than the layout's largest client buffer.
    NTSTATUS MapBuffers(bool input, const BufferMapData& map);
    // Destroys the stream when both directions were mapped, then releases the direction.
    void UnmapBuffers(bool input);
    // Runs the stream: the first run with the host's half events completes half 0 first, a
    // run after a halt the half after the one the host had last.
    NTSTATUS Run();
    NTSTATUS Halt();
    // The host has processed one half: releases it for playing (the periods the device went past
    // meanwhile at their places while there is time, else as silence) and capture again, also
    // while the device is powered down (the stream goes on with it at the resume).
    // STATUS_UNSUCCESSFUL when status flags are waiting (the clock is not usable, ...), or
    // while the stream does not run or the device is neither started nor powered down.
    NTSTATUS OutputReady();
    // Frames of the device's since Run (those a break let go among them) at the end of the half
    // the host is handed now (the older of two), or at the last period while it holds none;
    // 0 while the stream does not run (and the count starts over).
    ULONGLONG SamplePosition();
    // Whether `rate` can be had now without stopping this client's stream.
    bool CheckRate(ULONG rate);
    // The stream exists and runs. Any IRQL: asked under the device's list locks.
    bool IsStreaming() const { return __atomic_load_n(&mStreaming, __ATOMIC_ACQUIRE) != 0; }

    // Completes every pending status wait, halts and unmaps, releases the half events and
    // forgets the owner. PASSIVE_LEVEL; calling it again does nothing more.
    void Teardown();

    // IWaveStreamOwner: from the stream hub.
    void BufferFull(WaveStream* stream) override;
    HRESULT LayoutChanged(WaveStream* stream, ULONG layoutId) override;
    void Notify(WaveStream* stream, ULONG code) override;

private:
    static constexpr ULONG kTableSize = ChannelRing::kMaxLanes;
    enum MapFlags : ULONG
    {
        InputMapped = 1,
        OutputMapped = 2,
        EventsRegistered = 4,
    };
    enum InputHalfState : ULONG
    {
        HalfFilling = 0,
        HalfComplete = 1, // handed to the host
        HalfReleased = 2, // given back by the host
    };

    static void CompleteWait(PIRP irp);
    StreamHub* Hub() const;
    bool CanStream() const; // the device is started and its hardware ready
    // Splits the halves into periods for the own size and configures the stream for them,
    // unless it is configured for them already (`always`: also then). Not while it runs.
    HRESULT ConfigureForPeriods(WaveStream* stream, bool always);
    void CreateStream();
    void ReleasePages(bool input);
    // Under mStreamLock.
    void RecomputePeriodsLocked();
    void ComputeInputPointersLocked();
    void ComputeOutputPointersLocked();
    // One period of playback from the output pointers, or of silence; the output half moves on.
    void PlayPeriodLocked(bool silent);
    void SetHalfEvent(ULONG completedHalf);

    DeviceContext* const mDevice;
    PFILE_OBJECT mOwner = nullptr;
    HANDLE mHalfHandles[2] = {};
    PKEVENT mHalfEvents[2] = {};
    LIST_ENTRY mStatusWaits;
    KSPIN_LOCK mStatusWaitLock;
    ULONG mOwnBufferSize = 0;
    ULONG mStatusFlags = 0;
    ULONG mMapFlags = 0;                              // MapFlags, request side only
    NotifyingWaveStream* mStream = nullptr;           // while both directions are mapped
    volatile LONG mStreaming = 0;                     // the stream runs
    PMDL mPageLocks[2][MaxStreamingChannels][2] = {}; // [output, input][channel][half]
    BYTE* mHalfBase[2][MaxStreamingChannels][2] = {}; // system addresses, likewise
    bool mTornDown = false;

    // Under mStreamLock (the layout copy is written only while the stream does not run).
    KSPIN_LOCK mStreamLock;
    StreamLayout mLayout = {};
    ULONG mFramesPerHalf = 0;      // the smallest half the maps in place hold, frames
    ULONG mPeriods = 1;            // engine periods per half
    ULONG mStreamPeriodFrames = 0; // what the stream is configured to capture at a time
    ULONG mInputHalf = 0;          // the half being captured into
    ULONG mOutputHalf = 0;         // the half being played
    ULONG mInputState[2] = {};     // InputHalfState
    ULONG mOutputReady[2] = {};    // 1: released by the host for playing
    ULONG mInputPeriod = 0;
    ULONG mOutputPeriod = 0;
    ULONG mPendingOutput = 0; // playback periods owed to a half the host still holds
    ULONG mOutputToggle = 0;  // the half OutputReady released last
    bool mFirstPeriod = false;
    // A run since the host's events came: the next one goes on with the halves in turn.
    bool mContinueHalves = false;
    ULONGLONG mSamplePosition = 0; // frames since Run
    ULONGLONG mHalfEnd[2] = {};    // the sample position at each input half's completion
    // Where the current engine period goes in each channel's half; the stream reads the
    // input table while its capture buffer is not full.
    BYTE* mInputPointers[kTableSize] = {};
    BYTE* mOutputPointers[kTableSize] = {};
};

// The smallest and largest client buffer of the device's current layout and rate, and the step
// between legal sizes (0: they go in powers of two). False when the layout has no rates.
class AudioDeviceBase;
struct BufferSizeBounds
{
    ULONG Minimum;
    ULONG Maximum;
    ULONG Granularity;
};
bool ReadBufferSizeBounds(AudioDeviceBase* hardware, BufferSizeBounds* bounds);
// The legal size nearest to `frames` within `bounds` (the larger on a tie); 0 when none.
ULONG NearestSizeWithin(const BufferSizeBounds& bounds, ULONG frames);
