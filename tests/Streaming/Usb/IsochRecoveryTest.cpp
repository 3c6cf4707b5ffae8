// The isochronous streams when the bus or the pedal misbehave: late completions stop them and
// report the stream error, after which they start again; bad capture milliseconds become
// silence of the expected length, lost packets silence of what they carried; a vanished
// pedal stops them quietly; late completions size the queue of the next start.
#include "tests/Streaming/Usb/IsochTestSupport.h"

#include <cstdlib>
#include <functional>

namespace
{
// The frame index of the pedal's signal in captured sample `i` (a left channel sample).
ULONG SignalIndex(const std::vector<int32_t>& captured, size_t i)
{
    return PedalSignal::IndexOf(0, captured[i]);
}

// Checks that the captured frames from sample `from` (a left channel sample) to `to` are the
// pedal's signal without a gap.
void ExpectContinuous(const std::vector<int32_t>& captured, size_t from, size_t to)
{
    ASSERT_EQ(from % 2, 0u);
    const ULONG first = SignalIndex(captured, from);
    for (size_t i = from; i < to; ++i)
        ASSERT_EQ(captured[i], PedalSignal::Sample(i % 2, first + (i - from) / 2)) << "sample " << i;
}

// The capture calls from call `from` on that came flagged with bad capture packets alone.
size_t CaptureErrorsAfter(const IsochProbe& probe, size_t from)
{
    size_t flagged = 0;
    for (size_t i = from; i < probe.captures.size(); ++i)
        flagged += probe.captures[i].Flags == kIsochCaptureError;
    return flagged;
}

// The first run of silent samples from sample `from` on: [*start, *end).
bool FindSilence(const std::vector<int32_t>& captured, size_t from, size_t* start, size_t* end)
{
    auto silence = std::find(captured.begin() + from, captured.end(), 0);
    *start = silence - captured.begin();
    *end = std::find_if(silence, captured.end(), [](int32_t s) { return s != 0; }) - captured.begin();
    return silence != captured.end();
}

struct LateCase
{
    const char* Name;
    UCHAR Endpoint;
};

class LateCompletions : public IsochTest, public testing::WithParamInterface<LateCase>
{};

// Completions that come later than the queue is deep leave the next transfer's frames behind
// the bus: the streams stop at once, report it once, and run again when started anew.
TEST_P(LateCompletions, StopTheStreamsWhichRunAgainWhenRestarted)
{
    OpenPedal(48000, 100);
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    Advance(500);
    ASSERT_EQ(probe.streamErrors, 0u);
    pedal->DelayCompletions(GetParam().Endpoint, 30);
    Advance(100);
    EXPECT_EQ(probe.streamErrors, 1u) << "reported once";
    EXPECT_FALSE(transport->StreamsRunning());

    pedal->DelayCompletions(GetParam().Endpoint, 0);
    Stop();
    const size_t restart = probe.captured.size();
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    Advance(500);
    EXPECT_TRUE(transport->StreamsRunning());
    EXPECT_EQ(probe.streamErrors, 1u);
    ASSERT_GT(probe.captured.size() - restart, 2u * 48 * 250);
    ExpectContinuous(probe.captured, restart, probe.captured.size());
    Stop();
}

INSTANTIATE_TEST_SUITE_P(Endpoints, LateCompletions,
                         testing::Values(LateCase{"Capture", Pedal::kCaptureEndpoint},
                                         LateCase{"Playback", Pedal::kPlaybackEndpoint}),
                         [](const testing::TestParamInfo<LateCase>& info) { return info.param.Name; });

struct BadMillisecondCase
{
    const char* Name;
    std::function<void(SimulatedPedal*)> Fault;
};

class BadCaptureMillisecond : public IsochTest, public testing::WithParamInterface<BadMillisecondCase>
{};

// A millisecond whose packets failed, or that carries more frames than the device's rate
// allows, becomes silence of the expected length, flagged; the streams go on.
TEST_P(BadCaptureMillisecond, BecomesSilenceOfTheExpectedLength)
{
    OpenPedal(44100, 100);
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    Advance(500);
    const size_t mark = probe.captured.size();
    const size_t callMark = probe.captures.size();
    GetParam().Fault(pedal);
    Advance(100);
    Stop();
    EXPECT_EQ(probe.streamErrors, 0u);

    EXPECT_EQ(CaptureErrorsAfter(probe, callMark), 1u);
    size_t start = 0;
    size_t end = 0;
    ASSERT_TRUE(FindSilence(probe.captured, mark, &start, &end));
    const size_t frames = (end - start) / 2;
    EXPECT_TRUE(frames == 44 || frames == 45) << frames << " frames of silence";
    ExpectContinuous(probe.captured, mark, start);
    ExpectContinuous(probe.captured, end, probe.captured.size());
    // The signal goes on from where the pedal's clock is: the bad millisecond's frames.
    const ULONG skipped = SignalIndex(probe.captured, end) - SignalIndex(probe.captured, start - 2) - 1;
    EXPECT_GE(skipped, 44u);
    EXPECT_LE(skipped, 48u);
}

INSTANTIATE_TEST_SUITE_P(Faults, BadCaptureMillisecond,
                         testing::Values(BadMillisecondCase{"DroppedPackets",
                                                            [](SimulatedPedal* pedal) {
                                                                pedal->DropPackets(Pedal::kCaptureEndpoint, 8);
                                                            }},
                                         BadMillisecondCase{"ThreeFramesTooMany",
                                                            [](SimulatedPedal* pedal) {
                                                                pedal->ResizePackets(Pedal::kCaptureEndpoint, 1, 3);
                                                            }}),
                         [](const testing::TestParamInfo<BadMillisecondCase>& info) { return info.param.Name; });

// Packets lost within a millisecond cost only what they carried: the millisecond's other
// packets come through, with silence in the lost ones' place as long as what they carried
// (guessed from the rate, so within a frame), flagged; the streams go on.
TEST_F(IsochTest, LostPacketsBecomeSilenceOfTheirOwnLength)
{
    OpenPedal(44100, 100);
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    Advance(500);
    const size_t mark = probe.captured.size();
    const size_t callMark = probe.captures.size();
    pedal->DropPackets(Pedal::kCaptureEndpoint, 3);
    Advance(100);
    Stop();

    EXPECT_EQ(CaptureErrorsAfter(probe, callMark), 1u);
    size_t start = 0;
    size_t end = 0;
    ASSERT_TRUE(FindSilence(probe.captured, mark, &start, &end));
    ExpectContinuous(probe.captured, mark, start);
    ExpectContinuous(probe.captured, end, probe.captured.size());
    const long long frames = static_cast<long long>(end - start) / 2;
    const long long lost = SignalIndex(probe.captured, end) - SignalIndex(probe.captured, start - 2) - 1;
    EXPECT_GE(lost, 3 * 5) << "three packets of 5 or 6 frames";
    EXPECT_LE(lost, 3 * 6);
    EXPECT_LE(std::abs(frames - lost), 1) << frames << " frames of silence for " << lost << " lost";
}

// A device a little slower than nominal: the silence that stands in for bad milliseconds
// follows its measured rate (47.952 frames a millisecond here), not the nominal one.
TEST_F(IsochTest, SilenceForBadMillisecondsFollowsASlowDevicesRate)
{
    OpenPedal(48000, -1000);
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    Advance(2000);
    ASSERT_EQ(transport->MeasuredRate(), 47952u);
    const size_t mark = probe.captured.size();
    pedal->DropPackets(Pedal::kCaptureEndpoint, 8 * 100);
    Advance(200);
    Stop();
    const auto silent = std::count(probe.captured.begin() + mark, probe.captured.end(), 0) / 2;
    EXPECT_NEAR(static_cast<double>(silent), 100 * 47.952, 2.0);
}

// A pedal that leaves the bus ends the streams without a stream error (nothing to restart).
TEST_F(IsochTest, VanishedPedalStopsTheStreamsQuietly)
{
    OpenPedal(96000, 100);
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    Advance(300);
    pedal->Unplug();
    KernelRunUntilIdle();
    EXPECT_FALSE(transport->StreamsRunning());
    transport->StopStreams();
    EXPECT_EQ(probe.streamErrors, 0u);
    EXPECT_EQ(KernelPoolOutstanding(PoolTag("TrOb")), 0);
    EXPECT_EQ(probe.playbackDone, probe.fills);
}

struct DepthCase
{
    ULONG FirstDelay; // bus frames the first completions come late
    LONG SafetyLag;   // what they show
    ULONG DepthAfter; // transfers in flight at the next start
};

class QueueDepth : public IsochTest, public testing::WithParamInterface<DepthCase>
{};

// The queue starts 7 transfers deep; the lag of the first completion (1 on a punctual bus)
// deepens every later start, up to 15 transfers for a lag of 8.
TEST_P(QueueDepth, FollowsTheFirstLagSeen)
{
    OpenPedal(48000, 100);
    EXPECT_EQ(transport->SafetyLag(), 0);
    pedal->DelayCompletions(Pedal::kCaptureEndpoint, GetParam().FirstDelay);
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    EXPECT_EQ(transport->TransfersInFlight(), 7u);
    Advance(40);
    EXPECT_EQ(transport->SafetyLag(), GetParam().SafetyLag);
    pedal->DelayCompletions(Pedal::kCaptureEndpoint, 0);
    Stop();

    ASSERT_EQ(Start(), STATUS_SUCCESS);
    EXPECT_EQ(transport->TransfersInFlight(), GetParam().DepthAfter);
    const size_t mark = probe.captured.size();
    Advance(500);
    EXPECT_TRUE(transport->StreamsRunning());
    ASSERT_GT(probe.captured.size() - mark, 2u * 48 * 250);
    ExpectContinuous(probe.captured, mark, probe.captured.size());
    Stop();
}

INSTANTIATE_TEST_SUITE_P(Lags, QueueDepth, testing::Values(DepthCase{0, 1, 8}, DepthCase{7, 8, 15}),
                         [](const testing::TestParamInfo<DepthCase>& info) {
                             return "Lag" + std::to_string(info.param.SafetyLag);
                         });

// Steady lags are only watched after the first five seconds; a larger one then deepens the
// next start's queue at once.
TEST_F(IsochTest, LagsRaiseSafetyLagOnlyAfterFiveSeconds)
{
    OpenPedal(48000, 100);
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    Advance(1000);
    ASSERT_EQ(transport->SafetyLag(), 1);
    pedal->DelayCompletions(Pedal::kCaptureEndpoint, 2);
    Advance(200);
    EXPECT_EQ(transport->SafetyLag(), 1) << "within the first five seconds";
    pedal->DelayCompletions(Pedal::kCaptureEndpoint, 0);
    Advance(4000);
    pedal->DelayCompletions(Pedal::kCaptureEndpoint, 2);
    Advance(20);
    EXPECT_EQ(transport->SafetyLag(), 3);
    pedal->DelayCompletions(Pedal::kCaptureEndpoint, 0);
    EXPECT_EQ(probe.streamErrors, 0u);
    Stop();
}
}
