#pragma once
// The MIDI pipes of the device as the MIDI engine sees them: the USB control layer that
// owns the engine opens the bulk MIDI endpoints and runs the output pump.
//
// In the other direction the pipe owner calls the engine:
// - its MIDI IN completion calls MidiEngine::OnMidiIn once per received 4-byte USB-MIDI
//   event packet, with the cable as the port index and a time stamp in 100 ns units;
//   a negative answer means nobody listens, and the owner may close MIDI;
// - its output pump calls MidiEngine::NextOutPacket for each output port, with the time
//   up to which packets may go, and sends what comes back until the answer is negative,
//   the packet is kNoMidiPacket or the reported wait is not 0.
// Both run at DISPATCH_LEVEL.
#include "Streaming/Midi/MidiLayout.h"

class IMidiPipes
{
public:
    // The pipes are open or opening.
    virtual bool IsMidiOpen() = 0;
    // The output layout changed (port count, byte-rate limits); only while closed.
    virtual void SetMidiOutputLayout(const MidiLayout& layout) = 0;
    // Opens the pipes when closed; when open, the pump should look at the queues again.
    virtual void RequestMidi(ULONG value) = 0;

protected:
    ~IMidiPipes() = default;
};
