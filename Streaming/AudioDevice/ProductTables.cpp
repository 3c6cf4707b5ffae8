/*
 * Supplies the product's constant tables and copies them into the structures the engine and the
 * USB layer work with. A caller picks a layout index, by rate through LayoutForRate or directly,
 * and FillLayout turns it into a StreamLayout whose pointers lead into the static tables here.
 * They therefore stay valid after the call and need no freeing. Nothing here is written at run
 * time, so the functions share no changing state and need no lock.
 */
#include "Streaming/AudioDevice/ProductTables.h"

#include "Streaming/Usb/UsbTransport.h"

namespace Product
{
const RateRow kRateTable[kRateCount] = {{44100, 71, 72}, {48000, 76, 76}, {88200, 64, 64}, {96000, 63, 64}};

namespace
{
constexpr ULONG kLine = 0x6C696E65; // 'line'
const ULONG kKinds[] = {kLine, kLine};
const WCHAR* const kOutputNames[] = {u"Out 1", u"Out 2"};
const WCHAR* const kInputNames[] = {u"In 1", u"In 2"};
const ULONG kZero = 0;
const ChannelGroup kStereo[] = {{kSampleInt32LE, 2, 0, 0}};
const ULONG kMinimumBufferFrames[kRateCount] = {16, 16, 16, 16};
constexpr ULONG kMaximumBufferFrames = 2048;
constexpr ULONG kSafetyMarginFrames = 512;

struct LayoutRates
{
    // Entries in use; the arrays behind it are zero beyond them.
    ULONG Count;
    ULONG Rates[kRateCount];
    ULONG PositionOffsets[kRateCount];
};
// The row number is the layout id, and offsets pair with rates by position. Rates must ascend,
// since the nearest-rate search takes the first and last as its limits.
const LayoutRates kLayoutRates[kLayoutCount] = {
    {4, {44100, 48000, 88200, 96000}, {46, 50, 91, 99}},
    {1, {44100}, {46}},
    {1, {48000}, {50}},
    {1, {88200}, {91}},
    {1, {96000}, {99}},
    {1, {44100}, {46}},
};

const PCWSTR kPortNames[] = {kMidiPortName};
const PCWSTR kNoPortNames[] = {u""};
const ULONG kPortIds[] = {1};
const ULONG kNoPortIds[] = {0};
const ULONG kNoByteRateLimit[] = {0};
}

bool FillLayout(ULONG index, StreamLayout* layout)
{
    bool known = index < kLayoutCount;
    // Replaced before it indexes kLayoutRates: index 9 reads row 0, not past the table.
    if (!known)
        index = kAllRatesLayout;
    const bool audio = index != kNoAudioLayout;
    const ULONG channels = audio ? 2 : 0;
    const ULONG groups = audio ? 1 : 0;
    *layout = StreamLayout{};
    layout->LayoutId = index;
    layout->OutputChannels = channels;
    layout->PlaybackChannels = channels;
    layout->OutputKinds = kKinds;
    layout->OutputNames = kOutputNames;
    layout->OutputReservedTables[0] = layout->OutputReservedTables[1] = layout->OutputReservedTables[2] = &kZero;
    layout->OutputGroupCount = groups;
    layout->OutputGroups = kStereo;
    layout->OutputReserved2 = 2;
    layout->InputChannelsBeforeLoopback = channels;
    layout->CaptureChannels = channels;
    layout->InputKinds = kKinds;
    layout->InputNames = kInputNames;
    layout->InputReservedTables[0] = layout->InputReservedTables[1] = layout->InputReservedTables[2] = &kZero;
    layout->InputGroupCount = groups;
    layout->InputGroups = kStereo;
    layout->RateCount = kLayoutRates[index].Count;
    layout->Rates = kLayoutRates[index].Rates;
    layout->PositionOffsets = kLayoutRates[index].PositionOffsets;
    // One table serves every layout but is read by the layout's own rate index: layout 4 reads
    // entry 0 for 96000. That works only while the entries are equal.
    layout->MinimumBufferFrames = kMinimumBufferFrames;
    layout->MaximumBufferFrames = kMaximumBufferFrames;
    layout->SafetyMarginFrames = kSafetyMarginFrames;
    return known;
}

ULONG LayoutForRate(ULONG rate)
{
    // Starts at 1 because row 0 also begins with 44100 and would match first. 88200 gives 3.
    for (ULONG index = 1; index < kNoAudioLayout; ++index)
        if (kLayoutRates[index].Rates[0] == rate)
            return index;
    return kAllRatesLayout;
}

bool FillMidiLayout(ULONG index, MidiLayout* layout)
{
    bool known = index <= 1;
    const bool midi = index == 1;
    *layout = MidiLayout{known ? index : 0,
                         midi ? 1u : 0u,
                         midi ? kPortNames : kNoPortNames,
                         midi ? kPortIds : kNoPortIds,
                         midi ? 1u : 0u,
                         midi ? kPortNames : kNoPortNames,
                         midi ? kPortIds : kNoPortIds,
                         kNoByteRateLimit};
    return known;
}

// Overwrites the whole structure, so a caller's own settings must come after this call.
void FillTransportDefaults(UsbOpenParameters* parameters)
{
    *parameters = UsbOpenParameters{};
    parameters->Unused1 = 32;
    parameters->AlternateSettings[1] = 1;
    parameters->AlternateSettings[2] = 1;
}
}
