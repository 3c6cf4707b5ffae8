/*
 * Checks the per-instance settings store against the registry, with no device behind it. The
 * fixture parses one id string and derives the instance's key path from it, and its helper opens
 * subkeys of that path directly, so a test can change a value without going through the store. The
 * parameter id mapping is static and is tested without the fixture.
 */
#include "Tesshub/ServerApp/DeviceInstancePersistentStore.h"

#include "Tesshub/ServerApp/ServerProcess.h"
#include "ZIZizuzorir/System/RegistryKey.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using VX::RCPtr;
using VX::Variant;

// The second half is in lower case on purpose: the expected key path has it in upper case, so the
// path must come from the parsed identifier and not from this text.
const VX::StringW kId(u"DeviceID0102030405060708090A0B0C0D0E0F10a1a2a3a4a5a6a7a8a9aaabacadaeafb0");

std::string Narrow(const VX::StringW& text)
{
    return text.ToNarrow().GetString();
}

class PersistentStore : public ::testing::Test
{
protected:
    VX::DeviceIdentifier identifier = IdentifierFromIdString(kId);
    // Must stay declared after identifier: members are initialised in declaration order, and this
    // one reads it.
    VX::StringW path = LDeviceInstancePersistentStore::InstanceKeyPath(identifier);

    VX::LRegistryKey Key(const char16_t* subKey)
    {
        VX::StringW full = path;
        full += u"\\";
        full += subKey;
        return VX::LRegistryKey(VX::LRegistryKey::LocalMachine, full, 0);
    }
};

TEST_F(PersistentStore, KeepsTheInstanceUnderTheDriversKeyByItsKeyHalves)
{
    EXPECT_EQ(Narrow(path), "Software\\Kestrin\\Audio\\Drivers\\{ba5441a1-713d-47bd-9ac1-0dcec9af1000}\\"
                            "0102030405060708090A0B0C0D0E0F10\\Instances\\A1A2A3A4A5A6A7A8A9AAABACADAEAFB0");
    RCPtr<LDeviceInstancePersistentStore> store(new LDeviceInstancePersistentStore(identifier));
    Variant copy;
    EXPECT_EQ(store->GetDeviceIdentifier(copy), S_OK);
    EXPECT_TRUE(copy == identifier);
}

TEST(DeviceParameters, MapOneToOneOntoDriverParameters)
{
    // Listed pair by pair because no single offset fits: -253 gives -1014, but -252 gives -1012,
    // and -1013 belongs to -243.
    const std::pair<int32_t, int32_t> mapped[] = {
        {-255, -1016}, {-254, -1015}, {-253, -1014}, {-252, -1012}, {-251, -1024}, {-250, -1023},
        {-249, -1019}, {-248, -1018}, {-247, -1017}, {-246, -1021}, {-245, -1020}, {-244, -1022},
        {-243, -1013}, {-239, -1011}, {-238, -1010}, {-237, -1009}, {-236, -1008}, {-235, -1007},
    };
    for (const auto& [device, driver] : mapped)
    {
        EXPECT_EQ(LDeviceInstancePersistentStore::DeviceParamToDriverParam(device), driver) << device;
        EXPECT_EQ(LDeviceInstancePersistentStore::DriverParamToDeviceParam(driver), device) << driver;
    }
    // 0 means no counterpart. -256 and -234 lie just outside the mapped ids, and -242 to -240 are
    // the gap inside them.
    for (int32_t unmapped : {-256, -242, -241, -240, -234, -2, 0, 4})
        EXPECT_EQ(LDeviceInstancePersistentStore::DeviceParamToDriverParam(unmapped), 0) << unmapped;
    for (int32_t unmapped : {-1025, -1006, 0, -251})
        EXPECT_EQ(LDeviceInstancePersistentStore::DriverParamToDeviceParam(unmapped), 0) << unmapped;
}

// Opening an attached device, which needs one that answers, is tried with the driver in
// tolvar-devhost (DriverAccessTest).
TEST_F(PersistentStore, TheDeviceIsNotOpenBeforeStartNorWhileDetached)
{
    // No test here records the instance as attached, so the change notification finds no device to
    // open.
    RCPtr<LDeviceInstancePersistentStore> store(new LDeviceInstancePersistentStore(identifier));
    EXPECT_FALSE(store->IsDeviceAttached()) << "not before the engine starts it";
    store->OnConnectionChanged();
    EXPECT_FALSE(store->IsDeviceAttached());
}

TEST_F(PersistentStore, TheUserDefinedNameIsReadAfreshEachTime)
{
    RCPtr<LDeviceInstancePersistentStore> store(new LDeviceInstancePersistentStore(identifier));
    Variant name;
    EXPECT_EQ(store->GetUserDefinedName(name), 1) << "none given: the product name, empty here";
    EXPECT_EQ(name.GetStringPtr(), std::string());

    Variant written;
    written.SetString("Stage left");
    // Written past the store after it has already answered once, so an answer kept from the first
    // read would fail here.
    ASSERT_EQ(Key(u"UserDefinedName").SetValue(VX::StringW(), written), S_OK); // another process
    EXPECT_EQ(store->GetUserDefinedName(name), 0);
    EXPECT_EQ(name.GetStringPtr(), std::string("Stage left"));

    written.SetString("Rig");
    EXPECT_EQ(store->SetUserDefinedName(written), S_OK);
    EXPECT_EQ(store->GetUserDefinedName(name), 0);
    EXPECT_EQ(name.GetStringPtr(), std::string("Rig"));
}
}
