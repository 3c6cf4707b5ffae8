/*
 * Moves captured frames into client buffers and, for notifying streams, hands playback buffers to
 * the mixer. Capture fills the current buffer first and puts the rest into a ring, from which
 * SetBuffer fills the next one. Frames that fit in neither are counted in mDropped and later
 * become silence, so time is kept. A stream is configured while stopped, and a new buffer is
 * accepted only when none is partly filled. Owner callbacks come after the stream's lock is
 * released.
 */
#include "Streaming/Engine/WaveStream.h"

#include "Streaming/Common/SpinLockGuard.h"
#include "Streaming/Engine/GroupConversion.h"

namespace
{
// The ring holds at least this many frames, so that a short buffer still rides out a late
// hand-over.
constexpr ULONG kMinimumRingFrames = 388;
}

WaveStream::WaveStream(IWaveStreamOwner* owner, bool notifying)
    : mOwner(owner), mSource{0, mSourceSlots}, mNotifying(notifying)
{
}

HRESULT WaveStream::Configure(const StreamLayout& layout, ULONG frames, ULONG bytesPerSample, ULONG channels,
                              ULONG firstChannel)
{
    if (bytesPerSample < 2 || bytesPerSample > 4)
        return E_INVALIDARG;
    {
        SpinLockGuard guard(mLock);
        // Only the upper limit is checked here; the smallest size depends on the rate and is
        // checked when the stream starts.
        if (mRunning || frames > layout.MaximumBufferFrames)
            return E_FAIL;
        mLayoutId = kNoLayoutId; // unusable until the ring is ready
    }

    // The ring is only touched while running, so it is configured outside the lock.
    const SampleFormat format = LittleEndianSampleFormat(bytesPerSample);
    // A channel count means one interleaved buffer, zero means one buffer per capture channel: 2
    // gives one group of two channels, 0 with eight capture channels gives eight groups of one.
    const ULONG count = channels ? channels : layout.CaptureChannels;
    ChannelGroup groups[ChannelRing::kMaxLanes];
    ULONG groupCount;
    if (channels)
    {
        groups[0] = {format, count, 0, 0};
        groupCount = 1;
    }
    else
    {
        groupCount = count < ChannelRing::kMaxLanes ? count : ChannelRing::kMaxLanes;
        for (ULONG g = 0; g < groupCount; ++g)
            groups[g] = {format, 1, 0, 0};
    }
    // A buffer of 256 frames gets a ring of 388, one of 512 a ring of 512.
    const HRESULT configured =
        mRing.SetChannelGroups(frames > kMinimumRingFrames ? frames : kMinimumRingFrames, groupCount, groups, 1);
    // Leaves the layout id at kNoLayoutId, so SetBuffer refuses until a later Configure succeeds.
    if (FAILED(configured))
        return configured;
    mRing.Reset();

    // The id and the fields that go with it change under one hold of the lock, so Capture cannot
    // match the new layout with old settings.
    SpinLockGuard guard(mLock);
    mLayoutId = layout.LayoutId;
    const ULONG sourceGroups =
        layout.InputGroupCount < ChannelRing::kMaxLanes ? layout.InputGroupCount : ChannelRing::kMaxLanes;
    CopyChannelGroups(layout.InputGroups, mSourceSlots, sourceGroups);
    mSource.Count = sourceGroups;
    mFramesPerBuffer = frames;
    mFormat = format;
    mInterleaved = channels != 0;
    mChannels = count;
    mFirstChannel = firstChannel;
    mDropped = 0;
    mDiscarded = 0;
    return S_OK;
}

HRESULT WaveStream::SetBuffer(BYTE* const* buffers, ULONG frames)
{
    bool full;
    {
        SpinLockGuard guard(mLock);
        // Refused before Configure has succeeded and while the current buffer is still filling, as
        // replacing it would lose its frames.
        if (mLayoutId == kNoLayoutId || mFilled < mFramesPerBuffer)
            return E_FAIL;
        mBuffers = buffers;
        // Zero keeps the configured size.
        if (frames)
            mFramesPerBuffer = frames;
        const ULONG held = mRing.Fill();
        const ULONG taken = held < mFramesPerBuffer ? held : mFramesPerBuffer;
        if (taken)
            mRing.Read(mBuffers, 0, taken, /*unchecked*/ false, /*silenceAfterRead*/ false);
        mFilled = taken;
        // Frames that were dropped are silence in the buffer, so that what follows keeps its
        // place in time.
        if (mRing.Fill() == 0)
        {
            // Silence follows only once the ring is empty, because the dropped frames came after
            // those it held. With a buffer of 256, 200 frames in the ring and 100 dropped, 200 are
            // read, 56 are silenced and 44 stay for the next buffer.
            const ULONG skipped = mDropped < mFramesPerBuffer - mFilled ? mDropped : mFramesPerBuffer - mFilled;
            if (skipped)
                mRing.SilenceOut(mBuffers, mFilled, skipped);
            mFilled += skipped;
            mDropped -= skipped;
        }
        full = mFilled >= mFramesPerBuffer;
    }
    // The ring alone can fill the buffer, so the owner may be called back before SetBuffer
    // returns.
    if (full)
        mOwner->BufferFull(this);
    return S_OK;
}

HRESULT WaveStream::Capture(ULONG frames, const BYTE* const* groupBuffers, ULONG layoutId)
{
    bool full = false;
    bool overflow = false;
    {
        SpinLockGuard guard(mLock);
        if (layoutId != mLayoutId || !mBuffers || !mRunning || !groupBuffers)
            return E_FAIL;
        if (mChannels && ActiveChannelTotal(mSource) == 0)
            return S_FALSE;

        ULONG direct = 0;
        if (mFilled < mFramesPerBuffer)
        {
            // With 240 of 256 frames filled and 48 arriving, 16 complete the buffer and 32 go to
            // the ring, read from source frame 16 on.
            direct = frames < mFramesPerBuffer - mFilled ? frames : mFramesPerBuffer - mFilled;
            if (mChannels)
                ConvertGroupChannels(direct, mChannels, /*mix*/ false, /*runsOnly*/ true, mSource, groupBuffers,
                                     mFirstChannel, 0, mRing.Groups(), mBuffers, 0, mFilled, nullptr);
            mFilled += direct;
            full = mFilled == mFramesPerBuffer;
        }
        ULONG rest = frames - direct;
        if (rest && mChannels)
        {
            // The ring keeps the earlier frames and the newest are lost: with 32 to store and room
            // for 20, 12 are added to mDropped.
            const ULONG free = mRing.FreeSpace(ChannelRing::kAtWriteIndex);
            if (free < rest)
            {
                overflow = true;
                mDropped += rest - free;
                rest = free;
            }
            if (rest)
                mRing.WriteGroups(rest, /*mix*/ false, 0, mSource, groupBuffers, mFirstChannel, mChannels, direct);
        }
    }
    if (overflow)
        mOwner->Notify(this, kNotifyCaptureOverflow);
    if (full)
        mOwner->BufferFull(this);
    return S_OK;
}

ULONG WaveStream::FramesLeftInBuffer()
{
    SpinLockGuard guard(mLock);
    return mFilled < mFramesPerBuffer ? mFramesPerBuffer - mFilled : 0;
}

bool WaveStream::BufferIncomplete()
{
    SpinLockGuard guard(mLock);
    return mFilled < mFramesPerBuffer;
}

ULONG WaveStream::FreeSpace()
{
    SpinLockGuard guard(mLock);
    return mRing.FreeSpace(ChannelRing::kAtWriteIndex);
}

ULONG WaveStream::Available()
{
    SpinLockGuard guard(mLock);
    // Dropped frames count as available, since SetBuffer hands them over as silence.
    return mRing.Fill() + mDropped;
}

ULONG WaveStream::FramesSinceBufferEnd()
{
    SpinLockGuard guard(mLock);
    // A full buffer adds nothing: its end is the point counted from.
    return (mFilled < mFramesPerBuffer ? mFilled : 0) + mRing.Fill() + mDropped;
}

ULONG WaveStream::TakeDiscarded()
{
    SpinLockGuard guard(mLock);
    // Reading clears the sum, so each discarded frame is reported once.
    const ULONG discarded = mDiscarded;
    mDiscarded = 0;
    return discarded;
}

// The caller holds mLock. A partly filled buffer stays in place and fills from its start again; a
// full one is left alone. Everything given up is added to mDiscarded: 100 frames in the buffer, 0
// in the ring and 20 dropped add 120.
void WaveStream::RestartBufferLocked()
{
    ULONG discarded = mRing.Fill() + mDropped;
    if (mFilled < mFramesPerBuffer)
    {
        discarded += mFilled;
        mFilled = 0;
    }
    mRing.Reset();
    mDropped = 0;
    mDiscarded += discarded;
}

void WaveStream::SetRunningLocked(bool run)
{
    mRunning = run;
    // A start changes nothing else, so a buffer set beforehand is kept.
    if (run)
        return;
    // Lets SetBuffer accept a buffer again, even if the last one was only partly filled.
    mFilled = kNoBuffer;
    mRing.Reset();
    mDropped = 0;
    mDiscarded = 0;
    mBroken = false;
    mPosition = -1;
}

LONG WaveStream::FramesNeeded()
{
    SpinLockGuard guard(mLock);
    // With the buffer full, the next one is already collecting in the ring: 192 of 256 frames held
    // leave 64. Holding 300 gives -44, which is why the subtraction is signed, and the answer
    // becomes 1.
    const LONG need = mFilled < mFramesPerBuffer
                          ? static_cast<LONG>(mFramesPerBuffer - mFilled)
                          : static_cast<LONG>(mFramesPerBuffer) - static_cast<LONG>(mRing.Fill() + mDropped);
    return need > 1 ? need : 1;
}

HRESULT NotifyingWaveStream::Deliver(const BYTE* const* sources)
{
    if (!mTarget || !TryBusy())
        return E_FAIL;
    // Asked before the lock is taken, because the target passes the call on to the engine.
    const ULONG extraOffset = mTarget->ExtraOffset();
    LONG position;
    ULONG frames;
    SampleFormat format;
    ULONG channels;
    ULONG firstChannel;
    {
        SpinLockGuard guard(mLock);
        // Checked with the busy flag held: a stop has to wait for that flag, so the stream cannot
        // be stopped between here and the release.
        if (!mRunning)
        {
            ReleaseBusy();
            return E_FAIL;
        }
        position = WritePositionLocked(extraOffset);
        frames = mFramesPerBuffer;
        format = mFormat;
        channels = mInterleaved ? mChannels : 0;
        firstChannel = mFirstChannel;
    }
    const HRESULT result = mTarget->WriteClientFrames(&position, sources, frames, format, channels, firstChannel);
    {
        SpinLockGuard guard(mLock);
        mPosition = position;
    }
    ReleaseBusy();
    // Any failure code counts, E_PENDING included, as it is negative too.
    if (result < 0)
        mOwner->Notify(this, kNotifyLateBuffer);
    return result;
}
