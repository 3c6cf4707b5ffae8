#pragma once
// A render streaming pin: its KS frames reach the device through a BufferClient of the stream
// hub, handed over a part at a time (at most the layout's hand-over size), straight from the
// frame's memory. A hand-over is pending until the hub has pulled it.
#include "Streaming/Engine/BufferClient.h"
#include "Streaming/WaveFilter/WavePin.h"

class RenderPin final : public WavePin, public IBufferClientOwner
{
public:
    RenderPin(PKSPIN pin, FilterInstance* filter, DeviceContext* device, ULONG firstChannel, ULONG channelCount,
              bool spdifPin);

    NTSTATUS Process() override;
    NTSTATUS SetDeviceState(KSSTATE to, KSSTATE from) override;
    void SetFirstChannel(ULONG channel) override;

    // IBufferClientOwner.
    void BufferDone(BufferClient* client) override;
    HRESULT LayoutChanged(BufferClient* client, ULONG layoutId) override;
    void Notify(BufferClient* client, ULONG code) override;
    void StateChanged(ULONG state) override;

private:
    void ReleaseFrames() override;
    HRESULT Configure();
    // Hands the leading-edge frame over a part at a time while the hub takes the parts at
    // once; STATUS_PENDING while a hand-over waits for the hub.
    NTSTATUS Pump();
    // The pending hand-over was taken: the frame moves on by it.
    void FinishHandOver();
    void StopClient();

    BufferClient* mClient = nullptr;
    const bool mSpdifPin;
    BYTE* mSource[1] = {};
    ULONG mPendingBytes = 0; // handed over and not yet taken; under mStreamLock
    volatile LONG mPause = 0;
    volatile LONG mReconfigure = 0;
    bool mRunningSeen = false; // the client ran at the last pass
};
