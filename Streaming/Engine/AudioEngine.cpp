/*
 * Swaps per-layout state in and out, changes the rate, and asks the owner to start or stop its
 * streams. A layout change builds its buffers with no lock held, exchanges them for the old set
 * under the cycle and main locks, and frees the old set after both are released. A rate change
 * keeps those buffers and, under the main lock, brackets the owner's change with a stop and a
 * restart. That nesting is why the run lock comes after the main lock. FormatChanged and
 * RateChanged reach the client only once the locks are released.
 */
#include "Streaming/Engine/AudioEngine.h"

#include "Streaming/Common/DriverMemory.h"
#include "Streaming/Common/PoolObject.h"
#include "Streaming/Common/SpinLockGuard.h"
#include "Streaming/Engine/FormatRing.h"
#include "Streaming/Engine/RoutingMatrix.h"

namespace
{
// Lane buffers of the output ring are whole pages, so that a packet's byte range can be
// tested against 4096-byte blocks from the lane start.
constexpr ULONG kOutputRingGranularity = 4096;

// The active channels of the input groups that hold the first `channels` captured channels:
// the matrix rows that monitor them.
ULONG ActiveChannelsOfFirst(const ChannelGroupList& groups, ULONG channels)
{
    // A group counts whole even if `channels` ends inside it: with groups of 8 channels (2
    // inactive) and 4 (none inactive), 8 gives 6, but 9 gives 10.
    ULONG active = 0;
    for (ULONG g = 0, first = 0; g < groups.Count && first < channels; first += groups.Groups[g].ChannelCount, ++g)
        active += groups.Groups[g].ChannelCount - groups.Groups[g].InactiveCount;
    return active;
}
}

AudioEngine::AudioEngine(IEngineOwner* owner) : mOwner(owner), mCycleId(kNoCycle), mResyncCycleId(kNoCycle)
{
    KeInitializeSpinLock(&mMainLock);
    KeInitializeSpinLock(&mCycleLock);
    KeInitializeSpinLock(&mRunLock);
    // Until the first SetLayout, RateCount is 0, so SetRate refuses every index and GetRate
    // reports this id with rate 0.
    mLayout.LayoutId = kNoLayoutId;
}

AudioEngine::~AudioEngine()
{
    // Swapping in an empty set moves the engine's own buffers into `none`, so the ordinary free
    // routine releases them.
    LayoutBuffers none = {nullptr, nullptr, 0, {nullptr, 0}, {nullptr, 0}};
    SwapLayoutBuffersLocked(&none); // nobody else can call in any more
    FreeLayoutBuffers(&none);
}

LONG AudioEngine::SetLayout(const StreamLayout& layout, ULONG rateIndex)
{
    if (mOwner->IsStreaming())
        return E_FAIL;
    LayoutBuffers buffers;
    const LONG built = BuildLayoutBuffers(layout, &buffers);
    if (built < 0)
    {
        // A failed build leaves what it had allocated in `buffers`. The members are still
        // untouched, so freeing this partial set is the whole rollback.
        FreeLayoutBuffers(&buffers);
        return built;
    }

    ULONG previousRate;
    ULONG rate;
    {
        SpinLockGuard cycle(mCycleLock);
        SpinLockGuard main(mMainLock);
        previousRate = mRate;
        // Must come before mRate is overwritten: the old rate is what kKeepCurrentRate looks up in
        // the new list.
        mRateIndex = ChooseRateIndex(layout, rateIndex, mRate);
        mRate = layout.RateCount ? layout.Rates[mRateIndex] : 0;
        rate = mRate;
        mLayout = layout;
        SwapLayoutBuffersLocked(&buffers);
    }
    FreeLayoutBuffers(&buffers); // the previous layout's

    // The new ring is already silent, with its indices and every cycle position at 0.
    IEngineClient* client = Client();
    if (client)
        client->FormatChanged(layout);
    mOwner->SetStreamLayout(layout);
    if (client && rate != previousRate)
        client->RateChanged(layout.LayoutId, rate);
    return S_OK;
}

LONG AudioEngine::BuildLayoutBuffers(const StreamLayout& layout, LayoutBuffers* buffers)
{
    *buffers = {nullptr, nullptr, 0, {nullptr, 0}, {nullptr, 0}};
    // The ring and its guard are sized for the layout's highest rate because SetRate changes the
    // rate without rebuilding them.
    const ULONG highestRate = HighestRate(layout);
    const ULONG guard = mOwner->GetMaxPacketFrames(highestRate);
    const LONGLONG safetyFrames =
        static_cast<LONGLONG>(highestRate) * static_cast<LONG>(mOwner->GetSafetyValue()) / 1000;
    // Example: a margin of 480 frames, 192000 Hz and a safety value of 5 give 3 * 480 + 960 = 2400
    // frames. The sum is 64-bit and signed, so a negative result is seen and passed on as 0.
    const LONGLONG capacity = 3LL * layout.SafetyMarginFrames + safetyFrames;

    if (layout.PlaybackChannels != 0)
    {
        buffers->Ring = PoolNew<FormatRing>(DriverPoolTag, &mRingAllocator, kOutputRingGranularity);
        if (!buffers->Ring)
            return kNoRingStorage;
        const HRESULT configured = buffers->Ring->SetChannelGroups(capacity > 0 ? static_cast<ULONG>(capacity) : 0,
                                                                   layout.OutputGroupCount, layout.OutputGroups, guard);
        if (FAILED(configured) || buffers->Ring->Capacity() == 0)
            return kNoRingStorage;
        buffers->Ring->Reset();
    }

    const ULONG columns = buffers->Ring ? buffers->Ring->ActiveChannelTotal() : 0;
    buffers->InputRows = ActiveChannelsOfFirst(InputGroupList(layout), layout.InputChannelsBeforeLoopback);
    // Playback rows come first: 8 playback channels and 6 input rows make 14 rows, with monitoring
    // starting at row 8.
    const ULONG rows = layout.PlaybackChannels + buffers->InputRows;
    buffers->Matrix = PoolNew<RoutingMatrix>(DriverPoolTag);
    if (!buffers->Matrix || !buffers->Matrix->Resize(rows, columns))
        return E_OUTOFMEMORY;
    // Each playback channel goes to the output channel of its number (Resize made those rows
    // identity rows); captured channels are not monitored until the matrix says so.
    if (columns && buffers->InputRows)
        buffers->Matrix->FillRegion(layout.PlaybackChannels, buffers->InputRows, 0, columns, MatrixPattern::Constant, 0,
                                    0);

    if (FAILED(PeakMeters::Allocate(layout.CaptureChannels + layout.PlaybackChannels, &buffers->InputMeters)) ||
        FAILED(PeakMeters::Allocate(ActiveChannelTotal(OutputGroupList(layout)), &buffers->OutputMeters)))
        return E_OUTOFMEMORY;
    return S_OK;
}

void AudioEngine::FreeLayoutBuffers(LayoutBuffers* buffers)
{
    // Null pointers arrive here in ordinary use: a layout without playback channels has no ring,
    // and the first SetLayout gets none back.
    PoolDelete(buffers->Ring, DriverPoolTag);
    PoolDelete(buffers->Matrix, DriverPoolTag);
    PeakMeters::Free(&buffers->InputMeters);
    PeakMeters::Free(&buffers->OutputMeters);
    buffers->Ring = nullptr;
    buffers->Matrix = nullptr;
}

void AudioEngine::SwapLayoutBuffersLocked(LayoutBuffers* buffers)
{
    // Exchanging instead of overwriting hands the old set to the caller, so nothing is freed while
    // the spin locks are held.
    FormatRing* ring = mRing;
    mRing = buffers->Ring;
    buffers->Ring = ring;
    RoutingMatrix* matrix = mMatrix;
    mMatrix = buffers->Matrix;
    buffers->Matrix = matrix;
    const ULONG inputRows = mInputRows;
    mInputRows = buffers->InputRows;
    buffers->InputRows = inputRows;
    mInputMeters.Swap(&buffers->InputMeters);
    mOutputMeters.Swap(&buffers->OutputMeters);

    // Every position and packet copy referred to the old ring.
    mPending.Clear();
    mCycleId = kNoCycle;
    mCycleFrames = 0;
    mCyclePosition = 0;
    mResyncCycleId = kNoCycle;
    mResyncPosition = 0;
    mClearPosition = 0;
    mClearCredit = 0;
    mClientPosition = 0;
    mMonitorPosition = -1;
    mLoopbackPosition = -1;
}

ULONG AudioEngine::ChooseRateIndex(const StreamLayout& layout, ULONG requested, ULONG currentRate)
{
    ULONG index = requested;
    // With rates 44100, 48000 and 96000 and 48000 in force, kKeepCurrentRate gives 1; with 88200
    // in force it gives 0.
    if (requested == kKeepCurrentRate && !FindRate(layout, currentRate, &index))
        index = 0;
    // An empty list also yields 0, which indexes nothing there; SetLayout checks RateCount before
    // reading the rate.
    return index < layout.RateCount ? index : 0;
}

void AudioEngine::GetLayout(StreamLayout* layout)
{
    SpinLockGuard main(mMainLock);
    *layout = mLayout;
}

ULONG AudioEngine::GetRate(ULONG* layoutId, ULONG* rateIndex)
{
    SpinLockGuard main(mMainLock);
    *layoutId = mLayout.LayoutId;
    *rateIndex = mRateIndex;
    return mRate;
}

ULONG AudioEngine::SetRate(ULONG* layoutId, ULONG rateIndex)
{
    // Under the main lock the owner can only queue its change and answer at once; with nothing
    // to stop first, it makes the change now and says whether the device took it.
    bool ownerChanged = false;
    // ChangesRate releases the main lock before returning, so the owner is called at
    // PASSIVE_LEVEL; holding a spin lock would raise the level. The answer can be out of date by
    // then, hence the same test again under the lock below.
    if (KeGetCurrentIrql() == PASSIVE_LEVEL && !mOwner->IsStreaming() && ChangesRate(*layoutId, rateIndex))
    {
        if (mOwner->SetSampleRate(*layoutId, rateIndex) < 0)
        {
            // Only the rate and layout id go back to the caller, who recognises a refusal by
            // getting a rate other than the one asked for.
            ULONG index;
            return GetRate(layoutId, &index);
        }
        ownerChanged = true;
    }
    bool changed = false;
    ULONG rate;
    {
        SpinLockGuard main(mMainLock);
        if (*layoutId == mLayout.LayoutId && rateIndex < mLayout.RateCount && rateIndex != mRateIndex)
        {
            // Clears mRunning but leaves mEnabled set, which is how StartIfEnabled below knows to
            // restart. The run lock is taken inside the main lock here.
            StopIfEnabled();
            if (ownerChanged || mOwner->SetSampleRate(mLayout.LayoutId, rateIndex) >= 0)
            {
                mRateIndex = rateIndex;
                mRate = mLayout.Rates[rateIndex];
                changed = true;
            }
            // Also reached when the owner refuses, so that streaming resumes at the old rate.
            StartIfEnabled();
        }
        else
        {
            *layoutId = mLayout.LayoutId;
        }
        rate = mRate;
    }
    IEngineClient* client = Client();
    if (changed && client)
        client->RateChanged(*layoutId, rate);
    return rate;
}

bool AudioEngine::ChangesRate(ULONG layoutId, ULONG rateIndex)
{
    SpinLockGuard main(mMainLock);
    return layoutId == mLayout.LayoutId && rateIndex < mLayout.RateCount && rateIndex != mRateIndex;
}

ULONG AudioEngine::RingCapacity()
{
    SpinLockGuard main(mMainLock);
    return HasStorageLocked() ? mRing->Capacity() : 0;
}

void AudioEngine::SetStartupDelay(ULONG milliseconds)
{
    SpinLockGuard cycle(mCycleLock);
    mStartupDelay = milliseconds;
}

LONG AudioEngine::SetEnabled(bool enable)
{
    SpinLockGuard run(mRunLock);
    // Only a change of the wish reaches the owner; StartIfEnabled and StopIfEnabled repeat the
    // request without changing the wish.
    if (mEnabled != enable)
    {
        mEnabled = enable;
        RunStateLocked(enable);
    }
    return S_OK;
}

bool AudioEngine::IsEnabled()
{
    SpinLockGuard run(mRunLock);
    return mEnabled;
}

void AudioEngine::StartIfEnabled()
{
    SpinLockGuard run(mRunLock);
    if (mEnabled)
        RunStateLocked(true);
}

void AudioEngine::StopIfEnabled()
{
    SpinLockGuard run(mRunLock);
    if (mEnabled)
        RunStateLocked(false);
}

void AudioEngine::RunStateLocked(bool run)
{
    // Goes false even if a streaming client keeps the owner's streams going. The owner and client
    // calls below run under the run lock, so they must not wait or re-enter a method that takes
    // it, such as WantsStreams.
    mRunning = run;
    // Streams that clients still run keep the USB streams going until the last one stops.
    if (run)
        mOwner->SetStreaming(1);
    else if (!ClientIsStreaming())
        mOwner->SetStreaming(0);
}

LONG AudioEngine::RequestState(ULONG mode)
{
    SpinLockGuard run(mRunLock);
    switch (mode)
    {
    case 0:
        // Looks only at mRunning, not at the clients. No mode changes mRunning, so a start
        // requested here never counts as the control side's wish.
        if (!mRunning)
            mOwner->SetStreaming(0);
        return S_OK;
    case 1:
    case 2:
        mOwner->SetStreaming(mode);
        return S_OK;
    default:
        return E_FAIL;
    }
}

bool AudioEngine::WantsStreams()
{
    if (ClientIsStreaming())
        return true;
    SpinLockGuard run(mRunLock);
    return mRunning;
}

void AudioEngine::SetClient(IEngineClient* client)
{
    // Waits for a cycle in progress to finish, so the next one sees the new pointer. Client()
    // takes no lock, hence the atomic store.
    SpinLockGuard cycle(mCycleLock);
    SpinLockGuard main(mMainLock);
    __atomic_store_n(&mClient, client, __ATOMIC_RELEASE);
}

IEngineClient* AudioEngine::Client() const
{
    return __atomic_load_n(&mClient, __ATOMIC_ACQUIRE);
}

bool AudioEngine::ClientIsStreaming()
{
    // Loaded once: a second load could return null after the test had passed.
    IEngineClient* client = Client();
    return client && client->IsStreaming();
}

HRESULT AudioEngine::SetMatrixRow(ULONG row, ULONG firstColumn, ULONG count, const Gain* gains)
{
    InterlockedExchange(&mMatrixWritten, 1);
    SpinLockGuard main(mMainLock);
    // The 64-bit sum keeps a huge firstColumn from wrapping: 0xFFFFFFFF + 2 stays above Columns()
    // instead of becoming 1.
    if (!mMatrix || row >= mMatrix->Rows() || static_cast<ULONGLONG>(firstColumn) + count > mMatrix->Columns())
        return E_INVALIDARG;
    return mMatrix->SetRow(row, gains, firstColumn, count);
}

HRESULT AudioEngine::GetMatrixRow(ULONG row, ULONG firstColumn, ULONG count, Gain* gains)
{
    SpinLockGuard main(mMainLock);
    if (!mMatrix || row >= mMatrix->Rows() || static_cast<ULONGLONG>(firstColumn) + count > mMatrix->Columns())
        return E_INVALIDARG;
    return mMatrix->GetRow(row, gains, firstColumn, count);
}

bool AudioEngine::ReadInputMeters(ULONG* values, ULONG* count)
{
    if (!values || !count)
        return false;
    SpinLockGuard main(mMainLock);
    InterlockedExchange(&mMetering, 1);
    *count = mInputMeters.Read(values, *count);
    return true;
}

bool AudioEngine::ReadOutputMeters(ULONG* values, ULONG* count)
{
    if (!values || !count)
        return false;
    SpinLockGuard main(mMainLock);
    InterlockedExchange(&mMetering, 1);
    *count = mOutputMeters.Read(values, *count);
    return true;
}

bool AudioEngine::HasStorageLocked() const
{
    // The caller holds the main lock, as a layout swap may otherwise replace the ring between the
    // two tests.
    return mRing && mRing->Capacity() != 0;
}
