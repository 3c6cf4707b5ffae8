#pragma once
// The descriptors the simulated pedal reports: a USB Audio Class 2.0 device with one clock
// source (and, on request, a clock selector in front of it, or an external clock source and a
// selector between the two), a playback and a capture audio
// streaming interface with an idle setting 0 and a streaming setting 1, and a USB MIDI
// streaming interface with one bulk endpoint each way.
#include "Simulator/PedalConstants.h"

#include <string>
#include <vector>

// What is fixed for a pedal from the moment it is plugged.
struct PedalIdentity
{
    USHORT VendorId = Pedal::kVendorId;
    USHORT ProductId = Pedal::kProductId;
    std::string Serial = "0001";
    bool HighSpeed = true;
    bool ClockSelector = false;
    // A second clock source, fed from outside, behind the selector's second input (implies a
    // selector).
    bool ExternalClock = false;
};

std::vector<UCHAR> PedalDeviceDescriptor(const PedalIdentity& identity);
std::vector<UCHAR> PedalConfigurationDescriptor(const PedalIdentity& identity);
// String `index` in UTF-16 (index 0: the language list); empty when there is no such string.
std::vector<UCHAR> PedalStringDescriptor(const PedalIdentity& identity, UCHAR index);
// wMaxPacketSize of the audio endpoints: a packet per microframe at high speed, per frame at
// full speed.
USHORT PedalAudioPacketBytes(bool highSpeed);
