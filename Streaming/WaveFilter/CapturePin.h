#pragma once
// A capture streaming pin: the device's input reaches its KS frames through a WaveStream of
// the stream hub. Each capture goes straight into the oldest frame the pin holds when that
// frame has room for at least one period, and otherwise into the pin's holding buffer, whose
// frames are then copied into the frames in order.
#include "Streaming/Engine/WaveStream.h"
#include "Streaming/WaveFilter/WavePin.h"

class CapturePin final : public WavePin, public IWaveStreamOwner
{
public:
    static constexpr ULONG kHoldingTag = PoolTag("WfHb");
    // How often a running pin without frames asks for processing.
    static constexpr LONGLONG kIdlePollUnits = 20000; // 2 ms

    CapturePin(PKSPIN pin, FilterInstance* filter, DeviceContext* device, ULONG firstChannel, ULONG channelCount);
    ~CapturePin() override;

    NTSTATUS Process() override;
    NTSTATUS SetDeviceState(KSSTATE to, KSSTATE from) override;
    void Close() override;

    // IWaveStreamOwner.
    void BufferFull(WaveStream* stream) override;
    HRESULT LayoutChanged(WaveStream* stream, ULONG layoutId) override;
    void Notify(WaveStream* stream, ULONG code) override;

private:
    void ReleaseFrames() override;
    // Configures the stream for the layout in force and the pin's format, with a holding
    // buffer of two periods of that format.
    HRESULT Configure();
    void FreeHolding();
    // Under mStreamLock: a clone of the leading-edge frame, which moves on by its size; null
    // when no frame waits.
    PKSSTREAM_POINTER CloneLeadingEdge();
    // Under mStreamLock: completes the clone with what it holds.
    void CompleteFull(PKSSTREAM_POINTER clone);
    // Under mStreamLock: where the next capture goes (the oldest clone, else the holding
    // buffer); answers its frames.
    ULONG ChooseTarget();
    NTSTATUS StartStream();
    void StopStream();
    void ArmTimer(bool armed);
    static void TimerTick(PKDPC dpc, PVOID context, PVOID, PVOID);

    WaveStream* mStream = nullptr;
    BYTE* mHolding = nullptr;
    ULONG mHoldingBytes = 0;
    ULONG mHeldBytes = 0;       // captured frames waiting in the holding buffer; under mStreamLock
    ULONG mPeriod = 0;          // frames of each capture into the holding buffer
    ULONG mFrameBytes = 0;      // bytes of one frame of all channels
    BYTE* mTarget[1] = {};      // the buffer the capture in progress writes
    bool mTargetDirect = false; // into the oldest clone (else into the holding buffer)
    ULONG mTargetFrames = 0;
    volatile LONG mRestart = 0;
    volatile LONG mReconfigure = 0;
    KTIMER mTimer;
    KDPC mTimerDpc;
    bool mTimerArmed = false; // under mStreamLock
};
