// What Plug and Play and power do to a pedal in tolvar-devhost, with the real driver on the
// stepped clock: a rebalance (stop, then start) brings the control filter back, also to a
// program that kept its handle; a suspend stops the USB streams and a resume starts them
// again under a running ASIO stream; and a stop signal ends the host cleanly with streams
// running, without anybody stepping its clock.
#include "Platform/Core/WinError.h"
#include "Streaming/Interface/PrivatePropertySets.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Ks/AsioTestHost.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/Ks/KsFilterClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace
{
using TestSupport::AsioTestHost;
using TestSupport::KsFilterClient;
namespace Dev = DevicePropertySet;

constexpr long long kMillisecond = 10000; // in 100 ns
constexpr ULONG kFrames = 256;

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

TEST_F(DeviceHostPnp, ASuspendStopsTheStreamsAndAResumeLetsTheAsioStreamGoOn)
{
    KsFilterClient filter;
    ASSERT_EQ(filter.Open(path), ERROR_SUCCESS);
    AsioTestHost asio(filter, 2, kFrames);
    StartStreaming(asio);

    // The host moves the clock itself while the streams stop, so a half may complete on the
    // way down: its event stays set, and the host answers it after the resume, in order.
    ASSERT_EQ(Pedal(" suspend").rfind("ok ", 0), 0u);
    const unsigned long long played = Counter("played"), captured = Counter("captured");
    for (int step = 0; step < 100; ++step)
        host.Step(kMillisecond);
    EXPECT_EQ(Counter("played"), played) << "no stream runs while suspended";
    EXPECT_EQ(Counter("captured"), captured) << "so no half can complete";

    ASSERT_EQ(Pedal(" resume").rfind("ok ", 0), 0u);
    int expected = -1;
    for (int wake = 0; wake < 6; ++wake)
    {
        const int half = StepToHalf(asio, 2000);
        ASSERT_GE(half, 0) << "the ASIO stream goes on after the resume, wake-up " << wake;
        if (expected >= 0)
        {
            EXPECT_EQ(half, expected) << "halves still alternate";
        }
        expected = 1 - half;
        asio.OutputReady();
    }
    EXPECT_GT(Counter("played"), played);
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
