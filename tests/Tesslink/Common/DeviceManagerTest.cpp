// The device manager over the registry's instance records and a scripted server: the sorted
// device list, device information, several values at once, callbacks that call back in, and
// starting a server that is not there.
#include "Platform/Core/WaitClock.h"
#include "Tesslink/Common/DeviceLocal.h"
#include "Tesslink/Common/DeviceManager.h"
#include "Tesslink/Common/PipeProtocol.h"
#include "Tesslink/Common/ServerStart.h"
#include "tests/Tesslink/Common/DeviceFixtures.h"
#include "tests/Tesslink/Common/FakeServer.h"
#include "tests/support/Eventually.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <sys/stat.h>

namespace
{
using namespace TestSupport;

std::vector<VX::DeviceIdentifier> Listed(const VX::Variant& list)
{
    std::vector<VX::DeviceIdentifier> identifiers;
    for (uint32_t i = 0; i < list.GetArraySize(); ++i)
    {
        VX::Variant item;
        list.GetArrayElement(i, item);
        identifiers.emplace_back(item);
    }
    return identifiers;
}

class DeviceManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { SetServerProgram(u"/nonexistent", u"Tesshub"); }

    // The registry's instances are the case's own.
    TestSupport::CaseMachineRoot root;

    // The manager goes first, its devices' readers with it, then what they deliver to.
    CallbackLog log;
    VX::RCPtr<LDeviceManager> manager{new LDeviceManager()};
};

TEST_F(DeviceManagerTest, ListsTheRegistrysInstancesAttachedFirstThenByTheLatestTime)
{
    VX::Variant list(7);
    WriteInstance({InstanceKeyName(1), false, 0, 50});
    WriteInstance({InstanceKeyName(2), true, 100, 0});
    WriteInstance({InstanceKeyName(3), false, 0, 70});
    std::u16string lower = InstanceKeyName(0xAB);
    for (auto& c : lower)
        c = static_cast<char16_t>(std::tolower(c));
    WriteInstance({lower, true, 200, 0});                      // lower-case digits read as the same key
    WriteInstance({InstanceKeyName(5), std::nullopt, 900, 0}); // no Attached record: detached

    EXPECT_EQ(manager->FindDevices(&list), 0);
    EXPECT_EQ(list.GetType(), VX::VariantType::List);
    EXPECT_EQ(list.GetSize(), 5u * 204u);
    auto identifiers = Listed(list);
    std::vector<VX::DeviceIdentifier> expected = {LocalIdentifier(0xAB), LocalIdentifier(2), LocalIdentifier(3),
                                                  LocalIdentifier(1), LocalIdentifier(5)};
    ASSERT_EQ(identifiers.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(static_cast<VX::Variant&>(identifiers[i]) == expected[i]) << i;
}

// No installation: the search says so (the panel then says the device server is out of reach),
// and still writes the empty list.
TEST(DeviceList, WithoutTheDriverKeyNothingIsRefreshedAndTheSearchFails)
{
    TestSupport::CaseMachineRoot root; // without what earlier cases installed
    VX::RCPtr<LDeviceManager> manager(new LDeviceManager());
    EXPECT_EQ(manager->RefreshLocalDevices(), -19);
    VX::Variant list(7);
    EXPECT_EQ(manager->FindDevices(&list), -19);
    EXPECT_EQ(list.GetType(), VX::VariantType::List);
    EXPECT_EQ(list.GetSize(), 0u);
}

TEST_F(DeviceManagerTest, NoInstancesGiveTheEmptyList)
{
    SetServerProgram(u"/x", nullptr); // the driver key exists
    VX::Variant list(7);
    EXPECT_EQ(manager->FindDevices(&list), 0);
    EXPECT_EQ(list.GetType(), VX::VariantType::List);
    EXPECT_EQ(list.GetSize(), 0u);
}

TEST_F(DeviceManagerTest, DeviceInformationOfHeldAndUnknownDevices)
{
    // 30 two-byte characters and a euro sign: 63 bytes cut inside the sign.
    std::string name;
    for (int i = 0; i < 30; ++i)
        name += "\xC3\xA9";
    name += "ab\xE2\x82\xAC"
            "cd";
    WriteInstance({InstanceKeyName(1), true, 1, 0, name.c_str()});
    VX::Variant list;
    manager->FindDevices(&list);

    ZVDK_DeviceInfo info;
    std::memset(&info, 0x5A, sizeof(info));
    VX::DeviceIdentifier held = LocalIdentifier(1);
    EXPECT_EQ(manager->GetDeviceInfo(&held, &info), 0);
    EXPECT_EQ(info.NotHeld, 0);
    EXPECT_EQ(std::string(info.UserDefinedName), name.substr(0, 62)) << "cut before the character that does not fit";
    EXPECT_EQ(info.ManufacturerName[0], 0) << "never connected";
    EXPECT_EQ(info.ProductName[0], 0);
    EXPECT_EQ(info.InstanceIndex, 1);
    EXPECT_EQ(info.Reserved1, 0u);

    std::memset(&info, 0x5A, sizeof(info));
    VX::DeviceIdentifier remote = LocalIdentifier(9);
    remote.SetInstanceLocation(0x123456);
    EXPECT_EQ(manager->GetDeviceInfo(&remote, &info), 1);
    EXPECT_EQ(info.NotHeld, 1);
    EXPECT_EQ(info.InstanceLocation, 0x123456u);
    EXPECT_EQ(info.UserDefinedName[0], 0);
    EXPECT_EQ(info.UserDefinedName[63], 0);
    EXPECT_EQ(static_cast<uint8_t>(info.ManufacturerName[0]), 0x5A) << "not written";
    EXPECT_EQ(manager->GetDeviceInfo(&remote, nullptr), E_INVALIDARG);
}

TEST_F(DeviceManagerTest, ConnectingFindsNewInstancesOnceAndRefusesASecondConnection)
{
    FakeServer server(LocalIdentifier(1).ToIdString());
    VX::Variant empty;
    EXPECT_EQ(manager->ConnectDevice(&empty, &CallbackLog::Callback, &log), ZVDK_NOT_HELD);
    VX::DeviceIdentifier device = LocalIdentifier(1);
    EXPECT_EQ(manager->ConnectDevice(&device, &CallbackLog::Callback, &log), ZVDK_NOT_HELD);
    WriteInstance({InstanceKeyName(1), true, 1, 0}); // appears after the last search
    EXPECT_EQ(manager->ConnectDevice(&device, &CallbackLog::Callback, &log), 0);
    EXPECT_EQ(manager->ConnectDevice(&device, &CallbackLog::Callback, &log), ZVDK_ALREADY_CONNECTED);

    // A connected device stays listed when its instance has gone from the registry.
    VX::Variant list;
    DeleteInstance(InstanceKeyName(1));
    manager->FindDevices(&list);
    ASSERT_EQ(Listed(list).size(), 1u);
    EXPECT_TRUE(Listed(list)[0] == device);
}

TEST_F(DeviceManagerTest, SeveralValuesStopAtTheFirstItemThatFails)
{
    FakeServer server(LocalIdentifier(1).ToIdString());
    WriteInstance({InstanceKeyName(1), true, 1, 0});
    VX::DeviceIdentifier device = LocalIdentifier(1);
    ASSERT_EQ(manager->ConnectDevice(&device, &CallbackLog::Callback, &log), 0);

    VX::Variant notAList(3);
    EXPECT_EQ(manager->SetParamValues(&device, &notAList), 0);
    VX::Variant emptyList;
    emptyList.SetArray(static_cast<const VX::Variant*>(nullptr), 0);
    EXPECT_EQ(manager->SetParamValues(&device, &emptyList), 0);

    // [value, id, index] items; the second is no such item.
    VX::ParamValues first = OneValue(11, VX::Variant(1));
    VX::Variant firstItem, third;
    first.GetArrayElement(0, firstItem);
    OneValue(12, VX::Variant(3)).GetArrayElement(0, third);
    VX::Variant items[3] = {firstItem, VX::Variant(2), third};
    VX::Variant values;
    values.SetArray(items, 3);
    EXPECT_EQ(manager->SetParamValues(&device, &values), VX::kParamListBadItem);

    auto sent = server.WaitForMessage([](const ReceivedMessage& m) { return m.kind == PipeMessageSet; });
    ASSERT_TRUE(sent);
    EXPECT_EQ(Items(sent->record)[0].id, 11);
    VX::ParamDescriptor probe{-3, VX::Variant()};
    VX::Variant id;
    ASSERT_TRUE(manager->FindDevice(&device));
    manager->FindDevice(&device)->GetParamValue(&probe, &id); // a later message: the third never went
    EXPECT_FALSE(server.WaitForMessage([](const ReceivedMessage& m) { return m.kind == PipeMessageSet; }, 200));
}

TEST_F(DeviceManagerTest, CallbacksMayReleaseEverything)
{
    FakeServer server(LocalIdentifier(1).ToIdString());
    WriteInstance({InstanceKeyName(1), true, 1, 0});
    // The reader delivering this callback retires itself; the release outside it joins it.
    std::promise<void> releasedInCallback;
    log.onDelivery = [&](const std::vector<Item>&) {
        manager->ReleaseAll();
        releasedInCallback.set_value();
    };
    VX::DeviceIdentifier device = LocalIdentifier(1);
    ASSERT_EQ(manager->ConnectDevice(&device, &CallbackLog::Callback, &log), 0);
    server.AnnounceClaim(FakeServer::kClientId, /*accepted*/ true);
    ASSERT_EQ(log.WaitFor(1).size(), 1u);
    ASSERT_EQ(releasedInCallback.get_future().wait_for(std::chrono::seconds(15)), std::future_status::ready);
    EXPECT_TRUE(server.WaitForClientGone());
    EXPECT_FALSE(manager->FindDevice(&device));
    EXPECT_EQ(manager->ReleaseAll(), 0);
}

class ServerStartTest : public DeviceManagerTest
{
protected:
    std::string Folder()
    {
        std::string folder = MachineRoot() + "/install";
        mkdir(folder.c_str(), 0755);
        return folder;
    }
};

TEST_F(ServerStartTest, AServerThatCannotBeStartedFailsTheConnectionAtOnce)
{
    std::string folder = Folder();
    std::ofstream(folder + "/Tesshub") << "not a program";
    chmod((folder + "/Tesshub").c_str(), 0644);
    VX::StringW wideFolder(folder.c_str());
    for (const char16_t* program : {u"Missing", u"Tesshub"})
    {
        SetServerProgram(wideFolder.GetString(), program);
        WriteInstance({InstanceKeyName(1), true, 1, 0});
        VX::DeviceIdentifier device = LocalIdentifier(1);
        auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(manager->ConnectDevice(&device, nullptr, nullptr), ZVDK_PIPES_NOT_OPENED);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3)) << "no retries";
    }
}

// A server started for a connection may take long to open its pipes on a busy machine: the
// connection waits for them as long as that server runs (here in virtual time, well past the
// tries given to a pipe whose server is not there), and connects once they are there.
TEST_F(ServerStartTest, AConnectionWaitsForTheServerItStartedAsLongAsItRuns)
{
    Platform::UseVirtualTime();
    std::string folder = Folder();
    const std::string program = folder + "/Tesshub";
    std::remove((folder + "/pid").c_str());
    // A server that runs without its pipes until the test ends it.
    std::ofstream(program) << "#!/bin/sh\necho $$ > '" << folder << "/pid.new'\nmv '" << folder << "/pid.new' '"
                           << folder << "/pid'\nexec sleep 600\n";
    chmod(program.c_str(), 0755);
    SetServerProgram(VX::StringW(folder.c_str()).GetString(), u"Tesshub");
    WriteInstance({InstanceKeyName(1), true, 1, 0});
    VX::DeviceIdentifier device = LocalIdentifier(1);
    auto connecting =
        std::async(std::launch::async, [&] { return manager->ConnectDevice(&device, &CallbackLog::Callback, &log); });
    auto running = [&] {
        return connecting.valid() && connecting.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
    };
    // One try more, once the connection waits for it; false once it ended.
    auto nextTry = [&] {
        EXPECT_TRUE(Eventually([&] { return Platform::VirtualTimeWaiters() >= 1 || !running(); }))
            << "the connection neither waits nor ended";
        if (!running())
            return false;
        Platform::AdvanceVirtualTime(LDeviceLocal::kOpenRetryMs);
        return true;
    };
    pid_t server = 0;
    EXPECT_TRUE(Eventually([&] { return static_cast<bool>(std::ifstream(folder + "/pid") >> server); }))
        << "the server was not started";
    for (int tries = 0; tries < 2 * LDeviceLocal::kOpenAttempts && nextTry(); ++tries)
    {
    }
    EXPECT_TRUE(running()) << "the connection gave up on a server that was still starting";
    {
        // The try after the pipes came takes them; the server answers in real time.
        FakeServer pipes(device.ToIdString());
        nextTry();
        EXPECT_TRUE(Eventually([&] { return !running(); }))
            << "the connection did not take the pipes once they were there";
        if (!running())
        {
            EXPECT_EQ(connecting.get(), 0);
        }
        EXPECT_EQ(manager->ReleaseAll(), 0);
    }
    if (server > 0)
        kill(server, SIGKILL);
    // A connection still trying ends once the server is gone, as for any pipe not there.
    while (nextTry())
    {
    }
}

TEST_F(ServerStartTest, ServerPathAndCommandLine)
{
    // Joined by one "/", whatever separators the folder ends in; an empty folder or program
    // gives no path (no server is started), never one at the root.
    const struct
    {
        const char16_t* folder;
        const char16_t* program;
        const char16_t* path;
    } cases[] = {
        {u"/opt/tolvar", u"Tesshub", u"/opt/tolvar/Tesshub"},
        {u"/opt/tolvar/", u"Tesshub", u"/opt/tolvar/Tesshub"},
        {u"/opt/tolvar\\", u"Tesshub", u"/opt/tolvar/Tesshub"},
        {u"/opt/tolvar/\\//", u"Tesshub", u"/opt/tolvar/Tesshub"},
        {u"relative", u"Tesshub", u"relative/Tesshub"},
        {u"", u"Tesshub", u""},
        {u"/", u"Tesshub", u""},
        {u"\\", u"Tesshub", u""},
        {u"/opt/tolvar", u"", u""},
    };
    for (const auto& c : cases)
    {
        SetServerProgram(c.folder, c.program);
        EXPECT_EQ(std::string(GetServerPath().ToNarrow().GetString()), VX::StringW(c.path).ToNarrow().GetString())
            << VX::StringW(c.folder).ToNarrow().GetString() << " + " << VX::StringW(c.program).ToNarrow().GetString();
    }
    EXPECT_EQ(ServerCommandLine(VX::StringW(u"/opt/x/Tesshub"), LocalIdentifier(1).ToIdString()),
              VX::StringW(u"\"/opt/x/Tesshub\" DeviceID=\"DeviceID01020304") +
                  VX::StringW(u"2B1A0000C4000000DECAFBAD00000000000000000000000000000001\""));
}

TEST(ServerPath, WithoutAnInstallationTheServerIsBesideTheLibrary)
{
    VX::StringW path = GetServerPath();
    ASSERT_GT(path.GetLength(), 8);
    EXPECT_EQ(path.Mid(path.GetLength() - 8), VX::StringW(u"/Tesshub"));
}
}
