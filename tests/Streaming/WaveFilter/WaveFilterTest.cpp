// The wave filters as the layout makes them and as Windows audio sees them: their names,
// reference strings and categories, the requests of a layout with more channels, factories
// reused across rebuilds, the interface key's values, pin names, and the formats of the pins
// (intersection, proposals).
#include "Platform/Base/KsTopology.h"
#include "Streaming/Device/ComponentId.h"
#include "Streaming/Device/EventSets.h"
#include "Streaming/WaveFilter/WaveFilterLayout.h"
#include "Streaming/WaveFilter/WaveFormats.h"
#include "tests/Streaming/WaveFilter/WaveFilterTestSupport.h"

#include <cstring>
#include <string>

namespace
{
// Copies the null-terminated name into a string object, so that EXPECT_EQ compares and prints the
// characters. Two raw pointers would be compared by address.
std::u16string Text(const WCHAR* text)
{
    return text;
}

// Names give way in steps. "Varneth Tolvar X Stereo Out 1-2" is exactly 31 characters and stays
// whole. With "Tolvar X Pro" the full form would take 35, so "Stereo" goes and 28 remain. With
// "Tolvar X Professional E" the leading "Varneth" goes too, which gives 31 again. If even the
// shortest form is too long, it is cut at 31, which leaves just the "I" of "In 1-2" after "Tolvar
// X Professional Edition".
TEST(WaveFilterNames, TheLongestFormThatFitsThirtyOneCharactersIsTaken)
{
    struct Case
    {
        const char16_t* Product;
        bool Capture;
        // Multichannel names carry no channel numbers, and shorten "Multichannel" to "Multi"
        // before the maker's name is given up: "Varneth Tolvar X Multichannel Out" would be 33
        // characters, the "Multi" form is 26.
        bool Multichannel;
        // Counted from zero, while the name counts from one: 2 gives "3-4".
        ULONG First;
        const char16_t* Expected;
    } cases[] = {
        {u"Tolvar X", false, false, 0, u"Varneth Tolvar X Stereo Out 1-2"},
        {u"Tolvar X", true, false, 2, u"Varneth Tolvar X Stereo In 3-4"},
        {u"Tolvar X Pro", false, false, 0, u"Varneth Tolvar X Pro Out 1-2"},
        {u"Tolvar X Professional E", false, false, 0, u"Tolvar X Professional E Out 1-2"},
        {u"Tolvar X Professional Edition", true, false, 0, u"Tolvar X Professional Edition I"},
        {u"Tolvar X", false, true, 0, u"Varneth Tolvar X Multi Out"},
        {u"Tolvar", true, true, 0, u"Varneth Tolvar Multichannel In"},
        {u"Tolvar X Professional", true, true, 0, u"Tolvar X Professional Multi In"},
    };
    for (const Case& c : cases)
    {
        WCHAR name[kWaveFilterNameCharacters];
        FormatWaveFilterName(name, c.Product, c.Capture, c.Multichannel, c.First);
        EXPECT_EQ(Text(name), c.Expected);
    }
}

// Letters are raised to upper case; plain spaces, slashes, hyphens and the accented letter are
// dropped. The no-break space is the exception, as it becomes an underscore: the third row has two
// underscores in its result but one in its input.
TEST(WaveFilterNames, ReferenceStringsKeepUpperCaseLettersDigitsAndUnderscores)
{
    struct Case
    {
        const char16_t* Name;
        const char16_t* Expected;
    } cases[] = {
        {u"Line In 3/4", u"LINEIN34"},
        {u"Varneth Tolvar X Stereo Out 1-2", u"VARNETHTOLVARXSTEREOOUT12"},
        {u"a\u00A0b_c\u00E9", u"A_B_C"},
        {u"abcdefghijklmnopqrstuvwxyz0123456789", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"},
    };
    for (const Case& c : cases)
    {
        // Room for 32 characters and the terminator. The last row has 36 usable characters, so its
        // result ends at "5" and the final four digits are lost.
        WCHAR reference[33];
        WaveFilterFactory::ReferenceString(c.Name, reference);
        EXPECT_EQ(Text(reference), c.Expected);
    }
}

constexpr ULONG kLine = 0x6C696E65;
constexpr ULONG kSpdif = 0x73706466;

// Runs the planner on a hand-made layout, without a device, and returns the requests in the order
// in which they were reported. outputTotal is separate from outputs because the planner takes the
// device's whole output count apart from the channels of the layout: the tests vary one while the
// other stays.
std::vector<WaveFilterRequest> Plan(ULONG outputs, const ULONG* outputKinds, ULONG inputs, const ULONG* inputKinds,
                                    ULONG outputTotal)
{
    StreamLayout layout = {};
    layout.PlaybackChannels = outputs;
    layout.OutputKinds = outputKinds;
    layout.CaptureChannels = inputs;
    layout.InputKinds = inputKinds;
    WaveFilterPlan plan = {0x06020000, outputTotal, inputs, 44100, 96000, u"Tolvar X"};
    std::vector<WaveFilterRequest> requests;
    // The callback has no captures, so the vector reaches it through the untyped context pointer.
    // Each request is copied into the vector. The layout and the plan are locals of this function,
    // so whatever a copy points to must outlive them for the tests to read it afterwards.
    PlanWaveFilters(
        layout, plan,
        [](const WaveFilterRequest& request, PVOID all) {
            static_cast<std::vector<WaveFilterRequest>*>(all)->push_back(request);
        },
        &requests);
    return requests;
}

// A two-channel direction gets its stereo pair and no multichannel filter beside it. Just the
// output is marked as default, although the input has the same number of channels.
TEST(WaveFilterPlan, TwoChannelsMakeOneDefaultFilterPerDirection)
{
    const ULONG kinds[] = {kLine, kLine};
    std::vector<WaveFilterRequest> requests = Plan(2, kinds, 2, kinds, 2);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(Text(requests[0].Name), u"Varneth Tolvar X Stereo Out 1-2");
    EXPECT_EQ(requests[0].IsDefault, 1);
    EXPECT_EQ(requests[0].IsCapture, 0);
    EXPECT_EQ(requests[0].ChannelCount, 2u);
    EXPECT_EQ(requests[0].LowestRate, 44100u);
    EXPECT_EQ(requests[0].HighestRate, 96000u);
    EXPECT_EQ(Text(requests[1].Name), u"Varneth Tolvar X Stereo In 1-2");
    EXPECT_EQ(requests[1].IsDefault, 0);
    EXPECT_EQ(requests[1].IsCapture, 1);
    EXPECT_EQ(*requests[0].Category, *requests[1].Category) << "both Line 1/2";
}

// The requests come as output pairs first, then the multichannel output, then the input: 2 + 1 + 1
// = 4. The checks below index by that order, so a change in the planner's order breaks them even
// if the filters themselves stay right.
TEST(WaveFilterPlan, FourChannelsMakeTwoPairsAndADefaultMultichannelFilter)
{
    const ULONG kinds[] = {kLine, kLine, kSpdif, kSpdif};
    const ULONG inputKinds[] = {kLine, kLine};
    std::vector<WaveFilterRequest> requests = Plan(4, kinds, 2, inputKinds, 4);
    ASSERT_EQ(requests.size(), 4u);
    const WaveFilterRequest& line = requests[0];
    const WaveFilterRequest& spdif = requests[1];
    const WaveFilterRequest& multi = requests[2];
    EXPECT_EQ(line.IsDefault, 0) << "the device has more than two outputs";
    EXPECT_EQ(line.ConnectorKind, kConnectorLine);
    EXPECT_EQ(Text(spdif.Name), u"Varneth Tolvar X Stereo Out 3-4");
    EXPECT_EQ(spdif.FirstChannel, 2u);
    EXPECT_EQ(spdif.ConnectorKind, kConnectorSpdif);
    EXPECT_EQ(spdif.IsSpdif, 1);
    EXPECT_NE(*spdif.Category, *line.Category);
    EXPECT_EQ(Text(multi.Name), u"Varneth Tolvar X Multi Out");
    EXPECT_EQ(multi.ChannelCount, 4u);
    EXPECT_EQ(multi.IsDefault, 1);
    EXPECT_EQ(multi.ConnectorKind, kConnectorMixed) << "line and S/PDIF from the second channel on";
    EXPECT_EQ(multi.IsSpdif, 1);
    // The three kinds must stay distinct for a line pair, an S/PDIF pair and an input, even though
    // all three filters are stereo.
    EXPECT_EQ(WaveFilterKind(line), 2u);
    EXPECT_EQ(WaveFilterKind(spdif), 5u);
    EXPECT_EQ(WaveFilterKind(requests[3]), 1u);
}

// Both plans have the same four playback channels and differ in the device's total, 4 against 12.
// That alone must change the category of both pairs. Each plan yields three requests, the two
// pairs and the multichannel filter; a count of 0 inputs makes none, and the null kinds are then
// acceptable.
TEST(WaveFilterPlan, DevicesWithMoreThanTenChannelsNameLinePairsZeroPadded)
{
    const ULONG kinds[] = {kLine, kLine, kLine, kLine};
    std::vector<WaveFilterRequest> small = Plan(4, kinds, 0, nullptr, 4);
    std::vector<WaveFilterRequest> large = Plan(4, kinds, 0, nullptr, 12);
    ASSERT_EQ(small.size(), 3u);
    ASSERT_EQ(large.size(), 3u);
    EXPECT_NE(*small[0].Category, *large[0].Category) << "Line 1/2 against Line 01/02";
    EXPECT_NE(*small[1].Category, *large[1].Category);
}

// What a filter answers through a program's handle, in this process.
class HandleProcess final : public KernelUserProcess
{
public:
    int EventDescriptor(ULONG64) override { return -1; }
    bool FindMemory(ULONG64, ULONG64, MemoryRange*) override { return false; }
};

// Starts as pending, so a request that was not completed cannot be mistaken for one that
// succeeded.
class Request final : public KsUserRequest
{
public:
    void Completed(NTSTATUS status, ULONG_PTR information) override
    {
        Status = status;
        Information = information;
    }
    NTSTATUS Status = STATUS_PENDING;
    ULONG_PTR Information = 0;
};

class WaveFilterDevice : public WaveFilterTest
{
protected:
    // The handle is closed while its device still exists, and the device is stopped before the
    // base class tears down. Because this runs after a failed ASSERT as well, tests can leave the
    // handle open and return early.
    void TearDown() override
    {
        if (file)
            KsCloseUserFile(file);
        if (device)
            StopAndRemove();
        WaveFilterTest::TearDown();
    }

    // Sends one property request through the open handle. The caller's buffer is copied in before
    // the call and the output copied back after it, so the same path serves GET and SET. The copy
    // back happens at once, without waiting: callers rely on the request being completed inside
    // the submit call, and a status still pending shows that it was not.
    std::shared_ptr<Request> Ask(const void* property, ULONG propertyBytes, void* data, ULONG dataBytes)
    {
        static HandleProcess process;
        auto request = std::make_shared<Request>();
        request->ControlCode = IOCTL_KS_PROPERTY;
        request->Input.assign(static_cast<const BYTE*>(property), static_cast<const BYTE*>(property) + propertyBytes);
        request->Output.assign(static_cast<BYTE*>(data), static_cast<BYTE*>(data) + dataBytes);
        KsSubmitUserRequest(file, request, &process);
        std::memcpy(data, request->Output.data(), dataBytes);
        return request;
    }

    NTSTATUS Propose(ULONG pinId, const KSDATAFORMAT_WAVEFORMATEX& format)
    {
        KSP_PIN property = {{KSPROPSETID_Pin, KSPROPERTY_PIN_PROPOSEDATAFORMAT, KSPROPERTY_TYPE_SET}, pinId, 0};
        // A copy, since Ask writes the output back over its buffer and the caller's format is
        // const. The byte count sent is the format's own and not the structure's sizeof, which may
        // include padding at the end.
        KSDATAFORMAT_WAVEFORMATEX data = format;
        return Ask(&property, sizeof property, &data, kWaveFormatBytes)->Status;
    }

    std::u16string PinName(ULONG pinId)
    {
        KSP_PIN property = {{KSPROPSETID_Pin, KSPROPERTY_PIN_NAME, KSPROPERTY_TYPE_GET}, pinId, 0};
        // Zeroed, so the text is terminated even if the answer brings no terminator of its own, as
        // long as it is shorter than the buffer.
        WCHAR name[64] = {};
        auto answer = Ask(&property, sizeof property, name, sizeof name);
        return answer->Status == STATUS_SUCCESS ? std::u16string(name) : u"(none)";
    }

    KsUserFile* file = nullptr;
};

// Reads a text value from the registry key of the factory's interface. The two failures return
// different texts, so a failed comparison shows whether the key or the value was absent.
std::u16string InterfaceValue(PKSFILTERFACTORY factory, const char16_t* name)
{
    HANDLE key;
    if (!NT_SUCCESS(IoOpenDeviceInterfaceRegistryKey(KsFilterFactoryGetSymbolicLink(factory), KEY_READ, &key)))
        return u"(no key)";
    std::u16string valueName = name;
    // UNICODE_STRING lengths are in bytes, two for each character, without a terminator. Its
    // buffer pointer is not const, which is why the name is first copied into a local string.
    UNICODE_STRING text = {static_cast<USHORT>(valueName.size() * 2), static_cast<USHORT>(valueName.size() * 2),
                           valueName.data()};
    // Zeroed, so that the characters after the header end in a null even if the stored data does
    // not.
    BYTE buffer[512] = {};
    ULONG size = 0;
    NTSTATUS status = ZwQueryValueKey(key, &text, KeyValuePartialInformation, buffer, sizeof buffer, &size);
    // Closed before the status is looked at, so that no path leaves the key open.
    ZwClose(key);
    if (!NT_SUCCESS(status))
        return u"(no value)";
    auto* info = reinterpret_cast<KEY_VALUE_PARTIAL_INFORMATION*>(buffer);
    return std::u16string(reinterpret_cast<const char16_t*>(info->Data));
}

TEST_F(WaveFilterDevice, TheStartedDeviceOffersAnOutputAndAnInputFilterThatProgramsCanFind)
{
    PlugAndStart();
    std::vector<WaveFilterFactory*> factories = WaveFactories();
    ASSERT_EQ(factories.size(), 2u);
    WaveFilterFactory* render = WaveFactory(false);
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(Text(render->Request().Name), u"Varneth Tolvar X Stereo Out 1-2");
    EXPECT_EQ(render->Request().IsDefault, 1);
    EXPECT_EQ(render->Kind(), 2u);
    PUNICODE_STRING link = KsFilterFactoryGetSymbolicLink(render->Factory());
    ASSERT_NE(link, nullptr);
    // The link's length is in bytes, so half of it is the character count; building the string
    // from the length does not depend on a terminator.
    std::u16string path(link->Buffer, link->Length / 2);
    // The link is in lower case here, while ReferenceString produces upper case, so the expected
    // text is written in lower case.
    EXPECT_NE(path.find(u"{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\varnethtolvarxstereoout12"), std::u16string::npos)
        << "under the audio category, with the name's reference string";
    EXPECT_EQ(InterfaceValue(render->Factory(), u"CLSID"), u"{17CCA71B-ECD7-11D0-B908-00A0C9223196}");
    EXPECT_EQ(InterfaceValue(render->Factory(), u"FriendlyName"), u"Varneth Tolvar X Stereo Out 1-2");
    WaveFilterFactory* capture = WaveFactory(true);
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(InterfaceValue(capture->Factory(), u"FriendlyName"), u"Varneth Tolvar X Stereo In 1-2");

    ASSERT_EQ(KsOpenUserFile(render->Factory(), &file), STATUS_SUCCESS);
    EXPECT_EQ(PinName(1), u"Line 1/2") << "the bridge pin, named by its category";
    EXPECT_EQ(PinName(0), u"(none)") << "the streaming pin has no name";
    KSPROPERTY property = {KSPROPSETID_General, KSPROPERTY_GENERAL_COMPONENTID, KSPROPERTY_TYPE_GET};
    KSCOMPONENTID id = {};
    ASSERT_EQ(Ask(&property, sizeof property, &id, sizeof id)->Status, STATUS_SUCCESS);
    EXPECT_EQ(id.Product, TolvarComponentId.Product);
}

// The vectors hold factory addresses, so equality means the same objects in the same order, not
// merely equal names. The rebuild is tried twice, once with the factories enabled and once after
// they were switched off, since a disabled factory must be found and enabled rather than
// duplicated.
TEST_F(WaveFilterDevice, ARebuildReusesTheFactoriesOfTheSameFilters)
{
    PlugAndStart();
    std::vector<WaveFilterFactory*> before = WaveFactories();
    context->RebuildWaveFilters();
    EXPECT_EQ(WaveFactories(), before);
    for (WaveFilterFactory* factory : before)
        EXPECT_TRUE(factory->IsEnabled());
    DisableWaveFilters(context);
    EXPECT_FALSE(before[0]->IsEnabled());
    context->RebuildWaveFilters();
    EXPECT_EQ(WaveFactories(), before) << "switched back on, none made anew";
    EXPECT_TRUE(before[0]->IsEnabled());
}

// A filter open across a stop keeps its factory, which the next start switches on again.
TEST_F(WaveFilterDevice, AFactoryKeptOverAStopIsReusedByTheNextStart)
{
    PlugAndStart();
    PKSFILTER filter;
    ASSERT_EQ(KsOpenFilter(WaveFactory(false)->Factory(), &filter), STATUS_SUCCESS);
    // The stop runs while the test's time advances, so waits inside it on timers can end.
    RunWhileAdvancing([this] {
        ASSERT_EQ(KsPnpQueryStopDevice(device), STATUS_SUCCESS);
        KsPnpStopDevice(device);
    });
    // WaveFactories lists disabled factories too, whereas WaveFactory returns enabled ones alone.
    // Together they show that the factory still exists but is off. After the restart a count of
    // two again rules out a second factory beside the kept one.
    ASSERT_EQ(WaveFactories().size(), 2u);
    EXPECT_EQ(WaveFactory(false), nullptr) << "switched off by the stop";
    ASSERT_EQ(KsPnpStartDevice(device), STATUS_SUCCESS);
    KernelRunUntilIdle();
    EXPECT_EQ(WaveFactories().size(), 2u);
    EXPECT_NE(WaveFactory(false), nullptr);
    EXPECT_NE(WaveFactory(true), nullptr);
    KsCloseFilter(filter);
}

// Once the rate questions of the start have been quiet for 3 s, every wave filter is told to
// read its formats again; a question meanwhile puts it off.
TEST_F(WaveFilterDevice, WaveFiltersHearOfTheirFormatsThreeSecondsAfterTheStartsLastRateQuestion)
{
    PlugAndStart();
    PKSFILTER filter;
    ASSERT_EQ(KsOpenFilter(WaveFactory(false)->Factory(), &filter), STATUS_SUCCESS);
    // A notification event stays signalled once set, and reading its state does not reset it, so
    // the test can poll it at chosen times. The event and its entry live on the stack, so the
    // entry must be removed before the function returns.
    KEVENT changed;
    KeInitializeEvent(&changed, NotificationEvent, FALSE);
    KSEVENT_ENTRY entry = {nullptr, PinCapsChangeEventSetId, KSEVENT_PINCAPS_FORMATCHANGE, KSEVENTF_EVENT_HANDLE,
                           &changed};
    KsAddEvent(filter, &entry);
    Advance(2000);
    EXPECT_EQ(KeReadStateEvent(&changed), 0);
    // This call is itself the rate question that restarts the wait. It comes 2 s in; the next
    // check is at 4.5 s, past 3 s from the start but 2.5 s from the question. The last is at 5.5
    // s, 3.5 s after the question.
    EXPECT_TRUE(audio->IsRateSupported(48000));
    Advance(2500);
    EXPECT_EQ(KeReadStateEvent(&changed), 0) << "3 s after the last question, not after the start";
    Advance(1000);
    EXPECT_EQ(KeReadStateEvent(&changed), 1);
    KsRemoveEvent(filter, &entry);
    KsCloseFilter(filter);
}

// The machine's clock set while a start settles (time synchronisation correcting it, an
// administrator, a machine restored from a snapshot): the 3 s after the last rate question are
// the interrupt time's, whatever the system time does meanwhile.
struct SystemTimeStep
{
    const char* Name;
    const char* What;
    // A plain function pointer, so the steps are lambdas without captures. It receives the present
    // system time and returns the time to set; steps to a fixed date ignore the argument.
    LONGLONG (*To)(LONGLONG now); // 100 ns units since 1601
};
// Found by the test framework when it prints a parameter; without it the structure would be shown
// as raw bytes.
static void PrintTo(const SystemTimeStep& step, std::ostream* out)
{
    *out << step.What;
}
constexpr LONGLONG kSystemSecond = 10'000'000;
// The 11,644,473,600 seconds from 1601 to 1970, times 10,000,000.
constexpr LONGLONG kSystemTimeOf1970 = 116'444'736'000'000'000;
constexpr LONGLONG kSystemHour = 3600 * kSystemSecond;

class WaveFilterDeviceClockSet : public WaveFilterDevice, public testing::WithParamInterface<SystemTimeStep>
{
protected:
    // The system time goes back to where it would stand, for the tests that follow.
    ~WaveFilterDeviceClockSet() override
    {
        // Runs after TearDown, when the device is already gone. Adding the present interrupt time
        // to the stored offset also accounts for the time the test took: a clock at 1000 s with
        // interrupt time 10 s gives an offset of 990 s, and at interrupt time 15 s it is put back
        // to 1005 s.
        if (mSet)
            KernelClockSetSystemTime(mUnset + static_cast<LONGLONG>(KeQueryInterruptTime()));
    }

    LONGLONG SetSystemTime(LONGLONG (*to)(LONGLONG))
    {
        LARGE_INTEGER now;
        KeQuerySystemTime(&now);
        // The offset is taken before the clock is changed, while it is still the undisturbed one.
        // This suits one call in a test: a second would record the offset of the clock already
        // moved.
        mUnset = now.QuadPart - static_cast<LONGLONG>(KeQueryInterruptTime());
        mSet = true;
        const LONGLONG target = to(now.QuadPart);
        KernelClockSetSystemTime(target);
        return target;
    }

private:
    bool mSet = false;
    LONGLONG mUnset = 0;
};

TEST_P(WaveFilterDeviceClockSet, WaveFiltersHearOfTheirFormatsThreeSecondsOfInterruptTimeAfterTheLastRateQuestion)
{
    PlugAndStart();
    PKSFILTER filter;
    ASSERT_EQ(KsOpenFilter(WaveFactory(false)->Factory(), &filter), STATUS_SUCCESS);
    KEVENT changed;
    KeInitializeEvent(&changed, NotificationEvent, FALSE);
    KSEVENT_ENTRY entry = {nullptr, PinCapsChangeEventSetId, KSEVENT_PINCAPS_FORMATCHANGE, KSEVENTF_EVENT_HANDLE,
                           &changed};
    KsAddEvent(filter, &entry);
    Advance(1000);
    EXPECT_TRUE(audio->IsRateSupported(48000));
    Advance(500);
    // The clock moves 0.5 s after the question. A wait measured in system time would end at once
    // after a step forward and last far too long after a step back. The two checks enclose the
    // deadline closely: 0.5 + 2.4 = 2.9 s is too early, and 0.2 s more makes 3.1 s.
    const LONGLONG target = SetSystemTime(GetParam().To);
    LARGE_INTEGER set;
    KeQuerySystemTime(&set);
    EXPECT_EQ(set.QuadPart, target) << "the system time reads as it was set";
    Advance(2400);
    EXPECT_EQ(KeReadStateEvent(&changed), 0) << "before 3 s after the question";
    Advance(200);
    EXPECT_EQ(KeReadStateEvent(&changed), 1) << "3 s after the question, the clock set " << GetParam().What;
    KsRemoveEvent(filter, &entry);
    KsCloseFilter(filter);
}

// The steps cover both directions, small and large. Ten years are 87,600 hours, or 3650 days,
// without leap days. The last two land where a time counted in seconds from 1970 turns negative,
// and where it passes 2^31 and no longer fits a signed 32-bit number. The short names become part
// of the test names, which may hold no spaces; the longer texts are for messages.
INSTANTIATE_TEST_SUITE_P(
    Steps, WaveFilterDeviceClockSet,
    testing::Values(
        SystemTimeStep{"HourBack", "an hour back", [](LONGLONG now) { return now - kSystemHour; }},
        SystemTimeStep{"HourForward", "an hour forward", [](LONGLONG now) { return now + kSystemHour; }},
        SystemTimeStep{"TenYearsBack", "ten years back", [](LONGLONG now) { return now - 87'600 * kSystemHour; }},
        SystemTimeStep{"Before1970", "to an hour before 1970",
                       [](LONGLONG) { return kSystemTimeOf1970 - kSystemHour; }},
        SystemTimeStep{"Past2038", "past 2038",
                       [](LONGLONG) { return kSystemTimeOf1970 + (LONGLONG{1} << 31) * kSystemSecond + kSystemHour; }}),
    [](const testing::TestParamInfo<SystemTimeStep>& info) { return std::string(info.param.Name); });

TEST_F(WaveFilterDevice, ProposalsTakeSixteenAndThirtyTwoBitPcmOnly)
{
    PlugAndStart();
    ASSERT_EQ(KsOpenUserFile(WaveFactory(false)->Factory(), &file), STATUS_SUCCESS);
    struct Case
    {
        USHORT Bits;
        USHORT Channels;
        ULONG Rate;
        NTSTATUS Expected;
    } cases[] = {
        {16, 2, 44100, STATUS_SUCCESS},  {32, 2, 48000, STATUS_SUCCESS},  {24, 2, 44100, STATUS_NO_MATCH},
        {16, 1, 44100, STATUS_NO_MATCH}, {16, 2, 32000, STATUS_NO_MATCH},
    };
    for (const Case& c : cases)
    {
        // The helper derives block size and byte rate from the other fields, so each refused row
        // is consistent in itself and fails for its bits, its channels or its rate, not for bad
        // arithmetic.
        PinConnection connection = WaveConnection(0, c.Rate, c.Bits, c.Channels);
        EXPECT_EQ(Propose(0, connection.Format), c.Expected)
            << c.Bits << " bits " << c.Channels << " channels " << c.Rate;
    }
    PinConnection broken = WaveConnection(0, 44100, 16);
    // 44100 frames of 4 bytes make 176,400 bytes a second; 176,401 contradicts the other fields,
    // and the format is refused although every other field is acceptable.
    broken.Format.WaveFormatEx.nAvgBytesPerSec += 1;
    EXPECT_EQ(Propose(0, broken.Format), STATUS_NO_MATCH);
}

TEST_F(WaveFilterDevice, IntersectionAnswersStereoWithTwentyFourValidBitsInThirtyTwo)
{
    PlugAndStart();
    PKSFILTER filter;
    ASSERT_EQ(KsOpenFilter(WaveFactory(true)->Factory(), &filter), STATUS_SUCCESS);
    // The caller's range is wider than the answer: up to 6 channels, 16 to 32 bits and 8000 to
    // 192000 Hz. The result therefore shows what the driver prefers, not the caller's limits.
    KSDATARANGE_AUDIO caller = {};
    caller.DataRange = {
        sizeof caller, 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM, KSDATAFORMAT_SPECIFIER_WAVEFORMATEX};
    caller.MaximumChannels = 6;
    caller.MinimumBitsPerSample = 16;
    caller.MaximumBitsPerSample = 32;
    caller.MinimumSampleFrequency = 8000;
    caller.MaximumSampleFrequency = 192000;
    // Pin 1 is the streaming pin of a capture filter; on a render filter it is pin 0.
    const KSDATARANGE* own = filter->Descriptor->PinDescriptors[1].PinDescriptor.DataRanges[0];
    ULONG size = 0;
    // A zero-length buffer asks for the size alone: the answer is STATUS_BUFFER_OVERFLOW with the
    // needed bytes, 64 for KSDATAFORMAT and 40 for WAVEFORMATEXTENSIBLE. A buffer that is present
    // but too short, 50 bytes below, is a different case and gets STATUS_BUFFER_TOO_SMALL.
    EXPECT_EQ(
        CaptureIntersect(filter, nullptr, nullptr, &caller.DataRange, const_cast<PKSDATARANGE>(own), 0, nullptr, &size),
        STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(size, 104u);
    KSDATAFORMAT_WAVEFORMATEXTENSIBLE format = {};
    EXPECT_EQ(CaptureIntersect(filter, nullptr, nullptr, &caller.DataRange, const_cast<PKSDATARANGE>(own), 50, &format,
                               &size),
              STATUS_BUFFER_TOO_SMALL);
    ASSERT_EQ(CaptureIntersect(filter, nullptr, nullptr, &caller.DataRange, const_cast<PKSDATARANGE>(own),
                               sizeof format, &format, &size),
              STATUS_SUCCESS);
    const WAVEFORMATEXTENSIBLE& wave = format.WaveFormatExt;
    EXPECT_EQ(wave.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
    EXPECT_EQ(wave.Format.nChannels, 2);
    // The bits of the front left and front right speakers, 1 + 2.
    EXPECT_EQ(wave.dwChannelMask, 3u);
    EXPECT_EQ(wave.Format.wBitsPerSample, 32);
    EXPECT_EQ(wave.Samples.wValidBitsPerSample, 24);
    // Two channels in 4-byte containers. The block follows the container of 32 bits, not the 24
    // valid ones, which would give 6.
    EXPECT_EQ(wave.Format.nBlockAlign, 8);
    EXPECT_EQ(wave.Format.nAvgBytesPerSec, 8u * wave.Format.nSamplesPerSec);
    EXPECT_EQ(wave.Format.nSamplesPerSec, 44100u) << "the engine's rate";

    caller.DataRange.Specifier = KSDATAFORMAT_SPECIFIER_DSOUND;
    EXPECT_EQ(
        CaptureIntersect(filter, nullptr, nullptr, &caller.DataRange, const_cast<PKSDATARANGE>(own), 0, nullptr, &size),
        STATUS_BUFFER_OVERFLOW);
    // The DirectSound form puts two 4-byte fields, flags and control, before the wave format: 64 +
    // 8 + 40.
    EXPECT_EQ(size, 112u);
    caller.DataRange.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
    // Both limits are equal, so the caller accepts this one rate. The specifier is set back first,
    // so that the rate is the reason for the refusal.
    caller.MinimumSampleFrequency = caller.MaximumSampleFrequency = 22050;
    EXPECT_EQ(CaptureIntersect(filter, nullptr, nullptr, &caller.DataRange, const_cast<PKSDATARANGE>(own),
                               sizeof format, &format, &size),
              STATUS_NO_MATCH)
        << "no rate in common";
    KsCloseFilter(filter);
}

// A pin opened with packed 24-bit samples is refused; its format can change only in STOP.
TEST_F(WaveFilterDevice, PinFormatsAreCheckedAtCreationAndChangedOnlyInStop)
{
    PlugAndStart();
    PKSFILTER filter;
    ASSERT_EQ(KsOpenFilter(WaveFactory(false)->Factory(), &filter), STATUS_SUCCESS);
    PKSPIN pin = nullptr;
    PinConnection packed = WaveConnection(0, 44100, 24);
    EXPECT_NE(KsOpenPin(filter, &packed.Connect, sizeof packed, &pin), STATUS_SUCCESS);
    PinConnection good = WaveConnection(0, 44100, 16);
    ASSERT_EQ(KsOpenPin(filter, &good.Connect, sizeof good, &pin), STATUS_SUCCESS);
    KSPROPERTY property = {KSPROPSETID_Connection, KSPROPERTY_CONNECTION_DATAFORMAT, KSPROPERTY_TYPE_SET};
    // The same format is offered twice, in ACQUIRE and then in STOP. As it is accepted the second
    // time, the first refusal comes from the pin's state and not from the format.
    PinConnection other = WaveConnection(0, 48000, 32);
    ULONG_PTR returned;
    ASSERT_EQ(KsPinSetState(pin, KSSTATE_ACQUIRE), STATUS_SUCCESS);
    EXPECT_EQ(KsPinProperty(pin, &property, sizeof property, &other.Format, kWaveFormatBytes, &returned),
              STATUS_INVALID_DEVICE_STATE);
    ASSERT_EQ(KsPinSetState(pin, KSSTATE_STOP), STATUS_SUCCESS);
    EXPECT_EQ(KsPinProperty(pin, &property, sizeof property, &other.Format, kWaveFormatBytes, &returned),
              STATUS_SUCCESS);
    KsCloseFilter(filter);
}
}

namespace
{
// A PCM format whose block is not its channels' sample containers is refused on both pins, at
// creation and as a new format in STOP: the pins count a frame's sample frames by the block and
// hand the engine whole containers, which read past the frame when the block is the smaller.
TEST_F(WaveFilterDevice, APcmFormatWhoseBlockIsNotItsChannelsContainersIsRefused)
{
    PlugAndStart();
    // For two channels the accepted block is 4 bytes at 16 bits and 8 at 32. The refused rows go
    // below and above that, to odd sizes, zero and the largest USHORT. The 24-bit and 20-bit rows
    // fail whatever the block, including the packed 24-bit block of 6 that is consistent in
    // itself.
    const struct
    {
        USHORT Bits;
        USHORT Block;
        bool Taken;
    } rows[] = {
        {16, 4, true},  {32, 8, true},       {16, 2, false}, {32, 2, false}, {32, 4, false},
        {16, 8, false}, {32, 16, false},     {16, 3, false}, {32, 7, false}, {32, 9, false},
        {16, 0, false}, {32, 0xFFFF, false}, {24, 8, false}, {24, 6, false}, {20, 8, false},
    };
    KSPROPERTY change = {KSPROPSETID_Connection, KSPROPERTY_CONNECTION_DATAFORMAT, KSPROPERTY_TYPE_SET};
    for (bool capture : {false, true})
    {
        const ULONG pinId = capture ? 1 : 0;
        PKSFILTER filter;
        ASSERT_EQ(KsOpenFilter(WaveFactory(capture)->Factory(), &filter), STATUS_SUCCESS);
        for (const auto& row : rows)
        {
            SCOPED_TRACE(testing::Message() << (capture ? "capture" : "render") << " pin, " << row.Bits
                                            << " bits in a block of " << row.Block);
            PinConnection asked = WaveConnection(pinId, 48000, row.Bits);
            asked.Format.WaveFormatEx.nBlockAlign = row.Block;
            // Recomputed from the altered block, so the byte rate agrees with it and cannot be the
            // cause of the refusal. The largest row gives 48000 * 65535 = 3,145,680,000, which
            // fits an unsigned 32-bit number but not a signed one, hence the unsigned constant.
            asked.Format.WaveFormatEx.nAvgBytesPerSec = 48000u * row.Block;
            // Null beforehand, so that after a refused open there is nothing to close, while an
            // accepted pin is closed before the next one is opened.
            PKSPIN pin = nullptr;
            const NTSTATUS opened = KsOpenPin(filter, &asked.Connect, sizeof asked, &pin);
            EXPECT_EQ(opened, row.Taken ? STATUS_SUCCESS : STATUS_NO_MATCH) << "at creation";
            if (pin)
                KsClosePin(pin);

            // A fresh pin with an accepted format for every row. It has not left STOP, so the
            // format change is judged by the format alone and no earlier row has an influence.
            PinConnection good = WaveConnection(pinId, 48000, 16);
            ASSERT_EQ(KsOpenPin(filter, &good.Connect, sizeof good, &pin), STATUS_SUCCESS);
            ULONG_PTR returned;
            EXPECT_EQ(KsPinProperty(pin, &change, sizeof change, &asked.Format, kWaveFormatBytes, &returned),
                      row.Taken ? STATUS_SUCCESS : STATUS_NO_MATCH)
                << "as a new format";
            EXPECT_EQ(pin->ConnectionFormat->FormatSize, kWaveFormatBytes);
            // The wave format lies directly behind the KSDATAFORMAT header. Its block tells which
            // format the pin now holds: the row's own after a success, or the 4 bytes of 16-bit
            // stereo the pin was opened with.
            const auto* held = reinterpret_cast<const WAVEFORMATEX*>(pin->ConnectionFormat + 1);
            EXPECT_EQ(held->nBlockAlign, row.Taken ? row.Block : 4) << "a refused format leaves the old one";
            KsClosePin(pin);
        }
        KsCloseFilter(filter);
    }
}
}
