#pragma once
// What both MIDI streaming pins share: the KS pin with its filter and device, the KS state,
// the stream lock that guards the pin's clones and the state lock, the port index the pin
// serves and the frame format it speaks. The pins' KS dispatch is one table: creation picks
// the capture or render pin by the data flow, the rest calls the pin's own operations.
#include "Streaming/MidiFilter/MidiEventFormat.h"
#include "Streaming/WaveFilter/PinBase.h"

class MidiPortHub;

class MidiPin : public PinBase
{
public:
    static constexpr ULONG kTag = PoolTag("MPin");

    virtual ~MidiPin() = default;
    MidiPin(const MidiPin&) = delete;
    MidiPin& operator=(const MidiPin&) = delete;

    static MidiPin* FromPin(PKSPIN pin) { return static_cast<MidiPin*>(pin->Context); }
    bool IsCapture() const { return mPin->DataFlow == KSPIN_DATAFLOW_OUT; }
    // The pin has a port of `portIndex` open. Any IRQL, under the filter's pin lock.
    bool HoldsPort(ULONG portIndex) const { return HasPort() && mPortIndex == portIndex; }
    void SetFormat(MidiFormatKind format) { mFormat = format; }

    // KS dispatch: Process at DISPATCH_LEVEL, the state change at PASSIVE_LEVEL under the
    // filter's control mutex.
    virtual NTSTATUS Process() = 0;
    virtual NTSTATUS SetDeviceState(KSSTATE to, KSSTATE from) = 0;

protected:
    MidiPin(PKSPIN pin, FilterInstance* filter, DeviceContext* device, ULONG portIndex, MidiFormatKind format);

    virtual bool HasPort() const = 0;
    MidiPortHub* Hub() const;
    // The device is missing or past the started state: frames it leaves complete as not connected.
    bool IsDeviceGone() const;
    NTSTATUS AbandonStatus() const { return IsDeviceGone() ? STATUS_DEVICE_NOT_CONNECTED : STATUS_SUCCESS; }
    // Deletes every clone, each frame completing with `status` unless it failed already.
    // Under the stream lock.
    void DeleteClonesLocked(NTSTATUS status);

    const ULONG mPortIndex;
    MidiFormatKind mFormat;
};

// The dispatch of the MIDI and DirectMusic streaming pins.
extern const KSPIN_DISPATCH MidiPinDispatch;

// The format of a MIDI pin's connection; false for any other sub format.
bool MidiFormatOf(const KSDATAFORMAT& format, MidiFormatKind* kind);
