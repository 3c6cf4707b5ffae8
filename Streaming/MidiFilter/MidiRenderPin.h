#pragma once
// The MIDI render pin: every event of the program's frames goes to the pin's output port, in
// order, due at the frame's presentation time plus its delta (in the MIDI format the delta
// counts from the event before it in the frame). A frame stays held by a clone per
// write until the port has sent what the write left in the frame's memory (system-exclusive
// data is never copied), so that the program gets its buffer back only once it is free.
#include "Streaming/Midi/MidiPort.h"
#include "Streaming/MidiFilter/MidiPin.h"

class MidiRenderPin final : public MidiPin, private IMidiOutPortOwner
{
public:
    MidiRenderPin(PKSPIN pin, FilterInstance* filter, DeviceContext* device, ULONG portIndex, MidiFormatKind format);

    NTSTATUS Process() override;
    NTSTATUS SetDeviceState(KSSTATE to, KSSTATE from) override;

private:
    bool HasPort() const override { return mPort != nullptr; }

    // IMidiOutPortOwner, from the MIDI engine at up to DISPATCH_LEVEL.
    void WriteDone(MidiOutPort* port, const UCHAR* writeId) override;
    void LayoutChanged(MidiOutPort* port, ULONG layoutId) override;

    // Hands one event to the port with a clone of its frame, which the write keeps until
    // WriteDone when the port holds on to its bytes. STATUS_PENDING when the port refused it.
    NTSTATUS Send(PKSSTREAM_POINTER edge, const MidiRenderEvent& event);

    MidiOutPort* mPort = nullptr;
    ULONGLONG mLastEventTime = 0; // of the event sent last from the frame at the leading edge
};
