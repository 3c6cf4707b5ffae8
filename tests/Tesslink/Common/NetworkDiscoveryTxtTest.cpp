/*
 * Parses TXT records given as raw bytes into a device identifier and compares the result with a
 * table of expected fields. Rows build their bytes with Txt, and Concat splices in length bytes
 * that Txt would not write by itself. A single test body serves every row: it presets some fields,
 * parses once, then checks them all. A field that a row leaves out is still compared, against its
 * default in TxtCase, so a stray write fails the test too.
 */
#include "Tesslink/Common/DeviceIdentifier.h"
#include "Tesslink/Common/NetworkDiscoveryTxt.h"
#include "tests/Tesslink/Common/DiscoveryListing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using DiscoveryTest::Txt;

// The ProductGuid row spells the same digits out again as its expected UTF-16 text, so the two
// must change together.
const char* const kProduct = "0102030405060708090A0B0C0D0E0F10";

// Takes the first part by value and appends to that copy, so the caller's bytes stay as they were.
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Rows fill this by position, so the order of the fields matters: a row that sets Location must
// also write out DeviceName and ProductGuid before it.
struct TxtCase
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* Name;
    std::vector<uint8_t> Bytes;
    std::u16string DeviceName = u"";
    std::u16string ProductGuid = u"00000000000000000000000000000000";
    uint64_t Location = 0;
    uint16_t Index = 0;
    // Both names start as "before": an empty or missing text leaves them so.
    std::u16string Manufacturer = u"before";
    std::u16string ProductName = u"before";
};

// GoogleTest finds this by argument lookup and prints the row's name in place of a dump of its
// bytes.
void PrintTo(const TxtCase& c, std::ostream* out)
{
    *out << c.Name;
}

class DiscoveryTxtTest : public testing::TestWithParam<TxtCase>
{};

TEST_P(DiscoveryTxtTest, ReadsTheEntriesIntoTheIdentifier)
{
    const TxtCase& c = GetParam();
    VX::DeviceIdentifier identifier;
    // Preset so that a name left alone can be told from one overwritten with empty text.
    identifier.SetManufacturerName(u"before");
    identifier.SetProductName(u"before");
    identifier.SetNetworkAddress(0xC0000202);
    identifier.SetNetworkPort(4711);

    VX::ParseDiscoveryTxtRecord(c.Bytes.data(), c.Bytes.size(), identifier);

    EXPECT_EQ(std::u16string(identifier.GetName().GetString()), c.DeviceName);
    EXPECT_EQ(std::u16string(identifier.GetProductGUIDString().GetString()), c.ProductGuid);
    // Stays zero even in rows with a device-vendor-id entry, whose text goes to the manufacturer
    // name instead.
    EXPECT_EQ(identifier.GetVendorId(), 0);
    EXPECT_EQ(identifier.GetProductId(), 0);
    EXPECT_EQ(identifier.GetInstanceLocation(), c.Location);
    EXPECT_EQ(identifier.GetInstanceIndex(), c.Index);
    EXPECT_EQ(std::u16string(identifier.GetManufacturerName().GetString()), c.Manufacturer);
    EXPECT_EQ(std::u16string(identifier.GetProductName().GetString()), c.ProductName);
    EXPECT_EQ(identifier.GetNetworkAddress(), 0xC0000202u);
    EXPECT_EQ(identifier.GetNetworkPort(), 4711u);
}

// Location pairs are hex bytes, the first one lowest, lined up from the end of the text: "44:55"
// fills only the top two of six bytes, giving 0x554400000000. A character that is no hex digit
// counts as zero within its pair, so "0g" gives 00 and "x1" gives 01. The index is hex too and
// read in whole pairs from the end: "123" gives 0x23, and "1" has no whole pair and gives 0.
INSTANTIATE_TEST_SUITE_P(
    Records, DiscoveryTxtTest,
    testing::Values(
        TxtCase{"Empty", {}}, TxtCase{"FirstEntryOfLengthZero", Concat({0}, Txt({"device-name=Pedal"}))},
        TxtCase{"ZeroLengthEndsTheParse", Concat(Txt({"device-name=Pedal"}), Concat({0}, Txt({"device-index=x"}))),
                u"Pedal"},
        TxtCase{"OverlongEntryEndsTheParse", Concat(Txt({"device-name=Pedal"}), Concat({40}, Txt({"device-name=B"}))),
                u"Pedal"},
        TxtCase{"EntriesWithoutEqualsAndOtherKeysAreSkipped",
                Txt({"device-name", "DEVICE-NAME=Upper", "device-name-x=Longer", "device-name=Pedal"}), u"Pedal"},
        TxtCase{"Names", Txt({"device-name=Pédale", "device-vendor-id=Maker", "device-product-id=Loop"}), u"Pédale",
                u"00000000000000000000000000000000", 0, 0, u"Maker", u"Loop"},
        TxtCase{"ProductGuid", Txt({std::string("device-product-guid=") + kProduct}), u"",
                u"0102030405060708090A0B0C0D0E0F10"},
        TxtCase{"LastVendorAndProductTextWin",
                Txt({"device-vendor-id=First", "device-product-id=One", "device-vendor-id=Second",
                     "device-product-id=Two"}),
                u"", u"00000000000000000000000000000000", 0, 0, u"Second", u"Two"},
        TxtCase{"EmptyVendorAndProductTextLeaveTheNames", Txt({"device-vendor-id=", "device-product-id="})},
        TxtCase{"Location", Txt({"device-instance-location=00:11:22:33:44:55"}), u"",
                u"00000000000000000000000000000000", 0x554433221100},
        TxtCase{"LocationDigitsInEitherCaseOthersZero", Txt({"device-instance-location=aB-Cd-eF-0g-x1-99"}), u"",
                u"00000000000000000000000000000000", 0x9901'00EF'CDAB},
        TxtCase{"LocationOnlyLastSeventeenCharacters", Txt({"device-instance-location=FF:00:11:22:33:44:55"}), u"",
                u"00000000000000000000000000000000", 0x554433221100},
        TxtCase{"ShortLocationPairsBeforeTheStartCountZero", Txt({"device-instance-location=44:55"}), u"",
                u"00000000000000000000000000000000", 0x5544'0000'0000},
        TxtCase{"OneCharacterLocation", Txt({"device-instance-location=5"}), u"", u"00000000000000000000000000000000",
                0},
        TxtCase{"IndexFourDigits", Txt({"device-instance-index=0102"}), u"", u"00000000000000000000000000000000", 0,
                0x0102},
        TxtCase{"IndexTwoDigits", Txt({"device-instance-index=12"}), u"", u"00000000000000000000000000000000", 0, 0x12},
        TxtCase{"IndexOddDigitsSkipTheFirst", Txt({"device-instance-index=123"}), u"",
                u"00000000000000000000000000000000", 0, 0x23},
        TxtCase{"IndexOneDigit", Txt({"device-instance-index=1"}), u"", u"00000000000000000000000000000000", 0, 0}),
    [](const testing::TestParamInfo<TxtCase>& info) { return std::string(info.param.Name); });
}
