// The engine against the real stack: the driver with a simulated pedal in tolvar-devhost, the
// device recorded in the registry as the device monitor service records it, the build installed
// by the installation step (its client library and server in the build's bin/), and the server
// that the library starts. What the screens would see is read on the "application" center.
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleEngine.h"
#include "Tesswatch/Common/InstanceRecords.h"
#include "tests/DeviceControl/GeneratedCode/Engine/Client/ClientDoubles.h"
#include "tests/DeviceControl/GeneratedCode/Engine/Client/ServerChildren.h"
#include "tests/Tesslink/Common/DeviceFixtures.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Installation.h"
#include "Platform/Core/WinError.h"
#include "tests/support/Ks/AsioTestHost.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/Ks/KsFilterClient.h"
#include "tests/support/ParamDescriptors.h"
#include "tests/support/VariantValues.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
using namespace TestSupport;
using VX::RCPtr;
using VX::Variant;

const char kValues[] = "NID_PARAM_MODULE_STATE_CHANGE";
const char kState[] = "NID_DEVICE_CONNECTION_STATE_CHANGE";

// Everything the engine posted so far, delivered as a test asks.
class Screens
{
public:
    const std::vector<Posted>& Seen()
    {
        for (Posted& p : mLog->Take())
            mSeen.push_back(p);
        return mSeen;
    }
    // Waits until a value notification from `from` on holds `id` with a value that `fits`.
    bool AwaitValue(size_t from, int32_t id, const std::function<bool(const Variant&)>& fits)
    {
        return Eventually([&] {
            const std::vector<Posted>& seen = Seen();
            for (size_t i = from; i < seen.size(); ++i)
                if (seen[i].name == kValues)
                    for (const auto& [itemId, value] : ValuesOf(seen[i]))
                        if (itemId == id && fits(value))
                            return true;
            return false;
        });
    }
    // The connection states posted from `from` on.
    std::vector<int32_t> States(size_t from)
    {
        std::vector<int32_t> states;
        const std::vector<Posted>& seen = Seen();
        for (size_t i = from; i < seen.size(); ++i)
            if (seen[i].name == kState)
                states.push_back(StateOf(seen[i]));
        return states;
    }

private:
    RCPtr<NotificationLog> mLog = NotificationLog::Create();
    std::vector<Posted> mSeen;
};

class EngineEndToEndTest : public ::testing::Test
{
protected:
    // The library stays loaded to the end of the process, as a program keeps it: the
    // framework's process-wide objects inside it are reachable only while it is mapped, and
    // the engine's binding would unload it when it goes.
    static void SetUpTestSuite()
    {
        InstallBuild();
        ASSERT_NE(LoadLibraryW(VX::TesslinkInterface::GetProgramFolderLibraryPath().GetString()), nullptr);
    }

    // The device is attached, so a server would outlive the test.
    void TearDown() override
    {
        engine = nullptr;
        KillServers();
    }

    DeviceHostProcess host{BuiltFile("tolvar-devhost"), {"--stepped"}};
    RCPtr<LRootModuleEngine> engine;
};

TEST_F(EngineEndToEndTest, SetsTheSampleRateOnThePedalAndFollowsTheServer)
{
    ASSERT_EQ(host.FirstLine(), "ready");
    std::string instance = host.Plug("1a2b 00c4 SP1");
    ASSERT_FALSE(instance.empty());
    // Recorded as the device monitor records a pedal's arrival.
    ASSERT_FALSE(
        InstanceRecords::RecordArrival(VX::StringW(ControlInterfacePath(instance).c_str())).IdString.IsEmpty());
    auto pedalRate = [&] {
        std::string status = host.Ask("pedal " + instance);
        size_t at = status.find("rate=");
        return at == std::string::npos ? std::string() : status.substr(at + 5, status.find(' ', at) - at - 5);
    };

    Screens screens;
    engine = RCPtr<LRootModuleEngine>(new LRootModuleEngine);
    ASSERT_EQ(engine->Initialize(0), 0);
    ASSERT_FALSE(screens.Seen().empty());
    EXPECT_EQ(screens.Seen()[0].name, kValues);
    EXPECT_EQ(ValuesOf(screens.Seen()[0]).size(), 12u) << "the defaults first";
    EXPECT_EQ(screens.States(0), std::vector<int32_t>{LRootModuleEngine::Connected});
    ASSERT_EQ(ServerChildren().size(), 1u) << "the library started the server";
    // The server hands its settings to the pedal when it opens it, and the device's own
    // state (its rate list among it) comes back.
    ASSERT_TRUE(screens.AwaitValue(1, 5, [](const Variant&) { return true; }));
    EXPECT_TRUE(Eventually([&] { return pedalRate() == "44100"; })) << pedalRate();

    // A screen's write is reported at once, reaches the pedal, and the device's new state
    // (the rate list, whose current entry moved) comes back.
    Variant list;
    ASSERT_EQ(engine->GetParamValues(Param(5), list), 0);
    size_t mark = screens.Seen().size();
    ASSERT_EQ(engine->SetParamValues(Param(4), Double(96000.0)), 0);
    ASSERT_GT(screens.Seen().size(), mark);
    EXPECT_EQ(ValuesOf(screens.Seen()[mark]).at(0).first, 4);
    EXPECT_TRUE(ValuesOf(screens.Seen()[mark]).at(0).second == Double(96000.0));
    EXPECT_TRUE(Eventually([&] { return pedalRate() == "96000"; })) << pedalRate();
    EXPECT_TRUE(screens.AwaitValue(mark, 5, [&](const Variant& value) { return !(value == list); }));
    Variant rate;
    ASSERT_EQ(engine->GetParamValues(Param(4), rate), 0);
    EXPECT_TRUE(rate == Double(96000.0));

    // The server dies: the library reports the dropped connection, the engine leaves
    // Connected at once, and writes are refused until a connection is made again.
    mark = screens.Seen().size();
    KillServers();
    ASSERT_TRUE(Eventually([&] { return !screens.States(mark).empty(); }));
    EXPECT_EQ(screens.States(mark), std::vector<int32_t>{LRootModuleEngine::Disconnected});
    EXPECT_EQ(engine->SetParamValues(Param(4), Double(44100.0)), E_FAIL);

    // An explicit connection starts the server again.
    VX::Array<Variant> devices;
    ASSERT_EQ(engine->FindDevices(devices), 0);
    ASSERT_EQ(devices.GetCount(), 1u);
    mark = screens.Seen().size();
    EXPECT_GE(engine->ConnectDevice(*devices.GetAt(0), /*retry*/ false), 0);
    EXPECT_EQ(screens.States(mark), std::vector<int32_t>{LRootModuleEngine::Connected});
    EXPECT_EQ(ServerChildren().size(), 1u);
    EXPECT_EQ(engine->SetParamValues(Param(4), Double(44100.0)), 0);
    EXPECT_TRUE(Eventually([&] { return pedalRate() == "44100"; })) << pedalRate();
}
}

namespace
{
// A stream pins the pedal's rate while it runs (the rate list names its one choice); a stream
// that ends while the pedal is powered down frees it again, and the server reads that as it is
// told, not only at the resume: a user who picks a rate meanwhile finds the choice offered (and
// the pick refused by the powered-down pedal).
TEST_F(EngineEndToEndTest, ARateAStreamPinnedIsFreeAgainWhenTheStreamEndsWhileThePedalIsPoweredDown)
{
    ASSERT_EQ(host.FirstLine(), "ready");
    std::string instance = host.Plug("1a2b 00c4 SP1");
    ASSERT_FALSE(instance.empty());
    ASSERT_FALSE(
        InstanceRecords::RecordArrival(VX::StringW(ControlInterfacePath(instance).c_str())).IdString.IsEmpty());
    Screens screens;
    engine = RCPtr<LRootModuleEngine>(new LRootModuleEngine);
    ASSERT_EQ(engine->Initialize(0), 0);
    // The rate list: the current index, the pinned one (-1: none), then the rates.
    auto pinned = [](const Variant& list) {
        Variant item;
        return list.GetArraySize() > 2 && list.GetArrayElement(1, item) == 0 && item.GetDouble() >= 0;
    };
    ASSERT_TRUE(screens.AwaitValue(0, 5, [&](const Variant& list) { return !pinned(list); }));

    KsFilterClient filter;
    ASSERT_EQ(filter.Open(ControlInterfacePath(instance)), ERROR_SUCCESS);
    AsioTestHost asio(filter, 2, 256);
    ASSERT_EQ(asio.Prepare(256), ERROR_SUCCESS);
    size_t mark = screens.Seen().size();
    ASSERT_EQ(asio.Run(), ERROR_SUCCESS);
    EXPECT_TRUE(screens.AwaitValue(mark, 5, pinned)) << "a running stream pins the rate";

    ASSERT_EQ(host.Ask("pedal " + instance + " suspend").rfind("ok ", 0), 0u);
    mark = screens.Seen().size();
    filter.Close(); // the host goes: its stream ends with its handle
    EXPECT_TRUE(screens.AwaitValue(mark, 5, [&](const Variant& list) { return !pinned(list); }))
        << "the rate is free again while the pedal is powered down";
    ASSERT_EQ(host.Ask("pedal " + instance + " resume").rfind("ok ", 0), 0u);
}

// The real client library, with its connections counted.
class CountingLibrary : public VX::TesslinkInterface
{
public:
    CountingLibrary() : VX::TesslinkInterface(VX::TesslinkInterface::GetProgramLibraryPath()) {}
    int32_t ConnectDevice(const Variant* device, ZVDK_ParamCallback callback, void* context) override
    {
        ++connects;
        return VX::TesslinkInterface::ConnectDevice(device, callback, context);
    }
    std::atomic<int> connects{0};
};

class CountingTransport : public LDeviceCommunicationInterfaceT<1>
{
public:
    CountingLibrary* Library() const { return static_cast<CountingLibrary*>(GetInterface()); }

protected:
    std::unique_ptr<VX::TesslinkInterface> CreateInterface() override { return std::make_unique<CountingLibrary>(); }
};

class CountingEngine : public LRootModuleEngine
{
public:
    int Connects() const
    {
        return static_cast<CountingTransport*>(GetDeviceCommunication().Get())->Library()->connects.load();
    }

protected:
    RCPtr<LDeviceCommunicationBase> CreateDeviceCommunication() override
    {
        return RCPtr<LDeviceCommunicationBase>(new CountingTransport);
    }
};

// The pedal unplugged while its server lives: the connection to the server stays, the screens are
// told the pedal is gone, and the engine makes no new connection (the server is there); plugged
// again, the pedal shows through the same connection.
TEST_F(EngineEndToEndTest, AnUnpluggedPedalWithItsServerAliveIsNotReconnected)
{
    ASSERT_EQ(host.FirstLine(), "ready");
    std::string instance = host.Plug("1a2b 00c4 SP1");
    ASSERT_FALSE(instance.empty());
    VX::StringW controlPath(ControlInterfacePath(instance).c_str());
    ASSERT_FALSE(InstanceRecords::RecordArrival(controlPath).IdString.IsEmpty());

    Screens screens;
    RCPtr<CountingEngine> counting(new CountingEngine);
    engine = counting;
    ASSERT_EQ(engine->Initialize(0), 0);
    ASSERT_EQ(screens.States(0), std::vector<int32_t>{LRootModuleEngine::Connected});
    ASSERT_EQ(counting->Connects(), 1);
    ASSERT_TRUE(screens.AwaitValue(0, -2, [](const Variant& value) { return value.GetBool(); }));
    std::vector<pid_t> servers = ServerChildren();
    ASSERT_EQ(servers.size(), 1u);

    size_t mark = screens.Seen().size();
    ASSERT_EQ(host.Ask("unplug " + instance), "ok");
    InstanceRecords::RecordRemoval(controlPath);
    ASSERT_TRUE(screens.AwaitValue(mark, -2, [](const Variant& value) { return !value.GetBool(); }))
        << "the screens are told the pedal is gone";
    // The connection to the server stays: the engine stays Connected, so no reconnection begins
    // (it would make its first attempt at once).
    engine->PostDeviceConnectionStateChange();
    EXPECT_EQ(engine->GetConnectionState(), LRootModuleEngine::Connected);
    EXPECT_EQ(ServerChildren(), servers) << "the same server";

    mark = screens.Seen().size();
    instance = host.Plug("1a2b 00c4 SP1");
    ASSERT_FALSE(instance.empty());
    controlPath = VX::StringW(ControlInterfacePath(instance).c_str());
    ASSERT_FALSE(InstanceRecords::RecordArrival(controlPath).IdString.IsEmpty());
    EXPECT_TRUE(screens.AwaitValue(mark, -2, [](const Variant& value) { return value.GetBool(); }))
        << "the pedal shows again through the server's arrival notification";
    EXPECT_EQ(counting->Connects(), 1) << "no connection made meanwhile";
    EXPECT_EQ(ServerChildren(), servers);
    EXPECT_EQ(engine->GetConnectionState(), LRootModuleEngine::Connected);
    InstanceRecords::RecordRemoval(controlPath);
}
}
