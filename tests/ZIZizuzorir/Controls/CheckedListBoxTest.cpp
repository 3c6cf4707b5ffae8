// The checked list box made from a skin in a window on the test's Xvfb: check boxes toggled by
// real clicks (drawn from their images), checked silently, rebound as the list scrolls; the
// icon list of a fourth look; the checked count through removals and recounts; the check box
// size; click mode; rows that are not checked rows.
#include "tests/ZIZizuzorir/Controls/CheckedListScene.h"

#include "ZIZizuzorir/ControlBase/Look.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "tests/ZIZizuzorir/ControlBase/SkinTestSupport.h"
#include "tests/ZIZizuzorir/Controls/ScrollingParts.h"
#include "tests/support/Gui/ControlInput.h"
#include "tests/support/Gui/Image.h"

namespace
{
using namespace ListTests;
using namespace TestSupport::Gui;
using Names = std::vector<std::string>;

// The window pixels of the check box at its window rectangle equal its image's.
testing::AssertionResult DrawnFromImage(const Image& shot, PointT<int32_t> at, bool on)
{
    // x and y count from the box's corner while `at` places that corner in the window. The first
    // pixel that differs ends the search and is named in box coordinates.
    for (int y = 0; y < kBoxSize; ++y)
        for (int x = 0; x < kBoxSize; ++x)
            if (shot.At(at.x + x, at.y + y) != BoxPixel(on, x, y))
                return testing::AssertionFailure() << "pixel " << x << "," << y << " of the box";
    return testing::AssertionSuccess();
}

// The row's check box's window origin.
PointT<int32_t> BoxOrigin(const RCPtr<LButton>& box)
{
    // A control's origin can be fractional, and the screenshot is read by whole pixels, so it is
    // rounded here.
    return box->GetWindowOrigin().Round();
}

// Judges the box by its first look alone. The cast yields null for a missing look or one of
// another class, and both count as having no icon.
bool HasIcon(const RCPtr<LButton>& box)
{
    auto* look = dynamic_cast<LLook*>(box->GetLook(0).Get());
    return look && look->mBitmapPart;
}

using CheckedListBoxTest = CheckedListScene;

TEST_F(CheckedListBoxTest, AClickedCheckBoxTogglesOnceMovesTheCountAndSelectsItsItemAlone)
{
    RCPtr<LCheckedListBox> list = ShowChecked(DescribeCheckedList(u"list", {10, 10, 200, 100}));
    ASSERT_TRUE(list);
    Fill(list, {u"a", u"b", u"c", u"d"});
    // Item 0 is selected beforehand so that the click has a selection to replace. One selected
    // item afterwards, and that one item 2, shows that the old selection went.
    list->SetSelection(0, 0, true);
    PumpMessages();
    ControlInput input(window->m_hWnd, top, InputRoute::XTest);
    // The names of the row controls count from 1 and the items from 0: ItemControl3 shows item 2
    // while the list is not scrolled.
    const std::string box = "list/ItemControl3/checkBox";
    ASSERT_TRUE(input.Click(box));
    PumpMessages();
    ASSERT_EQ(listener->heard.size(), 1u);
    EXPECT_EQ(listener->heard[0].name, "NID_ITEM_CHECK_CHANGE");
    EXPECT_EQ(Heard(0).index, 2);
    EXPECT_EQ(Heard(0).value, 1.0);
    EXPECT_FALSE(Heard(0).data);
    EXPECT_EQ(list->GetCheckedCount(), 1);
    EXPECT_TRUE(list->IsItemChecked(2));
    EXPECT_EQ(list->GetSelectedCount(), 1);
    EXPECT_TRUE(list->IsItemSelected(2));
    input.Move("list/ItemControl1"); // the box's hover look is the same image; the pointer leaves
    input.Step(50);
    EXPECT_TRUE(DrawnFromImage(CaptureWindow(window->m_hWnd), BoxOrigin(BoxOf(list, 2)), true));

    // Cleared so that the second click is counted alone; with the first notification still there
    // the size would be 2.
    listener->heard.clear();
    ASSERT_TRUE(input.Click(box));
    input.Step(50);
    ASSERT_EQ(listener->heard.size(), 1u);
    // The second click takes the same item back: the value passed on is the new one, 0, and the
    // checked count returns to 0.
    EXPECT_EQ(Heard(0).value, 0.0);
    EXPECT_EQ(list->GetCheckedCount(), 0);
    EXPECT_TRUE(DrawnFromImage(CaptureWindow(window->m_hWnd), BoxOrigin(BoxOf(list, 2)), false));
}

TEST_F(CheckedListBoxTest, CheckingByProgramIsSilentAndScrollingRebindsTheBoxes)
{
    // At a height of 60 the list shows three of its six items, which makes item 4 a row that has
    // no box yet when it is checked.
    RCPtr<LCheckedListBox> list = ShowChecked(DescribeCheckedList(u"list", {10, 10, 200, 60}));
    ASSERT_TRUE(list);
    Fill(list, {u"a", u"b", u"c", u"d", u"e", u"f"});
    list->SetItemChecked(1, true);
    list->SetItemChecked(1, true); // unchanged: nothing
    list->SetItemChecked(4, true); // not shown
    list->SetItemChecked(9, true); // past the end
    // Items 1 and 4 make two. Checking item 1 again must not count twice, and index 9 is past the
    // six items and ignored.
    EXPECT_EQ(list->GetCheckedCount(), 2);
    EXPECT_EQ(BoxValues(list), (std::vector<double>{0, 1, 0}));
    // Three rows down, the boxes stand for items 3, 4 and 5. Item 4 is in the middle, so the
    // values read 0, 1, 0 as they did before with item 1; the row texts are checked first to show
    // that the rows really moved.
    list->SetScrollOffset({0, 3.0 * list->GetRowHeight()});
    PumpMessages();
    EXPECT_EQ(RowTexts(list), (std::vector<std::string>{"d", "e", "f"}));
    EXPECT_EQ(BoxValues(list), (std::vector<double>{0, 1, 0}));
    // SetItemChecked sends no notification, and neither does giving a box its new value when its
    // row is bound to another item.
    EXPECT_TRUE(listener->heard.empty());
}

TEST_F(CheckedListBoxTest, RemovingCheckedItemsLowersTheCountAndSetItemCountRecounts)
{
    RCPtr<LCheckedListBox> list = ShowChecked(DescribeCheckedList(u"list", {10, 10, 200, 100}));
    ASSERT_TRUE(list);
    Fill(list, {u"a", u"b", u"c", u"d"});
    for (int32_t i : {0, 2, 3})
        list->SetItemChecked(i, true);
    // RemoveItemAt returns the number of items left, 3. Item 2 was one of the three checked ones,
    // so the checked count drops from 3 to 2.
    EXPECT_EQ(list->RemoveItemAt(2), 3);
    EXPECT_EQ(list->GetCheckedCount(), 2);
    // Cutting the list to one item keeps item 0, which is checked. The count must therefore come
    // out as 1, neither the 2 from before nor 0.
    EXPECT_EQ(list->SetItemCount(1), 1);
    EXPECT_EQ(list->GetCheckedCount(), 1);
    list->RemoveAllItems();
    EXPECT_EQ(list->GetCheckedCount(), 0);
    // The list is empty now, so index 0 is out of range: the queries answer false and null, and
    // setting an icon fails.
    EXPECT_FALSE(list->IsItemChecked(0));
    EXPECT_EQ(list->SetItemIcon(0, nullptr), E_FAIL);
    EXPECT_FALSE(list->GetItemIcon(0));
}

TEST_F(CheckedListBoxTest, ARowPastTheLastItemHasAHiddenBoxWithoutIcon)
{
    RCPtr<LCheckedListBox> list = ShowChecked(DescribeCheckedList(u"list", {10, 10, 200, 100}));
    ASSERT_TRUE(list);
    Fill(list, {u"a", u"b"});
    RCPtr<LBitmap> icon = LBitmap::CreateFilledBitmap({4, 4}, ColorRGBA::FromARGB(0xFF00FF00u));
    // Item 1 gets an icon while its row still has an item, so that there is something to take away
    // when the item goes.
    ASSERT_EQ(list->SetItemIcon(1, icon), S_OK);
    EXPECT_EQ(list->GetItemIcon(1), icon);
    EXPECT_TRUE(HasIcon(BoxOf(list, 1)));
    EXPECT_TRUE(BoxOf(list, 1)->IsDisplayed(0));
    list->SetItemCount(1);
    // The row control has to outlive its item, as the box in the second row is looked up again
    // below. What changes is that the box is hidden and loses its icon.
    ASSERT_GE(list->GetRowCount(), 2);
    EXPECT_FALSE(BoxOf(list, 1)->IsDisplayed(0));
    EXPECT_FALSE(HasIcon(BoxOf(list, 1)));
}

// A checked list whose fourth look holds three icons as its non-client parts, docked at their
// own size: images, or gradients of that size.
RCPtr<LControlDescriptor> DescribeIconList(RectT<double> rect, bool gradients = false)
{
    RCPtr<LControlDescriptor> described = DescribeCheckedList(u"list", rect);
    std::vector<RCPtr<LDockedPart>> icons;
    for (uint32_t i = 0; i < 3; ++i)
    {
        // The blue part grows by 0x40 with each icon, 0xFF000000, 0xFF000040 and 0xFF000080, so
        // the three stay distinct and a mix-up of icons can be noticed.
        const uint32_t color = 0xFF000000u | (i * 0x40u);
        RCPtr<LVisualPartDescriptor> part;
        if (gradients)
            part = LVisualPartDescriptor::FindOrCreateColorPart(
                LColorizer::FindOrCreate(ColorRGBA::FromARGB(color), LColorizer::LinearGradient,
                                         ColorRGBA::FromARGB(0xFFFFFFFFu), 0, 0, 1, 1),
                {8, 8}, 0, 1, {});
        else
        {
            ImageRegion region;
            region.mFileName = SkinTests::WriteImage("icon" + std::to_string(i) + ".png", 8, 8,
                                                     [color](uint32_t, uint32_t) { return color; });
            region.mRect = {0, 0, 8, 8};
            part = LVisualPartDescriptor::FindOrCreateImagePart(region, 0, nullptr, 1, {});
        }
        // Both kinds of part are 8 by 8 and docked alike, so the tests with images and with
        // gradients differ in nothing but the part.
        icons.push_back(LDockedPart::FindOrCreate(part, SkinTests::Docked(1)));
    }
    RCPtr<LNonClientList> iconList = LNonClientList::FindOrCreate(SkinTests::Parts(icons));
    RCPtr<LLookDescriptor> plain = SolidLook(kListColor);
    // The position matters: the icons have to be in the fourth look, so three plain looks come
    // before it.
    SetLooks(described,
             {plain, plain, plain,
              SkinTests::LookOf(SkinTests::Client(SkinTests::ColorPart(ColorRGBA::FromARGB(kListColor), {1, 1})),
                                iconList)});
    return described;
}

TEST_F(CheckedListBoxTest, ThreeIconsOfTheFourthLookGoToTheItemsInTurnAndTheBoxesLetThePointerThrough)
{
    RCPtr<LCheckedListBox> list = ShowChecked(DescribeIconList({10, 10, 200, 100}));
    ASSERT_TRUE(list);
    Fill(list, {u"a", u"b", u"c", u"d", u"e"});
    ASSERT_EQ(list->GetIconCount(), 3u);
    // Bitmaps are compared by address: two items with the same icon hold the very same bitmap, not
    // an equal copy.
    std::vector<LBitmap*> shown;
    for (int32_t i = 0; i < 5; ++i)
        shown.push_back(list->GetItemIcon(i).Get());
    // With three icons, item i shows icon i modulo 3: item 3 starts over with icon 0 and item 4
    // takes icon 1.
    EXPECT_EQ(shown[3], shown[0]);
    EXPECT_EQ(shown[4], shown[1]);
    EXPECT_NE(shown[0], shown[1]);
    EXPECT_NE(shown[1], shown[2]);
    EXPECT_TRUE(HasIcon(BoxOf(list, 0)));
    // The call succeeds, yet GetItemIcon goes on returning the icon from the look, which takes
    // precedence over one set on the item.
    ASSERT_EQ(list->SetItemIcon(0, LBitmap::CreateFilledBitmap({4, 4}, ColorRGBA::FromARGB(0xFF00FF00u))), S_OK);
    EXPECT_EQ(list->GetItemIcon(0).Get(), shown[0]) << "the items' own icons are not shown";
    EXPECT_FALSE(BoxOf(list, 0)->ContainsPoint({2, 2}));
    ControlInput input(window->m_hWnd, top, InputRoute::Posted);
    // The click goes to the row at (4, 10) and not to the box by name. With the boxes letting the
    // pointer through, nothing is checked and no notification is sent.
    ASSERT_TRUE(input.Click("list/ItemControl1", 1, {4, 10}));
    EXPECT_TRUE(listener->heard.empty());
    EXPECT_EQ(list->GetCheckedCount(), 0);
}

TEST_F(CheckedListBoxTest, GradientIconsDockedAtTheirOwnSizeGoToTheItemsAsImagesDo)
{
    // The true flag builds the icons from colour gradients of 8 by 8 pixels in place of image
    // files.
    RCPtr<LCheckedListBox> list = ShowChecked(DescribeIconList({10, 10, 200, 100}, true));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->GetIconCount(), 3u) << "no gradient icon may be dropped: the others would go to other items";
    Fill(list, {u"a", u"b"});
    ASSERT_TRUE(list->GetItemIcon(0));
    EXPECT_NE(list->GetItemIcon(0).Get(), list->GetItemIcon(1).Get());
    EXPECT_TRUE(HasIcon(BoxOf(list, 0)));
}

TEST_F(CheckedListBoxTest, AListWithoutSizeAtInitializeStillTakesTheIcons)
{
    // As a drop-down's list the skin leaves unsized: its looks are not laid out yet.
    RCPtr<LCheckedListBox> list = ShowChecked(DescribeIconList({10, 10, 0, 0}));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetIconCount(), 3u);
    // The list gets its size only here, after the icon count was checked, so the icons cannot
    // depend on a layout. The items added next then have rows to show them in.
    ASSERT_EQ(list->SetLayoutRect({10, 10}, {200, 100}), S_OK);
    Fill(list, {u"a", u"b"});
    EXPECT_TRUE(list->GetItemIcon(0));
    EXPECT_TRUE(HasIcon(BoxOf(list, 0)));
}

TEST_F(CheckedListBoxTest, TheCheckBoxSizeIsTheFirstRowsRoundedAndSixteenWithoutRows)
{
    RCPtr<LControlDescriptor> described = DescribeCheckedList(u"list", {10, 10, 140, 100});
    // The row template is the list's first child and the box the row's first child. Their sizes
    // have to be changed before Show, which makes the controls from these descriptors.
    RCPtr<LControlDescriptor> row = *described->GetSkinDescriptor()->GetSubControls()->GetAt(0);
    RCPtr<LControlDescriptor> box = *row->GetSkinDescriptor()->GetSubControls()->GetAt(0);
    // The two sizes tell rounding from its alternatives: 15.5 and 16.4 both round to 16, while
    // cutting off would give 15 for the width and rounding up 17 for the height.
    box->mLayout->mAxes[0].size.absOffset = 15.5;
    box->mLayout->mAxes[1].size.absOffset = 16.4;
    RCPtr<LControlDescriptor> rowless =
        ScrollingTests::DescribeAs(u"Framework.CheckedListBox", u"bare", {160, 10, 140, 100});
    ASSERT_TRUE(Show({described, rowless}));
    Fill(Child<LCheckedListBox>(u"list"), {u"a"});
    // Both lists report 16 by 16, one as the measured size and the other as the fallback for a
    // list without rows, so just the result code tells them apart. Width and height start at 0 to
    // show that the failing call writes them too.
    for (auto [name, expected] : {std::pair{u"list", S_OK}, std::pair{u"bare", E_FAIL}})
    {
        RCPtr<LCheckedListBox> list = Child<LCheckedListBox>(name);
        ASSERT_TRUE(list);
        int32_t width = 0, height = 0;
        EXPECT_EQ(list->GetCheckBoxSize(width, height), expected);
        EXPECT_EQ(width, 16);
        EXPECT_EQ(height, 16);
    }
}

TEST_F(CheckedListBoxTest, WithoutToggleAClickOnABoxIsReportedAndOnlySelects)
{
    RCPtr<LCheckedListBox> list = ShowChecked(DescribeCheckedList(u"list", {10, 10, 200, 100}));
    ASSERT_TRUE(list);
    Fill(list, {u"a", u"b", u"c"});
    // With toggling off, a click on a box leaves its value at 0 and is reported under another
    // name, so it is up to the listener whether to check the item. The item is selected all the
    // same.
    list->SetCheckBoxToggle(false);
    ControlInput input(window->m_hWnd, top, InputRoute::Posted);
    ASSERT_TRUE(input.Click("list/ItemControl2/checkBox"));
    ASSERT_EQ(listener->heard.size(), 1u);
    EXPECT_EQ(listener->heard[0].name, "NID_ITEM_CHECKBOX_CLICKED");
    EXPECT_EQ(Heard(0).index, 1);
    EXPECT_EQ(Heard(0).value, 0.0);
    EXPECT_FALSE(list->IsItemChecked(1));
    EXPECT_EQ(list->GetCheckedCount(), 0);
    EXPECT_TRUE(list->IsItemSelected(1));
    // Back to toggling: the boxes are heard for their values again.
    listener->heard.clear();
    list->SetCheckBoxToggle(true);
    ASSERT_TRUE(input.Click("list/ItemControl2/checkBox"));
    // The exact list of names also shows that NID_ITEM_CHECKBOX_CLICKED is no longer sent once
    // toggling is back on.
    EXPECT_EQ(listener->TakeNames(), Names{"NID_ITEM_CHECK_CHANGE"});
    EXPECT_TRUE(list->IsItemChecked(1));
}

TEST_F(CheckedListBoxTest, RowsOfAPlainTemplateAreListRowsAndStringTableItemsGetWorkingBoxes)
{
    RCPtr<LControlDescriptor> plain =
        ScrollingTests::DescribeAs(u"Framework.CheckedListBox", u"plain", {10, 10, 140, 80});
    SetLooks(plain, {SolidLook(kListColor)});
    // These rows have no check box in their template. The checked state belongs to the item and
    // not to the row, so SetItemChecked still works while GetCheckedItemControl finds no checked
    // row.
    AddChild(plain, DescribeRowTemplate(20));
    RCPtr<LControlDescriptor> fromStrings = DescribeCheckedList(u"strings", {160, 10, 140, 80});
    // The items of this list come from its strings, ITEM.0 and ITEM.1, without a call to Fill;
    // their boxes must be connected all the same.
    SetStrings(fromStrings, {{u"ITEM.0", u"first"}, {u"ITEM.1", u"second"}});
    ASSERT_TRUE(Show({plain, fromStrings}));
    RCPtr<LCheckedListBox> list = Child<LCheckedListBox>(u"plain");
    ASSERT_TRUE(list);
    Fill(list, {u"a", u"b"});
    list->SetItemChecked(0, true);
    EXPECT_TRUE(list->IsItemChecked(0));
    EXPECT_FALSE(list->GetCheckedItemControl(0));
    EXPECT_EQ(RowTexts(list).front(), "a");

    RCPtr<LCheckedListBox> strings = Child<LCheckedListBox>(u"strings");
    ASSERT_TRUE(strings);
    // This list was put up with Show and not with ShowChecked, so the listener is attached to it
    // by hand before the click.
    listener->Listen(strings, {u"NID_ITEM_CHECK_CHANGE"});
    ASSERT_EQ(ItemTexts(strings), (std::vector<std::string>{"first", "second"}));
    ControlInput input(window->m_hWnd, top, InputRoute::Posted);
    ASSERT_TRUE(input.Click("strings/ItemControl1/checkBox"));
    EXPECT_EQ(listener->TakeNames(), Names{"NID_ITEM_CHECK_CHANGE"});
    EXPECT_TRUE(strings->IsItemChecked(0));
}

// Null data prints as nothing, which leaves two spaces before "Value" in the second text. Both
// classes use the same prefix, and the value is written with six decimals, 1.0 as 1.000000.
TEST(IndexedDataParamTest, TheTextsNameTheIndexTheDataAndTheValue)
{
    EXPECT_EQ(LIndexedDataParam(nullptr, 3).ToString(), StringW(u"LIndexedDataParam: Index = 3, Data = "));
    EXPECT_EQ(LIndexedDataWithValueParam(nullptr, 2, 1.0).ToString(),
              StringW(u"LIndexedDataParam: Index = 2, Data =  Value = 1.000000"));
}
}
