// The list controls driven by real X input on the test's Xvfb: a combo box of sample rates
// opened by a press (its list drawn below it), chosen by dragging onto a row and releasing,
// opened above near the window's bottom, opened and closed by keys and closed by a second
// press; a thousand-item list scrolled by the wheel; a row edited by typing.
#include "Platform/Gui/VirtualKeys.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "ZIZizuzorir/ObjectBase/Wrapper.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"
#include "tests/ZIZizuzorir/Controls/ListScene.h"
#include "tests/ZIZizuzorir/Controls/ScrollingParts.h"
#include "tests/support/Gui/ControlInput.h"

#include <algorithm>

namespace
{
using namespace ListTests;
using namespace TestSupport::Gui;
using Names = std::vector<std::string>;

// The pixel expected where no list is drawn: just below an open list, and where its rows were once
// it has closed.
constexpr uint32_t kBackground = 0xFF202020u;

class ListControlsInput : public ListScene
{
protected:
    // Whether every pixel of the column x, rows top..bottom-1 (window coordinates), shows one of
    // the row looks.
    static bool ShowsRows(const Image& shot, int x, int top, int bottom)
    {
        // One pixel outside the row looks fails the whole column, so the caller must pick an x
        // that no text crosses.
        for (int y = top; y < bottom; ++y)
        {
            uint32_t pixel = shot.At(x, y);
            bool row = false;
            // The bound is the number of looks DescribeRowTemplate gives a row. Any of them will
            // do, since a row under the pointer or a selected one may show another look than its
            // neighbours: look 1 is 0xFF800480, look 13 is 0xFF803480.
            for (int look = 0; look < 14; ++look)
                row = row || pixel == RowLookColor(look);
            if (!row)
                return false;
        }
        // An empty span answers false, so a list of no height cannot pass as showing rows.
        return bottom > top;
    }
    // The list's rectangle in the window.
    static RectT<int> InWindow(const RCPtr<LControl>& control)
    {
        // Position and size come from different calls: the origin is already in window
        // coordinates, while GetRect is read for the width and height alone.
        PointT<double> origin = control->GetWindowOrigin();
        return RectT<double>{origin.x, origin.y, control->GetRect().width, control->GetRect().height}.Round();
    }
    void PressKey(ControlInput& input, int key)
    {
        // A failed ASSERT leaves this helper only and the test runs on, so the caller's next
        // expectation still has to check what the key did. The messages are pumped after the
        // release so that the effect is there on return.
        ASSERT_TRUE(input.Key(key, true));
        ASSERT_TRUE(input.Key(key, false));
        PumpMessages();
    }
};

TEST_F(ListControlsInput, ASampleRateIsChosenByDraggingIntoTheListBelowTheBox)
{
    // The box ends at y 40 and three rows of 20 make its list 60 high, which gives the numbers
    // expected below. The second box ends at 185, so a list below it would reach down to 245; it
    // has to open upwards instead, from 105 to 165.
    RCPtr<LControlDescriptor> high = DescribeCombo(u"combo", {20, 20, 120, 20}, 20);
    SetStrings(high, {{u"ITEM.0", u"44100"}, {u"ITEM.1", u"48000"}, {u"ITEM.2", u"96000"}});
    RCPtr<LControlDescriptor> low = DescribeCombo(u"low", {180, 165, 120, 20}, 20);
    SetStrings(low, {{u"ITEM.0", u"44100"}, {u"ITEM.1", u"48000"}, {u"ITEM.2", u"96000"}});
    ASSERT_TRUE(Show({high, low}));
    RCPtr<LComboBox> combo = Child<LComboBox>(u"combo");
    ASSERT_TRUE(combo);
    listener->Listen(combo, {u"NID_SELECTION_CHANGE"});
    ControlInput input(window->m_hWnd, top, InputRoute::XTest);

    // Press leaves the button down until the Release further on, which makes the moves between
    // them one drag.
    ASSERT_TRUE(input.Press("combo"));
    ASSERT_TRUE(combo->IsDropDownOpen());
    RectT<int> list = InWindow(combo->GetListBox());
    EXPECT_EQ(list.y, 40) << "right below the box";
    EXPECT_EQ(list.height, 60);
    Image open = CaptureWindow(window->m_hWnd);
    // Three pixels in from the right edge, here x 137, keeps clear of the left-aligned black text,
    // which matches no row look.
    int column = list.x + list.width - 3;
    EXPECT_TRUE(ShowsRows(open, column, list.y, list.y + list.height));
    EXPECT_EQ(open.At(column, list.y + list.height), kBackground);

    // Row controls are named from 1 while items count from 0, so ItemControl3 is item 2, "96000".
    // Passing over the second row first makes the pointer travel through the list before the
    // release.
    ASSERT_TRUE(input.Move("combo/listBox/ItemControl2"));
    ASSERT_TRUE(input.Move("combo/listBox/ItemControl3"));
    ASSERT_TRUE(input.Release("combo/listBox/ItemControl3"));
    EXPECT_FALSE(combo->IsDropDownOpen());
    EXPECT_EQ(combo->GetText(), StringW(u"96000"));
    // The whole list of names is compared, so a further report made while dragging over the second
    // row would fail here too.
    EXPECT_EQ(listener->TakeNames(), Names{"NID_SELECTION_CHANGE"});
    Image closed = CaptureWindow(window->m_hWnd);
    // Ten pixels down is the middle of what was the first row, so the closed list must have
    // uncovered the window there.
    EXPECT_EQ(closed.At(column, list.y + 10), kBackground);

    RCPtr<LComboBox> lower = Child<LComboBox>(u"low");
    ASSERT_TRUE(input.Click("low"));
    ASSERT_TRUE(lower->IsDropDownOpen());
    RectT<int> above = InWindow(lower->GetListBox());
    EXPECT_EQ(above.y + above.height, 165) << "its bottom on the box's top";
    EXPECT_TRUE(ShowsRows(CaptureWindow(window->m_hWnd), above.x + above.width - 3, above.y, 165));
    ASSERT_TRUE(input.Click("low"));
    EXPECT_FALSE(lower->IsDropDownOpen()) << "the second press closes it for good";

    // Keys go to the focused control, so the box needs the focus before VK_DOWN can open its list.
    ASSERT_EQ(combo->SetFocus(true), S_OK);
    PressKey(input, VK_DOWN);
    EXPECT_TRUE(combo->IsDropDownOpen());
    PressKey(input, VK_ESCAPE);
    EXPECT_FALSE(combo->IsDropDownOpen());
}

TEST_F(ListControlsInput, TheWheelScrollsAThousandItemsThroughTheSameRows)
{
    // A height of 100 with rows of 20 has room for five rows, the limit checked after each turn of
    // the wheel.
    RCPtr<LListBox> list = ShowList(DescribeList(u"list", {10, 10, 200, 100}, 20, /*vBar*/ true));
    ASSERT_TRUE(list);
    StringArrayT texts;
    for (int i = 0; i < 1000; ++i)
        texts.Add(StringW::Format(u"item %d", i));
    list->SetItemTexts(texts);
    PumpMessages();
    ControlInput input(window->m_hWnd, top, InputRoute::XTest);
    std::vector<int32_t> tops;
    // Negative notches move towards the end of the list. How many items a notch scrolls is left
    // open; the top index only has to grow each time.
    for (int notches : {-1, -3})
    {
        ASSERT_TRUE(input.Wheel("list", notches));
        tops.push_back(list->GetTopIndex());
        EXPECT_LE(list->GetRowCount(), 5);
        // Each row must show the item its place stands for: with top index 3, row 2 shows "item
        // 5". Rows that were reused without new texts would be caught here.
        Names rows = RowTexts(list);
        ASSERT_FALSE(rows.empty());
        for (size_t row = 0; row < rows.size(); ++row)
            EXPECT_EQ(rows[row], StringW::Format(u"item %d", tops.back() + int32_t(row)).ToNarrow().GetString());
    }
    EXPECT_GT(tops[0], 0);
    EXPECT_GT(tops[1], tops[0]);
}

TEST_F(ListControlsInput, ARowEditedByTypingReportsItsNewTextOnce)
{
    // Put together by hand because DescribeList has no way to choose the row type, and these rows
    // need the editable type with a text box named "editable".
    RCPtr<LControlDescriptor> descriptor =
        ScrollingTests::DescribeAs(u"Framework.ListBox", u"list", {10, 10, 200, 100});
    SetLooks(descriptor, {SolidLook(kListColor)});
    RCPtr<LControlDescriptor> row = DescribeRowTemplate(20, u"Framework.TextBoxEditableListBoxItem");
    AddChild(row, DescribeTextBox(u"editable", {0, 0, 150, 20}));
    AddChild(descriptor, row);
    RCPtr<LListBox> list = ShowList(descriptor);
    ASSERT_TRUE(list);
    StringArrayT texts;
    for (const char16_t* text : {u"44100", u"48000"})
        texts.Add(text);
    list->SetItemTexts(texts);
    // The focus went to the rows as they came; the first one takes it.
    list->GetItemControl(0)->SetFocus(true);
    PumpMessages();
    listener->Listen(list, {u"NID_ITEM_EDITED"});

    ControlInput input(window->m_hWnd, top, InputRoute::XTest);
    // The x of 170 lies right of the 150 wide text box but within the 200 wide list, so the click
    // is meant for the row itself.
    ASSERT_TRUE(input.Click("list/ItemControl2", 1, {170, 10}));
    auto* editor = dynamic_cast<LTextBox*>(list->GetItemControl(1)->GetEditor().Get());
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->IsDisplayed(1));
    ASSERT_TRUE(editor->HasFocus());
    // Selecting the whole text lets the typing replace it; otherwise the new digits would join the
    // old "48000".
    editor->SelectRange(0, -1);
    ASSERT_TRUE(input.Type("96000"));
    PressKey(input, VK_RETURN);
    // Must hold before heard[0] is read below. The payload is a holder of the edited item's index,
    // counted from 0, hence 1 for ItemControl2.
    ASSERT_EQ(listener->heard.size(), 1u);
    auto* index = dynamic_cast<LHolder<int>*>(listener->heard[0].payload.Get());
    ASSERT_TRUE(index);
    EXPECT_EQ(index->Value(), 1);
    EXPECT_EQ(list->GetItemText(1), StringW(u"96000"));
    EXPECT_FALSE(editor->IsDisplayed(0));
}
}
