/*
 * Plugs a numbered pedal into a device host process and writes the registry record whose LastPath
 * leads to that pedal's control interface.
 */
#include "tests/ASIO/Common/StackPedal.h"

#include "Tesslink/Common/DriverKey.h"
#include "Tesslink/Common/HexText.h"
#include "ZIZizuzorir/System/RegistryKey.h"
#include "tests/Tesslink/Common/DeviceFixtures.h"

#include <gtest/gtest.h>

namespace AsioTest
{
void AttachPedal(TestSupport::DeviceHostProcess& host, const std::string& options, std::string* plugged, uint8_t number)
{
    // The ready line is read for pedal 1 only, so that pedal has to be attached first.
    if (number == 1)
    {
        ASSERT_EQ(host.FirstLine(), "ready");
    }
    std::string instance = host.Plug("1a2b 00c4 SP" + std::to_string(number) + " " + options);
    // A failed ASSERT only returns from this function, and plugged is then left unset.
    ASSERT_FALSE(instance.empty());
    if (plugged)
        *plugged = instance;
    TestSupport::WriteInstance({TestSupport::InstanceKeyName(number), false, 0, 10});
    GUID product = Tesslink::ProductKey(Tesslink::kProductVendorId, Tesslink::kProductProductId);
    VX::StringW key(Tesslink::kDriverKeyPath);
    key += u"\\";
    key += VX::BytesToHex32(&product).GetString();
    key += u"\\Instances\\";
    // Must use the same number as WriteInstance above, so that LastPath lands in that instance's
    // record.
    key += VX::StringW(TestSupport::InstanceKeyName(number).c_str());
    std::u16string path = TestSupport::ControlInterfacePath(instance);
    VX::LRegistryKey record(VX::LRegistryKey::LocalMachine, key, 0);
    VX::Variant value;
    value.SetString(VX::StringW(path.c_str()).ToNarrow().GetString());
    ASSERT_EQ(record.SetValue(VX::StringW(u"LastPath"), value), S_OK);
}
}
