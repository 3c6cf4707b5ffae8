#pragma once
// The simulated pedal's layout as its descriptors announce it, and the USB Audio Class 2.0 and
// USB MIDI codes it answers to.
#include "Platform/Base/WinDef.h"

namespace Pedal
{
// USB identity; the devhost's plug command may give others.
constexpr USHORT kVendorId = 0x1A2B;
constexpr USHORT kProductId = 0x00C4;
constexpr USHORT kDeviceRelease = 0x0213; // bcdDevice: firmware 2.1.3

constexpr UCHAR kConfigurationValue = 1;
constexpr UCHAR kControlInterface = 0;
constexpr UCHAR kPlaybackInterface = 1;
constexpr UCHAR kCaptureInterface = 2;
constexpr UCHAR kMidiInterface = 3;
constexpr UCHAR kInterfaceCount = 4;

constexpr UCHAR kPlaybackEndpoint = 0x01; // isochronous OUT, asynchronous
constexpr UCHAR kCaptureEndpoint = 0x82;  // isochronous IN, asynchronous, implicit feedback source
constexpr UCHAR kMidiOutEndpoint = 0x03;  // bulk OUT: USB-MIDI event packets to the pedal
constexpr UCHAR kMidiInEndpoint = 0x84;   // bulk IN: USB-MIDI event packets from the pedal

// Both directions: 2 channels of 24-bit samples in 4-byte little-endian subslots.
constexpr ULONG kChannels = 2;
constexpr ULONG kSubslotBytes = 4;
constexpr ULONG kBitResolution = 24;
constexpr ULONG kFrameBytes = kChannels * kSubslotBytes;
// Room per isochronous packet beyond the frames of the highest rate, for a clock off nominal.
constexpr ULONG kSpareFramesPerPacket = 4;

constexpr ULONG kRates[] = {44100, 48000, 88200, 96000};
// What the pedal's converters delay the signal by at each rate, in frames: its analog input
// reaches the capture stream this late, and playback its analog output.
struct ConverterDelay
{
    ULONG Rate;
    ULONG InputFrames;
    ULONG OutputFrames;
};
constexpr ConverterDelay kConverterDelays[] = {{44100, 71, 72}, {48000, 76, 76}, {88200, 64, 64}, {96000, 63, 64}};
constexpr ULONG kDefaultRate = 48000;
// The pedal's crystal runs this far off nominal unless told otherwise.
constexpr LONG kDefaultClockPpm = 100;
constexpr LONG kMaxClockPpm = 1000;

// Entities of the AudioControl interface.
constexpr UCHAR kClockSourceId = 41;         // the internal clock
constexpr UCHAR kExternalClockSourceId = 42; // a clock from outside, on request
constexpr UCHAR kClockSelectorId = 40;
constexpr UCHAR kExternalClockPin = 2;          // the selector's input of the external clock
constexpr UCHAR kUsbStreamingInputTerminal = 2; // host playback enters here
constexpr UCHAR kLineOutputTerminal = 3;
constexpr UCHAR kLineInputTerminal = 4;
constexpr UCHAR kUsbStreamingOutputTerminal = 5; // capture leaves here
constexpr UCHAR kSpdifInputTerminal = 6;         // the external clock's S/PDIF input, on request

// String descriptors.
constexpr UCHAR kManufacturerString = 1;
constexpr UCHAR kProductString = 2;
constexpr UCHAR kSerialString = 3;
constexpr UCHAR kMidiJackString = 4;

// USB Audio Class 2.0.
constexpr UCHAR kAudioClass = 0x01;
constexpr UCHAR kAudioControlSubclass = 0x01;
constexpr UCHAR kAudioStreamingSubclass = 0x02;
constexpr UCHAR kMidiStreamingSubclass = 0x03;
constexpr UCHAR kUac2Protocol = 0x20;
constexpr UCHAR kCsInterface = 0x24;
constexpr UCHAR kCsEndpoint = 0x25;
constexpr UCHAR kRequestCur = 0x01;
constexpr UCHAR kRequestRange = 0x02;
constexpr UCHAR kSamplingFrequencyControl = 0x01; // also the clock selector's control
constexpr UCHAR kClockValidControl = 0x02;
}
