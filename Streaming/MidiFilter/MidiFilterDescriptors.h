#pragma once
// The shape of a MIDI filter by kind: categories, synthesizer nodes, connections and pins
// with their data ranges, and the data intersection of its streaming pins.
#include "Platform/Ks/Ks.h"
#include "Streaming/MidiFilter/MidiFilterPlan.h"

struct MidiFilterShape
{
    ULONG CategoryCount;
    const GUID* Categories;
    ULONG NodeCount;
    const KSNODE_DESCRIPTOR* Nodes;
    ULONG ConnectionCount;
    const KSTOPOLOGY_CONNECTION* Connections;
    ULONG PinCount;
    const KSPIN_DESCRIPTOR_EX* const* Pins; // templates, copied into each factory
};

const MidiFilterShape& MidiFilterShapeOf(MidiFilterKind kind);
// The filter descriptor every MIDI factory starts from; its pins and shape are the factory's.
extern const KSFILTER_DESCRIPTOR MidiFilterDescriptorTemplate;

// The format a MIDI streaming pin takes for a caller's range: the range's head as a plain
// format. STATUS_INVALID_PARAMETER for a range that is neither music nor free of a specifier.
NTSTATUS MidiIntersect(PVOID context, PIRP irp, KSP_PIN* pin, PKSDATARANGE callerRange, PKSDATARANGE descriptorRange,
                       ULONG dataBufferSize, PVOID data, ULONG* dataSize);
