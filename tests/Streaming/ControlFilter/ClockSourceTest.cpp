// A pedal with a second, external clock behind its clock selector, in tolvar-devhost on the
// stepped clock: the driver offers the clock as a second source, a client chooses it (the
// engine then follows its rate), and its loss reaches the clock status, the change event and
// the ASIO streaming client's status (128), until it comes back.
#include "Platform/Core/WinError.h"
#include "Streaming/Interface/PrivatePropertySets.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Ks/AsioTestHost.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/Ks/KsFilterClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using TestSupport::AsioTestHost;
using TestSupport::KsEnabledEvent;
using TestSupport::KsFilterClient;
namespace Asio = StreamingPropertySet;
namespace Dev = DevicePropertySet;

class ExternalClock : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(host.FirstLine(), "ready");
        instance = host.Plug("1a2b 00c4 EC1 external-clock=on external-rate=96000 loop=on ppm=0");
        ASSERT_FALSE(instance.empty());
        ASSERT_EQ(server.Open(TestSupport::ControlInterfacePath(instance)), ERROR_SUCCESS);
    }
    void TearDown() override
    {
        server.Close();
        EXPECT_EQ(host.Terminate(), 0);
    }

    ULONG GetU32(KsFilterClient& filter, const GUID& set, ULONG id)
    {
        ULONG value = 0xDEADBEEF;
        EXPECT_EQ(filter.Get(set, id, &value), ERROR_SUCCESS) << "id " << id;
        return value;
    }
    // Takes change events until the clock status reads `status`; false when none came within
    // 30 s (a bound for a loaded machine). Other changes may be reported on the way.
    bool ClockStatusBecomes(KsEnabledEvent& changed, ULONG status)
    {
        while (changed.Signalled(30000))
            if (GetU32(server, Dev::Guid, Dev::ClockStatus) == status)
                return true;
        return false;
    }
    bool PedalSays(const std::string& setting)
    {
        return host.Ask("pedal " + instance).find(" " + setting) != std::string::npos;
    }
    // OutputReady's result for the next half; ~0u when none came within 30 s (a bound for a
    // loaded machine: the clock moves on its own meanwhile, see Stepping).
    static DWORD NextHalf(AsioTestHost& asio) { return asio.WaitHalf(30000) >= 0 ? asio.OutputReady() : ~0u; }

    // Steps the host's clock a millisecond at a time on a connection of its own, until stopped.
    class Stepping
    {
    public:
        Stepping()
            : mThread([this] {
                  int socket = TestSupport::ConnectDeviceHost();
                  while (!mStop && TestSupport::AskDeviceHost(socket, "step 10000").rfind("ok ", 0) == 0)
                      ;
                  close(socket);
              })
        {
        }
        ~Stepping()
        {
            mStop = true;
            mThread.join();
        }

    private:
        std::atomic<bool> mStop{false};
        std::thread mThread;
    };

    TestSupport::DeviceHostProcess host{TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"}};
    std::string instance;
    KsFilterClient server;
};

TEST_F(ExternalClock, IsOfferedAsASecondSource)
{
    ClockSourceSelectData selection{};
    ASSERT_EQ(server.Get(Dev::Guid, Dev::ClockSourceSelect, &selection), ERROR_SUCCESS);
    EXPECT_EQ(selection.Count, 2u);
    EXPECT_EQ(selection.Selected, 0u);
    // Each item {list id, 0, index, type}: the pedal's own clock has no type, the external one
    // comes in by its S/PDIF input ("spdf").
    const uint32_t expected[2][4] = {{0, 0, 0, 0}, {0, 0, 1, 0x73706466}};
    ClockSourceItemData item{};
    for (uint32_t index = 0; index < 2; ++index)
    {
        ASSERT_EQ(server.GetIndexed(Dev::Guid, Dev::ClockSourceItem, index, &item, sizeof item), ERROR_SUCCESS);
        uint32_t fields[4];
        std::memcpy(fields, &item, sizeof fields);
        EXPECT_EQ(std::vector<uint32_t>(fields, fields + 4),
                  std::vector<uint32_t>(expected[index], expected[index] + 4))
            << "item " << index;
    }
    EXPECT_EQ(server.GetIndexed(Dev::Guid, Dev::ClockSourceItem, 2, &item, sizeof item), ERROR_GEN_FAILURE);
    ClockSourceListData list{};
    ASSERT_EQ(server.Get(Asio::Guid, Asio::ClockSourceList, &list), ERROR_SUCCESS);
    ASSERT_EQ(list.Count, 2u);
    EXPECT_STREQ(list.Entries[0].Name, "Internal");
    EXPECT_EQ(list.Entries[0].IsCurrent, 1);
    EXPECT_STREQ(list.Entries[1].Name, "External");
    EXPECT_EQ(list.Entries[1].Index, 1);
    EXPECT_EQ(list.Entries[1].IsCurrent, 0);
    EXPECT_EQ(server.Set(Dev::Guid, Dev::ClockSourceSelect, ClockSourceSelectData{0, 2, 2}), ERROR_GEN_FAILURE)
        << "no third source";
}

TEST_F(ExternalClock, IsChosenFollowedLostAndLeftAgain)
{
    KsEnabledEvent changed(server, Dev::Guid, Dev::ChangedEvent);
    ASSERT_EQ(changed.Error(), ERROR_SUCCESS);
    ASSERT_EQ(server.Set(Dev::Guid, Dev::ClockSourceSelect, ClockSourceSelectData{0, 2, 1}), ERROR_SUCCESS);
    EXPECT_TRUE(changed.Signalled(10000));
    EXPECT_TRUE(PedalSays("clock=external"));
    EXPECT_EQ(server.Set(Dev::Guid, Dev::ClockSourceSelect, ClockSourceSelectData{0, 2, 1}), ERROR_GEN_FAILURE)
        << "chosen already";
    ClockSourceSelectData selection{};
    ASSERT_EQ(server.Get(Dev::Guid, Dev::ClockSourceSelect, &selection), ERROR_SUCCESS);
    EXPECT_EQ(selection.Selected, 1u);
    EXPECT_EQ(GetU32(server, Dev::Guid, Dev::ClockStatus), ClockStatusValid);
    EXPECT_EQ(GetU32(server, Dev::Guid, Dev::SampleRate), 96000u) << "the engine follows the external clock";
    EXPECT_TRUE(PedalSays("rate=96000"));

    // An ASIO stream on the external clock, which then goes away. While streams run, the
    // driver's requests to the device wait for the bus, so the clock moves all the while, also
    // faster than this test hands halves over: only the clock's flags of the status count.
    constexpr ULONG kClockFlags = StreamStatusNoValidClock | StreamStatusClockOtherRate;
    AsioTestHost asio(server, 2, 256);
    ASSERT_EQ(asio.Prepare(256), ERROR_SUCCESS);
    ASSERT_EQ(asio.Run(), ERROR_SUCCESS);
    Stepping stepping;
    ASSERT_NE(NextHalf(asio), ~0u);
    ASSERT_EQ(asio.Status() & kClockFlags, 0u);
    changed.Signalled(0);
    ASSERT_EQ(host.Ask("pedal " + instance + " external-valid=off").rfind("ok ", 0), 0u);
    EXPECT_TRUE(ClockStatusBecomes(changed, ClockStatusNoValidClock)) << "the loss is reported";
    EXPECT_EQ(NextHalf(asio), static_cast<DWORD>(ERROR_GEN_FAILURE)) << "OutputReady asks for the status";
    EXPECT_EQ(asio.Status() & kClockFlags, StreamStatusNoValidClock);

    ASSERT_EQ(host.Ask("pedal " + instance + " external-valid=on").rfind("ok ", 0), 0u);
    EXPECT_TRUE(ClockStatusBecomes(changed, ClockStatusValid)) << "and its return";
    asio.Status();
    NextHalf(asio);
    EXPECT_EQ(asio.Status() & kClockFlags, 0u) << "the clock is back";
    EXPECT_EQ(asio.Finish(), ERROR_SUCCESS);

    ASSERT_EQ(server.Set(Dev::Guid, Dev::ClockSourceSelect, ClockSourceSelectData{0, 2, 0}), ERROR_SUCCESS);
    EXPECT_TRUE(PedalSays("clock=internal"));
    EXPECT_EQ(GetU32(server, Dev::Guid, Dev::ClockStatus), ClockStatusValid);
}

// A clock that is lost reads no rate; the one it comes back at is new whatever it is, the
// lowest too (which a reading of no rate is nearest), and the engine follows it.
TEST_F(ExternalClock, ComesBackAfterALossAtAnyRateAndIsFollowed)
{
    KsEnabledEvent changed(server, Dev::Guid, Dev::ChangedEvent);
    ASSERT_EQ(changed.Error(), ERROR_SUCCESS);
    ASSERT_EQ(server.Set(Dev::Guid, Dev::ClockSourceSelect, ClockSourceSelectData{0, 2, 1}), ERROR_SUCCESS);
    ASSERT_EQ(GetU32(server, Dev::Guid, Dev::SampleRate), 96000u);
    Stepping stepping;
    for (const char* rate : {"44100", "48000", "44100"})
    {
        SCOPED_TRACE(rate);
        changed.Signalled(0);
        ASSERT_EQ(host.Ask("pedal " + instance + " external-valid=off").rfind("ok ", 0), 0u);
        ASSERT_TRUE(ClockStatusBecomes(changed, ClockStatusNoValidClock)) << "the loss is reported";
        ASSERT_EQ(host.Ask("pedal " + instance + " external-rate=" + rate + " external-valid=on").rfind("ok ", 0), 0u);
        ULONG status = ClockStatusNoValidClock;
        while (status == ClockStatusNoValidClock && changed.Signalled(30000))
            status = GetU32(server, Dev::Guid, Dev::ClockStatus);
        EXPECT_EQ(status, static_cast<ULONG>(ClockStatusValid))
            << "the clock's return at another rate than the engine's";
        EXPECT_EQ(GetU32(server, Dev::Guid, Dev::SampleRate), std::stoul(rate));
        EXPECT_TRUE(PedalSays(std::string("rate=") + rate));
    }
}

// While the pedal is powered down nothing can reach its clock selector: a switch to the internal
// clock asked meanwhile, by a client or by an ASIO host, is refused rather than taken and then
// undone by the resume, which selects the external clock again.
TEST_F(ExternalClock, ASwitchAskedWhileSuspendedIsRefusedAndTheResumeKeepsTheSource)
{
    ASSERT_EQ(server.Set(Dev::Guid, Dev::ClockSourceSelect, ClockSourceSelectData{0, 2, 1}), ERROR_SUCCESS);
    ASSERT_TRUE(PedalSays("clock=external"));
    ASSERT_EQ(host.Ask("pedal " + instance + " suspend").rfind("ok ", 0), 0u);
    ClockSourceListData internal{};
    internal.Count = 1;
    internal.Entries[0].Index = 0;
    EXPECT_NE(server.Set(Dev::Guid, Dev::ClockSourceSelect, ClockSourceSelectData{0, 2, 0}), ERROR_SUCCESS)
        << "a client's switch";
    EXPECT_NE(server.Set(Asio::Guid, Asio::ClockSourceList, internal), ERROR_SUCCESS) << "an ASIO host's switch";
    ASSERT_EQ(host.Ask("pedal " + instance + " resume").rfind("ok ", 0), 0u);
    EXPECT_TRUE(PedalSays("clock=external"));
    ClockSourceSelectData selection{};
    ASSERT_EQ(server.Get(Dev::Guid, Dev::ClockSourceSelect, &selection), ERROR_SUCCESS);
    EXPECT_EQ(selection.Selected, 1u);
}
}
