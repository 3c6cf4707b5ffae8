#pragma once
// The descriptors the simulated pedal reports: a USB Audio Class 2.0 device with one clock
// source (and, on request, a clock selector in front of it, or an external clock source and a
// selector between the two), a playback and a capture audio
// streaming interface with an idle setting 0 and a streaming setting 1, and a USB MIDI
// streaming interface with one bulk endpoint each way.
#include "Simulator/PedalConstants.h"

#include <string>
#include <vector>

// The pedal's clock source as its descriptor announces it.
enum class PedalClock : UCHAR
{
    Programmable, // the rate is set through it
    Fixed,        // runs at the rate it has: it takes no other
    None,         // no clock source is described at all
};

// Single fields of the descriptors that a faulty pedal reports in place of its own (each -1:
// its own). The pedal's audio goes on as before: only what it says of it changes.
struct PedalDescriptorFaults
{
    int PacketBytes = -1;  // wMaxPacketSize of both audio endpoints
    int Channels = -1;     // bNrChannels of both audio streaming interfaces
    int SubslotBytes = -1; // bSubslotSize of both audio streaming interfaces
    int Interval = -1;     // bInterval of both audio endpoints
    int ControlBlock = -1; // the length the AudioControl header announces for its block
    PedalClock Clock = PedalClock::Programmable;
};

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
    PedalDescriptorFaults Faults;
};

std::vector<UCHAR> PedalDeviceDescriptor(const PedalIdentity& identity);
std::vector<UCHAR> PedalConfigurationDescriptor(const PedalIdentity& identity);
// String `index` in UTF-16 (index 0: the language list); empty when there is no such string.
std::vector<UCHAR> PedalStringDescriptor(const PedalIdentity& identity, UCHAR index);
// wMaxPacketSize of the audio endpoints: a packet per microframe at high speed, per frame at
// full speed.
USHORT PedalAudioPacketBytes(bool highSpeed);
