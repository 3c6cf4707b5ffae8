// The simulated pedal as a USB device: its descriptors and its answers to clock requests.
#include "Simulator/PedalOptions.h"
#include "Simulator/PedalSignal.h"
#include "Platform/Usb/UsbDescriptorWalk.h"
#include "tests/Platform/Usb/UsbTestSupport.h"

#include <map>

namespace
{
// A class request to an audio function carries the entity id in the high byte of its index and the
// interface number in the low byte, so the tests can OR an interface number into this value.
constexpr USHORT kClockSourceOnInterface0 = Pedal::kClockSourceId << 8;
// The control selector fills the high byte of the request's value; the low byte, a channel number,
// stays 0 because a clock has no channels.
constexpr USHORT kSamplingFrequency = Pedal::kSamplingFrequencyControl << 8;
constexpr USHORT kClockValid = Pedal::kClockValidControl << 8;

ULONG Le32(const UCHAR* bytes)
{
    return static_cast<ULONG>(SampleAt(bytes));
}

// Lowest byte first, as USB sends it: 48000 is 0xBB80 and gives 80 BB 00 00. Each cast keeps only
// the low eight bits of the shifted value.
std::vector<UCHAR> Le32Bytes(ULONG value)
{
    return {static_cast<UCHAR>(value), static_cast<UCHAR>(value >> 8), static_cast<UCHAR>(value >> 16),
            static_cast<UCHAR>(value >> 24)};
}

TEST(PedalDescriptors, DescribeAHighSpeedAudioClass2PedalWithMidi)
{
    PedalIdentity identity;
    identity.VendorId = 0x1234;
    identity.ProductId = 0x5678;
    std::vector<UCHAR> device = PedalDeviceDescriptor(identity);
    // Fatal on failure, because the cast below reads the structure's fields straight out of this
    // buffer.
    ASSERT_EQ(device.size(), sizeof(USB_DEVICE_DESCRIPTOR));
    const auto* deviceDescriptor = reinterpret_cast<const USB_DEVICE_DESCRIPTOR*>(device.data());
    EXPECT_EQ(deviceDescriptor->idVendor, 0x1234);
    EXPECT_EQ(deviceDescriptor->idProduct, 0x5678);
    EXPECT_EQ(deviceDescriptor->bNumConfigurations, 1);

    std::vector<UCHAR> configuration = PedalConfigurationDescriptor(identity);
    const auto* header = reinterpret_cast<const USB_CONFIGURATION_DESCRIPTOR*>(configuration.data());
    ASSERT_EQ(header->wTotalLength, configuration.size());
    EXPECT_EQ(header->bNumInterfaces, Pedal::kInterfaceCount);

    // Walk it as a driver would and collect what matters to one.
    UsbDescriptorWalk walk = UsbDescriptorWalk::OfConfiguration(header, static_cast<ULONG>(configuration.size()));
    // The class-specific descriptors read below do not name their interface; they belong to the
    // interface descriptor last seen. The loop therefore relies on an interface descriptor coming
    // before the first one of type 0x24.
    const USB_INTERFACE_DESCRIPTOR* interface = nullptr;
    // Keyed by endpoint address, where bit 7 marks IN: 0x82 is endpoint 2 towards the host. The
    // pointers lead into the configuration vector, which must stay alive and unchanged while they
    // are used.
    std::map<UCHAR, const USB_ENDPOINT_DESCRIPTOR*> endpoints;
    std::map<UCHAR, UCHAR> channels, subslots;
    std::vector<std::pair<UCHAR, UCHAR>> settings;
    UCHAR clockId = 0, clockAttributes = 0;
    while (const USB_COMMON_DESCRIPTOR* descriptor = walk.Next())
    {
        const auto* bytes = reinterpret_cast<const UCHAR*>(descriptor);
        if (descriptor->bDescriptorType == USB_INTERFACE_DESCRIPTOR_TYPE)
        {
            interface = reinterpret_cast<const USB_INTERFACE_DESCRIPTOR*>(descriptor);
            settings.emplace_back(interface->bInterfaceNumber, interface->bAlternateSetting);
        }
        else if (descriptor->bDescriptorType == USB_ENDPOINT_DESCRIPTOR_TYPE)
            endpoints[bytes[2]] = reinterpret_cast<const USB_ENDPOINT_DESCRIPTOR*>(descriptor);
        else if (descriptor->bDescriptorType == 0x24 && interface->bInterfaceSubClass == 1 && bytes[2] == 0x0A)
        {
            // Subclass 1 is audio control, where subtype 0x0A is a clock source with its id in
            // byte 3 and its attributes in byte 4. The subclass has to be checked too, since
            // subtype numbers are reused between subclasses: under streaming (subclass 2), 1 is
            // the general descriptor and 2 the format.
            clockId = bytes[3];
            clockAttributes = bytes[4];
        }
        else if (descriptor->bDescriptorType == 0x24 && interface->bInterfaceSubClass == 2 && bytes[2] == 1)
            channels[interface->bInterfaceNumber] = descriptor->bLength == 16 ? bytes[10] : 0;
        else if (descriptor->bDescriptorType == 0x24 && interface->bInterfaceSubClass == 2 && bytes[2] == 2)
            subslots[interface->bInterfaceNumber] = bytes[4];
    }
    EXPECT_FALSE(walk.Malformed());
    // Compared as a sequence, so the order of the descriptors counts as well. Interfaces 1 and 2
    // each have an alternate setting 0 and 1; 0 and 3 have a single setting.
    EXPECT_EQ(settings, (std::vector<std::pair<UCHAR, UCHAR>>{{0, 0}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}}));
    EXPECT_EQ(clockId, 41);
    EXPECT_EQ(clockAttributes & 3, 3) << "an internal programmable clock";
    EXPECT_EQ(channels, (std::map<UCHAR, UCHAR>{{1, 2}, {2, 2}}));
    EXPECT_EQ(subslots, (std::map<UCHAR, UCHAR>{{1, 4}, {2, 4}}));
    ASSERT_EQ(endpoints.size(), 4u);
    EXPECT_EQ(endpoints[0x01]->bmAttributes, 0x05) << "asynchronous isochronous OUT";
    // Bit 4 set alone among the usage bits means explicit feedback. An endpoint with attributes
    // 0x11 would keep both masked bits and fail, while 0x25, which is data serving as implicit
    // feedback, leaves 0x01 and passes.
    EXPECT_EQ(endpoints[0x82]->bmAttributes & 0x11, 0x01) << "capture data, not an explicit feedback endpoint";
    // High speed has 8000 microframes a second. 96096 / 8000 is 12 whole frames, one more makes
    // 13, and at 8 bytes a frame (two channels of four bytes) the packet must hold at least 104.
    EXPECT_GE(endpoints[0x82]->wMaxPacketSize, (96096 / 8000 + 1) * 8) << "room for 96 kHz off nominal";
    EXPECT_EQ(endpoints[0x03]->bmAttributes, USB_ENDPOINT_TYPE_BULK);
    EXPECT_EQ(endpoints[0x84]->bmAttributes, USB_ENDPOINT_TYPE_BULK);
}

TEST(PedalSignal, EveryChannelAndFrameHasItsOwnSample)
{
    // The last index is wider than 24 bits, so it shows the wrap: 123456789 is 0x75BCD15 and comes
    // back as 0x5BCD15.
    for (ULONGLONG index : {0ull, 1ull, 4095ull, 0xFFFFFEull, 123456789ull})
        for (ULONG channel : {0u, 1u})
        {
            int32_t sample = PedalSignal::Sample(channel, index);
            // Holds at index 0 too, so a signal frame can't be mistaken for silence.
            EXPECT_NE(sample, 0);
            EXPECT_EQ(sample & 0xFF, 0) << "24 bits, left-justified";
            EXPECT_EQ(PedalSignal::IndexOf(channel, sample), index & 0xFFFFFF);
        }
    EXPECT_NE(PedalSignal::Sample(0, 5), PedalSignal::Sample(1, 5));
}

using PedalClockTest = PedalBusTest;

TEST_F(PedalClockTest, AnswersRateRangeAndValidityWhateverInterfaceTheRequestNames)
{
    Plug();
    for (USHORT interfaceByte : {0, 1})
    {
        std::vector<UCHAR> rate(4);
        EXPECT_EQ(ClassRequest(/*in*/ true, 1, kSamplingFrequency, kClockSourceOnInterface0 | interfaceByte, &rate),
                  STATUS_SUCCESS);
        EXPECT_EQ(Le32(rate.data()), 48000u);
        std::vector<UCHAR> valid(1);
        EXPECT_EQ(ClassRequest(/*in*/ true, 1, kClockValid, kClockSourceOnInterface0 | interfaceByte, &valid),
                  STATUS_SUCCESS);
        EXPECT_EQ(valid, std::vector<UCHAR>{1});
    }

    struct Case
    {
        ULONG Rate;
        NTSTATUS Expected;
        ULONG After;
    };
    // The cases run in order on one pedal and build on each other: the refused 32000 must leave
    // the 96000 set just before it.
    for (Case c : {Case{96000, STATUS_SUCCESS, 96000}, Case{32000, STATUS_UNSUCCESSFUL, 96000},
                   Case{44100, STATUS_SUCCESS, 44100}})
    {
        std::vector<UCHAR> value = Le32Bytes(c.Rate);
        EXPECT_EQ(ClassRequest(/*in*/ false, 1, kSamplingFrequency, kClockSourceOnInterface0, &value), c.Expected)
            << c.Rate;
        std::vector<UCHAR> rate(4);
        ClassRequest(/*in*/ true, 1, kSamplingFrequency, kClockSourceOnInterface0, &rate);
        EXPECT_EQ(Le32(rate.data()), c.After) << c.Rate;
    }
    std::vector<UCHAR> value = Le32Bytes(48000);
    EXPECT_EQ(ClassRequest(/*in*/ false, 1, kSamplingFrequency, 7 << 8, &value), STATUS_UNSUCCESSFUL) << "no entity 7";
    // The refusal reaches the host as a stalled control transfer.
    EXPECT_EQ(lastUsbdStatus, USBD_STATUS_STALL_PID);

    pedal->SetClockValid(false);
    std::vector<UCHAR> valid(1);
    ClassRequest(/*in*/ true, 1, kClockValid, kClockSourceOnInterface0, &valid);
    EXPECT_EQ(valid, std::vector<UCHAR>{0});
}

TEST_F(PedalClockTest, RangeListsEachRateAsASubRangeOrOnlyThePresentOne)
{
    Plug();
    // Room for eight sub-ranges, 98 bytes. ClassRequest cuts the vector to what was received, here
    // 2 + 4 * 12 = 50 bytes.
    std::vector<UCHAR> ranges(2 + 12 * 8);
    ASSERT_EQ(ClassRequest(/*in*/ true, 2, kSamplingFrequency, kClockSourceOnInterface0, &ranges), STATUS_SUCCESS);
    ASSERT_EQ(ranges.size(), 2u + 4 * 12);
    EXPECT_EQ(ranges[0] | ranges[1] << 8, 4);
    for (ULONG i = 0; i < 4; ++i)
    {
        // After the two-byte count, each sub-range is a minimum, a maximum and a step of four
        // bytes each. For i = 1 they start at bytes 14, 18 and 22. Equal ends with a step of 0
        // describe one discrete rate.
        EXPECT_EQ(Le32(&ranges[2 + 12 * i]), Pedal::kRates[i]);
        EXPECT_EQ(Le32(&ranges[6 + 12 * i]), Pedal::kRates[i]);
        EXPECT_EQ(Le32(&ranges[10 + 12 * i]), 0u);
    }
    std::vector<UCHAR> head(14);
    ClassRequest(/*in*/ true, 2, kSamplingFrequency, kClockSourceOnInterface0, &head);
    EXPECT_EQ(head.size(), 14u) << "a short read gets the start of the answer";

    pedal->SetSampleRate(88200);
    pedal->SetSingleRange(true);
    ClassRequest(/*in*/ true, 2, kSamplingFrequency, kClockSourceOnInterface0, &head);
    ASSERT_EQ(head.size(), 14u);
    EXPECT_EQ(head[0] | head[1] << 8, 1);
    EXPECT_EQ(Le32(&head[2]), 88200u);
    // 48000 is a rate this pedal accepts otherwise, so only the single range can cause the
    // refusal.
    std::vector<UCHAR> other = Le32Bytes(48000);
    EXPECT_EQ(ClassRequest(/*in*/ false, 1, kSamplingFrequency, kClockSourceOnInterface0, &other), STATUS_UNSUCCESSFUL)
        << "a single-rate pedal runs only its rate";
}

TEST_F(PedalClockTest, ClockSelectorIsThereOnlyWhenAsked)
{
    PedalIdentity identity;
    identity.ClockSelector = true;
    Plug(identity);
    std::vector<UCHAR> value{1};
    EXPECT_EQ(ClassRequest(/*in*/ false, 1, 1 << 8, Pedal::kClockSelectorId << 8, &value), STATUS_SUCCESS);
    std::vector<UCHAR> bad{5};
    EXPECT_EQ(ClassRequest(/*in*/ false, 1, 1 << 8, Pedal::kClockSelectorId << 8, &bad), STATUS_UNSUCCESSFUL);
    // The pedal with the selector has to go before another is plugged in; the same request that
    // succeeded above then finds no such entity.
    bus->Remove(device);

    Plug();
    EXPECT_EQ(ClassRequest(/*in*/ false, 1, 1 << 8, Pedal::kClockSelectorId << 8, &value), STATUS_UNSUCCESSFUL);
}

TEST(PedalOptions, TextOptionsReachThePedalAndBadOnesAreRefused)
{
    PedalIdentity identity;
    std::string error;
    EXPECT_TRUE(ApplyPedalIdentityOption("speed=full", &identity, &error));
    EXPECT_TRUE(ApplyPedalIdentityOption("selector=on", &identity, &error));
    EXPECT_FALSE(identity.HighSpeed);
    EXPECT_TRUE(identity.ClockSelector);
    // False has two meanings that the error text tells apart: empty means the option belongs
    // elsewhere, filled means it is malformed.
    EXPECT_FALSE(ApplyPedalIdentityOption("rate=96000", &identity, &error));
    EXPECT_TRUE(error.empty()) << "not an identity option, but not malformed either";
    EXPECT_FALSE(ApplyPedalIdentityOption("speed=warp", &identity, &error));
    EXPECT_FALSE(error.empty());
    // What a faulty pedal's descriptors say, each read whole and within its field.
    for (const char* field : {"packet-size=0", "packet-size=65535", "channels=255", "subslot=0", "interval=4",
                              "control-block=65535", "clock=fixed"})
        EXPECT_TRUE(ApplyPedalIdentityOption(field, &identity, &error)) << field << ": " << error;
    EXPECT_EQ(identity.Faults.PacketBytes, 65535);
    EXPECT_EQ(identity.Faults.Channels, 255);
    EXPECT_EQ(identity.Faults.SubslotBytes, 0);
    EXPECT_EQ(identity.Faults.Clock, PedalClock::Fixed);
    for (const char* field :
         {"packet-size=65536", "channels=256", "subslot=-1", "interval=1x", "control-block=", "clock=quartz"})
    {
        EXPECT_FALSE(ApplyPedalIdentityOption(field, &identity, &error)) << field;
        EXPECT_FALSE(error.empty()) << field;
    }
    // 65536 is one more than 16 bits hold; cut to the field it would have stored 0 here.
    EXPECT_EQ(identity.Faults.PacketBytes, 65535) << "a refused field changes nothing";
    EXPECT_EQ(identity.Faults.Clock, PedalClock::Fixed);

    SimulatedPedal pedal;
    for (const char* good :
         {"rate=96000", "ppm=-250", "ranges=single", "loop=on", "midi-echo=on", "clock-valid=off",
          "short-descriptors=3", "delay=82:4", "delay=3:forever", "drop=82:2", "resize=82:1:-3", "midi-in=09904064"})
        EXPECT_TRUE(ApplyPedalOption(pedal, good, &error)) << good << ": " << error;
    PedalStatus status = pedal.Status();
    EXPECT_EQ(status.SampleRate, 96000u);
    EXPECT_EQ(status.ClockPpm, -250);
    EXPECT_TRUE(status.SingleRange && status.Loopback && status.MidiEcho && !status.ClockValid);
    // Endpoint addresses in options are hexadecimal, so "82:4" sets the delay of 0x82.
    EXPECT_EQ(pedal.CompletionDelay(0x82), 4u);
    EXPECT_EQ(pedal.CompletionDelay(0x03), kUsbDelayForever);
    EXPECT_NE(PedalStatusText(status).find("rate=96000 ppm=-250 ranges=single"), std::string::npos);

    // Besides bad values, the list has identity options (speed, channels), which are not accepted
    // for an existing pedal, MIDI bytes that don't fill four-byte packets, and a name without a
    // value.
    for (const char* bad : {"rate=32000", "ppm=5000", "ppm=1x", "loop=maybe", "delay=zz:3", "drop=82", "resize=82:1",
                            "midi-in=123", "midi-in=090090", "speed=high", "channels=1", "colour=red", "rate"})
        EXPECT_FALSE(ApplyPedalOption(pedal, bad, &error)) << bad;
    EXPECT_EQ(pedal.Status().SampleRate, 96000u) << "a refused option changes nothing";
}
}
