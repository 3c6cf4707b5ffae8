/*
 * Runs the streaming cycle between the engine and its clients. Process enters once per engine
 * cycle, serves the buffer clients and then the wave streams under the list lock, and answers how
 * many frames may pass before the next service. Starts and stops share one running count, whose
 * changes become engine requests sent once the state lock is released. Playback data goes the
 * other way, through Transfer and WriteClientFrames into the engine's mixer, which works on a
 * position kept per object. A position of -1 means no place in the output ring: a served cycle
 * gives one, and stops and layout changes take it away.
 */
#include "Streaming/Engine/StreamHub.h"

#include "Streaming/Common/DriverMemory.h"
#include "Streaming/Common/PoolObject.h"
#include "Streaming/Common/SpinLockGuard.h"
#include "Streaming/Engine/AudioEngine.h"

// Being noexcept, this may return null, and the new-expression then skips the constructor instead
// of running it on null.
void* StreamHub::operator new(size_t size) noexcept
{
    return AllocateDriverMemory(size);
}

void StreamHub::operator delete(void* block) noexcept
{
    FreeDriverMemory(block);
}

StreamHub::StreamHub(AudioEngine* engine) : mEngine(engine)
{
    KeInitializeSpinLock(&mListLock);
    KeInitializeSpinLock(&mStateLock);
    KeInitializeSpinLock(&mLayoutLock);
    mEngine->GetLayout(&mLayout);
    // Comes last: from here on the engine can call into the hub, and those calls need the locks
    // and the layout copy set up above.
    mEngine->SetClient(this);
}

StreamHub::~StreamHub()
{
    mEngine->SetClient(nullptr);
}

void StreamHub::SetEventSink(IStreamEvents* listener)
{
    // The release store pairs with the acquire loads in RateChanged and StateChanged, so a
    // callback that sees the new listener also sees everything written to it beforehand. Null
    // turns the events off.
    __atomic_store_n(&mListener, listener, __ATOMIC_RELEASE);
}

void StreamHub::GetLayout(StreamLayout* layout)
{
    // The whole structure is copied under the lock, so a FormatChanged running at the same time
    // cannot leave the caller with parts of two layouts.
    SpinLockGuard guard(mLayoutLock);
    *layout = mLayout;
}

ULONG StreamHub::LayoutId()
{
    SpinLockGuard guard(mLayoutLock);
    return mLayout.LayoutId;
}

ULONG StreamHub::SetRate(ULONG* layoutId, ULONG rateIndex)
{
    if (RunningCount() != 0)
    {
        // Needed only to call GetRate; the caller gets the rate itself as the return value and the
        // layout through layoutId.
        ULONG currentIndex;
        return mEngine->GetRate(layoutId, &currentIndex);
    }
    return mEngine->SetRate(layoutId, rateIndex);
}

ULONG StreamHub::RunningCount()
{
    // Read without the state lock, so the value is a snapshot that can change right after the
    // call.
    return static_cast<ULONG>(ReadAcquire(&mRunningCount));
}

bool StreamHub::IsStreaming()
{
    return RunningCount() != 0;
}

template <class Object>
void StreamHub::Link(Object** head, Object* object)
{
    SpinLockGuard list(mListLock);
    object->mNext = *head;
    *head = object;
}

template <class Object>
void StreamHub::Unlink(Object** head, Object* object)
{
    // Waits for a walk of the lists to end, so once this returns no walk still holds the object.
    // An owner callback already runs inside such a walk, and kernel spin locks are not recursive,
    // so calling this from one would hang.
    SpinLockGuard list(mListLock);
    // `link` is the address of the pointer that leads to the object, so the head needs no case of
    // its own: removing B from A, B, C writes C into A's mNext. An object that is not in the list
    // changes nothing.
    for (Object** link = head; *link; link = &(*link)->mNext)
        if (*link == object)
        {
            *link = object->mNext;
            return;
        }
}

WaveStream* StreamHub::CreateWaveStream(IWaveStreamOwner* owner)
{
    WaveStream* stream = PoolNew<WaveStream>(DriverPoolTag, owner);
    if (stream)
        Link(&mWaveStreams, stream);
    return stream;
}

NotifyingWaveStream* StreamHub::CreateNotifyingWaveStream(IWaveStreamOwner* owner)
{
    NotifyingWaveStream* stream = PoolNew<NotifyingWaveStream>(DriverPoolTag, owner, static_cast<IMixerInput*>(this));
    // WaveStream is named because the head and the new pointer would otherwise deduce two
    // different types.
    if (stream)
        Link<WaveStream>(&mWaveStreams, stream);
    return stream;
}

BufferClient* StreamHub::CreateBufferClient(IBufferClientOwner* owner)
{
    BufferClient* client = PoolNew<BufferClient>(DriverPoolTag, owner);
    if (client)
        Link(&mBufferClients, client);
    return client;
}

void StreamHub::DestroyWaveStream(WaveStream* stream)
{
    // Stopping first gives back this stream's share of the running count and makes later
    // deliveries fail at their mRunning check. Unlinking then shuts out the cycle, and the wait
    // outlasts a delivery that had passed the check. The busy flag is not released again, since
    // the object is freed.
    SetStreamRunning(stream, /*run*/ false);
    Unlink(&mWaveStreams, stream);
    stream->WaitBusy(); // a delivery still under way
    PoolDelete(stream, DriverPoolTag);
}

void StreamHub::DestroyBufferClient(BufferClient* client)
{
    // The same order as for wave streams: after the stop a new Transfer gives up at its mRunning
    // check, so only one already under way is left to wait for.
    StopBufferClient(client);
    Unlink(&mBufferClients, client);
    client->WaitBusy(); // a transfer still under way
    PoolDelete(client, DriverPoolTag);
}

// The caller must hold the state lock and call this only when an object's mRunning really changes,
// or the count drifts. Starting two streams and stopping both gives requests 1, 2, none, 0; two
// buffer clients, which pass false for further starts, give 1, none, none, 0.
ULONG StreamHub::CountRunning(bool run, bool furtherStartRequests)
{
    if (run)
    {
        const LONG count = InterlockedIncrement(&mRunningCount);
        return count == 1 ? 1 : furtherStartRequests ? 2 : kNoRequest;
    }
    return InterlockedDecrement(&mRunningCount) == 0 ? 0 : kNoRequest;
}

void StreamHub::Request(ULONG mode)
{
    // Callers have released the state lock and the object's lock by now, but the list lock may
    // still be held when Transfer gets here from a cycle.
    if (mode != kNoRequest)
        mEngine->RequestState(mode);
}

HRESULT StreamHub::SetStreamRunning(WaveStream* stream, bool run)
{
    if (run)
    {
        StreamLayout layout;
        GetLayout(&layout);
        ULONG layoutId;
        ULONG rateIndex;
        mEngine->GetRate(&layoutId, &rateIndex);
        // Without a table, or with a rate index beyond it, the minimum is 0 and every size passes.
        // With a minimum of 64, a stream of 48 frames is refused. Stopping skips this check, so it
        // cannot fail on size.
        const ULONG minimum =
            layout.MinimumBufferFrames && rateIndex < layout.RateCount ? layout.MinimumBufferFrames[rateIndex] : 0;
        SpinLockGuard guard(stream->mLock);
        if (stream->mFramesPerBuffer < minimum)
            return E_FAIL;
    }

    // Must come before the locks: a delivery under way needs the stream's lock to finish, so
    // waiting while holding it would deadlock. Holding the flag also keeps that delivery from
    // writing its position back over the one a stop resets.
    stream->WaitBusy();
    HRESULT result = S_OK;
    ULONG request = kNoRequest;
    {
        SpinLockGuard state(mStateLock);
        SpinLockGuard guard(stream->mLock);
        if (stream->mRunning == run)
            result = S_FALSE;
        else
        {
            stream->SetRunningLocked(run);
            // Counted under the same locks as the change of mRunning, so two threads starting the
            // same stream add only one to the count.
            request = CountRunning(run, /*furtherStartRequests*/ true);
        }
    }
    stream->ReleaseBusy();
    Request(request);
    return result;
}

HRESULT StreamHub::SubmitBufferClient(BufferClient* client)
{
    client->WaitBusy();
    bool submitted = false;
    ULONG request = kNoRequest;
    LONG framesLeft = 0;
    {
        SpinLockGuard state(mStateLock);
        SpinLockGuard guard(client->mLock);
        // mActive means an earlier buffer is still waiting to be pulled. A client that runs
        // without one, between two buffers, is neither refused nor counted again.
        if (client->mActive)
            submitted = true;
        else if (!client->mRunning)
        {
            client->mPosition = -1;
            client->mRunning = true;
            request = CountRunning(/*run*/ true, /*furtherStartRequests*/ false);
        }
        // After StopBufferClient this is 0, so the first buffer after a stop goes straight to
        // Transfer. With 100 frames left, the buffer is only marked active and ServeBufferClients
        // pulls it once the countdown reaches 0 or less.
        framesLeft = client->mFramesLeft;
    }
    client->ReleaseBusy();
    if (submitted)
        return E_FAIL;
    Request(request);

    // A client that is due is pulled now; its owner learns the outcome from the result.
    HRESULT result = E_PENDING;
    if (framesLeft < 1)
    {
        // Not looked at here: the result already tells the caller whether the buffer is done with,
        // and BufferDone belongs to the cycle.
        bool pulled;
        result = Transfer(client, &pulled);
    }
    if (result == E_PENDING)
    {
        SpinLockGuard guard(client->mLock);
        client->mActive = true; // the next cycle that needs it pulls it
    }
    return result;
}

HRESULT StreamHub::StopBufferClient(BufferClient* client)
{
    // Waits out a Transfer, which would otherwise write its position and frame count back over the
    // values cleared below.
    client->WaitBusy();
    bool wasRunning;
    ULONG request = kNoRequest;
    {
        SpinLockGuard state(mStateLock);
        SpinLockGuard guard(client->mLock);
        wasRunning = client->mRunning;
        client->mActive = false;
        client->mFramesLeft = 0;
        client->mRunning = false;
        client->mPosition = -1;
        // The fields are cleared in either case, but only a client that was running gives up its
        // share of the count.
        if (wasRunning)
            request = CountRunning(/*run*/ false, /*furtherStartRequests*/ false);
    }
    client->ReleaseBusy();
    Request(request);
    return wasRunning ? S_OK : S_FALSE;
}

HRESULT StreamHub::AdvancePosition(ClientState* state, ULONG frames)
{
    LONG position;
    {
        SpinLockGuard guard(state->mLock);
        position = state->mPosition;
    }
    if (position < 0)
        return E_FAIL;
    // The lock is dropped around the engine call, so the position may change meanwhile. The moved
    // value is stored only if the old one still stands; otherwise a new place or a reset to -1
    // wins, and the call still returns S_OK.
    const LONG moved = static_cast<LONG>(mEngine->WrapPosition(static_cast<ULONG>(position), frames));
    SpinLockGuard guard(state->mLock);
    if (state->mPosition == position) // not placed anew meanwhile
        state->mPosition = moved;
    return S_OK;
}

HRESULT StreamHub::Transfer(BufferClient* client, bool* pulled)
{
    *pulled = false;
    // Tries instead of waiting, because a cycle calls this with the list lock held.
    if (!client->TryBusy())
        return E_FAIL;
    ULONG layoutId;
    LONG position;
    BYTE* const* buffers;
    ULONG frames;
    SampleFormat format;
    ULONG channels;
    ULONG firstRow;
    {
        // Everything the mixer needs is copied out here, so the client's lock is free during the
        // engine call while the busy flag holds off a stop.
        SpinLockGuard guard(client->mLock);
        if (!client->mRunning)
        {
            client->ReleaseBusy();
            return E_FAIL;
        }
        layoutId = client->mLayoutId;
        position = client->WritePositionLocked(mEngine->ExtraOffset());
        buffers = client->mBuffers;
        frames = client->mFramesPerBuffer;
        format = client->mFormat;
        // Zero channels tells the mixer that the data is not interleaved.
        channels = client->mInterleaved ? client->mChannels : 0;
        firstRow = client->mFirstChannel;
    }
    const HRESULT result = mEngine->MixClientFrames(layoutId, &position, buffers, frames, format, channels, firstRow);
    {
        SpinLockGuard guard(client->mLock);
        // Stored whatever the result. With E_PENDING the countdown and mActive stay as they are,
        // so a submitted buffer remains submitted.
        client->mPosition = position;
        if (result != E_PENDING)
        {
            // Pulled, or dropped when too late: either way the buffer is done with.
            client->mFramesLeft += static_cast<LONG>(frames);
            client->mActive = false;
        }
    }
    client->ReleaseBusy();
    if (result == E_PENDING)
    {
        Request(2); // the client has no place in the ring yet: streams must run to give it one
        return result;
    }
    *pulled = true;
    // In a cycle the owner hears of a late buffer twice: this notice, then BufferDone, since the
    // buffer counts as pulled.
    if (result == AudioEngine::kMixTooLate)
        client->mOwner->Notify(client, kNotifyLateBuffer);
    return result;
}

void StreamHub::FormatChanged(const StreamLayout& layout)
{
    {
        // Stored before the owners are told, so one that asks for the layout from its callback
        // gets the new one. The lock is released first for the same reason.
        SpinLockGuard guard(mLayoutLock);
        mLayout = layout;
    }
    SpinLockGuard list(mListLock);
    for (BufferClient* client = mBufferClients; client; client = client->mNext)
    {
        bool moved = false;
        {
            SpinLockGuard guard(client->mLock);
            // Stopped clients are passed over without a call. A running one loses its place but
            // stays running and counted.
            if (client->mRunning && client->mLayoutId != layout.LayoutId)
            {
                client->mPosition = -1;
                client->mFramesLeft = 0;
                moved = true;
            }
        }
        // Called without the client's lock, so the owner may use methods that take it; the list
        // lock is still held.
        if (moved)
            client->mOwner->LayoutChanged(client, layout.LayoutId);
    }
    for (WaveStream* stream = mWaveStreams; stream; stream = stream->mNext)
    {
        bool moved = false;
        {
            SpinLockGuard guard(stream->mLock);
            if (stream->mRunning && stream->mLayoutId != layout.LayoutId)
            {
                stream->mPosition = -1;
                moved = true;
            }
        }
        if (moved)
            stream->mOwner->LayoutChanged(stream, layout.LayoutId);
    }
}

LONG StreamHub::Process(ULONG layoutId, const BYTE* const* groupBuffers, ULONG frames, ULONG position, ULONG flags)
{
    // -1 means not served: nothing runs, or the cycle belongs to another layout than the hub's
    // copy.
    if (!IsStreaming() || layoutId != LayoutId())
        return -1;
    // At most one second of frames until the next service.
    ULONG engineLayoutId;
    ULONG rateIndex;
    LONG result = static_cast<LONG>(mEngine->GetRate(&engineLayoutId, &rateIndex));
    SpinLockGuard list(mListLock);
    // The answer is passed along and only lowered: at 48000 Hz it starts at 48000, a client with
    // 156 frames left makes it 156, and a stream needing 64 makes it 64.
    result = ServeBufferClients(frames, position, flags, layoutId, result);
    return ServeWaveStreams(groupBuffers, frames, position, flags, layoutId, result);
}

LONG StreamHub::ServeBufferClients(ULONG frames, ULONG position, ULONG flags, ULONG layoutId, LONG result)
{
    for (BufferClient* client = mBufferClients; client; client = client->mNext)
    {
        bool moved = false;
        bool due = false;
        {
            SpinLockGuard guard(client->mLock);
            if (!client->mRunning)
                continue;
            // Counts down even with no buffer submitted. Transfer adds a buffer's length instead
            // of setting it, so an overshoot carries over: 256 frames in cycles of 100 go 156, 56,
            // -44, and the next buffer brings it to 212.
            client->mFramesLeft -= static_cast<LONG>(frames);
            if (client->mLayoutId != layoutId)
            {
                client->mPosition = -1;
                client->mFramesLeft = 0;
                moved = true;
            }
            else if (flags & kCycleDiscontinuity)
                client->mDiscontinuity = true; // its owner restarts it
            else if (!client->mActive)
                continue;
            else if (client->mPosition < 0)
            {
                client->PlaceLocked(static_cast<LONG>(position), mEngine->ExtraOffset());
                client->mFramesLeft = 0;
                // No answer below can be lower than 1, so this asks for the earliest possible
                // service after a client has just been placed.
                result = 1;
                due = true;
            }
            else if (client->mFramesLeft > 0)
                result = client->mFramesLeft < result ? client->mFramesLeft : result;
            else
                due = true;
        }
        if (moved)
            client->mOwner->LayoutChanged(client, layoutId);
        bool pulled = false;
        // Runs after the client's lock is released, since Transfer takes it itself. If it fails or
        // stays pending, `pulled` is false and the owner gets no BufferDone.
        if (due)
            Transfer(client, &pulled);
        if (pulled)
            client->mOwner->BufferDone(client);
    }
    return result;
}

LONG StreamHub::ServeWaveStreams(const BYTE* const* groupBuffers, ULONG frames, ULONG position, ULONG flags,
                                 ULONG layoutId, LONG result)
{
    for (WaveStream* stream = mWaveStreams; stream; stream = stream->mNext)
    {
        bool moved = false;
        bool placed = false;
        // What the owner will hear of this cycle: normally its flags, nothing at a first placing,
        // and a discontinuity added after a break even if the cycle carries none.
        ULONG told = flags;
        {
            SpinLockGuard guard(stream->mLock);
            if (!stream->mRunning)
                continue;
            if (stream->mLayoutId != layoutId)
            {
                stream->mPosition = -1;
                moved = true;
            }
            else if (stream->mNotifying && (stream->mPosition < 0 || (flags & kCycleDiscontinuity)))
            {
                // Placed now, as at its start: its playback starts from here with the next
                // cycle. After a break in the device's frames (its place went with the engine's
                // streams, or the cycle says so) the ring it wrote into is gone, and the buffer it
                // captures into starts again with the next cycle's frames, so that its periods
                // are timed from here as they were from its start. A stream not placed yet has
                // no break of its own to be told.
                if (stream->mPosition >= 0 || stream->mBroken)
                {
                    stream->RestartBufferLocked();
                    told |= kCycleDiscontinuity;
                }
                else
                    told = 0;
                stream->mBroken = false;
                stream->PlaceLocked(static_cast<LONG>(position), mEngine->ExtraOffset());
                placed = true;
            }
        }
        if (moved)
        {
            stream->mOwner->LayoutChanged(stream, layoutId);
            // Buffers and ring were set up for another layout, so this cycle's frames are not
            // captured.
            continue;
        }
        if (told)
            stream->mOwner->Notify(stream, told);
        if (placed)
            continue;
        // The result is ignored: a stream without a buffer just stores nothing. Asking for the
        // need afterwards counts in the frames stored by this call.
        stream->Capture(frames, groupBuffers, layoutId);
        const LONG need = stream->FramesNeeded();
        result = need < result ? need : result;
    }
    return result;
}

void StreamHub::RateChanged(ULONG layoutId, ULONG rate)
{
    // Loaded once, so the null check and the call use the same pointer even if the sink is
    // replaced in between.
    IStreamEvents* listener = __atomic_load_n(&mListener, __ATOMIC_ACQUIRE);
    if (listener)
        listener->OnStreamRateChanged(layoutId, rate);
}

void StreamHub::StateChanged(ULONG state)
{
    IStreamEvents* listener = __atomic_load_n(&mListener, __ATOMIC_ACQUIRE);
    // Told before the list lock is taken, so the sink runs with none of the hub's locks held.
    if (listener)
        listener->OnStreamStateChanged(state);
    SpinLockGuard list(mListLock);
    // The engine's streams stopped or start again: the output ring and its positions start
    // over, so a place in it is no place any more. Until the next served cycle places them
    // again, what the running streams deliver is mixed nowhere: put at its old place it would
    // come out where another period of theirs goes later.
    for (WaveStream* stream = mWaveStreams; stream; stream = stream->mNext)
    {
        SpinLockGuard guard(stream->mLock);
        if (stream->mNotifying && stream->mRunning && stream->mPosition >= 0)
        {
            stream->mPosition = -1;
            // Position -1 alone looks like a first start; this flag lets ServeWaveStreams tell a
            // break from it. Streams without a place are skipped above, so they are not told of a
            // break they never had.
            stream->mBroken = true;
        }
    }
    // Buffer clients keep their positions here, and their owners are told whether the client runs
    // or not.
    for (BufferClient* client = mBufferClients; client; client = client->mNext)
        client->mOwner->StateChanged(state);
}

HRESULT StreamHub::WriteClientFrames(LONG* position, const BYTE* const* sources, ULONG frames, SampleFormat format,
                                     ULONG channels, ULONG firstRow)
{
    // Takes the hub's current layout id, whereas Transfer passes the one its client was configured
    // with.
    return mEngine->MixClientFrames(LayoutId(), position, sources, frames, format, channels, firstRow);
}

ULONG StreamHub::ExtraOffset()
{
    return mEngine->ExtraOffset();
}
