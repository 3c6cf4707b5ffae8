// The device model on a started pedal: the layout its clock's rate ranges call for, the
// product's description, rates and latencies, its one clock source, and its layouts.
#include "tests/Streaming/AudioDevice/PedalDeviceTestSupport.h"

#include <string>

namespace
{
std::vector<UCHAR> Ranges(std::initializer_list<ULONG> rates)
{
    std::vector<UCHAR> bytes = {static_cast<UCHAR>(rates.size()), 0};
    for (ULONG rate : rates)
        for (int field = 0; field < 3; ++field)
            for (int i = 0; i < 4; ++i)
                bytes.push_back(static_cast<UCHAR>((field == 2 ? 0 : rate) >> (8 * i)));
    return bytes;
}

// A RANGE answer as the start reads it: its first 14 bytes.
ULONG LayoutFor(std::vector<UCHAR> ranges)
{
    ULONG length = ranges.size() < 14 ? static_cast<ULONG>(ranges.size()) : 14;
    return LayoutForRateRanges(ranges.data(), length);
}

TEST(AudioDeviceLayouts, RateRangesChooseTheLayout)
{
    struct Case
    {
        std::vector<UCHAR> Ranges;
        ULONG Layout;
    } cases[] = {
        {Ranges({88200}), 3},
        {Ranges({44100}), 1},
        {Ranges({96000}), 4},
        {Ranges({32000}), 0},                      // a single rate the product has no layout for
        {Ranges({44100, 48000, 88200, 96000}), 0}, // every rate its own range
        {{1, 0}, 0},                               // a short answer
    };
    for (const Case& c : cases)
        EXPECT_EQ(LayoutFor(c.Ranges), c.Layout) << "ranges of " << c.Ranges.size() << " bytes";
}

TEST_F(PedalDeviceTest, DefaultPedalStartsInTheLayoutOfAllRates)
{
    PlugAndStart();
    StreamLayout layout;
    audio->GetLayout(&layout);
    EXPECT_EQ(layout.LayoutId, 0u);
    ASSERT_EQ(layout.RateCount, 4u);
    ULONG layoutId;
    EXPECT_EQ(audio->GetCurrentRateIndex(&layoutId), 0u);
    EXPECT_EQ(pedal->Status().SampleRate, 44100u) << "the start sets the engine's rate on the device";
    MidiLayout midi;
    EXPECT_EQ(audio->GetMidiLayout(&midi), S_OK);
    EXPECT_EQ(midi.layoutId, 1u);
    EXPECT_EQ(midi.outputPortCount, 1u);
    EXPECT_EQ(std::u16string(midi.outputPortNames[0]), u"Varneth Tolvar X");
    EXPECT_TRUE(audio->IsReady());
    EXPECT_TRUE(control->IsHighSpeed());
}

class SingleRangePedal : public PedalDeviceTest, public testing::WithParamInterface<std::pair<ULONG, ULONG>>
{};

TEST_P(SingleRangePedal, StartsInItsRatesLayout)
{
    const auto [rate, expected] = GetParam();
    PlugAndStart([rate = rate](SimulatedPedal& pedal) {
        pedal.SetSampleRate(rate);
        pedal.SetSingleRange(true);
    });
    StreamLayout layout;
    audio->GetLayout(&layout);
    EXPECT_EQ(layout.LayoutId, expected);
    ASSERT_EQ(layout.RateCount, 1u);
    EXPECT_EQ(layout.Rates[0], rate);
    EXPECT_EQ(pedal->Status().SampleRate, rate);
}

INSTANTIATE_TEST_SUITE_P(Rates, SingleRangePedal,
                         testing::Values(std::pair<ULONG, ULONG>{44100, 1}, std::pair<ULONG, ULONG>{48000, 2},
                                         std::pair<ULONG, ULONG>{88200, 3}, std::pair<ULONG, ULONG>{96000, 4}),
                         [](const testing::TestParamInfo<std::pair<ULONG, ULONG>>& info) {
                             return std::to_string(info.param.first);
                         });

TEST_F(PedalDeviceTest, DescribesTheProduct)
{
    PlugAndStart();
    WCHAR id[64];
    EXPECT_EQ(audio->GetHardwareId(id, 64), STATUS_SUCCESS);
    EXPECT_EQ(std::u16string(id), u"USB\\VID_1A2B&PID_00C4");
    // A device model without a hardware id of its own answers an empty one, and a failure.
    id[0] = u'x';
    EXPECT_EQ(audio->AudioDeviceBase::GetHardwareId(id, 64), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(id[0], 0);
    EXPECT_EQ(audio->GetVendorId(), Pedal::kVendorId);
    EXPECT_EQ(audio->GetProductId(), Pedal::kProductId);
    EXPECT_STREQ(audio->GetProductNameA(), "Tolvar X");
    ULONG major, minor, build, zero;
    ASSERT_EQ(audio->GetFirmwareVersions(&major, &minor, &build, &zero), STATUS_SUCCESS);
    EXPECT_EQ(std::vector<ULONG>({major, minor, build, zero}), std::vector<ULONG>({2, 1, 3, 0})) << "bcdDevice 2.1.3";
    ASSERT_EQ(control->GetFirmwareVersion(/*digitOrder*/ false, &major, &minor, &build, &zero), STATUS_SUCCESS);
    EXPECT_EQ(std::vector<ULONG>({major, minor, build}), std::vector<ULONG>({0, 21, 3}));
    ULONG count;
    const ULONG* rates;
    audio->GetSupportedRates(&count, &rates);
    EXPECT_EQ(std::vector<ULONG>(rates, rates + count), std::vector<ULONG>({44100, 48000, 88200, 96000}));
    EXPECT_EQ(control->GetMaxPacketFrames(96000), 200u);
}

// One clock source, "Internal", always selected and valid; nothing else can be chosen.
TEST_F(PedalDeviceTest, OffersOneInternalClockSource)
{
    PlugAndStart();
    ClockSelection selection;
    audio->GetClockSelection(&selection);
    EXPECT_EQ(selection.Count, 1u);
    EXPECT_EQ(selection.Selected, 0u);
    ClockSourceInfo info;
    EXPECT_EQ(audio->GetClockSourceInfo(&info), 0);
    EXPECT_EQ(info.One, 1u);
    EXPECT_EQ(info.Selected, 1u);
    EXPECT_EQ(std::u16string(info.Name), u"Internal");
    UCHAR item[16];
    EXPECT_EQ(audio->GetClockSourceItem(0, item), STATUS_SUCCESS);
    EXPECT_EQ(audio->GetClockSourceItem(1, item), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(audio->SelectClockSource(1), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(audio->SelectClockSource(0), STATUS_UNSUCCESSFUL) << "already selected";
    EXPECT_FALSE(audio->IsExternalClock());
    EXPECT_EQ(audio->PollClock(), kClockAtEngineRate);
    EXPECT_EQ(audio->GetClockStatus(), kClockAtEngineRate);
}

// The clock's own answer, read through the clock source entity: its valid flag and rate.
TEST_F(PedalDeviceTest, ClockStateFollowsTheDevicesValidFlag)
{
    PlugAndStart();
    bool valid = true;
    ULONG rate = 1;
    pedal->SetClockValid(false);
    EXPECT_EQ(control->GetClockState(&valid, &rate), STATUS_SUCCESS);
    EXPECT_FALSE(valid);
    EXPECT_EQ(rate, 0u);
    pedal->SetClockValid(true);
    EXPECT_EQ(control->GetClockState(&valid, &rate), STATUS_SUCCESS);
    EXPECT_TRUE(valid);
    EXPECT_EQ(rate, 44100u);
}

TEST_F(PedalDeviceTest, NearestRateIndexAndMinimumBuffers)
{
    PlugAndStart();
    struct Case
    {
        ULONG Rate;
        ULONG Index;
    } cases[] = {{8000, 0}, {44100, 0}, {46050, 0}, {46051, 1}, {88200, 2}, {92100, 2}, {92101, 3}, {192000, 3}};
    for (const Case& c : cases)
    {
        ULONG layoutId = 99;
        EXPECT_EQ(audio->GetNearestRateIndex(c.Rate, &layoutId), c.Index) << c.Rate;
        EXPECT_EQ(layoutId, 0u);
    }
    EXPECT_EQ(audio->GetMinimumBufferFrames(1), 16u);
    // A layout the product does not know has the generic minimum.
    StreamLayout layout;
    ASSERT_EQ(audio->SetupLayout(2, &layout), S_OK);
    layout.LayoutId = 9;
    ASSERT_EQ(audio->ApplyLayout(layout, kKeepCurrentRate), S_OK);
    EXPECT_EQ(audio->GetMinimumBufferFrames(0), 64u);
}

// Before the streams first ran the transport has no safety lag, and the stored safety value
// (a tuning value the streaming never follows) adds nothing.
TEST_F(PedalDeviceTest, LatenciesAddTheTransportTheRatesExtraAndTheBuffer)
{
    PlugAndStart();
    ASSERT_EQ(audio->GetSafetyValue(), 3u);
    ASSERT_EQ(control->GetTransport()->SafetyLag(), 0);
    ULONG first, second;
    control->GetTransportLatency(48000, &first, &second);
    EXPECT_EQ(first, 75u) << "the rate's position offset and half again";
    EXPECT_EQ(second, 75u);
    ULONG in, out;
    audio->GetLatencies(48000, 256, &in, &out);
    EXPECT_EQ(in, 75u + 76 + 256);
    EXPECT_EQ(out, 75u + 76 + 256);
    // A rate the device lacks: the frames of a millisecond and two, and no extra.
    audio->GetLatencies(32000, 256, &in, &out);
    EXPECT_EQ(in, 51u + 256);
    EXPECT_EQ(out, 51u + 256);
}

TEST_F(PedalDeviceTest, ApplyingALayoutAgainChangesNothing)
{
    PlugAndStart();
    StreamLayout layout;
    ASSERT_EQ(audio->SetupLayout(0, &layout), S_OK);
    EXPECT_EQ(audio->ApplyLayout(layout, 3), 1) << "already applied";
    ULONG layoutId;
    EXPECT_EQ(audio->GetCurrentRateIndex(&layoutId), 0u) << "the engine was not asked";
    EXPECT_EQ(audio->SetupLayout(6, &layout), E_INVALIDARG);
    EXPECT_EQ(layout.LayoutId, 0u);
    EXPECT_EQ(layout.MaximumBufferFrames, 2048u);
    EXPECT_EQ(layout.SafetyMarginFrames, 512u);
}

// The rate road inside the driver: a rate the layout lacks is refused; otherwise the engine
// takes the rate and the device's clock is set to it (refusals while streams run: see the
// streaming tests).
TEST_F(PedalDeviceTest, RateChangesReachTheDevicesClockOnlyWhenNothingRuns)
{
    PlugAndStart();
    ULONG layoutId = 0;
    EXPECT_EQ(hub->SetRate(&layoutId, 7), 44100u) << "not in the layout";
    layoutId = 3;
    EXPECT_EQ(hub->SetRate(&layoutId, 1), 44100u) << "another layout";
    EXPECT_EQ(layoutId, 0u) << "the layout in force is written back";
    EXPECT_FALSE(audio->IsRateSupported(32000));
    EXPECT_TRUE(audio->IsRateSupported(96000));

    layoutId = 0;
    EXPECT_EQ(hub->SetRate(&layoutId, 3), 96000u);
    KernelRunUntilIdle();
    EXPECT_EQ(pedal->Status().SampleRate, 96000u);
    EXPECT_EQ(audio->GetDeviceRate(), 96000u);
}
}
