// An ASIO host's streaming through the control filter of the driver in tolvar-devhost, with
// the simulated pedal's outputs looped to its inputs. The host's clock is stepped by the test
// one millisecond at a time, so every half completes at a known step and the comparisons are
// sample-exact. The device lets its streams settle for a while before audio flows, so the
// first half takes longer to come than the others.
#include "Platform/DeviceIo/VirtualMemory.h"
#include "Platform/Core/WinError.h"
#include "Streaming/Interface/PrivatePropertySets.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Ks/AsioTestHost.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/Ks/KsFilterClient.h"
#include "tests/support/Ks/LoopSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstdint>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace
{
using TestSupport::AsioTestHost;
using TestSupport::KsFilterClient;
using TestSupport::LoopSample;
namespace Asio = StreamingPropertySet;
namespace Dev = DevicePropertySet;

constexpr long long kMillisecond = 10000; // in 100 ns
constexpr ULONG kChannels = 2;

class AsioStreaming : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(host.FirstLine(), "ready");
        instance = host.Plug("1a2b 00c4 AS1 loop=on ppm=0");
        ASSERT_FALSE(instance.empty());
        path = TestSupport::ControlInterfacePath(instance);
        ASSERT_EQ(filter.Open(path), ERROR_SUCCESS);
    }
    void TearDown() override
    {
        filter.Close();
        EXPECT_EQ(host.Terminate(), 0);
    }

    void WindDown()
    {
        for (int step = 0; step < 50; ++step)
            host.Step(kMillisecond);
    }

    ULONG GetU32(KsFilterClient& handle, const GUID& set, ULONG id)
    {
        ULONG value = 0xDEADBEEF;
        EXPECT_EQ(handle.Get(set, id, &value), ERROR_SUCCESS) << "id " << id;
        return value;
    }

    int StepToHalf(AsioTestHost& asio, int limit) { return asio.StepToHalf(host, limit); }

    TestSupport::DeviceHostProcess host{TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"}};
    std::string instance;
    std::u16string path;
    KsFilterClient filter;
};

// The host's output comes back in its input halves at one latency, sample for sample, for
// halves of one period and halves split into two and four periods.
TEST_F(AsioStreaming, OutputComesBackInTheInputHalvesAtAFixedLatency)
{
    const struct
    {
        ULONG Frames;  // per half, and the buffer size
        ULONG Periods; // engine periods per half
    } cases[] = {{256, 1}, {1024, 2}, {2048, 4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Frames);
        AsioTestHost asio(filter, kChannels, c.Frames);
        ASSERT_TRUE(asio.Inputs().Valid() && asio.Outputs().Valid());
        ASSERT_EQ(asio.Prepare(c.Frames), ERROR_SUCCESS);
        // Half 1 plays first: the host fills it before the start.
        ULONG written = 0;
        auto fill = [&](ULONG half) {
            for (ULONG f = 0; f < c.Frames; ++f, ++written)
                for (ULONG channel = 0; channel < kChannels; ++channel)
                    asio.Outputs().Half(channel, half)[f] = LoopSample(written, channel);
        };
        fill(1);
        ASSERT_EQ(asio.Run(), ERROR_SUCCESS);
        EXPECT_EQ(GetU32(filter, Asio::Guid, Asio::StreamRunning), 1u);
        EXPECT_EQ(GetU32(filter, Dev::Guid, Dev::StreamingActive), 1u);

        std::vector<int32_t> captured[kChannels];
        const int halves = 14;
        for (int wake = 0; wake < halves; ++wake)
        {
            const int half = StepToHalf(asio, wake == 0 ? 1000 : 200);
            ASSERT_EQ(half, wake % 2) << "halves alternate, half 0 first, at wake-up " << wake;
            // The first half completes after one period, every later one a half after it.
            const ULONGLONG period = c.Frames / c.Periods;
            EXPECT_EQ(asio.Position(), period + ULONGLONG{c.Frames} * wake) << wake;
            for (ULONG channel = 0; channel < kChannels; ++channel)
            {
                const int32_t* in = asio.Inputs().Half(channel, half);
                captured[channel].insert(captured[channel].end(), in, in + c.Frames);
            }
            fill(half);
            ASSERT_EQ(asio.OutputReady(), ERROR_SUCCESS) << wake;
        }
        EXPECT_EQ(asio.Status(), 0u) << "nothing was late or lost";

        // Silence until the loop brings the first played frame back, then every frame.
        size_t latency = 0;
        while (latency < captured[0].size() && captured[0][latency] == 0)
            ++latency;
        ASSERT_LT(latency + 4 * c.Frames, captured[0].size()) << "the played signal came back";
        for (ULONG channel = 0; channel < kChannels; ++channel)
            for (size_t i = latency; i < captured[channel].size(); ++i)
                ASSERT_EQ(captured[channel][i], LoopSample(static_cast<ULONG>(i - latency), channel))
                    << "channel " << channel << " frame " << i << " latency " << latency;

        EXPECT_EQ(asio.Finish(), ERROR_SUCCESS);
        WindDown();
        EXPECT_EQ(GetU32(filter, Asio::Guid, Asio::StreamRunning), 0u);
        EXPECT_EQ(asio.Position(), 0u) << "not streaming";
        EXPECT_EQ(GetU32(filter, Dev::Guid, Dev::StreamingActive), 0u);
    }
}
}

namespace
{
using TestSupport::AsioTestHost;
using TestSupport::KsFilterClient;
namespace Asio = StreamingPropertySet;
namespace Dev = DevicePropertySet;

// The maps' rules, what a running stream allows, and a handle closed while it streams.
TEST_F(AsioStreaming, MapsRunAndTeardownRules)
{
    constexpr ULONG frames = 256;
    AsioTestHost asio(filter, kChannels, frames);
    EXPECT_EQ(asio.Run(), ERROR_GEN_FAILURE) << "nothing mapped";
    EXPECT_EQ(asio.OutputReady(), ERROR_GEN_FAILURE) << "not running";

    BufferMapData inputs = asio.Inputs().Map();
    const BufferMapData outputs = asio.Outputs().Map();
    for (ULONG bytes : {0u, 4u * 4096u})
    {
        BufferMapData wrong = inputs;
        wrong.BytesPerHalf = bytes;
        EXPECT_EQ(filter.Set(Asio::Guid, Asio::InputBufferMap, wrong), ERROR_GEN_FAILURE) << bytes;
    }
    // Memory that is not the program's shared memory is never locked: that half stays out.
    std::vector<int32_t> notShared(frames, 7);
    inputs.Buffers[1][0] = notShared.data();
    ASSERT_EQ(filter.Set(Dev::Guid, Dev::BufferSize, frames), ERROR_SUCCESS);
    ASSERT_EQ(filter.Set(Asio::Guid, Asio::InputBufferMap, inputs), ERROR_SUCCESS);
    EXPECT_EQ(filter.Set(Asio::Guid, Asio::InputBufferMap, inputs), ERROR_GEN_FAILURE) << "input mapped twice";
    ASSERT_EQ(filter.Set(Asio::Guid, Asio::OutputBufferMap, outputs), ERROR_SUCCESS);
    EXPECT_EQ(filter.Set(Asio::Guid, Asio::OutputBufferMap, outputs), ERROR_SUCCESS) << "output twice: no change";
    ASSERT_EQ(asio.StartEvents(), ERROR_SUCCESS);

    ASSERT_EQ(asio.Run(), ERROR_SUCCESS);
    EXPECT_EQ(GetU32(filter, Asio::Guid, Asio::StreamRunning), 1u);
    // While it runs only its own size is legal, and the rate may move within its layout.
    EXPECT_EQ(filter.Set(Dev::Guid, Dev::BufferSize, ULONG{512}), ERROR_GEN_FAILURE);
    EXPECT_EQ(filter.Set(Dev::Guid, Dev::BufferSize, frames), ERROR_SUCCESS);
    SampleRateItemData item;
    ASSERT_EQ(filter.GetIndexed(Dev::Guid, Dev::SampleRateItem, 0, &item, sizeof item), ERROR_SUCCESS);
    EXPECT_EQ(filter.Set(Asio::Guid, Asio::SampleRateCheck, item.Rate), ERROR_SUCCESS);
    EXPECT_EQ(filter.Set(Asio::Guid, Asio::SampleRateCheck, ULONG{12345}), ERROR_GEN_FAILURE);

    for (int wake = 0; wake < 4; ++wake)
    {
        ASSERT_EQ(StepToHalf(asio, wake == 0 ? 1000 : 200), wake % 2);
        EXPECT_EQ(asio.OutputReady(), ERROR_SUCCESS);
    }
    EXPECT_EQ(notShared[0], 7) << "never written";

    // The server sees the stream until the ASIO handle goes, which stops and unmaps it.
    KsFilterClient server;
    ASSERT_EQ(server.Open(path), ERROR_SUCCESS);
    EXPECT_EQ(GetU32(server, Dev::Guid, Dev::StreamingActive), 1u);
    filter.Close();
    WindDown();
    EXPECT_EQ(GetU32(server, Dev::Guid, Dev::StreamingActive), 0u);
}
}

namespace
{
using TestSupport::AsioTestHost;
using TestSupport::KsFilterClient;
namespace Asio = StreamingPropertySet;
namespace Dev = DevicePropertySet;

// The server asks for another rate while the ASIO stream runs: the device refuses, and every
// report (the rate, the current index, the latencies) stays with the rate the device runs,
// also after the stream has stopped.
TEST_F(AsioStreaming, ARateRefusedWhileAStreamRunsChangesNothingNowOrAfterIt)
{
    AsioTestHost asio(filter, kChannels, 256);
    ASSERT_EQ(asio.Prepare(256), ERROR_SUCCESS);
    ASSERT_EQ(asio.Run(), ERROR_SUCCESS);
    ASSERT_EQ(StepToHalf(asio, 1000), 0);
    KsFilterClient server;
    ASSERT_EQ(server.Open(path), ERROR_SUCCESS);
    const ULONG running = GetU32(server, Dev::Guid, Dev::SampleRate);
    SampleRateInfoData before{};
    ASSERT_EQ(server.Get(Dev::Guid, Dev::SampleRateInfo, &before), ERROR_SUCCESS);
    LatenciesData latencies{};
    ASSERT_EQ(filter.Get(Asio::Guid, Asio::Latencies, &latencies), ERROR_SUCCESS);
    SampleRateItemData other{};
    ASSERT_EQ(server.GetIndexed(Dev::Guid, Dev::SampleRateItem, before.CurrentIndex == 0 ? 1 : 0, &other, sizeof other),
              ERROR_SUCCESS);

    EXPECT_EQ(server.Set(Dev::Guid, Dev::SampleRate, other.Rate), ERROR_GEN_FAILURE);
    auto expectUnchanged = [&](const char* when) {
        EXPECT_EQ(GetU32(server, Dev::Guid, Dev::SampleRate), running) << when;
        SampleRateInfoData info{};
        ASSERT_EQ(server.Get(Dev::Guid, Dev::SampleRateInfo, &info), ERROR_SUCCESS);
        EXPECT_EQ(info.CurrentIndex, before.CurrentIndex) << when;
        LatenciesData now{};
        ASSERT_EQ(filter.Get(Asio::Guid, Asio::Latencies, &now), ERROR_SUCCESS);
        EXPECT_EQ(now.Input, latencies.Input) << when;
        EXPECT_EQ(now.Output, latencies.Output) << when;
    };
    expectUnchanged("while the stream runs");
    EXPECT_EQ(asio.Finish(), ERROR_SUCCESS);
    WindDown();
    ASSERT_EQ(GetU32(server, Dev::Guid, Dev::StreamingActive), 0u);
    expectUnchanged("after the stream stopped");
}
}

namespace
{
using TestSupport::AsioTestHost;
using TestSupport::LoopFrame;
using TestSupport::LoopSample;
namespace Asio = StreamingPropertySet;

// What the loop did to the played signal from its first frame, at `latency`, to `end`: frames
// that are not a played frame after the one before (silence, or one heard again) are damaged;
// played frames never heard are skipped.
struct LoopDamage
{
    size_t Damaged = 0;
    long long Skipped = 0;
};

LoopDamage CountDamage(const std::vector<int32_t> (&captured)[kChannels], size_t latency, size_t end)
{
    LoopDamage damage;
    long long expected = 0;
    for (size_t i = latency; i < end; ++i)
    {
        const long long frame = LoopFrame(captured[0][i]);
        bool played = frame >= 0;
        for (ULONG channel = 0; played && channel < kChannels; ++channel)
            played = captured[channel][i] == LoopSample(static_cast<ULONG>(frame), channel);
        if (!played || frame < expected)
            ++damage.Damaged;
        if (!played)
        {
            ++expected;
            continue;
        }
        damage.Skipped += frame > expected ? frame - expected : 0;
        expected = frame + 1;
    }
    return damage;
}

// The looped signal as runs of played frames, each frame the one after the one before, with
// silence between them: where each silence began and how long it was. A frame that is
// neither silence nor the next played frame is damaged (the count goes on from it).
struct LoopBreaks
{
    std::vector<std::pair<size_t, size_t>> Silences; // captured index, frames
    size_t Damaged = 0;
};

LoopBreaks FindBreaks(const std::vector<int32_t> (&captured)[kChannels], size_t latency)
{
    LoopBreaks breaks;
    long long expected = 0;
    size_t silent = 0;
    for (size_t i = latency; i <= captured[0].size(); ++i)
    {
        const bool end = i == captured[0].size();
        bool silence = !end;
        for (ULONG channel = 0; silence && channel < kChannels; ++channel)
            silence = captured[channel][i] == 0;
        if (silence)
        {
            ++silent;
            continue;
        }
        if (silent)
            breaks.Silences.emplace_back(i - silent, silent);
        silent = 0;
        if (end)
            break;
        const long long frame = LoopFrame(captured[0][i]);
        bool played = frame >= 0;
        for (ULONG channel = 0; played && channel < kChannels; ++channel)
            played = captured[channel][i] == LoopSample(static_cast<ULONG>(frame), channel);
        if (!played || frame != expected)
            ++breaks.Damaged;
        expected = played ? frame + 1 : expected + 1;
    }
    return breaks;
}

// An ASIO host of 256-frame halves that plays the counting signal into the pedal's loop,
// keeps every input half and what OutputReady's failures sent it to the status for.
class AsioLoop : public AsioStreaming
{
protected:
    static constexpr ULONG kFrames = 256;

    void Start()
    {
        ASSERT_EQ(asio.Prepare(kFrames), ERROR_SUCCESS);
        Fill(1); // half 1 plays first: the host fills it before the start
        ASSERT_EQ(asio.Run(), ERROR_SUCCESS);
    }

    void Fill(ULONG half)
    {
        for (ULONG f = 0; f < kFrames; ++f, ++written)
            for (ULONG channel = 0; channel < kChannels; ++channel)
                asio.Outputs().Half(channel, half)[f] = LoopSample(written, channel);
    }

    void Stream(int halves)
    {
        for (int end = wake + halves; wake < end; ++wake)
        {
            // The device takes a while to start its streams; a half it completed before a
            // restart may come first, and a power transition runs when the device host gets to
            // it, some of the halves around it already stepped.
            const int limit = wake - started < 2 || inTurn ? 1000 : 200;
            // A host that is late, or whose device was suspended under it, takes the halves in
            // turn, as the ASIO driver does: by then both may be announced.
            const int half = late || inTurn ? (asio.StepToHalf(host, ULONG(wake % 2), limit) ? wake % 2 : -1)
                                            : StepToHalf(asio, limit);
            ASSERT_EQ(half, wake % 2) << "halves alternate, at wake-up " << wake;
            for (ULONG channel = 0; channel < kChannels; ++channel)
            {
                const int32_t* in = asio.Inputs().Half(channel, half);
                captured[channel].insert(captured[channel].end(), in, in + kFrames);
            }
            Fill(half);
            // A host that is late gives the half back once the device's clock went on.
            for (int ms = late ? late(wake) : 0; ms > 0; --ms)
                ASSERT_GE(host.Step(kMillisecond), 0);
            // A failed OutputReady sends the host to the stream's status; the half went on.
            if (asio.OutputReady() != ERROR_SUCCESS)
                reported |= asio.Status();
        }
    }

    std::string Pedal(const std::string& options)
    {
        const std::string answer = host.Ask("pedal " + instance + " " + options);
        EXPECT_EQ(answer.rfind("ok", 0), 0u) << answer;
        return answer;
    }

    // Silence until the loop brings the first played frame back.
    size_t Latency() const
    {
        size_t latency = 0;
        while (latency < captured[0].size() && captured[0][latency] == 0)
            ++latency;
        return latency;
    }

    AsioTestHost asio{filter, kChannels, kFrames};
    // The milliseconds of the device's time the host takes over a wake-up's half (none when unset).
    std::function<int(int wake)> late;
    bool inTurn = false; // the halves are waited for in turn, each for as long as a start
    ULONG written = 0;   // frames played
    int wake = 0;        // halves streamed
    int started = 0;     // the wake-up at which the stream last (re)started
    ULONG reported = 0;
    std::vector<int32_t> captured[kChannels];
};

// The pedal loses capture and playback packets and completes capture transfers late while the
// host streams: the lost capture is reported through OutputReady and StreamStatus, the halves
// keep coming in turn, no more frames are damaged than the lost capture packets carried,
// completions later than the host's output was placed for are reported too, and once the
// faults end the looped signal runs whole again, later by no more than the lost playback
// packets carried.
TEST_F(AsioLoop, LostAndLateCompletionsAreReportedAndTheLoopRecovers)
{
    constexpr ULONG framesPerPacket = 6; // at most, in a high-speed packet at 44.1 kHz
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Stream(12));
    ASSERT_EQ(reported, 0u) << "nothing lost yet";
    Pedal("drop=82:3");
    ASSERT_NO_FATAL_FAILURE(Stream(12));
    EXPECT_EQ(reported, ULONG{StreamStatusDeviceCondition2}) << "the lost capture is reported";
    Pedal("drop=1:2");
    ASSERT_NO_FATAL_FAILURE(Stream(12));
    const size_t lossEnd = captured[0].size();
    Pedal("delay=82:2");
    reported = 0;
    ASSERT_NO_FATAL_FAILURE(Stream(12));
    // What the host wrote may have gone out after the bus read it.
    EXPECT_EQ(reported, ULONG{StreamStatusPlaybackLate}) << "the late completions are reported";
    Pedal("delay=82:0");
    ASSERT_NO_FATAL_FAILURE(Stream(2)); // the late ones still in flight
    reported = 0;
    ASSERT_NO_FATAL_FAILURE(Stream(12));
    EXPECT_EQ(reported, 0u) << "nothing lost after the faults ended";
    std::smatch dropped;
    const std::string counters = Pedal("");
    ASSERT_TRUE(std::regex_search(counters, dropped, std::regex(" dropped=(\\d+)"))) << counters;
    EXPECT_EQ(dropped[1], "5") << "every lost packet was lost at the pedal";

    const size_t latency = Latency();
    // Two halves, the frames written ahead, and the pedal's way back through its converters.
    ASSERT_LT(latency, 4 * kFrames) << "the played signal came back";
    const LoopDamage damage = CountDamage(captured, latency, lossEnd);
    EXPECT_LE(damage.Damaged, 3 * framesPerPacket) << "only what the lost capture packets carried";
    // A lost capture packet's frames are guessed from the rate: one more or fewer may be heard.
    EXPECT_LE(damage.Skipped, 2 * framesPerPacket + 1) << "only what the lost playback packets carried";
    // The last halves: the played frames in order, later by what the lost playback packets held.
    const size_t tail = captured[0].size() - 4 * kFrames;
    const long long skipped = LoopFrame(captured[0][tail]) - static_cast<long long>(tail - latency);
    EXPECT_GE(skipped, 0);
    EXPECT_LE(skipped, 2 * framesPerPacket);
    for (ULONG channel = 0; channel < kChannels; ++channel)
        for (size_t i = tail; i < captured[channel].size(); ++i)
            ASSERT_EQ(captured[channel][i], LoopSample(static_cast<ULONG>(i - latency + skipped), channel))
                << "channel " << channel << " frame " << i << " skipped " << skipped;

    EXPECT_EQ(asio.Finish(), ERROR_SUCCESS);
    WindDown();
}

// Capture completions come later than the device has shown so far, once the first seconds
// after the start (in which lags never raise the lead) have passed: each larger lateness
// raises how far ahead of the device the host's output is written, and the running stream
// moves on by that rise at once. The looped signal then has one silence per rise, as long as
// the rise, loses no played frame and is damaged nowhere else: not while the completions stay
// late, nor after they come in time again (the lead stays).
TEST_F(AsioLoop, LateCompletionsCostOneBreakPerRiseOfTheLead)
{
    constexpr int pastFirstSeconds = 900; // halves: 5.2 s at 44.1 kHz
    const auto inputLatency = [&] {
        LatenciesData latencies{};
        EXPECT_EQ(filter.Get(Asio::Guid, Asio::Latencies, &latencies), ERROR_SUCCESS);
        return latencies.Input;
    };
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Stream(pastFirstSeconds));
    ASSERT_EQ(reported, 0u);

    const ULONG delays[] = {1, 3}; // milliseconds the capture completions come late, in turn
    std::vector<size_t> riseFrom;  // captured frames when each delay began
    std::vector<ULONG> rises;      // what the reported latency grew by
    ULONG previous = inputLatency();
    for (ULONG delay : delays)
    {
        SCOPED_TRACE(delay);
        riseFrom.push_back(captured[0].size());
        Pedal("delay=82:" + std::to_string(delay));
        reported = 0;
        ASSERT_NO_FATAL_FAILURE(Stream(24));
        EXPECT_EQ(reported, ULONG{StreamStatusPlaybackLate}) << "the first late completion is reported";
        const ULONG now = inputLatency();
        ASSERT_GT(now, previous) << "the lead rose";
        rises.push_back(now - previous);
        previous = now;
    }
    Pedal("delay=82:0");
    ASSERT_NO_FATAL_FAILURE(Stream(24));
    reported = 0;
    ASSERT_NO_FATAL_FAILURE(Stream(12));
    EXPECT_EQ(reported, 0u);
    EXPECT_EQ(inputLatency(), previous) << "the lead stays once the completions are in time";

    const LoopBreaks breaks = FindBreaks(captured, Latency());
    EXPECT_EQ(breaks.Damaged, 0u) << "no played frame lost or heard out of turn";
    ASSERT_EQ(breaks.Silences.size(), std::size(delays)) << "one break per rise";
    for (size_t i = 0; i < breaks.Silences.size(); ++i)
    {
        EXPECT_EQ(breaks.Silences[i].second, rises[i]) << "as long as the rise " << i;
        EXPECT_GE(breaks.Silences[i].first, riseFrom[i]) << "after the lateness began " << i;
        EXPECT_LT(breaks.Silences[i].first, riseFrom[i] + 4 * kFrames) << "at once " << i;
    }

    EXPECT_EQ(asio.Finish(), ERROR_SUCCESS);
    WindDown();
}

// A host that changes the rate halts its stream, sets the rate and runs it again. The halves go
// on in turn from the one after the host's last, whichever that was (half 0 before the first
// change, half 1 before the second), and the output half it filled last plays next: the loop
// brings back every played frame once, in order, with silence only where the stream restarted.
TEST_F(AsioLoop, ARunAfterAHaltForANewRateGoesOnWithTheHalvesInTurn)
{
    const ULONG first = GetU32(filter, Dev::Guid, Dev::SampleRate);
    SampleRateItemData item{};
    ASSERT_EQ(filter.GetIndexed(Dev::Guid, Dev::SampleRateItem, 0, &item, sizeof item), ERROR_SUCCESS);
    if (item.Rate == first)
    {
        ASSERT_EQ(filter.GetIndexed(Dev::Guid, Dev::SampleRateItem, 1, &item, sizeof item), ERROR_SUCCESS);
    }
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Stream(13));
    for (ULONG rate : {item.Rate, first})
    {
        SCOPED_TRACE(rate);
        ASSERT_EQ(asio.Set(Asio::StreamHalt), ERROR_SUCCESS);
        ASSERT_EQ(filter.Set(Dev::Guid, Dev::SampleRate, rate), ERROR_SUCCESS);
        ASSERT_EQ(asio.Run(), ERROR_SUCCESS);
        started = wake;
        ASSERT_NO_FATAL_FAILURE(Stream(13)); // asserts that the halves go on in turn
    }
    EXPECT_EQ(asio.Finish(), ERROR_SUCCESS);
    WindDown();

    // Each played frame heard once and after the one before; those on their way through the
    // loop when the stream halted (about its latency, in frames of either rate) are not heard.
    const size_t latency = Latency();
    long long last = -1, again = 0, lost = 0;
    for (size_t i = latency; i < captured[0].size(); ++i)
    {
        const long long frame = LoopFrame(captured[0][i]);
        if (captured[0][i] == 0 || frame < 0)
            continue;
        again += frame <= last;
        lost += frame > last + 1 ? frame - last - 1 : 0;
        last = std::max(last, frame);
    }
    EXPECT_EQ(again, 0) << "no played frame heard twice or out of turn";
    EXPECT_LE(lost, static_cast<long long>(2 * (latency + kFrames))) << "no more lost than was on its way at the halts";
}
}

namespace
{
using TestSupport::AsioTestHost;
namespace Asio = StreamingPropertySet;
namespace Dev = DevicePropertySet;

// A buffer size set between a halt and the next run splits the halves into that size's periods,
// the stream's among them: each period is captured into its own place in the half, so a half
// comes once the device has run through a half's frames, not through one whole half per period
// (which it captured past the half's end).
TEST_F(AsioStreaming, ASizeSetBetweenAHaltAndARunSplitsTheStreamIntoItsPeriods)
{
    constexpr ULONG frames = 2048;
    AsioTestHost asio(filter, kChannels, frames);
    ASSERT_EQ(asio.Prepare(512), ERROR_SUCCESS) << "one period of the whole half";
    ASSERT_EQ(asio.Run(), ERROR_SUCCESS);
    for (int wake = 0; wake < 2; ++wake)
    {
        ASSERT_EQ(StepToHalf(asio, wake == 0 ? 1000 : 200), wake % 2);
        // Playback periods of a whole half are late: the host reads the status and goes on.
        if (asio.OutputReady() != ERROR_SUCCESS)
            asio.Status();
    }
    ASSERT_EQ(asio.Set(Asio::StreamHalt), ERROR_SUCCESS);
    ASSERT_EQ(filter.Set(Dev::Guid, Dev::BufferSize, frames), ERROR_SUCCESS) << "four periods of 512 frames";
    ASSERT_EQ(asio.Run(), ERROR_SUCCESS);

    const ULONG rate = GetU32(filter, Dev::Guid, Dev::SampleRate);
    const int halfMilliseconds = static_cast<int>(frames * 1000 / rate) + 1;
    ASSERT_GE(StepToHalf(asio, 1000), 0) << "the first half after the run";
    if (asio.OutputReady() != ERROR_SUCCESS)
        asio.Status();
    for (int wake = 0; wake < 4; ++wake)
    {
        const ULONGLONG before = asio.Position();
        int steps = 0;
        int half = -1;
        while ((half = asio.WaitHalf(0)) < 0 && steps <= 4 * halfMilliseconds)
        {
            ASSERT_GE(host.Step(kMillisecond), 0);
            ++steps;
        }
        ASSERT_GE(half, 0) << "no half within four halves of device time, at wake-up " << wake;
        EXPECT_LE(steps, halfMilliseconds + 1) << "a half of frames between two halves, at wake-up " << wake;
        EXPECT_EQ(asio.Position() - before, ULONGLONG{frames}) << wake;
        EXPECT_EQ(asio.OutputReady(), ERROR_SUCCESS) << "status " << asio.Status() << " at wake-up " << wake;
    }
    EXPECT_EQ(asio.Finish(), ERROR_SUCCESS);
    WindDown();
}

using TestSupport::LoopFrame;
using TestSupport::LoopSample;
namespace Asio = StreamingPropertySet;

// The captured frames from `from` on, against the played ones at `latency`: each must be the
// frame played `latency` frames earlier or silence. Frames that are neither (played elsewhere,
// two played frames added together, anything else) are wrong; the silent ones are counted.
struct LoopAtLatency
{
    size_t Wrong = 0;
    size_t Silent = 0;
    size_t FirstWrong = 0;
};

LoopAtLatency CheckAtLatency(const std::vector<int32_t> (&captured)[kChannels], size_t latency, size_t from)
{
    LoopAtLatency result;
    for (size_t i = std::max(from, latency); i < captured[0].size(); ++i)
    {
        bool silent = true, played = true;
        for (ULONG channel = 0; channel < kChannels; ++channel)
        {
            silent = silent && captured[channel][i] == 0;
            played = played && captured[channel][i] == LoopSample(static_cast<ULONG>(i - latency), channel);
        }
        result.Silent += silent;
        if (!silent && !played && result.Wrong++ == 0)
            result.FirstWrong = i;
    }
    return result;
}

// A host that gives a half back late (for a while shorter than a half, and for several halves
// while the device goes on): what the device plays of it is played where it belongs, in part or
// not at all, and what it captured meanwhile comes in its place or as silence; never a frame
// played out of its place, twice, or over another. The host hears that frames were lost, and
// once it keeps pace again, the loop runs whole at the latency it had.
TEST_F(AsioLoop, AHalfGivenBackLateIsPlayedInItsPlaceOrNotAtAll)
{
    const struct
    {
        int Ms;       // the device's time the host is late by
        ULONG Status; // what the host hears of it
    } cases[] = {{8, StreamStatusPlaybackLate}, {30, StreamStatusPlaybackLate | StreamStatusCaptureOverrun}};
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Stream(16));
    ASSERT_EQ(reported, 0u);
    const size_t latency = Latency();
    ASSERT_LT(latency, 4 * kFrames) << "the played signal came back";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Ms);
        const size_t from = captured[0].size();
        const int first = wake;
        late = [&](int at) { return (at - first) % 5 == 1 && at - first < 16 ? c.Ms : 0; };
        ASSERT_NO_FATAL_FAILURE(Stream(20));
        late = nullptr;
        EXPECT_EQ(reported & c.Status, c.Status) << reported;
        reported = 0;
        ASSERT_NO_FATAL_FAILURE(Stream(8)); // what was late still on its way round the loop
        EXPECT_EQ(reported, 0u) << "nothing lost once the host keeps pace";
        const LoopAtLatency loop = CheckAtLatency(captured, latency, from);
        EXPECT_EQ(loop.Wrong, 0u) << "first at " << loop.FirstWrong << ": " << captured[0][loop.FirstWrong] << " "
                                  << captured[1][loop.FirstWrong];
        EXPECT_GT(loop.Silent, 0u) << "the late halves were not played";
        const LoopAtLatency tail = CheckAtLatency(captured, latency, captured[0].size() - 4 * kFrames);
        EXPECT_EQ(tail.Silent + tail.Wrong, 0u) << "the loop runs whole again";
    }
    EXPECT_EQ(asio.Finish(), ERROR_SUCCESS);
    WindDown();
}

// The captured frames from `from` on, each silence or a played frame (the same on every
// channel), against those that are neither (two played frames added together, anything else),
// and the played frames heard again or before one heard already.
struct LoopContents
{
    size_t Foreign = 0;
    size_t OutOfTurn = 0;
};

LoopContents CheckContents(const std::vector<int32_t> (&captured)[kChannels], size_t from)
{
    LoopContents result;
    long long last = -1;
    for (size_t i = from; i < captured[0].size(); ++i)
    {
        if (captured[0][i] == 0 && captured[1][i] == 0)
            continue;
        const long long frame = LoopFrame(captured[0][i]);
        bool played = frame >= 0;
        for (ULONG channel = 0; played && channel < kChannels; ++channel)
            played = captured[channel][i] == LoopSample(static_cast<ULONG>(frame), channel);
        if (!played)
        {
            ++result.Foreign;
            continue;
        }
        result.OutOfTurn += frame <= last;
        last = frame;
    }
    return result;
}

// The pedal suspended and resumed under a running stream, at once or while the host is late with
// a half it gives back as soon as the pedal is back: the stream goes on once the pedal is back,
// without waiting for anything of the host's, and the host hears that frames were lost. What was
// due before the pedal went is not mixed into what is played after it: each frame heard is one
// the host played, once and in turn, and the loop runs whole again.
TEST_F(AsioLoop, AStreamGoesOnAtTheResumeOfThePedal)
{
    inTurn = true;
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Stream(8));
    for (int round = 0; round < 6; ++round)
    {
        const bool held = round % 2 == 1;
        SCOPED_TRACE(held ? "suspended while the host is late" : "suspended and resumed at once");
        if (held)
        {
            // The host is late with a half (periods of it are due meanwhile), and gives it back
            // once the pedal is back, before the stream is placed again.
            late = [&](int) {
                for (int ms = 0; ms < 8; ++ms)
                    host.Step(kMillisecond);
                Pedal("suspend resume");
                return 0;
            };
            ASSERT_NO_FATAL_FAILURE(Stream(1));
            late = nullptr;
        }
        else
            Pedal("suspend resume");
        // The pedal's streams settle again first, as at a start.
        started = wake;
        reported = 0;
        ASSERT_NO_FATAL_FAILURE(Stream(8));
        EXPECT_EQ(reported & (StreamStatusPlaybackLate | StreamStatusCaptureOverrun),
                  ULONG{StreamStatusPlaybackLate | StreamStatusCaptureOverrun})
            << reported;
    }
    ASSERT_NO_FATAL_FAILURE(Stream(8)); // the last resume may have come late in the block
    const LoopContents contents = CheckContents(captured, 0);
    EXPECT_EQ(contents.Foreign, 0u) << "frames the host did not play as they are";
    EXPECT_EQ(contents.OutOfTurn, 0u) << "played frames heard twice or out of turn";
    // A restart of the pedal's streams may move the loop's latency by a frame or two.
    const size_t from = captured[0].size() - 4 * kFrames;
    const long long frame = LoopFrame(captured[0][from]);
    ASSERT_GE(frame, 0) << "the looped signal is back";
    const LoopAtLatency tail = CheckAtLatency(captured, from - static_cast<size_t>(frame), from);
    EXPECT_EQ(tail.Silent + tail.Wrong, 0u) << "the loop runs whole again";
    EXPECT_EQ(asio.Finish(), ERROR_SUCCESS);
    WindDown();
}

// A new driver-wide buffer size reaches a streaming ASIO client whatever its stream goes through
// before the client reads its status: the pedal's resume, a halt and run for a new rate.
TEST_F(AsioLoop, ANewDriverWideBufferSizeIsToldWhateverTheStreamWentThrough)
{
    KsFilterClient server;
    ASSERT_EQ(server.Open(path), ERROR_SUCCESS);
    inTurn = true;
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Stream(4));
    ASSERT_EQ(reported, 0u) << "the client's own size is no news to it";
    const std::function<void()> between[] = {
        [&] {
            Pedal("suspend resume");
            started = wake;
        },
        [&] {
            ASSERT_EQ(asio.Set(Asio::StreamHalt), ERROR_SUCCESS);
            ASSERT_EQ(asio.Run(), ERROR_SUCCESS);
            started = wake;
        },
    };
    ULONG size = 512;
    for (const auto& event : between)
    {
        ASSERT_EQ(server.Set(DevicePropertySet::Guid, DevicePropertySet::BufferSize, size), ERROR_SUCCESS);
        size += 16;
        event();
        reported = 0;
        ASSERT_NO_FATAL_FAILURE(Stream(4));
        EXPECT_TRUE(reported & StreamStatusBufferSizeChanged) << reported;
    }
    EXPECT_EQ(asio.Finish(), ERROR_SUCCESS);
    WindDown();
}
}
