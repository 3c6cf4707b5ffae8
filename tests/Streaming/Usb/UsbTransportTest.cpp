// The USB transport against the simulated pedal and against devices that are only descriptors.
#include "Simulator/PedalConstants.h"
#include "Platform/Usb/Usbdlib.h"
#include "tests/Streaming/Usb/DescriptorDevice.h"
#include "tests/Streaming/Usb/TransportTestSupport.h"

#include <map>
#include <mutex>
#include <random>

namespace
{
// Indexes the transport's current streams by endpoint address, direction bit included, so that the
// tests don't rely on stream order. The records stay the transport's own: build a new map after
// SelectStreams or Close. Looking up an address that isn't there adds a null pointer, so tests
// check the map's size before they dereference an entry.
std::map<UCHAR, StreamRecord*> StreamsByEndpoint(UsbTransport* transport)
{
    std::map<UCHAR, StreamRecord*> streams;
    for (ULONG i = 0; i < transport->StreamCount(); ++i)
        streams[transport->Stream(i)->Pipe.EndpointAddress] = transport->Stream(i);
    return streams;
}

// A rate as the clock requests carry it: four bytes, least significant first. 88200 is 0x00015888
// and gives 88 58 01 00.
std::vector<UCHAR> Rate(ULONG rate)
{
    return {static_cast<UCHAR>(rate), static_cast<UCHAR>(rate >> 8), static_cast<UCHAR>(rate >> 16),
            static_cast<UCHAR>(rate >> 24)};
}

// One transport goes through open, deselect, reselect, close and a second open. The steps build on
// each other: the buffer checks compare with what the step before left behind.
TEST_F(TransportTest, OpensThePedalAndKnowsItsStreamsAndClock)
{
    PlugPedal();
    ASSERT_EQ(OpenTransport(), STATUS_SUCCESS);
    EXPECT_TRUE(transport->IsHighSpeed());
    // Sixteen packets at 8 per millisecond last 2 ms. The full-speed test expects 2 packets at 1
    // per millisecond, which is the same time.
    EXPECT_EQ(transport->MaxPacketsPerUrb(), 16u);
    EXPECT_EQ(transport->ClockSourceId(), Pedal::kClockSourceId);
    EXPECT_FALSE(transport->IsClockFixed());
    EXPECT_EQ(transport->ClockSelectorId(), 0u);
    ASSERT_NE(transport->GetDeviceDescriptor(), nullptr);
    EXPECT_EQ(transport->GetDeviceDescriptor()->idVendor, Pedal::kVendorId);
    PedalStatus status = pedal->Status();
    // Indexed by interface number: PedalOpenParameters asks for setting 1 on interfaces 1 and 2,
    // while 0 and 3 stay at setting 0.
    EXPECT_EQ(std::vector<UCHAR>(status.AlternateSetting, status.AlternateSetting + 4),
              (std::vector<UCHAR>{0, 1, 1, 0}));

    auto streams = StreamsByEndpoint(transport);
    // Playback, capture, MIDI out and MIDI in. This has to be an ASSERT, since the lookups below
    // would dereference null for a missing endpoint.
    ASSERT_EQ(streams.size(), 4u);
    const EndpointInfo& playback = streams[Pedal::kPlaybackEndpoint]->Info;
    const EndpointInfo& capture = streams[Pedal::kCaptureEndpoint]->Info;
    EXPECT_TRUE(playback.IsPlayback && playback.IsAudioData && !playback.IsFeedback);
    EXPECT_TRUE(capture.IsCapture && capture.IsAudioData && !capture.IsFeedback) << "implicit feedback data";
    for (const EndpointInfo* audio : {&playback, &capture})
    {
        EXPECT_EQ(audio->Channels, 2u);
        EXPECT_EQ(audio->BytesPerSample, 4u);
        EXPECT_EQ(audio->BitResolution, 24u);
        EXPECT_EQ(audio->PacketsPerMs, 8u);
    }
    StreamRecord* captureStream = streams[Pedal::kCaptureEndpoint];
    // Eight packets at 8 per millisecond: one transfer holds 1 ms of audio.
    EXPECT_EQ(captureStream->TransferBytes, 8u * PedalAudioPacketBytes(true));
    // Index 14 is the last of the stream's 15 buffers. Two audio streams make the 30 counted
    // below, so the MIDI streams take none under this tag.
    EXPECT_NE(captureStream->Buffers[14], nullptr);
    EXPECT_EQ(KernelPoolOutstanding(PoolTag("Data")), 30) << "15 transfer buffers for each audio stream";
    EXPECT_EQ(transport->CaptureStreamCount(), 1u);
    EXPECT_EQ(transport->PlaybackStreamCount(), 1u);
    EXPECT_TRUE(streams[Pedal::kMidiOutEndpoint]->Info.IsMidi && streams[Pedal::kMidiOutEndpoint]->Info.IsPlayback);
    EXPECT_TRUE(streams[Pedal::kMidiInEndpoint]->Info.IsMidi && streams[Pedal::kMidiInEndpoint]->Info.IsCapture);
    EXPECT_EQ(streams[Pedal::kMidiOutEndpoint]->Info.JackStrings[0], Pedal::kMidiJackString);
    bool audio = false, midi = false;
    transport->GetStreamKinds(&audio, &midi);
    EXPECT_TRUE(audio && midi);

    // With the streaming settings off only MIDI streams remain, but the configuration has audio.
    PUCHAR before = captureStream->Buffers[0];
    // The stream count changes here, so the old map and captureStream are not used again; of them
    // just the buffer address saved in `before` is compared later.
    ASSERT_EQ(transport->SelectStreams(false), STATUS_SUCCESS);
    EXPECT_EQ(transport->StreamCount(), 2u);
    transport->GetStreamKinds(&audio, &midi);
    EXPECT_TRUE(audio && midi);
    // Selected again, the streams take their buffers back from the cache.
    ASSERT_EQ(transport->SelectStreams(true), STATUS_SUCCESS);
    EXPECT_EQ(StreamsByEndpoint(transport)[Pedal::kCaptureEndpoint]->Buffers[0], before);
    // Still 30: reselecting reused the cached buffers and did not allocate a second set beside
    // them.
    EXPECT_EQ(KernelPoolOutstanding(PoolTag("Data")), 30);

    transport->Close();
    EXPECT_EQ(pedal->Status().Configuration, 0) << "closing deconfigures the device";
    // Closing empties the cache as well, unlike deselecting, which keeps the buffers for the next
    // selection.
    EXPECT_EQ(KernelPoolOutstanding(PoolTag("Data")), 0);
    EXPECT_EQ(transport->StreamCount(), 0u);
    ASSERT_EQ(OpenTransport(), STATUS_SUCCESS) << "a power cycle opens it again";
    EXPECT_EQ(transport->StreamCount(), 4u);
}

TEST_F(TransportTest, FullSpeedAndClockSelectorVariants)
{
    PedalIdentity identity;
    identity.HighSpeed = false;
    identity.ClockSelector = true;
    PlugPedal(identity);
    ASSERT_EQ(OpenTransport(), STATUS_SUCCESS);
    EXPECT_FALSE(transport->IsHighSpeed());
    EXPECT_EQ(transport->MaxPacketsPerUrb(), 2u);
    EXPECT_EQ(transport->ClockSourceId(), Pedal::kClockSourceId) << "the clock entities are found at full speed too";
    EXPECT_EQ(transport->ClockSelectorId(), Pedal::kClockSelectorId);
    ASSERT_EQ(transport->SetSampleRate(96000, /*force*/ false), STATUS_SUCCESS);
    EXPECT_EQ(pedal->Status().SampleRate, 96000u) << "the rate recorded is the one the pedal took";
    EXPECT_EQ(StreamsByEndpoint(transport)[Pedal::kCaptureEndpoint]->Info.PacketsPerMs, 1u);
    // Plug overwrites the fixture's device, transport and function pointers, so the first pedal
    // has to be taken down before a second one is plugged.
    Unplug();

    identity.HighSpeed = true;
    PlugPedal(identity);
    ASSERT_EQ(OpenTransport(), STATUS_SUCCESS);
    EXPECT_EQ(transport->ClockSelectorId(), Pedal::kClockSelectorId);
    EXPECT_EQ(transport->SetClockSelector(0), STATUS_SUCCESS);
    EXPECT_EQ(pedal->Status().ClockSelector, 0);
}

TEST_F(TransportTest, SampleRateRangesAndTheClock)
{
    PlugPedal();
    ASSERT_EQ(OpenTransport(), STATUS_SUCCESS);
    ASSERT_EQ(transport->SetSampleRate(96000, /*force*/ false), STATUS_SUCCESS);
    EXPECT_EQ(pedal->Status().SampleRate, 96000u);
    EXPECT_EQ(transport->NominalRate(), 96000u);

    // The same rate again is not sent unless forced.
    pedal->SetSampleRate(44100);
    EXPECT_EQ(transport->SetSampleRate(96000, /*force*/ false), STATUS_SUCCESS);
    // 44100 was set on the pedal directly, without the transport knowing. Finding it still there
    // shows that no request went out: the transport compared 96000 with its own record, not with
    // the device.
    EXPECT_EQ(pedal->Status().SampleRate, 44100u);
    EXPECT_EQ(transport->SetSampleRate(96000, /*force*/ true), STATUS_SUCCESS);
    EXPECT_EQ(pedal->Status().SampleRate, 96000u);

    // The status tells refusals apart: here it is STATUS_UNSUCCESSFUL, while a rate the streams
    // cannot carry, or a clock that cannot be set to it, gives STATUS_NOT_SUPPORTED in the tests
    // below.
    EXPECT_EQ(transport->SetSampleRate(32000, /*force*/ false), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(transport->NominalRate(), 96000u) << "a refused rate changes nothing";

    // Room for the two-byte count and one sub-range of three four-byte values (lowest, highest,
    // step): 2 + 12 = 14. Four sub-ranges would need 50 bytes, so the answer is cut short, but its
    // count still says 4.
    UCHAR ranges[14] = {};
    ULONG length = sizeof ranges;
    ASSERT_EQ(transport->GetSampleRateRanges(ranges, &length), STATUS_SUCCESS);
    EXPECT_EQ(length, 14u);
    EXPECT_EQ(ranges[0], 4) << "every rate a sub-range of its own";
    pedal->SetSampleRate(88200);
    pedal->SetSingleRange(true);
    // The length goes in as the buffer's size and comes back as the bytes read, so it is set anew
    // before each call.
    length = sizeof ranges;
    ASSERT_EQ(transport->GetSampleRateRanges(ranges, &length), STATUS_SUCCESS);
    EXPECT_EQ(ranges[0], 1);
    // Bytes 2 to 5 are the lowest rate of the first sub-range, which follows the rate the pedal
    // runs at now.
    EXPECT_EQ(std::vector<UCHAR>(ranges + 2, ranges + 6), Rate(88200));

    // The clock's validity and rate, as the control layer asks for them (entity, interface 1).
    UCHAR valid = 0;
    // Control 2 reads the one-byte validity and control 1, below, the four-byte rate. The index
    // has the entity in its high byte and the interface in its low byte.
    ASSERT_EQ(transport->ClockRequestGet(2, Pedal::kClockSourceId << 8 | 1, &valid, 1), STATUS_SUCCESS);
    EXPECT_EQ(valid, 1);
    std::vector<UCHAR> rate(4);
    ASSERT_EQ(transport->ClockRequestGet(1, Pedal::kClockSourceId << 8 | 1, rate.data(), 4), STATUS_SUCCESS);
    // The transport's own record is still 96000, so 88200 can only have come from the device.
    EXPECT_EQ(rate, Rate(88200));

    USB_TOPOLOGY_ADDRESS address{};
    ASSERT_EQ(transport->GetTopologyAddress(&address), STATUS_SUCCESS);
    EXPECT_EQ(address.RootHubPortNumber, 1);
    ULONG passive = 0, dispatch = 0;
    ASSERT_EQ(transport->GetCurrentFrame(&passive), STATUS_SUCCESS);
    // The frame number must also be readable where waiting is forbidden. The status is kept and
    // checked after the IRQL is lowered, so that no assertion runs at DISPATCH_LEVEL.
    KIRQL old = KfRaiseIrql(DISPATCH_LEVEL);
    NTSTATUS status = transport->GetCurrentFrame(&dispatch);
    KeLowerIrql(old);
    EXPECT_EQ(status, STATUS_SUCCESS);
    // The two reads can be compared exactly because the kernel clock is stepped and nothing
    // advances it between them.
    EXPECT_EQ(passive, dispatch);
    EXPECT_EQ(passive, bus->CurrentFrame());
}

// What the transport records of a rate is what the device runs: a fixed clock is not written
// and takes its own rate only, and a device without a clock source entity takes none.
TEST_F(TransportTest, ARateIsRecordedOnlyWhereTheDevicesClockRunsAtIt)
{
    PedalIdentity fixed;
    fixed.Faults.Clock = PedalClock::Fixed;
    PlugPedal(fixed);
    ASSERT_EQ(OpenTransport(), STATUS_SUCCESS);
    EXPECT_TRUE(transport->IsClockFixed());
    EXPECT_EQ(transport->SetSampleRate(48000, /*force*/ true), STATUS_SUCCESS) << "the rate it runs at";
    EXPECT_EQ(transport->NominalRate(), 48000u);
    EXPECT_EQ(transport->SetSampleRate(96000, /*force*/ false), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(transport->NominalRate(), 48000u);
    EXPECT_EQ(pedal->Status().SampleRate, 48000u);
    Unplug();

    // Two ways to have no usable clock: -1 leaves the AudioControl block alone but gives the pedal
    // no clock, and 0 keeps a programmable clock but hides it behind an empty block. The transport
    // must treat both alike.
    for (int block : {-1, 0})
    {
        PedalIdentity clockless;
        clockless.Faults.Clock = block < 0 ? PedalClock::None : PedalClock::Programmable;
        clockless.Faults.ControlBlock = block; // an AudioControl block of no bytes hides the clock
        PlugPedal(clockless);
        ASSERT_EQ(OpenTransport(), STATUS_SUCCESS);
        EXPECT_EQ(transport->ClockSourceId(), 0u);
        EXPECT_EQ(transport->SetSampleRate(96000, /*force*/ true), STATUS_NOT_SUPPORTED) << "block " << block;
        // Nothing was recorded, although the set was forced and the pedal does run at 48000.
        EXPECT_EQ(transport->NominalRate(), 0u);
        EXPECT_EQ(pedal->Status().SampleRate, 48000u);
        Unplug();
    }
}

// An endpoint whose packets cannot carry a millisecond of a rate, as the frames its format
// makes of them, is refused that rate, and streams do not start at it.
TEST_F(TransportTest, ARateTheStreamsCannotCarryIsRefused)
{
    struct Case
    {
        // -1 keeps the pedal's own value; anything else replaces it in the descriptors.
        int PacketBytes, Channels, SubslotBytes;
        ULONG HighestRate; // carried; 0: none
    };
    // At 8 packets per millisecond and 8 bytes per frame, 64-byte packets carry 8 × 64 / 8 = 64
    // frames per millisecond: enough for 48000, which needs 48, but not for 88200, which needs
    // more than 88. With 8-byte packets it is 8 frames, too few for 44100. A subslot of 0 gives
    // frames of no bytes, and 255 channels give frames of 1020 bytes; both are refused at each
    // rate tried.
    const Case cases[] = {
        {-1, -1, -1, 96000}, {64, -1, -1, 48000}, {0, -1, -1, 0}, {8, -1, -1, 0},
        {-1, 255, -1, 0},    {-1, -1, 255, 0},    {-1, -1, 0, 0},
    };
    for (const Case& c : cases)
    {
        PedalIdentity identity;
        identity.Faults.PacketBytes = c.PacketBytes;
        identity.Faults.Channels = c.Channels;
        identity.Faults.SubslotBytes = c.SubslotBytes;
        PlugPedal(identity);
        ASSERT_EQ(OpenTransport(), STATUS_SUCCESS);
        for (ULONG rate : {44100u, 48000u, 88200u, 96000u})
        {
            const bool carried = rate <= c.HighestRate;
            EXPECT_EQ(transport->CarriesRate(rate), carried) << c.PacketBytes << " " << c.Channels << " " << rate;
            EXPECT_EQ(transport->SetSampleRate(rate, /*force*/ true), carried ? STATUS_SUCCESS : STATUS_NOT_SUPPORTED);
        }
        if (!c.HighestRate)
        {
            // The callbacks stay empty, since a refused start has nothing to call.
            IsochCallbacks callbacks{};
            EXPECT_EQ(transport->StartStreams(callbacks, 170), STATUS_NOT_SUPPORTED);
            EXPECT_FALSE(transport->StreamsRunning());
        }
        Unplug();
    }
}

TEST_F(TransportTest, AShortDescriptorAnswerIsAskedAgainUpToElevenTimes)
{
    PlugPedal();
    pedal->ShortenDescriptorAnswers(10);
    EXPECT_EQ(OpenTransport(), STATUS_SUCCESS) << "the eleventh answer is whole";
    // The configuration is read twice: the head tells the total length, with which the whole is
    // then requested.
    EXPECT_EQ(pedal->Status().DescriptorRequests, 11u + 2) << "then the configuration's head and whole";
    Unplug();

    PlugPedal();
    // One more short answer than the transport has tries, so that none of its eleven is whole.
    pedal->ShortenDescriptorAnswers(12);
    EXPECT_EQ(OpenTransport(), STATUS_DEVICE_DATA_ERROR);
    // Exactly eleven also shows that the configuration was not requested after the device
    // descriptor failed.
    EXPECT_EQ(pedal->Status().DescriptorRequests, 11u);
}

TEST_F(TransportTest, MoreThanThirtyPipesKeepTheFirstThirty)
{
    ConfigurationBuilder configuration;
    // Interface 0 gets the OUT endpoints 1 to 16 and interface 1 the IN endpoints 0x81 to 0x90: 32
    // pipes, two more than are kept.
    for (UCHAR interface = 0; interface < 2; ++interface)
    {
        configuration.Interface(interface, 0, 16, 0xFF, 0);
        for (UCHAR endpoint = 1; endpoint <= 16; ++endpoint)
            configuration.Endpoint(static_cast<UCHAR>((interface ? 0x80 : 0) | endpoint), USB_ENDPOINT_TYPE_BULK, 64);
    }
    Plug(std::make_unique<DescriptorDevice>(configuration.Build()));
    ASSERT_EQ(OpenTransport(UsbOpenParameters{}), STATUS_SUCCESS);
    ASSERT_EQ(transport->StreamCount(), 30u);
    EXPECT_EQ(transport->Stream(15)->Pipe.EndpointAddress, 16);
    // Streams 0 to 15 are interface 0's, so stream 29 is the fourteenth of interface 1: 0x81 + 13
    // = 0x8E. The pipes dropped are 0x8F and 0x90.
    EXPECT_EQ(transport->Stream(29)->Pipe.EndpointAddress, 0x8E);
    EXPECT_EQ(transport->Stream(29)->InterfaceNumber, 1u);
}

TEST_F(TransportTest, MalformedConfigurationsAreRefused)
{
    // Makes a new valid interface with one endpoint on each call, so that a case is wrong only in
    // what it appends.
    auto audioInterface = [] { return ConfigurationBuilder().Interface(0, 0, 1, 0xFF, 0).Endpoint(0x81, 2, 64); };
    struct Case
    {
        const char* What;
        std::vector<UCHAR> Configuration;
        // The total the device claims once it is read in full; 0 leaves it unchanged.
        USHORT GrownTotal;
    };
    // It claims 12 bytes where 4 are left.
    std::vector<UCHAR> runsPast = audioInterface().Raw({12, 0x24, 1, 2}).Build();
    // A walk that steps by each descriptor's length would stand still on this one for ever.
    std::vector<UCHAR> zeroLength = audioInterface().Raw({0, 0x24, 0, 0}).Build();
    // A length of 1 does not even cover the descriptor's own type byte.
    std::vector<UCHAR> oneLength = audioInterface().Raw({1, 0x24}).Build();
    // Written out by hand for its total length: 8 in bytes 2 and 3, less than the 9 bytes of the
    // descriptor itself.
    std::vector<UCHAR> tooShort = {9, 2, 8, 0, 0, 1, 0, 0x80, 50};
    std::vector<UCHAR> fine = audioInterface().Build();
    for (const Case& c :
         {Case{"a descriptor running past the end", runsPast, 0}, Case{"a descriptor of length 0", zeroLength, 0},
          Case{"a descriptor of length 1", oneLength, 0}, Case{"a total below 9", tooShort, 0},
          Case{"a total that grew between the reads", fine, static_cast<USHORT>(fine.size() + 9)}})
    {
        auto device = std::make_unique<DescriptorDevice>(c.Configuration);
        // This must come before Plug, which takes the device over and leaves this pointer null.
        if (c.GrownTotal)
            device->GrowOnFullRead(c.GrownTotal);
        Plug(std::move(device));
        EXPECT_EQ(OpenTransport(UsbOpenParameters{}), STATUS_DEVICE_DATA_ERROR) << c.What;
        // A refused open must not leave streams behind from the part it had already read.
        EXPECT_EQ(transport->StreamCount(), 0u) << c.What;
        Unplug();
    }
}

TEST_F(TransportTest, DamagedPedalDescriptorsNeverHangOrReadPastTheirEnd)
{
    // The pedal's configuration with a few bytes damaged at random (always the same ones):
    // whatever the device says, opening ends, and the sanitizer builds see every byte read.
    std::vector<UCHAR> original = PedalConfigurationDescriptor(PedalIdentity{});
    // The standard fixes the sequence std::mt19937 gives for a seed, so a round that fails will
    // fail again in the next run.
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round)
    {
        std::vector<UCHAR> damaged = original;
        // One, two or three hits by turns. Two may fall on the same byte, and a hit may write the
        // value already there.
        for (int hits = 1 + round % 3; hits > 0; --hits)
            damaged[random() % damaged.size()] = static_cast<UCHAR>(random());
        Plug(std::make_unique<DescriptorDevice>(damaged));
        NTSTATUS status = OpenTransport();
        // Either result is right for damaged bytes; the test is that opening returns at all and
        // stays within the data.
        if (NT_SUCCESS(status))
            transport->Close();
        Unplug();
    }
}

TEST_F(TransportTest, FeedbackAndFormatDescriptorsOfOtherDevicesAreRead)
{
    // A UAC1 streaming setting with a discrete rate list and an explicit feedback endpoint.
    Plug(std::make_unique<DescriptorDevice>(
        ConfigurationBuilder()
            .Interface(0, 0, 0, 1, 1)
            .Interface(1, 0, 0, 1, 2)
            .Interface(1, 1, 2, 1, 2)
            .Raw({7, 0x24, 0x01, 3, 1, 0x01, 0x00})
            .Raw({14, 0x24, 0x02, 1, 2, 3, 24, 2, 0x44, 0xAC, 0x00, 0x80, 0xBB, 0x00})
            .Endpoint(0x82, 0x05, 200)
            .Raw({7, 0x25, 0x01, 0x01, 0, 0, 0})
            .Endpoint(0x83, 0x11, 4, 4)
            .Build()));
    UsbOpenParameters parameters{};
    // Both endpoints belong to setting 1 of interface 1. Setting 0 has none, so without this line
    // there would be no streams to check.
    parameters.AlternateSettings[1] = 1;
    ASSERT_EQ(OpenTransport(parameters), STATUS_SUCCESS);
    auto streams = StreamsByEndpoint(transport);
    ASSERT_EQ(streams.size(), 2u);
    const EndpointInfo& data = streams[0x82]->Info;
    EXPECT_TRUE(data.IsAudioData && data.IsCapture);
    // From the 7-byte descriptor: link 3, delay 1, and format tag 1 from the bytes 01 00.
    EXPECT_EQ(data.TerminalLink, 3);
    EXPECT_EQ(data.Delay, 1);
    EXPECT_EQ(data.FormatTag, 1);
    // From the 14-byte descriptor: 2 channels, 3 bytes per sample, 24 bits, then 2 rates of three
    // bytes each, least significant first. 44 AC 00 is 0x00AC44, or 44100.
    EXPECT_EQ(data.Channels, 2u);
    EXPECT_EQ(data.BytesPerSample, 3u);
    EXPECT_EQ(data.RateCount, 2u);
    EXPECT_EQ(data.Rates[0], 44100u);
    EXPECT_EQ(data.Rates[1], 48000u);
    // This is the fourth byte of the class-specific endpoint descriptor (type 0x25), not the 0x05
    // of the standard endpoint descriptor.
    EXPECT_EQ(data.EndpointAttributes, 0x01) << "it has a sampling-frequency control";
    // Attributes 0x11 mean isochronous with the usage bits set to feedback; 0x05 on the other
    // endpoint means asynchronous data.
    EXPECT_TRUE(streams[0x83]->Info.IsFeedback && !streams[0x83]->Info.IsAudioData);
    EXPECT_EQ(streams[0x83]->Buffers[0], nullptr) << "feedback streams carry no audio buffers";
    EXPECT_EQ(transport->ClockSourceId(), 0u) << "a UAC1 device has no clock entities";
}

// Gathers the MIDI input for the tests. The transport's callback appends to `received` while the
// test's thread takes from it, so both go through `lock`.
class MidiTransportTest : public TransportTest
{
protected:
    // The callback given to StartMidiInput, with the fixture as its context. The cable is not
    // recorded, but it can still be read from the high half of each packet's first byte.
    static void Received(PVOID context, ULONG cable, const UCHAR* packets, ULONG length)
    {
        auto* self = static_cast<MidiTransportTest*>(context);
        std::lock_guard<std::mutex> guard(self->lock);
        self->received.insert(self->received.end(), packets, packets + length);
    }

    void OpenWithInput()
    {
        PlugPedal();
        ASSERT_EQ(OpenTransport(), STATUS_SUCCESS);
        // The stepped clock does not move by itself, so a call that may wait on it has to run
        // while something else advances it.
        RunWhileAdvancing([this] { EXPECT_EQ(transport->StartMidiInput(Received, this), STATUS_SUCCESS); });
    }

    std::vector<UCHAR> Received()
    {
        std::lock_guard<std::mutex> guard(lock);
        // Takes the bytes and leaves the list empty, so each check sees just what came since the
        // last one.
        return std::exchange(received, {});
    }

    std::mutex lock;
    std::vector<UCHAR> received;
};

TEST_F(MidiTransportTest, PacketsGoOutInBatchesAndComeInFromThePedal)
{
    OpenWithInput();
    const UCHAR noteOn[4] = {0x09, 0x90, 0x40, 0x7F};
    const UCHAR noteOff[4] = {0x08, 0x80, 0x40, 0x00};
    EXPECT_EQ(transport->QueueMidiOut(noteOn, 0), STATUS_SUCCESS);
    EXPECT_EQ(transport->QueueMidiOut(noteOff, 1), STATUS_SUCCESS);
    EXPECT_EQ(transport->FlushMidiOut(), STATUS_SUCCESS);
    // The cable number goes into the high half of the first byte: the note-off queued for cable 1
    // leaves as 0x18 instead of 0x08.
    EXPECT_EQ(pedal->TakeMidiReceived(), (std::vector<UCHAR>{0x09, 0x90, 0x40, 0x7F, 0x18, 0x80, 0x40, 0x00}));
    EXPECT_EQ(transport->MidiOutInFlight(), 0);

    // A full batch (a bulk packet of 512 bytes holds 128 events) goes at once.
    NTSTATUS last = STATUS_SUCCESS;
    for (int i = 0; i < 128; ++i)
        last = transport->QueueMidiOut(noteOn, 0);
    // The call that fills the batch returns 1 instead of STATUS_SUCCESS. No flush follows, so the
    // 512 bytes below were sent by the queueing itself.
    EXPECT_EQ(last, 1);
    EXPECT_EQ(pedal->TakeMidiReceived().size(), 512u);

    const UCHAR fromPedal[8] = {0x0B, 0xB0, 0x07, 0x64, 0x0C, 0xC0, 0x05, 0x00};
    pedal->InjectMidi(fromPedal, sizeof fromPedal);
    KernelRunUntilIdle();
    EXPECT_EQ(Received(), std::vector<UCHAR>(fromPedal, fromPedal + 8));
    // The pedal now sends back what it receives, so one note-off makes the trip both ways.
    pedal->SetMidiEcho(true);
    transport->QueueMidiOut(noteOff, 0);
    transport->FlushMidiOut();
    KernelRunUntilIdle();
    EXPECT_EQ(Received(), std::vector<UCHAR>(noteOff, noteOff + 4));

    RunWhileAdvancing([this] { transport->StopMidiInput(); });
    pedal->InjectMidi(fromPedal, sizeof fromPedal);
    KernelRunUntilIdle();
    EXPECT_TRUE(Received().empty()) << "nothing is read once the input stopped";
}

TEST_F(MidiTransportTest, AHangingOutputTransferTimesOutAndStopWaitsASecondThenAborts)
{
    OpenWithInput();
    pedal->DelayCompletions(Pedal::kMidiOutEndpoint, kUsbDelayForever);
    const UCHAR noteOn[4] = {0x09, 0x90, 0x40, 0x7F};
    NTSTATUS flushed = STATUS_SUCCESS;
    LONGLONG waited = RunWhileAdvancing([&] {
        transport->QueueMidiOut(noteOn, 0);
        flushed = transport->FlushMidiOut();
    });
    EXPECT_EQ(flushed, STATUS_IO_TIMEOUT);
    // The flush gives up after 500 ms; the 2 ms above that leave room for the steps of the clock.
    EXPECT_GE(waited, 500);
    EXPECT_LE(waited, 502);
    // Lets the cancelled transfer complete; until then it could still count as in flight.
    KernelRunUntilIdle();
    EXPECT_EQ(transport->MidiOutInFlight(), 0) << "the timed-out transfer was cancelled";

    // From the output pump (DISPATCH_LEVEL) nothing waits: the transfer stays in flight.
    KIRQL old = KfRaiseIrql(DISPATCH_LEVEL);
    transport->QueueMidiOut(noteOn, 0);
    EXPECT_EQ(transport->FlushMidiOut(), STATUS_PENDING);
    KeLowerIrql(old);
    EXPECT_EQ(transport->MidiOutInFlight(), 1);
    // Stopping the input also waits for output in flight. The transfer left pending above hangs
    // for ever, so the stop has to use its full second.
    LONGLONG stopping = RunWhileAdvancing([this] { transport->StopMidiInput(); });
    EXPECT_GE(stopping, 1000);
    EXPECT_LE(stopping, 1002) << "one second, then the abort ends it at once";
    EXPECT_EQ(transport->MidiOutInFlight(), 0);
}

TEST_F(MidiTransportTest, AnUnpluggedPedalEndsTheReadsAndCloseStillFreesEverything)
{
    OpenWithInput();
    // The pedal drops off the bus while the driver's device and the transport stay, unlike the
    // fixture's own Unplug, which deletes them.
    pedal->Unplug();
    KernelRunUntilIdle();
    const UCHAR noteOn[4] = {0x09, 0x90, 0x40, 0x7F};
    transport->QueueMidiOut(noteOn, 0);
    EXPECT_EQ(transport->FlushMidiOut(), STATUS_NO_SUCH_DEVICE);
    // The reads have already ended by themselves, and Close must cope with that and still return.
    RunWhileAdvancing([this] { transport->Close(); });
    EXPECT_EQ(transport->StreamCount(), 0u);
}
}
