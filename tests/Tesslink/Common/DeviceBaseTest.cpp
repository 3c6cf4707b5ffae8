// What a device knows without its server: identity, names and the list order; and the layout
// of the messages it sends.
#include "Tesslink/Common/DeviceLocal.h"
#include "Tesslink/Common/PipeProtocol.h"
#include "tests/Tesslink/Common/DeviceFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
using namespace TestSupport;

// Takes its attachment state and times straight from the constructor, so ordering can be tested
// without writing instance records.
class TestDevice : public LDeviceLocal
{
public:
    TestDevice(uint8_t number, bool attached, int64_t attachTime, int64_t detachTime)
        : LDeviceLocal(LocalIdentifier(number))
    {
        SetRegistryState(attached, attachTime, detachTime);
    }
    using LDeviceBase::SetRegistryState;
};

// Identity ignores names: the device has none, yet it matches an identifier named "Stage left".
// Names reach the device only through SetDeviceInfo.
TEST(DeviceBase, TheIdentifierListAloneNamesTheDevice)
{
    VX::RCPtr<LDeviceLocal> device(new LDeviceLocal(LocalIdentifier(1)));
    VX::DeviceIdentifier named = LocalIdentifier(1);
    named.SetName(VX::StringW(u"Stage left"));
    EXPECT_TRUE(device->IsSameDevice(named));
    EXPECT_FALSE(device->IsSameDevice(LocalIdentifier(2)));
    EXPECT_TRUE(device->GetName().IsEmpty());
    EXPECT_TRUE(device->GetManufacturerName().IsEmpty());
    EXPECT_EQ(device->GetReserved1(), 0u);
    EXPECT_TRUE(device->IsLocal());

    named.SetManufacturerName(VX::StringW(u"M"));
    named.SetProductName(VX::StringW(u"P"));
    device->SetDeviceInfo(named);
    EXPECT_EQ(device->GetName(), VX::StringW(u"Stage left"));
    EXPECT_EQ(device->GetManufacturerName(), VX::StringW(u"M"));
    EXPECT_EQ(device->GetProductName(), VX::StringW(u"P"));
}

// Attached devices sort by attach time, 9, 7, 5, and detached ones follow by detach time, 70, 50.
// That gives 3, 5, 1, 4, 2.
TEST(DeviceBase, AttachedDevicesComeFirstTheLatestFirst)
{
    std::vector<VX::RCPtr<TestDevice>> devices = {
        new TestDevice(1, /*attached*/ true, 5, 0), new TestDevice(2, /*attached*/ false, 0, 50),
        new TestDevice(3, /*attached*/ true, 9, 0), new TestDevice(4, /*attached*/ false, 0, 70),
        new TestDevice(5, /*attached*/ true, 7, 0)};
    // The pointers are dereferenced so that the devices' own ordering is used, not their
    // addresses.
    std::sort(devices.begin(), devices.end(), [](const auto& a, const auto& b) { return *a < *b; });
    std::vector<int> order;
    for (const auto& device : devices)
        order.push_back(device->GetIdentifier().GetInstanceIndex());
    EXPECT_EQ(order, (std::vector<int>{3, 5, 1, 4, 2}));
}

TEST(PipeMessageLayout, AGetOfOneIntegerIsTwentyEightBytes)
{
    VX::RCPtr<VX::LIBuffer> message;
    ASSERT_EQ(BuildGetMessage(42, VX::Variant(7), message), 28);
    uint32_t words[7];
    // Must hold before the copy below, which would otherwise read past a shorter message.
    ASSERT_EQ(message->GetLength(), sizeof(words));
    std::memcpy(words, message->GetData(), sizeof(words));
    // The first word is the total length, the same as the return value. The fourth counts the
    // bytes from itself to the end: 28 - 12 = 16.
    EXPECT_EQ(std::vector<uint32_t>(words, words + 7), (std::vector<uint32_t>{28, 2, 42, 16, 1, 6, 7}));
    // The command takes the place the parameter id had, with -6 stored as an unsigned word. An
    // empty value has no data word, so the message is 4 bytes shorter and only six words are
    // compared.
    ASSERT_EQ(BuildSetMessage(ValuesCommand, VX::Variant(), message), 24);
    std::memcpy(words, message->GetData(), 24);
    EXPECT_EQ(std::vector<uint32_t>(words, words + 6), (std::vector<uint32_t>{24, 0, uint32_t(-6), 12, 1, 0}));
}
}
