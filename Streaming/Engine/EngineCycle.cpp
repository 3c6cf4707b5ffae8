// What the engine does for each completed USB cycle, and the mixing of client frames into
// the output ring that runs ahead of the USB read position.
#include "Streaming/Engine/AudioEngine.h"

#include "Streaming/Common/SpinLockGuard.h"
#include "Streaming/Engine/FormatRing.h"
#include "Streaming/Engine/RoutingMatrix.h"

namespace
{
ULONG Smaller(ULONG a, ULONG b)
{
    return a < b ? a : b;
}
}

// Holds mCycleLock throughout, but mMainLock only for the ring work before and after serving the
// client, since Process may lead back into MixClientFrames, which takes that lock itself. The sent
// frames are released first, then input is metered, monitored and served, and the frames taken by
// the device are silenced last.
LONG AudioEngine::ProcessCycle(ULONG cycleId, const BYTE* const* groupBuffers, ULONG cycleFrames, ULONG flags,
                               ULONG sentFrames, ULONG extraOffset)
{
    SpinLockGuard cycle(mCycleLock);
    ULONG readIndex = 0;
    ULONG rate;
    {
        SpinLockGuard main(mMainLock);
        rate = mRate;
        if (HasStorageLocked())
        {
            readIndex = mRing->ReadIndex();
            // Released without silencing, because loopback and the output meters still read these
            // frames later in the cycle. Forced, so the read index follows the device even past
            // the fill level.
            mRing->AdvanceRead(sentFrames, /*silence*/ false, /*force*/ true);
            mProducedTotal += cycleFrames;
            mSentTotal += sentFrames;
            // Clients write ahead of what the device has read by the frames produced but not
            // yet sent and the rate's position offset.
            const LONG backlog = static_cast<LONG>(mProducedTotal - mSentTotal);
            const ULONG offset = mLayout.RateCount ? mLayout.PositionOffsets[mRateIndex] : 0;
            // Counts from the read index before this cycle's advance. With read index 100, level
            // totals before, 48 frames produced, 40 sent, an offset of 96 and no extra lead, the
            // backlog is 8 and clients write at 204.
            mClientPosition = WrapLocked(readIndex, static_cast<LONGLONG>(backlog) + offset + extraOffset);
            __atomic_store_n(&mExtraOffset, extraOffset, __ATOMIC_RELEASE);
            if (mMonitorPosition >= 0)
                mMonitorPosition = static_cast<LONG>(
                    WrapLocked(static_cast<ULONG>(mMonitorPosition), TakeLeadRise(&mMonitorOffset, extraOffset)));
        }
    }
    const ULONG toClear = TakeFramesToClear(cycleFrames, sentFrames);

    // The delay is in milliseconds: at a rate of 48000, a delay of 10 holds back input, monitoring
    // and client until 480 frames are produced.
    if (!mStarted && mProducedTotal >= static_cast<ULONGLONG>(mStartupDelay) * rate / 1000)
    {
        mStarted = true;
        if (mDiscontinuityPending)
        {
            flags |= kCycleDiscontinuity;
            mDiscontinuityPending = false;
        }
    }
    LONG result = 1;
    if (mStarted)
    {
        const BYTE* table[ChannelRing::kMaxLanes];
        const BYTE* const* buffers = WithLoopback(groupBuffers, readIndex, cycleFrames, table);
        if (ReadAcquire(&mMetering))
            FoldInputPeaks(buffers, cycleFrames);
        if (ReadAcquire(&mMatrixWritten))
            MixInput(buffers, cycleFrames);
        result = ServeClient(buffers, cycleFrames, flags, rate);
    }

    // The frames the device has taken are silenced, so the next mixing pass adds onto silence.
    SpinLockGuard main(mMainLock);
    if (HasStorageLocked())
    {
        if (mStarted && ReadAcquire(&mMetering))
            FoldOutputPeaksLocked(toClear);
        mRing->SilenceAll(mClearPosition, toClear);
        mClearPosition = WrapLocked(mClearPosition, toClear);
    }
    return result;
}

// Returns how many frames to silence, never more than cycleFrames, and carries the excess in
// mClearCredit. With 56 sent in a cycle of 48 it returns 48 and keeps a credit of 8; a following
// cycle that sends 40 of 48 returns 40 + 8 and uses the credit up.
ULONG AudioEngine::TakeFramesToClear(ULONG cycleFrames, ULONG sentFrames)
{
    // Frames sent beyond those produced are cleared later, in cycles that send fewer.
    if (sentFrames < cycleFrames)
    {
        const ULONG more = Smaller(cycleFrames - sentFrames, mClearCredit);
        mClearCredit -= more;
        return sentFrames + more;
    }
    mClearCredit += sentFrames - cycleFrames;
    return cycleFrames;
}

const BYTE* const* AudioEngine::WithLoopback(const BYTE* const* groupBuffers, ULONG readIndex, ULONG frames,
                                             const BYTE** table)
{
    // Input groups beyond the captured channels carry what the device just played back:
    // their frames come from the output ring instead of the transport.
    ULONG loopbackGroup = 0;
    // Stops at the first group past the captured channels: with 10 channels before loopback and
    // groups of 8, 2 and 2, that is group 2, which is then fed from lane 0.
    for (ULONG channel = 0; loopbackGroup < mLayout.InputGroupCount && channel < mLayout.InputChannelsBeforeLoopback;
         ++loopbackGroup)
        channel += mLayout.InputGroups[loopbackGroup].ChannelCount;
    const ULONG groups = Smaller(mLayout.InputGroupCount, ChannelRing::kMaxLanes);
    if (!groupBuffers || loopbackGroup >= groups)
        return groupBuffers;

    SpinLockGuard main(mMainLock);
    if (!HasStorageLocked())
        return groupBuffers;
    if (mLoopbackPosition < 0)
        mLoopbackPosition = static_cast<LONG>(readIndex);
    for (ULONG g = 0; g < loopbackGroup; ++g)
        table[g] = groupBuffers[g];
    for (ULONG g = loopbackGroup; g < groups; ++g)
    {
        BYTE* first;
        ULONG firstLength;
        BYTE* second;
        ULONG secondLength;
        // asIfFull is needed because AdvanceRead has already released these frames, so the fill
        // level no longer covers them. Only the first address is kept: a cycle crossing the lane
        // end reads on into the tail mirror, which serves runs of up to tail + 1 frames.
        const HRESULT found =
            mRing->LaneRegions(g - loopbackGroup, static_cast<ULONG>(mLoopbackPosition), &first, &firstLength, &second,
                               &secondLength, /*contiguousOnly*/ true, /*asIfFull*/ true);
        table[g] = SUCCEEDED(found) ? first : nullptr;
    }
    mLoopbackPosition = static_cast<LONG>(WrapLocked(static_cast<ULONG>(mLoopbackPosition), frames));
    return table;
}

void AudioEngine::FoldInputPeaks(const BYTE* const* groupBuffers, ULONG frames)
{
    if (!groupBuffers)
        return;
    PeakMeters::Folding folding(mInputMeters);
    ULONG meter = mLayout.PlaybackChannels; // the playback channels' meters come first and stay 0
    for (ULONG g = 0; g < mLayout.InputGroupCount; ++g)
    {
        const ChannelGroup& group = mLayout.InputGroups[g];
        const ULONG bytes = BytesPerSample(group.Format);
        // Channel 2 of a 3-byte format starts at byte 6 of each frame. The meter index also moves
        // on for a group without a buffer, so later groups keep their own meters.
        for (ULONG c = 0; c < group.ChannelCount; ++c, ++meter)
            folding.Fold(meter, group.Format, groupBuffers[g] ? groupBuffers[g] + c * bytes : nullptr,
                         GroupBytesPerFrame(group), frames);
    }
}

void AudioEngine::MixInput(const BYTE* const* groupBuffers, ULONG frames)
{
    SpinLockGuard main(mMainLock);
    if (!HasStorageLocked())
        return;
    if (mMonitorPosition < 0)
    {
        mMonitorPosition = static_cast<LONG>(mClientPosition);
        // The client position just taken includes this extra lead; recording it keeps TakeLeadRise
        // from adding it again.
        mMonitorOffset = mExtraOffset;
    }
    const ULONG position = static_cast<ULONG>(mMonitorPosition);
    const ULONG free = mRing->FreeSpace(position);
    mRing->CommitWrite(position, 0, /*force*/ false);
    // The first test below keeps free - margin from wrapping below zero. With a margin of 32 and
    // 48 frames, 80 free frames are just enough.
    const ULONG margin = mLayout.SafetyMarginFrames;
    // Monitoring that would run into the safety margin is dropped for this cycle.
    if (groupBuffers && free >= margin && free - margin >= frames)
    {
        const ULONG firstRow = mLayout.PlaybackChannels;
        if (mInputRows == 0 || mMatrix->RowsAreSilent(firstRow, mInputRows))
            mRing->CommitWrite(mRing->WriteIndex(), frames, /*force*/ false);
        else
            mRing->MixGroups(frames, 0, InputGroupList(mLayout), groupBuffers, 0, mInputRows,
                             mMatrix->GainRows(firstRow));
        // Packets that AcquireCycleBuffer handed out as copies do not see the ring change, so the
        // mixed range is passed on to them.
        RefreshPendingLocked(position, frames);
    }
    mMonitorPosition = static_cast<LONG>(WrapLocked(position, frames));
}

LONG AudioEngine::ServeClient(const BYTE* const* groupBuffers, ULONG frames, ULONG flags, ULONG rate)
{
    IEngineClient* client = Client();
    if (!client)
        return -1;
    if (client->IsStreaming())
        return client->Process(mLayout.LayoutId, groupBuffers, frames, mClientPosition, flags);
    // Nobody streams: keep the device running only while the control side wants it.
    SpinLockGuard run(mRunLock);
    return mRunning ? static_cast<LONG>(rate / 1000) : -1;
}

void AudioEngine::FoldOutputPeaksLocked(ULONG frames)
{
    const ULONG capacity = mRing->Capacity();
    frames = Smaller(frames, capacity);
    if (frames == 0)
        return;
    // Split at the lane end: with capacity 1000, mClearPosition 980 and 48 frames, 20 are read
    // from the position and 28 from the lane start.
    const ULONG first = Smaller(frames, capacity - mClearPosition);
    const ULONG second = frames - first;
    PeakMeters::Folding folding(mOutputMeters);
    ULONG meter = 0;
    for (ULONG r = 0; r < mRing->RunCount(); ++r)
    {
        const ChannelRun& run = mRing->RunTable()[r];
        BYTE* atClear;
        ULONG bytesToEnd;
        BYTE* laneStart;
        ULONG bytesBefore;
        mRing->LaneSplit(run.GroupIndex, mClearPosition, &atClear, &bytesToEnd, &laneStart, &bytesBefore);
        const ULONG bytes = BytesPerSample(run.Format);
        const ULONG stride = bytes * run.ChannelsPerFrame;
        for (ULONG c = run.FirstChannel; c < run.FirstChannel + run.ChannelCount; ++c, ++meter)
        {
            folding.Fold(meter, run.Format, atClear + c * bytes, stride, first);
            folding.Fold(meter, run.Format, laneStart + c * bytes, stride, second);
        }
    }
}

// The position stays as it was on E_PENDING, without storage and when the write index cannot be
// set. Otherwise it moves on by `frames`, even if they were dropped, so the client's next buffer
// keeps its place in time.
HRESULT AudioEngine::MixClientFrames(ULONG layoutId, LONG* position, const BYTE* const* sources, ULONG frames,
                                     SampleFormat format, ULONG channels, ULONG firstRow)
{
    if (*position < 0)
        return E_PENDING;
    SpinLockGuard main(mMainLock);
    if (layoutId != mLayout.LayoutId)
        return E_PENDING;
    if (!HasStorageLocked())
        return S_OK;
    const ULONG at = static_cast<ULONG>(*position) % mRing->Capacity();
    if (!sources)
    {
        // A period the client lets pass in silence: its place moves on all the same.
        *position = static_cast<LONG>(WrapLocked(at, frames));
        return S_OK;
    }
    const ULONG free = mRing->FreeSpace(at);
    if (mRing->CommitWrite(at, 0, /*force*/ false) < 0)
        return E_INVALIDARG;
    const ULONG margin = mLayout.SafetyMarginFrames;
    // A writer the device has just passed finds little room up to the read index, which is how
    // lateness shows. With capacity 1000, read index 100, margin 32 and 48 frames, position 90 has
    // 9 free and is too late, position 40 has 59 and lacks room, and position 200 has 899 and is
    // mixed.
    HRESULT result;
    if (free < margin)
        result = kMixTooLate;
    else if (free - margin < frames)
        result = kMixNoRoom;
    else
    {
        result = AddSourcesLocked(frames, sources, format, channels, firstRow);
        RefreshPendingLocked(at, frames);
    }
    *position = static_cast<LONG>(WrapLocked(at, frames));
    return result;
}

HRESULT AudioEngine::AddSourcesLocked(ULONG frames, const BYTE* const* sources, SampleFormat format, ULONG channels,
                                      ULONG firstRow)
{
    // One interleaved buffer, or one single-channel buffer per playback channel.
    ChannelGroup groups[ChannelRing::kMaxLanes];
    const ULONG groupCount = channels ? 1 : Smaller(mLayout.PlaybackChannels, ChannelRing::kMaxLanes);
    for (ULONG g = 0; g < groupCount; ++g)
        groups[g] = {format, channels ? channels : 1, 0, 0};
    const ChannelGroupList source = {groupCount, groups};
    ULONG sourceChannels = channels ? channels : groupCount;

    if (ReadAcquire(&mMatrixWritten))
    {
        // Only rows the matrix has can carry a gain.
        const ULONG rows = mMatrix->Rows();
        // The comparison keeps the subtraction from wrapping. With 8 rows and 4 source channels, a
        // firstRow of 6 leaves 2 channels; a firstRow of 8 leaves none, and the frames are
        // committed without mixing.
        sourceChannels = firstRow < rows ? Smaller(sourceChannels, rows - firstRow) : 0;
        if (sourceChannels == 0 || mMatrix->RowsAreSilent(firstRow, sourceChannels))
        {
            const LONG committed = mRing->CommitWrite(mRing->WriteIndex(), frames, /*force*/ false);
            return committed < 0 ? committed : S_OK;
        }
        if (!mMatrix->RowsAreIdentity(firstRow, sourceChannels))
            return mRing->MixGroups(frames, 0, source, sources, 0, sourceChannels, mMatrix->GainRows(firstRow));
    }
    // Mixed rather than overwritten, since monitoring or other writers may already have added to
    // these frames.
    return mRing->WriteGroups(frames, /*mix*/ true, firstRow, source, sources, 0, sourceChannels, 0);
}

// Takes the cycle lock before the main lock, as ProcessCycle does, because the opposite order
// could deadlock. The client is told after both are released.
void AudioEngine::PrepareStart(bool markDiscontinuity)
{
    {
        SpinLockGuard cycle(mCycleLock);
        SpinLockGuard main(mMainLock);
        mCycleId = kNoCycle;
        mCycleFrames = 0;
        mProducedTotal = 0;
        mSentTotal = 0;
        mPending.Clear();
        if (markDiscontinuity && mStarted)
            mDiscontinuityPending = true;
        mStarted = false;
        mMonitorPosition = -1;
        mLoopbackPosition = -1;
        // Matches the read index of 0 that ResetRings leaves behind.
        mClearPosition = 0;
        mClearCredit = 0;
    }
    IEngineClient* client = Client();
    if (client)
        client->StateChanged(2);
}

void AudioEngine::StreamingStopped(ULONG state)
{
    ResetRings();
    IEngineClient* client = Client();
    if (client)
        client->StateChanged(state);
}

// Reset puts the ring indices to 0, and mCyclePosition, from which AcquireCycleBuffer serves the
// first transfer, has to go back with them.
void AudioEngine::ResetRings()
{
    SpinLockGuard main(mMainLock);
    if (HasStorageLocked())
        mRing->Reset();
    mCyclePosition = 0;
}

ULONG AudioEngine::WrapPosition(ULONG position, ULONG frames)
{
    SpinLockGuard main(mMainLock);
    return WrapLocked(position, frames);
}

ULONG AudioEngine::WrapLocked(ULONG position, LONGLONG frames) const
{
    if (!HasStorageLocked())
        return static_cast<ULONG>(position + frames);
    const LONGLONG capacity = mRing->Capacity();
    // The remainder keeps the sign of the dividend, so a negative one is lifted by the capacity:
    // position 10 and -30 frames in a ring of 1000 give -20, then 980.
    LONGLONG wrapped = (static_cast<LONGLONG>(position) + frames) % capacity;
    return static_cast<ULONG>(wrapped < 0 ? wrapped + capacity : wrapped);
}
