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
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/Ks/KsFilterClient.h"
#include "tests/support/PipeTestClient.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using TestSupport::ChildProcess;
using TestSupport::PipeTestClient;
using Clock = std::chrono::steady_clock;

const std::string kId = "DeviceID5A1B2C3D4E5F60718293A4B5C6D7E8F90123456789ABCDEF0123456789ABCDEF";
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

void SetAttached(bool attached)
{
    VX::StringW path = LDeviceInstancePersistentStore::InstanceKeyPath(IdentifierFromIdString(Wide(kId)));
    path += u"\\Attached";
    VX::LRegistryKey key(VX::LRegistryKey::LocalMachine, path, 0);
    VX::Variant value;
    value.SetBool(attached);
    ASSERT_EQ(key.SetValue(VX::StringW(), value), S_OK);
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
    VX::StringW path = LDeviceInstancePersistentStore::InstanceKeyPath(IdentifierFromIdString(Wide(kId)));
    VX::LRegistryKey key(VX::LRegistryKey::LocalMachine, path, 0);
    VX::Variant lastPath;
    std::u16string interfacePath = TestSupport::ControlInterfacePath(instance);
    lastPath.SetString(VX::StringW(interfacePath.c_str()).ToNarrow().GetString());
    ASSERT_EQ(key.SetValue(VX::StringW(u"LastPath"), lastPath), S_OK);
    SetAttached(true);
}

ChildProcess Serve(int asUser = -1)
{
    return ChildProcess(TESSHUB_PROGRAM, {"DeviceID=" + kId}, asUser);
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
        auto result = TestSupport::RunProgram(TESSHUB_PROGRAM, arguments);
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
    auto second = TestSupport::RunProgram(TESSHUB_PROGRAM, {"DeviceID=" + kId});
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
    TestSupport::DeviceHostProcess host(TOLVAR_DEVHOST, {"--stepped"});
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
    TestSupport::DeviceHostProcess host(TOLVAR_DEVHOST, {"--stepped"});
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
    TestSupport::DeviceHostProcess host(TOLVAR_DEVHOST, {"--stepped"});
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

TEST(TesshubProgram, EndsWithADistinctCodeWhenItCannotWriteTheDeviceRecords)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    // An outsider may take the mutex in an open run folder, but not reach the registry.
    std::string run = Platform::RunFolder(), error;
    ASSERT_TRUE(Platform::EnsureAccessFolder(run + "/mutex", &error)) << error;
    for (const std::string& folder : {run, run + "/mutex"})
        ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    ASSERT_EQ(chmod(Platform::MachineRoot().c_str(), 0755), 0);
    ChildProcess outsider = Serve(kNobody);
    EXPECT_EQ(outsider.WaitForExit(kExitLimitMs), ExitCode(ServerExitEngineFailed));
}
}
