/*
 * Builds the pedal's USB descriptors as byte vectors from a PedalIdentity. The configuration is
 * one run of bytes in the order the host parses it: the audio control block, the playback and
 * capture streaming interfaces, then MIDI. Helpers append to a shared Bytes buffer, and totals
 * that cover later bytes are written as zero and patched once their block is complete. Faults
 * change only what is announced. The string indexes used here are the ones PedalStringDescriptor
 * answers.
 */
#include "Simulator/PedalDescriptors.h"

#include "Platform/Usb/UsbStandard.h"

namespace
{
using namespace Pedal;

// Appends descriptor bytes little-endian and patches lengths afterwards.
class Bytes
{
public:
    Bytes& Byte(UCHAR value)
    {
        mData.push_back(value);
        return *this;
    }
    Bytes& Word(USHORT value) { return Byte(static_cast<UCHAR>(value)).Byte(static_cast<UCHAR>(value >> 8)); }
    Bytes& Dword(ULONG value) { return Word(static_cast<USHORT>(value)).Word(static_cast<USHORT>(value >> 16)); }
    size_t Size() const { return mData.size(); }
    // Overwrites two bytes already appended, so at + 1 must lie below Size(); bits of the value
    // above 16 are dropped.
    void PatchWord(size_t at, size_t value)
    {
        mData[at] = static_cast<UCHAR>(value);
        mData[at + 1] = static_cast<UCHAR>(value >> 8);
    }
    // Moves the bytes out, so it comes last for a buffer.
    std::vector<UCHAR> Take() { return std::move(mData); }

private:
    std::vector<UCHAR> mData;
};

void Interface(Bytes& out, UCHAR number, UCHAR setting, UCHAR endpoints, UCHAR subclass, UCHAR protocol)
{
    out.Byte(9).Byte(USB_INTERFACE_DESCRIPTOR_TYPE).Byte(number).Byte(setting).Byte(endpoints).Byte(kAudioClass);
    out.Byte(subclass).Byte(protocol).Byte(0);
}

void InputTerminal(Bytes& out, UCHAR id, USHORT type, UCHAR clock)
{
    out.Byte(17).Byte(kCsInterface).Byte(0x02).Byte(id).Word(type).Byte(0).Byte(clock).Byte(kChannels);
    out.Dword(0x3).Byte(0).Word(0).Byte(0);
}

// `source` is the id of the entity whose signal leaves here, which is how the host follows the
// path backwards.
void OutputTerminal(Bytes& out, UCHAR id, USHORT type, UCHAR source, UCHAR clock)
{
    out.Byte(12).Byte(kCsInterface).Byte(0x03).Byte(id).Word(type).Byte(0).Byte(source).Byte(clock).Word(0).Byte(0);
}

// `own` unless the fault replaces it.
template <typename T>
T Reported(int fault, T own)
{
    // Zero counts as a fault value too; only negatives keep the pedal's own. The cast cuts to the
    // field's width, so 300 in a byte field is reported as 44.
    return fault < 0 ? own : static_cast<T>(fault);
}

void StreamingInterface(Bytes& out, UCHAR number, UCHAR terminal, UCHAR endpoint, UCHAR attributes,
                        const PedalIdentity& identity)
{
    const PedalDescriptorFaults& faults = identity.Faults;
    // Setting 0 has no endpoint and so reserves no bus time while idle; setting 1 carries the
    // single isochronous endpoint.
    Interface(out, number, 0, 0, kAudioStreamingSubclass, kUac2Protocol);
    Interface(out, number, 1, 1, kAudioStreamingSubclass, kUac2Protocol);
    // AS_GENERAL: PCM, the channel count at byte 10.
    out.Byte(16).Byte(kCsInterface).Byte(0x01).Byte(terminal).Byte(0).Byte(1).Dword(0x1);
    // Only the count follows the fault; the channel mask after it stays 0x3, front left and right.
    out.Byte(Reported(faults.Channels, static_cast<UCHAR>(kChannels))).Dword(0x3).Byte(0);
    // FORMAT_TYPE I: subslot size and bit resolution.
    out.Byte(6).Byte(kCsInterface).Byte(0x02).Byte(0x01);
    out.Byte(Reported(faults.SubslotBytes, static_cast<UCHAR>(kSubslotBytes))).Byte(kBitResolution);
    out.Byte(7).Byte(USB_ENDPOINT_DESCRIPTOR_TYPE).Byte(endpoint).Byte(attributes);
    out.Word(Reported(faults.PacketBytes, PedalAudioPacketBytes(identity.HighSpeed)));
    // Interval 1 means a packet in each microframe or frame, the pace PedalAudioPacketBytes sizes
    // packets for.
    out.Byte(Reported(faults.Interval, static_cast<UCHAR>(1)));
    // Class-specific isochronous endpoint: no controls, no lock delay.
    out.Byte(8).Byte(kCsEndpoint).Byte(0x01).Byte(0).Byte(0).Byte(0).Word(0);
}

void MidiInterface(Bytes& out, bool highSpeed)
{
    // High speed requires 512 bytes for bulk endpoints; 64 is the most full speed allows.
    USHORT bulkPacket = highSpeed ? 512 : 64;
    Interface(out, kMidiInterface, 0, 2, kMidiStreamingSubclass, 0);
    size_t header = out.Size();
    out.Byte(7).Byte(kCsInterface).Byte(0x01).Word(0x0100).Word(0);
    // Embedded IN jack 1 (host to pedal) fed by the OUT endpoint, external IN jack 2 (the MIDI
    // socket), embedded OUT jack 3 (pedal to host) fed by jack 2, external OUT jack 4 fed by 1.
    out.Byte(6).Byte(kCsInterface).Byte(0x02).Byte(0x01).Byte(1).Byte(kMidiJackString);
    out.Byte(6).Byte(kCsInterface).Byte(0x02).Byte(0x02).Byte(2).Byte(0);
    out.Byte(9).Byte(kCsInterface).Byte(0x03).Byte(0x01).Byte(3).Byte(1).Byte(2).Byte(1).Byte(kMidiJackString);
    out.Byte(9).Byte(kCsInterface).Byte(0x03).Byte(0x02).Byte(4).Byte(1).Byte(1).Byte(1).Byte(0);
    out.Byte(9).Byte(USB_ENDPOINT_DESCRIPTOR_TYPE).Byte(kMidiOutEndpoint).Byte(USB_ENDPOINT_TYPE_BULK);
    out.Word(bulkPacket).Byte(0).Byte(0).Byte(0);
    // Ties the OUT endpoint to embedded jack 1; the IN endpoint below is tied to embedded jack 3
    // in the same way.
    out.Byte(5).Byte(kCsEndpoint).Byte(0x01).Byte(1).Byte(1);
    out.Byte(9).Byte(USB_ENDPOINT_DESCRIPTOR_TYPE).Byte(kMidiInEndpoint).Byte(USB_ENDPOINT_TYPE_BULK);
    out.Word(bulkPacket).Byte(0).Byte(0).Byte(0);
    out.Byte(5).Byte(kCsEndpoint).Byte(0x01).Byte(1).Byte(3);
    // The total sits at offset 5 of the header and counts from the header through the last
    // endpoint descriptor: 65 bytes here.
    out.PatchWord(header + 5, out.Size() - header);
}
}

USHORT PedalAudioPacketBytes(bool highSpeed)
{
    // kRates[3] has to be the highest rate, so a change to the list must keep this index right.
    // High speed gives 96000 / 8000 + 4 = 16 frames, 128 bytes; full speed gives 100 frames, 800
    // bytes.
    ULONG framesPerPacket = kRates[3] / (highSpeed ? 8000 : 1000) + kSpareFramesPerPacket;
    return static_cast<USHORT>(framesPerPacket * kFrameBytes);
}

std::vector<UCHAR> PedalDeviceDescriptor(const PedalIdentity& identity)
{
    Bytes out;
    // Class 0xEF/2/1: the functions are grouped by interface association descriptors.
    out.Byte(18).Byte(USB_DEVICE_DESCRIPTOR_TYPE).Word(identity.HighSpeed ? 0x0200 : 0x0110);
    out.Byte(0xEF).Byte(0x02).Byte(0x01).Byte(64);
    out.Word(identity.VendorId).Word(identity.ProductId).Word(kDeviceRelease);
    out.Byte(kManufacturerString).Byte(kProductString).Byte(kSerialString).Byte(1);
    return out.Take();
}

std::vector<UCHAR> PedalConfigurationDescriptor(const PedalIdentity& identity)
{
    Bytes out;
    out.Byte(9).Byte(USB_CONFIGURATION_DESCRIPTOR_TYPE).Word(0).Byte(kInterfaceCount).Byte(kConfigurationValue);
    // 0x80 announces a bus-powered device without remote wakeup, and 250 counts units of 2 mA, so
    // 500 mA.
    out.Byte(0).Byte(0x80).Byte(250);
    // The audio function: interfaces 0 to 2.
    out.Byte(8).Byte(USB_INTERFACE_ASSOCIATION_DESCRIPTOR_TYPE).Byte(kControlInterface).Byte(3).Byte(kAudioClass);
    out.Byte(0).Byte(kUac2Protocol).Byte(kProductString);
    Interface(out, kControlInterface, 0, 0, kAudioControlSubclass, kUac2Protocol);
    size_t header = out.Size();
    out.Byte(9).Byte(kCsInterface).Byte(0x01).Word(0x0200).Byte(0x08).Word(0).Byte(0);
    // Internal programmable clock; frequency readable and writable, validity readable. A fixed
    // one's frequency is only readable.
    const PedalClock internal = identity.Faults.Clock;
    // With None only this descriptor is left out: the terminals, or the selector, still name the
    // clock's id.
    if (internal != PedalClock::None)
    {
        const bool fixed = internal == PedalClock::Fixed;
        out.Byte(8).Byte(kCsInterface).Byte(0x0A).Byte(kClockSourceId).Byte(fixed ? 0x01 : 0x03);
        // Two bits per control, frequency lowest: 0x07 is frequency read and write (3) plus
        // validity read (1 << 2), 0x05 is both read only.
        out.Byte(fixed ? 0x05 : 0x07).Byte(0).Byte(0);
    }
    // The one clock entity all the streaming and line terminals name: the selector when there is
    // one, so that they switch together.
    UCHAR clock = kClockSourceId;
    // Tested first, so that with both options set a single selector with two inputs is described.
    if (identity.ExternalClock)
    {
        // External clock, which comes in by an S/PDIF input; frequency and validity readable. A
        // selector between the two.
        out.Byte(8).Byte(kCsInterface).Byte(0x0A).Byte(kExternalClockSourceId).Byte(0x00).Byte(0x05);
        out.Byte(kSpdifInputTerminal).Byte(0);
        InputTerminal(out, kSpdifInputTerminal, 0x0605, kExternalClockSourceId);
        out.Byte(9).Byte(kCsInterface).Byte(0x0B).Byte(kClockSelectorId).Byte(2).Byte(kClockSourceId);
        out.Byte(kExternalClockSourceId).Byte(0x03).Byte(0);
        clock = kClockSelectorId;
    }
    else if (identity.ClockSelector)
    {
        out.Byte(8).Byte(kCsInterface).Byte(0x0B).Byte(kClockSelectorId).Byte(1).Byte(kClockSourceId).Byte(0x03);
        out.Byte(0);
        clock = kClockSelectorId;
    }
    // Two separate paths follow: USB streaming to line output for playback, and line input to USB
    // streaming for capture.
    InputTerminal(out, kUsbStreamingInputTerminal, 0x0101, clock);
    OutputTerminal(out, kLineOutputTerminal, 0x0603, kUsbStreamingInputTerminal, clock);
    InputTerminal(out, kLineInputTerminal, 0x0603, clock);
    OutputTerminal(out, kUsbStreamingOutputTerminal, 0x0101, kLineInputTerminal, clock);
    // The fault alters the announced length alone; the block itself and the configuration's total
    // stay as they are. Without options or faults it is 9 + 8 + 2 x (17 + 12) = 75 bytes.
    out.PatchWord(header + 6, Reported(identity.Faults.ControlBlock, out.Size() - header));
    // 0x05 is isochronous and asynchronous; 0x25 for capture also marks its data as implicit
    // feedback for playback.
    StreamingInterface(out, kPlaybackInterface, kUsbStreamingInputTerminal, kPlaybackEndpoint, 0x05, identity);
    StreamingInterface(out, kCaptureInterface, kUsbStreamingOutputTerminal, kCaptureEndpoint, 0x25, identity);
    MidiInterface(out, identity.HighSpeed);
    // Last, since wTotalLength at offset 2 covers everything appended after it as well.
    out.PatchWord(2, out.Size());
    return out.Take();
}

std::vector<UCHAR> PedalStringDescriptor(const PedalIdentity& identity, UCHAR index)
{
    std::string text;
    switch (index)
    {
    case 0:
        return {4, USB_STRING_DESCRIPTOR_TYPE, 0x09, 0x04}; // English (United States)
    case kManufacturerString:
        text = "Varneth";
        break;
    case kProductString:
        text = "Tolvar X";
        break;
    case kSerialString:
        text = identity.Serial;
        break;
    case kMidiJackString:
        text = "Tolvar X MIDI";
        break;
    default:
        return {};
    }
    // The length is one byte: 126 characters give 2 + 2 x 126 = 254, while 127 would give 256 and
    // wrap to 0.
    if (text.size() > 126)
        text.resize(126);
    std::vector<UCHAR> descriptor = {static_cast<UCHAR>(2 + 2 * text.size()), USB_STRING_DESCRIPTOR_TYPE};
    // Each char becomes one UTF-16 unit with a zero high byte, which fits ASCII text.
    for (char c : text)
    {
        descriptor.push_back(static_cast<UCHAR>(c));
        descriptor.push_back(0);
    }
    return descriptor;
}
