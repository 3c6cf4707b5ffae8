// The server stopping while its device reports changes, against the driver in tolvar-devhost:
// the driver's event threads poll and report, and the Attached watch reports the device going
// away, while the server ends for that very reason and tears its engine down. The teardown
// waits for a report in progress and takes none after it, so nothing reaches a module tree
// that is gone: AddressSanitizer and ThreadSanitizer stay quiet.
#include "Tesshub/ServerApp/ConnectionManager.h"
#include "Tesshub/ServerApp/DeviceInstancePersistentStore.h"
#include "Tesshub/ServerApp/ServerProcess.h"
#include "Platform/Core/WinError.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/Ks/KsFilterClient.h"
#include "tests/support/PipeTestClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace
{
namespace Dev = DevicePropertySet;

const VX::StringW kId(u"DeviceID0102030405060708090A0B0C0D0E0F10B1B2B3B4B5B6B7B8B9BABBBCBDBEBFC0");

TEST(ServerShutdown, StoppingWhileTheDeviceReportsChangesIsSafe)
{
    TestSupport::DeviceHostProcess host(TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"});
    ASSERT_EQ(host.FirstLine(), "ready");
    std::string instance = host.Plug("1a2b 00c4 SD1");
    ASSERT_FALSE(instance.empty());
    std::u16string interfacePath = TestSupport::ControlInterfacePath(instance);
    TestSupport::KsFilterClient other; // another program on the device, changing its buffer size
    ASSERT_EQ(other.Open(interfacePath), ERROR_SUCCESS);

    const VX::DeviceIdentifier identifier = IdentifierFromIdString(kId);
    const VX::StringW keyPath = LDeviceInstancePersistentStore::InstanceKeyPath(identifier);
    VX::LRegistryKey key(VX::LRegistryKey::LocalMachine, keyPath, 0);
    VX::LRegistryKey attachedKey(VX::LRegistryKey::LocalMachine, keyPath + VX::StringW(u"\\Attached"), 0);
    VX::Variant lastPath;
    lastPath.SetString(VX::StringW(interfacePath.c_str()).ToNarrow().GetString());
    ASSERT_EQ(key.SetValue(VX::StringW(u"LastPath"), lastPath), S_OK);
    auto setAttached = [&](bool attached) {
        VX::Variant value;
        value.SetBool(attached);
        ASSERT_EQ(attachedKey.SetValue(VX::StringW(), value), S_OK);
    };

    std::atomic<bool> changing{true};
    std::thread events([&] {
        for (ULONG frames = 128; changing.load(); frames = frames == 128 ? 256 : 128)
            other.Set(Dev::Guid, Dev::BufferSize, frames);
    });
    for (int round = 0; round < 8; ++round)
    {
        setAttached(true);
        VX::RCPtr<LConnectionManager> manager(new LConnectionManager(kId));
        manager->SetEngine(CreateEngineInterface(identifier, manager.Get()));
        auto listener = std::async(std::launch::async, [&] { return manager->Run(); });
        {
            // A client comes and goes: the server now ends as soon as it finds its device gone.
            TestSupport::PipeTestClient client(kId);
            ASSERT_TRUE(client.IsServed()) << round;
        }
        // The device comes and goes while the server ends: the Attached watch reports it
        // opening (the modules send their values, read the device's) and going away.
        std::atomic<bool> toggling{true};
        std::thread toggler([&] {
            for (int k = 1; toggling.load(); ++k)
                setAttached(k % 2 == 0);
        });
        ASSERT_EQ(listener.wait_for(std::chrono::seconds(60)), std::future_status::ready) << round;
        EXPECT_EQ(listener.get(), 0);
        manager->Shutdown();
        manager = nullptr;
        toggling = false;
        toggler.join();
    }
    changing = false;
    events.join();
    other.Close();
    EXPECT_EQ(host.Terminate(), 0);
}
}
