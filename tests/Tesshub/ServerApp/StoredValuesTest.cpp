// The store's saved module values under the instance key: format version, value names, what
// is loaded into the cache and what is refused, and what a store that cannot take a value does.
#include "Tesshub/ServerApp/DeviceInstancePersistentStore.h"

#include "Platform/Core/DebugOutput.h"
#include "Tesshub/ServerApp/ConnectedDevice.h"
#include "Tesshub/ServerApp/ServerProcess.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"
#include "tests/support/DiskFaults.h"
#include "tests/support/ParamDescriptors.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
using VX::RCPtr;
using VX::Variant;

const VX::StringW kId(u"DeviceID0102030405060708090A0B0C0D0E0F10a1a2a3a4a5a6a7a8a9aaabacadaeafb0");

class StoredValues : public ::testing::Test
{
protected:
    VX::DeviceIdentifier identifier = IdentifierFromIdString(kId);
    VX::LRegistryKey key{VX::LRegistryKey::LocalMachine, LDeviceInstancePersistentStore::InstanceKeyPath(identifier),
                         0};

    void Write(const char16_t* name, const Variant& value) { ASSERT_EQ(key.SetValue(VX::StringW(name), value), S_OK); }
    static Variant Int(int32_t v)
    {
        Variant value;
        value.SetInt32(v);
        return value;
    }
    static Variant Double(double v)
    {
        Variant value;
        value.SetDouble(v);
        return value;
    }
    bool Has(const char16_t* name)
    {
        Variant value;
        return key.GetValue(VX::StringW(name), value) == S_OK;
    }
    Variant Cached(RCPtr<LDeviceInstancePersistentStore>& store, int32_t offset)
    {
        Variant value;
        store->GetParamValue(ParamCacheKey{offset, Variant()}, value);
        return value;
    }
};

TEST_F(StoredValues, AFreshKeyLosesItsParamValuesAndGainsVersionOne)
{
    Write(u"Param00002", Int(128));
    Write(u"LastPath", Variant());
    RCPtr<LDeviceInstancePersistentStore> store(new LDeviceInstancePersistentStore(identifier));
    store->LoadParamValues(1);

    Variant version;
    ASSERT_EQ(key.GetValue(VX::StringW(u"Version"), version), S_OK);
    EXPECT_EQ(version.GetInt32(), 1);
    EXPECT_FALSE(Has(u"Param00002"));
    EXPECT_TRUE(Has(u"LastPath")) << "only the module values go";
    EXPECT_EQ(Cached(store, 2).GetType(), VX::VariantType::Empty);
}

TEST_F(StoredValues, SavedValuesOfTheCurrentVersionReachTheCache)
{
    Write(u"Version", Int(1));
    Write(u"Param00002", Int(128));
    Write(u"Param00004", Double(48000.0));
    Write(u"Param00099", Int(7));  // no such module value: refused by the cache
    Write(u"ParamABCDE", Int(5));  // not an offset: not read as offset 0
    Write(u"Param0003", Int(6));   // four digits
    Write(u"Param000003", Int(6)); // six digits
    RCPtr<LDeviceInstancePersistentStore> store(new LDeviceInstancePersistentStore(identifier));
    store->LoadParamValues(1);

    EXPECT_EQ(Cached(store, 2).GetInt32(), 128);
    EXPECT_EQ(Cached(store, 4).GetDouble(), 48000.0);
    EXPECT_EQ(Cached(store, 0).GetType(), VX::VariantType::Empty);
    EXPECT_EQ(Cached(store, 3).GetType(), VX::VariantType::Empty);
    EXPECT_TRUE(Has(u"ParamABCDE")) << "left alone, not deleted";
}

TEST_F(StoredValues, ValuesOfAnotherVersionAreDroppedAndTheVersionRewritten)
{
    Write(u"Version", Int(7));
    Write(u"Param00002", Int(128));
    RCPtr<LDeviceInstancePersistentStore> store(new LDeviceInstancePersistentStore(identifier));
    store->LoadParamValues(1);
    EXPECT_FALSE(Has(u"Param00002"));
    EXPECT_EQ(Cached(store, 2).GetType(), VX::VariantType::Empty);
    Variant version;
    ASSERT_EQ(key.GetValue(VX::StringW(u"Version"), version), S_OK);
    EXPECT_EQ(version.GetInt32(), 1);
}

TEST_F(StoredValues, ChangesAreSavedUnderFiveDigitNamesAndReadBack)
{
    RCPtr<LDeviceInstancePersistentStore> store(new LDeviceInstancePersistentStore(identifier));
    store->LoadParamValues(1);
    EXPECT_EQ(store->SetParamValue(ParamCacheKey{11, Variant()}, Int(3), /*persist*/ true), 0);
    EXPECT_EQ(store->SetParamValue(ParamCacheKey{0, Variant()}, Double(1.5), /*persist*/ true), 0);
    Variant text;
    text.SetString("x");
    EXPECT_EQ(store->SetParamValue(ParamCacheKey{1, Variant()}, text, /*persist*/ true), 0);
    EXPECT_TRUE(Has(u"Param00011"));
    EXPECT_TRUE(Has(u"Param00000"));

    RCPtr<LDeviceInstancePersistentStore> next(new LDeviceInstancePersistentStore(identifier));
    next->LoadParamValues(1);
    EXPECT_EQ(Cached(next, 11).GetInt32(), 3);
    EXPECT_EQ(Cached(next, 0).GetDouble(), 1.5);
    EXPECT_STREQ(Cached(next, 1).GetStringPtr(), "x");
}
}

namespace
{
// What the engine announces to its clients, by parameter id.
class Announcements : public IDeviceNotificationReceiver
{
public:
    void OnParamValuesChanged(LConnectedDevice&, const VX::Array<VX::ParamValue>& changes, int32_t) override
    {
        std::lock_guard<std::mutex> guard(mLock);
        for (uint32_t i = 0; i < changes.GetCount(); ++i)
            mIds.push_back(changes.GetAt(i)->id);
    }
    bool Announced(int32_t id)
    {
        std::lock_guard<std::mutex> guard(mLock);
        return std::find(mIds.begin(), mIds.end(), id) != mIds.end();
    }

private:
    std::mutex mLock;
    std::vector<int32_t> mIds;
};

// A store the server cannot write: each case's in a machine root of its own, whose values another
// process wrote (so that the store is first opened in the case, as the fault leaves it).
class StoreFaults : public StoredValues
{
protected:
    void StoreElsewhere()
    {
        const std::u16string instance(LDeviceInstancePersistentStore::InstanceKeyPath(identifier).GetString());
        TestSupport::StoreElsewhere({{instance, "Version", "int32", "1"}, {instance, "Param00011", "int32", "5"}});
    }
    static int32_t Served(LConnectedDevice& engine, int32_t id)
    {
        Variant value;
        engine.GetParamValue(TestSupport::Param(id), value);
        return value.GetInt32();
    }
    int32_t Stored(const char16_t* name)
    {
        Variant value;
        EXPECT_EQ(key.GetValue(VX::StringW(name), value), S_OK) << "what was stored is gone";
        return value.GetInt32();
    }
};

// With the store read-only (as the server finds it at its start), or its disk full (as it fills
// while the server runs), a client's Set of a module value fails with the reason said, announces
// nothing and changes nothing, neither what is served nor what is stored; once there is room
// again, the same Set is kept.
TEST_F(StoreFaults, ASetTheStoreCannotTakeFailsAndChangesNothing)
{
    const struct
    {
        const char* Fault;
        bool AtStart;
        std::function<std::shared_ptr<void>()> Make;
        const char* Cause;
    } rows[] = {
        {"a read-only store", true,
         [] { return std::make_shared<TestSupport::ReadOnlyFiles>(TestSupport::MachineStoreFiles()); },
         "access to the registry store STORE is denied"},
        {"a full disk", false, [] { return std::make_shared<TestSupport::FullDisk>(); },
         "the registry store STORE is full"},
    };
    Platform::CaptureDebugOutput(true);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.Fault);
        TestSupport::CaseMachineRoot machine;
        StoreElsewhere();
        Announcements told;
        RCPtr<LConnectedDevice> engine;
        if (!row.AtStart)
            engine = CreateEngineInterface(identifier, &told);
        {
            std::shared_ptr<void> fault = row.Make();
            if (!engine)
                engine = CreateEngineInterface(identifier, &told);
            ASSERT_EQ(Served(*engine, 11), 5);
            EXPECT_LT(engine->SetParamValue(TestSupport::Param(11), Int(7)), 0);
        }
        std::string cause = row.Cause;
        cause.replace(cause.find("STORE"), 5, machine.Path() + "/registry.db");
        const std::string said = Platform::TakeDebugOutput();
        EXPECT_NE(said.find("the value of parameter 11 is not kept: " + cause), std::string::npos) << said;
        EXPECT_EQ(Served(*engine, 11), 5);
        EXPECT_FALSE(told.Announced(11));
        EXPECT_EQ(Stored(u"Param00011"), 5);
        if (row.AtStart)
            continue; // a store opened read-only stays so
        EXPECT_EQ(engine->SetParamValue(TestSupport::Param(11), Int(7)), 0);
        EXPECT_EQ(Served(*engine, 11), 7);
        EXPECT_TRUE(told.Announced(11));
        EXPECT_EQ(Stored(u"Param00011"), 7);
    }
    Platform::CaptureDebugOutput(false);
}

// A damaged store is named, not taken for a refusal, and left as it was.
TEST_F(StoreFaults, ADamagedStoreIsNamedAndLeftAsItWas)
{
    TestSupport::CaseMachineRoot machine;
    StoreElsewhere();
    const std::string store = machine.Path() + "/registry.db";
    std::ofstream(store, std::ios::binary | std::ios::trunc) << std::string(8192, '?');
    Announcements told;
    try
    {
        CreateEngineInterface(identifier, &told);
        ADD_FAILURE() << "the store was served";
    }
    catch (const std::exception& error)
    {
        EXPECT_NE(std::string(error.what())
                      .find("Cannot open device attached registry key: the registry store " + store + " is damaged."),
                  std::string::npos)
            << error.what();
    }
    std::ifstream file(store, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()),
              std::string(8192, '?'));
}
}
