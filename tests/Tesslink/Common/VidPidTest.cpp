// The vendor and product ids in hardware ids and interface paths, as the service and the driver
// replacer both read them.
#include "Tesslink/Common/VidPid.h"

#include <gtest/gtest.h>

namespace
{
TEST(VidPid, FourHexadecimalDigitsAfterEachMarkerAndNothingPastTheText)
{
    const struct
    {
        const char16_t* Text;
        uint32_t VendorId, ProductId;
    } cases[] = {
        {u"USB\\VID_1A2B&PID_00C4&REV_0213", 0x1A2B, 0x00C4},
        {u"usb\\vid_1234&pid_abcd", 0x1234, 0xABCD},
        {u"usb#VID_1A2B&PID_00c4#x", 0x1A2B, 0x00C4},
        {u"USB\\VID_12G4&PID_ABCD", 0x1204, 0xABCD}, // any other character is a 0 digit
        {u"vid_1g2b&pid_", 0x102B, 0},
        {u"usb#vid_1a2b#x", 0x1A2B, 0},
        {u"USB\\PID_00C4", 0, 0x00C4},
        {u"USB\\PID_00C4&VID_12", 0x1200, 0x00C4}, // nothing past the end is read
        {u"x&pid_c4", 0, 0xC400},
        {u"no ids at all", 0, 0},
        {u"", 0, 0},
        {u"VID_", 0, 0},
        {u"pid_", 0, 0},
    };
    for (const auto& entry : cases)
    {
        uint32_t vendorId = 7, productId = 7;
        Tesslink::ParseVidPid(VX::StringW(entry.Text), vendorId, productId);
        std::string shown = VX::StringW(entry.Text).ToNarrow().GetString();
        EXPECT_EQ(vendorId, entry.VendorId) << shown;
        EXPECT_EQ(productId, entry.ProductId) << shown;
    }
}
}
