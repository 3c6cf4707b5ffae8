/*
 * Pins down the byte layout of serialized Variants and how the readers treat damaged input. A
 * record is a 12-byte header of length, format and type followed by the payload, and a list's
 * payload is simply further records laid end to end. Record and Concat build such bytes by hand,
 * Serialized and Data extract them from a Variant, and the tests compare the two or feed the bytes
 * to Deserialize. The ParamLists tests then cover the typed lists built on this layout, whose
 * items are themselves small lists with a fixed order of fields. Expected bytes are partly copied
 * from host integers and partly spelled out in little-endian order.
 */
#include "ZIZizuzorir/ObjectBase/Wrapper.h"
#include "ZIZizuzorir/Utilities/Storage/LBufferT.h"
#include "ZIZizuzorir/Utilities/Storage/ParamLists.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"
#include "ZIZizuzorir/Utilities/Storage/VariantEx.h"
#include "tests/support/VariantValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
using TestSupport::Int;
using TestSupport::ListOf;
using VX::Variant;
using VX::VariantEx;
namespace Type = VX::VariantType;
using Bytes = std::vector<uint8_t>;

Bytes Serialized(const Variant& value)
{
    // The buffer is released when this function returns, so its bytes are copied out. A negative
    // length means that serializing failed and yields an empty result, which no real record can
    // equal because its header alone takes 12 bytes.
    VX::RCPtr<VX::LIBuffer> buffer;
    int32_t length = value.Serialize(buffer, 0);
    if (length < 0)
        return {};
    const auto* data = static_cast<const uint8_t*>(buffer->GetData());
    return Bytes(data, data + length);
}

// A record built by hand: length, format, type, then the payload.
Bytes Record(uint32_t length, uint32_t format, uint32_t type, Bytes payload = {})
{
    // The length field is written as given and not derived from the payload, which lets the tests
    // build records that lie about their size.
    Bytes out(12 + payload.size());
    std::memcpy(out.data(), &length, 4);
    std::memcpy(out.data() + 4, &format, 4);
    std::memcpy(out.data() + 8, &type, 4);
    std::copy(payload.begin(), payload.end(), out.begin() + 12);
    return out;
}

Bytes Data(const Variant& value)
{
    uint32_t size;
    // A null pointer and a payload of no bytes both come back as an empty vector, so this helper
    // cannot tell them apart.
    const auto* data = static_cast<const uint8_t*>(value.GetData(size));
    return data ? Bytes(data, data + size) : Bytes();
}

TEST(VariantRecordTest, WritesRecordsByteForByte)
{
    EXPECT_EQ(Serialized(Variant()), Record(12, 1, 0));
    EXPECT_EQ(Serialized(ListOf({})), Record(12, 1, 16));
    // Spelled out byte by byte to fix the layout without the Record helper: length 16, format 1,
    // type 6, value 5, each least significant byte first.
    EXPECT_EQ(Serialized(Int(5)), (Bytes{0x10, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0, 5, 0, 0, 0}));
    Variant text;
    text.SetString("abc");
    // The terminating zero is part of the payload: 12 + 4 = 16.
    EXPECT_EQ(Serialized(text), Record(16, 1, 15, {'a', 'b', 'c', 0}));

    // Into an existing buffer at an offset, growing it.
    auto buffer = VX::LTextBuffer::Create(4, 0, /*zeroFill*/ true);
    VX::RCPtr<VX::LIBuffer> handle(buffer);
    // The result is the size of the record, not the end of the written data: 16 bytes at offset 4
    // grow the 4-byte buffer to 20.
    EXPECT_EQ(Int(5).Serialize(handle, 4), 16);
    EXPECT_EQ(handle->GetLength(), 20u);

    Variant borrowed;
    borrowed.SetBorrowedBytes(nullptr, 0);
    // Borrowed bytes with a null pointer cannot be serialized, whereas SetBytes with null and 0
    // gives a valid record without payload, as the round trip below shows.
    EXPECT_EQ(borrowed.Serialize(handle, 0), E_FAIL);
}

TEST(VariantRecordTest, EveryTypeSurvivesTheRoundTrip)
{
    // Each setter fills one fresh Variant; the first does nothing, so the empty value is covered
    // too.
    std::vector<std::function<void(Variant&)>> setters = {
        [](Variant&) {},
        [](Variant& v) { v.SetBool(true); },
        [](Variant& v) { v.SetInt8(-7); },
        [](Variant& v) { v.SetUInt8(200); },
        [](Variant& v) { v.SetInt16(-300); },
        [](Variant& v) { v.SetUInt16(60000); },
        [](Variant& v) { v.SetInt32(-70000); },
        [](Variant& v) { v.SetUInt32(4000000000u); },
        [](Variant& v) { v.SetFloat(0.25f); },
        [](Variant& v) { v.SetDouble(-1e100); },
        [](Variant& v) { v.SetInt64(INT64_MIN); },
        [](Variant& v) { v.SetUInt64(UINT64_MAX); },
        [](Variant& v) { v.SetBytes("\x00\x01\x02", 3); },
        // Written as a record without a payload, which must read back as what was written.
        [](Variant& v) { v.SetBytes(nullptr, 0); },
        [](Variant& v) { v.SetString("caf\xC3\xA9"); },
        [](Variant& v) { v.SetString(""); },
        [](Variant& v) {
            Variant items[3];
            items[0].SetInt32(1);
            items[1].SetString("x");
            v.SetArray(items, 3);
        },
    };
    for (size_t i = 0; i < setters.size(); ++i)
    {
        VariantEx original;
        setters[i](original);
        Bytes record = Serialized(original);
        // For types numbered below 12, GetSize does not count the payload, so the bytes from
        // GetData are added: an int32 gives 12 + 0 + 4 = 16. For strings, bytes and lists GetSize
        // is the payload size, so "x" with its zero would give 12 + 2 = 14.
        ASSERT_EQ(record.size(), 12 + original.GetSize() + (original.GetType() < 12 ? Data(original).size() : 0)) << i;
        VariantEx read;
        // The target starts with another value, so a reader that leaves something of it behind is
        // caught, above all in the case of the empty record.
        read.SetString("stale");
        EXPECT_EQ(read.Deserialize(record.data(), static_cast<uint32_t>(record.size())), S_OK) << i;
        EXPECT_EQ(read.GetType(), original.GetType()) << i;
        EXPECT_TRUE(read == original) << i;
    }

    // Borrowed bytes travel as their bytes and come back owned, which the reader reports.
    const char payload[] = {9, 8, 7};
    Variant borrowed;
    borrowed.SetBorrowedBytes(payload, 3);
    Bytes record = Serialized(borrowed);
    EXPECT_EQ(record, Record(15, 1, Type::BorrowedBytes, {9, 8, 7}));
    Variant read;
    // Here E_FAIL does not mean that nothing was read: the target already holds the three bytes as
    // type Bytes. Callers cannot take a failure as proof that the target is unchanged.
    EXPECT_EQ(read.Deserialize(record.data(), 15), E_FAIL);
    EXPECT_EQ(read.GetType(), Type::Bytes);
    EXPECT_EQ(Data(read), (Bytes{9, 8, 7}));
}

TEST(VariantRecordTest, MalformedRecordsFailCleanly)
{
    struct Case
    {
        const char* name;
        Bytes record;
        uint32_t available;
        bool targetEmptied; // false: the target keeps its old value
    };
    Bytes five = Record(16, 1, 6, {5, 0, 0, 0});
    // The rows fall into two groups. A bad header, or a payload where none may be or none at all
    // where one is needed, is refused before the target is touched. A scalar whose payload is
    // present but of the wrong size is found out later, when the old value has already been
    // dropped.
    const Case cases[] = {
        {"fewer than 12 bytes", Bytes(five.begin(), five.begin() + 11), 11, false},
        {"length 0", Record(0, 1, 6, {5, 0, 0, 0}), 16, false},
        {"length 11", Record(11, 1, 6, {5, 0, 0, 0}), 16, false},
        {"length past the end", Record(17, 1, 6, {5, 0, 0, 0}), 16, false},
        {"unknown type", Record(16, 1, 17, {5, 0, 0, 0}), 16, false},
        {"unknown format", Record(16, 2, 6, {5, 0, 0, 0}), 16, false},
        {"older format, unknown type", Record(16, 0, 11, {5, 0, 0, 0}), 16, false},
        {"empty with payload", Record(13, 1, 0, {1}), 13, false},
        {"int32 without payload", Record(12, 1, 6), 12, false},
        {"int32 of one byte", Record(13, 1, 6, {1}), 13, true},
        {"double of four bytes", Record(16, 1, 9, {0, 0, 0, 0}), 16, true},
    };
    for (const Case& c : cases)
    {
        Variant target;
        // A string is used as the old value so that keeping it and emptying it are easy to tell
        // apart.
        target.SetString("kept");
        EXPECT_EQ(VX::DeserializeVariant(target, c.record.data(), c.available), E_FAIL) << c.name;
        if (c.targetEmptied)
            EXPECT_TRUE(target.IsEmpty()) << c.name;
        else
            EXPECT_STREQ(target.GetStringPtr(), "kept") << c.name;
    }
    Variant target;
    EXPECT_EQ(VX::DeserializeVariant(target, nullptr, 100), E_FAIL);

    // A string without its zero reads as the text up to the record's end.
    Bytes unterminated = Record(15, 1, 15, {'a', 'b', 'c'});
    EXPECT_EQ(target.Deserialize(unterminated.data(), 15), S_OK);
    EXPECT_STREQ(target.GetStringPtr(), "abc");
    // The three characters are stored with a zero added, hence size 4 from a 3-byte payload.
    EXPECT_EQ(target.GetSize(), 4u);
    // Text after an early zero is not part of the string.
    Bytes early = Record(16, 1, 15, {'a', 0, 'c', 0});
    EXPECT_EQ(target.Deserialize(early.data(), 16), S_OK);
    // The size counts 'a' and the zero that ends it; the two bytes behind are dropped.
    EXPECT_EQ(target.GetSize(), 2u);
}

TEST(VariantRecordTest, OlderFormatNumbersTypesDifferently)
{
    Variant target;
    // In format 0 the type numbers mean something else: 2 is an int32, 9 a string and 10 a list,
    // while in format 1 a 9 is a double. The payload FE FF FF FF is -2 in little-endian two's
    // complement.
    Bytes record = Record(16, 0, 2, {0xFE, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(target.Deserialize(record.data(), 16), S_OK);
    EXPECT_EQ(target.GetType(), Type::Int32);
    EXPECT_EQ(target.GetInt32(), -2);
    Bytes text = Record(14, 0, 9, {'a', 0});
    EXPECT_EQ(target.Deserialize(text.data(), 14), S_OK);
    EXPECT_STREQ(target.GetStringPtr(), "a");
    Bytes list = Record(12, 0, 10);
    EXPECT_EQ(target.Deserialize(list.data(), 12), S_OK);
    EXPECT_EQ(target.GetType(), Type::List);
}

// The bytes of a type-16 value given outright, as a peer could send them.
Variant ListOf(const Bytes& bytes)
{
    // Deserialize accepts the outer record without checking the items inside it, so this returns
    // S_OK for malformed content as well. Faults come to light when the list is walked.
    Bytes record = Record(12 + static_cast<uint32_t>(bytes.size()), 1, Type::List, bytes);
    Variant list;
    EXPECT_EQ(list.Deserialize(record.data(), static_cast<uint32_t>(record.size())), S_OK);
    return list;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST(VariantRecordTest, ListWalkStopsAtAMalformedRecord)
{
    Bytes five = Record(16, 1, 6, {5, 0, 0, 0});
    struct Case
    {
        const char* name;
        Bytes bytes;
        uint32_t count;
    };
    // The count covers the items reached before the walk meets a length below 12 or one that runs
    // past the block. In the fifth row the second record claims 40 bytes where 14 remain, so one
    // item counts. The last row counts 2, because stepping needs a usable length and not a payload
    // that can be decoded.
    const Case cases[] = {
        {"four bytes", Bytes{12, 0, 0, 0}, 0},
        {"one empty record", Record(12, 1, 0), 1},
        {"length 0 after an item", Concat({five, Record(0, 1, 6)}), 1},
        {"length 11 after an item", Concat({five, Record(11, 1, 6), Bytes{0}}), 1},
        {"length past the block", Concat({five, Record(40, 1, 14, {1, 2})}), 1},
        {"trailing bytes", Concat({five, five, Bytes{1, 2, 3, 4, 5}}), 2},
        {"undecodable record", Concat({Record(13, 1, 6, {1}), five}), 2},
    };
    for (const Case& c : cases)
    {
        Variant list = ListOf(c.bytes);
        EXPECT_EQ(list.GetArraySize(), c.count) << c.name;
        Variant out;
        // A value is put in first to show that a failed read empties the output. The index equals
        // the count, the first one out of range.
        out.SetInt32(1);
        EXPECT_EQ(list.GetArrayElement(c.count, out), -1) << c.name;
        EXPECT_TRUE(out.IsEmpty()) << c.name;
        VariantEx text(list);
        // The text form must cope with the same damaged lists and still give some output.
        EXPECT_FALSE(text.ToString().IsEmpty()) << c.name;
    }

    // The reader's failure is reported, not hidden.
    Variant undecodable = ListOf(Concat({Record(13, 1, 6, {1}), five}));
    Variant out;
    EXPECT_EQ(undecodable.GetArrayElement(0, out), E_FAIL);
    // The bad item does not block the one after it: its length of 13 is enough to find the next
    // record, which then starts at an offset that is not a multiple of 4.
    EXPECT_EQ(undecodable.GetArrayElement(1, out), S_OK);
    EXPECT_EQ(out.GetInt32(), 5);

    Variant notAList = Int(3);
    EXPECT_EQ(notAList.GetArraySize(), 0u);
    EXPECT_EQ(notAList.GetArrayElement(0, out), -1);
}

TEST(VariantRecordTest, SetArrayWritesOneWellFormedRecordPerItem)
{
    Variant list;
    // The cast picks the overload, since a bare nullptr would fit both the array form and the
    // array-of-pointers form.
    list.SetArray(static_cast<const Variant*>(nullptr), 0);
    EXPECT_EQ(list.GetType(), Type::List);
    EXPECT_EQ(list.GetSize(), 0u);
    EXPECT_EQ(list.GetArraySize(), 0u);

    // A borrowed item without bytes becomes an empty record, so the list stays readable.
    Variant items[3];
    items[0].SetInt32(5);
    items[1].SetBorrowedData(nullptr, 0);
    items[2].SetString("z");
    EXPECT_EQ(list.SetArray(items, 3), Type::List);
    EXPECT_EQ(Data(list), Concat({Record(16, 1, 6, {5, 0, 0, 0}), Record(12, 1, 0), Record(14, 1, 15, {'z', 0})}));
    EXPECT_EQ(list.GetArraySize(), 3u);

    // The pointer form, and a list wrapped in itself.
    const Variant* pointers[] = {&items[2], &list};
    VariantEx nested;
    nested.SetArray(items, 1);
    const Variant* self[] = {&nested, &nested};
    // Both items are the value nested had before the call, a list of one item. The outer count
    // becomes 2 while each inner list still counts 1.
    nested.SetArray(self, 2);
    EXPECT_EQ(nested.GetArraySize(), 2u);
    Variant inner;
    EXPECT_EQ(nested.GetArrayElement(1, inner), S_OK);
    EXPECT_EQ(inner.GetArraySize(), 1u);
    list.SetArray(pointers, 2);
    EXPECT_EQ(list.GetArraySize(), 2u);
    // The output is the list being read, so the item has to be taken out before the old storage
    // goes. Item 1 is the earlier three-item list, which is why the count returns to 3.
    EXPECT_EQ(list.GetArrayElement(1, list), S_OK); // reading an item into the list itself
    EXPECT_EQ(list.GetArraySize(), 3u);
}

TEST(ParamListsTest, ValuesCarryTheValueFirst)
{
    VX::ParamValues values;
    EXPECT_EQ(values.GetType(), Type::List);
    EXPECT_EQ(values.GetSize(), 0u);

    VX::ParamDescriptor descriptor{-251, Variant()};
    Variant rate;
    rate.SetDouble(48000);
    EXPECT_EQ(values.SetParamValue(descriptor, rate), 0);
    // One item is itself a list of value, id and index, in that order: 20 + 16 + 12 = 48 bytes,
    // and 60 with the item's own header. An unset index still takes up an empty record.
    Bytes item = Concat({Record(20, 1, 9, Data(rate)), Record(16, 1, 6, Data(Int(-251))), Record(12, 1, 0)});
    EXPECT_EQ(Data(values), Record(12 + static_cast<uint32_t>(item.size()), 1, 16, item));

    Variant value;
    int32_t id = 0;
    Variant index;
    EXPECT_EQ(values.GetAt(0, value, id, index), 0);
    EXPECT_EQ(value.GetDouble(), 48000.0);
    EXPECT_EQ(id, -251);
    EXPECT_TRUE(index.IsEmpty());
    // An index past the end gives -4 and resets the outputs, the id to -1 and the value to empty,
    // so results of the previous call do not linger.
    EXPECT_EQ(values.GetAt(1, value, id, index), -4);
    EXPECT_EQ(id, -1);
    EXPECT_TRUE(value.IsEmpty());

    VX::ParamValue entries[2];
    entries[0].id = 3;
    entries[0].value.SetBool(true);
    entries[1].id = 4;
    entries[1].index.SetInt32(2);
    entries[1].value.SetString("v");
    // A null array or a count of 0 is refused before anything changes, so the single item set
    // above stays.
    EXPECT_EQ(values.SetFromArray(nullptr, 2), -4);
    EXPECT_EQ(values.SetFromArray(entries, 0), -4);
    EXPECT_EQ(values.GetArraySize(), 1u); // unchanged
    EXPECT_EQ(values.SetFromArray(entries, 2), 0);
    EXPECT_EQ(values.GetArraySize(), 2u);

    // Both id and index must match. With index 2 the second entry is found; with index 3 the id
    // alone is not enough, and the search returns 1 and empties the value.
    VX::ParamDescriptor wanted{4, Int(2)};
    EXPECT_EQ(values.FindValue(wanted, value), 0);
    EXPECT_STREQ(value.GetStringPtr(), "v");
    wanted.index.SetInt32(3);
    EXPECT_EQ(values.FindValue(wanted, value), 1);
    EXPECT_TRUE(value.IsEmpty());

    // Received values travel through queues as counted copies.
    VX::RCPtr<VX::LWrapper<VX::ParamValues>> wrapped(new VX::LWrapper<VX::ParamValues>(values));
    // SetParamValue replaces the whole list with one item. The wrapper still counts two, which
    // shows that it holds its own copy.
    values.SetParamValue(descriptor, rate);
    EXPECT_EQ(wrapped->GetArraySize(), 2u);
}

TEST(ParamListsTest, ItemsOfTheWrongShapeAreRefused)
{
    // An item holding only [id, index] is no value item.
    VX::ParamDescriptors descriptors;
    descriptors.SetParamDescriptor({7, Variant()});
    VX::ParamValues values;
    // Assigning through the base class moves the raw list across without any check of its items,
    // so the mismatch appears when an item is read.
    static_cast<Variant&>(values) = descriptors;
    Variant value;
    int32_t id = 0;
    Variant index;
    // The code -7 marks an item that exists but has the wrong shape, as opposed to -4 for a list
    // or index that cannot be used.
    EXPECT_EQ(values.GetAt(0, value, id, index), -7);
    EXPECT_EQ(id, -1);
    VX::ParamDescriptor wanted{7, Variant()};
    EXPECT_EQ(values.FindValue(wanted, value), -7);

    EXPECT_EQ(descriptors.GetAt(0, id, index), 0);
    EXPECT_EQ(id, 7);
    static_cast<Variant&>(descriptors) = Int(1);
    EXPECT_EQ(descriptors.GetAt(0, id, index), -4);

    // Integer fields accept any numeric record.
    Variant fields[2];
    fields[0].SetDouble(99.5);
    fields[1].SetUInt8(12);
    Variant rangeItem = ListOf({fields[0], fields[1]});
    VX::ParamRanges ranges;
    ranges.SetArray(&rangeItem, 1);
    VX::ParamRange range;
    EXPECT_EQ(ranges.GetAt(0, range), 0);
    // The double 99.5 is rounded to 100 and not cut to 99.
    EXPECT_EQ(range.first, 100);
    EXPECT_EQ(range.second, 12);
    EXPECT_EQ(ranges.GetAt(1, range), -4);
    EXPECT_EQ(range.first, -1);
    EXPECT_EQ(range.second, 0);
    range = {5, 5};
    Variant bad = ListOf({Int(1)});
    ranges.SetArray(&bad, 1);
    // A badly shaped item leaves the range as it was, unlike the index past the end above, which
    // resets it to -1 and 0. The 5 set beforehand makes the difference visible.
    EXPECT_EQ(ranges.GetAt(0, range), -7);
    EXPECT_EQ(range.first, 5);
}

TEST(ParamListsTest, RangesExpandIntoDescriptors)
{
    VX::ParamRanges ranges;
    EXPECT_EQ(ranges.SetRanges(nullptr, 1), -4);
    // Each block is a first id and a count. {0, 3} gives 0, 1, 2, a count of 0 gives nothing, and
    // {2147483646, 5} stops after 2147483647, the largest int32, instead of wrapping to negative
    // ids.
    const VX::ParamRange blocks[] = {{0, 3}, {-251, 0}, {2147483646, 5}};
    EXPECT_EQ(ranges.SetRanges(blocks, 3), 0);
    EXPECT_EQ(ranges.GetArraySize(), 3u);

    VX::ParamDescriptors descriptors;
    EXPECT_EQ(descriptors.SetFromRanges(ranges), 0);
    std::vector<int32_t> ids;
    for (uint32_t i = 0; i < descriptors.GetArraySize(); ++i)
    {
        int32_t id;
        Variant index;
        EXPECT_EQ(descriptors.GetAt(i, id, index), 0);
        EXPECT_TRUE(index.IsEmpty());
        ids.push_back(id);
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2, 2147483646, 2147483647}));
}
}
