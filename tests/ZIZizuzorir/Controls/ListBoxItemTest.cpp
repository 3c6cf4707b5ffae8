// The list box's rows made from a skin: the look of each record and state, the press and drag
// looks under posted input, rebinding an equal record, editing an item in place through a text
// box (Return, Escape, Tab) or a combo box holding the item's choices, and the list's "LIST_ITEM_" parameters given to a numeric editor.
#include "Platform/Gui/VirtualKeys.h"
#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/Controls/NumericUpDown.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "ZIZizuzorir/ObjectBase/StringableArray.h"
#include "ZIZizuzorir/ObjectBase/Wrapper.h"
#include "ZIZizuzorir/ObjectBase/WrapperStringable.h"
#include "tests/ZIZizuzorir/Controls/ListScene.h"
#include "tests/ZIZizuzorir/Controls/ScrollingParts.h"
#include "tests/support/Gui/ControlInput.h"

namespace
{
using namespace ListTests;
using namespace TestSupport::Gui;
using Names = std::vector<std::string>;

// Each test shows a list built from descriptors, fills it, drives it through its own methods or
// through posted input, and then reads the row controls back. ShowEditableList supplies the rows
// for the editing tests; the window and the listener come from ListScene. Rows are asked for by
// row number and items by index, and the two agree here only because these lists are neither
// scrolled nor given hidden items.
class ListBoxItemTest : public ListScene
{
protected:
    // A list whose rows edit their items through the editor described.
    RCPtr<LListBox> ShowEditableList(const RCPtr<LControlDescriptor>& editor,
                                     const std::map<std::u16string, std::u16string>& params = {})
    {
        RCPtr<LControlDescriptor> list = ScrollingTests::DescribeAs(u"Framework.ListBox", u"list", {10, 10, 200, 100});
        SetLooks(list, {SolidLook(kListColor)});
        SetParams(list, params);
        RCPtr<LControlDescriptor> row = DescribeRowTemplate(20, u"Framework.EditableListBoxItem");
        // The editor goes into the row template and the template into the list before anything is
        // shown, because the rows are made from the finished description.
        AddChild(row, editor);
        AddChild(list, row);
        return ShowList(list);
    }
};

TEST_F(ListBoxItemTest, EachRecordAndStateShowsItsLook)
{
    RCPtr<LListBox> list = ShowList(DescribeList(u"list", {10, 10, 200, 100}));
    ASSERT_TRUE(list);
    Fill(list, {u"a", u"b", u"c", u"d"});
    list->SetSelection(0, -1, true);
    list->SetItemSeparator(1, true);
    list->SetItemAltLook(2, true);
    list->SetItemAltLook(3, true);
    list->SetItemSelection(3, 1);
    struct Case
    {
        int row;
        int look;
        bool enabled;
        const char* text;
    };
    // Row 1 is a separator, so it is disabled and reads as empty although its item holds "b". Rows
    // 2 and 3 both have the alternative look, and selecting item 3 turns its 3 into 10. Row 4 lies
    // past the four items: the control exists, but it is disabled, empty and has look 6, not the
    // separator's 13.
    for (Case c : {Case{0, 7, true, "a"}, Case{1, 13, false, ""}, Case{2, 3, true, "c"}, Case{3, 10, true, "d"},
                   Case{4, 6, false, ""}})
    {
        RCPtr<LListBoxItem> row = list->GetItemControl(c.row);
        EXPECT_EQ(row->GetLookIndex(), c.look) << c.row;
        EXPECT_EQ(row->IsEnabled(false), c.enabled) << c.row;
        EXPECT_EQ(row->GetText(), StringW(c.text)) << c.row;
    }
    // The result is 0 when the item exists and 1 for index 9, which is past the end. The hover
    // takes the alternative look of row 2 from 3 to 4.
    EXPECT_EQ(list->SetItemChildHover(2, true), 0);
    EXPECT_EQ(list->GetItemControl(2)->GetLookIndex(), 4);
    EXPECT_EQ(list->SetItemChildHover(9, true), 1);
    RCPtr<LListBoxItem> row = list->GetItemControl(0);
    EXPECT_EQ(row->GetLookName(0), StringW(u"LB_ITEM_UNSELECTED"));
    EXPECT_EQ(row->GetLookName(13), StringW(u"LB_ITEM_SELECTED_DISABLED"));
    // An index without a name gives a text that carries the number instead of failing.
    EXPECT_EQ(row->GetLookName(14), StringW(u"Undefined Look Index 14:"));
    // A row shows the text of its item, so setting a text on the row itself is refused.
    EXPECT_EQ(row->SetText(u"x"), E_FAIL);
}

TEST_F(ListBoxItemTest, APressKeepsThePlainLookUntilThePointerMovesAPixel)
{
    RCPtr<LListBox> list = ShowList(DescribeList(u"list", {10, 10, 200, 100}));
    ASSERT_TRUE(list);
    Fill(list, {u"a", u"b"});
    ControlInput input(window->m_hWnd, top, InputRoute::Posted);
    // The pointer is placed at (5, 5) before the press at the same point, so the press brings no
    // movement with it. The single pixel to (6, 5) is then what turns look 7 into the drag look 9,
    // and the release leaves 8.
    ASSERT_TRUE(input.Move("list/ItemControl2", {5, 5}));
    ASSERT_TRUE(input.Press("list/ItemControl2", 1, {5, 5}));
    RCPtr<LListBoxItem> row = list->GetItemControl(1);
    EXPECT_EQ(row->GetLookIndex(), 7) << "selected by the press, not yet dragged";
    ASSERT_TRUE(input.Move("list/ItemControl2", {6, 5}));
    EXPECT_EQ(row->GetLookIndex(), 9);
    ASSERT_TRUE(input.Release("list/ItemControl2", 1, {6, 5}));
    EXPECT_EQ(row->GetLookIndex(), 8);
}

TEST_F(ListBoxItemTest, AnEqualRecordIsNotBoundAgainAndDrawsNothing)
{
    RCPtr<LListBox> list = ShowList(DescribeList(u"list", {10, 10, 200, 100}));
    ASSERT_TRUE(list);
    Fill(list, {u"a"});
    PumpMessages();
    RCPtr<LListBoxItem> row = list->GetItemControl(0);
    RectList dirty;
    // The first call takes away what the filling left dirty. Without it the check below would see
    // that region and not the effect of SetItemData.
    window->GetRootWindow()->TakeDirtyRegion(dirty);
    EXPECT_EQ(row->SetItemData(row->GetRecord(), true), S_FALSE);
    window->GetRootWindow()->TakeDirtyRegion(dirty);
    EXPECT_TRUE(dirty.IsEmpty());
    // This is a copy of the bound record with one field changed, which is enough for S_OK and a
    // redraw.
    LListBox::ItemData other = row->GetRecord();
    other.selection = 1;
    EXPECT_EQ(row->SetItemData(other, true), S_OK);
    window->GetRootWindow()->TakeDirtyRegion(dirty);
    EXPECT_FALSE(dirty.IsEmpty());
}

TEST_F(ListBoxItemTest, ATextEditedInPlaceAndReturnReplaceTheItemOnce)
{
    RCPtr<LListBox> list = ShowEditableList(DescribeTextBox(u"editable", {0, 0, 150, 20}));
    ASSERT_TRUE(list);
    Fill(list, {u"first", u"second"});
    EXPECT_TRUE(list->AreItemsEditable());
    listener->Listen(list, {u"NID_ITEM_EDITED"});
    RCPtr<LListBoxItem> row = list->GetItemControl(1);
    // The cast gives null if the row's editor is of another type, and the assertion then stops the
    // test before the pointer is used.
    RCPtr<LTextBox> editor(dynamic_cast<LTextBox*>(row->GetEditor().Get()));
    ASSERT_TRUE(editor);
    // The focus went to the rows as they came; it leaves this one for the first.
    ASSERT_EQ(list->GetItemControl(0)->SetFocus(true), S_OK);
    // The editor already holds the item's text while it is hidden; gaining the focus only has to
    // show it.
    EXPECT_FALSE(editor->IsDisplayed(0));
    EXPECT_EQ(editor->GetText(), StringW(u"second"));

    ASSERT_EQ(row->SetFocus(true), S_OK);
    EXPECT_TRUE(editor->IsDisplayed(0));
    ASSERT_TRUE(editor->SetFocus(true) >= 0);
    // The range from 0 to -1 covers the whole text, so the typed "2nd" replaces "second" instead
    // of being added to it.
    editor->SelectRange(0, -1);
    ControlInput input(window->m_hWnd, top, InputRoute::Posted);
    ASSERT_TRUE(input.Type("2nd"));
    ASSERT_TRUE(input.Key(VK_RETURN, true));
    ASSERT_TRUE(input.Key(VK_RETURN, false));
    // Return both stores the text and gives the focus back to the row, yet the edit must be heard
    // once. The payload carries the index of the item, here 1.
    ASSERT_EQ(listener->heard.size(), 1u);
    auto* index = dynamic_cast<LHolder<int>*>(listener->heard[0].payload.Get());
    ASSERT_TRUE(index);
    EXPECT_EQ(index->Value(), 1);
    EXPECT_EQ(list->GetItemText(1), StringW(u"2nd"));
    EXPECT_EQ(row->GetText(), StringW(u"2nd"));
    EXPECT_FALSE(editor->IsDisplayed(0)) << "Return ends the editing";
    EXPECT_TRUE(row->HasFocus());
}

TEST_F(ListBoxItemTest, AComboBoxRowLoadsTheChoicesOnFocusAndAChoiceChangesOnlyTheItemsText)
{
    RCPtr<LListBox> list = ShowEditableList(DescribeCombo(u"editable", {0, 0, 150, 20}));
    ASSERT_TRUE(list);
    Fill(list, {u"other"});
    StringArrayT rates;
    for (const char16_t* rate : {u"44100", u"48000", u"96000"})
        rates.Add(StringW(rate));
    RCPtr<LTaggableArray> choices = MakeStringableArray(rates);
    // The tag holds the current choice, and that is what the row and the list give as the item's
    // text.
    choices->SetTag(RCPtr<LRefCountedObject>(LWrapperStringable::Create(u"48000")));
    ASSERT_EQ(list->InsertItem(1, RCPtr<LTaggableObject>(choices)), 1);
    RCPtr<LListBoxItem> row = list->GetItemControl(1);
    RCPtr<LComboBox> combo(dynamic_cast<LComboBox*>(row->GetEditor().Get()));
    ASSERT_TRUE(combo && combo->GetListBox());
    EXPECT_EQ(row->GetText(), StringW(u"48000"));
    ASSERT_EQ(list->GetItemControl(0)->SetFocus(true), S_OK);
    EXPECT_EQ(combo->GetListBox()->GetItemCount(), 0) << "the choices wait for the row's focus";

    ASSERT_EQ(row->SetFocus(true), S_OK);
    EXPECT_EQ(ItemTexts(combo->GetListBox()), (std::vector<std::string>{"44100", "48000", "96000"}));
    listener->Listen(list, {u"NID_ITEM_EDITED"});
    // Choosing another text reports one edit and leaves the same array in the list with its three
    // elements. Only the item's text goes from "48000" to "96000".
    EXPECT_EQ(combo->SetText(u"96000"), S_OK);
    ASSERT_EQ(listener->heard.size(), 1u);
    EXPECT_EQ(listener->heard[0].name, "NID_ITEM_EDITED");
    auto* index = dynamic_cast<LHolder<int>*>(listener->heard[0].payload.Get());
    ASSERT_TRUE(index);
    EXPECT_EQ(index->Value(), 1);
    EXPECT_EQ(list->GetItem(1).Get(), choices.Get()) << "the item keeps its choices";
    EXPECT_EQ(choices->GetCount(), 3u);
    EXPECT_EQ(list->GetItemText(1), StringW(u"96000"));
    EXPECT_EQ(row->GetText(), StringW(u"96000"));
}

TEST_F(ListBoxItemTest, EscapeAndTabEndTheEditing)
{
    RCPtr<LListBox> list = ShowEditableList(DescribeTextBox(u"editable", {0, 0, 150, 20}));
    ASSERT_TRUE(list);
    Fill(list, {u"first", u"second"});
    ControlInput input(window->m_hWnd, top, InputRoute::Posted);
    for (int key : {VK_ESCAPE, VK_TAB})
    {
        RCPtr<LListBoxItem> row = list->GetItemControl(0);
        // The focus goes to the other row first, so row 0 gains it anew in both rounds, whatever
        // the previous key left focused.
        ASSERT_EQ(list->GetItemControl(1)->SetFocus(true), S_OK);
        ASSERT_EQ(row->SetFocus(true), S_OK);
        ASSERT_TRUE(row->GetEditor()->IsDisplayed(0)) << key;
        row->GetEditor()->SetFocus(true);
        ASSERT_TRUE(input.Key(key, true));
        ASSERT_TRUE(input.Key(key, false));
        EXPECT_FALSE(row->GetEditor()->IsDisplayed(0)) << key;
        // Nothing was typed, so ending the editing with either key must leave the item as it was.
        EXPECT_EQ(list->GetItemText(0), StringW(u"first"));
    }
}

TEST_F(ListBoxItemTest, TheListsItemParametersSetTheRangeOfEveryNumericEditor)
{
    RCPtr<LControlDescriptor> upDown =
        ScrollingTests::DescribeAs(u"Framework.NumericUpDown", u"editable", {0, 0, 150, 20});
    // The text box takes 130 of the 150 pixels; the two buttons share the other 20, each with half
    // of the height.
    AddChild(upDown, DescribeTextBox(u"textBox", {0, 0, 130, 20}));
    AddChild(upDown, ScrollingTests::DescribeAs(u"Framework.Button", u"buttonUp", {130, 0, 20, 10}));
    AddChild(upDown, ScrollingTests::DescribeAs(u"Framework.Button", u"buttonDown", {130, 10, 20, 10}));
    // The range is given to the list and not to the editor's descriptor, so an editor can have it
    // only if the list passes it on.
    RCPtr<LListBox> list = ShowEditableList(upDown, {{u"LIST_ITEM_RANGE_MIN", u"0"}, {u"LIST_ITEM_RANGE_MAX", u"10"}});
    ASSERT_TRUE(list);
    Fill(list, {u"1", u"2"});
    // Two items are shown in five rows, so the loop also covers editors in rows that have no item
    // yet.
    ASSERT_EQ(list->GetRowCount(), 5);
    for (int32_t row = 0; row < list->GetRowCount(); ++row)
    {
        auto* editor = dynamic_cast<LNumericUpDown*>(list->GetItemControl(row)->GetEditor().Get());
        ASSERT_TRUE(editor);
        // The normalized value 1 is the top of the range, so it gives 10 only where both limits
        // have arrived.
        EXPECT_DOUBLE_EQ(editor->NormalizedToValue(1), 10) << row;
    }
}
}
