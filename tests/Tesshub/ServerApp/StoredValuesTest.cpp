// The store's saved module values under the instance key: format version, value names, what
// is loaded into the cache and what is refused.
#include "Tesshub/ServerApp/DeviceInstancePersistentStore.h"

#include "Tesshub/ServerApp/ServerProcess.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

#include <gtest/gtest.h>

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
