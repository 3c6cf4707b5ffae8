/*
 * Drives the engine from both ends and compares what comes out. Clients' calls go in through
 * SetParamValue, GetParamValue and ClaimActiveClient, and device reports through the double's
 * Report. The results are read back from the served value, the double's records of writes, reads
 * and saves, and the change lists the recorder gets. Ids from 0 up are the modules' parameters,
 * and many have a negative device counterpart, as 4 has -251. The counts add up over a test unless
 * it clears the recorder.
 */
#include "Tesshub/ServerApp/EngineInterface.h"

#include "Platform/Core/WinError.h"
#include "tests/Tesshub/ServerApp/DeviceSideDouble.h"
#include "tests/support/ParamDescriptors.h"
#include "tests/support/VariantValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using TestSupport::Bool;
using TestSupport::Bytes;
using TestSupport::Double;
using TestSupport::DoubleBytes;
using TestSupport::Int;
using TestSupport::ListOf;
using TestSupport::Param;
using TestSupport::Text;
using TestSupport::U32Bytes;
using VX::RCPtr;
using VX::Variant;

// The engine is not built in SetUp: a test first gives the double its saved values, refusals or
// attachment, then calls Start itself.
class EngineInterfaceTest : public ::testing::Test
{
protected:
    // Returns void because the ASSERT macros leave the function they stand in with a plain return.
    void Start()
    {
        engine = new LEngineInterface(&recorder);
        // The double fills both device-side roles that Initialize takes.
        ASSERT_GE(engine->Initialize(device, device), 0);
        ASSERT_TRUE(engine->IsInitialized());
    }

    // The result code is dropped, so a failed read shows only in the value left behind. Tests of a
    // failing read call GetParamValue themselves.
    Variant Get(int32_t id)
    {
        Variant value;
        engine->GetParamValue(Param(id), value);
        return value;
    }

    // The one change list reported since the recorder was cleared, as id -> value.
    std::vector<VX::ParamValue> OnlyChangeList()
    {
        // EXPECT rather than ASSERT, which cannot stand in a function that returns a value. With
        // no list an empty one is returned, so callers check its size or use at(0), which throws
        // instead of reading past the end.
        auto lists = recorder.Lists();
        EXPECT_EQ(lists.size(), 1u);
        return lists.empty() ? std::vector<VX::ParamValue>() : lists[0];
    }

    // The order matters: the log comes first because the double and the recorder are built on it,
    // and the engine last so that its reference is released before the recorder it reports to is
    // destroyed.
    TestSupport::EventLog log;
    RCPtr<TestSupport::DeviceSideDouble> device{new TestSupport::DeviceSideDouble(log)};
    TestSupport::ChangeRecorder recorder{log};
    RCPtr<LEngineInterface> engine;
};

// The table is in ascending id order, and the published list is compared with it position by
// position, so the order of publishing is checked too.
TEST_F(EngineInterfaceTest, PublishingAfterStartGivesTheDefaultsOrTheSavedValues)
{
    // clang-format off
    const std::pair<int32_t, Variant> defaults[] = {
        {2, Int(256)},
        {3, ListOf({Int(16), Int(2048), Int(16)})},
        {4, Double(44100.0)},
        {5, ListOf({Int(0), Bool(false), Double(44100.0)})},
        {6, Int(0)},
        {7, ListOf({ListOf({Int(0), Int(0x73706466)})})},
        {8, Bool(true)},
        {9, Bool(false)},
        {10, Bool(false)},
        {11, Int(0)},
    };
    // clang-format on
    device->savedAtStart[4] = Double(48000.0);
    // Saved values must be in place before Start: ids 4 and 11 then publish 48000.0 and 3 instead
    // of the table's 44100.0 and 0.
    device->savedAtStart[11] = Int(3);
    Start();
    engine->PublishParamValues(0, 12);

    // The version texts are empty until the device tells them, so they are left out.
    std::vector<VX::ParamValue> published = OnlyChangeList();
    // An ASSERT, since the loop below indexes both lists by the same position.
    ASSERT_EQ(published.size(), std::size(defaults));
    for (size_t i = 0; i < published.size(); ++i)
    {
        const auto& [id, value] = defaults[i];
        EXPECT_EQ(published[i].id, id);
        EXPECT_TRUE(published[i].index.IsEmpty());
        Variant expected = id == 4 ? Double(48000.0) : id == 11 ? Int(3) : value;
        EXPECT_TRUE(published[i].value == expected) << "id " << id;
    }
    // Neither the defaults nor the values found saved are saved again.
    EXPECT_TRUE(device->Saves().empty());
}

// Follows one accepted write through all its effects: one device write, the new served value, one
// change list and one save.
TEST_F(EngineInterfaceTest, AClientsSampleRateReachesTheDeviceAsAnEightByteDouble)
{
    Start();
    EXPECT_EQ(engine->SetParamValue(Param(4), Double(48000.0)), 0);

    auto writes = device->Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].id, -251);
    EXPECT_EQ(writes[0].value.GetType(), VX::VariantType::Bytes);
    EXPECT_EQ(TestSupport::BytesOf(writes[0].value), DoubleBytes(48000.0));

    EXPECT_TRUE(Get(4) == Double(48000.0));
    std::vector<VX::ParamValue> changes = OnlyChangeList();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].id, 4);
    EXPECT_TRUE(changes[0].value == Double(48000.0));
    auto saves = device->Saves();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].first, 4);

    // The same rate again still goes to the device, but changes nothing here.
    EXPECT_EQ(engine->SetParamValue(Param(4), Double(48000.0)), 0);
    // Nothing was cleared in between, so the second write shows up in the count, while one list
    // and one save mean that the repeat added neither.
    EXPECT_EQ(device->Writes().size(), 2u);
    EXPECT_EQ(recorder.Lists().size(), 1u);
    EXPECT_EQ(device->Saves().size(), 1u);
}

// A client's value the store cannot keep (its disk full) fails and changes nothing: neither the
// value served nor, for a value the device took first, the device, which gets the kept value
// back; nothing is announced. A value the device reports is what it holds, and is announced and
// served though the store cannot keep it.
TEST_F(EngineInterfaceTest, AValueTheStoreCannotKeepChangesNothingButTheDeviceIsStillShown)
{
    Start();
    // Set after Start, so that only the saves made from here on fail.
    device->saveFailure = static_cast<int32_t>(HRESULT_FROM_WIN32(ERROR_DISK_FULL));

    // Id 11 has no device parameter, so the failed save is all that happens and nothing has to be
    // undone.
    EXPECT_EQ(engine->SetParamValue(Param(11), Int(7)), HRESULT_FROM_WIN32(ERROR_DISK_FULL));
    EXPECT_TRUE(Get(11) == Int(0));
    EXPECT_TRUE(device->Writes().empty());

    EXPECT_LT(engine->SetParamValue(Param(4), Double(48000.0)), 0);
    EXPECT_TRUE(Get(4) == Double(44100.0));
    // The first write carries the client's 48000.0 and the second the 44100.0 still kept, so the
    // device ends on the rate that Get(4) serves.
    auto writes = device->Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(TestSupport::BytesOf(writes[0].value), DoubleBytes(48000.0));
    EXPECT_EQ(writes[1].id, -251);
    EXPECT_EQ(TestSupport::BytesOf(writes[1].value), DoubleBytes(44100.0)) << "the device gets the kept rate back";
    EXPECT_TRUE(recorder.Lists().empty());

    device->Report(-251, DoubleBytes(96000.0));
    EXPECT_TRUE(Get(4) == Double(96000.0));
    std::vector<VX::ParamValue> changes = OnlyChangeList();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].value == Double(96000.0));
    // The double lists no save that failed, so this stays empty although the 96000.0 is now
    // served.
    EXPECT_TRUE(device->Saves().empty());
}

// Each case names the id a client sets and the device parameter where the write must arrive, such
// as 2 at -246.
TEST_F(EngineInterfaceTest, AValueTheDeviceRefusesIsNotCommitted)
{
    struct Case
    {
        int32_t id;
        int32_t deviceParam;
        Variant value;
    };
    const Case cases[] = {
        {2, -246, Int(512)},
        {4, -251, Double(96000.0)},
        {6, -249, Int(1)},
        {-251, -251, Variant()}, // a device parameter set directly, bytes below
    };
    device->refused = {-246, -251, -249};
    Start();
    // Taken by copy because the last case gets its bytes inside the loop.
    for (Case c : cases)
    {
        if (c.id < 0)
        {
            Bytes rate = DoubleBytes(96000.0);
            c.value.SetBytes(rate.data(), static_cast<uint32_t>(rate.size()));
        }
        // The double records refused writes too, so each case adds exactly one. A second would
        // mean the engine had sent the old value back, as it does after a failed save.
        size_t writesBefore = device->Writes().size();
        EXPECT_LT(engine->SetParamValue(Param(c.id), c.value), 0) << c.id;
        auto writes = device->Writes();
        ASSERT_EQ(writes.size(), writesBefore + 1) << c.id;
        EXPECT_EQ(writes.back().id, c.deviceParam);
    }
    EXPECT_TRUE(Get(2) == Int(256));
    EXPECT_TRUE(Get(4) == Double(44100.0));
    EXPECT_TRUE(Get(6) == Int(0));
    EXPECT_TRUE(recorder.Lists().empty());
    EXPECT_TRUE(device->Saves().empty());

    // The same values are kept once the device takes them.
    device->refused.clear();
    EXPECT_EQ(engine->SetParamValue(Param(2), Int(512)), 0);
    EXPECT_TRUE(Get(2) == Int(512));
}

// The write does reach the device, translated, but the client gets E_FAIL and the served value
// stays as it was.
TEST_F(EngineInterfaceTest, ValuesOnlyTheDeviceMayChangeAreSentTranslatedAndRefused)
{
    struct Case
    {
        int32_t id;
        Variant value;
        int32_t deviceParam;
        Bytes deviceBytes; // empty: the value passes unchanged
    };
    // The expected form of id 7's one entry, 16 bytes: its first number, 1, begins at byte 8 with
    // the low byte first, its second fills bytes 12 to 15, and the first eight bytes stay zero.
    Bytes clockSource(16, 0);
    clockSource[8] = 1;
    std::copy_n(U32Bytes({0x41444154}).begin(), 4, clockSource.begin() + 12);
    // Three doubles, 24 bytes: the list {0, -1, 48000.0} goes out with its integers widened to
    // doubles as well.
    Bytes rateList = DoubleBytes(0.0);
    for (double d : {-1.0, 48000.0})
        for (uint8_t b : DoubleBytes(d))
            rateList.push_back(b);
    const Case cases[] = {
        {0, Text("1.0.0.7"), -255, {}},
        {3, ListOf({Int(64), Int(4096), Int(32)}), -245, U32Bytes({64, 4096, 32})},
        {5, ListOf({Int(0), Int(-1), Double(48000.0)}), -250, rateList},
        {7, ListOf({ListOf({Int(1), Int(0x41444154)})}), -248, clockSource},
        {8, Int(2), -247, U32Bytes({2})},
        {9, Bool(true), -253, {}},
    };
    Start();
    for (const Case& c : cases)
    {
        Variant before = Get(c.id);
        // The double refuses nothing here, so the failure is the engine's own answer and not the
        // device's.
        EXPECT_EQ(engine->SetParamValue(Param(c.id), c.value), E_FAIL) << c.id;
        auto writes = device->Writes();
        ASSERT_FALSE(writes.empty());
        // The newest write must be this case's. Had the engine sent nothing, the previous case's
        // id would stand here and not match.
        EXPECT_EQ(writes.back().id, c.deviceParam) << c.id;
        if (c.deviceBytes.empty())
            EXPECT_TRUE(writes.back().value == c.value) << c.id;
        else
            EXPECT_EQ(TestSupport::BytesOf(writes.back().value), c.deviceBytes) << c.id;
        EXPECT_TRUE(Get(c.id) == before) << c.id;
    }
    EXPECT_TRUE(recorder.Lists().empty());
}

// Id 11 has no device side: the value is served, saved and announced without any write.
TEST_F(EngineInterfaceTest, HardwareConfigIsKeptWithoutTheDevice)
{
    Start();
    EXPECT_EQ(engine->SetParamValue(Param(11), Int(5)), 0);
    EXPECT_TRUE(Get(11) == Int(5));
    EXPECT_TRUE(device->Writes().empty());
    auto saves = device->Saves();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].first, 11);
    EXPECT_EQ(OnlyChangeList().at(0).id, 11);
}

// The codes are compared exactly because they differ with the place where the id is turned away:
// -243 and -239 give -1, the others E_FAIL.
TEST_F(EngineInterfaceTest, WritesWithoutAnOwnerAreRefusedBeforeTheDevice)
{
    Start();
    const std::pair<int32_t, int32_t> refusals[] = {
        {12, E_FAIL},
        {300, E_FAIL}, // outside the tree
        {-242, E_FAIL},
        {-240, E_FAIL}, // device parameters no module has
        {-243, -1},
        {-239, -1}, // the device module's: they end outside the tree
        {UserDefinedNameParam, E_FAIL},
        {ConnectionStateParam, E_FAIL},
    };
    for (const auto& [id, result] : refusals)
        EXPECT_EQ(engine->SetParamValue(Param(id), Int(1)), result) << id;
    EXPECT_TRUE(device->Writes().empty());
    EXPECT_TRUE(recorder.Lists().empty());

    // Filled with 1 beforehand, so finding it empty shows that the failed read cleared it.
    Variant value;
    value.SetInt32(1);
    EXPECT_EQ(engine->GetParamValue(Param(12), value), E_FAIL);
    EXPECT_TRUE(value.IsEmpty());
}

// A plain write to the claim's id is refused. A claim goes through ClaimActiveClient, which
// announces a pair: the client's id and whether it was accepted.
TEST_F(EngineInterfaceTest, OnlyTheAskingConnectionsOwnIdClaims)
{
    Start();
    Variant otherClient;
    otherClient.SetInt64(99);
    EXPECT_LT(engine->SetParamValue(Param(ActiveClientParam), otherClient), 0);
    EXPECT_TRUE(recorder.Lists().empty());

    for (bool attached : {true, false})
    {
        // Cleared each round, so that OnlyChangeList sees this round's claim alone.
        recorder.Clear();
        device->attached = attached;
        // Without a device the result is 1, not a negative failure, and the claim is still
        // announced, with false as its second element.
        EXPECT_EQ(engine->ClaimActiveClient(42), attached ? 0 : 1);
        std::vector<VX::ParamValue> claim = OnlyChangeList();
        ASSERT_EQ(claim.size(), 1u);
        EXPECT_EQ(claim[0].id, ActiveClientParam);
        Variant id;
        Variant accepted;
        claim[0].value.GetArrayElement(0, id);
        claim[0].value.GetArrayElement(1, accepted);
        EXPECT_EQ(id.GetType(), VX::VariantType::Int64);
        EXPECT_EQ(id.GetInt64(), 42);
        EXPECT_EQ(accepted.GetBool(), attached);
    }
}

// The double and the recorder write to the same log, so the order of device writes and client
// notices can be compared.
TEST_F(EngineInterfaceTest, TheDeviceOpeningMakesEveryModulePushBeforeClientsHearOfIt)
{
    Start();
    // Text comes from the device as bytes ended by a zero, which Get(0) below serves as "7.0".
    device->deviceValues[-255] = Bytes{'7', '.', '0', 0};
    device->Report(ConnectionStateParam, Bool(true));

    std::vector<std::string> events = log.Events();
    // The log is split at the client's notice of the opening: all eleven device ids must come
    // before it, in whatever order.
    auto opened = std::find(events.begin(), events.end(), "client -2");
    ASSERT_NE(opened, events.end());
    std::vector<std::string> pushed(events.begin(), opened);
    for (int32_t id : {-255, -254, -246, -245, -251, -250, -249, -248, -247, -253, -252})
        EXPECT_NE(std::find(pushed.begin(), pushed.end(), "device " + std::to_string(id)), pushed.end()) << id;
    // Finding "device" at position 0 means the entry starts with it: no device write may follow
    // the notice.
    EXPECT_EQ(std::count_if(opened, events.end(), [](const std::string& e) { return e.rfind("device", 0) == 0; }), 0);

    // The loads that follow the push read the device once, and the -2 item reaches the
    // clients as it came.
    EXPECT_TRUE(Get(0) == Text("7.0"));
    std::vector<VX::ParamValue> last = recorder.Lists().back();
    ASSERT_EQ(last.size(), 1u);
    EXPECT_TRUE(last[0].value == Bool(true));
}

// A report for a module's parameter is translated, served, saved and announced under the module's
// id, here -251 as 4.
TEST_F(EngineInterfaceTest, DeviceReportsBecomeModuleValuesOrPassThrough)
{
    Start();
    device->Report(-251, DoubleBytes(48000.0));
    EXPECT_TRUE(Get(4) == Double(48000.0));
    ASSERT_EQ(device->Saves().size(), 1u);
    EXPECT_TRUE(device->Writes().empty()); // a device value is not sent back
    std::vector<VX::ParamValue> changes = OnlyChangeList();
    EXPECT_EQ(changes.at(0).id, 4);

    recorder.Clear();
    device->Report(-251, DoubleBytes(48000.0)); // unchanged: nobody is told
    device->Report(-244, U32Bytes({64, 64}));   // no module parameter
    device->Report(-253, Bytes{1});             // not 4 bytes
    EXPECT_TRUE(recorder.Lists().empty());

    // Ids without a module reach the clients unchanged and are not cached.
    device->Report(ActiveClientParam, Int(7));
    std::vector<VX::ParamValue> passed = OnlyChangeList();
    EXPECT_EQ(passed.at(0).id, ActiveClientParam);
    EXPECT_TRUE(passed.at(0).value == Int(7));
    // Still the one save of 48000.0: the repeated, unknown, malformed and passed-through reports
    // added none.
    EXPECT_EQ(device->Saves().size(), 1u);
}

TEST_F(EngineInterfaceTest, TheStandardPropertiesAreReadFromTheOpenDeviceOnce)
{
    // Detached before Start, so that the first read finds the device closed.
    device->attached = false;
    device->deviceValues = {
        {-246, U32Bytes({128})}, {-245, U32Bytes({32, 4096, 32})}, {-251, DoubleBytes(96000.0)}, {-249, U32Bytes({1})},
        {-247, U32Bytes({1})},
    };
    Start();
    // Read while the device is closed: the defaults, and the one load is not used up.
    EXPECT_TRUE(Get(4) == Double(44100.0));
    EXPECT_TRUE(device->Reads().empty());

    device->attached = true;
    EXPECT_TRUE(Get(4) == Double(96000.0));
    EXPECT_TRUE(Get(2) == Int(128));
    // Only ids 4 and 2 were asked for, yet all seven properties were read, once each: one load
    // fetches them together.
    std::map<int32_t, int> reads = device->Reads();
    for (int32_t id : {-246, -245, -251, -250, -249, -248, -247})
        EXPECT_EQ(reads[id], 1) << id;
    // Loaded values are committed like any device value.
    EXPECT_EQ(device->Saves().size(), 5u);

    // Id 3 is asked for here for the first time, but it came with that load, so the read counts
    // stay the same.
    Get(4);
    Get(3);
    EXPECT_EQ(device->Reads(), reads);
}

// The double reports itself open while Initialize still runs. The modules push their values then,
// but no client hears of it.
TEST_F(EngineInterfaceTest, ChangesWhileStartingAreNotReported)
{
    device->reportOpenOnStart = true;
    Start();
    EXPECT_FALSE(device->Writes().empty()); // the modules pushed when the device opened
    EXPECT_TRUE(recorder.Lists().empty());

    // Once started, a change is announced as usual, and the single list shows that nothing held
    // back from the start follows it.
    EXPECT_EQ(engine->SetParamValue(Param(11), Int(5)), 0);
    EXPECT_EQ(recorder.Lists().size(), 1u);
}

// With the device connected, setting id 2 writes to -246. On the cached root the same call
// succeeds, and the value is served and announced, but nothing is sent.
TEST_F(EngineInterfaceTest, ACachedRootKeepsWritesAwayFromTheDevice)
{
    Start();
    // The server's device communication connects nothing: the root falls back to its cache.
    EXPECT_EQ(engine->GetRootModule()->ConnectDevice(Variant()), -1);
    EXPECT_EQ(engine->SetParamValue(Param(2), Int(512)), 0);
    EXPECT_TRUE(Get(2) == Int(512));
    EXPECT_TRUE(device->Writes().empty());
    EXPECT_EQ(recorder.Lists().size(), 1u);
}
}
