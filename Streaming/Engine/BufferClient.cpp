/*
 * Keeps one playback client's format, buffer, ring position and discontinuity flag consistent
 * under mLock; the format is fixed while it runs, the buffer while one is submitted.
 */
#include "Streaming/Engine/BufferClient.h"

#include "Streaming/Common/SpinLockGuard.h"

HRESULT BufferClient::Configure(const StreamLayout& layout, ULONG frames, ULONG bytesPerSample, ULONG channels,
                                ULONG firstRow)
{
    if (bytesPerSample < 2 || bytesPerSample > 4)
        return E_INVALIDARG;
    SpinLockGuard guard(mLock);
    if (mRunning || frames > layout.MaximumBufferFrames)
        return E_FAIL;
    mLayoutId = layout.LayoutId;
    mFramesPerBuffer = frames;
    mFormat = LittleEndianSampleFormat(bytesPerSample);
    // With 8 playback channels, `channels` 0 gives 8 separate buffers, while 2 gives one
    // interleaved buffer of 2.
    mInterleaved = channels != 0;
    mChannels = channels ? channels : layout.PlaybackChannels;
    mFirstChannel = firstRow;
    return S_OK;
}

HRESULT BufferClient::SetBuffers(BYTE* const* buffers, ULONG frames)
{
    SpinLockGuard guard(mLock);
    if (mActive)
        return E_FAIL;
    mBuffers = buffers;
    if (frames)
        mFramesPerBuffer = frames;
    return S_OK;
}

void BufferClient::Reset()
{
    SpinLockGuard guard(mLock);
    mPosition = -1;
    mFramesLeft = 0;
}

void BufferClient::SetFirstRow(ULONG row)
{
    SpinLockGuard guard(mLock);
    mFirstChannel = row;
}

bool BufferClient::TakeDiscontinuity()
{
    SpinLockGuard guard(mLock);
    // Reading and clearing under one lock hold keeps a flag set in between from being lost.
    const bool discontinuity = mDiscontinuity;
    mDiscontinuity = false;
    return discontinuity;
}
