/*
 * Stateless lookups that map a status byte to its message length and code index, and a USB-MIDI
 * packet to its payload size and completeness.
 */
#include "Streaming/Midi/MidiTables.h"

ULONG MessageLength(UCHAR status)
{
    if (!IsMidiStatus(status))
        return 0;
    if (IsMidiChannelStatus(status))
    {
        // Dropping the channel nibble leaves the message kind: 0x93 becomes 0x90 with 3 bytes,
        // 0xC5 becomes 0xC0 with 2.
        const UCHAR kind = status & 0xF0;
        return kind == 0xC0 || kind == 0xD0 ? 2 : 3;
    }
    switch (status)
    {
    case 0xF1:
    case 0xF3:
        return 2;
    case 0xF2:
        return 3;
    case 0xF6:
    case 0xF7:
    case 0xF8:
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFE:
    case 0xFF:
        return 1;
    default: // 0xF0, 0xF4, 0xF5, 0xF9, 0xFD
        return 0;
    }
}

UCHAR CinForStatus(UCHAR status)
{
    // For channel messages the code index equals the high nibble of the status: 0x93 gives 9.
    if (IsMidiChannelStatus(status))
        return status >> 4;
    switch (status)
    {
    case 0xF1:
    case 0xF3:
        return 2;
    case 0xF2:
        return 3;
    case 0xF6:
    case 0xF7:
        return 5;
    case 0xF8:
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFE:
    case 0xFF:
        return kCinSingleByte;
    default:
        return kNoCin;
    }
}

ULONG PacketLength(UCHAR byte0)
{
    switch (byte0)
    {
    case 0x89:
        return 1;
    case 0x8A:
        return 2;
    case 0x8B:
        return 3;
    case 0x91:
        return 1;
    case 0x92:
        return 2;
    // Byte 0 of kNoMidiPacket; without this case the mask below would answer 3.
    case 0xFF:
        return 0;
    default:
        break;
    }
    if (byte0 & 0x80)
        return byte0 & 0x03;
    if (byte0 & 0xF0) // another cable than 0
        return 0;
    switch (byte0)
    {
    case 0x0:
    case 0x1:
        return 0;
    case 0x2:
    case 0x6:
    case 0xC:
    case 0xD:
        return 2;
    case 0x5:
    case 0xF:
        return 1;
    default: // 3, 4, 7, 8 to 11, 14
        return 3;
    }
}

bool PacketIsComplete(UsbMidiPacket packet)
{
    // The mask drops the cable number, so 0x14 is judged like 0x04.
    switch (MidiPacketByte(packet, 0) & 0x0F)
    {
    case 0x4:
    case 0x6:
    case 0x7:
        return false;
    case 0x5:
        // Code index 5 carries single bytes of both sorts: 0xF6 is a whole message, 0xF7 closes a
        // SysEx.
        return MidiPacketByte(packet, 1) != 0xF7;
    default:
        return true;
    }
}
