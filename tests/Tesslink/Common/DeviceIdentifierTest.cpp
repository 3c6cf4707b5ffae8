/*
 * Tests the device identifier as a list of twelve int32 records with names held beside it. The
 * helpers build product and instance keys from raw bytes or words, and lists of any length, so
 * that the tests can feed in both well-formed and malformed values. The cases follow how the
 * product key yields the vendor and product ids, how the instance key and the location and index
 * keep each other in step, and what survives copying or a bad list.
 */
#include "Tesslink/Common/DeviceIdentifier.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using VX::DeviceIdentifier;
using VX::Variant;

std::string Narrow(const VX::StringW& text)
{
    // The text is copied into the std::string before the temporary narrow string is destroyed.
    return text.ToNarrow().GetString();
}

// Takes the bytes in memory order, not in the grouped notation of a printed GUID.
GUID Key(std::array<uint8_t, 16> bytes)
{
    GUID key;
    std::memcpy(&key, bytes.data(), sizeof key);
    return key;
}

// The two constants at the ends mark a local product key; the ids are read from the two words
// between them.
GUID LocalProductKey(uint32_t vendorId, uint32_t productId)
{
    uint32_t words[4] = {DeviceIdentifier::kLocalProductKeyFirst, vendorId, productId,
                         DeviceIdentifier::kLocalProductKeyLast};
    GUID key;
    std::memcpy(&key, words, sizeof key);
    return key;
}

// Eight leading zero bytes make this a mirroring key with location 0 and `number` as its index.
GUID LocalInstanceKey(uint8_t number)
{
    return Key({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, number});
}

// A list of int32 records, the last of type `lastType` when given.
Variant List(const std::vector<int32_t>& items, uint32_t lastType = VX::VariantType::Int32)
{
    std::vector<Variant> records(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        records[i].SetInt32(items[i]);
    // Only UInt32 changes the last record; any other type passed in leaves it an int32.
    if (!records.empty() && lastType == VX::VariantType::UInt32)
        records.back().SetUInt32(static_cast<uint32_t>(items.back()));
    Variant list;
    list.SetArray(records.data(), static_cast<uint32_t>(records.size()));
    return list;
}

// Arrays are compared instead of GUIDs so that a failed check prints the bytes.
std::array<uint8_t, 16> Bytes(const GUID& key)
{
    std::array<uint8_t, 16> bytes;
    std::memcpy(bytes.data(), &key, sizeof key);
    return bytes;
}

TEST(DeviceIdentifierTest, LocalDeviceReadsItsIdsIndexAndIdString)
{
    DeviceIdentifier id;
    // The key's text follows memory order, so on this little-endian layout 0x1234 appears as
    // 34120000 and 0xBEEF as EFBE0000.
    id.SetProductGUID(LocalProductKey(0x1234, 0xBEEF));
    id.SetInstanceGUID(LocalInstanceKey(1));

    EXPECT_TRUE(id.IsValid());
    EXPECT_EQ(id.GetSize(), 192u);
    EXPECT_EQ(id.GetVendorId(), 0x1234);
    EXPECT_EQ(id.GetProductId(), 0xBEEF);
    EXPECT_EQ(id.GetInstanceLocation(), 0u);
    EXPECT_EQ(id.GetInstanceIndex(), 1);
    EXPECT_EQ(Narrow(id.GetInstanceLocationString()), "00:00:00:00:00:00");
    EXPECT_EQ(Narrow(id.GetInstanceIndexString()), "0001");
    EXPECT_EQ(Narrow(id.GetProductGUIDString()), "0102030434120000EFBE0000DECAFBAD");
    EXPECT_EQ(Narrow(id.ToIdString()), "DeviceID0102030434120000EFBE0000DECAFBAD" + std::string(30, '0') + "01");
    // 8 characters of prefix and two keys of 32 digits each make 72.
    EXPECT_EQ(id.ToIdString().GetLength(), 72);

    GUID instance;
    id.GetInstanceGUID(instance);
    EXPECT_TRUE(instance == LocalInstanceKey(1));
}

// Items are counted from zero here: without the local pattern in items 0 to 3, the ids are 0x0A
// and 0x0B from items 4 and 5.
TEST(DeviceIdentifierTest, OtherProductKeysTakeTheirIdsFromItemsFourAndFive)
{
    DeviceIdentifier id(List({1, 2, 3, 4, 0x0A, 0x0B, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(id.GetVendorId(), 0x0A);
    EXPECT_EQ(id.GetProductId(), 0x0B);

    // Setting another key that is not local resets both ids to 0, so those of the previous product
    // do not linger.
    id.SetProductGUID(Key({9, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(id.GetVendorId(), 0);
    EXPECT_EQ(id.GetProductId(), 0);
    EXPECT_TRUE(id.IsValid());
}

// A key mirrors when bytes 0 to 7 are zero; bytes 8 to 13 are then the location and 14 to 15 the
// index, highest byte first. Thus 0A..0F 01 02 gives 0x0A0B0C0D0E0F and 0x0102. With a location
// already set, the index is not taken from the key either.
TEST(DeviceIdentifierTest, InstanceKeyGivesLocationAndIndexOnlyWhenItMirrorsAndNoneIsSet)
{
    struct Case
    {
        const char* name;
        std::array<uint8_t, 16> key;
        uint64_t presetLocation; // set before the key; 0 for none
        uint64_t location;
        uint16_t index;
    };
    // clang-format off
    const Case cases[] = {
        {"mirroring", {0, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x01, 0x02}, 0, 0x0A0B0C0D0E0Full, 0x0102},
        {"bytes 0-7 not zero", {1, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x01, 0x02}, 0, 0, 0},
        {"location already set", {0, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x01, 0x02}, 5, 5, 0},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        DeviceIdentifier id;
        if (c.presetLocation)
            id.SetInstanceLocation(c.presetLocation);
        // Has to follow the preset, because the location and index are derived while the key is
        // being set.
        id.SetInstanceGUID(Key(c.key));
        EXPECT_EQ(id.GetInstanceLocation(), c.location) << c.name;
        EXPECT_EQ(id.GetInstanceIndex(), c.index) << c.name;
        GUID stored;
        id.GetInstanceGUID(stored);
        // The key itself is stored unchanged whether or not anything was derived from it.
        EXPECT_EQ(Bytes(stored), c.key) << c.name;
    }
}

TEST(DeviceIdentifierTest, IndexAndLocationSettersKeepAMirroringKeyMirroring)
{
    DeviceIdentifier mirroring;
    mirroring.SetInstanceGUID(LocalInstanceKey(1));
    // Changing the index also rewrites the last two bytes of a mirroring key, so the two cannot
    // drift apart.
    mirroring.SetInstanceIndex(7);
    GUID key;
    mirroring.GetInstanceGUID(key);
    EXPECT_EQ(mirroring.GetInstanceIndex(), 7);
    EXPECT_TRUE(key == LocalInstanceKey(7));

    // The top byte 0xFF is lost, the other six go to key bytes 8 to 13, and index 7 stays.
    mirroring.SetInstanceLocation(0xFF112233445566ull); // bits above 47 are dropped
    mirroring.GetInstanceGUID(key);
    EXPECT_EQ(mirroring.GetInstanceLocation(), 0x112233445566ull);
    EXPECT_EQ(mirroring.GetInstanceIndex(), 7);
    EXPECT_EQ(Bytes(key), (std::array<uint8_t, 16>{0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0, 7}));
    // The text lists the lowest byte first, the reverse of the order in the key.
    EXPECT_EQ(Narrow(mirroring.GetInstanceLocationString()), "66:55:44:33:22:11");

    // Byte 0 is 1, so this key does not mirror: the setters change index and location but leave
    // the key alone.
    const GUID other = Key({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    DeviceIdentifier notMirroring;
    notMirroring.SetInstanceGUID(other);
    notMirroring.SetInstanceIndex(7);
    notMirroring.SetInstanceLocation(3);
    notMirroring.GetInstanceGUID(key);
    EXPECT_EQ(notMirroring.GetInstanceIndex(), 7);
    EXPECT_EQ(notMirroring.GetInstanceLocation(), 3u);
    EXPECT_TRUE(key == other);
}

TEST(DeviceIdentifierTest, AValueThatIsNoIdentifierIsCleared)
{
    std::vector<int32_t> twelve = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // A plain integer whose value happens to be 12 must not pass for a list of twelve.
    Variant notAList;
    notAList.SetInt32(12);
    const std::pair<const char*, Variant> cases[] = {
        {"twelfth record of type 7", List(twelve, VX::VariantType::UInt32)},
        {"eleven records", List({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})},
        {"thirteen records", List({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13})},
        {"no list", notAList},
        {"empty", Variant()},
    };
    for (const auto& [name, value] : cases)
    {
        DeviceIdentifier id(value);
        EXPECT_TRUE(id.IsValid()) << name;
        // The casts compare the lists alone. A rejected value ends up the same as a default
        // identifier, which is itself valid.
        EXPECT_TRUE(static_cast<const Variant&>(id) == static_cast<const Variant&>(DeviceIdentifier())) << name;
    }
    // The counterpart: twelve int32 records are kept, and the eleventh supplies the location.
    EXPECT_EQ(DeviceIdentifier(List(twelve)).GetInstanceLocation(), 11u);
}

TEST(DeviceIdentifierTest, NamesStayInMemoryAndDoNotMakeADifferentDevice)
{
    DeviceIdentifier named;
    named.SetInstanceGUID(LocalInstanceKey(2));
    named.SetName(u"Stage left");
    named.SetManufacturerName(u"Varneth");
    named.SetProductName(u"Tolvar X");

    // Copying an identifier keeps its names, whereas building one from the bare Variant below
    // loses them, though both lists stay equal.
    DeviceIdentifier copy(named);
    EXPECT_EQ(Narrow(copy.GetName()), "Stage left");
    EXPECT_EQ(Narrow(copy.GetProductName()), "Tolvar X");

    // Across a boundary only the list travels.
    DeviceIdentifier received(static_cast<const Variant&>(named));
    EXPECT_TRUE(received.GetName().IsEmpty());
    EXPECT_TRUE(received.GetManufacturerName().IsEmpty());
    EXPECT_EQ(received.GetReserved1(), 0u);
    EXPECT_TRUE(static_cast<const Variant&>(received) == static_cast<const Variant&>(named));
}

TEST(DeviceIdentifierTest, SettersOnAnInvalidListLeaveItInvalid)
{
    DeviceIdentifier id;
    // Writing through the Variant base replaces the list without the constructor's check, which is
    // how an invalid identifier can arise.
    static_cast<Variant&>(id).SetInt32(5);
    id.SetProductGUID(LocalProductKey(1, 2));
    EXPECT_FALSE(id.IsValid());
    GUID key;
    // The product key can be read back although the list was not rebuilt; the instance key, never
    // set, reads as zero.
    id.GetProductGUID(key);
    EXPECT_TRUE(key == LocalProductKey(1, 2));
    GUID instance;
    id.GetInstanceGUID(instance);
    EXPECT_TRUE(instance == GUID{});
}
}
