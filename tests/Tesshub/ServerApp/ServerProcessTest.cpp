// The Tesshub program as its own process: its command line, its single instance per device,
// its lifetime, and clients speaking the protocol with it. The lifetime rules are timed on
// the real clock (5 s without a client), so some of these take that long.
#include "Platform/Access/AccessGroup.h"
#include "Platform/Core/MachineRoot.h"
#include "Tesshub/ServerApp/DeviceInstancePersistentStore.h"
#include "Tesshub/ServerApp/ServerProcess.h"
#include "ZIZizuzorir/System/RegistryKey.h"
#include "Platform/Core/WinError.h"
#include "Streaming/Interface/PrivatePropertySets.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Installation.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/Ks/KsFilterClient.h"
#include "tests/support/PipeTestClient.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"
#include "Tesslink/Common/PipeProtocol.h"
#include "Tesswatch/Common/InstanceRecords.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using TestSupport::ChildProcess;
using TestSupport::PipeTestClient;
using Clock = std::chrono::steady_clock;

// The first instance of the pedal the tests plug.
const std::string kId = "DeviceID010203042B1A0000C4000000DECAFBAD00000000000000000000000000000001";
constexpr uint32_t kExitLimitMs = 30000; // a bound for a loaded machine, not a pace
constexpr uid_t kNobody = 65534;

// Exit codes as a Linux parent sees them.
int ExitCode(ServerExitCode code)
{
    return static_cast<int>(code) & 0xFF;
}

VX::StringW Wide(const std::string& text)
{
    return VX::StringW(text.c_str());
}

// A simulated pedal plugged into the driver in tolvar-devhost, recorded as the instance's
// device the way the device monitor service records it on arrival; its instance path.
void AttachDevice(TestSupport::DeviceHostProcess& host, std::string* plugged = nullptr)
{
    ASSERT_EQ(host.FirstLine(), "ready");
    std::string instance = host.Plug("1a2b 00c4 SP1");
    ASSERT_FALSE(instance.empty());
    if (plugged)
        *plugged = instance;
    std::u16string interfacePath = TestSupport::ControlInterfacePath(instance);
    InstanceRecords::Arrival arrival = InstanceRecords::RecordArrival(VX::StringW(interfacePath.c_str()));
    ASSERT_EQ(arrival.IdString.ToNarrow().GetString(), kId);
}

// Another account runs the installed server: the build folder may lie out of its reach.
ChildProcess Serve(int asUser = -1)
{
    std::string program =
        asUser < 0 ? TestSupport::BuiltFile("Tesshub") : TestSupport::InstalledSoftwareFolder() + "/Tesshub";
    return ChildProcess(program, {"DeviceID=" + kId}, asUser);
}

TEST(TesshubProgram, RefusesACommandLineWithoutAWholeDeviceId)
{
    std::string digits = kId.substr(8);
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {},
             {"DeviceID="},
             {"DeviceID=DeviceID00"},
             {"DeviceID=DeviceID" + digits + "0"},
             {"DeviceID=DeviceID" + digits.substr(1) + ":"},
             {"DeviceID=Device" + digits + "00"},
             {"Other=" + kId},
             {"DeviceID=\"" + kId + "\""}, // quotes that reached the program are part of the id
         })
    {
        auto result = TestSupport::RunProgram(TestSupport::BuiltFile("Tesshub"), arguments);
        EXPECT_EQ(result.ExitCode, ExitCode(ServerExitBadArgument)) << (arguments.empty() ? "" : arguments[0]);
        EXPECT_NE(result.Errors.find("usage"), std::string::npos);
    }
}

TEST(TesshubProgram, RunsOncePerDeviceAndEndsFiveSecondsAfterStartWithoutAClient)
{
    auto started = Clock::now();
    ChildProcess first = Serve();
    PipeTestClient client(Wide(kId)); // waits until the first one serves
    ASSERT_TRUE(client.IsOpen());
    auto second = TestSupport::RunProgram(TestSupport::BuiltFile("Tesshub"), {"DeviceID=" + kId});
    EXPECT_EQ(second.ExitCode, ExitCode(ServerExitAlreadyRunning));
    EXPECT_TRUE(client.IsServed()) << "the first one goes on";

    // Its only client goes: the first server ends at its next poll.
    client.Close();
    EXPECT_EQ(first.WaitForExit(kExitLimitMs), 0);
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(kExitLimitMs));

    started = Clock::now();
    ChildProcess lonely = Serve();
    EXPECT_EQ(lonely.WaitForExit(kExitLimitMs), 0) << "the mutex went with the first server";
    auto lived = Clock::now() - started;
    EXPECT_GE(lived, std::chrono::milliseconds(5000));
}

TEST(TesshubProgram, StaysWhileTheDeviceIsAttached)
{
    TestSupport::DeviceHostProcess host(TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"});
    AttachDevice(host);
    ChildProcess server = Serve();
    EXPECT_FALSE(server.WaitForExit(6000)) << "no client for six seconds, but attached";
    PipeTestClient client(Wide(kId));
    EXPECT_TRUE(client.IsServed());
    EXPECT_TRUE(client.Claim()) << "an attached device accepts a claim";
    client.Close();
    EXPECT_FALSE(server.WaitForExit(500)) << "its last client went, but the device is still attached";
}

TEST(TesshubProgram, ServesClientsThatSeeEachOthersClaimsAndChanges)
{
    TestSupport::DeviceHostProcess host(TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"});
    AttachDevice(host);
    ChildProcess server = Serve();
    PipeTestClient a(Wide(kId)), b(Wide(kId));
    ASSERT_TRUE(a.IsOpen() && b.IsOpen());
    EXPECT_TRUE(a.Claim());
    ASSERT_TRUE(b.WaitForNotification(TestSupport::IsClaimOf(a.ClientId())));
    EXPECT_TRUE(b.Claim());
    ASSERT_TRUE(a.WaitForNotification(TestSupport::IsClaimOf(b.ClientId())));

    ASSERT_TRUE(a.Request(TestSupport::Ranges({{0, 12}})));
    auto push = a.WaitForNotification(TestSupport::Holds(4));
    ASSERT_TRUE(push);
    EXPECT_TRUE(*TestSupport::ValueOf(*push, 4) == TestSupport::Double(44100.0));
    EXPECT_EQ(TestSupport::ValueOf(*b.Get(-9), -9)->GetStringPtr(), std::string("Varneth"));

    ASSERT_TRUE(b.Set(11, TestSupport::Int32(5)));
    for (PipeTestClient* client : {&a, &b})
        EXPECT_TRUE(client->WaitForNotification(TestSupport::HoldsValue(11, TestSupport::Int32(5))));
}

// Plug and Play stops and starts the device (a rebalance) under the running server: the
// server keeps its connection, and its clients' changes still reach the device.
TEST(TesshubProgram, KeepsItsConnectionToTheDeviceOverARebalance)
{
    TestSupport::DeviceHostProcess host(TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"});
    std::string instance;
    AttachDevice(host, &instance);
    ChildProcess server = Serve();
    PipeTestClient client(Wide(kId));
    ASSERT_TRUE(client.IsOpen());
    ASSERT_TRUE(client.Claim());
    ASSERT_TRUE(client.Request(TestSupport::Ranges({{0, 12}})));
    ASSERT_TRUE(client.WaitForNotification(TestSupport::HoldsValue(4, TestSupport::Double(44100.0))));

    ASSERT_EQ(host.Ask("pedal " + instance + " rebalance").rfind("ok ", 0), 0u);
    ASSERT_TRUE(client.Set(4, TestSupport::Double(48000.0)));
    EXPECT_TRUE(client.WaitForNotification(TestSupport::HoldsValue(4, TestSupport::Double(48000.0))));
    TestSupport::KsFilterClient driver;
    ASSERT_EQ(driver.Open(TestSupport::ControlInterfacePath(instance)), ERROR_SUCCESS)
        << "the control filter is there for other programs too";
    ULONG rate = 0;
    EXPECT_EQ(driver.Get(DevicePropertySet::Guid, DevicePropertySet::SampleRate, &rate), ERROR_SUCCESS);
    EXPECT_EQ(rate, 48000u) << "the server's change reached the device";
    EXPECT_FALSE(server.WaitForExit(0));
}

// A clock source the device does not have is refused: the client is told the device's own
// (its next push), nothing is cached, saved or echoed. An indexed write of the rate is refused
// as well: the rate stays a number, in the server and in what it saved.
TEST(TesshubProgram, KeepsTheDevicesValuesAgainstAnUnknownClockSourceAndAnIndexedRate)
{
    TestSupport::DeviceHostProcess host(TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"});
    AttachDevice(host);
    ChildProcess server = Serve();
    PipeTestClient a(Wide(kId)), b(Wide(kId));
    ASSERT_TRUE(a.IsOpen() && b.IsOpen());
    ASSERT_TRUE(a.Claim());
    ASSERT_TRUE(b.WaitForNotification(TestSupport::IsClaimOf(a.ClientId())));

    ASSERT_TRUE(a.Set(6, TestSupport::Int32(5)));
    VX::ParamValue indexed;
    indexed.id = 4;
    indexed.index = TestSupport::Int32(7);
    indexed.value = TestSupport::Double(48000.0);
    VX::ParamValues values;
    values.SetFromArray(&indexed, 1);
    ASSERT_TRUE(a.SetValues(values));
    ASSERT_TRUE(a.Request(9)); // a push: with it the refused clock source's real value
    auto push = a.WaitForNotification(TestSupport::Holds(9));
    ASSERT_TRUE(push);
    auto clockSource = TestSupport::ValueOf(*push, 6);
    ASSERT_TRUE(clockSource) << "the refused value is pushed";
    EXPECT_TRUE(*clockSource == TestSupport::Int32(0)) << "the device's one source";
    EXPECT_TRUE(*TestSupport::ValueOf(*b.Get(6), 6) == TestSupport::Int32(0));
    auto rate = TestSupport::ValueOf(*b.Get(4), 4);
    EXPECT_EQ(rate->GetType(), VX::VariantType::Double);
    EXPECT_FALSE(b.WaitForNotification(TestSupport::Holds(6), 500)) << "nothing echoed";

    VX::LRegistryKey key(VX::LRegistryKey::LocalMachine,
                         LDeviceInstancePersistentStore::InstanceKeyPath(IdentifierFromIdString(Wide(kId))), 0);
    VX::Variant saved;
    if (key.GetValue(VX::StringW(u"Param00004"), saved) == S_OK)
    {
        EXPECT_EQ(saved.GetType(), VX::VariantType::Double) << "the saved rate is a number";
    }
    if (key.GetValue(VX::StringW(u"Param00006"), saved) == S_OK)
    {
        EXPECT_TRUE(saved == TestSupport::Int32(0));
    }
}

// The server's peak memory (kB) as the kernel counts it.
long PeakMemoryKb(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// The processor time the server has used so far (ms), all its threads: what handling a
// message costs it, whatever else the machine is doing.
long ProcessorTimeMs(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command's closing parenthesis; utime and stime are the 14th and 15th.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int number = 3; fields >> field && number <= 15; ++number)
        if (number >= 14)
            ticks += std::stol(field);
    return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

// A list nested `depth` deep around an int32, built as bytes: `bytes` long in all.
VX::Variant NestedList(uint32_t bytes)
{
    uint32_t depth = (bytes - 16) / 12;
    std::vector<uint8_t> records(12 * depth + 16);
    for (uint32_t level = 0; level < depth; ++level)
    {
        uint32_t header[3] = {static_cast<uint32_t>(records.size()) - 12 * level, 1, VX::VariantType::List};
        std::memcpy(records.data() + 12 * level, header, sizeof header);
    }
    uint32_t leaf[4] = {16, 1, VX::VariantType::Int32, 1};
    std::memcpy(records.data() + 12 * depth, leaf, sizeof leaf);
    VX::Variant list;
    list.Deserialize(records.data(), static_cast<uint32_t>(records.size()));
    return list;
}

VX::Variant ListOf(const std::vector<VX::Variant>& items)
{
    VX::Variant list;
    list.SetArray(items.data(), static_cast<uint32_t>(items.size()));
    return list;
}

VX::ParamValues ValuesOf(const std::vector<VX::ParamValue>& items)
{
    VX::ParamValues values;
    values.SetFromArray(items.data(), static_cast<uint32_t>(items.size()));
    return values;
}

// Messages near the largest the protocol carries, of long lists or deep indexes, each cost the
// server less than 100 ms of processor time, and its peak memory grows by less than 16 MB for
// each. The bounds hold for the plain build: the sanitizers' builds run slower and keep freed
// memory.
TEST(TesshubProgram, HandlesMessagesOfAMegabyteQuicklyAndInLittleMemory)
{
    constexpr bool kBounded = !TestSupport::kSanitizedBuild;
    constexpr uint32_t kBytes = 1000 * 1000; // a message of about a megabyte
    ChildProcess server = Serve();
    PipeTestClient client(Wide(kId));
    ASSERT_TRUE(client.IsOpen());
    client.Claim(); // refused without a device, but told to every client: pushes may go

    std::vector<VX::Variant> doubles(kBytes / 20, TestSupport::Double(48000.0));
    std::vector<std::pair<int32_t, int32_t>> emptyRanges(kBytes / 44, {5, 0});
    std::vector<int32_t> ids;
    for (int32_t id = 100; ids.size() < kBytes / 40; ++id)
        ids.push_back(id);
    std::vector<VX::ParamValue> deepIndexed(kBytes / 4100);
    for (size_t i = 0; i < deepIndexed.size(); ++i)
    {
        deepIndexed[i].id = static_cast<int32_t>(300 + i);
        // 16 lists around a text of their own: the subscriptions they leave compare deep down.
        std::string text(3800, 'i');
        text.replace(0, std::to_string(i).size(), std::to_string(i));
        VX::Variant index;
        index.SetString(text.c_str());
        for (int level = 0; level < 16; ++level)
            index = ListOf({index});
        deepIndexed[i].index = index;
        deepIndexed[i].value = TestSupport::Int32(1);
    }
    std::vector<VX::ParamValue> manyValues(kBytes / 60);
    for (size_t i = 0; i < manyValues.size(); ++i)
    {
        manyValues[i].id = static_cast<int32_t>(100 + i);
        manyValues[i].value = TestSupport::Int32(1);
    }
    auto message = [](uint32_t kind, int32_t code, const VX::Variant& record) {
        VX::RCPtr<VX::LIBuffer> built;
        EXPECT_GT(BuildPipeMessage(kind, code, record, built), 0);
        EXPECT_LE(built->GetLength(), kMaxPipeMessageLength);
        return built;
    };
    auto served = [](PipeTestClient& c) { return c.IsServed(); };
    auto answered = [](PipeTestClient& c) { return c.ReadAnswer().has_value(); };
    auto ended = [](PipeTestClient& c) { return !c.ReadAnswer() && !c.IsServed(); };
    struct Case
    {
        const char* what;
        VX::RCPtr<VX::LIBuffer> message; // built before the clock starts
        std::function<bool(PipeTestClient&)> handled;
    };
    const Case cases[] = {
        {"a rate list of a megabyte",
         message(PipeMessageSet, ValuesCommand, ValuesOf({{5, VX::Variant(), ListOf(doubles)}})), served},
        {"many values, each refused", message(PipeMessageSet, ValuesCommand, ValuesOf(manyValues)), served},
        {"ranges that name no id", message(PipeMessageGet, RangesCommand, TestSupport::Ranges(emptyRanges)), answered},
        {"descriptors to subscribe", message(PipeMessageRequest, DescriptorsCommand, TestSupport::Descriptors(ids)),
         served},
        // Refused, each leaves a subscription: past the indexes a connection may hold, it ends.
        {"values with indexes 16 lists deep", message(PipeMessageSet, ValuesCommand, ValuesOf(deepIndexed)), ended},
        {"an index nested a megabyte deep", message(PipeMessageGet, 11, NestedList(kBytes)), ended},
    };
    for (const Case& c : cases)
    {
        PipeTestClient sender(Wide(kId));
        ASSERT_TRUE(sender.IsServed()) << c.what;
        long memoryBefore = PeakMemoryKb(server.Pid());
        long timeBefore = ProcessorTimeMs(server.Pid());
        EXPECT_TRUE(sender.WriteMessage(c.message) && c.handled(sender)) << c.what;
        long took = ProcessorTimeMs(server.Pid()) - timeBefore;
        long grew = PeakMemoryKb(server.Pid()) - memoryBefore;
        if (kBounded)
        {
            EXPECT_LT(took, 100) << c.what << ": " << took << " ms";
            EXPECT_LT(grew, 16 * 1024) << c.what << ": peak memory grew by " << grew << " kB";
        }
    }
    EXPECT_TRUE(client.IsServed());
}

TEST(TesshubProgram, EndsWithADistinctCodeWhenItCannotWriteTheDeviceRecords)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    // An outsider may take the mutex in an open run folder, but not reach the registry. The
    // servers of earlier cases left their lock files, which only the group may open: a machine
    // root of the case's own has none.
    TestSupport::CaseMachineRoot root;
    std::string run = Platform::RunFolder(), error;
    ASSERT_TRUE(Platform::EnsureAccessFolder(run + "/mutex", &error)) << error;
    for (const std::string& folder : {run, run + "/mutex"})
        ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    ASSERT_EQ(chmod(Platform::MachineRoot().c_str(), 0755), 0);
    ChildProcess outsider = Serve(kNobody);
    EXPECT_EQ(outsider.WaitForExit(kExitLimitMs), ExitCode(ServerExitEngineFailed));
}
}
