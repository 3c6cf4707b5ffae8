// The MIDI filter a started pedal offers: its shape, the synthesizer and synth clock
// properties, and the data intersection of its streaming pins.
#include "tests/Streaming/MidiFilter/MidiPinTestSupport.h"

namespace
{
using namespace MidiPinTest;

// The port parameters travel in the request, directly behind the node property, and the answer
// comes back in a separate buffer.
struct NodeRequest
{
    KSNODEPROPERTY Node;
    SYNTH_PORTPARAMS Params;
};

// The topology flag is what addresses the request to a node; without it the node number would not
// select one.
KSNODEPROPERTY NodeProperty(const GUID& set, ULONG id, ULONG node, ULONG type = KSPROPERTY_TYPE_GET)
{
    return {{set, id, type | KSPROPERTY_TYPE_TOPOLOGY}, node, 0};
}

// A shorter answer leaves the rest of the value zero, so a missing answer reads as zeros and not
// as stray memory.
template <class T>
T As(const KsTest::Answer& answer)
{
    T value{};
    std::memcpy(&value, answer.Output.data(), std::min(sizeof value, answer.Output.size()));
    return value;
}

TEST_F(MidiPins, PedalGetsOneFilterBothWaysWhosePinsHoldTheirPort)
{
    // The order matters: the filter factory is looked up on the started device, and pins can be
    // opened only once OpenFilter has set the filter.
    PlugAndStart();
    PKSFILTERFACTORY factory = MidiFactory();
    ASSERT_NE(factory, nullptr);
    const KSFILTER_DESCRIPTOR* descriptor = factory->FilterDescriptor;
    EXPECT_EQ(descriptor->PinDescriptorsCount, 5u);
    EXPECT_EQ(descriptor->NodeDescriptorsCount, 2u);
    EXPECT_EQ(descriptor->CategoriesCount, 3u);
    EXPECT_EQ(descriptor->ConnectionsCount, 5u);
    EXPECT_EQ(KsFilterFactoryGetNextSiblingFilterFactory(factory), nullptr) << "no second MIDI filter";

    OpenFilter();
    EXPECT_FALSE(context->IsMidiObjectBusy(0));
    PKSPIN capture = nullptr;
    ASSERT_EQ(OpenPin(CapturePin, MusicFormat(KSDATAFORMAT_SUBTYPE_DIRECTMUSIC), &capture), STATUS_SUCCESS);
    EXPECT_FALSE(context->IsMidiObjectBusy(0)) << "a pin takes its port in ACQUIRE";
    ASSERT_EQ(KsPinSetState(capture, KSSTATE_ACQUIRE), STATUS_SUCCESS);
    // Object 0 is the capture side here. Object 1 has to stay free, since taking one direction
    // must not block the other.
    EXPECT_TRUE(context->IsMidiObjectBusy(0));
    EXPECT_FALSE(context->IsMidiObjectBusy(1));
    ASSERT_EQ(KsPinSetState(capture, KSSTATE_STOP), STATUS_SUCCESS);
    EXPECT_FALSE(context->IsMidiObjectBusy(0));

    PKSPIN pin = nullptr;
    KSDATAFORMAT bus = MusicFormat(KSDATAFORMAT_SUBTYPE_MIDI_BUS);
    EXPECT_EQ(OpenPin(RenderMidiPin, MusicFormat(KSDATAFORMAT_SUBTYPE_DIRECTMUSIC), &pin), STATUS_NO_MATCH);
    EXPECT_EQ(OpenPin(2, bus, &pin), STATUS_INVALID_DEVICE_REQUEST) << "bridges do not stream";
    // All four opens have to succeed, so the refused DirectMusic open above must not have used up
    // an instance. The variable is overwritten each time, but the fixture keeps every opened pin
    // and closes it in TearDown.
    ULONG count = 0;
    for (ULONG i = 0; i < 4; ++i)
        count += NT_SUCCESS(OpenPin(RenderMidiPin, MusicFormat(KSDATAFORMAT_SUBTYPE_MIDI), &pin));
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(OpenPin(RenderMidiPin, MusicFormat(KSDATAFORMAT_SUBTYPE_MIDI), &pin), STATUS_DEVICE_BUSY);
}

TEST_F(MidiPins, SynthesizersAreExternalPortsWithOneChannelGroupAndFourMillisecondsLatency)
{
    PlugAndStart();
    OpenFilter();
    for (ULONG node : {0u, 1u})
    {
        KSNODEPROPERTY request = NodeProperty(KSPROPSETID_Synth, KSPROPERTY_SYNTH_CAPS, node);
        auto answer = Property(&request, sizeof request, sizeof(SYNTH_CAPS));
        ASSERT_EQ(answer->Status, STATUS_SUCCESS);
        auto caps = As<SYNTH_CAPS>(*answer);
        EXPECT_EQ(caps.Guid.Data1, node == 0 ? 0xD3F0CE1Cu : 0xD3F0CE1Du);
        EXPECT_EQ(caps.Flags, SYNTH_PC_EXTERNAL);
        EXPECT_EQ(caps.MaxChannelGroups, 1u);
        EXPECT_EQ(caps.MaxVoices, 0xFFFFFFFFu);
        EXPECT_EQ(std::u16string(caps.Description), node == 0 ? u"MIDI Out " : u"MIDI In ");
    }
    // Nodes are numbered from 0, so 2 is the first one past the filter's two.
    KSNODEPROPERTY noNode = NodeProperty(KSPROPSETID_Synth, KSPROPERTY_SYNTH_CAPS, 2);
    EXPECT_EQ(Property(&noNode, sizeof noNode, sizeof(SYNTH_CAPS))->Status, STATUS_INVALID_DEVICE_REQUEST);

    // Asking for 4 groups gets 1 and a status that says so, and the unsupported bit 1 is cleared
    // from the valid mask. In the last case the 9 groups are not marked valid, so they are ignored
    // and the call succeeds with an empty mask.
    struct Case
    {
        ULONG valid, groups;
        NTSTATUS status;
        ULONG answeredValid;
    } cases[] = {
        {SYNTH_PORTPARAMS_CHANNELGROUPS | 1, 4, STATUS_NOT_ALL_ASSIGNED, SYNTH_PORTPARAMS_CHANNELGROUPS},
        {SYNTH_PORTPARAMS_CHANNELGROUPS, 1, STATUS_SUCCESS, SYNTH_PORTPARAMS_CHANNELGROUPS},
        {1, 9, STATUS_SUCCESS, 0},
    };
    for (const Case& c : cases)
    {
        // The answer buffer starts zeroed, so the 32 voices checked below can only have come from
        // this request.
        NodeRequest request = {NodeProperty(KSPROPSETID_Synth, KSPROPERTY_SYNTH_PORTPARAMETERS, 0),
                               {c.valid, 32, c.groups, 2, 48000, 0, 0}};
        auto answer = Property(&request, sizeof request, sizeof(SYNTH_PORTPARAMS));
        EXPECT_EQ(answer->Status, c.status);
        // The parameters are read in every case, because STATUS_NOT_ALL_ASSIGNED is a success code
        // and the answer still carries data.
        auto params = As<SYNTH_PORTPARAMS>(*answer);
        EXPECT_EQ(params.ChannelGroups, 1u);
        EXPECT_EQ(params.ValidParams, c.answeredValid);
        EXPECT_EQ(params.Voices, 32u) << "the rest comes back as asked";
    }

    KSNODEPROPERTY groups = NodeProperty(KSPROPSETID_Synth, KSPROPERTY_SYNTH_CHANNELGROUPS, 1);
    EXPECT_EQ(As<ULONG>(*Property(&groups, sizeof groups, sizeof(ULONG))), 1u);
    KSNODEPROPERTY latency = NodeProperty(KSPROPSETID_Synth, KSPROPERTY_SYNTH_LATENCYCLOCK, 0);
    // Built by hand because NodeProperty would add the topology flag, and the master clock is
    // asked of the filter, not of a node.
    KSNODEPROPERTY master = {{KSPROPSETID_SynthClock, KSPROPERTY_SYNTHCLOCK_MASTERCLOCK, KSPROPERTY_TYPE_GET}, 0, 0};
    Advance(7);
    auto clock = As<ULONGLONG>(*Property(&master, sizeof master, sizeof(ULONGLONG)));
    auto ahead = As<ULONGLONG>(*Property(&latency, sizeof latency, sizeof(ULONGLONG)));
    EXPECT_GT(clock, 0u);
    // 40000 units of 100 ns are the 4 ms of latency. The exact comparison holds only because no
    // Advance comes between the two requests.
    EXPECT_EQ(ahead, clock + 40000) << "the stepped clock stands still between the two";
}

TEST_F(MidiPins, IntersectionAnswersTheCallersRangeHeadAsAFormatThePinTakes)
{
    PlugAndStart();
    OpenFilter();
    // The property expects the pin request, the list header and the ranges in one block, in this
    // order.
    struct Request
    {
        KSP_PIN Pin;
        KSMULTIPLE_ITEM List;
        KSDATARANGE_MUSIC Range;
    };
    auto intersect = [this](const KSDATARANGE_MUSIC& range, ULONG room) {
        // The list size counts its own header as well as the single range behind it.
        Request request = {{{KSPROPSETID_Pin, KSPROPERTY_PIN_DATAINTERSECTION, KSPROPERTY_TYPE_GET}, CapturePin, 0},
                           {sizeof(KSMULTIPLE_ITEM) + sizeof(KSDATARANGE_MUSIC), 1},
                           range};
        return Property(&request, sizeof request, room);
    };
    KSDATARANGE_MUSIC music = {MusicFormat(KSDATAFORMAT_SUBTYPE_DIRECTMUSIC), KSMUSIC_TECHNOLOGY_PORT, 0, 0, 0xFFFF};
    // MusicFormat fills in the size of a bare format; a music range is longer and has to state its
    // full size.
    music.DataRange.FormatSize = sizeof music;

    // An empty buffer asks for the size needed and gets it in Information, whereas a buffer that
    // is merely too small, such as 10 bytes, is an error.
    auto size = intersect(music, 0);
    EXPECT_EQ(size->Status, STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(size->Information, sizeof(KSDATAFORMAT));
    EXPECT_EQ(intersect(music, 10)->Status, STATUS_BUFFER_TOO_SMALL);
    auto answer = intersect(music, sizeof(KSDATAFORMAT));
    ASSERT_EQ(answer->Status, STATUS_SUCCESS);
    auto format = As<KSDATAFORMAT>(*answer);
    EXPECT_EQ(format.FormatSize, sizeof(KSDATAFORMAT));
    EXPECT_EQ(format.SubFormat, KSDATAFORMAT_SUBTYPE_DIRECTMUSIC);
    // Opening a pin with the answer shows that the intersection and the pin's own format check
    // agree.
    PKSPIN pin = nullptr;
    EXPECT_EQ(OpenPin(CapturePin, format, &pin), STATUS_SUCCESS) << "the answer connects";

    // Only the size is filled in, so the range is refused for what it describes and not for its
    // length.
    KSDATARANGE_MUSIC wildcard = {};
    wildcard.DataRange.FormatSize = sizeof wildcard;
    EXPECT_EQ(intersect(wildcard, sizeof(KSDATAFORMAT))->Status, STATUS_INVALID_PARAMETER)
        << "neither music nor free of a specifier";
}
}
