// The remote device against the device peer running as a program in the peer namespace, at
// the address and port its record names.
#include "Tesslink/Common/DeviceNetwork.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Eventually.h"
#include "tests/support/Net/NetworkTestKit.h"

#include <gtest/gtest.h>

namespace
{
void IgnoreValues(void*, const VX::Variant*, const VX::Variant*) {}
}

TEST(RemoteDeviceInPeerNamespace, ConnectsToThePeerProgramAndReadsAValue)
{
    constexpr uint32_t kPeerAddress = 0xC0000202; // 192.0.2.2
    constexpr uint16_t kPort = 52000;
    std::vector<std::string> line = TestSupport::InPeerNamespace(TestSupport::BuiltFile("device-peer"),
                                                                 {"192.0.2.2", std::to_string(kPort), "77", "7=70"});
    TestSupport::ChildProcess peer(line.front(), std::vector<std::string>(line.begin() + 1, line.end()));
    ASSERT_TRUE(peer.Started());

    VX::DeviceIdentifier record;
    record.SetNetworkAddress(kPeerAddress);
    record.SetNetworkPort(kPort);
    VX::RCPtr<LDeviceNetwork> device(new LDeviceNetwork(record));
    // The program listens once it has started.
    ASSERT_TRUE(TestSupport::Eventually([&] { return device->Connect(&IgnoreValues, nullptr) == 0; }));
    VX::ParamDescriptor descriptor;
    descriptor.id = 7;
    VX::Variant value;
    EXPECT_GT(device->GetParamValue(&descriptor, &value), 0);
    EXPECT_EQ(value.GetInt32(), 70);
    EXPECT_TRUE(device->IsVerified());
}
