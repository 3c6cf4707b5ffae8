#pragma once
// The audio engine's one client: fans each USB cycle out to the wave streams (capture) and
// buffer clients (playback), and counts how many of them run, which is what starts and stops
// the USB streams. The device context owns it and hears of stream state and rate changes.
//
// Locks: the list lock (the two lists; held through a cycle's or a format change's walk,
// owner callbacks included), then the state lock (the running count), then an object's own
// lock. None is held while the hub calls into the engine, except the list lock during a
// cycle (the engine's cycle lock comes first, its main lock after). An object's busy flag is
// taken before the state lock.
#include "Streaming/Device/DeviceParts.h"
#include "Streaming/Engine/BufferClient.h"
#include "Streaming/Engine/EngineInterfaces.h"
#include "Streaming/Engine/WaveStream.h"

class AudioEngine;

class StreamHub final : public IStreamHub, public IEngineClient, public IMixerInput
{
public:
    // Zero-filled non-paged memory; a new-expression gives null when it runs out.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    // Registers with the engine, which outlives the hub. PASSIVE_LEVEL.
    explicit StreamHub(AudioEngine* engine);
    // Leaves the engine; every stream and client must have been destroyed.
    ~StreamHub() override;

    // IStreamHub: the device context's side.
    void SetEventSink(IStreamEvents* listener) override;
    void GetLayout(StreamLayout* layout) override;
    // While anything runs the rate stays; the engine's rate in force is answered.
    ULONG SetRate(ULONG* layoutId, ULONG rateIndex) override;
    ULONG RunningCount() override;

    // Streaming objects for the pins and control clients: created stopped, or null when
    // memory runs out. The owner is called back until the object is destroyed. Destroying
    // stops the object first. Not from an owner callback.
    WaveStream* CreateWaveStream(IWaveStreamOwner* owner);
    NotifyingWaveStream* CreateNotifyingWaveStream(IWaveStreamOwner* owner);
    BufferClient* CreateBufferClient(IBufferClientOwner* owner);
    void DestroyWaveStream(WaveStream* stream);
    void DestroyBufferClient(BufferClient* client);

    // 0, 1 when already in that state, E_FAIL when starting a stream whose buffers are
    // smaller than the layout allows at the current rate. The first object running starts
    // the USB streams, a further one asks for them again, the last one stopping stops them.
    HRESULT SetStreamRunning(WaveStream* stream, bool run);
    // Hands the client's buffer to the engine: at once when the client is due (the result
    // is then the mixing status and the owner gets no BufferDone), otherwise with the next
    // cycle that needs it (E_PENDING). E_FAIL while a buffer is still submitted.
    HRESULT SubmitBufferClient(BufferClient* client);
    // 0, or 1 when the client was not running.
    HRESULT StopBufferClient(BufferClient* client);
    // Moves a placed object's position on by `frames`; E_FAIL when it is not placed.
    HRESULT AdvancePosition(ClientState* state, ULONG frames);

    // IEngineClient.
    void FormatChanged(const StreamLayout& layout) override;
    LONG Process(ULONG layoutId, const BYTE* const* groupBuffers, ULONG frames, ULONG position, ULONG flags) override;
    void RateChanged(ULONG layoutId, ULONG rate) override;
    bool IsStreaming() override;
    void StateChanged(ULONG state) override;

    // IMixerInput: the engine's mixing in the hub's layout.
    HRESULT WriteClientFrames(LONG* position, const BYTE* const* sources, ULONG frames, SampleFormat format,
                              ULONG channels, ULONG firstRow) override;
    ULONG ExtraOffset() override;

private:
    static constexpr ULONG kNoRequest = 0xFFFFFFFF;

    ULONG LayoutId();
    // Pulls the client's buffer into the output ring. *pulled: the buffer is done with
    // (mixed, or dropped as too late). E_FAIL while busy or stopped.
    HRESULT Transfer(BufferClient* client, bool* pulled);
    // Counts a running-state change under the state lock; returns the engine request it
    // calls for (kNoRequest: none).
    ULONG CountRunning(bool run, bool furtherStartRequests);
    void Request(ULONG mode);
    LONG ServeBufferClients(ULONG frames, ULONG position, ULONG flags, ULONG layoutId, LONG result);
    LONG ServeWaveStreams(const BYTE* const* groupBuffers, ULONG frames, ULONG position, ULONG flags, ULONG layoutId,
                          LONG result);
    template <class Object>
    void Link(Object** head, Object* object);
    template <class Object>
    void Unlink(Object** head, Object* object);

    IStreamEvents* mListener = nullptr; // read and written atomically
    StreamLayout mLayout;               // under mLayoutLock
    AudioEngine* const mEngine;
    WaveStream* mWaveStreams = nullptr;     // newest first, under mListLock
    BufferClient* mBufferClients = nullptr; // newest first, under mListLock
    volatile LONG mRunningCount = 0;        // changed under mStateLock, read atomically
    KSPIN_LOCK mListLock;
    KSPIN_LOCK mStateLock;
    KSPIN_LOCK mLayoutLock;
};
