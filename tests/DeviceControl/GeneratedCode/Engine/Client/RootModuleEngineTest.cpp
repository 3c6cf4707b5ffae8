// The engine with its real root, cache and transport, over a client library that answers from
// the test; what it posts is read on the "application" center, as the screens would.
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleEngine.h"
#include "Platform/Core/WaitClock.h"
#include "tests/DeviceControl/GeneratedCode/Engine/Client/ClientDoubles.h"
#include "tests/support/ParamDescriptors.h"
#include "tests/support/VariantValues.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace TestSupport;
using VX::RCPtr;
using VX::Variant;

const char kValues[] = "NID_PARAM_MODULE_STATE_CHANGE";
const char kState[] = "NID_DEVICE_CONNECTION_STATE_CHANGE";

class EngineTest : public ::testing::Test
{
protected:
    // An engine whose library finds one device (or none) and connects it as told.
    void Start(bool withDevice, int32_t connectResult = 0)
    {
        engine = RCPtr<FakeLibraryEngine>(new FakeLibraryEngine);
        engine->prepare = [=](FakeLibrary& library) {
            if (withDevice)
                library.devices.push_back(Text("device"));
            library.connectResult = connectResult;
        };
        ASSERT_EQ(engine->Initialize(0), 0);
    }
    FakeLibrary& Library() { return *engine->Library(); }

    RCPtr<NotificationLog> log = NotificationLog::Create();
    RCPtr<FakeLibraryEngine> engine;
};

TEST_F(EngineTest, InitializePostsTheDefaultsThenTheConnectedState)
{
    Start(/*withDevice*/ true);
    auto posted = log->Take();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].name, kValues);
    auto values = ValuesOf(posted[0]);
    ASSERT_EQ(values.size(), 12u) << "one notification with all twelve";
    EXPECT_TRUE(values[0].second.IsEmpty());
    EXPECT_TRUE(values[2].second == Int(256));
    EXPECT_TRUE(values[4].second == Double(44100.0));
    EXPECT_TRUE(values[9].second == Bool(false));
    EXPECT_EQ(posted[1].name, kState);
    EXPECT_EQ(StateOf(posted[1]), LRootModuleEngine::Connected);
    // The root asked for the tree's ranges and subscribed to the user-defined name.
    auto calls = Library().Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ranges"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "request 1"), calls.end());
}

TEST_F(EngineTest, WithoutDeviceOrLibraryTheDefaultsArePostedAndWritesRefused)
{
    struct Case
    {
        const char* name;
        bool withDevice;
        int32_t connectResult;
    } const cases[] = {{"no device", false, 0}, {"connection fails", true, ZVDK_PIPES_NOT_OPENED}};
    for (const Case& c : cases)
    {
        Start(c.withDevice, c.connectResult);
        auto posted = log->Take();
        ASSERT_EQ(posted.size(), 1u) << c.name << ": the defaults, and no state change";
        EXPECT_EQ(engine->GetConnectionState(), LRootModuleEngine::Disconnected) << c.name;
        EXPECT_EQ(engine->SetParamValues(Param(4), Double(48000.0)), E_FAIL) << c.name;
        EXPECT_TRUE(log->Take().empty()) << c.name << ": nothing stored or reported";
        engine = nullptr;
    }

    // No library at all (no installation): bound, but every request answers -1, the built-in
    // names included. No device can be looked for: after the defaults the connection is posted
    // as one that cannot be read.
    engine = RCPtr<FakeLibraryEngine>(new FakeLibraryEngine);
    engine->libraryMissing = true;
    ASSERT_EQ(engine->Initialize(0), 0);
    auto posted = log->Take();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(ValuesOf(posted[0]).size(), 12u) << "the defaults";
    auto connection = ValuesOf(posted[1]);
    ASSERT_EQ(connection.size(), 1u);
    EXPECT_EQ(connection[0].first, -2);
    EXPECT_TRUE(connection[0].second.IsEmpty());
    EXPECT_EQ(engine->SetParamValues(Param(4), Double(48000.0)), E_FAIL);
    Variant name;
    EXPECT_EQ(engine->GetParamValues(Param(-9), name), -1);
    Variant rate;
    EXPECT_EQ(engine->GetParamValues(Param(4), rate), 0) << "the tree answers from its cache";
    EXPECT_TRUE(rate == Double(44100.0));
}

TEST_F(EngineTest, AWriteIsReportedAtOnceAndTheDevicesAnswerOnlyWhenItDiffers)
{
    Start(/*withDevice*/ true);
    log->Take();
    ASSERT_EQ(engine->SetParamValues(Param(4), Double(48000.0)), 0);
    auto posted = log->Take();
    ASSERT_EQ(posted.size(), 1u);
    auto values = ValuesOf(posted[0]);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].first, 4);
    EXPECT_TRUE(values[0].second == Double(48000.0));
    EXPECT_EQ(Library().Calls().end()[-2], "set 4");
    EXPECT_EQ(Library().Calls().back(), "request 1") << "the value the device holds asked for";
    EXPECT_TRUE(Library().LastSetValue() == Double(48000.0));

    Library().Deliver({{4, Double(48000.0)}});
    const int checks = Library().ConnectionChecks();
    Library().Deliver({{4, Double(96000.0)}, {-2, Bool(true)}});
    posted = log->TakeAtLeast(2);
    ASSERT_EQ(posted.size(), 2u) << "the echo of the write changes nothing";
    EXPECT_EQ(ValuesOf(posted[0])[0].first, 4);
    EXPECT_TRUE(ValuesOf(posted[0])[0].second == Double(96000.0));
    EXPECT_EQ(ValuesOf(posted[1])[0].first, -2) << "built-in ids are passed on uncached";
    // The report of the connection is checked on the engine's own thread: the device is gone
    // below only once that check has found it there.
    ASSERT_TRUE(Eventually([&] { return Library().ConnectionChecks() > checks; }));

    // The library's write fails and the device is gone (its server cannot be started again):
    // the state follows at once.
    Library().setResult = ZVDK_NOT_CONNECTED;
    Library().connectResult = ZVDK_PIPES_NOT_OPENED;
    Library().connected = false;
    EXPECT_EQ(engine->SetParamValues(Param(2), Int(512)), ZVDK_NOT_CONNECTED);
    posted = Named(log->Take(), kState);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(StateOf(posted[0]), LRootModuleEngine::Disconnected);
    EXPECT_EQ(engine->SetParamValues(Param(2), Int(512)), E_FAIL);
}

// A local device's state is not polled: the library's report that its connection dropped (its
// server died) is what makes the engine leave Connected, before any write fails. The engine then
// connects the device again through the library, which starts the server anew, as often as it
// takes, until the device is back.
TEST_F(EngineTest, ADroppedConnectionIsReportedWithoutAWriteAndTheDeviceIsConnectedAgain)
{
    Start(/*withDevice*/ true);
    log->Take();
    auto connects = [&] {
        auto calls = Library().Calls();
        return std::count(calls.begin(), calls.end(), "connect");
    };
    const auto connectedOnce = connects();
    Library().connectResult = ZVDK_PIPES_NOT_OPENED; // the server cannot be started yet
    Library().connected = false;
    Library().Deliver({{-2, Int(0)}});
    std::vector<Posted> states;
    ASSERT_TRUE(Eventually([&] {
        for (const Posted& posted : Named(log->Take(), kState))
            states.push_back(posted);
        return !states.empty();
    }));
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(StateOf(states[0]), LRootModuleEngine::Disconnected);
    EXPECT_EQ(engine->SetParamValues(Param(4), Double(48000.0)), E_FAIL);
    auto calls = Library().Calls();
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(), [](const std::string& call) { return call.rfind("set", 0) == 0; }), 0)
        << "nothing written";

    ASSERT_TRUE(Eventually([&] { return connects() >= connectedOnce + 2; })) << "tried again after a failure";
    Library().connectResult = 0;
    states.clear();
    ASSERT_TRUE(Eventually([&] {
        for (const Posted& posted : Named(log->Take(), kState))
            states.push_back(posted);
        return !states.empty();
    })) << "the device back";
    EXPECT_EQ(StateOf(states.back()), LRootModuleEngine::Connected);
    EXPECT_EQ(engine->SetParamValues(Param(4), Double(48000.0)), 0);
}

TEST_F(EngineTest, AWriteThatDoesNotReachTheDeviceIsTakenBack)
{
    Start(/*withDevice*/ true);
    log->Take();
    Library().setResult = E_FAIL;
    EXPECT_EQ(engine->SetParamValues(Param(4), Double(48000.0)), E_FAIL);
    auto posted = Named(log->Take(), kValues);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_TRUE(ValuesOf(posted[0])[0].second == Double(48000.0)) << "reported at once";
    EXPECT_EQ(ValuesOf(posted[1])[0].first, 4);
    EXPECT_TRUE(ValuesOf(posted[1])[0].second == Double(44100.0)) << "and taken back";
    Variant rate;
    ASSERT_EQ(engine->GetParamValues(Param(4), rate), 0);
    EXPECT_TRUE(rate == Double(44100.0));
}

TEST_F(EngineTest, ItemsThatCannotBeReadAreSkipped)
{
    Start(/*withDevice*/ true);
    log->Take();
    // An item that is no [value, id, index] list between two good ones.
    VX::ParamValues good;
    VX::ParamDescriptor rate = Param(4);
    good.SetParamValue(rate, Double(88200.0));
    Variant first, broken = ListOf({Int(11), Variant()}), last;
    good.GetArrayElement(0, first);
    VX::ParamValues other;
    other.SetParamValue(Param(11), Int(3));
    other.GetArrayElement(0, last);
    Variant items[3] = {first, broken, last};
    VX::ParamValues list;
    list.SetArray(items, 3);
    LDeviceCommunicationInterfaceT<1>::OnDeviceParamValues(engine->GetDeviceCommunication().Get(), nullptr, &list);

    auto posted = log->TakeAtLeast(2);
    ASSERT_EQ(posted.size(), 2u) << "nothing is reported for the broken item";
    EXPECT_EQ(ValuesOf(posted[0])[0].first, 4);
    EXPECT_EQ(ValuesOf(posted[1])[0].first, 11);
}

TEST_F(EngineTest, ReportsOfThreeOrMoreValuesGoOutAsOneList)
{
    Start(/*withDevice*/ true);
    log->Take();
    VX::Array<VX::ParamValue> values;
    for (int32_t id : {2, 4, 6})
        values.InsertAt(values.GetCount(), VX::ParamValue{id, Variant(), Int(id)});
    engine->PostParamModuleStateChange(&values);
    auto posted = log->Take();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(ValuesOf(posted[0]).size(), 3u);

    values.SetCount(2);
    engine->PostParamModuleStateChange(&values);
    posted = log->Take();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].payload.ToString(), VX::StringW(u"4")) << "a pair's text is its id";
}

TEST_F(EngineTest, AChangeRequestPostedByAScreenIsWritten)
{
    Start(/*withDevice*/ true);
    log->Take();
    VX::GetApplicationNotificationCenter()->Post(
        VX::LNotification::Create(u"NID_PARAM_MODULE_CHANGE_REQ", VX::ParamChangePair::Create(Param(2), Int(512))));
    log->Take();
    EXPECT_EQ(Library().Calls().end()[-2], "set 2");
    Variant size;
    ASSERT_EQ(engine->GetParamValues(Param(2), size), 0);
    EXPECT_TRUE(size == Int(512));
}

// A screen shows the pick it sent: when the engine cannot make the change (no device, or the
// device's side refused it), the value it holds, the device's, is posted back to the screens.
TEST_F(EngineTest, AChangeRequestThatFailsPostsTheValueHeldBack)
{
    const struct
    {
        const char* name;
        bool withDevice;
        int32_t setResult;
    } cases[] = {{"no device", false, 0}, {"the write fails", true, ZVDK_NOT_CONNECTED}};
    for (const auto& c : cases)
    {
        Start(c.withDevice);
        Library().setResult = c.setResult;
        log->Take();
        VX::GetApplicationNotificationCenter()->Post(
            VX::LNotification::Create(u"NID_PARAM_MODULE_CHANGE_REQ", VX::ParamChangePair::Create(Param(2), Int(512))));
        std::vector<std::pair<int32_t, Variant>> values;
        for (const Posted& posted : Named(log->TakeAtLeast(1), kValues))
            for (const auto& value : ValuesOf(posted))
                values.push_back(value);
        ASSERT_FALSE(values.empty()) << c.name;
        EXPECT_EQ(values.back().first, 2) << c.name;
        EXPECT_TRUE(values.back().second == Int(256)) << c.name << ": the size held, not the pick";
        Variant size;
        ASSERT_EQ(engine->GetParamValues(Param(2), size), 0);
        EXPECT_TRUE(size == Int(256)) << c.name;
        engine = nullptr;
    }
}

TEST_F(EngineTest, DisconnectingPostsTheStateOnceAndConnectingAgainRestoresIt)
{
    Start(/*withDevice*/ true);
    log->Take();
    engine->DisconnectDevice();
    engine->DisconnectDevice();
    auto posted = log->Take();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(StateOf(posted[0]), LRootModuleEngine::Disconnected);

    EXPECT_EQ(engine->ConnectDevice(Text("device"), /*retry*/ false), 0);
    posted = log->Take();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(StateOf(posted[0]), LRootModuleEngine::Connected);
    Variant current;
    engine->GetCurrentDevice(current);
    EXPECT_TRUE(current == Text("device"));
}

TEST_F(EngineTest, ValueRequestsAreThrottledAndADeferredOneGoesOutWhenItsIntervalEnds)
{
    Platform::UseVirtualTime();
    Start(/*withDevice*/ true);
    auto requests = [&] { return Library().Requests(); };
    size_t before = requests().size(); // the root's subscription to the name

    EXPECT_EQ(engine->RequestParamValue(Param(9)), 0);
    ASSERT_EQ(requests().size(), before + 1);
    Platform::AdvanceVirtualTime(10);
    EXPECT_EQ(engine->RequestParamValue(Param(-200)), 1);
    EXPECT_EQ(engine->RequestParamValue(Param(2)), 1);
    EXPECT_EQ(engine->RequestParamValue(Param(9)), 1) << "kept once";
    EXPECT_EQ(requests().size(), before + 1) << "inside the 67 ms";

    // No later request comes: the flusher sends the set once the interval has passed.
    Platform::WaitForVirtualTimeWaiters(1);
    Platform::AdvanceVirtualTime(58);
    ASSERT_TRUE(Eventually([&] { return requests().size() == before + 2; }));
    VX::ParamDescriptors sent = requests().back();
    ASSERT_EQ(sent.GetArraySize(), 3u);
    int32_t ids[3];
    for (uint32_t i = 0; i < 3; ++i)
    {
        Variant index;
        sent.GetAt(i, ids[i], index);
    }
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(ids[1], 9);
    EXPECT_EQ(ids[2], -200) << "module-local ids sort after the others";

    Platform::AdvanceVirtualTime(100);
    EXPECT_EQ(engine->RequestParamValue(Param(4)), 0) << "a request after the interval goes at once";
    EXPECT_EQ(requests().back().GetArraySize(), 4u) << "with every descriptor asked for so far";
}

TEST_F(EngineTest, ARemoteSearchThatFailsStaysOff)
{
    Start(/*withDevice*/ true);
    EXPECT_EQ(engine->SetRemoteSearch(true), E_FAIL);
    EXPECT_EQ(engine->SetRemoteSearch(true), E_FAIL);
    auto calls = Library().Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "remote"), 1) << "searched once";
    VX::Array<Variant> devices;
    devices.SetCount(1);
    EXPECT_EQ(engine->GetRemoteDevices(devices), E_FAIL);
    EXPECT_EQ(devices.GetCount(), 1u) << "the out list is left alone";
}

// The device list is what a search of this machine finds: its failure (no installation) is
// the list's, whatever the remote search holds.
TEST_F(EngineTest, TheDeviceListIsWhatTheSearchOfThisMachineFinds)
{
    Start(/*withDevice*/ true);
    VX::Array<Variant> devices;
    ASSERT_EQ(engine->GetDeviceList(devices), 0);
    ASSERT_EQ(devices.GetCount(), 1u);
    EXPECT_TRUE(*devices.GetAt(0) == Text("device"));

    Library().findResult = -19;
    EXPECT_EQ(engine->GetDeviceList(devices), E_FAIL) << "the transport's failure";
    EXPECT_EQ(devices.GetCount(), 1u) << "the out list is left alone";
}
}
