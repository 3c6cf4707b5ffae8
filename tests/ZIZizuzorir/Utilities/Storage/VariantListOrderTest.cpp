// Lists compared item by item, read where they lie: the order of the first unequal pair of
// items decides, at any depth, and deep nesting or long lists cost no stack and no copies.
#include "ZIZizuzorir/Utilities/Storage/VariantView.h"
#include "tests/support/VariantValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
using TestSupport::Double;
using TestSupport::Int;
using TestSupport::ListOf;
using TestSupport::Text;
using VX::Variant;
using Bytes = std::vector<uint8_t>;

Bytes Record(uint32_t format, uint32_t type, const Bytes& payload)
{
    Bytes out(12 + payload.size());
    uint32_t header[3] = {static_cast<uint32_t>(out.size()), format, type};
    std::memcpy(out.data(), header, sizeof header);
    std::copy(payload.begin(), payload.end(), out.begin() + 12);
    return out;
}

Variant ListFromRecords(const Bytes& records)
{
    Variant list;
    EXPECT_EQ(list.Deserialize(Record(1, VX::VariantType::List, records).data(), 12 + records.size()), S_OK);
    return list;
}

// The order as it reads item by item, each item unpacked into a value of its own: the meaning
// the walk in place must keep.
bool ItemByItemBefore(const Variant& a, const Variant& b)
{
    if (a.GetType() != VX::VariantType::List || b.GetType() != VX::VariantType::List)
        return a < b;
    uint32_t countA = a.GetArraySize(), countB = b.GetArraySize();
    for (uint32_t i = 0; i < countA && i < countB; ++i)
    {
        Variant itemA, itemB;
        a.GetArrayElement(i, itemA);
        b.GetArrayElement(i, itemB);
        if (!(itemA == itemB))
            return ItemByItemBefore(itemA, itemB);
    }
    return countA < countB;
}

// Random records of every kind the reader meets, well formed or not: numbers (a NaN among
// them), texts with and without their zero or with bytes after it, records of the older
// format, records that do not read, and lists of them.
class RecordMaker
{
public:
    explicit RecordMaker(uint32_t seed) : mRandom(seed) {}

    Bytes Make(int depth)
    {
        if (depth > 0 && Pick(3) == 0)
            return List(depth);
        switch (Pick(8))
        {
        case 0:
            return Scalar(1, VX::VariantType::Int32, static_cast<int32_t>(Pick(3)));
        case 1:
            return Scalar(0, 2, static_cast<int32_t>(Pick(3))); // older format: int32
        case 2:
        {
            const double values[] = {0.5, 1.0, NAN};
            return Scalar(1, VX::VariantType::Double, values[Pick(3)]);
        }
        case 3:
            return Record(1, VX::VariantType::String, {'a', static_cast<uint8_t>('a' + Pick(2)), 0});
        case 4:
            return Record(1, VX::VariantType::String, {'a', 'b', 0, static_cast<uint8_t>(Pick(2))});
        case 5:
            return Record(1, VX::VariantType::String, {'a', 'b'});
        case 6:
            return Record(1, VX::VariantType::Int32, {1, 2}); // a scalar of the wrong size
        default:
            return Record(1, VX::VariantType::Empty, {});
        }
    }

    Bytes List(int depth)
    {
        Bytes items;
        for (uint32_t i = Pick(5); i > 0; --i)
        {
            Bytes item = Make(depth - 1);
            items.insert(items.end(), item.begin(), item.end());
        }
        return Record(1, VX::VariantType::List, items);
    }

    // A near copy: one byte changed, so that the pair agrees up to some depth.
    Bytes Mutate(Bytes bytes)
    {
        if (!bytes.empty() && Pick(4) != 0)
            bytes[Pick(static_cast<uint32_t>(bytes.size()))] ^= static_cast<uint8_t>(1 + Pick(3));
        return bytes;
    }

    uint32_t Pick(uint32_t count) { return std::uniform_int_distribution<uint32_t>(0, count - 1)(mRandom); }

private:
    template <class T>
    Bytes Scalar(uint32_t format, uint32_t type, T value)
    {
        Bytes payload(sizeof value);
        std::memcpy(payload.data(), &value, sizeof value);
        return Record(format, type, payload);
    }

    std::mt19937 mRandom;
};

TEST(VariantListOrder, TheFirstUnequalItemDecidesAtAnyDepth)
{
    struct Case
    {
        Variant before, after;
    };
    const Case cases[] = {
        {ListOf({Int(1), Int(2)}), ListOf({Int(1), Int(3)})},
        {ListOf({Int(1)}), ListOf({Int(1), Int(0)})}, // a prefix comes first
        {ListOf({ListOf({Int(1), ListOf({Int(5)})})}), ListOf({ListOf({Int(1), ListOf({Int(6)})})})},
        {ListOf({ListOf({Int(9)}), Int(1)}), ListOf({ListOf({Int(9), Int(0)}), Int(0)})},
        {ListOf({Text("ab"), Int(7)}), ListOf({Text("ab"), Double(7.5)})},
        {ListOf({Variant(), Int(1)}), ListOf({Int(0)})},             // empty before anything
        {ListOf({Int(1), ListOf({})}), ListOf({Int(1), Text("x")})}, // as byte strings: by size
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_TRUE(cases[i].before < cases[i].after) << i;
        EXPECT_FALSE(cases[i].after < cases[i].before) << i;
        EXPECT_FALSE(cases[i].before < cases[i].before) << i;
    }
    // A NaN equals nothing, and comes before nothing: the lists are then not ordered.
    Variant withNaN = ListOf({Double(NAN), Int(1)}), otherNaN = ListOf({Double(NAN), Int(2)});
    EXPECT_FALSE(withNaN < otherNaN);
    EXPECT_FALSE(otherNaN < withNaN);
    EXPECT_TRUE(withNaN == withNaN) << "lists are equal when their bytes are";
    // A text read without its zero equals the same text with one.
    Variant bare = ListFromRecords(Record(1, VX::VariantType::String, {'a', 'b'}));
    Variant zeroed = ListFromRecords(Record(1, VX::VariantType::String, {'a', 'b', 0, 'x'}));
    EXPECT_FALSE(bare < zeroed);
    EXPECT_FALSE(zeroed < bare);
}

TEST(VariantListOrder, WalkingInPlaceKeepsTheItemByItemOrder)
{
    RecordMaker maker(62);
    for (int round = 0; round < 4000; ++round)
    {
        Bytes base = maker.List(5);
        Variant a, b;
        a.Deserialize(base.data(), static_cast<uint32_t>(base.size()));
        Bytes near = maker.Mutate(base);
        b.Deserialize(near.data(), static_cast<uint32_t>(near.size()));
        EXPECT_EQ(a < b, ItemByItemBefore(a, b)) << "round " << round;
        EXPECT_EQ(b < a, ItemByItemBefore(b, a)) << "round " << round;
    }
}

// Lists nested some hundred thousand levels deep (a 1 MiB message's worth), alike down to
// the innermost item, and a long flat list alike to its last item.
TEST(VariantListOrder, DeepNestingAndLongListsCompareInOnePass)
{
    auto nested = [](uint32_t depth, int32_t innermost) {
        Bytes bytes(12 * depth + 16);
        for (uint32_t level = 0; level < depth; ++level)
        {
            uint32_t header[3] = {static_cast<uint32_t>(bytes.size()) - 12 * level, 1, VX::VariantType::List};
            std::memcpy(bytes.data() + 12 * level, header, sizeof header);
        }
        uint32_t leaf[4] = {16, 1, VX::VariantType::Int32, static_cast<uint32_t>(innermost)};
        std::memcpy(bytes.data() + 12 * depth, leaf, sizeof leaf);
        Variant list;
        EXPECT_EQ(list.Deserialize(bytes.data(), static_cast<uint32_t>(bytes.size())), S_OK);
        return list;
    };
    constexpr uint32_t kDepth = 87000;
    Variant low = nested(kDepth, 1), high = nested(kDepth, 2);
    EXPECT_TRUE(low < high);
    EXPECT_FALSE(high < low);
    EXPECT_FALSE(low < nested(kDepth, 1));
    EXPECT_TRUE(low == nested(kDepth, 1));

    std::vector<Variant> items(40000, Int(7));
    Variant longLow = ListOf(items);
    items.back() = Int(8);
    Variant longHigh = ListOf(items);
    EXPECT_TRUE(longLow < longHigh);
    EXPECT_FALSE(longHigh < longLow);
}
}
