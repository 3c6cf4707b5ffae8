#pragma once
// The streaming pins of the wave filters: each is a client of the stream hub with a stream
// object of its own, a WaveStream for a capture pin and a BufferClient for a render pin. The
// pin carries the KS state machine, the positions of its stream (KSAUDIO_POSITION) and the
// copy of its accepted format; its frames move in CapturePin and RenderPin.
#include "Platform/Base/KsAudioFormats.h"
#include "Streaming/Engine/StreamLayout.h"
#include "Streaming/WaveFilter/PinBase.h"

class AudioDeviceBase;
class StreamHub;

extern const KSPIN_DISPATCH CapturePinDispatch;
extern const KSPIN_DISPATCH RenderPinDispatch;
// KSPROPSETID_Audio KSPROPERTY_AUDIO_POSITION, GET and SET.
extern const KSAUTOMATION_TABLE WavePinAutomation;

class WavePin : public PinBase
{
public:
    static constexpr ULONG kTag = PoolTag("WvPn");
    // Notify code of a cycle that found the stream's input broken: a capture pin starts its
    // stream again.
    static constexpr ULONG kRestartCode = 0x100;

    virtual ~WavePin() = default;

    static WavePin* FromPin(PKSPIN pin) { return static_cast<WavePin*>(pin->Context); }

    // Whether the pin's stream object runs; read by the device's busy check at any IRQL.
    bool IsStreaming() const { return __atomic_load_n(&mStreaming, __ATOMIC_ACQUIRE) != 0; }
    // Copies the pin's connection format (after a change); STATUS_NO_MATCH when it has no
    // wave format to keep.
    NTSTATUS RenewFormat();
    // The first channel of the filter's group moved (an S/PDIF output filter's, on a layout
    // change).
    virtual void SetFirstChannel(ULONG channel) { mFirstChannel = channel; }

    void GetPosition(KSAUDIO_POSITION* position);
    void SetPosition(const KSAUDIO_POSITION& position);

    // KS dispatch.
    virtual NTSTATUS Process() = 0;
    virtual NTSTATUS SetDeviceState(KSSTATE to, KSSTATE from) = 0;
    // KS Reset, and the first step of the move to STOP: the frames go, the positions are 0.
    void Reset();
    // The pin leaves its filter. PASSIVE_LEVEL.
    virtual void Close();

protected:
    WavePin(PKSPIN pin, FilterInstance* filter, DeviceContext* device, ULONG firstChannel, ULONG channelCount,
            bool capture);

    // Stops the stream object and lets go of every frame the pin holds.
    virtual void ReleaseFrames() = 0;
    // Completes a clone, dropping what it had when the device has gone away.
    void CompleteClone(PKSSTREAM_POINTER clone, NTSTATUS status);
    void SetStreaming(bool streaming) { __atomic_store_n(&mStreaming, streaming ? 1 : 0, __ATOMIC_RELEASE); }
    AudioDeviceBase* Hardware() const;
    StreamHub* Hub() const;
    const WAVEFORMATEX* Format() const
    {
        return mFormatBytes ? reinterpret_cast<const WAVEFORMATEX*>(mFormat) : nullptr;
    }
    // Sets the device's rate to the layout rate nearest the format's, reading the hub's layout
    // into *layout: STATUS_UNSUCCESSFUL when another rate stays in force (a stream holds it).
    NTSTATUS TakeFormatRate(StreamLayout* layout);
    // Bytes of one sample of the format (its bits rounded up to bytes), 0 without a format.
    ULONG BytesPerSample() const;
    ULONG BlockAlign() const { return Format() ? Format()->nBlockAlign : 0; }
    // The status a clone that the pin lets go of completes with.
    NTSTATUS ReleaseStatus() const;
    // The reference clock's time for a completed frame, with its header flags.
    void Stamp(PKSSTREAM_HEADER header);
    void TakeClock();
    void ReleaseClock();

    const bool mCapture;
    ULONGLONG mPlayOffset = 0; // bytes; under mStreamLock
    ULONGLONG mWriteOffset = 0;
    LONGLONG mLastPositionTime = 0; // 100 ns
    PIKSREFERENCECLOCK mClock = nullptr;
    BYTE mFormat[sizeof(WAVEFORMATEXTENSIBLE)] = {};
    ULONG mFormatBytes = 0;
    StreamLayout mLayout = {};
    volatile ULONG mStatusFlags = 0;
    ULONG mFirstChannel;
    ULONG mChannelCount;
    ULONG mOsVersion = 0;

private:
    volatile ULONG mStreaming = 0;
};
