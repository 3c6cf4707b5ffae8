// The list box made from a skin: virtual rows cloned from the template and rebound as it
// scrolls, hidden items, items from the string table, removing, sorting, making an item
// visible, the item count, deferred rows, the drop-down growth and the widest item.
#include "tests/ZIZizuzorir/Controls/ListScene.h"
#include "tests/ZIZizuzorir/Controls/ScrollingParts.h"

#include <algorithm>
#include <functional>

namespace
{
using namespace ListTests;
using Texts = std::vector<std::string>;

// The tests fill a list, change its items or its offset, and then compare three views of it: the
// items, the row controls bound to them, and the top index. Numbered makes texts that tell their
// own index, so a row's text shows which item it is bound to. ScrollToRow moves the list by whole
// rows. Where rows are read after a change, messages are often pumped first, so that work left for
// the message loop is done.
class ListBoxTest : public ListScene
{
protected:
    static std::vector<std::u16string> Numbered(int count)
    {
        std::vector<std::u16string> texts;
        for (int i = 0; i < count; ++i)
            texts.push_back(StringW::Format(u"item %d", i).GetString());
        return texts;
    }
    static void ScrollToRow(const RCPtr<LListBox>& list, int row)
    {
        // The offset counts rows and not items: with item 1 hidden, row 1 stands for item 2.
        list->SetScrollOffset({0, double(row * list->GetRowHeight())});
    }
};

// A list that counts its visits to its item records: the work that filling and scrolling cost.
class CountingList : public LListBox
{
public:
    using LListBox::LListBox;
    ItemData* GetItemRecord(int32_t index) override
    {
        // The count rises before the base looks at the index, so a request for an index out of
        // range is a visit too.
        ++visits;
        return LListBox::GetItemRecord(index);
    }
    int64_t visits = 0;
};

// Filling a list and scrolling through it row by row cost work in proportion to its items: ten
// times the items, about ten times the visits to their records (not a hundred).
TEST_F(ListBoxTest, FillingAndScrollingThroughAListGrowWithItsItemsNotTheirSquare)
{
    // The list has to be created as a CountingList, so its class is registered under a name of its
    // own and the descriptor is given that name before it is shown.
    app->factory->RegisterControlCreateFunction(
        u"Test.CountingList", [](const RCPtr<LControl>& parent, const RCPtr<LControlDescriptor>& descriptor) {
            return RCPtr<LControl>(LControl::Create<CountingList>(parent, descriptor));
        });
    RCPtr<LControlDescriptor> described = DescribeList(u"list", {10, 10, 100, 100}, 20);
    described->SetClassName(StringW(u"Test.CountingList"));
    RCPtr<CountingList> list(dynamic_cast<CountingList*>(ShowList(described).Get()));
    ASSERT_TRUE(list);
    // This local name hides the scene's Fill, which is why the first entry below calls it as
    // ListScene::Fill.
    struct Fill
    {
        const char* how;
        std::function<void(int count)> fill;
    } fills[] = {
        {"SetItemTexts", [&](int count) { ListScene::Fill(list, Numbered(count)); }},
        {"InsertItem at the end",
         [&](int count) {
             // The index is the item count at that moment, so each text goes behind the last and
             // no earlier item has to move. An insertion that visited all the records already
             // there would make the total grow with the square.
             for (const std::u16string& text : Numbered(count))
                 list->InsertItem(list->GetItemCount(), LListBox::CreateTextItem(StringW(text.c_str())));
         }},
    };
    for (const Fill& f : fills)
    {
        int64_t fillVisits[2] = {}, scrollVisits[2] = {};
        for (int size = 0; size < 2; ++size)
        {
            const int count = size == 0 ? 1000 : 10000;
            // The items of the previous round are removed before the count is set to 0, so that
            // clearing them is not charged to the filling.
            list->RemoveAllItems();
            list->visits = 0;
            f.fill(count);
            fillVisits[size] = list->visits;
            ASSERT_EQ(list->GetItemCount(), count) << f.how;
            list->visits = 0;
            // The last top is count - 5, so 995 for 1000 items, where five rows of 20 fill the 100
            // pixels.
            for (int row = 0; row <= count - 5; ++row) // 5 rows show
                ScrollToRow(list, row);
            scrollVisits[size] = list->visits;
            EXPECT_EQ(list->GetTopIndex(), count - 5) << f.how;
        }
        // Work in proportion would give a factor of about 10, and the limit of 12 leaves some room
        // above it. Work growing with the square would give about 100 and fail. Both sides are
        // counts of visits, so the speed of the machine does not matter.
        EXPECT_LE(fillVisits[1], 12 * fillVisits[0]) << f.how << ": " << fillVisits[0] << " then " << fillVisits[1];
        EXPECT_LE(scrollVisits[1], 12 * scrollVisits[0])
            << f.how << ": " << scrollVisits[0] << " then " << scrollVisits[1];
    }
}

TEST_F(ListBoxTest, AThousandItemsMakeOnlyTheRowsThatFitAndScrollingRebindsThem)
{
    // Client areas of 100 and 110 pixels, rows of 20.
    ASSERT_TRUE(Show({DescribeList(u"short", {10, 10, 100, 100}, 20), DescribeList(u"tall", {150, 10, 100, 110}, 20)}));
    // 100 pixels hold exactly five rows of 20; 110 hold five and a half, so the taller list needs
    // a sixth for the part at the bottom.
    for (auto [name, rows] : {std::pair{u"short", 5}, std::pair{u"tall", 6}})
    {
        RCPtr<LListBox> list = Child<LListBox>(name);
        ASSERT_TRUE(list);
        Fill(list, Numbered(1000));
        TestSupport::Gui::PumpMessages();
        EXPECT_EQ(list->GetRowCount(), rows);
        EXPECT_EQ(RowTexts(list).front(), "item 0");
        // 995 is the furthest top, with items 995 to 999 in the five whole rows. The taller list
        // must reach it as well, although its content would already end at an offset of 19890,
        // short of 995 * 20 = 19900. The last value scrolls back up, and the number of rows stays
        // the same throughout.
        for (int top : {1, 500, 995, 10})
        {
            ScrollToRow(list, top);
            TestSupport::Gui::PumpMessages();
            EXPECT_EQ(list->GetTopIndex(), top);
            EXPECT_EQ(list->GetRowCount(), rows);
            EXPECT_EQ(RowTexts(list)[0], StringW::Format(u"item %d", top).ToNarrow().GetString());
            EXPECT_EQ(RowTexts(list)[1], StringW::Format(u"item %d", top + 1).ToNarrow().GetString());
        }
    }
}

TEST_F(ListBoxTest, AHiddenItemTakesNoRowAndAStepMovesTheTopToTheNextShownItem)
{
    RCPtr<LListBox> list = ShowList(DescribeList(u"list", {10, 10, 200, 60}, 20));
    ASSERT_TRUE(list);
    Fill(list, {u"a", u"b", u"c", u"d", u"e", u"f"});
    list->SetItemHidden(1, true);
    list->RebindRows(0);
    EXPECT_EQ(RowTexts(list), (Texts{"a", "c", "d"}));
    // Five of the six items are shown, at 20 pixels each.
    EXPECT_EQ(list->GetContentHeight(), 100);
    // One row down is an offset of 20, which belongs to "c", so the top goes from 0 to 2 and never
    // rests on the hidden item.
    ScrollToRow(list, 1);
    EXPECT_EQ(list->GetTopIndex(), 2);
    EXPECT_EQ(RowTexts(list), (Texts{"c", "d", "e"}));
}

TEST_F(ListBoxTest, HidingTheTopItemBindsTheRowsToTheItemsAfterIt)
{
    RCPtr<LListBox> list = ShowList(DescribeList(u"list", {10, 10, 200, 60}, 20));
    ASSERT_TRUE(list);
    Fill(list, {u"a", u"b", u"c", u"d", u"e"});
    // The list already stands at the new top's offset: nothing scrolls.
    EXPECT_EQ(list->SetItemHidden(0, true), S_OK);
    EXPECT_EQ(list->GetTopIndex(), 1);
    EXPECT_EQ(RowTexts(list), (Texts{"b", "c", "d"}));
    // The lookups in both directions have to follow the new binding: the first row now stands for
    // item 1 and the third for item 3.
    EXPECT_EQ(list->GetRowItemIndex(list->GetItemControl(0)), 1);
    EXPECT_EQ(list->FindItemIndex(list->GetItemControl(2).Get()), 3);
}

TEST_F(ListBoxTest, ItemsFromTheStringTableFillTheGapsAndSkipIdsThatCannotSizeAList)
{
    struct Case
    {
        std::map<std::u16string, std::u16string> strings;
        Texts items;
    };
    // The number behind the dot is the item's index. A missing 1 becomes an empty item, while -1
    // and 2000000000 are skipped, so neither sets the size of the list. The id ending in "x" lands
    // at index 0, and ids with another prefix add nothing.
    const Case cases[] = {
        {{{u"ITEM.0", u"a"}, {u"ITEM.2", u"c"}}, {"a", "", "c"}},
        {{{u"ITEM.0", u"a"}, {u"ITEM.-1", u"minus"}, {u"ITEM.1", u"b"}}, {"a", "b"}},
        {{{u"ITEM.0", u"a"}, {u"ITEM.2000000000", u"huge"}}, {"a"}},
        {{{u"ITEM.x", u"not a number"}, {u"OTHER.1", u"other"}}, {"not a number"}},
    };
    std::vector<RCPtr<LControlDescriptor>> lists;
    for (const Case& c : cases)
    {
        // The name ends in one digit taken from the number of lists so far, which holds for up to
        // ten. The lists stand at 10, 80, 150 and 220, each 60 wide, so they do not overlap.
        std::u16string name = u"list" + std::u16string(1, char16_t(u'0' + lists.size()));
        lists.push_back(DescribeList(name.c_str(), {10 + 70.0 * lists.size(), 10, 60, 100}));
        SetStrings(lists.back(), c.strings);
    }
    ASSERT_TRUE(Show(lists));
    for (size_t i = 0; i < lists.size(); ++i)
    {
        RCPtr<LListBox> list = Child<LListBox>(lists[i]->GetControlName().GetString());
        ASSERT_TRUE(list);
        EXPECT_EQ(ItemTexts(list), cases[i].items) << i;
    }
}

TEST_F(ListBoxTest, RemovingAnItemShiftsOrDropsTheCaretAndTheAnchor)
{
    RCPtr<LListBox> list = ShowList(DescribeList(u"list", {10, 10, 200, 100}));
    ASSERT_TRUE(list);
    Fill(list, Numbered(8));
    // The anchor is 3 and the caret 5. Removing item 1, which lies before both, moves them to 2
    // and 4.
    list->SetSelection(3, 5, true);
    EXPECT_EQ(list->RemoveItemAt(1), 7);
    EXPECT_EQ(list->GetAnchorIndex(), 2);
    EXPECT_EQ(list->GetCaretIndex(), 4);
    EXPECT_EQ(list->RemoveItemAt(3), 6); // between the anchor and the caret
    // Item 3 lay inside the range from 2 to 4. Both ends are dropped to -1 instead of being
    // shifted.
    EXPECT_EQ(list->GetAnchorIndex(), -1);
    EXPECT_EQ(list->GetCaretIndex(), -1);
    // Six items are left, so 6 is the first index out of range.
    EXPECT_EQ(list->RemoveItemAt(6), E_INVALIDARG);
}

TEST_F(ListBoxTest, SortingIgnoresCaseAndKeepsTheCaretOnItsItem)
{
    RCPtr<LListBox> list = ShowList(DescribeList(u"list", {10, 10, 200, 100}));
    ASSERT_TRUE(list);
    Fill(list, {u"b", u"A", u"c"});
    list->SetSelection(0, -1, true);
    EXPECT_TRUE(list->SortItems());
    // By character code "A" would come before "b" in any case; what the sort must also do is carry
    // the caret and the selection along with "b" from 0 to 1.
    EXPECT_EQ(ItemTexts(list), (Texts{"A", "b", "c"}));
    EXPECT_EQ(RowTexts(list).size(), 5u);
    EXPECT_EQ(RowTexts(list)[1], "b");
    EXPECT_EQ(list->GetCaretIndex(), 1);
    EXPECT_TRUE(list->IsItemSelected(1));
    // A range that starts and ends at the same index is refused.
    EXPECT_EQ(list->SortItemRange(2, 2), E_INVALIDARG);
}

TEST_F(ListBoxTest, EnsureVisibleOfTheLastItemMakesItTheLastFullRow)
{
    RCPtr<LListBox> list = ShowList(DescribeList(u"list", {10, 10, 200, 90}, 20));
    ASSERT_TRUE(list);
    Fill(list, Numbered(10));
    // 90 pixels hold four and a half rows, and the half one does not count as fully visible.
    EXPECT_EQ(list->GetFullyVisibleRowCount(), 4);
    EXPECT_EQ(list->EnsureVisible(9), S_OK);
    // Item 9 becomes the last of four whole rows, so the top is 9 - 3 = 6. An item above the top,
    // like 2 below, becomes the top row itself.
    EXPECT_EQ(list->GetTopIndex(), 6);
    EXPECT_EQ(list->EnsureVisible(7), S_OK); // already shown
    EXPECT_EQ(list->GetTopIndex(), 6);
    EXPECT_EQ(list->EnsureVisible(2), S_OK);
    EXPECT_EQ(list->GetTopIndex(), 2);
    EXPECT_EQ(list->EnsureVisible(10), E_INVALIDARG);
}

TEST_F(ListBoxTest, SetItemCountRemovesFromTheEndAndAddsEmptyItems)
{
    RCPtr<LListBox> list = ShowList(DescribeList(u"list", {10, 10, 200, 100}));
    ASSERT_TRUE(list);
    Fill(list, {u"a", u"b", u"c", u"d", u"e"});
    EXPECT_EQ(list->SetItemCount(3), 3);
    EXPECT_EQ(ItemTexts(list), (Texts{"a", "b", "c"}));
    EXPECT_EQ(list->SetItemCount(4), 4);
    EXPECT_EQ(ItemTexts(list), (Texts{"a", "b", "c", ""}));
    // An added item has a record but no object behind it: GetItem gives null and its text is
    // empty. Its row looks just like the fifth one, which has no item at all.
    EXPECT_FALSE(list->GetItem(3));
    EXPECT_EQ(RowTexts(list), (Texts{"a", "b", "c", "", ""}));
    EXPECT_FALSE(list->GetItemControl(3)->IsEnabled(false)) << "an empty item";
    EXPECT_FALSE(list->GetItemControl(4)->IsEnabled(false)) << "no item";
}

TEST_F(ListBoxTest, IndexesOutOfRangeAreRefusedAndNothingChanges)
{
    RCPtr<LListBox> list = ShowList(DescribeList(u"list", {10, 10, 200, 100}));
    ASSERT_TRUE(list);
    Fill(list, {u"a", u"b"});
    // An insertion may go to any index from 0 to the count, so with two items 3 is refused and 2
    // adds at the end. Reading a record stops one earlier, and there 2 gives null.
    EXPECT_EQ(list->InsertItem(3, LListBox::CreateTextItem(u"x")), E_INVALIDARG);
    EXPECT_EQ(list->InsertItem(-1, LListBox::CreateTextItem(u"x")), E_INVALIDARG);
    EXPECT_EQ(list->GetItemRecord(2), nullptr);
    EXPECT_EQ(list->GetItemRecord(-1), nullptr);
    EXPECT_EQ(list->InsertItem(2, LListBox::CreateTextItem(u"c")), 2);
    EXPECT_EQ(ItemTexts(list), (Texts{"a", "b", "c"}));
}

TEST_F(ListBoxTest, RowsWithoutHeightStopTheFilling)
{
    RCPtr<LControlDescriptor> descriptor =
        ScrollingTests::DescribeAs(u"Framework.ListBox", u"list", {10, 10, 200, 100});
    // Rows of height 0 would never fill the client area, so making rows until it is full would not
    // end. At most one row may be made for the twenty items, and GetRowHeight still gives a height
    // above 0.
    RCPtr<LControlDescriptor> row =
        ScrollingTests::DescribeAs(u"Framework.ListBoxItem", u"templateItem", {0, 0, 50, 0});
    AddChild(descriptor, row); // no look, no text, no height
    RCPtr<LListBox> list = ShowList(descriptor);
    ASSERT_TRUE(list);
    Fill(list, Numbered(20));
    TestSupport::Gui::PumpMessages();
    EXPECT_EQ(list->GetRowHeight(), 14) << "a row design without height";
    EXPECT_LE(list->GetRowCount(), 1);
}

TEST_F(ListBoxTest, ItemsSetWhileTheListIsHiddenReachTheRows)
{
    RCPtr<LListBox> list = ShowList(DescribeList(u"list", {10, 10, 200, 100}));
    ASSERT_TRUE(list);
    Fill(list, {u"a", u"b"});
    list->SetVisible(false);
    // This filling happens while the list is hidden and replaces the two earlier items. The rows
    // are read only after the list is visible again, when they must show the new texts and not "a"
    // and "b".
    Fill(list, {u"x", u"y", u"z"});
    list->SetVisible(true);
    TestSupport::Gui::PumpMessages();
    EXPECT_EQ(RowTexts(list), (Texts{"x", "y", "z", "", ""}));
}

TEST_F(ListBoxTest, InDropDownModeTheListGrowsARowPerItemUpToItsRootsHeight)
{
    RCPtr<LListBox> list = ShowList(DescribeList(u"list", {10, 10, 200, 20}, 20), {320, 100});
    ASSERT_TRUE(list);
    list->SetDropDownMode(true);
    std::vector<double> heights;
    for (int i = 0; i < 7; ++i)
    {
        list->InsertItem(i, LListBox::CreateTextItem(u"row"));
        TestSupport::Gui::PumpMessages();
        heights.push_back(list->GetRect().height);
    }
    // Each item adds a row of 20 until the height of 100 given for the root is reached with the
    // fifth. The sixth and seventh items no longer change it.
    EXPECT_EQ(heights, (std::vector<double>{20, 40, 60, 80, 100, 100, 100}));
}

TEST_F(ListBoxTest, TheExtentOfAFixedWidthListIsItsWidestItem)
{
    RCPtr<LControlDescriptor> descriptor =
        ScrollingTests::DescribeAs(u"Framework.ListBox", u"list", {10, 10, 100, 100});
    RCPtr<LControlDescriptor> row = DescribeRowTemplate(20);
    // The size is reset before the absolute 40 is set, so that nothing of the template's earlier
    // width remains in it.
    row->mLayout->mAxes[0].size = LayoutSize{}; // a width of its own
    row->mLayout->mAxes[0].size.absOffset = 40;
    AddChild(descriptor, row);
    RCPtr<LListBox> list = ShowList(descriptor);
    ASSERT_TRUE(list);
    Fill(list, {u"a"});
    int32_t narrow = list->GetWidestItemWidth();
    list->InsertItem(1, LListBox::CreateTextItem(u"a much longer item"));
    int32_t wide = list->GetWidestItemWidth();
    // The margin of 50 shows that the longer text is measured, without tying the test to the exact
    // width of a font.
    EXPECT_GT(wide, narrow + 50);
    EXPECT_EQ(list->GetClientExtent().x, wide);
    TestSupport::Gui::PumpMessages();
    EXPECT_EQ(list->GetItemControl(0)->GetRect().width, wide) << "every row as wide as the widest";
    list->RemoveItemAt(1);
    // Removing the widest item has to bring the width back down, so a maximum that only ever grows
    // would not do.
    EXPECT_EQ(list->GetWidestItemWidth(), narrow);
}
}
