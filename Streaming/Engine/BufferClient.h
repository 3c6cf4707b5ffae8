#pragma once
// A playback source of the stream hub: it lends the engine one buffer at a time, and the hub
// pulls the whole buffer into the engine's output ring one buffer length ahead of the
// device. The wave render pins use it.
#include "Streaming/Engine/ClientState.h"

class BufferClient;

// Called by the stream hub at DISPATCH_LEVEL, with the hub's list lock held when the call
// comes from a cycle or a format change: the owner must not destroy streaming objects there.
class IBufferClientOwner
{
public:
    // The buffer was pulled into the output ring; the client may take the next one.
    virtual void BufferDone(BufferClient* client) = 0;
    // The layout changed under the running client: it writes nowhere until reconfigured.
    virtual HRESULT LayoutChanged(BufferClient* client, ULONG layoutId) = 0;
    virtual void Notify(BufferClient* client, ULONG code) = 0;
    virtual void StateChanged(ULONG state) = 0;

protected:
    ~IBufferClientOwner() = default;
};

class BufferClient : public ClientState
{
public:
    explicit BufferClient(IBufferClientOwner* owner) : mOwner(owner) {}

    // E_FAIL while running or for more frames than the layout's largest client buffer;
    // E_INVALIDARG for samples of other than 2 to 4 bytes. `channels` 0 means one
    // single-channel buffer per playback channel of the layout; otherwise one interleaved
    // buffer. `firstRow` is the first matrix row (playback channel) written.
    HRESULT Configure(const StreamLayout& layout, ULONG frames, ULONG bytesPerSample, ULONG channels, ULONG firstRow);
    // The next buffer (one address per group); `frames` 0 keeps the count. E_FAIL while a
    // buffer is submitted.
    HRESULT SetBuffers(BYTE* const* buffers, ULONG frames);
    // Gives up the client's place in the output ring; it is placed again on its next pull.
    void Reset();
    void SetFirstRow(ULONG row);
    // True once after a cycle reported a discontinuity to the running client.
    bool TakeDiscontinuity();

private:
    IBufferClientOwner* const mOwner;
    LONG mFramesLeft = 0;          // frames until the next pull is due
    BufferClient* mNext = nullptr; // the hub's list, under its list lock
    bool mActive = false;          // a buffer is submitted
    bool mDiscontinuity = false;

    friend class StreamHub;
};
