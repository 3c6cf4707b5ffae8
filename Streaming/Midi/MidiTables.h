#pragma once
// Status bytes, message lengths and USB-MIDI event packets (USB MIDI class 1.0, cable 0).
//
// A USB-MIDI event packet is kept in a ULONG with its byte 0 (cable number in the high
// nibble, code index number in the low nibble) in the lowest 8 bits and MIDI bytes 1 to 3
// above it, so that the packet is the four bytes in wire order read as little-endian.
#include "Platform/Base/WinDef.h"

using UsbMidiPacket = ULONG;

// What a queue answers when nothing is due: code index 255 and no bytes.
constexpr UsbMidiPacket kNoMidiPacket = 0x000000FF;
// The code index of a single byte (real-time bytes, stray data bytes).
constexpr UCHAR kCinSingleByte = 15;
// Code index values that the tables answer for "no such message".
constexpr UCHAR kNoCin = 255;

constexpr UsbMidiPacket MakeMidiPacket(UCHAR byte0, UCHAR byte1, UCHAR byte2, UCHAR byte3)
{
    return static_cast<UsbMidiPacket>(byte0) | static_cast<UsbMidiPacket>(byte1) << 8 |
           static_cast<UsbMidiPacket>(byte2) << 16 | static_cast<UsbMidiPacket>(byte3) << 24;
}

constexpr UCHAR MidiPacketByte(UsbMidiPacket packet, ULONG index)
{
    return static_cast<UCHAR>(packet >> (8 * index));
}

constexpr bool IsMidiStatus(UCHAR value)
{
    return value >= 0x80;
}
constexpr bool IsMidiRealTime(UCHAR value)
{
    return value >= 0xF8;
}
constexpr bool IsMidiChannelStatus(UCHAR value)
{
    return value >= 0x80 && value < 0xF0;
}

// Bytes of the whole message that begins with `status`: 3, 2 or 1; 0 for data bytes, 0xF0
// (whose length is open) and the undefined system statuses.
ULONG MessageLength(UCHAR status);

// The code index number of a message with that status, or kNoCin for data bytes, 0xF0 and
// the undefined system statuses.
UCHAR CinForStatus(UCHAR status);

// Payload bytes of a packet with this byte 0: the code index's size for cable 0, and the
// device's own raw-stream codes (0x89 to 0x8B: a raw MIDI byte stream of 1 to 3 bytes).
// 0 means the packet carries nothing and is ignored.
ULONG PacketLength(UCHAR byte0);

// False while the packet is part of a SysEx that goes on or has just ended (code index 4,
// 6, 7, and 5 carrying 0xF7); true for every whole message.
bool PacketIsComplete(UsbMidiPacket packet);
