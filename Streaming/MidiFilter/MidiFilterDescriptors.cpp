/*
 * Holds the static tables that describe a MIDI filter to kernel streaming and picks them by filter
 * kind. Data ranges feed the pin descriptors, the pins are gathered into one list per kind, and
 * kShapes ties each list to its categories, nodes and connections. Connections name pins by their
 * position in those lists, so a list and its connection table have to change together.
 * MidiFilterShapeOf hands a shape to the factory, which lays it over a copy of
 * MidiFilterDescriptorTemplate, while MidiIntersect answers format queries for the streaming pins.
 */
#include "Streaming/MidiFilter/MidiFilterDescriptors.h"

#include "Platform/Base/KsSynth.h"
#include "Streaming/Device/ComponentId.h"
#include "Streaming/MidiFilter/MidiFilter.h"
#include "Streaming/MidiFilter/MidiPin.h"
#include "Streaming/MidiFilter/SynthProperties.h"
#include "Streaming/WaveFilter/SimpleAllocatorFraming.h"

#include <cstring>

namespace
{
// Marks a factory as a MIDI one: MidiFilterFactory::FromFactory compares this GUID before it casts
// the factory's context.
constexpr GUID kReference = {0x456DC892, 0x44B5, 0x4220, {0x9C, 0x43, 0x87, 0x69, 0x7C, 0x5A, 0x09, 0x7C}};
// The names Windows shows for the streaming pins.
constexpr GUID kRenderMidiName = {0x185FEDF8, 0x9905, 0x11D1, {0x95, 0xA9, 0x00, 0xC0, 0x4F, 0xB9, 0x25, 0xD3}};
constexpr GUID kRenderDirectMusicName = {0xA4DF0EB5, 0xBAC9, 0x11D2, {0xB7, 0xA8, 0x00, 0x60, 0x08, 0x33, 0x16, 0xC1}};
constexpr GUID kCaptureName = {0xB2EC0A7D, 0xBAC9, 0x11D2, {0xB7, 0xA8, 0x00, 0x60, 0x08, 0x33, 0x16, 0xC1}};
constexpr ULONG F = KSFILTER_NODE;
// KS calls the process routine at DISPATCH_LEVEL and in the run state only, so that routine must
// not wait or touch paged memory.
constexpr ULONG kStreamingPinFlags = KSPIN_FLAG_DISPATCH_LEVEL_PROCESSING | KSPIN_FLAG_PROCESS_IN_RUN_STATE_ONLY;
constexpr ULONG kStreamingInstances = 4;

KSDATARANGE_MUSIC MusicRange(const GUID& subFormat)
{
    // The last value is the channel mask, one bit for each of the sixteen MIDI channels.
    return {{sizeof(KSDATARANGE_MUSIC), 0, 0, 0, KSDATAFORMAT_TYPE_MUSIC, subFormat, KSDATAFORMAT_SPECIFIER_NONE},
            KSMUSIC_TECHNOLOGY_PORT,
            0,
            0,
            0xFFFF};
}

KSDATARANGE_MUSIC midiRange = MusicRange(KSDATAFORMAT_SUBTYPE_MIDI);
KSDATARANGE_MUSIC directMusicRange = MusicRange(KSDATAFORMAT_SUBTYPE_DIRECTMUSIC);
KSDATARANGE busRange = {sizeof(KSDATARANGE),        0, 0, 0, KSDATAFORMAT_TYPE_MUSIC, KSDATAFORMAT_SUBTYPE_MIDI_BUS,
                        KSDATAFORMAT_SPECIFIER_NONE};

const PKSDATARANGE kMidiRanges[] = {&midiRange.DataRange};
const PKSDATARANGE kDirectMusicRanges[] = {&directMusicRange.DataRange};
const PKSDATARANGE kCaptureRanges[] = {&midiRange.DataRange, &directMusicRange.DataRange};
const PKSDATARANGE kBusRanges[] = {&busRange};

const KSIDENTIFIER kInterfaces[] = {{KSINTERFACESETID_Standard, KSINTERFACE_STANDARD_STREAMING, 0}};
const KSIDENTIFIER kMediums[] = {{KSMEDIUMSETID_Standard, 0, 0}};

// A pin that clients open, at most kStreamingInstances (4) at a time on one filter and none
// required.
constexpr KSPIN_DESCRIPTOR_EX StreamingPin(KSPIN_DATAFLOW flow, ULONG rangeCount, const PKSDATARANGE* ranges,
                                           const GUID* name)
{
    return {&MidiPinDispatch,
            nullptr,
            {1, kInterfaces, 1, kMediums, rangeCount, ranges, flow, KSPIN_COMMUNICATION_SINK, &KSCATEGORY_AUDIO, name,
             0, nullptr},
            kStreamingPinFlags,
            kStreamingInstances,
            0,
            &SimpleAllocatorFraming,
            MidiIntersect};
}

// The filter's inner end, which no client can open: it has no dispatch, no communication and zero
// possible instances. It is there to give the connections a place to start or finish.
constexpr KSPIN_DESCRIPTOR_EX BridgePin(KSPIN_DATAFLOW flow)
{
    return {nullptr,
            nullptr,
            {1, kInterfaces, 1, kMediums, 1, kBusRanges, flow, KSPIN_COMMUNICATION_NONE, &KSCATEGORY_AUDIO, nullptr, 0,
             nullptr},
            0,
            0,
            0,
            nullptr,
            nullptr};
}

const KSPIN_DESCRIPTOR_EX kRenderMidiPin = StreamingPin(KSPIN_DATAFLOW_IN, 1, kMidiRanges, &kRenderMidiName);
const KSPIN_DESCRIPTOR_EX kRenderDirectMusicPin =
    StreamingPin(KSPIN_DATAFLOW_IN, 1, kDirectMusicRanges, &kRenderDirectMusicName);
const KSPIN_DESCRIPTOR_EX kCapturePin = StreamingPin(KSPIN_DATAFLOW_OUT, 2, kCaptureRanges, &kCaptureName);
const KSPIN_DESCRIPTOR_EX kBridgeOutPin = BridgePin(KSPIN_DATAFLOW_OUT);
const KSPIN_DESCRIPTOR_EX kBridgeInPin = BridgePin(KSPIN_DATAFLOW_IN);

// The position is the pin id: the bridge is 0 and the capture pin 1, as kInputConnections expects.
const KSPIN_DESCRIPTOR_EX* const kInputPins[] = {&kBridgeInPin, &kCapturePin};
const KSPIN_DESCRIPTOR_EX* const kOutputPins[] = {&kRenderMidiPin, &kRenderDirectMusicPin, &kBridgeOutPin};
const KSPIN_DESCRIPTOR_EX* const kBothPins[] = {&kRenderMidiPin, &kRenderDirectMusicPin, &kBridgeOutPin, &kBridgeInPin,
                                                &kCapturePin};

const GUID kInputCategories[] = {KSCATEGORY_AUDIO, KSCATEGORY_CAPTURE};
const GUID kOutputCategories[] = {KSCATEGORY_AUDIO, KSCATEGORY_RENDER};
const GUID kBothCategories[] = {KSCATEGORY_AUDIO, KSCATEGORY_CAPTURE, KSCATEGORY_RENDER};

// The shapes for one direction pass a count of 1 and so use the first entry alone; the shape for
// both has node 0 for render and node 1 for capture.
const KSNODE_DESCRIPTOR kSynthNodes[] = {{&SynthNodeAutomation, &KSNODETYPE_SYNTHESIZER, nullptr},
                                         {&SynthNodeAutomation, &KSNODETYPE_SYNTHESIZER, nullptr}};

// An entry reads from node, from pin, to node, to pin. Here bridge pin 0 leads into pin 1 of node
// 0, and pin 0 of that node leads to capture pin 1.
const KSTOPOLOGY_CONNECTION kInputConnections[] = {{F, 0, 0, 1}, {0, 0, F, 1}};
// Plain MIDI from pin 0 goes straight to bridge pin 2, while DirectMusic from pin 1 passes through
// node 0 to the same bridge.
const KSTOPOLOGY_CONNECTION kOutputConnections[] = {{F, 0, F, 2}, {F, 1, 0, 1}, {0, 0, F, 2}};
// The first three entries repeat the output table, so the render pins and their bridge must stay
// at 0 to 2; the last two run bridge pin 3 through node 1 to capture pin 4.
const KSTOPOLOGY_CONNECTION kBothConnections[] = {{F, 0, F, 2}, {F, 1, 0, 1}, {0, 0, F, 2}, {F, 3, 1, 1}, {1, 0, F, 4}};

template <class T, ULONG N>
constexpr ULONG CountOf(const T (&)[N])
{
    return N;
}

// Indexed by MidiFilterKind without a range check, so the order must stay input (0), output (1),
// both (2).
const MidiFilterShape kShapes[] = {
    {CountOf(kInputCategories), kInputCategories, 1, kSynthNodes, CountOf(kInputConnections), kInputConnections,
     CountOf(kInputPins), kInputPins},
    {CountOf(kOutputCategories), kOutputCategories, 1, kSynthNodes, CountOf(kOutputConnections), kOutputConnections,
     CountOf(kOutputPins), kOutputPins},
    {CountOf(kBothCategories), kBothCategories, 2, kSynthNodes, CountOf(kBothConnections), kBothConnections,
     CountOf(kBothPins), kBothPins},
};

// There is no filter-wide process routine, which leaves processing to the pins' own dispatch.
constexpr KSFILTER_DISPATCH kFilterDispatch = {MidiFilterCreate, MidiFilterClose, nullptr, nullptr};
}

const MidiFilterShape& MidiFilterShapeOf(MidiFilterKind kind)
{
    return kShapes[kind];
}

// BuildDescriptor fills in the counts and pointers left empty here. The two descriptor sizes stay
// as they are, since KS steps through the pin and node arrays by them.
const KSFILTER_DESCRIPTOR MidiFilterDescriptorTemplate = {&kFilterDispatch,
                                                          &MidiFilterAutomation,
                                                          KSFILTER_DESCRIPTOR_VERSION,
                                                          0,
                                                          &kReference,
                                                          0,
                                                          sizeof(KSPIN_DESCRIPTOR_EX),
                                                          nullptr,
                                                          0,
                                                          nullptr,
                                                          0,
                                                          sizeof(KSNODE_DESCRIPTOR),
                                                          nullptr,
                                                          0,
                                                          nullptr,
                                                          &TolvarComponentId};

NTSTATUS MidiIntersect(PVOID, PIRP, KSP_PIN*, PKSDATARANGE callerRange, PKSDATARANGE, ULONG dataBufferSize, PVOID data,
                       ULONG* dataSize)
{
    // Refused only when both tests fail: a range of another major format still passes if its
    // specifier is NONE.
    if (callerRange->Specifier != KSDATAFORMAT_SPECIFIER_NONE && callerRange->MajorFormat != KSDATAFORMAT_TYPE_MUSIC)
        return STATUS_INVALID_PARAMETER;
    *dataSize = sizeof(KSDATAFORMAT);
    // An empty buffer asks for the size alone, which is why dataSize is set before this test.
    if (dataBufferSize == 0)
        return STATUS_BUFFER_OVERFLOW;
    if (dataBufferSize < sizeof(KSDATAFORMAT))
        return STATUS_BUFFER_TOO_SMALL;
    KSDATAFORMAT format;
    std::memcpy(&format, callerRange, sizeof format);
    // The format is the range's head alone: its size says so, or no pin would take it.
    format.FormatSize = sizeof format;
    std::memcpy(data, &format, sizeof format);
    return STATUS_SUCCESS;
}
