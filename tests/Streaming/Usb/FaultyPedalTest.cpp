// Faulty pedals in tolvar-devhost: pedals whose descriptors say other than what they carry,
// whose clock cannot be found or set, whose packets come short, long or not at all, and whose
// transfers the bus holds past a stop. Each is plugged, a client asks it for a rate and
// streams, and then it is unplugged: the plug is refused with the reason in the driver's log,
// or the pedal runs true; what the driver reports of the rate is what the pedal runs; nothing
// of the driver's pool is left; and under the sanitizers the host reports nothing. The host
// runs on its stepped clock, moved by the test.
#include "Platform/Core/WinError.h"
#include "Streaming/Interface/PrivatePropertySets.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Ks/AsioTestHost.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/Ks/KsFilterClient.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace
{
using TestSupport::AsioTestHost;
using TestSupport::DeviceHostProcess;
using TestSupport::KsFilterClient;
namespace Dev = DevicePropertySet;

constexpr long long kMillisecond = 10000; // 100 ns
constexpr ULONG kChannels = 2;
constexpr ULONG kFramesPerHalf = 256;
constexpr int kHalves = 8;

struct FaultyPedal
{
    const char* Name;
    const char* PlugOptions; // beyond a looping pedal's
    const char* Refusal;     // what the log names when the plug is refused; null: the pedal plugs
    const char* Later;       // options of the plugged pedal, before it streams
    ULONG Rate;              // asked for by a client once plugged
    bool RateTaken;
};

std::ostream& operator<<(std::ostream& out, const FaultyPedal& pedal)
{
    return out << pedal.Name;
}

const FaultyPedal kPedals[] = {
    {"Sound", "", nullptr, "", 96000, true},
    // The clock entities of a pedal on a full-speed port are found there too: its rate is set.
    {"FullSpeed", "speed=full", nullptr, "", 96000, true},
    // A fixed clock takes no rate but its own, which its ranges name.
    {"FixedClock", "clock=fixed", nullptr, "", 96000, false},
    // Packets of 8 frames carry the lower rates only, and so do 4 packets per millisecond.
    {"PacketsForTheLowerRates", "packet-size=64", nullptr, "", 96000, false},
    {"HalfThePacketsPerMillisecond", "interval=2", nullptr, "", 96000, false},
    // A clock that refuses a rate keeps its own, and so does the engine.
    {"ClockRefusesTheRate", "", nullptr, "ranges=single", 96000, false},
    // An external clock alone is not set: the engine takes the rate it brings.
    {"ExternalClockAlone", "external-clock=on clock=none", nullptr, "", 96000, false},
    // Every bit of the endpoint's packet size field set: its extra transactions included.
    {"PacketsOfTheLargestSize", "packet-size=65535", nullptr, "", 96000, true},
    {"PacketsOfNoBytes", "packet-size=0", "carry none of its rates", "", 0, false},
    {"PacketsOfOneFrame", "packet-size=8", "carry none of its rates", "", 0, false},
    {"OnePacketPerMillisecond", "interval=4", "carry none of its rates", "", 0, false},
    {"ChannelsAll255", "channels=255", "frames of 255 channels of 4 bytes", "", 0, false},
    {"OneChannel", "channels=1", "frames of 1 channels of 4 bytes", "", 0, false},
    {"NoChannels", "channels=0", "frames of 0 channels of 4 bytes", "", 0, false},
    {"SlotsOf255Bytes", "subslot=255", "frames of 2 channels of 255 bytes", "", 0, false},
    {"SlotsOf3Bytes", "subslot=3", "frames of 2 channels of 3 bytes", "", 0, false},
    {"SlotsOfNoBytes", "subslot=0", "frames of 2 channels of 0 bytes", "", 0, false},
    {"NoClockSource", "clock=none", "no clock source entity", "", 0, false},
    {"EmptyControlBlock", "control-block=0", "no clock source entity", "", 0, false},
    {"ControlBlockPastTheEnd", "control-block=65535", "no clock source entity", "", 0, false},
    // Capture packets of too few or too many frames, and packets lost both ways: each such
    // millisecond becomes silence of its expected length.
    {"ShortCapturePackets", "", nullptr, "resize=82:60:-8", 48000, true},
    {"LongCapturePackets", "", nullptr, "resize=82:60:1000", 48000, true},
    {"LostPackets", "", nullptr, "drop=82:40 drop=1:40", 48000, true},
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A sanitizer's report in the host's log.
bool SanitizerReported(const std::string& log)
{
    for (const char* mark : {"Sanitizer", "runtime error:", "bad pool free"})
        if (log.find(mark) != std::string::npos)
            return true;
    return false;
}

// A stepped device host whose log the test reads, with what the cases do to it.
class DeviceHostCase : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(host.FirstLine(), "ready"); }

    std::string Log() { return ReadFile(logPath); }

    // The driver's pool blocks after 100 ms of device time, in which what a stop or an unplug
    // queued runs (a stop soon after a start waits its turn).
    long long Pool()
    {
        for (int step = 0; step < 10; ++step)
            host.Step(10 * kMillisecond);
        std::string answer = host.Ask("pool");
        return answer.rfind("ok ", 0) == 0 ? std::stoll(answer.substr(3)) : -1;
    }

    // The pool once two readings in a row agree (within 2 s of device time).
    long long SettledPool()
    {
        long long last = Pool();
        for (int reading = 0; reading < 20; ++reading)
        {
            long long now = Pool();
            if (now == last)
                return now;
            last = now;
        }
        return last;
    }

    // Whether the pool comes back to `blocks` within 2 s of device time.
    bool PoolComesBackTo(long long blocks)
    {
        for (int reading = 0; reading < 20; ++reading)
            if (Pool() == blocks)
                return true;
        return false;
    }

    // Moves the device's time past the pauses of a stop refused as too soon after a start: it is
    // refused for 101 ms after the start and asked again twice, 100 ms apart. The host runs what
    // each step wakes before it answers, so the stop has run by then (or the streams were wanted
    // again).
    void StepPastAStopRefusedAsTooSoon()
    {
        for (int step = 0; step < 30; ++step)
            host.Step(10 * kMillisecond);
    }

    ULONG DriverRate(KsFilterClient& filter)
    {
        ULONG rate = 0;
        EXPECT_EQ(filter.Get(Dev::Guid, Dev::SampleRate, &rate), ERROR_SUCCESS);
        return rate;
    }

    // Streams `halves` halves, handing each back; false when one did not come.
    bool Stream(AsioTestHost& asio, int halves)
    {
        for (int wake = 0; wake < halves; ++wake)
        {
            if (asio.StepToHalf(host, wake == 0 ? 1000 : 200) < 0)
                return false;
            asio.OutputReady();
        }
        return true;
    }

    // Runs `work`, which waits for the device, while a thread moves the host's clock.
    template <class Work>
    auto InDeviceTime(Work work)
    {
        std::atomic<bool> done{false};
        std::thread stepper([&] {
            // A connection of its own: the host answers each in turn.
            int socket = TestSupport::ConnectDeviceHost();
            const std::string step = "step " + std::to_string(10 * kMillisecond);
            while (!done && TestSupport::AskDeviceHost(socket, step).rfind("ok", 0) == 0)
            {
            }
            close(socket);
        });
        auto result = work();
        done = true;
        stepper.join();
        return result;
    }

    // A session of an ASIO client: maps, start, `halves` halves, stop. Whether the halves came.
    bool Session(KsFilterClient& filter, int halves)
    {
        AsioTestHost asio(filter, kChannels, kFramesPerHalf);
        EXPECT_EQ(asio.Prepare(kFramesPerHalf), ERROR_SUCCESS);
        EXPECT_EQ(asio.Run(), ERROR_SUCCESS);
        bool streamed = Stream(asio, halves);
        EXPECT_EQ(InDeviceTime([&] { return asio.Finish(); }), ERROR_SUCCESS);
        return streamed;
    }

    const std::string logPath = TestSupport::MachineRoot() + "/devhost.log";
    DeviceHostProcess host{TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"}, logPath};
};

class FaultyPedalTest : public DeviceHostCase, public testing::WithParamInterface<FaultyPedal>
{};

TEST_P(FaultyPedalTest, IsRefusedWithItsReasonOrRunsTrueAndLeavesNothingBehind)
{
    const FaultyPedal& pedal = GetParam();
    const long long idle = SettledPool();
    const std::string plug = std::string("plug 1a2b 00c4 FP1 loop=on ppm=0 ") + pedal.PlugOptions;
    const std::string answer = InDeviceTime([&] { return host.Ask(plug); });
    if (pedal.Refusal)
    {
        EXPECT_EQ(answer.rfind("error", 0), 0u) << answer;
        EXPECT_NE(Log().find(pedal.Refusal), std::string::npos) << Log();
    }
    else
    {
        EXPECT_EQ(answer.rfind("ok ", 0), 0u) << answer;
    }
    // A pedal that plugged streams, also one that should have been refused: a driver that let
    // it through must not write past a buffer.
    if (answer.rfind("ok ", 0) == 0)
    {
        const std::string instance = answer.substr(3);
        if (*pedal.Later)
        {
            ASSERT_EQ(host.Ask("pedal " + instance + " " + pedal.Later).rfind("ok", 0), 0u);
        }
        {
            KsFilterClient filter;
            ASSERT_EQ(filter.Open(TestSupport::ControlInterfacePath(instance)), ERROR_SUCCESS);
            if (pedal.Rate)
            {
                const DWORD set = InDeviceTime([&] { return filter.Set(Dev::Guid, Dev::SampleRate, pedal.Rate); });
                EXPECT_EQ(set == ERROR_SUCCESS, pedal.RateTaken) << "a SET of " << pedal.Rate << " Hz answered " << set;
            }
            host.Step(kMillisecond); // the device's requests queued meanwhile have run
            EXPECT_EQ(std::to_string(DriverRate(filter)), host.PedalField(instance, "rate"))
                << "the rate the driver reports is the one the pedal runs";
            EXPECT_TRUE(Session(filter, kHalves)) << "the pedal streams at the rate it runs";
            EXPECT_EQ(std::to_string(DriverRate(filter)), host.PedalField(instance, "rate"));
        }
        EXPECT_EQ(InDeviceTime([&] { return host.Ask("unplug " + instance); }), "ok");
    }
    EXPECT_TRUE(PoolComesBackTo(idle)) << "the driver's pool after the pedal went: " << Pool() << " blocks, not "
                                       << idle;
    EXPECT_FALSE(SanitizerReported(Log())) << Log();
}

INSTANTIATE_TEST_SUITE_P(Pedals, FaultyPedalTest, testing::ValuesIn(kPedals),
                         [](const testing::TestParamInfo<FaultyPedal>& info) { return std::string(info.param.Name); });

// Transfers the bus holds past a stop (the pedal holds both audio endpoints' transfers until
// they are cancelled): the stop takes them back, so that every later session streams and
// the pool comes back to its idle count after each.
TEST_F(DeviceHostCase, TransfersHeldPastAStopAreTakenBackAndEverySessionAfterStreams)
{
    const std::string instance = host.Plug("1a2b 00c4 FP2 loop=on ppm=0");
    ASSERT_FALSE(instance.empty());
    KsFilterClient filter;
    ASSERT_EQ(filter.Open(TestSupport::ControlInterfacePath(instance)), ERROR_SUCCESS);
    ASSERT_TRUE(Session(filter, kHalves));
    // The start's notification of the wave filters, 3 s after the last rate question, is done.
    for (int step = 0; step < 35; ++step)
        host.Step(100 * kMillisecond);
    const long long idle = SettledPool();

    {
        AsioTestHost asio(filter, kChannels, kFramesPerHalf);
        ASSERT_EQ(asio.Prepare(kFramesPerHalf), ERROR_SUCCESS);
        ASSERT_EQ(asio.Run(), ERROR_SUCCESS);
        ASSERT_TRUE(Stream(asio, kHalves));
        ASSERT_EQ(host.Ask("pedal " + instance + " delay=82:forever delay=1:forever").rfind("ok", 0), 0u);
        EXPECT_FALSE(Stream(asio, 2)) << "the held stream stalls";
        EXPECT_EQ(InDeviceTime([&] { return asio.Finish(); }), ERROR_SUCCESS);
    }
    ASSERT_EQ(host.Ask("pedal " + instance + " delay=82:0 delay=1:0").rfind("ok", 0), 0u);
    EXPECT_TRUE(PoolComesBackTo(idle)) << "nothing of the held stream is left: " << Pool() << " blocks, not " << idle;

    for (int session = 0; session < 3; ++session)
    {
        EXPECT_TRUE(Session(filter, kHalves)) << "session " << session << " after the held one";
        EXPECT_TRUE(PoolComesBackTo(idle)) << "after session " << session << ": " << Pool() << " blocks, not " << idle;
    }
    EXPECT_FALSE(SanitizerReported(Log())) << Log();
}
}

namespace
{
// A pedal event while a client streams, or while the bus holds the streams' transfers.
struct StreamingEvent
{
    const char* Name;
    const char* Hold;  // pedal options while the client streams ("" none)
    const char* Event; // what happens to the pedal: "suspend", "rebalance" or "unplug"
};

std::ostream& operator<<(std::ostream& out, const StreamingEvent& event)
{
    return out << event.Name;
}

const StreamingEvent kEvents[] = {
    {"SuspendWhileStreaming", "", "suspend"},
    {"RebalanceWhileStreaming", "", "rebalance"},
    {"UnplugWhileStreaming", "", "unplug"},
    {"SuspendWhileTransfersAreHeld", "delay=82:forever delay=1:forever", "suspend"},
    {"RebalanceWhileTransfersAreHeld", "delay=82:forever delay=1:forever", "rebalance"},
    {"UnplugWhileTransfersAreHeld", "delay=82:forever delay=1:forever", "unplug"},
};

class StreamingEventTest : public DeviceHostCase, public testing::WithParamInterface<StreamingEvent>
{};

// The device's stop takes its streams' transfers back, held or not; once the pedal is back (resumed,
// restarted or plugged again) a new session streams, and after the pedal went nothing of it is left.
TEST_P(StreamingEventTest, LeavesThePedalToStreamAgainAndNothingBehind)
{
    const StreamingEvent& event = GetParam();
    const long long idle = SettledPool();
    const std::string plug = "1a2b 00c4 FP3 loop=on ppm=0";
    std::string instance = host.Plug(plug);
    ASSERT_FALSE(instance.empty());
    {
        KsFilterClient filter;
        ASSERT_EQ(filter.Open(TestSupport::ControlInterfacePath(instance)), ERROR_SUCCESS);
        AsioTestHost asio(filter, kChannels, kFramesPerHalf);
        ASSERT_EQ(asio.Prepare(kFramesPerHalf), ERROR_SUCCESS);
        ASSERT_EQ(asio.Run(), ERROR_SUCCESS);
        ASSERT_TRUE(Stream(asio, kHalves));
        if (*event.Hold)
        {
            ASSERT_EQ(host.Ask("pedal " + instance + " " + event.Hold).rfind("ok", 0), 0u);
        }
        Stream(asio, 2);
        const std::string what = event.Event;
        const std::string request = what == "unplug" ? "unplug " + instance : "pedal " + instance + " " + what;
        const std::string answer = InDeviceTime([&] { return host.Ask(request); });
        EXPECT_EQ(answer.rfind("ok", 0), 0u) << request << ": " << answer << Log();
        if (what == "suspend")
        {
            EXPECT_EQ(InDeviceTime([&] { return host.Ask("pedal " + instance + " resume"); }).rfind("ok", 0), 0u);
        }
        InDeviceTime([&] { return asio.Finish(); });
    }
    if (std::string(event.Event) == "unplug")
    {
        instance = InDeviceTime([&] { return host.Plug(plug); });
    }
    else
    {
        // The client's stop came soon after the streams restarted: a session begun before it
        // ran would join streams whose transfers the pedal still holds.
        StepPastAStopRefusedAsTooSoon();
        if (*event.Hold)
        {
            ASSERT_EQ(host.Ask("pedal " + instance + " delay=82:0 delay=1:0").rfind("ok", 0), 0u);
        }
    }
    ASSERT_FALSE(instance.empty());
    {
        KsFilterClient filter;
        ASSERT_EQ(filter.Open(TestSupport::ControlInterfacePath(instance)), ERROR_SUCCESS);
        EXPECT_TRUE(Session(filter, kHalves)) << "a session after the pedal is back" << Log();
    }
    EXPECT_EQ(InDeviceTime([&] { return host.Ask("unplug " + instance); }), "ok");
    EXPECT_TRUE(PoolComesBackTo(idle)) << "the driver's pool after the pedal went: " << Pool() << " blocks, not "
                                       << idle;
    EXPECT_FALSE(SanitizerReported(Log())) << Log();
}

INSTANTIATE_TEST_SUITE_P(Events, StreamingEventTest, testing::ValuesIn(kEvents),
                         [](const testing::TestParamInfo<StreamingEvent>& info) {
                             return std::string(info.param.Name);
                         });
}
