/*
 * Answers kernel-streaming property requests for a MIDI filter and its synthesizer nodes. The two
 * automation tables lead through property sets and items to the handlers, and each item's minimum
 * sizes are checked before its handler runs, so the handlers read the request and write the data
 * without testing lengths. Get handlers finish in Answer, which copies the value and reports its
 * size. Both clock properties derive from MidiNow, and no handler keeps state between requests.
 */
#include "Streaming/MidiFilter/SynthProperties.h"

#include "Platform/Base/KsSynth.h"
#include "Streaming/Common/TimeBase.h"

#include <cstring>

namespace
{
constexpr GUID kOutSynthGuid = {0xD3F0CE1C, 0xFFFC, 0x11D1, {0x81, 0xB0, 0x00, 0x60, 0x08, 0x33, 0x16, 0xC1}};
constexpr GUID kInSynthGuid = {0xD3F0CE1D, 0xFFFC, 0x11D1, {0x81, 0xB0, 0x00, 0x60, 0x08, 0x33, 0x16, 0xC1}};
constexpr ULONGLONG kLatency = 40000; // 100 ns: 4 ms
// The type matters: Answer copies sizeof value bytes, which must match the ULONG in the channel
// group item's MinData.
constexpr ULONG kChannelGroups = 1;

ULONG NodeOf(PKSIDENTIFIER request)
{
    // The cast holds because each synth item's MinProperty covers at least a whole KSNODEPROPERTY.
    return reinterpret_cast<KSNODEPROPERTY*>(request)->NodeId;
}

template <class T>
NTSTATUS Answer(PIRP irp, PVOID data, const T& value)
{
    std::memcpy(data, &value, sizeof value);
    irp->IoStatus.Information = sizeof value;
    return STATUS_SUCCESS;
}

NTSTATUS GetCaps(PIRP irp, PKSIDENTIFIER request, PVOID data)
{
    SYNTH_CAPS caps = {};
    // Node 0 is the output synthesizer; any other node is described as the input.
    bool output = NodeOf(request) == 0;
    caps.Guid = output ? kOutSynthGuid : kInSynthGuid;
    caps.Flags = SYNTH_PC_EXTERNAL;
    caps.MaxChannelGroups = kChannelGroups;
    caps.MaxVoices = 0xFFFFFFFF;
    caps.MaxAudioChannels = 0xFFFFFFFF;
    const char* description = output ? "MIDI Out " : "MIDI In ";
    // The loop leaves out the terminating zero, which is there because caps starts zeroed.
    for (ULONG i = 0; description[i]; ++i)
        caps.Description[i] = static_cast<WCHAR>(description[i]);
    return Answer(irp, data, caps);
}

// The port takes what it is asked for except channel groups, of which it has one.
NTSTATUS GetPortParameters(PIRP irp, PKSIDENTIFIER request, PVOID data)
{
    SYNTH_PORTPARAMS params;
    std::memcpy(&params, reinterpret_cast<BYTE*>(request) + sizeof(KSNODEPROPERTY), sizeof params);
    // Must be read before ValidParams is masked and ChannelGroups overwritten below.
    bool asked = (params.ValidParams & SYNTH_PORTPARAMS_CHANNELGROUPS) != 0;
    bool refused = asked && params.ChannelGroups != kChannelGroups;
    params.ValidParams &= SYNTH_PORTPARAMS_CHANNELGROUPS;
    params.ChannelGroups = kChannelGroups;
    Answer(irp, data, params);
    // A request for 2 groups gets 1 back with STATUS_NOT_ALL_ASSIGNED, a success-class code, so
    // the parameters still reach the caller.
    return refused ? STATUS_NOT_ALL_ASSIGNED : STATUS_SUCCESS;
}

NTSTATUS GetChannelGroups(PIRP irp, PKSIDENTIFIER, PVOID data)
{
    return Answer(irp, data, kChannelGroups);
}

// Accepts a set without storing it: the next get still reports one channel group, or the running
// clock.
NTSTATUS Ignore(PIRP, PKSIDENTIFIER, PVOID)
{
    return STATUS_SUCCESS;
}

NTSTATUS GetLatencyClock(PIRP irp, PKSIDENTIFIER, PVOID data)
{
    // A clock of 1000000 is reported as 1040000.
    return Answer(irp, data, MidiNow() + kLatency);
}

NTSTATUS GetMasterClock(PIRP irp, PKSIDENTIFIER, PVOID data)
{
    return Answer(irp, data, MidiNow());
}

// clang-format off
const KSPROPERTY_ITEM kSynthItems[] = {
    {.PropertyId = KSPROPERTY_SYNTH_CAPS, .GetPropertyHandler = GetCaps, .MinProperty = sizeof(KSNODEPROPERTY), .MinData = sizeof(SYNTH_CAPS)},
    {.PropertyId = KSPROPERTY_SYNTH_PORTPARAMETERS, .GetPropertyHandler = GetPortParameters, .MinProperty = sizeof(KSNODEPROPERTY) + sizeof(SYNTH_PORTPARAMS), .MinData = sizeof(SYNTH_PORTPARAMS)},
    {.PropertyId = KSPROPERTY_SYNTH_CHANNELGROUPS, .GetPropertyHandler = GetChannelGroups, .MinProperty = sizeof(KSNODEPROPERTY), .MinData = sizeof(ULONG), .SetPropertyHandler = Ignore},
    {.PropertyId = KSPROPERTY_SYNTH_LATENCYCLOCK, .GetPropertyHandler = GetLatencyClock, .MinProperty = sizeof(KSNODEPROPERTY), .MinData = sizeof(ULONGLONG)},
};
// clang-format on
const KSPROPERTY_SET kSynthSets[] = {{&KSPROPSETID_Synth, sizeof kSynthItems / sizeof kSynthItems[0], kSynthItems}};

// clang-format off
const KSPROPERTY_ITEM kClockItems[] = {
    {.PropertyId = KSPROPERTY_SYNTHCLOCK_MASTERCLOCK, .GetPropertyHandler = GetMasterClock, .MinProperty = sizeof(KSNODEPROPERTY), .MinData = sizeof(ULONGLONG), .SetPropertyHandler = Ignore},
};
// clang-format on
const KSPROPERTY_SET kClockSets[] = {{&KSPROPSETID_SynthClock, 1, kClockItems}};
}

// The header's extern declarations give these const tables external linkage; without them they
// would be private to this source.
const KSAUTOMATION_TABLE SynthNodeAutomation = {
    .PropertySetsCount = 1, .PropertyItemSize = sizeof(KSPROPERTY_ITEM), .PropertySets = kSynthSets};
const KSAUTOMATION_TABLE MidiFilterAutomation = {
    .PropertySetsCount = 1, .PropertyItemSize = sizeof(KSPROPERTY_ITEM), .PropertySets = kClockSets};

ULONGLONG MidiNow()
{
    LARGE_INTEGER frequency;
    // One call yields both the count and its frequency, which the conversion needs together.
    LARGE_INTEGER ticks = KeQueryPerformanceCounter(&frequency);
    return TicksTo100ns(static_cast<ULONGLONG>(frequency.QuadPart), static_cast<ULONGLONG>(ticks.QuadPart));
}
