// The isochronous streams against the simulated pedal on the virtual bus clock: a known
// signal both ways for ten seconds at every rate with the pedal's clock off nominal, every
// sample and every packet checked, and playback following the pedal's own pace.
#include "tests/Streaming/Usb/IsochTestSupport.h"

#include <cmath>

namespace
{
struct Case
{
    ULONG Rate;
    LONG Ppm;
};

std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    return std::to_string(info.param.Rate) + "Hz" + (info.param.Ppm < 0 ? "Minus" : "Plus") +
           std::to_string(std::abs(info.param.Ppm)) + "ppm";
}

// The frames of each packet of a millisecond of `frames` frames, as the packets should carry
// them: spread as evenly as whole frames allow, the larger packets first within each pair.
std::array<ULONG, 8> Spread(ULONG frames)
{
    std::array<ULONG, 8> packets{};
    for (ULONG k = 0; k < 8; ++k)
    {
        ULONG left = 8 - k;
        packets[k] = left == 1 ? frames : frames / left + (frames % left >= left / 2 ? 1 : 0);
        frames -= packets[k];
    }
    return packets;
}

ULONG Sum(const std::array<ULONG, 8>& packets)
{
    ULONG sum = 0;
    for (ULONG count : packets)
        sum += count;
    return sum;
}

class IsochStreaming : public IsochTest, public testing::WithParamInterface<Case>
{};

constexpr ULONG kSeconds = 10;

TEST_P(IsochStreaming, KnownSignalBothWaysForTenSeconds)
{
    const ULONG rate = GetParam().Rate;
    const LONG ppm = GetParam().Ppm;
    OpenPedal(rate, ppm);
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    EXPECT_EQ(transport->TransfersInFlight(), 7u) << "no lag seen yet: the shallowest queue";
    Advance(kSeconds * 1000);
    EXPECT_TRUE(transport->StreamsRunning());
    Stop();
    EXPECT_EQ(probe.streamErrors, 0u);

    // In: every captured sample is the pedal's signal, frame after frame, from the first
    // steady cycle on.
    const double trueRate = rate * (1.0 + ppm / 1e6);
    const auto expectedFrames = static_cast<size_t>(trueRate * (kSeconds - 0.3));
    ASSERT_GE(probe.captured.size() / 2, expectedFrames);
    const ULONG first = PedalSignal::IndexOf(0, probe.captured[0]);
    for (size_t i = 0; i < probe.captured.size(); ++i)
        ASSERT_EQ(probe.captured[i], PedalSignal::Sample(i % 2, first + i / 2)) << "sample " << i;
    for (const IsochProbe::Capture& capture : probe.captures)
        ASSERT_EQ(capture.Flags, 0u) << "cycle " << capture.StartFrame;

    // Out: the pedal played the probe's sequence from its first frame on, without a gap, and
    // never ran dry or over.
    ASSERT_GE(played.size() / 2, expectedFrames);
    for (size_t i = 0; i < played.size(); ++i)
        ASSERT_EQ(played[i], PlayedSample(i / 2, i % 2)) << "played sample " << i;
    PedalAudioCounters audio = pedal->Status().Audio;
    EXPECT_EQ(audio.Underruns, 0u);
    EXPECT_EQ(audio.OverrunFrames, 0u);
    EXPECT_EQ(probe.playbackDone, probe.fills) << "every playback buffer was given back";

    // The capture stream shows the pedal's true rate.
    EXPECT_NEAR(transport->MeasuredRate(), trueRate, 1.0);

    // Packets: eight a millisecond each way; each playback millisecond spread evenly over its
    // packets and carrying what the pedal captured in an earlier millisecond (implicit
    // feedback), so that the pedal's buffer neither fills nor drains.
    std::vector<ULONG> outFrames, inFrames, outTotals, inTotals;
    for (const auto& [frame, log] : packets.frames)
    {
        if (log.OutPackets)
        {
            ASSERT_EQ(log.OutPackets, 8u) << "bus frame " << frame;
            ASSERT_EQ(log.Out, Spread(Sum(log.Out))) << "bus frame " << frame;
            outFrames.push_back(frame);
            outTotals.push_back(Sum(log.Out));
        }
        if (log.InPackets)
        {
            ASSERT_EQ(log.InPackets, 8u) << "bus frame " << frame;
            inFrames.push_back(frame);
            inTotals.push_back(Sum(log.In));
        }
    }
    ASSERT_GT(outTotals.size(), kSeconds * 1000 - 300);
    // Find how far behind the capture the playback runs, then hold it to that everywhere.
    const ULONG lead = outFrames.front() - inFrames.front();
    size_t shift = 0;
    for (; shift < 40; ++shift)
        if (std::equal(outTotals.begin() + 10, outTotals.begin() + 200, inTotals.begin() + lead + 10 - shift))
            break;
    ASSERT_LT(shift, 40u) << "playback follows the capture's millisecond sizes";
    // The first playback milliseconds may go by the nominal rate, before capture has any.
    for (size_t i = 10; i < outTotals.size(); ++i)
        ASSERT_EQ(outTotals[i], inTotals[i + lead - shift]) << "playback millisecond " << i;
}

INSTANTIATE_TEST_SUITE_P(Rates, IsochStreaming,
                         testing::Values(Case{44100, 100}, Case{48000, -250}, Case{88200, 1000}, Case{96000, -1000}),
                         CaseName);

// With the pedal's clock exactly on 44100 Hz every millisecond carries 44 frames and every
// tenth 45, spread 6, 6, 5, 6, 5, 6, 5, 5 (and 6, 6, 6, 6, 5, 6, 5, 5) over the packets.
TEST_F(IsochTest, At44100HzTheMillisecondsCarry44FramesAnd45EveryTenth)
{
    OpenPedal(44100, 0);
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    Advance(1000);
    Stop();
    const std::array<ULONG, 8> of44 = {6, 6, 5, 6, 5, 6, 5, 5};
    const std::array<ULONG, 8> of45 = {6, 6, 6, 6, 5, 6, 5, 5};
    std::vector<ULONG> totals;
    for (const auto& [frame, log] : packets.frames)
        if (log.OutPackets)
        {
            totals.push_back(Sum(log.Out));
            ASSERT_EQ(log.Out, totals.back() == 44 ? of44 : of45) << "bus frame " << frame;
        }
    ASSERT_GT(totals.size(), 700u);
    // The very first playback millisecond may come before any capture to follow.
    for (size_t i = 10; i + 10 <= totals.size(); ++i)
        ASSERT_EQ(std::count(totals.begin() + i, totals.begin() + i + 10, 45u), 1) << "from millisecond " << i;
}

// With the pedal looping its output to its input, what the transport captures is what it
// played, sample for sample, once the pedal began to play.
TEST_F(IsochTest, LoopedBackPlaybackComesBackSampleForSample)
{
    OpenPedal(48000, 100);
    pedal->SetLoopback(true);
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    Advance(1000);
    Stop();
    auto firstSound = std::find_if(probe.captured.begin(), probe.captured.end(), [](int32_t s) { return s != 0; });
    ASSERT_NE(firstSound, probe.captured.end());
    const size_t start = firstSound - probe.captured.begin();
    ASSERT_EQ(start % 2, 0u);
    ASSERT_GT(probe.captured.size() - start, 2u * 35000);
    for (size_t i = start; i < probe.captured.size(); ++i)
        ASSERT_EQ(probe.captured[i], PlayedSample((i - start) / 2, i % 2)) << "sample " << i;
}
}
