/*
 * Pins down the text forms of keys, numbers and device ids: digit case, byte order, and what bad
 * or short input reads as. The parsers report no errors here, so the tests check the values they
 * fall back to.
 */
#include "Tesslink/Common/DeviceIdString.h"
#include "Tesslink/Common/HexText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
std::string Narrow(const VX::StringW& text)
{
    return text.ToNarrow().GetString();
}

TEST(HexTextTest, KeysRoundTripInBothCasesAndJunkReadsAsZero)
{
    const uint8_t bytes[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0, 0, 0, 0, 0, 0, 0xFE, 0x10};
    EXPECT_STREQ(VX::BytesToHex32(bytes).GetString(), "0123456789ABCDEF000000000000FE10");

    uint8_t read[16];
    VX::HexToBytes16("0123456789abcdef000000000000FE10", read);
    EXPECT_EQ(std::memcmp(read, bytes, 16), 0);

    // Not a digit: 0. Text ending early: the rest reads as "0".
    VX::HexToBytes16(u"zz1G", read);
    // "zz" gives 0x00 and "1G" gives 0x10: a bad digit loses only its own half of the byte.
    EXPECT_EQ(read[0], 0x00);
    EXPECT_EQ(read[1], 0x10);
    for (int i = 2; i < 16; ++i)
        EXPECT_EQ(read[i], 0) << i;
}

TEST(HexTextTest, FormatAndParseHexBytes)
{
    // With colons the least significant byte comes first, so the value's low byte F6 leads;
    // without them the most significant comes first, as in "0001".
    EXPECT_EQ(Narrow(VX::FormatHexBytes(0x0000A1B2C3D4E5F6ull, 6, /*colons*/ true)), "F6:E5:D4:C3:B2:A1");
    EXPECT_EQ(Narrow(VX::FormatHexBytes(0, 6, /*colons*/ true)), "00:00:00:00:00:00");
    EXPECT_EQ(Narrow(VX::FormatHexBytes(1, 2, /*colons*/ false)), "0001");
    // Twelve bytes are asked of a 64-bit value, and only its eight come out, with no padding.
    EXPECT_EQ(Narrow(VX::FormatHexBytes(0x0102030405060708ull, 12, /*colons*/ false)), "0102030405060708");

    // The last pair is the least significant: the colon form reads back byte-reversed.
    EXPECT_EQ(VX::ParseHexBytes(u"F6:E5:D4:C3:B2:A1", 1), 0xF6E5D4C3B2A1ull);
    // The second argument is 0 for pairs that touch and 1 where one character stands between them.
    EXPECT_EQ(VX::ParseHexBytes(u"0001", 0), 1u);
    // The bad digit x counts as 0, so the pairs are 01 and AB.
    EXPECT_EQ(VX::ParseHexBytes(u"x1:ab", 1), 0x01ABu);
    EXPECT_EQ(VX::ParseHexBytes(u"", 1), 0u);
}

TEST(DeviceIdStringTest, HalvesAndParsing)
{
    GUID product;
    GUID instance;
    std::memset(&product, 0xAB, sizeof product);
    std::memset(&instance, 0, sizeof instance);
    // Only the last byte in memory is set, which is the last pair of the id's text.
    reinterpret_cast<uint8_t*>(&instance)[15] = 2;
    VX::StringW id = VX::MakeDeviceIdString(product, instance);
    ASSERT_EQ(id.GetLength(), VX::kDeviceIdStringLength);
    EXPECT_EQ(Narrow(VX::ProductKeyHex(id)), "ABABABABABABABABABABABABABABABAB");
    EXPECT_EQ(Narrow(VX::InstanceKeyHex(id)), std::string(30, '0') + "02");

    // A reader takes the last 64 characters, in either case.
    GUID readProduct;
    GUID readInstance;
    VX::ParseDeviceIdString(VX::StringW(u"\"DeviceID") + VX::StringW(u"abababababababababababababababab") +
                                VX::StringW(u"00000000000000000000000000000002"),
                            readProduct, readInstance);
    EXPECT_TRUE(readProduct == product);
    EXPECT_TRUE(readInstance == instance);

    // A short id reads as if padded with leading zeros.
    VX::ParseDeviceIdString(u"02", readProduct, readInstance);
    // Padding "02" to 64 digits leaves the product half all zeros and puts 02 at the end of the
    // instance half, which equals the instance made above.
    GUID zero{};
    EXPECT_TRUE(readProduct == zero);
    EXPECT_TRUE(readInstance == instance);
}
}
