#pragma once
// What the driver knows of the product it serves: its names and USB identity, its stream
// layouts and rates with their latencies, and its MIDI layouts.
#include "Streaming/Engine/StreamLayout.h"
#include "Streaming/Midi/MidiLayout.h"

struct UsbOpenParameters;

namespace Product
{
constexpr char kNameA[] = "Tolvar X";
constexpr WCHAR kNameW[] = u"Tolvar X";
constexpr USHORT kVendorId = 0x1A2B;
constexpr USHORT kProductId = 0x00C4;
// The milliseconds the streams' first cycles cover on this device.
constexpr ULONG kStreamStartOption = 170;
constexpr ULONG kLayoutCount = 6; // 0: all rates, 1 to 4: one rate each, 5: no audio
constexpr ULONG kAllRatesLayout = 0;
constexpr ULONG kNoAudioLayout = 5;
constexpr ULONG kRateCount = 4;
constexpr WCHAR kClockSourceName[] = u"Internal";
// The clock sources by index as clients see them: the device's own, and the external clock of a
// device whose clock selector offers one.
constexpr const char* kClockSourceNames[] = {"Internal", "External"};
constexpr ULONG kClockSourceNameCount = sizeof kClockSourceNames / sizeof kClockSourceNames[0];
constexpr WCHAR kMidiPortName[] = u"Varneth Tolvar X";

// One row per rate: the rate and the frames each direction adds to the transport's latency.
struct RateRow
{
    ULONG Rate;
    ULONG ExtraInputFrames;
    ULONG ExtraOutputFrames;
};
extern const RateRow kRateTable[kRateCount];

// The layout of `index` (0 to 5); false, with layout 0 filled in, for any other index.
bool FillLayout(ULONG index, StreamLayout* layout);
// The single-rate layout of `rate`, or the layout of all rates when there is none.
ULONG LayoutForRate(ULONG rate);
// MIDI layout 0 has no ports, 1 one port each way; false, with layout 0, for another index.
bool FillMidiLayout(ULONG index, MidiLayout* layout);
// The transport's open parameters: the streaming settings of interfaces 1 and 2, the last
// configuration.
void FillTransportDefaults(UsbOpenParameters* parameters);
}
