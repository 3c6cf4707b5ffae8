#pragma once
// The properties of a MIDI filter: the synth clock on the filter and the synthesizer set on
// each of its synthesizer nodes. The device's synthesizers are external MIDI ports: one
// channel group, no voices or memory of their own, and their latency a fixed 4 ms.
#include "Platform/Ks/Ks.h"

extern const KSAUTOMATION_TABLE MidiFilterAutomation;
extern const KSAUTOMATION_TABLE SynthNodeAutomation;

// The performance counter in 100 ns units: the time of MIDI events and the synth clock.
ULONGLONG MidiNow();
