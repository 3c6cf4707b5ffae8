// What the transport reads out of the configuration descriptor: each endpoint's kind and
// format, and the USB Audio Class 2.0 clock entities.
#include "Streaming/Usb/UsbTransport.h"

#include "Streaming/Usb/DescriptorWalk.h"

namespace
{
constexpr UCHAR kAudioClass = 0x01;
constexpr UCHAR kHidClass = 0x03;
constexpr UCHAR kVendorClass = 0xFF;
constexpr UCHAR kAudioControlSubclass = 0x01;
constexpr UCHAR kAudioStreamingSubclass = 0x02;
constexpr UCHAR kMidiStreamingSubclass = 0x03;
constexpr UCHAR kUac2Protocol = 0x20;
constexpr UCHAR kCsInterface = 0x24;
constexpr UCHAR kCsEndpoint = 0x25;
constexpr UCHAR kAsGeneral = 0x01;
constexpr UCHAR kFormatType = 0x02;
constexpr UCHAR kMidiInJack = 0x02;
constexpr UCHAR kMidiOutJack = 0x03;
constexpr UCHAR kAcHeader = 0x01;
constexpr UCHAR kInputTerminal = 0x02;
constexpr UCHAR kClockSource = 0x0A;
constexpr UCHAR kClockSelector = 0x0B;
// Both bits must be set: 0x11 passes as feedback, while 0x05 and 0x25 lack the usage bit and count
// as audio data.
constexpr UCHAR kFeedbackAttributes = 0x11; // isochronous, feedback usage
constexpr ULONG kMaxJacks = 32;

// The lowest byte comes first: 0x44, 0xAC, 0x00 gives 0x44 + 0xAC00, which is 44100 Hz.
ULONG ThreeByteRate(const UCHAR* bytes)
{
    return static_cast<ULONG>(bytes[0]) | static_cast<ULONG>(bytes[1]) << 8 | static_cast<ULONG>(bytes[2]) << 16;
}

// An audio streaming interface's class-specific descriptors.
void ParseStreamingFormat(const UCHAR* descriptor, EndpointInfo* info)
{
    UCHAR length = descriptor[0];
    if (descriptor[2] == kAsGeneral && length >= 4)
    {
        info->TerminalLink = descriptor[3];
        // A length of 16 tells the 2.0 layout from the older one, whose bytes 4 to 6 hold the
        // delay and a format tag, low byte first; 0x01, 0x00 is tag 1, PCM.
        if (length == 16) // USB Audio Class 2.0
            info->Channels = descriptor[10];
        else if (length >= 7)
        {
            info->Delay = descriptor[4];
            info->FormatTag = static_cast<USHORT>(descriptor[5] | descriptor[6] << 8);
        }
    }
    else if (descriptor[2] == kFormatType && length == 6) // USB Audio Class 2.0 Type I
    {
        // This form carries neither channels nor rates: the channels come from the 16-byte general
        // descriptor above, and no rate is stored.
        info->BytesPerSample = descriptor[4];
        info->BitResolution = descriptor[5];
    }
    else if (descriptor[2] == kFormatType && length >= 8 &&
             (descriptor[3] == 1 || descriptor[3] == 3 || descriptor[3] == 15))
    {
        info->Channels = descriptor[4];
        info->BytesPerSample = descriptor[5];
        info->BitResolution = descriptor[6];
        info->RateCount = descriptor[7];
        ULONG rates = info->RateCount ? info->RateCount : 2; // a continuous range gives its bounds
        // Three limits apply: the rates declared, eight entries at most, and the bytes present. A
        // length of 14 with two rates reads offsets 8 and 11, as the second needs 8 + 3 * 2 = 14;
        // a length of 11 ends after the first.
        for (ULONG i = 0; i < rates && i < 8 && 8 + 3 * (i + 1) <= length; ++i)
            info->Rates[i] = ThreeByteRate(descriptor + 8 + 3 * i);
    }
}
}

// The filled entries must be contiguous from index 0, because the first null one ends the count.
ULONG UsbTransport::ConfigurationCount() const
{
    ULONG count = 0;
    while (count < kMaxConfigurations && mConfigurations[count])
        ++count;
    return count;
}

// Returns null for an index out of range or an empty entry and then leaves the length unwritten,
// so callers test the pointer first.
const USB_CONFIGURATION_DESCRIPTOR* UsbTransport::CurrentConfiguration(ULONG* length) const
{
    PUCHAR configuration = mConfigurationIndex < kMaxConfigurations ? mConfigurations[mConfigurationIndex] : nullptr;
    if (!configuration)
        return nullptr;
    const auto* descriptor = reinterpret_cast<const USB_CONFIGURATION_DESCRIPTOR*>(configuration);
    // The smaller of the two lengths is handed out: a descriptor that announces 500 bytes when 300
    // are recorded yields 300.
    ULONG total = mConfigurationLengths[mConfigurationIndex];
    *length = descriptor->wTotalLength < total ? descriptor->wTotalLength : total;
    return descriptor;
}

// The index counts from zero over the endpoints of this one interface setting. Nothing here clears
// info, so a format field whose descriptor is absent keeps the caller's value, and a failed call
// may have filled some fields already. The endpoint handed back points into the stored
// configuration and lives no longer than it.
NTSTATUS UsbTransport::ParseEndpoint(const USB_INTERFACE_DESCRIPTOR* interface, ULONG endpointIndex, EndpointInfo* info,
                                     const USB_ENDPOINT_DESCRIPTOR** endpoint) const
{
    ULONG length = 0;
    const USB_CONFIGURATION_DESCRIPTOR* configuration = CurrentConfiguration(&length);
    if (!configuration)
        return STATUS_UNSUCCESSFUL;
    const auto* base = reinterpret_cast<const UCHAR*>(configuration);
    const auto* start = reinterpret_cast<const UCHAR*>(interface);
    // The pointer must lie in the current configuration. The tests run left to right, so bLength
    // is read only once the whole structure is known to fit.
    if (start < base || start + sizeof *interface > base + length || interface->bLength < sizeof *interface)
        return STATUS_DEVICE_DATA_ERROR;
    bool midi = false, streaming = false;
    switch (interface->bInterfaceClass)
    {
    case kHidClass:
        info->IsHid = 1;
        break;
    case kAudioClass:
    case kVendorClass:
        midi = interface->bInterfaceSubClass == kMidiStreamingSubclass;
        streaming = interface->bInterfaceSubClass == kAudioStreamingSubclass;
        break;
    default:
        return STATUS_UNSUCCESSFUL;
    }
    // Both directions are gathered, since a jack can be described before the endpoint whose
    // direction picks the list. Unused entries stay zero.
    UCHAR inJacks[kMaxJacks] = {}, outJacks[kMaxJacks] = {};
    ULONG inJackCount = 0, outJackCount = 0, endpoints = 0;
    bool found = false, afterFoundEndpoint = false;
    // Starting past the interface's own descriptor makes the next interface descriptor met the end
    // of this setting.
    DescriptorWalk walk(start + interface->bLength, base + length);
    while (const UCHAR* descriptor = walk.Next())
    {
        UCHAR type = descriptor[1];
        if (type == USB_INTERFACE_DESCRIPTOR_TYPE)
            break;
        if (type == USB_ENDPOINT_DESCRIPTOR_TYPE)
        {
            if (descriptor[0] < sizeof(USB_ENDPOINT_DESCRIPTOR))
                return STATUS_DEVICE_DATA_ERROR;
            afterFoundEndpoint = false;
            // The walk goes on after the match, because the endpoint's class-specific descriptor
            // comes behind it. For index 1 the first endpoint compares 0 and is passed over, the
            // second compares 1 and is taken.
            if (endpoints++ != endpointIndex)
                continue;
            const auto* described = reinterpret_cast<const USB_ENDPOINT_DESCRIPTOR*>(descriptor);
            found = afterFoundEndpoint = true;
            *endpoint = described;
            bool in = (described->bEndpointAddress & USB_ENDPOINT_DIRECTION_MASK) != 0;
            info->IsCapture = in;
            info->IsPlayback = !in;
            info->IsMidi = midi;
            if (streaming)
            {
                bool feedback = in && (described->bmAttributes & kFeedbackAttributes) == kFeedbackAttributes;
                info->IsFeedback = feedback;
                info->IsAudioData = !feedback;
            }
            continue;
        }
        // Only the descriptor directly behind the chosen endpoint counts; anything in between
        // clears the flag, so a later endpoint's attributes cannot land here.
        if (type == kCsEndpoint && afterFoundEndpoint && descriptor[0] >= 4)
            info->EndpointAttributes = descriptor[3];
        afterFoundEndpoint = false;
        if (type != kCsInterface || descriptor[0] < 3)
            continue;
        if (streaming)
            ParseStreamingFormat(descriptor, info);
        else if (midi && descriptor[2] == kMidiInJack && descriptor[0] >= 6 && inJackCount < kMaxJacks)
            inJacks[inJackCount++] = descriptor[5];
        else if (midi && descriptor[2] == kMidiOutJack && descriptor[0] >= 9 && outJackCount < kMaxJacks)
            outJacks[outJackCount++] = descriptor[8];
    }
    // Tested before found, so a walk that failed is reported even if the endpoint had been
    // reached.
    if (!NT_SUCCESS(walk.Status()))
        return walk.Status();
    if (!found)
        return STATUS_UNSUCCESSFUL;
    // The jacks an endpoint feeds: an OUT endpoint the MIDI IN jacks, an IN endpoint the OUT jacks.
    RtlCopyMemory(info->JackStrings, info->IsPlayback ? inJacks : outJacks, kMaxJacks);
    return STATUS_SUCCESS;
}

void UsbTransport::ScanClockEntities()
{
    // Cleared first, so each early return leaves no clock instead of one from an earlier scan.
    mClockSourceId = 0;
    mClockFixed = 0;
    mClockSelectorId = 0;
    mClockSourceCount = 0;
    RtlZeroMemory(mClockSourceTerminalTypes, sizeof mClockSourceTerminalTypes);
    ULONG length = 0;
    const USB_CONFIGURATION_DESCRIPTOR* configuration = CurrentConfiguration(&length);
    // Looked for at any speed: a device of this class on a full-speed port has its clock
    // entities all the same, and without them its rate could be neither set nor read.
    if (!configuration)
        return;
    const auto* base = reinterpret_cast<const UCHAR*>(configuration);
    const UCHAR* header = nullptr;
    DescriptorWalk walk(base, base + length);
    bool inControlInterface = false;
    while (const UCHAR* descriptor = walk.Next())
    {
        if (inControlInterface)
        {
            // The header has to be the very next descriptor after the control interface; with
            // anything else there, the scan finds no clocks.
            if (descriptor[1] == kCsInterface && descriptor[2] == kAcHeader)
                header = descriptor;
            break;
        }
        inControlInterface = descriptor[1] == USB_INTERFACE_DESCRIPTOR_TYPE && descriptor[0] >= 9 &&
                             descriptor[5] == kAudioClass && descriptor[6] == kAudioControlSubclass &&
                             descriptor[7] == kUac2Protocol;
    }
    // The class-specific block the header announces must lie within the configuration.
    if (!header || header[0] < 8)
        return;
    // Bytes 6 and 7 hold the block's total length, low byte first, which is why the header needs 8
    // bytes: 0x40, 0x00 is 64, header included.
    ULONG blockLength = static_cast<ULONG>(header[6] | header[7] << 8);
    if (header + blockLength > base + length)
        return;
    // The input an external clock comes in by may be described after the clock: its terminal
    // is looked up once the walk has seen them all.
    UCHAR externalTerminals[kMaxClockSources] = {};
    DescriptorWalk entities(header, header + blockLength);
    while (const UCHAR* descriptor = entities.Next())
    {
        if (descriptor[1] != kCsInterface)
            continue;
        if (descriptor[2] == kClockSource && descriptor[0] >= 8)
        {
            // The low two bits give the clock type, 0 being external. Its entry starts as
            // kExternalClockTerminal and keeps that if no input terminal matches; entries of
            // internal clocks stay zero.
            if (mClockSourceCount < kMaxClockSources && (descriptor[4] & 3) == 0)
            {
                mClockSourceTerminalTypes[mClockSourceCount] = kExternalClockTerminal;
                externalTerminals[mClockSourceCount] = descriptor[6]; // bAssocTerminal
            }
            ++mClockSourceCount;
            // The first source wins, and the fixed flag describes that one alone.
            if (!mClockSourceId)
            {
                mClockSourceId = descriptor[3];
                mClockFixed = (descriptor[4] & 3) == 1; // internal fixed clock
            }
        }
        else if (descriptor[2] == kClockSelector && descriptor[0] >= 5 && !mClockSelectorId)
        {
            mClockSelectorId = descriptor[3];
        }
    }
    DescriptorWalk terminals(header, header + blockLength);
    while (const UCHAR* descriptor = terminals.Next())
    {
        if (descriptor[1] != kCsInterface || descriptor[2] != kInputTerminal || descriptor[0] < 6)
            continue;
        // A zero association means no terminal and is skipped. The loop runs on after a match, as
        // several clocks may name one terminal; type bytes 0x05, 0x06 give 0x0605, an S/PDIF
        // interface.
        for (ULONG i = 0; i < kMaxClockSources; ++i)
            if (externalTerminals[i] && externalTerminals[i] == descriptor[3])
                mClockSourceTerminalTypes[i] = static_cast<USHORT>(descriptor[4] | descriptor[5] << 8);
    }
}
