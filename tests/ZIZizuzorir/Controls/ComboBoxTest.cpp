// The drop-down control and the combo box made from a skin: presses that open and close the
// list, the focus, where the list opens, the first choice from the string table, choosing by
// index, by text and by typed text, inserting and counting items, keys, and a drag from the box
// into its list under posted input.
#include "Platform/Gui/VirtualKeys.h"
#include "ZIZizuzorir/ControlBase/KeyParam.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"
#include "tests/ZIZizuzorir/Controls/ListScene.h"
#include "tests/ZIZizuzorir/Controls/ScrollingParts.h"
#include "tests/support/Gui/ControlInput.h"

namespace
{
using namespace ListTests;
using namespace TestSupport::Gui;
using Names = std::vector<std::string>;

// The number in each key is the item's index, so 48000 is item 1. Without an initial index the
// combo box starts with item 0, 44100.
const std::map<std::u16string, std::u16string> kRates = {
    {u"ITEM.0", u"44100"}, {u"ITEM.1", u"48000"}, {u"ITEM.2", u"96000"}};

// Tests describe a combo box, show it with one of the helpers and then act on it directly or
// through posted input. The listener gathers notification names in order, and TakeNames hands them
// over and empties it, so a test can check one step at a time.
class ComboBoxTest : public ListScene
{
protected:
    // The combo box of the descriptor, shown with a text box "other" to take the focus.
    bool ShowCombo(const RCPtr<LControlDescriptor>& descriptor, PointT<int> size = {kWidth, kHeight})
    {
        if (!Show({descriptor, DescribeTextBox(u"other", {200, 10, 100, 20})}, size))
            return false;
        combo = Child<LComboBox>(descriptor->GetControlName().GetString());
        // A combo box without a list counts as a failure here, so tests that pass this point can
        // use GetListBox directly. The test of a combo box without a list calls Show itself.
        if (!combo || !combo->GetListBox())
            return false;
        listener->Listen(combo, {u"NID_SELECTION_CHANGE", u"NID_DROPDOWN_OPENING", u"NID_TEXTBOX_VALIDATED"});
        return true;
    }
    // Parameters are optional; a test gives them mainly to set the initial index.
    bool ShowRates(std::map<std::u16string, std::u16string> params = {})
    {
        RCPtr<LControlDescriptor> descriptor = DescribeCombo(u"combo", {20, 20, 120, 20});
        SetStrings(descriptor, kRates);
        SetParams(descriptor, params);
        return ShowCombo(descriptor);
    }
    std::string Text() const { return combo->GetText().ToNarrow().GetString(); }

    RCPtr<LComboBox> combo;
};

TEST_F(ComboBoxTest, TheInitialIndexChoosesAnItemOfTheStringTable)
{
    ASSERT_TRUE(ShowRates({{u"INITIAL_SELECTED_INDEX", u"1"}}));
    EXPECT_EQ(combo->GetSelectedIndex(), 1);
    EXPECT_EQ(Text(), "48000");
    // The list's own selection must agree with the combo box's index from the start, before the
    // list was ever opened.
    EXPECT_TRUE(combo->GetListBox()->IsItemSelected(1));
    EXPECT_FALSE(combo->IsDropDownOpen());
    EXPECT_EQ(combo->GetLookName(6), StringW(u"COMBO_DISABLED"));
    // Index 7 has no look of its own, so the name is a placeholder text with the index in two
    // digits.
    EXPECT_EQ(combo->GetLookName(7), StringW(u"Undefined Look Index 07:"));
}

TEST_F(ComboBoxTest, ANegativeInitialIndexChoosesNothing)
{
    // A negative index is a valid setting that leaves the box empty; it doesn't fall back to the
    // first item.
    ASSERT_TRUE(ShowRates({{u"INITIAL_SELECTED_INDEX", u"-1"}}));
    EXPECT_EQ(combo->GetSelectedIndex(), -1);
    EXPECT_EQ(Text(), "");
}

TEST_F(ComboBoxTest, NearTheWindowsBottomTheListOpensAboveWithAllItsRows)
{
    // 300 pixels above the box and 40 below it, the window's 5-pixel margins left out.
    RCPtr<LControlDescriptor> low = DescribeCombo(u"combo", {20, 305, 120, 20}, 16);
    // The box covers 305 to 325 in a window 370 high. Less the margins, 305 - 5 = 300 are free
    // above and 370 - 5 - 325 = 40 below. Ten rows of 16 need 160, which fits only above.
    ASSERT_TRUE(ShowCombo(low, {320, 370}));
    StringArrayT texts;
    for (int i = 0; i < 10; ++i)
        texts.Add(StringW::Format(u"%d", i));
    ASSERT_EQ(combo->SetItemTexts(texts), S_OK);
    ASSERT_EQ(combo->OpenDropDown(true), S_OK);
    PumpMessages();
    EXPECT_TRUE(combo->IsDropDownOpen());
    RectT<double> list = combo->GetListBox()->GetRect();
    EXPECT_EQ(list.height, 160);
    // The list's position is relative to the box: with a height of 160 its y must be -160, so the
    // sum is 0.
    EXPECT_EQ(list.y + list.height, 0) << "its bottom on the box's top";
    EXPECT_EQ(combo->GetListBox()->GetRowCount(), 10);
    EXPECT_EQ(listener->TakeNames(), Names{"NID_DROPDOWN_OPENING"});
}

TEST_F(ComboBoxTest, WithRoomBelowTheListOpensBelowAndShrinksWithItsItems)
{
    ASSERT_TRUE(ShowRates());
    ASSERT_EQ(combo->OpenDropDown(true), S_OK);
    PumpMessages();
    RectT<double> list = combo->GetListBox()->GetRect();
    // 20 is the height of the box, so the list starts at its bottom edge. Three rows of 16 make
    // the 48.
    EXPECT_EQ(list.y, 20);
    EXPECT_EQ(list.height, 48);
    // The count changes while the list is open, so the list must be laid out anew without closing:
    // two rows of 16 make 32.
    EXPECT_EQ(combo->SetItemCount(2), 2);
    PumpMessages();
    EXPECT_TRUE(combo->IsDropDownOpen());
    EXPECT_EQ(combo->GetListBox()->GetRect().height, 32) << "placed again";
}

TEST_F(ComboBoxTest, OpeningWithAnUnknownTextSelectsTheFirstItemInTheListOnly)
{
    ASSERT_TRUE(ShowRates({{u"INITIAL_SELECTED_INDEX", u"-1"}}));
    // A text that matches no item is kept in the box and leaves the index at -1.
    combo->SetText(u"22050");
    combo->OpenDropDown(true);
    // This selection is only the list's starting row. The combo box's own index and text must not
    // follow it, or opening the list would already change the choice.
    EXPECT_TRUE(combo->GetListBox()->IsItemSelected(0));
    EXPECT_EQ(combo->GetSelectedIndex(), -1);
    EXPECT_EQ(Text(), "22050");
}

TEST_F(ComboBoxTest, ChoosingByIndexAndByTextReportsEachNewChoiceOnce)
{
    ASSERT_TRUE(ShowRates());
    listener->TakeNames();
    // Index 5 is beyond the three items. The call returns -1, but the shown text is left alone and
    // nothing is reported.
    EXPECT_EQ(combo->SetSelectedIndex(5), -1);
    EXPECT_EQ(Text(), "44100") << "the text stays";
    EXPECT_EQ(listener->TakeNames(), Names{});
    EXPECT_EQ(combo->SetText(u"96000"), S_OK);
    EXPECT_EQ(combo->GetSelectedIndex(), 2);
    EXPECT_EQ(listener->TakeNames(), Names{"NID_SELECTION_CHANGE"});
    // S_FALSE says that the text was already the current one, so no notification follows.
    EXPECT_EQ(combo->SetText(u"96000"), S_FALSE);
    EXPECT_EQ(listener->TakeNames(), Names{});
    EXPECT_EQ(combo->SetSelectedIndex(2), 2);
    EXPECT_EQ(listener->TakeNames(), Names{}) << "the same choice";
}

TEST_F(ComboBoxTest, TextIsMatchedIgnoringCase)
{
    RCPtr<LControlDescriptor> descriptor = DescribeCombo(u"combo", {20, 20, 120, 20});
    SetStrings(descriptor, {{u"ITEM.0", u"Internal"}, {u"ITEM.1", u"External"}});
    ASSERT_TRUE(ShowCombo(descriptor));
    EXPECT_EQ(combo->SetText(u"external"), S_OK);
    EXPECT_EQ(combo->GetSelectedIndex(), 1);
    // The box takes the item's own spelling, not the one that was passed in.
    EXPECT_EQ(Text(), "External");
}

TEST_F(ComboBoxTest, InsertingBeforeTheChoiceMovesItsIndexSilently)
{
    ASSERT_TRUE(ShowRates({{u"INITIAL_SELECTED_INDEX", u"1"}}));
    listener->TakeNames();
    // A row put in front moves the chosen 48000 from index 1 to 2. The choice itself is the same,
    // so the text stays and no change is reported.
    EXPECT_EQ(combo->InsertItem(0, LListBox::CreateTextItem(u"32000")), 0);
    EXPECT_EQ(combo->GetSelectedIndex(), 2);
    EXPECT_EQ(Text(), "48000");
    // AddString returns the index of the new item: four items were there, at 0 to 3, so it is 4.
    // An item added behind the choice doesn't move it.
    EXPECT_EQ(combo->AddString(u"192000"), 4);
    EXPECT_EQ(combo->GetSelectedIndex(), 2);
    EXPECT_EQ(listener->TakeNames(), Names{});
    EXPECT_EQ(combo->InsertItem(0, nullptr), E_INVALIDARG);
}

TEST_F(ComboBoxTest, AnItemCountBelowTheChoiceClearsIt)
{
    ASSERT_TRUE(ShowRates());
    combo->AddString(u"192000");
    combo->SetSelectedIndex(3);
    // Item 3 is the fourth, so a count of 3 removes it and the choice with it.
    EXPECT_EQ(combo->SetItemCount(3), 3);
    EXPECT_EQ(combo->GetSelectedIndex(), -1);
    combo->SetSelectedIndex(2);
    // The limit case: index 2 is the last one that a count of 3 still allows, so the choice stays.
    EXPECT_EQ(combo->SetItemCount(3), 3);
    EXPECT_EQ(combo->GetSelectedIndex(), 2);
}

TEST_F(ComboBoxTest, DownAndReturnOpenTheListAndEscapeClosesIt)
{
    ASSERT_TRUE(ShowRates());
    ControlInput input(window->m_hWnd, top, InputRoute::Posted);
    for (int opening : {VK_DOWN, VK_RETURN})
    {
        // Each round starts with the focus on a closed combo box; the Escape of the round before
        // has left it that way, too.
        ASSERT_EQ(combo->SetFocus(true), S_OK);
        ASSERT_TRUE(input.Key(opening, true));
        ASSERT_TRUE(input.Key(opening, false));
        EXPECT_TRUE(combo->IsDropDownOpen()) << opening;
        // The open list takes the focus, so Escape is handled there. Closing must give the focus
        // back to the box, or the next key would not reach it.
        EXPECT_TRUE(combo->GetListBox()->HasFocus());
        ASSERT_TRUE(input.Key(VK_ESCAPE, true));
        ASSERT_TRUE(input.Key(VK_ESCAPE, false));
        EXPECT_FALSE(combo->IsDropDownOpen());
        EXPECT_TRUE(combo->HasFocus());
    }
}

TEST_F(ComboBoxTest, TheFirstPressOpensTheSecondClosesForGood)
{
    ASSERT_TRUE(ShowRates());
    ControlInput input(window->m_hWnd, top, InputRoute::Posted);
    ASSERT_TRUE(input.Click("combo"));
    EXPECT_TRUE(combo->IsDropDownOpen());
    EXPECT_EQ(combo->GetLookIndex(), 5) << "open, the pointer over it";
    // Neither the press nor the release of this click may open the list again that the press has
    // closed.
    ASSERT_TRUE(input.Click("combo"));
    EXPECT_FALSE(combo->IsDropDownOpen());
    ASSERT_TRUE(input.Click("combo"));
    EXPECT_TRUE(combo->IsDropDownOpen());
}

TEST_F(ComboBoxTest, MiddleAndRightPressesNeverOpenTheListButCloseIt)
{
    ASSERT_TRUE(ShowRates());
    ControlInput input(window->m_hWnd, top, InputRoute::Posted);
    // Each round tries the button on a closed list, then on an open one, and then checks that a
    // left click still works.
    for (uint32_t button : {2u, 4u})
    {
        ASSERT_TRUE(input.Click("combo", button));
        EXPECT_FALSE(combo->IsDropDownOpen()) << button;
        ASSERT_TRUE(input.Click("combo"));
        ASSERT_TRUE(combo->IsDropDownOpen());
        ASSERT_TRUE(input.Click("combo", button));
        EXPECT_FALSE(combo->IsDropDownOpen()) << button;
        ASSERT_TRUE(input.Click("combo"));
        EXPECT_TRUE(combo->IsDropDownOpen()) << "a left press after the one that closed it opens again";
        // Closes the list again, so that the next button starts from a closed one.
        ASSERT_TRUE(input.Click("combo"));
    }
}

TEST_F(ComboBoxTest, LosingTheFocusClosesTheList)
{
    ASSERT_TRUE(ShowRates());
    ASSERT_EQ(combo->OpenDropDown(true), S_OK);
    ASSERT_TRUE(combo->IsDropDownOpen());
    // The focus goes to the text box that ShowCombo places beside the combo box for this purpose.
    ASSERT_EQ(Child(u"other")->SetFocus(true), S_OK);
    EXPECT_FALSE(combo->IsDropDownOpen());
}

TEST_F(ComboBoxTest, AListShownWithoutHeightCountsAsClosed)
{
    ASSERT_TRUE(ShowRates());
    RCPtr<LListBox> list = combo->GetListBox();
    LayoutLimit minimum, maximum;
    list->GetMinMaxSize(1, minimum, maximum);
    // The minimum is lowered first, since it would otherwise keep the list from getting a height
    // of 0.
    minimum.absOffset = 0;
    list->SetMinMaxSize(1, minimum, maximum);
    LayoutPosition position;
    LayoutSize size;
    list->GetPlacement(1, position, size);
    size.absOffset = 0;
    list->SetPlacement(1, position, size);
    list->SetVisible(true);
    EXPECT_TRUE(list->GetLayout()->mVisible);
    // The layout's visible flag alone doesn't make the list open; its height counts as well.
    EXPECT_FALSE(combo->IsDropDownOpen());
}

TEST_F(ComboBoxTest, DraggingIntoTheListSelectsSilentlyAndReleasingOutsideChoosesNothing)
{
    ASSERT_TRUE(ShowRates());
    // The list's own notification is added to those of the combo box, so that their order can be
    // checked at the end.
    listener->Listen(combo->GetListBox(), {u"NID_ITEM_ACTIVATED"});
    listener->TakeNames();
    ControlInput input(window->m_hWnd, top, InputRoute::Posted);
    ASSERT_TRUE(input.Press("combo"));
    ASSERT_TRUE(combo->IsDropDownOpen());
    // The row controls are numbered from 1, so ItemControl2 is the row of index 1. The button is
    // still held from the press on the box.
    ASSERT_TRUE(input.Move("combo/listBox/ItemControl2"));
    EXPECT_TRUE(combo->GetListBox()->IsItemSelected(1));
    ASSERT_TRUE(input.Move("combo/listBox/ItemControl3"));
    EXPECT_TRUE(combo->GetListBox()->IsItemSelected(2));
    ASSERT_TRUE(input.Move("other"));
    ASSERT_TRUE(input.Release("other"));
    EXPECT_FALSE(combo->IsDropDownOpen());
    // Dragging had selected rows 1 and 2 in the list only. Released outside, the combo box keeps
    // item 0 and reports nothing beyond the opening.
    EXPECT_EQ(combo->GetSelectedIndex(), 0);
    EXPECT_EQ(listener->TakeNames(), Names{"NID_DROPDOWN_OPENING"});

    ASSERT_TRUE(input.Press("combo"));
    ASSERT_TRUE(input.Move("combo/listBox/ItemControl3"));
    ASSERT_TRUE(input.Release("combo/listBox/ItemControl3"));
    EXPECT_FALSE(combo->IsDropDownOpen());
    EXPECT_EQ(Text(), "96000");
    // Released on a row, the list reports the activated item first, and the combo box then reports
    // its new choice.
    EXPECT_EQ(listener->TakeNames(), (Names{"NID_DROPDOWN_OPENING", "NID_ITEM_ACTIVATED", "NID_SELECTION_CHANGE"}));
}

TEST_F(ComboBoxTest, TypedTextChoosesTheItemOfThatText)
{
    RCPtr<LControlDescriptor> descriptor = DescribeCombo(u"combo", {20, 20, 120, 20});
    // A child named "textBox" gives the combo box a field to type in, as HasTextBox confirms
    // below.
    AddChild(descriptor, DescribeTextBox(u"textBox", {0, 0, 100, 20}));
    SetStrings(descriptor, kRates);
    ASSERT_TRUE(ShowCombo(descriptor));
    ASSERT_TRUE(combo->HasTextBox());
    listener->TakeNames();
    RCPtr<LTextBox> box = combo->GetTextBox();
    box->SetFocus(true);
    // Selects the whole text, so that typing replaces the 44100 shown at the start and isn't added
    // to it.
    box->SelectRange(0, -1);
    ControlInput input(window->m_hWnd, top, InputRoute::Posted);
    ASSERT_TRUE(input.Type("96000"));
    ASSERT_TRUE(input.Key(VK_RETURN, true));
    ASSERT_TRUE(input.Key(VK_RETURN, false));
    EXPECT_EQ(combo->GetSelectedIndex(), 2);
    Names names = listener->TakeNames();
    // Other notifications may come in between, so only the number of selection changes and the
    // last name are checked: the choice is made before the validation is reported.
    EXPECT_EQ(std::count(names.begin(), names.end(), "NID_SELECTION_CHANGE"), 1);
    EXPECT_EQ(names.back(), "NID_TEXTBOX_VALIDATED");
    EXPECT_EQ(combo->SetReadOnly(true), S_OK);
}

// The add-typed-text flag: a typed text that matches no item becomes the last item, chosen; one
// that matches an item (in any case) chooses it; an empty text adds nothing; off, nothing is
// added.
struct TypedTextCase
{
    const char* typed;
    bool adds;
    int32_t count;    // items afterwards
    int32_t selected; // the chosen index
    // Compared only when an item is chosen; for a selected index of -1 it is not looked at.
    const char* text; // the combo box's text afterwards
};

// The list starts with the three rates. An added text makes four items and gets index 3; 48000 is
// already there, so the count stays 3 and index 1 is chosen.
const TypedTextCase kTypedTextCases[] = {
    {"22050", true, 4, 3, "22050"}, {"22050", false, 3, -1, ""}, {"48000", true, 3, 1, "48000"},
    {"", true, 3, -1, ""},          {"Q", true, 4, 3, "Q"},
};

// gtest finds this overload through the argument's namespace and uses it to name the case in its
// messages.
void PrintTo(const TypedTextCase& c, std::ostream* out)
{
    *out << "\"" << c.typed << "\", adding " << (c.adds ? "on" : "off");
}

class ComboBoxTypedText : public ComboBoxTest, public testing::WithParamInterface<TypedTextCase>
{};

TEST_P(ComboBoxTypedText, AppendsAndChoosesAnUnknownTextOnlyWithTheFlag)
{
    const TypedTextCase& c = GetParam();
    RCPtr<LControlDescriptor> descriptor = DescribeCombo(u"combo", {20, 20, 120, 20});
    AddChild(descriptor, DescribeTextBox(u"textBox", {0, 0, 100, 20}));
    SetStrings(descriptor, kRates);
    ASSERT_TRUE(ShowCombo(descriptor));
    EXPECT_FALSE(combo->AddsTypedText()) << "off by default";
    combo->SetAddsTypedText(c.adds);
    // With nothing chosen, a match or an added item is always a new choice and gives exactly one
    // notification, and -1 afterwards means that the typed text chose nothing.
    combo->SetSelectedIndex(-1);
    RCPtr<LTextBox> box = combo->GetTextBox();
    box->SetFocus(true);
    box->SetText(StringW());
    // Drops what clearing the choice and the text may have reported, so only the typed input is
    // counted.
    listener->TakeNames();
    ControlInput input(window->m_hWnd, top, InputRoute::Posted);
    // For the empty text there is nothing to type; Return alone must validate the empty box.
    if (*c.typed)
    {
        ASSERT_TRUE(input.Type(c.typed));
    }
    ASSERT_TRUE(input.Key(VK_RETURN, true));
    ASSERT_TRUE(input.Key(VK_RETURN, false));
    EXPECT_EQ(combo->GetListBox()->GetItemCount(), c.count);
    EXPECT_EQ(combo->GetSelectedIndex(), c.selected);
    Names names = listener->TakeNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "NID_SELECTION_CHANGE"), c.selected >= 0 ? 1 : 0);
    if (c.selected >= 0)
    {
        EXPECT_EQ(Text(), c.text);
        EXPECT_EQ(combo->GetListBox()->GetItemText(c.selected).ToNarrow().GetString(), std::string(c.text));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ComboBoxTypedText, testing::ValuesIn(kTypedTextCases));

TEST_F(ComboBoxTest, WithoutAListTheItemOperationsFail)
{
    RCPtr<LControlDescriptor> descriptor =
        ScrollingTests::DescribeAs(u"Framework.ComboBox", u"combo", {20, 20, 120, 20});
    // Show is called directly because ShowCombo would refuse this descriptor, which has no list.
    ASSERT_TRUE(Show({descriptor}));
    combo = Child<LComboBox>(u"combo");
    ASSERT_TRUE(combo);
    StringArrayT texts;
    texts.Add(u"a");
    EXPECT_EQ(combo->SetItemTexts(texts), E_FAIL);
    EXPECT_EQ(combo->SetItems(MakeStringableArray(texts)), E_FAIL);
    EXPECT_EQ(combo->SetItemCount(1), E_FAIL);
    EXPECT_EQ(combo->AddString(u"a"), E_FAIL);
    // With no items, index 0 is not valid, so the answer here is E_INVALIDARG, unlike the E_FAIL
    // of the calls around it. SetSelectedIndex has no error code to return and gives -1.
    EXPECT_EQ(combo->SetItemText(0, u"a"), E_INVALIDARG);
    EXPECT_EQ(combo->SetSelectedIndex(0), -1);
    EXPECT_EQ(combo->OpenDropDown(true), E_FAIL);
    EXPECT_FALSE(combo->IsDropDownOpen());
    EXPECT_EQ(combo->SetReadOnly(true), E_FAIL);
}
}
