/*
 * Checks the cache's slots and the sorted item lists that hold indexed values. A ParamCacheKey
 * picks a slot by offset and, if it has an index, one item inside it. SetParamValue changes the
 * slot and, when persist is true, hands the slot's whole value to the virtual SaveParamValue,
 * which RecordingCache records or makes fail. In the cache's results 0 means done, 1 means that
 * nothing changed or no such item exists, and a negative value means refused or not saved. The
 * last test works on ParamValues directly, without a cache.
 */
#include "DeviceControl/GeneratedCode/Engine/Inc/ParamCache.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/ParamValuesItems.h"
#include "Platform/Core/WinError.h"
#include "tests/support/VariantValues.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using TestSupport::Double;
using TestSupport::Int;
using TestSupport::ListOf;
using VX::ParamValues;
using VX::Variant;

// Leaving the index out gives an empty Variant, which addresses the whole slot and not an item in
// it.
ParamCacheKey Key(int32_t offset, const Variant& index = Variant())
{
    ParamCacheKey key;
    key.offset = offset;
    key.index = index;
    return key;
}

class RecordingCache : public LParamCache
{
public:
    // Twelve slots, so offsets 0 to 11 are valid and the tests use -1 and 12 as the nearest
    // invalid ones.
    RecordingCache() : LParamCache(12) {}

    int32_t SaveParamValue(int32_t offset, const Variant& value) override
    {
        // Returns before recording, so the saved list holds successful saves only.
        if (failure < 0)
            return failure;
        saved.push_back({offset, value});
        return S_OK;
    }

    std::vector<std::pair<int32_t, Variant>> saved;
    int32_t failure = S_OK; // what every save answers while negative
};

TEST(ParamCacheTest, WholeValuesAreStoredOnceAndSavedOnlyWhenAsked)
{
    VX::RCPtr<RecordingCache> cache(new RecordingCache);
    Variant value;
    // A slot that was never written is still a valid read: the result is 0 with an empty value,
    // unlike the -1 of a bad offset.
    for (int32_t offset = 0; offset < 12; ++offset)
    {
        EXPECT_EQ(cache->GetParamValue(Key(offset), value), 0);
        EXPECT_TRUE(value.IsEmpty());
    }
    value.SetBool(true); // a failed read must leave no stale value behind
    EXPECT_EQ(cache->GetParamValue(Key(12), value), -1);
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_EQ(cache->GetParamValue(Key(-1), value), -1);
    EXPECT_EQ(cache->SetParamValue(Key(12), Int(1), /*persist*/ true), -1);
    EXPECT_EQ(cache->SetParamValue(Key(-1), Int(1), /*persist*/ true), -1);

    EXPECT_EQ(cache->SetParamValue(Key(3), Double(48000.0), /*persist*/ true), 0);
    // Writing an equal value gives 1 and skips the save even though persist is true; that is why
    // only one save is counted below.
    EXPECT_EQ(cache->SetParamValue(Key(3), Double(48000.0), /*persist*/ true), 1);
    EXPECT_EQ(cache->SetParamValue(Key(4), Int(7), /*persist*/ false), 0);
    ASSERT_EQ(cache->saved.size(), 1u);
    EXPECT_EQ(cache->saved[0].first, 3);
    EXPECT_TRUE(cache->saved[0].second == Double(48000.0));

    // Storing an empty value in a whole slot clears it, and this counts as a change.
    EXPECT_EQ(cache->SetParamValue(Key(3), Variant(), /*persist*/ false), 0);
    cache->GetParamValue(Key(3), value);
    EXPECT_TRUE(value.IsEmpty());
}

// A save that fails leaves the slot as it was, whole or indexed, and is the result; a cache that
// keeps nothing (the base's save is not implemented) takes the value.
TEST(ParamCacheTest, ASaveThatFailsLeavesTheSlotAsItWas)
{
    VX::RCPtr<RecordingCache> cache(new RecordingCache);
    // Stored without a save, so 5 is in the slot before saving starts to fail and must still be
    // there afterwards.
    cache->SetParamValue(Key(3), Int(5), /*persist*/ false);
    // HRESULT_FROM_WIN32 turns the error code into a negative HRESULT, which is what the failure
    // check in RecordingCache looks for.
    cache->failure = HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    EXPECT_EQ(cache->SetParamValue(Key(3), Int(7), /*persist*/ true), cache->failure);
    // Slot 4 was empty, so the failed save must not leave it turned into a list, not even an empty
    // one.
    EXPECT_EQ(cache->SetParamValue(Key(4, Int(1)), Int(7), /*persist*/ true), cache->failure);
    Variant value;
    cache->GetParamValue(Key(3), value);
    EXPECT_TRUE(value == Int(5));
    cache->GetParamValue(Key(4), value);
    EXPECT_TRUE(value.IsEmpty());
    // The failure is still set, but without persist the save is not asked and the value is taken.
    EXPECT_EQ(cache->SetParamValue(Key(3), Int(7), /*persist*/ false), 0);

    VX::RCPtr<LParamCache> plain(new LParamCache(12));
    EXPECT_EQ(plain->SetParamValue(Key(3), Int(7), /*persist*/ true), 0);
    plain->GetParamValue(Key(3), value);
    EXPECT_TRUE(value == Int(7));
}

TEST(ParamCacheTest, IndexedValuesAreOrderedItemsThatComeAndGo)
{
    VX::RCPtr<RecordingCache> cache(new RecordingCache);
    // This whole value is dropped, not kept as an item, once the first indexed value arrives.
    cache->SetParamValue(Key(4), Double(1.0), /*persist*/ false);

    // An index turns the slot into a list of [value, offset, index] items.
    EXPECT_EQ(cache->SetParamValue(Key(4, Int(7)), Double(2.0), /*persist*/ true), 0);
    Variant whole;
    cache->GetParamValue(Key(4), whole);
    EXPECT_TRUE(whole == ListOf({ListOf({Double(2.0), Int(4), Int(7)})}));
    ASSERT_EQ(cache->saved.size(), 1u);
    EXPECT_TRUE(cache->saved[0].second == whole);

    // Index 2 is written after index 7 but lands in front of it: items are kept in index order,
    // not in order of arrival.
    EXPECT_EQ(cache->SetParamValue(Key(4, Int(2)), Double(5.0), /*persist*/ false), 0);
    cache->GetParamValue(Key(4), whole);
    EXPECT_TRUE(whole == ListOf({ListOf({Double(5.0), Int(4), Int(2)}), ListOf({Double(2.0), Int(4), Int(7)})}));

    Variant value;
    EXPECT_EQ(cache->GetParamValue(Key(4, Int(7)), value), 0);
    EXPECT_TRUE(value == Double(2.0));
    // A usable index with no item gives 1 and clears the value; -1 is kept for keys that address
    // nothing.
    EXPECT_EQ(cache->GetParamValue(Key(4, Int(8)), value), 1);
    EXPECT_TRUE(value.IsEmpty());

    // An equal value changes nothing and gives 1. An empty value removes the item and gives 0,
    // then 1 when the item is already gone.
    EXPECT_EQ(cache->SetParamValue(Key(4, Int(7)), Double(2.0), /*persist*/ false), 1);
    EXPECT_EQ(cache->SetParamValue(Key(4, Int(7)), Variant(), /*persist*/ false), 0);
    EXPECT_EQ(cache->SetParamValue(Key(4, Int(7)), Variant(), /*persist*/ false), 1);
    EXPECT_EQ(cache->SetParamValue(Key(4, Int(2)), Variant(), /*persist*/ false), 0);
    cache->GetParamValue(Key(4), whole);
    // Removing the last item leaves an empty list; the slot does not go back to an empty value.
    EXPECT_EQ(whole.GetType(), VX::VariantType::List);
    EXPECT_EQ(whole.GetArraySize(), 0u);
}

TEST(ParamCacheTest, AListIndexAddressesNestedLevels)
{
    VX::RCPtr<RecordingCache> cache(new RecordingCache);
    // Each element of the path is one level down: the item with index 1 holds a list of its own,
    // and the item with index 2 in that list holds 9. Reading index 1 alone therefore gives the
    // inner list [[9, 5, 2]].
    Variant path = ListOf({Int(1), Int(2)});
    EXPECT_EQ(cache->SetParamValue(Key(5, path), Int(9), /*persist*/ false), 0);

    Variant value;
    EXPECT_EQ(cache->GetParamValue(Key(5, path), value), 0);
    EXPECT_TRUE(value == Int(9));
    EXPECT_EQ(cache->GetParamValue(Key(5, Int(1)), value), 0);
    EXPECT_TRUE(value == ListOf({ListOf({Int(9), Int(5), Int(2)})}));
    // The path fails at its first step, since no item has index 3, and counts as a missing item
    // even though index 2 exists under index 1.
    EXPECT_EQ(cache->GetParamValue(Key(5, ListOf({Int(3), Int(2)})), value), 1);
}

TEST(ParamCacheTest, IndexesThatAddressNothingAreRefused)
{
    VX::RCPtr<RecordingCache> cache(new RecordingCache);
    const uint8_t bytes[2] = {1, 2};
    Variant borrowed;
    borrowed.SetBorrowedData(bytes, 2);
    const std::pair<const char*, Variant> refused[] = {
        {"empty list", ListOf({})},
        {"list with an empty step", ListOf({Int(1), Variant()})},
        {"borrowed index", borrowed},
    };
    for (const auto& [name, index] : refused)
    {
        // Persist is true, so the empty saved list checked at the end shows that a refused key is
        // turned away before any save.
        EXPECT_EQ(cache->SetParamValue(Key(6, index), Int(1), /*persist*/ true), -1) << name;
        Variant value;
        EXPECT_EQ(cache->GetParamValue(Key(6, index), value), -1) << name;
    }
    EXPECT_TRUE(cache->saved.empty());
}

TEST(ParamCacheTest, AWholeValueStaysUntilAnIndexedValueIsStored)
{
    VX::RCPtr<RecordingCache> cache(new RecordingCache);
    ASSERT_EQ(cache->SetParamValue(Key(2), Int(256), /*persist*/ true), 0);
    Variant value;
    // A refused key, and removing an item that is not there, leave the whole value alone.
    EXPECT_EQ(cache->SetParamValue(Key(2, ListOf({})), Int(1), /*persist*/ true), -1);
    // Turning the slot into a list just to find nothing to remove would lose 256. Both this call
    // and the refused one above ask for a save, so the count staying at 1 shows that neither
    // reached it.
    EXPECT_EQ(cache->SetParamValue(Key(2, Int(7)), Variant(), /*persist*/ true), 1);
    ASSERT_EQ(cache->GetParamValue(Key(2), value), 0);
    EXPECT_TRUE(value == Int(256));
    EXPECT_EQ(cache->saved.size(), 1u);

    ASSERT_EQ(cache->SetParamValue(Key(2, Int(7)), Double(1.0), /*persist*/ true), 0);
    ASSERT_EQ(cache->GetParamValue(Key(2), value), 0);
    EXPECT_TRUE(value == ListOf({ListOf({Double(1.0), Int(2), Int(7)})})) << "the indexed item replaced it";
}

TEST(ParamValuesItemsTest, ItemsSortByUnsignedIdThenIndex)
{
    ParamValues list;
    // As an unsigned number -1 is 4294967295, so this item ends up last although it is added
    // first. The two items with id 5 are then ordered by index, 1 before 2.
    ParamValuesSetItem(list, -1, Int(0), Int(10));
    ParamValuesSetItem(list, 5, Int(2), Int(20));
    ParamValuesSetItem(list, 5, Int(1), Int(30));
    Variant value;
    int32_t id;
    Variant index;
    const std::pair<int32_t, int32_t> expected[] = {{5, 1}, {5, 2}, {-1, 0}};
    for (uint32_t i = 0; i < 3; ++i)
    {
        ASSERT_EQ(list.GetAt(i, value, id, index), 0);
        EXPECT_EQ(id, expected[i].first) << i;
        EXPECT_EQ(index.GetInt32(), expected[i].second) << i;
    }

    // The value left by the loop is the plain 10 of the last item, so this list is [10].
    Variant malformed;
    malformed.SetArray(&value, 1); // one item that is no three-item list
    ParamValues bad;
    bad.Assign(malformed);
    EXPECT_EQ(ParamValuesSetItem(bad, 1, Variant(), Int(1)), VX::kParamListBadItem);
    EXPECT_FALSE(IsParamValuesList(malformed));
    // An empty value passes as a list, so a ParamValues that holds nothing yet is not malformed.
    EXPECT_TRUE(IsParamValuesList(Variant()));
}
}
