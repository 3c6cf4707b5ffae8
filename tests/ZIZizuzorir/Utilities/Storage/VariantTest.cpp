/*
 * Pins down how the variant types behave: where their fields lie in memory, who owns strings and
 * blocks, how values convert between types, and how they compare, unpack and print. Each case
 * builds values through setters or constructors and reads them back through getters, comparison
 * operators or raw memory. The cases share no state. Within a case one variant is often set again
 * and again, so later checks also rely on a setter fully replacing the earlier type and value.
 */
#include "ZIZizuzorir/Utilities/Storage/VariantEx.h"

#include "ZIZizuzorir/Utilities/Storage/Array.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"
#include "tests/support/VariantValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
using TestSupport::Int;
using TestSupport::Text;
using VX::Variant;
using VX::VariantEx;
namespace Type = VX::VariantType;

// Returns a string of its own, since the narrow text is a temporary that ends with the return
// statement.
std::string Narrow(const VX::StringW& text)
{
    return text.ToNarrow().GetString();
}

// Offset 8 holds the pointer of a block or the number itself, offset 16 the size and offset 20 the
// type. Code that reads these offsets directly breaks if a field moves.
TEST(VariantTest, LayoutIsTheSharedOne)
{
    Variant v;
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    v.SetBytes(bytes, 5);
    uint8_t image[sizeof(Variant)];
    // The image is only read as bytes and never used as a Variant, so the block still has one
    // owner.
    std::memcpy(image, static_cast<const void*>(&v), sizeof image);
    uint32_t size;
    uint32_t type;
    std::memcpy(&size, image + 16, 4);
    std::memcpy(&type, image + 20, 4);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(type, Type::Bytes);
    const void* data;
    std::memcpy(&data, image + 8, 8);
    uint32_t reported;
    EXPECT_EQ(v.GetData(reported), data);

    Variant inlined = Int(5);
    // A small number is kept inside the variant, so the data address points into the object, at
    // the slot that holds the pointer for a block.
    EXPECT_EQ(inlined.GetData(reported), reinterpret_cast<const uint8_t*>(&inlined) + 8);
    EXPECT_EQ(reported, 4u);
}

TEST(VariantTest, SettersReleaseTheOldValueAndCopiesOwnTheirData)
{
    VariantEx value;
    value.SetString("sample rate");
    // Replaces text with a number: the size must drop to the 4 bytes of an int32, with nothing
    // left of the string.
    value.SetInt32(48000);
    uint32_t size;
    EXPECT_NE(value.GetData(size), nullptr);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(value.GetInt32(), 48000);

    // A block of no bytes stays a block of no bytes.
    Variant none;
    none.SetBytes(nullptr, 0);
    Variant copy(none);
    EXPECT_EQ(copy.GetType(), Type::Bytes);
    EXPECT_EQ(copy.GetData(size), nullptr);
    EXPECT_EQ(size, 0u);

    // Owned data is copied, borrowed data referred to again.
    const char payload[] = "borrowed";
    Variant borrowed;
    // Only the address is kept, so the payload has to outlive both the variant and its copy.
    borrowed.SetBorrowedData(payload, sizeof payload);
    VariantEx borrowedCopy(borrowed);
    EXPECT_EQ(borrowedCopy.GetData(size), payload);
    EXPECT_EQ(borrowed.GetBlob(size), nullptr); // type 13 is not a blob
    borrowed.SetBorrowedBytes(payload, sizeof payload);
    EXPECT_EQ(borrowed.GetBlob(size), payload);

    VariantEx text;
    text.SetString(VX::StringA("abc"));
    VariantEx textCopy(text);
    // Different addresses show that each variant has its own text. The size of 4 is the three
    // letters and the terminating zero.
    EXPECT_NE(textCopy.GetStringPtr(), text.GetStringPtr());
    EXPECT_STREQ(textCopy.GetStringPtr(), "abc");
    EXPECT_EQ(textCopy.GetSize(), 4u);
    // Assigning a value to itself must not free the text before it is copied.
    textCopy = textCopy;
    EXPECT_STREQ(textCopy.GetStringPtr(), "abc");
}

TEST(VariantTest, GettersConvertAndRoundHalfAwayFromZero)
{
    Variant v;
    struct Case
    {
        double value;
        int32_t expected;
    };
    for (const Case& c : {Case{-2.5, -3}, {2.5, 3}, {2.4999, 2}, {-0.4, 0}})
    {
        v.SetDouble(c.value);
        EXPECT_EQ(v.GetInt32(), c.expected) << c.value;
    }
    v.SetFloat(-2.5f);
    EXPECT_EQ(v.GetInt64(), -3);
    // The rounded -3 wraps modulo 2^32: 4294967296 - 3 = 0xFFFFFFFD.
    EXPECT_EQ(v.GetUInt32(), 0xFFFFFFFDu);
    // NaN counts as true because it is not equal to zero, yet becomes 0 as an integer.
    v.SetDouble(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(v.GetBool());
    EXPECT_EQ(v.GetInt64(), 0);
    // A value beyond the range stops at the largest int64 instead of wrapping.
    v.SetDouble(1e300);
    EXPECT_EQ(v.GetInt64(), std::numeric_limits<int64_t>::max());

    v.SetInt8(-1);
    EXPECT_EQ(v.GetInt16(), -1);
    // The 16-bit unsigned getter widens the byte 0xFF with zeros and gives 255, while the 64-bit
    // one extends the sign and gives all ones.
    EXPECT_EQ(v.GetUInt16(), 255);
    EXPECT_EQ(v.GetInt32(), -1);
    EXPECT_EQ(v.GetUInt64(), std::numeric_limits<uint64_t>::max());
    v.SetUInt16(0xFFFF);
    EXPECT_EQ(v.GetInt32(), 0xFFFF);
    // Narrowing keeps the low byte: 0xFFFF becomes 0xFF, which is -1 when signed.
    EXPECT_EQ(v.GetInt8(), -1);
    v.SetInt64(0x1'0000'0005LL);
    EXPECT_EQ(v.GetInt32(), 5);
    v.SetUInt64(std::numeric_limits<uint64_t>::max());
    EXPECT_FLOAT_EQ(v.GetFloat(), 1.8446744e19f);
    v.SetBool(true);
    EXPECT_EQ(v.GetDouble(), 1.0);
    // A bool from a peer may carry any byte but 0: the 8-bit getters read 1, the wider ones
    // the byte.
    const uint8_t boolRecord[] = {13, 0, 0, 0, 1, 0, 0, 0, Type::Bool, 0, 0, 0, 2};
    ASSERT_EQ(VX::DeserializeVariant(v, boolRecord, sizeof boolRecord), S_OK);
    EXPECT_EQ(v.GetInt8(), 1);
    EXPECT_EQ(v.GetUInt8(), 1);
    EXPECT_EQ(v.GetInt16(), 2);
    EXPECT_EQ(v.GetInt32(), 2);

    // Blocks read their first bytes, never past their end.
    const uint8_t three[] = {0x01, 0x02, 0x03};
    // Bytes are taken in little-endian order and the missing high ones count as zero, so three
    // bytes give 0x030201 to both the 32-bit and the 64-bit getter.
    v.SetBytes(three, 3);
    EXPECT_EQ(v.GetInt64(), 0x030201);
    EXPECT_EQ(v.GetInt32(), 0x030201);
    EXPECT_EQ(v.GetInt16(), 0x0201);
    EXPECT_EQ(v.GetInt8(), 0x01);
    EXPECT_TRUE(v.GetBool());
    v.SetArray(static_cast<const Variant*>(nullptr), 0);
    EXPECT_FALSE(v.GetBool());
    EXPECT_EQ(v.GetDouble(), 0.0);

    // The plain variant reads a string's length; the extended one parses it.
    v.SetString("12");
    // The length leaves out the terminating zero, unlike GetSize, which counts it.
    EXPECT_EQ(v.GetInt32(), 2);
    EXPECT_TRUE(v.GetBool());
    VariantEx ex;
    struct TextCase
    {
        const char* text;
        bool flag;
        int32_t number;
        double real;
    };
    // Only spellings of "true" give a true flag; "1" does not. Numbers are read up to the first
    // character that does not fit, so "12abc" gives 12. The integer getters cut off the fraction
    // of a text: "-3.75" gives -3, where a stored double of -3.75 would round to -4.
    for (const TextCase& c : {TextCase{"12", false, 12, 12.0},
                              {"True", true, 0, 0},
                              {"true", true, 0, 0},
                              {"TRUE", true, 0, 0},
                              {"1", false, 1, 1.0},
                              {"12abc", false, 12, 12.0},
                              {"-3.75", false, -3, -3.75},
                              {"rate", false, 0, 0}})
    {
        ex.SetString(c.text);
        EXPECT_EQ(ex.GetBool(), c.flag) << c.text;
        EXPECT_EQ(ex.GetInt32(), c.number) << c.text;
        EXPECT_EQ(ex.GetInt8(), static_cast<int8_t>(c.number)) << c.text;
        EXPECT_DOUBLE_EQ(ex.GetDouble(), c.real) << c.text;
    }
    // The number is 2 * 2^32 + 5, so the unsigned 32-bit getter keeps the low half, 5.
    ex.SetString("8589934597");
    EXPECT_EQ(ex.GetInt64(), 8589934597LL);
    EXPECT_EQ(ex.GetUInt32(), 5u);
    EXPECT_EQ(ex.GetInt32(), 2147483647); // the 32-bit reader clamps
}

TEST(VariantTest, ConstructorsPickTheirTypes)
{
    EXPECT_EQ(Variant(-7).GetType(), Type::Int32);
    EXPECT_EQ(Variant(-7).GetInt32(), -7);
    // The argument's type alone picks the stored type, and wide text is stored as UTF-8, as the
    // bytes below show.
    VariantEx flag(true), small(int32_t{5}), large(int64_t{1} << 40), text(VX::StringW(u"Gr\u00fc\u00dfe"));
    EXPECT_EQ(flag.GetType(), Type::Bool);
    EXPECT_TRUE(flag.GetBool());
    EXPECT_EQ(small.GetType(), Type::Int32);
    EXPECT_EQ(large.GetType(), Type::Int64);
    EXPECT_EQ(large.GetInt64(), int64_t{1} << 40);
    EXPECT_EQ(text.GetType(), Type::String);
    // The literal is split because a hex escape takes every hex digit that follows: an "e" right
    // after \x9F would become part of it.
    EXPECT_STREQ(text.GetStringPtr(), "Gr\xC3\xBC\xC3\x9F"
                                      "e");
}

TEST(VariantTest, AListUnpacksIntoValuesOfItsOwn)
{
    Variant items[] = {Int(1), Text("two"), Variant()};
    Variant list;
    list.SetArray(items, 3);
    VX::Array<VariantEx> unpacked;
    // Starts with more items than the list holds, to show that unpacking also shrinks the array.
    unpacked.SetCount(5);
    EXPECT_EQ(VX::UnpackVariantList(list, unpacked), 3u);
    ASSERT_EQ(unpacked.GetCount(), 3u);
    EXPECT_EQ(unpacked.GetAt(0)->GetInt32(), 1);
    EXPECT_STREQ(unpacked.GetAt(1)->GetStringPtr(), "two");
    EXPECT_TRUE(unpacked.GetAt(2)->IsEmpty());
    // A value that is not a list unpacks to nothing and also clears what the array held before.
    EXPECT_EQ(VX::UnpackVariantList(Int(4), unpacked), 0u);
    EXPECT_EQ(unpacked.GetCount(), 0u);
}

TEST(VariantTest, EqualityNeedsTheSameType)
{
    Variant a;
    Variant b;
    EXPECT_TRUE(a == b);
    a.SetFloat(1);
    b.SetDouble(1);
    EXPECT_FALSE(a == b);
    b.SetFloat(1);
    EXPECT_TRUE(a == b);
    // Doubles compare as numbers, not as bytes, so two NaNs with the same bits still differ.
    a.SetDouble(NAN);
    b.SetDouble(NAN);
    EXPECT_FALSE(a == b);
    a.SetBytes("xyz", 3);
    b.SetBytes("xyz", 3);
    EXPECT_TRUE(a == b);
    b.SetBytes("xyw", 3);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(Text("ab") == Text("ab"));
    EXPECT_FALSE(Int(1) == Text("1"));
}

// An empty variant sorts before the numbers, and numbers sort by value whatever their type: false
// counts as 0 and lies between the int8 -1 and the float 0.5, and UINT64_MAX, about 1.8e19, comes
// before the double 1e20.
TEST(VariantTest, OrderIsTotalAcrossTypes)
{
    auto make = [](auto setter) {
        Variant v;
        setter(v);
        return v;
    };
    // Each row must come strictly before the next.
    const Variant ascending[] = {
        Variant(),
        make([](Variant& v) { v.SetDouble(-1e30); }),
        make([](Variant& v) { v.SetInt64(INT64_MIN); }),
        make([](Variant& v) { v.SetInt8(-1); }),
        make([](Variant& v) { v.SetBool(false); }),
        make([](Variant& v) { v.SetFloat(0.5f); }),
        make([](Variant& v) { v.SetUInt8(1); }),
        make([](Variant& v) { v.SetInt64(9007199254740993LL); }),
        make([](Variant& v) { v.SetUInt64(9007199254740994ULL); }),
        make([](Variant& v) { v.SetUInt64(UINT64_MAX); }),
        make([](Variant& v) { v.SetDouble(1e20); }),
    };
    // Checks both directions, since an order that called two neighbours less than each other would
    // pass the first check alone.
    for (size_t i = 0; i + 1 < std::size(ascending); ++i)
    {
        EXPECT_TRUE(ascending[i] < ascending[i + 1]) << "row " << i;
        EXPECT_FALSE(ascending[i + 1] < ascending[i]) << "row " << i;
    }

    // Same type: blocks and strings by size, then bytes (signed for strings).
    Variant shortBlock;
    // One byte 0xFF sorts before two zero bytes: the size decides before the content is looked at.
    shortBlock.SetBytes("\xFF", 1);
    Variant longBlock;
    longBlock.SetBytes("\x00\x00", 2);
    EXPECT_TRUE(shortBlock < longBlock);
    Variant low;
    low.SetBytes("\x01", 1);
    EXPECT_TRUE(low < shortBlock);
    // As a signed char 0xFF is -1 and sorts before 1; the blocks above order the same two bytes
    // the other way round.
    EXPECT_TRUE(Text("\xFF") < Text("\x01"));
    EXPECT_FALSE(Text("ab") < Text("ab"));

    // Lists item by item, a prefix first.
    Variant items[2] = {Int(1), Int(2)};
    Variant one;
    one.SetArray(items, 1);
    Variant two;
    two.SetArray(items, 2);
    Variant greater[1] = {Int(3)};
    Variant three;
    three.SetArray(greater, 1);
    EXPECT_TRUE(one < two);
    // The first items decide, 1 before 3, although the left list is longer. Unlike for blocks, the
    // count matters only when one list is a prefix of the other.
    EXPECT_TRUE(two < three);
    EXPECT_FALSE(three < two);

    // Borrowed references: by size, then address, in both directions.
    static const char bytes[16] = {};
    Variant small;
    // The smaller reference has the higher address, so this order can only come from the size.
    small.SetBorrowedBytes(bytes + 8, 1);
    Variant large;
    large.SetBorrowedBytes(bytes, 4);
    EXPECT_TRUE(small < large);
    EXPECT_FALSE(large < small);
}

TEST(VariantTest, TextFormsByType)
{
    auto text = [](auto setter) {
        VariantEx v;
        setter(v);
        return Narrow(v.ToString());
    };
    EXPECT_EQ(text([](VariantEx&) {}), "<empty>");
    EXPECT_EQ(text([](VariantEx& v) { v.SetBool(true); }), "true");
    // The hex part has as many digits as the type needs, two for a uint8 and four for a uint16,
    // but an int8 is widened to 32 bits first. A uint64 prints as bare hex, without a decimal
    // part.
    EXPECT_EQ(text([](VariantEx& v) { v.SetUInt8(200); }), "200 (0xC8)");
    EXPECT_EQ(text([](VariantEx& v) { v.SetInt8(-1); }), "-1 (0xFFFFFFFF)");
    EXPECT_EQ(text([](VariantEx& v) { v.SetUInt16(513); }), "513 (0x0201)");
    EXPECT_EQ(text([](VariantEx& v) { v.SetInt32(5); }), "5 (0x00000005)");
    EXPECT_EQ(text([](VariantEx& v) { v.SetFloat(0.5f); }), "0.500000");
    EXPECT_EQ(text([](VariantEx& v) { v.SetDouble(44100); }), "44100.000000");
    EXPECT_EQ(text([](VariantEx& v) { v.SetInt64(-1); }), "-1 (0xFFFFFFFFFFFFFFFF)");
    EXPECT_EQ(text([](VariantEx& v) { v.SetUInt64(255); }), "FF");
    EXPECT_EQ(text([](VariantEx& v) { v.SetString("caf\xC3\xA9"); }), "caf\xC3\xA9");
    EXPECT_EQ(text([](VariantEx& v) { v.SetArray(static_cast<const Variant*>(nullptr), 0); }), "<empty array>");

    Variant inner[2] = {Int(5), Text("ab")};
    Variant items[2] = {Int(7), Variant()};
    // A list inside a list: each level indents its items by two more spaces.
    items[1].SetArray(inner, 2);
    VariantEx list;
    list.SetArray(items, 2);
    EXPECT_EQ(Narrow(list.ToString()),
              "array(2):\n  [0] 7 (0x00000007)\n  [1] array(2):\n    [0] 5 (0x00000005)\n    [1] ab");
    // The call through the interface must reach the same text as the direct one.
    const VX::IStringable& stringable = list;
    EXPECT_EQ(Narrow(stringable.ToString()), Narrow(list.GetString(0)));
}
}
