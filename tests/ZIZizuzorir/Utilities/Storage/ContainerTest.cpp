/*
 * Checks the arrays and the queue: what their calls answer, how they treat bad indexes, and who
 * owns a counted object at each moment. LItem adds to a counter as it is destroyed, so together
 * with the reference counts a test can tell a moved reference from a leaked or doubled one. The
 * array types share call names but not results, so several tests run the same call on two or three
 * of them side by side.
 */
#include "ZIZizuzorir/Utilities/Storage/Array.h"
#include "ZIZizuzorir/Utilities/Storage/ArrayBuffer.h"
#include "ZIZizuzorir/Utilities/Storage/ArrayUtils.h"
#include "ZIZizuzorir/Utilities/Storage/ConstRCPtrArray.h"
#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"
#include "ZIZizuzorir/Utilities/Storage/RCPtrQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using VX::RCPtr;

// A counted object that tells when it goes and can be copied, so that ownership shows.
class LItem : public virtual VX::LRefCountedObject
{
public:
    LItem(int value, int* destroyed) : value(value), destroyed(destroyed) {}
    ~LItem() override { ++*destroyed; }
    // Makes the copy an unshareable item needs when it gets a second holder; the copy adds to the
    // same counter as it goes.
    void CreateCopy(RCPtr<VX::LRefCountedObject>& copy) const override { copy = new LItem(value, destroyed); }

    int value;
    int* destroyed;
};

// Googletest builds a new fixture for each test, so the counter starts at 0. Items hold a pointer
// to it, and containers local to a test body are gone before the fixture is.
struct ContainerTest : testing::Test
{
    RCPtr<LItem> Make(int value) { return RCPtr<LItem>(new LItem(value, &destroyed)); }

    template <class A>
    static std::vector<int> Values(const A& array)
    {
        std::vector<int> values;
        // An empty slot reads as -1, so item values are kept from 0 up.
        for (const auto& handle : array)
            values.push_back(handle ? handle->value : -1);
        return values;
    }

    int destroyed = 0;
};

// An index equal to the count appends; one past that is refused. The answers are signed, which
// lets the error codes, negative as 32-bit values, stand apart from an index or count.
TEST_F(ContainerTest, InsertAtReportsIndexOrCountByImplementation)
{
    VX::Array<int> values;
    VX::ArrayBuffer<int> buffer;
    VX::RCPtrArray<LItem> items;
    for (int i = 0; i < 2; ++i)
    {
        values.Add(i);
        buffer.Add(i);
        items.Add(Make(i));
    }
    EXPECT_EQ(values.InsertAt(1, 9), 1);
    EXPECT_EQ(buffer.InsertAt(1, 9), 3); // the buffer array answers its new count
    EXPECT_EQ(items.InsertAt(1, Make(9)), 1);
    EXPECT_EQ(Values(items), (std::vector<int>{0, 9, 1}));

    EXPECT_EQ(values.InsertAt(3, 7), 3); // at the count: appends
    EXPECT_EQ(values.InsertAt(5, 7), E_INVALIDARG);
    EXPECT_EQ(buffer.InsertAt(5, 7), E_INVALIDARG);
    EXPECT_EQ(items.InsertAt(4, Make(7)), E_INVALIDARG);
    EXPECT_EQ(values.GetCount(), 4u);
    EXPECT_EQ(buffer.GetCount(), 3u);
    EXPECT_EQ(items.GetCount(), 3u);

    // An element inserted from the array itself survives the move of the storage.
    EXPECT_EQ(buffer.InsertAt(0, *buffer.GetAt(2)), 4);
    // The array was {0, 9, 1} before the call, so the value taken from index 2 was 1.
    EXPECT_EQ(*buffer.GetAt(0), 1);
}

TEST_F(ContainerTest, BadIndexesRaiseOrFailByImplementation)
{
    VX::Array<int> values;
    VX::ArrayBuffer<int> buffer;
    VX::RCPtrArray<LItem> items;
    VX::ConstRCPtrArray<LItem> constItems;
    int out = 5;
    RCPtr<LItem> outItem;
    VX::ConstRCPtr<LItem> outConst;

    try
    {
        values.RemoveItem(0, out);
        FAIL();
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), "invalid vector subscript");
    }
    EXPECT_THROW(values.RemoveLast(out), std::out_of_range);
    EXPECT_EQ(buffer.RemoveItem(0, out), E_INVALIDARG);
    EXPECT_EQ(out, 5);
    EXPECT_EQ(buffer.RemoveLast(out), E_FAIL);
    EXPECT_EQ(items.RemoveLast(outItem), E_FAIL);

    // Returns the exception's text, or a phrase that no expected prefix matches, so a missing
    // exception fails the checks below.
    auto text = [](auto&& call) {
        try
        {
            call();
        }
        catch (const std::out_of_range& e)
        {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    std::string removed = text([&] { items.RemoveItem(0, outItem); });
    // rfind from position 0 is a starts-with test. What lies between this prefix and the part
    // found next is left unchecked, because compilers spell unnamed namespaces differently.
    EXPECT_EQ(removed.rfind("Out of Range : VX::RCPtrArray<", 0), 0u) << removed;
    EXPECT_NE(removed.find("LItem, 1, 0>::RemoveItem : "), std::string::npos) << removed;
    std::string constRemoved = text([&] { constItems.RemoveItem(0, outConst); });
    EXPECT_EQ(constRemoved.rfind("Out of Range : VX::ConstRCPtrArray<", 0), 0u) << constRemoved;

    // Empty runs are no error in the buffer-based arrays; the vector array refuses the index.
    EXPECT_EQ(buffer.RemoveItems(0, 0), 0);
    EXPECT_EQ(items.RemoveItems(0, 0), 0);
    EXPECT_EQ(values.RemoveItems(0, 0), E_INVALIDARG);

    // Even swapping an element with itself needs the index to exist.
    for (auto* array : std::initializer_list<VX::IIterable<int>*>{&values, &buffer})
        EXPECT_EQ(array->Swap(0, 0), E_INVALIDARG);
    items.Add(Make(1));
    EXPECT_EQ(items.Swap(0, 1), E_INVALIDARG);
    EXPECT_EQ(buffer.RemoveItems(0, 1), E_INVALIDARG);
}

TEST_F(ContainerTest, CountedSlotsOwnOneReferenceEach)
{
    VX::RCPtrArray<LItem> items;
    RCPtr<LItem> first = Make(1);
    items.Add(first);
    // One reference is in first, the other in the slot.
    EXPECT_EQ(first->GetRefCount(), 2);
    first = nullptr;

    // Removing hands the slot's own reference out: the count does not change.
    RCPtr<LItem> out = Make(99);
    EXPECT_EQ(items.RemoveItem(0, out), 0);
    EXPECT_EQ(destroyed, 1); // what out held went
    ASSERT_TRUE(out);
    EXPECT_EQ(out->value, 1);
    EXPECT_EQ(out->GetRefCount(), 1);
    EXPECT_EQ(items.GetCount(), 0u);

    EXPECT_EQ(items.SetCount(3), 3);
    EXPECT_EQ(Values(items), (std::vector<int>{-1, -1, -1}));
    EXPECT_EQ(items.SetCount(1), 1);
    *items.GetAt(0) = Make(2);
    items.Add(Make(3));
    items.Add(Make(4));
    EXPECT_EQ(items.FindItem(items.GetAt(2)->Get()), 2);
    EXPECT_EQ(items.FindItem(out.Get()), -1);

    // A run past the end raises before anything is released.
    EXPECT_THROW(items.RemoveItems(1, 3), std::out_of_range);
    EXPECT_EQ(Values(items), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(destroyed, 1);
    // Answers the number left, 1, and ends items 2 and 3, which brings the counter from 1 to 3.
    EXPECT_EQ(items.RemoveItems(0, 2), 1);
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(items.RemoveLast(out), 0);
    EXPECT_EQ(out->value, 4);
    EXPECT_EQ(destroyed, 4); // item 1, held by out before
    {
        // Two null slots to begin with, so only items 5 and 6 are destroyed with the array, while
        // out still holds item 4.
        VX::ConstRCPtrArray<LItem> held(2, 8);
        EXPECT_EQ(held.GetCount(), 2u);
        *held.GetAt(1) = Make(5);
        held.Add(Make(6));
    }
    EXPECT_EQ(destroyed, 6);
}

TEST_F(ContainerTest, UnshareableItemIsCopiedIntoASecondHolder)
{
    RCPtr<LItem> item = Make(7);
    item->SetUnshareable(true);
    VX::RCPtrArray<LItem> items;
    // The slot gets a copy, so the caller's item keeps its single reference.
    items.Add(item);
    EXPECT_NE(items.GetAt(0)->Get(), item.Get());
    EXPECT_EQ((*items.GetAt(0))->value, 7);
    EXPECT_EQ(item->GetRefCount(), 1);
}

TEST_F(ContainerTest, IterationAndAdvanceStayWithinTheArray)
{
    VX::ArrayBuffer<int> empty;
    EXPECT_EQ(empty.GetFirstPtr(), nullptr);
    EXPECT_EQ(empty.Begin().position, nullptr);
    EXPECT_EQ(empty.REnd().position, nullptr);

    VX::Array<int> values;
    for (int i = 1; i <= 3; ++i)
        values.Add(i);
    std::vector<int> backwards;
    for (auto at = values.RBegin(); at != values.REnd(); ++at)
        backwards.push_back(*at);
    EXPECT_EQ(backwards, (std::vector<int>{3, 2, 1}));
    // Advance stops at the ends: ten steps forward from the first of three lands on the end, and
    // ten back from the last lands just before the first.
    EXPECT_EQ(values.Advance(values.GetFirstPtr(), 10), values.GetEndPtr());
    EXPECT_EQ(values.Advance(values.GetLastPtr(), -10), values.GetBeforeFirstPtr());
    EXPECT_EQ(values.Advance(values.GetFirstPtr(), 1), values.GetAt(1));
    EXPECT_EQ(values.GetMaxCount(), 2147483647u);
}

TEST_F(ContainerTest, AppendAndAssignCopyOnceEvenFromThemselves)
{
    VX::ArrayBuffer<int, 4, 4> buffer;
    buffer.Add(1);
    buffer.Add(2);
    VX::ArrayBuffer<int, 4, 4> none;
    EXPECT_EQ(buffer.Append(none), 2);
    // Source and target are the same, so the number to copy must be fixed before the array grows:
    // 2 becomes 4.
    EXPECT_EQ(buffer.Append(buffer), 4);
    EXPECT_EQ(buffer.Assign(buffer), 4);
    std::vector<int> got(buffer.GetData(), buffer.GetData() + buffer.GetCount());
    EXPECT_EQ(got, (std::vector<int>{1, 2, 1, 2}));

    VX::RCPtrArray<LItem> items;
    items.Add(Make(1));
    items.AppendArray(items);
    EXPECT_EQ(Values(items), (std::vector<int>{1, 1}));
    // The handle is copied, not the object: two slots hold one item with two references.
    EXPECT_EQ(items.GetAt(0)->Get(), items.GetAt(1)->Get());
    EXPECT_EQ((*items.GetAt(0))->GetRefCount(), 2);

    VX::Array<std::string> words;
    words.Add("a");
    VX::Array<std::string> copy;
    copy.Assign(words);
    EXPECT_TRUE(copy == words);
    // Inserted elements are default constructed, here two empty strings.
    EXPECT_EQ(words.InsertItems(1, 2), 3);
    EXPECT_EQ(*words.GetAt(2), "");
}

TEST_F(ContainerTest, BufferArrayZeroesNewElementsExceptThroughSetCapacity)
{
    VX::ArrayBuffer<uint16_t, 8, 8> buffer;
    buffer.SetCount(3);
    *buffer.GetAt(0) = 1;
    *buffer.GetAt(2) = 3;
    // The 0 and the 3 move from indexes 1 and 2 to 3 and 4. Index 2 held the 3 before, so the
    // opened gap has to be cleared to read as zero.
    EXPECT_EQ(buffer.InsertItems(1, 2), 5);
    std::vector<uint16_t> got(buffer.GetData(), buffer.GetData() + buffer.GetCount());
    EXPECT_EQ(got, (std::vector<uint16_t>{1, 0, 0, 0, 3}));
    EXPECT_EQ(buffer.RemoveItems(1, 3), 2);
    EXPECT_EQ(buffer.SetCapacity(4), 4);
    EXPECT_EQ(*buffer.GetAt(1), 3);
}

TEST_F(ContainerTest, QueueKeepsOrderWhileItsRingGrows)
{
    // Declared before the queue, which is given its address, so the lock is destroyed after it.
    VX::Mutex lock;
    VX::RCPtrQueue<LItem> queue(&lock, 0); // no slots: the ring starts at 2 and grows one by one
    EXPECT_THROW(queue.Dequeue(), std::runtime_error);
    std::vector<int> got;
    int next = 0;
    // Wrap the ring before it fills, so that growth opens a slot in its middle.
    for (int round = 0; round < 5; ++round)
    {
        // The rounds add 3, 4, 5, 6 and 7 items, 25 in all, and take out two each, so 15 stay for
        // the drain below.
        for (int i = 0; i < 3 + round; ++i)
            queue.Enqueue(Make(next++));
        for (int i = 0; i < 2; ++i)
            got.push_back(queue.Dequeue()->value);
    }
    EXPECT_EQ(queue.GetCount(), static_cast<uint32_t>(next - 10));
    while (queue.GetCount())
        got.push_back(queue.Dequeue()->value);
    std::vector<int> expected(next);
    for (int i = 0; i < next; ++i)
        expected[i] = i;
    EXPECT_EQ(got, expected);
    EXPECT_EQ(destroyed, next); // a dequeued slot keeps no reference
    EXPECT_THROW(queue.Dequeue(), std::runtime_error);
}

TEST_F(ContainerTest, SortOrdersHandlesByTheirObjects)
{
    auto list = VX::LRCPtrArray<LItem>::Create(0, 0);
    for (int value : {3, 1, 2})
        list->Add(Make(value));
    VX::ArrayUtils::Sort(*list, [](const RCPtr<LItem>& a, const RCPtr<LItem>& b) { return a->value < b->value; });
    EXPECT_EQ(Values(*list), (std::vector<int>{1, 2, 3}));
    // Sorting moves the handles about and leaves no extra reference behind.
    EXPECT_EQ((*list->GetAt(0))->GetRefCount(), 1);
    // 4 is more than the three items present, so the call raises instead of reading past the end.
    EXPECT_THROW(VX::ArrayUtils::Sort(*list, 4, [](const RCPtr<LItem>&, const RCPtr<LItem>&) { return false; }),
                 std::out_of_range);
}

// An item that, as it goes, records its value and what the array holding it holds then.
class LWatchingItem : public virtual VX::LRefCountedObject
{
public:
    LWatchingItem(int value, const VX::RCPtrArray<LWatchingItem>& array, std::vector<std::vector<int>>& seen)
        : value(value), mArray(array), mSeen(seen)
    {
    }
    // Runs while the array is still inside the call that removes this item, so walking the array
    // here needs its slots already closed up and its count lowered.
    ~LWatchingItem() override
    {
        std::vector<int> now{value};
        for (const auto& handle : mArray)
            now.push_back(handle ? handle->value : -1);
        mSeen.push_back(now);
    }

    int value;

private:
    // Held by reference, so the array and the record have to outlive the item.
    const VX::RCPtrArray<LWatchingItem>& mArray;
    std::vector<std::vector<int>>& mSeen;
};

TEST_F(ContainerTest, ARunRemovedIsReleasedFirstToLastFromTheClosedUpArray)
{
    for (const auto& [index, count] : {std::pair{1u, 3u}, std::pair{0u, 5u}, std::pair{4u, 1u}})
    {
        // Declared outside the array's scope, since the items left over write to it when the array
        // goes.
        std::vector<std::vector<int>> seen;
        {
            VX::RCPtrArray<LWatchingItem> items;
            for (int value = 0; value < 5; ++value)
                items.Add(RCPtr<LWatchingItem>(new LWatchingItem(value, items, seen)));
            EXPECT_EQ(items.RemoveItems(index, count), int32_t(5 - count));
            std::vector<std::vector<int>> expected;
            std::vector<int> left;
            for (int value = 0; value < 5; ++value)
                if (value < int(index) || value >= int(index + count))
                    left.push_back(value);
            // For index 1 and count 3, left is {0, 4}, so the records are {1, 0, 4}, {2, 0, 4} and
            // {3, 0, 4}: item 1 already finds 2 and 3 gone from the array.
            for (int value = int(index); value < int(index + count); ++value)
            {
                expected.push_back({value});
                expected.back().insert(expected.back().end(), left.begin(), left.end());
            }
            EXPECT_EQ(seen, expected) << index << "+" << count;
            seen.clear();
        }
    }
}
}
