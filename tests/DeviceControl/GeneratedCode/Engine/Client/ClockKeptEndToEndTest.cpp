// The clock the user picked, against the real stack in device time: the driver with a simulated
// pedal that has an external clock behind its selector in tolvar-devhost (stepped), the device
// recorded as the device monitor service records it, the server that the client library starts,
// and the parameter engine, whose posted values are what the control panel shows. Only a pick
// changes the clock: after a suspend and resume, and after a rebalance, the pedal, the server's
// stored values and what the screens are told agree on the source picked last; and each switch
// to the external clock brings the pedal's rate to the external clock's.
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleEngine.h"
#include "Tesswatch/Common/InstanceRecords.h"
#include "ZIZizuzorir/System/RegistryKey.h"
#include "ZIZizuzorir/Utilities/Storage/VariantView.h"
#include "tests/DeviceControl/GeneratedCode/Engine/Client/ClientDoubles.h"
#include "tests/DeviceControl/GeneratedCode/Engine/Client/ServerChildren.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Eventually.h"
#include "tests/support/Installation.h"
#include "tests/support/InstanceKeyPath.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/ParamDescriptors.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"
#include "tests/support/VariantValues.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <optional>

namespace
{
using namespace TestSupport;
using VX::RCPtr;
using VX::Variant;

// The engine's ids (and the offsets of the server's stored "Param" values) of the settings.
constexpr int32_t kSampleRate = 4;
constexpr int32_t kClockSource = 6;
constexpr int32_t kClockSourceList = 7;
constexpr int32_t kClockStatus = 8;
constexpr int32_t kStreamingActive = 9;
constexpr long long kMillisecond = 10000; // in 100 ns

class ClockKeptEndToEnd : public ::testing::Test
{
protected:
    // The library stays loaded to the end of the process, as a program keeps it.
    static void SetUpTestSuite()
    {
        ASSERT_NE(LoadLibraryW(VX::TesslinkInterface::GetProgramFolderLibraryPath().GetString()), nullptr);
    }

    // In a machine root of the case's own (no values stored by another case), a pedal whose
    // external clock runs at 48000 Hz, recorded, and the engine connected to it through the
    // server, which has told it the pedal's two clock sources.
    void SetUp() override
    {
        InstallBuild();
        ASSERT_EQ(host.FirstLine(), "ready");
        instance = host.Plug("1a2b 00c4 AUD1 external-clock=on external-rate=48000");
        ASSERT_FALSE(instance.empty());
        idString = InstanceRecords::RecordArrival(VX::StringW(ControlInterfacePath(instance).c_str())).IdString;
        ASSERT_FALSE(idString.IsEmpty());
        engine = RCPtr<LRootModuleEngine>(new LRootModuleEngine);
        ASSERT_EQ(engine->Initialize(0), 0);
        ASSERT_TRUE(Eventually([&] {
            std::optional<Variant> list = Shown(kClockSourceList);
            return list && VX::VariantListCursor(*list).Skip(3) == 2;
        })) << "the engine hears of both clock sources ";
    }

    // The device is attached, so a server would outlive the test.
    void TearDown() override
    {
        engine = nullptr;
        KillServers();
    }

    // One field ("rate", "clock") of the pedal's status.
    std::string Pedal(const std::string& field) { return host.PedalField(instance, field); }

    // The value the engine posted last for `id`: what a screen shows.
    std::optional<Variant> Shown(int32_t id)
    {
        for (Posted& posted : log->Take())
            if (posted.name == "NID_PARAM_MODULE_STATE_CHANGE")
                for (auto& [itemId, value] : ValuesOf(posted))
                {
                    shown[itemId] = value;
                    history[itemId].push_back(value);
                }
        auto found = shown.find(id);
        return found == shown.end() ? std::nullopt : std::optional<Variant>(found->second);
    }

    // A host's run of `seconds` of device time with the arguments, while the test moves the
    // device's clock until the host does (once it streams).
    ProgramResult RunHost(std::vector<std::string> arguments, const std::string& seconds)
    {
        arguments.insert(arguments.end(), {"--stepped", "--seconds", seconds});
        std::future<ProgramResult> run =
            std::async(std::launch::async, [&] { return RunProgram(BuiltFile("tolvar-asiohost"), arguments); });
        for (int ms = 0; ms < 20000 && run.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready; ++ms)
            EXPECT_GE(host.Step(kMillisecond), 0);
        return run.get();
    }

    // The value the server stored for the setting `id`; empty when none.
    Variant Stored(int32_t id)
    {
        VX::LRegistryKey key(VX::LRegistryKey::LocalMachine, TestSupport::InstanceKeyPath(idString), 0);
        std::u16string name = u"Param0000" + std::u16string(1, static_cast<char16_t>(u'0' + id));
        Variant value;
        key.GetValue(VX::StringW(name.c_str()), value);
        return value;
    }

    // What a user picks in the panel: the engine sends it to the server.
    void Pick(int32_t id, const Variant& value) { ASSERT_EQ(engine->SetParamValues(Param(id), value), 0); }

    // The clock source `source` picked, and the pedal on it.
    void PickClock(int32_t source)
    {
        ASSERT_NO_FATAL_FAILURE(Pick(kClockSource, Int(source)));
        const std::string wanted = source ? "external" : "internal";
        // The driver's requests to the pedal go on its bus, which runs on device time.
        ASSERT_TRUE(Eventually([&] { return host.Step(kMillisecond) >= 0 && Pedal("clock") == wanted; })) << State();
    }

    // Device time moves on (a second, in which the driver watches an external clock) until the
    // pedal, the server's store and the screens agree on the clock source `source` and on the
    // pedal's rate; true when they come to.
    bool Agree(int32_t source)
    {
        const std::string clock = source ? "external" : "internal";
        return Eventually([&] {
            host.Step(1000 * kMillisecond);
            const std::string rate = Pedal("rate");
            std::optional<Variant> shownSource = Shown(kClockSource), shownRate = Shown(kSampleRate),
                                   shownStatus = Shown(kClockStatus);
            return Pedal("clock") == clock && Stored(kClockSource) == Int(source) && shownSource &&
                   *shownSource == Int(source) && shownRate && std::to_string(shownRate->GetInt32()) == rate &&
                   Stored(kSampleRate).GetInt32() == shownRate->GetInt32() && shownStatus && *shownStatus == Int(1);
        });
    }

    // What disagrees, for a failure's message.
    std::string State()
    {
        std::optional<Variant> shownSource = Shown(kClockSource), shownRate = Shown(kSampleRate),
                               shownStatus = Shown(kClockStatus);
        return "pedal: " + host.Ask("pedal " + instance) + "; stored source " +
               std::to_string(Stored(kClockSource).GetInt32()) + ", rate " +
               std::to_string(Stored(kSampleRate).GetInt32()) + "; shown source " +
               (shownSource ? std::to_string(shownSource->GetInt32()) : "none") + ", rate " +
               (shownRate ? std::to_string(shownRate->GetInt32()) : "none") + ", status " +
               (shownStatus ? std::to_string(shownStatus->GetInt32()) : "none");
    }

    CaseMachineRoot root;
    DeviceHostProcess host{BuiltFile("tolvar-devhost"), {"--stepped"}};
    std::string instance;
    VX::StringW idString;
    RCPtr<NotificationLog> log = NotificationLog::Create();
    std::map<int32_t, Variant> shown;
    // Every value posted for an id, in order.
    std::map<int32_t, std::vector<Variant>> history;
    RCPtr<LRootModuleEngine> engine;
};

// A power cycle is no pick: the pedal comes back on the external clock the user picked, and the
// server and the screens go on showing it because it holds; an external clock that came back at
// another rate is followed, and everyone is told the rate.
TEST_F(ClockKeptEndToEnd, ASuspendAndResumeKeepsTheExternalClock)
{
    ASSERT_NO_FATAL_FAILURE(PickClock(1));
    ASSERT_TRUE(Agree(1)) << State();
    for (const std::string meanwhile : {"", "external-rate=96000"})
    {
        SCOPED_TRACE("suspended, then " + meanwhile + " resumed");
        ASSERT_EQ(host.Ask("pedal " + instance + " suspend").rfind("ok ", 0), 0u);
        if (!meanwhile.empty())
        {
            ASSERT_EQ(host.Ask("pedal " + instance + " " + meanwhile).rfind("ok ", 0), 0u);
        }
        ASSERT_EQ(host.Ask("pedal " + instance + " resume").rfind("ok ", 0), 0u);
        ASSERT_TRUE(Agree(1)) << State();
    }
    EXPECT_EQ(Pedal("rate"), "96000");
}

// Neither is a rebalance: however the server's re-apply of the stored pick and its reading of the
// restarted device meet, the pedal stays on the external clock and the store keeps the pick. The
// server reads the restarted device through the handle it kept, and re-applies its stored values
// when the device monitor records the control filter's removal and arrival: before the restart's
// reads, after them, or not at all.
TEST_F(ClockKeptEndToEnd, ARebalanceKeepsTheExternalClockAndTheStoredPick)
{
    ASSERT_NO_FATAL_FAILURE(PickClock(1));
    ASSERT_TRUE(Agree(1)) << State();
    const VX::StringW path(ControlInterfacePath(instance).c_str());
    enum Records
    {
        None,
        AroundTheRestart,
        AfterTheRestart
    };
    for (int round = 0; round < 9; ++round)
    {
        const Records records = static_cast<Records>(round % 3);
        SCOPED_TRACE("rebalance " + std::to_string(round + 1) + ", records " + std::to_string(records));
        if (records == AroundTheRestart)
            InstanceRecords::RecordRemoval(path);
        ASSERT_EQ(host.Ask("pedal " + instance + " rebalance").rfind("ok ", 0), 0u);
        if (records == AfterTheRestart)
        {
            ASSERT_TRUE(Agree(1)) << State();
            InstanceRecords::RecordRemoval(path);
        }
        if (records != None)
        {
            ASSERT_FALSE(InstanceRecords::RecordArrival(path).IdString.IsEmpty());
        }
        ASSERT_TRUE(Agree(1)) << State();
    }
}

// The engine follows the external clock each time it is picked, not only when its rate differs
// from the rate it saw on the external clock before.
TEST_F(ClockKeptEndToEnd, EachSwitchToTheExternalClockBringsThePedalToItsRate)
{
    ASSERT_NO_FATAL_FAILURE(Pick(kSampleRate, Double(96000.0)));
    ASSERT_TRUE(Eventually([&] { return Pedal("rate") == "96000"; })) << Pedal("rate");
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE("switch " + std::to_string(round + 1));
        ASSERT_NO_FATAL_FAILURE(PickClock(1));
        EXPECT_TRUE(Agree(1)) << State();
        EXPECT_EQ(Pedal("rate"), "48000");
        ASSERT_NO_FATAL_FAILURE(PickClock(0));
        ASSERT_NO_FATAL_FAILURE(Pick(kSampleRate, Double(96000.0)));
        ASSERT_TRUE(Eventually([&] { return Pedal("rate") == "96000"; })) << Pedal("rate");
        EXPECT_TRUE(Agree(0)) << State();
    }
}

// Streams on the external clock run the device at its rate; back on the internal clock the pedal
// runs at the rate everyone shows, which the engine kept from the external clock.
TEST_F(ClockKeptEndToEnd, BackOnTheInternalClockThePedalRunsAtTheRateShown)
{
    ASSERT_NO_FATAL_FAILURE(PickClock(1));
    ASSERT_TRUE(Agree(1)) << State();
    ProgramResult streamed = RunHost({}, "0.05");
    ASSERT_EQ(streamed.ExitCode, 0) << streamed.Output << streamed.Errors;
    ASSERT_NE(streamed.Output.find("at 48000 Hz"), std::string::npos) << streamed.Output;
    ASSERT_NO_FATAL_FAILURE(PickClock(0));
    EXPECT_TRUE(Agree(0)) << State();
    EXPECT_EQ(Pedal("rate"), "48000");
}

// A clock that cannot be read has no rate: with a host streaming on the external clock, the
// clock lost leaves the stored rate and the one shown as they were, and shows the clock's warning.
TEST_F(ClockKeptEndToEnd, AnExternalClockLostWhileStreamingKeepsTheRate)
{
    ASSERT_NO_FATAL_FAILURE(PickClock(1));
    ASSERT_TRUE(Agree(1)) << State();
    ChildProcess streaming(BuiltFile("tolvar-asiohost"), {"--stepped", "--seconds", "600"});
    ASSERT_TRUE(streaming.Started());
    // The host steps the device's clock itself once it streams; until then the test does. A
    // sanitizer's host on a busy machine takes many seconds to start.
    ASSERT_TRUE(Eventually(
        [&] {
            host.Step(kMillisecond);
            std::optional<Variant> active = Shown(kStreamingActive);
            return active && active->GetInt32() != 0;
        },
        60000))
        << "the host streams";
    ASSERT_EQ(host.Ask("pedal " + instance + " external-valid=off").rfind("ok ", 0), 0u);
    // The server reads the rate in the same pass as the clock's status.
    ASSERT_TRUE(Eventually([&] {
        std::optional<Variant> status = Shown(kClockStatus);
        return status && status->GetInt32() == 0;
    })) << "the clock's loss is shown";
    streaming.Kill();
    EXPECT_EQ(Stored(kSampleRate).GetInt32(), 48000) << State();
    std::optional<Variant> rate = Shown(kSampleRate);
    ASSERT_TRUE(rate);
    EXPECT_EQ(rate->GetInt32(), 48000);
}

// A pick the pedal cannot take while it is powered down is taken back at once: the screens are
// told the value the pedal keeps right after the pick that was refused, and after the resume
// the pedal, the store and the screens agree on the settings as they were.
TEST_F(ClockKeptEndToEnd, APickWhileThePedalIsPoweredDownIsTakenBack)
{
    const struct
    {
        const char* Case;
        int32_t Source; // picked before the power-down
        int32_t Id;     // then picked while powered down
        Variant Picked;
    } picks[] = {
        {"the internal clock picked on the external one", 1, kClockSource, Int(0)},
        {"a rate picked on the internal clock", 0, kSampleRate, Double(88200.0)},
    };
    for (const auto& pick : picks)
    {
        SCOPED_TRACE(pick.Case);
        if (Stored(kClockSource) != Int(pick.Source))
        {
            ASSERT_NO_FATAL_FAILURE(PickClock(pick.Source));
        }
        ASSERT_TRUE(Agree(pick.Source)) << State();
        const Variant kept = *Shown(pick.Id);
        const Variant stored = Stored(pick.Id);
        ASSERT_EQ(host.Ask("pedal " + instance + " suspend").rfind("ok ", 0), 0u);
        history.clear();
        ASSERT_NO_FATAL_FAILURE(Pick(pick.Id, pick.Picked));
        EXPECT_TRUE(Eventually([&] {
            Shown(pick.Id);
            const std::vector<Variant>& told = history[pick.Id];
            return told.size() >= 2 && told.front() == pick.Picked && told.back() == kept;
        })) << "the screens told the pick, then the value kept: "
            << testing::PrintToString(history[pick.Id].size()) << " values";
        ASSERT_EQ(host.Ask("pedal " + instance + " resume").rfind("ok ", 0), 0u);
        EXPECT_TRUE(Agree(pick.Source)) << State();
        EXPECT_TRUE(Stored(pick.Id) == stored) << State();
    }
}

// With the external clock selected only its rate is supported: a host that asks for another is
// refused (and, having not run as asked, says so and fails), and the pedal, the store and the
// screens keep the external clock's rate; a host that asks for the external clock's streams at it
// without being asked to reset.
TEST_F(ClockKeptEndToEnd, WithTheExternalClockAHostIsRefusedAnyOtherRate)
{
    ASSERT_EQ(host.Ask("pedal " + instance + " external-rate=96000").rfind("ok ", 0), 0u);
    ASSERT_NO_FATAL_FAILURE(PickClock(1));
    ASSERT_TRUE(Agree(1)) << State();
    ASSERT_EQ(Pedal("rate"), "96000");
    const ProgramResult refused = RunHost({"--rate", "48000"}, "0.5");
    EXPECT_NE(refused.Output.find("sample rate 48000 Hz: refused"), std::string::npos) << refused.Output;
    EXPECT_NE(refused.ExitCode, 0) << refused.Output;
    const ProgramResult streamed = RunHost({"--rate", "96000"}, "0.5");
    EXPECT_NE(streamed.Output.find("at 96000 Hz"), std::string::npos) << streamed.Output;
    EXPECT_EQ(streamed.Output.find("reset requested"), std::string::npos) << streamed.Output;
    EXPECT_TRUE(Agree(1)) << State();
    EXPECT_EQ(Pedal("rate"), "96000");
    EXPECT_EQ(Stored(kSampleRate).GetInt32(), 96000) << State();
}
}
