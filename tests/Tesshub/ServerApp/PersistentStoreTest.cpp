#include "Tesshub/ServerApp/DeviceInstancePersistentStore.h"

#include "Tesshub/ServerApp/ServerProcess.h"
#include "ZIZizuzorir/System/RegistryKey.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using VX::RCPtr;
using VX::Variant;

const VX::StringW kId(u"DeviceID0102030405060708090A0B0C0D0E0F10a1a2a3a4a5a6a7a8a9aaabacadaeafb0");

std::string Narrow(const VX::StringW& text)
{
    return text.ToNarrow().GetString();
}

class PersistentStore : public ::testing::Test
{
protected:
    VX::DeviceIdentifier identifier = IdentifierFromIdString(kId);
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

// Opening an attached device, which needs one that answers, is tried with the driver in
// tolvar-devhost (DriverAccessTest).
TEST_F(PersistentStore, TheDeviceIsNotOpenBeforeStartNorWhileDetached)
{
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
    ASSERT_EQ(Key(u"UserDefinedName").SetValue(VX::StringW(), written), S_OK); // another process
    EXPECT_EQ(store->GetUserDefinedName(name), 0);
    EXPECT_EQ(name.GetStringPtr(), std::string("Stage left"));

    written.SetString("Rig");
    EXPECT_EQ(store->SetUserDefinedName(written), S_OK);
    EXPECT_EQ(store->GetUserDefinedName(name), 0);
    EXPECT_EQ(name.GetStringPtr(), std::string("Rig"));
}
}
