// The list box's selection and input: clicks that select once, keys that move the current item,
// string searches that wrap, deselecting, right clicks, and a click on a partly shown row that
// scrolls it into view with the pointer kept on the item.
#include "Platform/Gui/Cursors.h"
#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/ControlBase/KeyParam.h"
#include "ZIZizuzorir/ObjectBase/Wrapper.h"
#include "tests/ZIZizuzorir/Controls/ListScene.h"
#include "tests/support/Gui/ControlInput.h"

namespace
{
using namespace ListTests;
using namespace TestSupport::Gui;
using Names = std::vector<std::string>;

// These are the platform's virtual key codes. Key hands them straight to OnKeyDown, so the key
// tests depend on neither the focus nor posted messages.
constexpr uint8_t kUp = 0x26, kDown = 0x28, kReturn = 0x0D;

// Every test starts with the same four items in a list 50 pixels high with rows of 20: two whole
// rows and a strip of 10 pixels of a third. The tests act on the list directly or through posted
// input, then compare its state with what the listener heard. TakeNames also empties that record,
// so each step can be checked by itself.
class ListBoxSelectionTest : public ListScene
{
protected:
    void SetUp() override
    {
        // The scene has to be set up first, since the list is shown in its window and heard by its
        // listener. Listening starts after the filling, and a failed assertion here keeps the test
        // body from running.
        ListScene::SetUp();
        list = ShowList(DescribeList(u"list", {10, 10, 200, 50}, 20));
        ASSERT_TRUE(list);
        Fill(list, {u"a", u"B", u"c", u"b"});
        listener->Listen(list, {u"NID_SELECTION_CHANGE", u"NID_ITEM_ACTIVATED", u"NID_ITEM_RIGHT_CLICK"});
    }
    int32_t Key(uint8_t virtualKey)
    {
        return list->OnKeyDown(RCPtr<LKeyParam>(new LKeyParam(KeyCode(virtualKey, true, false, 0))));
    }

    RCPtr<LListBox> list;
};

TEST_F(ListBoxSelectionTest, ClickingTheSelectedItemAgainReportsNothing)
{
    ControlInput input(window->m_hWnd, top, InputRoute::Posted);
    ASSERT_TRUE(input.Click("list/ItemControl2"));
    EXPECT_EQ(listener->TakeNames(), Names{"NID_SELECTION_CHANGE"});
    EXPECT_TRUE(list->IsItemSelected(1));
    ASSERT_TRUE(input.Click("list/ItemControl2"));
    EXPECT_EQ(listener->TakeNames(), Names{});
    ASSERT_TRUE(input.Click("list/ItemControl1"));
    EXPECT_EQ(listener->TakeNames(), Names{"NID_SELECTION_CHANGE"});
    EXPECT_EQ(list->GetSelectedCount(), 1);
}

TEST_F(ListBoxSelectionTest, KeysMoveTheCurrentItemWithoutWrappingAndReturnActivatesIt)
{
    // Up without a current item is still answered with 0 but selects nothing, while Down starts at
    // the first item.
    EXPECT_EQ(Key(kUp), 0);
    EXPECT_EQ(list->GetSelectedCount(), 0) << "no current item to move from";
    EXPECT_EQ(Key(kDown), 0);
    EXPECT_TRUE(list->IsItemSelected(0));
    EXPECT_EQ(Key(kUp), 0);
    EXPECT_EQ(list->GetCaretIndex(), 0);
    // From item 0 only three of the five steps can move, to 1, 2 and 3; the last two stay at the
    // end. Items 2 and 3 then fill the two whole rows, so the top is 2.
    for (int i = 0; i < 5; ++i)
        Key(kDown);
    EXPECT_EQ(list->GetCaretIndex(), 3);
    EXPECT_EQ(list->GetTopIndex(), 2) << "the current item is scrolled into view";
    EXPECT_EQ(Key(kReturn), 0);
    // The four changes are the first Down and the three steps that moved. Keys pressed at either
    // end report nothing.
    EXPECT_EQ(listener->TakeNames(), (Names{"NID_SELECTION_CHANGE", "NID_SELECTION_CHANGE", "NID_SELECTION_CHANGE",
                                            "NID_SELECTION_CHANGE", "NID_ITEM_ACTIVATED"}));
    // With Ctrl held the list does not take the key and returns 1.
    EXPECT_EQ(list->OnKeyDown(RCPtr<LKeyParam>(new LKeyParam(KeyCode(kUp, KeyModifierFlags::kCtrl)))), 1);
}

TEST_F(ListBoxSelectionTest, KeysPassOverHiddenItems)
{
    // Only items 1 and 3 stay shown, so a step down goes from 1 straight to 3.
    list->SetItemHidden(0, true);
    list->SetItemHidden(2, true);
    Key(kDown);
    EXPECT_EQ(list->GetCaretIndex(), 1) << "the first shown item";
    Key(kDown);
    EXPECT_EQ(list->GetCaretIndex(), 3);
    Key(kUp);
    EXPECT_EQ(list->GetCaretIndex(), 1);
    Key(kUp);
    EXPECT_EQ(list->GetCaretIndex(), 1) << "nothing shown above";
    EXPECT_EQ(list->GetSelectedIndices().GetCount(), 1u);
    EXPECT_FALSE(list->IsItemSelected(0) || list->IsItemSelected(2));
}

TEST_F(ListBoxSelectionTest, ReplacingASelectedItemsRecordKeepsTheSelectedCount)
{
    list->SetSelection(1, -1, true);
    LListBox::ItemRecord record;
    record.data = LListBox::CreateTextItem(u"x");
    // The new record is not selected, so putting it in place of a selected one must also lower the
    // count to 0.
    EXPECT_EQ(list->SetItemRecord(1, record), S_OK);
    EXPECT_FALSE(list->IsItemSelected(1));
    EXPECT_EQ(list->GetSelectedCount(), 0);
    record.selection = 1;
    list->SetItemRecord(2, record);
    // Setting the selected record a second time must not count it twice.
    list->SetItemRecord(2, record);
    EXPECT_EQ(list->GetSelectedCount(), 1);
}

TEST_F(ListBoxSelectionTest, SelectStringSearchesAfterAnItemAndWrapsAround)
{
    struct Case
    {
        const char16_t* text;
        int32_t after;
        bool caseSensitive;
        int32_t selected;
    };
    // The search starts with the item following the given one. After 1, "b" is found at 3; after 3
    // it wraps past "a" and finds "B" at 1 when case is ignored. With case it passes over "B" and
    // stops at 3. A start of 7, beyond the end, still finds "B", and a text not found gives -1.
    for (Case c : {Case{u"b", 1, false, 3}, Case{u"b", 3, false, 1}, Case{u"b", -1, true, 3}, Case{u"B", 7, true, 1},
                   Case{u"x", -1, false, -1}})
    {
        int32_t before = list->GetCaretIndex();
        EXPECT_EQ(list->SelectString(c.text, c.after, c.caseSensitive), c.selected) << c.after;
        EXPECT_EQ(list->GetCaretIndex(), c.selected < 0 ? before : c.selected);
    }
}

TEST_F(ListBoxSelectionTest, DeselectingTheOnlySelectedItemLeavesNoCurrentItem)
{
    list->SetSelection(2, -1, true);
    // The report of the selection just made is dropped, so only the one from Deselect is left to
    // check.
    listener->TakeNames();
    EXPECT_EQ(list->Deselect(2), S_OK);
    EXPECT_EQ(list->GetCaretIndex(), -1);
    EXPECT_EQ(list->GetAnchorIndex(), -1);
    EXPECT_EQ(listener->TakeNames(), Names{"NID_SELECTION_CHANGE"});
    // The item is no longer selected, so there is nothing to change and nothing fails.
    EXPECT_EQ(list->Deselect(2), S_FALSE);
}

TEST_F(ListBoxSelectionTest, ARightClickReportsItsItemAndKeepsTheSelection)
{
    list->SetSelection(0, -1, true);
    listener->TakeNames();
    ControlInput input(window->m_hWnd, top, InputRoute::Posted);
    ASSERT_TRUE(input.Click("list/ItemControl2", 4));
    // A selection change is listened for as well, so a single report also shows that the click did
    // not select.
    ASSERT_EQ(listener->heard.size(), 1u);
    EXPECT_EQ(listener->heard[0].name, "NID_ITEM_RIGHT_CLICK");
    auto* index = dynamic_cast<LHolder<int>*>(listener->heard[0].payload.Get());
    ASSERT_TRUE(index);
    EXPECT_EQ(index->Value(), 1);
    EXPECT_TRUE(list->IsItemSelected(0));
    EXPECT_FALSE(list->IsItemSelected(1));
}

TEST_F(ListBoxSelectionTest, ARowsHoverIsReportedAsAConditionChangeWithItsItem)
{
    listener->Listen(list, {u"NID_ITEM_HOVER_CONDITION_CHANGE"});
    ControlInput input(window->m_hWnd, top, InputRoute::Posted);
    ASSERT_TRUE(input.Move("list/ItemControl2", {5, 6}));
    ASSERT_EQ(listener->heard.size(), 1u);
    EXPECT_EQ(listener->heard[0].name, "NID_ITEM_HOVER_CONDITION_CHANGE");
    // Whoever hears row conditions reads the item's as the same kind of parameter.
    auto* conditions = dynamic_cast<LConditionsParam*>(listener->heard[0].payload.Get());
    ASSERT_TRUE(conditions);
    // The flag is in the current conditions and not in the previous ones, which marks the moment
    // the pointer arrives.
    EXPECT_TRUE(conditions->current & kHoverOrHighlighted);
    EXPECT_FALSE(conditions->previous & kHoverOrHighlighted);
    EXPECT_EQ(conditions->ToString(), StringW::Format(u"(%g, %g)", conditions->point.x, conditions->point.y));
    // The same object is also an LItemConditionsParam, which adds the index of the item to what
    // the row reported.
    auto* item = dynamic_cast<LItemConditionsParam*>(conditions);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->itemIndex, 1);
    EXPECT_TRUE(item->pointerOverRow);
}

TEST_F(ListBoxSelectionTest, APressOnAPartlyShownRowScrollsAndKeepsThePointerOnTheItem)
{
    ControlInput input(window->m_hWnd, top, InputRoute::Posted);
    // The third row begins at 40 in a client area of 50, so 5 pixels down is inside its visible
    // strip.
    ASSERT_TRUE(input.Press("list/ItemControl3", 1, {5, 5}));
    EXPECT_TRUE(list->IsItemSelected(2));
    EXPECT_EQ(list->GetTopIndex(), 2) << "the last two items fill the two whole rows";
    // With the top at 2, item 2 is shown by the first row control. Capture and hover have to pass
    // to that control, or the release would go to a row that now shows another item.
    RCPtr<LListBoxItem> showing = list->GetItemControl(0);
    EXPECT_EQ(showing->GetText(), StringW(u"c"));
    EXPECT_EQ(window->GetRootWindow()->GetCaptureControl(), RCPtr<LControl>(showing));
    EXPECT_EQ(window->GetRootWindow()->GetHoverControl(), RCPtr<LControl>(showing));
    POINT pointer{};
    ASSERT_TRUE(GetCursorPos(&pointer));
    RectT<int32_t> client = window->GetRootWindow()->GetScreenRect();
    PointT<double> row = showing->GetWindowOrigin();
    // The pointer itself is moved: it stands at the row's new origin plus the same 5 pixels at
    // which the item was pressed.
    EXPECT_EQ(pointer.x, client.x + int32_t(row.x) + 5);
    EXPECT_EQ(pointer.y, client.y + int32_t(row.y) + 5);
    // The release is aimed at the first row, which now holds the capture, though the press was on
    // the third.
    ASSERT_TRUE(input.Release("list/ItemControl1", 1, {5, 5}));
}
}
