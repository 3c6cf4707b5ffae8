#pragma once
// The meeting point of the USB transport and everything that streams audio. The engine
// holds the stream layout in force with its rate, the output ring in which every playback
// source is mixed before the USB transport sends it, the routing matrix, the peak meters and
// the run state that tells its owner when the USB streams must run. The USB completions
// drive it (ProcessCycle, AcquireCycleBuffer, ReleaseCycleBuffer); it has no thread or timer
// of its own. Its one client, the stream hub, serves the wave streams and buffer clients.
//
// Locks, always taken in this order: the cycle lock (held for a whole USB cycle), the main
// lock (layout, rate, ring, matrix, cycle positions, pending packets), then one meter lock
// or the run lock. All are in-stack queued spin locks: nothing under them allocates or
// waits. The ring, matrix and meters of a new layout are built before any lock is taken and
// swapped in under the cycle and main locks, so a cycle never sees half a layout.
#include "Streaming/Engine/EngineInterfaces.h"
#include "Streaming/Engine/PeakMeters.h"
#include "Streaming/Engine/PendingPackets.h"
#include "Streaming/Engine/PoolAllocator.h"
#include "Streaming/Engine/StreamLayout.h"

class FormatRing;
class RoutingMatrix;

class AudioEngine
{
public:
    // MixClientFrames: the frames would eat into the safety margin; nothing was mixed.
    static constexpr HRESULT kMixNoRoom = -1;
    // MixClientFrames: the position is already inside the safety margin; nothing was mixed.
    static constexpr HRESULT kMixTooLate = -2;
    // SetLayout: the output ring could not be configured.
    static constexpr LONG kNoRingStorage = -3;

    // The owner (the USB control layer) outlives the engine.
    explicit AudioEngine(IEngineOwner* owner);
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // Configuration, up to DISPATCH_LEVEL, with no engine lock held by the caller. Layout
    // changes are serialised by the caller (the device model holds its device lock).
    //
    // Applies a layout: E_FAIL while the owner streams. `rateIndex` kKeepCurrentRate keeps the
    // current rate when the new layout lists it (else index 0); an index beyond the list
    // becomes 0. kNoRingStorage or E_OUTOFMEMORY when the ring, matrix or meters cannot be
    // had; the engine then keeps everything it had. On success the client is told the
    // format (and a changed rate), the ring starts silent and the owner gets the layout.
    LONG SetLayout(const StreamLayout& layout, ULONG rateIndex);
    void GetLayout(StreamLayout* layout);
    // The rate in force (Hz, 0 before any layout) with its layout id and index.
    ULONG GetRate(ULONG* layoutId, ULONG* rateIndex);
    // Changes to the rate at `rateIndex` when *layoutId is the layout in force and the index
    // is another valid one: streaming is stopped and restarted around the owner's change.
    // Otherwise the layout id in force is written back. Returns the rate now in force. Asked
    // at PASSIVE_LEVEL while the owner does not stream, the owner makes its change first, so
    // that a rate the device does not take is refused here rather than taken by the engine.
    ULONG SetRate(ULONG* layoutId, ULONG rateIndex);
    // Frames of the output ring (0 without storage).
    ULONG RingCapacity();
    // How long after a start the engine waits before it serves its client.
    void SetStartupDelay(ULONG milliseconds);

    // Run state. The enabled byte is the control side's wish; the running byte follows it.
    LONG SetEnabled(bool enable);
    bool IsEnabled();
    void StartIfEnabled();
    void StopIfEnabled();
    // Modes 1 and 2 start the owner's streams at once; mode 0 stops them unless the control
    // side wants streaming; any other mode gives E_FAIL.
    LONG RequestState(ULONG mode);

    // The stream hub registers itself here (null to leave). The client outlives every call
    // the engine makes to it.
    void SetClient(IEngineClient* client);
    bool ClientIsStreaming();
    // Whether a client streams or the control side wants streaming: what keeps the owner's
    // streams going.
    bool WantsStreams();

    // Matrix rows are mix sources (the playback channels, then the captured channels for
    // monitoring), columns the output ring's active channels. E_INVALIDARG out of range.
    // The first write switches input monitoring on.
    HRESULT SetMatrixRow(ULONG row, ULONG firstColumn, ULONG count, const Gain* gains);
    HRESULT GetMatrixRow(ULONG row, ULONG firstColumn, ULONG count, Gain* gains);
    // Peaks since the previous read: input meters are one per playback channel (never
    // filled) and then one per captured channel; output meters one per active output
    // channel. *count is the room on entry and the number copied on return; every meter
    // restarts from 0. The first read switches metering on.
    bool ReadInputMeters(ULONG* values, ULONG* count);
    bool ReadOutputMeters(ULONG* values, ULONG* count);

    // The cycle, called by the USB transport at DISPATCH_LEVEL.
    //
    // One completed USB cycle: `groupBuffers` holds the captured frames per input group;
    // `sentFrames` left the output ring in it; `extraOffset` moves the clients' write
    // position further ahead, and a rise of it moves the writers already placed on by the
    // rise, once. Returns the frames until the client needs service again, 1 while starting,
    // or -1 when nothing needs the streams (the transport then stops).
    LONG ProcessCycle(ULONG cycleId, const BYTE* const* groupBuffers, ULONG cycleFrames, ULONG flags, ULONG sentFrames,
                      ULONG extraOffset);
    // Before a transfer is submitted: *buffer is the transport's own buffer for the lane (or
    // null) on entry, and on return the address to send from: inside the ring, or that
    // buffer holding a copy when the frames cross a 4096-byte block (always with forceCopy).
    // Null when the ring has no storage or the cycle is stale.
    void AcquireCycleBuffer(ULONG cycleId, ULONG frames, ULONG lane, BYTE** buffer, bool forceCopy,
                            ULONG previousCycleId, ULONG framesSincePrevious);
    // When the transfer is done with `buffer`: forgets its copy. Unknown buffers are ignored.
    void ReleaseCycleBuffer(ULONG cycleId, ULONG frames, ULONG lane, BYTE* buffer);
    // Adds a client's frames into the output ring at *position (see IMixerInput). 0 or a
    // mixing status; E_PENDING for a negative position or another layout; kMixNoRoom or
    // kMixTooLate when the safety margin is in the way. The position moves on by `frames`
    // whatever was mixed, except on E_PENDING: a late client loses its frames rather than
    // holding up the device. Null `sources` mix nothing and move the position on (S_OK).
    // Takes the main lock: callable from the client's Process.
    HRESULT MixClientFrames(ULONG layoutId, LONG* position, const BYTE* const* sources, ULONG frames,
                            SampleFormat format, ULONG channels, ULONG firstRow);
    // Before the transport starts streaming; `markDiscontinuity` flags the first served
    // cycle when the engine had been running. PASSIVE_LEVEL.
    void PrepareStart(bool markDiscontinuity);
    // After streaming stopped or failed to start.
    void StreamingStopped(ULONG state);
    // Output ring silent with indices 0; the USB cycles start again at position 0.
    void ResetRings();
    // (position + frames) mod the ring capacity; the plain sum without storage.
    ULONG WrapPosition(ULONG position, ULONG frames);
    // The extra lead of the latest cycle (its `extraOffset`). Writers placed with a smaller
    // one move on by the rise before they write next (TakeLeadRise). Any level, no lock.
    ULONG ExtraOffset() const { return __atomic_load_n(&mExtraOffset, __ATOMIC_ACQUIRE); }

private:
    static constexpr ULONG kNoCycle = 0xFFFFFFFF;

    // What a layout needs allocated; built outside every lock, swapped in under them.
    struct LayoutBuffers
    {
        FormatRing* Ring; // null: no storage
        RoutingMatrix* Matrix;
        ULONG InputRows; // matrix rows of the captured channels
        MeterValues InputMeters;
        MeterValues OutputMeters;
    };

    // Whether SetRate(layoutId, rateIndex) would change the rate in force.
    bool ChangesRate(ULONG layoutId, ULONG rateIndex);
    LONG BuildLayoutBuffers(const StreamLayout& layout, LayoutBuffers* buffers);
    static void FreeLayoutBuffers(LayoutBuffers* buffers);
    void SwapLayoutBuffersLocked(LayoutBuffers* buffers);
    static ULONG ChooseRateIndex(const StreamLayout& layout, ULONG requested, ULONG currentRate);

    bool HasStorageLocked() const;
    // (position + frames) mod the capacity, for frame counts of either sign.
    ULONG WrapLocked(ULONG position, LONGLONG frames) const;
    void RunStateLocked(bool run);
    IEngineClient* Client() const;

    // Cycle steps (EngineCycle.cpp).
    ULONG TakeFramesToClear(ULONG cycleFrames, ULONG sentFrames);
    const BYTE* const* WithLoopback(const BYTE* const* groupBuffers, ULONG readIndex, ULONG frames, const BYTE** table);
    void FoldInputPeaks(const BYTE* const* groupBuffers, ULONG frames);
    void MixInput(const BYTE* const* groupBuffers, ULONG frames);
    LONG ServeClient(const BYTE* const* groupBuffers, ULONG frames, ULONG flags, ULONG rate);
    void FoldOutputPeaksLocked(ULONG frames);
    HRESULT AddSourcesLocked(ULONG frames, const BYTE* const* sources, SampleFormat format, ULONG channels,
                             ULONG firstRow);
    void RefreshPendingLocked(ULONG position, ULONG frames);

    KSPIN_LOCK mMainLock;
    KSPIN_LOCK mCycleLock;
    IEngineClient* mClient = nullptr; // written under both locks, read atomically
    IEngineOwner* const mOwner;

    StreamLayout mLayout = {}; // under mMainLock (and mCycleLock to change)
    ULONG mRateIndex = 0;      // under mMainLock
    ULONG mRate = 0;           // Hz, under mMainLock
    TaggedPoolAllocator mRingAllocator{kEngineOutputRingTag};
    FormatRing* mRing = nullptr;      // under mMainLock; null: no storage
    RoutingMatrix* mMatrix = nullptr; // under mMainLock
    ULONG mInputRows = 0;             // under mMainLock

    // Cycle state: the positions are frames in the output ring. Changed by ProcessCycle
    // under mCycleLock, elsewhere under both locks.
    LONG mMonitorPosition = -1;         // where input monitoring mixes next; -1: not set
    ULONG mMonitorOffset = 0;           // the extra lead the monitor position honours
    ULONG mExtraOffset = 0;             // the latest cycle's extra lead, also read atomically
    LONG mLoopbackPosition = -1;        // where loopback groups read next; -1: not set
    ULONG mClearPosition = 0;           // the next frame to silence once sent
    ULONG mClearCredit = 0;             // frames sent beyond those produced, still to clear
    ULONG mClientPosition = 0;          // where clients write in this cycle
    ULONG mProducedTotal = 0;           // captured frames since the start
    ULONG mSentTotal = 0;               // sent frames since the start
    bool mStarted = false;              // the start-up delay has passed
    bool mDiscontinuityPending = false; // flag the first served cycle
    ULONG mStartupDelay = 0;            // milliseconds

    // The transfers' cycles (under mMainLock): ids are the transport's, positions frames.
    ULONG mCycleId; // kNoCycle until the first transfer after a start
    ULONG mCycleFrames = 0;
    ULONG mCyclePosition = 0;
    ULONG mResyncCycleId; // a cycle that arrived out of sequence
    ULONG mResyncPosition = 0;
    PendingPackets mPending; // under mMainLock

    PeakMeters mInputMeters;
    PeakMeters mOutputMeters;

    KSPIN_LOCK mRunLock;
    bool mEnabled = false; // under mRunLock: the control side wants streaming
    bool mRunning = false; // under mRunLock: the owner was asked to stream

    volatile LONG mMetering = 0;      // set by the first meter read, never cleared
    volatile LONG mMatrixWritten = 0; // set by the first matrix write: monitoring on
};
