// What Plug and Play and power do to a pedal in tolvar-devhost, with the real driver on the
// stepped clock: a rebalance (stop, then start) brings the control filter back, also to a
// program that kept its handle; a suspend stops the USB streams and a resume starts them
// again under a running ASIO stream, which a half given back while the pedal is suspended
// keeps going; and a stop signal ends the host cleanly with streams running, without anybody
// stepping its clock.
#include "Platform/Core/WinError.h"
#include "Streaming/Interface/PrivatePropertySets.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Ks/AsioTestHost.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/Ks/KsFilterClient.h"
#include "tests/support/Ks/LoopSignal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace
{
using TestSupport::AsioTestHost;
using TestSupport::KsFilterClient;
namespace Dev = DevicePropertySet;

constexpr long long kMillisecond = 10000; // in 100 ns
constexpr ULONG kFrames = 256;
constexpr ULONG kChannels = 2;

// The played signal as the loop brought it back: runs of played frames, each the one after the
// one before, with silence between them.
struct LoopRun
{
    size_t First;    // captured index of its first frame
    long long Frame; // the played frame there
    size_t Frames;
    long long Latency() const { return static_cast<long long>(First) - Frame; }
};
struct HeardLoop
{
    std::vector<LoopRun> Runs;
    size_t Damaged = 0; // frames that are neither silence nor a played frame
};

// The first runs, for a failure's message: "captured index: played frame x frames" each.
std::string RunsText(const HeardLoop& heard)
{
    std::string text = std::to_string(heard.Runs.size()) + " runs:";
    for (size_t i = 0; i < heard.Runs.size() && i < 12; ++i)
    {
        const LoopRun& run = heard.Runs[i];
        text += " " + std::to_string(run.First) + ": " + std::to_string(run.Frame) + " x " + std::to_string(run.Frames);
    }
    return text;
}

HeardLoop Hear(const std::vector<int32_t> (&captured)[kChannels])
{
    HeardLoop heard;
    for (size_t i = 0; i < captured[0].size(); ++i)
    {
        const long long frame = TestSupport::LoopFrame(captured[0][i]);
        bool played = frame >= 0, silent = true;
        for (ULONG channel = 0; channel < kChannels; ++channel)
        {
            played = played && captured[channel][i] == TestSupport::LoopSample(static_cast<ULONG>(frame), channel);
            silent = silent && captured[channel][i] == 0;
        }
        if (!played)
        {
            heard.Damaged += !silent;
            continue;
        }
        LoopRun* last = heard.Runs.empty() ? nullptr : &heard.Runs.back();
        if (last && last->First + last->Frames == i && last->Frame + static_cast<long long>(last->Frames) == frame)
            ++last->Frames;
        else
            heard.Runs.push_back({i, frame, 1});
    }
    return heard;
}

class DeviceHostPnp : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(host.FirstLine(), "ready");
        instance = host.Plug("1a2b 00c4 PNP1 loop=on ppm=0");
        ASSERT_FALSE(instance.empty());
        path = TestSupport::ControlInterfacePath(instance);
    }

    std::string Pedal(const std::string& request = "") { return host.Ask("pedal " + instance + request); }

    // A counter of the pedal's status ("played", "captured").
    unsigned long long Counter(const std::string& name)
    {
        std::string status = Pedal();
        size_t at = status.find(" " + name + "=");
        return at == std::string::npos ? ~0ull : std::stoull(status.substr(at + name.size() + 2));
    }

    int StepToHalf(AsioTestHost& asio, int limit) { return asio.StepToHalf(host, limit); }

    // An ASIO stream through `filter` that has delivered its first halves.
    void StartStreaming(AsioTestHost& asio)
    {
        ASSERT_EQ(asio.Prepare(kFrames), ERROR_SUCCESS);
        ASSERT_EQ(asio.Run(), ERROR_SUCCESS);
        for (int wake = 0; wake < 4; ++wake)
        {
            ASSERT_EQ(StepToHalf(asio, wake == 0 ? 1000 : 200), wake % 2);
            ASSERT_EQ(asio.OutputReady(), ERROR_SUCCESS);
        }
    }

    TestSupport::DeviceHostProcess host{TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"}};
    std::string instance;
    std::u16string path;
};

TEST_F(DeviceHostPnp, ARebalanceBringsTheControlFilterBackAndKeepsAHandleThatStayedOpen)
{
    KsFilterClient server;
    ASSERT_EQ(server.Open(path), ERROR_SUCCESS);
    ULONG rate = 0;
    ASSERT_EQ(server.Get(Dev::Guid, Dev::SampleRate, &rate), ERROR_SUCCESS);

    // With the server's handle open, then with no handle at all.
    for (bool kept : {true, false})
    {
        SCOPED_TRACE(kept ? "a handle stayed open" : "no handle was open");
        if (!kept)
            server.Close();
        ASSERT_EQ(Pedal(" rebalance").rfind("ok ", 0), 0u);
        if (kept)
        {
            ULONG again = 0;
            EXPECT_EQ(server.Get(Dev::Guid, Dev::SampleRate, &again), ERROR_SUCCESS) << "the handle still works";
            EXPECT_EQ(again, rate);
            SampleRateInfoData info{};
            EXPECT_EQ(server.Get(Dev::Guid, Dev::SampleRateInfo, &info), ERROR_SUCCESS);
        }
        KsFilterClient newcomer;
        EXPECT_EQ(newcomer.Open(path), ERROR_SUCCESS) << "the control filter is there again";
        EXPECT_EQ(newcomer.Get(Dev::Guid, Dev::SampleRate, &rate), ERROR_SUCCESS);
    }
    EXPECT_EQ(host.Terminate(), 0);
}

// The device host moves the clock itself while the streams stop, for as long as that takes: on a
// busy machine both halves can complete on the way down, unanswered. After the resume each half
// the host gives back is filled at once from what the stream kept while capture waited for it,
// so both events can be set with the later one the lower: the host takes the half it expects
// next, as a host does. The suspend comes twice: with every half answered, then with both
// announced and unanswered, and capture kept meanwhile, as such a way down leaves them.
TEST_F(DeviceHostPnp, ASuspendStopsTheStreamsAndAResumeLetsTheAsioStreamGoOn)
{
    KsFilterClient filter;
    ASSERT_EQ(filter.Open(path), ERROR_SUCCESS);
    AsioTestHost asio(filter, 2, kFrames);
    StartStreaming(asio);
    ULONG expected = 0;

    for (bool announced : {false, true})
    {
        SCOPED_TRACE(announced ? "both halves announced at the suspend" : "every half answered at the suspend");
        if (announced)
        {
            // The stream may have started over at the host's last answer, for the discontinuity
            // the resume made: its first half then comes a startup later. Both halves complete
            // long before the pedal has captured this much; the position then holds at the end
            // of the first of them, the half the host takes next, while capture waits.
            const unsigned long long before = Counter("captured");
            for (int step = 0; step < 2000 && Counter("captured") < before + 10 * kFrames; ++step)
                host.Step(kMillisecond);
            ASSERT_GE(Counter("captured"), before + 10 * kFrames) << "the pedal goes on capturing";
            const ULONGLONG held = asio.Position();
            for (int step = 0; step < 4; ++step)
                host.Step(kMillisecond);
            ASSERT_EQ(asio.Position(), held) << "while capture waits for the host";
        }
        ASSERT_EQ(Pedal(" suspend").rfind("ok ", 0), 0u);
        const unsigned long long played = Counter("played"), captured = Counter("captured");
        for (int step = 0; step < 100; ++step)
            host.Step(kMillisecond);
        EXPECT_EQ(Counter("played"), played) << "no stream runs while suspended";
        EXPECT_EQ(Counter("captured"), captured) << "so no half can complete";

        // Halves in turn until the pedal has played: those filled from what the stream kept come
        // before the pedal has moved on.
        ASSERT_EQ(Pedal(" resume").rfind("ok ", 0), 0u);
        int wake = 0;
        for (; wake < 6 || (wake < 400 && Counter("played") == played); ++wake, expected = 1 - expected)
        {
            ASSERT_TRUE(asio.StepToHalf(host, expected, 2000)) << "half " << expected << " in turn, wake-up " << wake;
            asio.OutputReady();
        }
        EXPECT_GT(Counter("played"), played) << "the pedal plays again, " << wake << " halves after the resume";
    }
    EXPECT_EQ(host.Terminate(), 0);
}

// A host may give a half back while the pedal is suspended: its wake-up came before the suspend,
// its answer after. The answer is taken and counts at the resume: the stream goes on by itself,
// its halves in turn, and the loop brings back what the host plays, whole, at the latency it
// had. What happens between is the suspend's: the frames on their way through the pedal when
// it stopped are lost, their place silent; and the device host moves the clock itself while
// the streams stop, for as long as that takes, so a host that holds its half meanwhile is late
// there when the way down is long (a busy machine): the capture that found no room then is
// made up after the resume before the loop is heard whole again.
TEST_F(DeviceHostPnp, AHalfGivenBackWhileSuspendedCountsAtTheResume)
{
    KsFilterClient filter;
    ASSERT_EQ(filter.Open(path), ERROR_SUCCESS);
    AsioTestHost asio(filter, kChannels, kFrames);
    ULONG written = 0;
    std::vector<int32_t> captured[kChannels];
    // The host's work on a half it was woken for: what came in is kept, what plays next written.
    const auto serve = [&](ULONG half) {
        for (ULONG channel = 0; channel < kChannels; ++channel)
        {
            const int32_t* in = asio.Inputs().Half(channel, half);
            captured[channel].insert(captured[channel].end(), in, in + kFrames);
            for (ULONG f = 0; f < kFrames; ++f)
                asio.Outputs().Half(channel, half)[f] = TestSupport::LoopSample(written + f, channel);
        }
        written += kFrames;
    };
    ASSERT_EQ(asio.Prepare(kFrames), ERROR_SUCCESS);
    serve(1); // half 1 plays first: the host fills it before the start (its input is silence)
    ASSERT_EQ(asio.Run(), ERROR_SUCCESS);
    ULONG expected = 0;
    const auto stream = [&](int halves) {
        for (int wake = 0; wake < halves; ++wake, expected = 1 - expected)
        {
            ASSERT_TRUE(asio.StepToHalf(host, expected, 2000)) << "half " << expected << ", at wake-up " << wake;
            serve(expected);
            // A failure only sends the host to the stream's status: the half is given back.
            asio.OutputReady();
        }
    };
    ASSERT_NO_FATAL_FAILURE(stream(12));

    ASSERT_TRUE(asio.StepToHalf(host, expected, 200));
    serve(expected);
    const size_t suspendedAt = captured[0].size();
    ASSERT_EQ(Pedal(" suspend").rfind("ok ", 0), 0u);
    // Taken; it may send the host to the stream's status for what the way down did.
    asio.OutputReady();
    expected = 1 - expected;
    for (int step = 0; step < 100; ++step)
        host.Step(kMillisecond);
    ASSERT_EQ(Pedal(" resume").rfind("ok ", 0), 0u);
    // Halves until the loop is heard whole again over the last eight: how long the made-up
    // capture takes first is the way down's. One that never comes back whole ends at 4000.
    constexpr size_t kWhole = 8 * kFrames;
    HeardLoop heard;
    bool whole = false;
    for (int halves = 0; halves < 4000 && !whole; halves += 8)
    {
        ASSERT_NO_FATAL_FAILURE(stream(8));
        heard = Hear(captured);
        const LoopRun* last = heard.Runs.empty() ? nullptr : &heard.Runs.back();
        whole = last && last->First + last->Frames == captured[0].size() && last->Frames >= kWhole;
    }

    ASSERT_FALSE(heard.Runs.empty()) << "the played signal came back";
    const LoopRun& before = heard.Runs.front();
    const LoopRun& after = heard.Runs.back();
    SCOPED_TRACE("heard " + RunsText(heard));
    EXPECT_EQ(heard.Damaged, 0u) << "nothing heard but the played frames and silence";
    EXPECT_EQ(heard.Runs.size(), 2u) << "one break only, the suspend's";
    EXPECT_EQ(before.Frame, 0);
    EXPECT_GE(before.First + before.Frames, suspendedAt) << "the loop whole until the suspend";
    EXPECT_EQ(after.First + after.Frames, captured[0].size());
    EXPECT_GE(after.Frames, kWhole) << "and whole again after the resume";
    // The pedal's streams start again on the bus's frame: the loop may come back off by what
    // one high-speed packet carries at 44.1 kHz, at most.
    constexpr long long framesPerPacket = 6;
    EXPECT_NEAR(after.Latency(), before.Latency(), framesPerPacket) << "at the latency it had";
    EXPECT_EQ(host.Terminate(), 0);
}

// Nobody steps the clock after the signal: the host moves it itself until the driver is gone,
// and leaves no pool memory behind (it would exit with 3).
TEST_F(DeviceHostPnp, AStopSignalEndsTheHostWithStreamsRunningAndNothingLeftBehind)
{
    KsFilterClient filter;
    ASSERT_EQ(filter.Open(path), ERROR_SUCCESS);
    AsioTestHost asio(filter, 2, kFrames);
    StartStreaming(asio);
    const auto signalled = std::chrono::steady_clock::now();
    EXPECT_EQ(host.Terminate(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5));
}
}
