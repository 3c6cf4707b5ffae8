#pragma once
// The factory of one MIDI filter: which ports it serves, its filter descriptor built for its
// kind, and the KS filter factory that makes its filters. It lives in the KS factory's bag
// and is its context, from the device's start to its stop.
#include "Platform/Ks/Ks.h"
#include "Streaming/MidiFilter/MidiFilterPlan.h"

class DeviceContext;

class MidiFilterFactory
{
public:
    static constexpr ULONG kTag = PoolTag("MFCx");

    explicit MidiFilterFactory(const MidiFilterPlan& plan);
    virtual ~MidiFilterFactory();
    MidiFilterFactory(const MidiFilterFactory&) = delete;
    MidiFilterFactory& operator=(const MidiFilterFactory&) = delete;

    // The MIDI factory behind a KS factory, null for a factory of another kind of filter.
    static MidiFilterFactory* FromFactory(PKSFILTERFACTORY factory);
    static MidiFilterFactory* FromFilter(PKSFILTER filter);
    // Allocates the descriptor and its pin descriptors for the factory's kind.
    bool BuildDescriptor();

    PKSFILTERFACTORY Factory = nullptr;
    ULONG Enabled = 0;
    const LONG InputIndex;  // -1: none
    const LONG OutputIndex; // -1: none
    const MidiFilterKind Kind;
    KSFILTER_DESCRIPTOR* Descriptor = nullptr;
    KSPIN_DESCRIPTOR_EX* Pins = nullptr;
    ULONG PinCount = 0;
};

// Makes the factory of one planned filter for the layout, with its device interfaces on.
// PASSIVE_LEVEL, under the device mutex. E_FAIL when the factory cannot be made.
HRESULT CreateMidiFilterFactory(DeviceContext* device, const MidiLayout& layout, const MidiFilterPlan& plan);
// The MIDI filters of the MIDI port hub's current layout; factories kept over a stop serve
// again. PASSIVE_LEVEL, from the device's Start.
void CreateMidiFilters(DeviceContext* device);
