// The checked combo box made from a skin in a window on the test's Xvfb: its second block of
// looks while an item of its list is checked, the list's check changes passed on, its own check
// box following the chosen item, the item count clearing the choice, icons from the list's
// icon list, and a skin whose list is no checked list.
#include "ZIZizuzorir/ControlBase/Look.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/CheckedComboBox.h"
#include "tests/ZIZizuzorir/ControlBase/SkinTestSupport.h"
#include "tests/ZIZizuzorir/Controls/CheckedListScene.h"
#include "tests/ZIZizuzorir/Controls/ScrollingParts.h"

namespace
{
using namespace ListTests;
using Texts = std::vector<std::string>;
using TestSupport::Gui::PumpMessages;

// A checked combo box of 14 looks at (10, 10) with its own check box, its list below it: a
// checked list of the type, or a plain list.
RCPtr<LControlDescriptor> DescribeCheckedCombo(const char16_t* listType)
{
    RCPtr<LControlDescriptor> combo =
        ScrollingTests::DescribeAs(u"Framework.CheckedComboBox", u"combo", {10, 10, 120, 20});
    // Subtracting the index gives each look a colour of its own, from 0xFFE0E0E0 for look 0 to
    // 0xFFE0E0D3 for look 13.
    std::vector<RCPtr<LLookDescriptor>> looks;
    for (uint32_t look = 0; look < 14; ++look)
        looks.push_back(SolidLook(0xFFE0E0E0u - look));
    SetLooks(combo, looks);
    // A null `listType` picks the plain list, with which GetCheckedListBox has nothing to return.
    RCPtr<LControlDescriptor> list = listType ? DescribeCheckedList(u"listBox", {0, 20, 120, 60}, 20, listType)
                                              : DescribeList(u"listBox", {0, 20, 120, 60}, 20);
    // The list starts at y 20, where the 20-pixel height of the combo box ends, so it lies wholly
    // outside its parent's rectangle; clipping is off for it.
    list->mLayout->mClip = false;
    AddChild(combo, list);
    RCPtr<LControlDescriptor> box = ScrollingTests::DescribeAs(u"Framework.Button", u"checkBox", {2, 2, 16, 16});
    SetLooks(box, {SolidLook(0xFF000000u), SolidLook(0xFF000000u)});
    AddChild(combo, box);
    return combo;
}

// Only look 0 is asked. A missing look, or one that is not an LLook, makes the cast null and
// counts as no icon; `box` itself must not be null.
bool HasIcon(const RCPtr<LButton>& box)
{
    auto* look = dynamic_cast<LLook*>(box->GetLook(0).Get());
    return look && look->mBitmapPart;
}

class CheckedComboBoxTest : public CheckedListScene
{
protected:
    // False means that the window or the combo box could not be made. A skin without a checked
    // list still returns true with `list` null and nothing filled in, so tests that use `list`
    // assert it separately.
    bool ShowCombo(const char16_t* listType = u"Framework.CheckedListBox")
    {
        if (!Show({DescribeCheckedCombo(listType)}))
            return false;
        combo = Child<LCheckedComboBox>(u"combo");
        if (!combo)
            return false;
        list = combo->GetCheckedListBox();
        listener->Listen(combo, {u"NID_ITEM_CHECK_CHANGE"});
        if (list)
            Fill(list, {u"a", u"b", u"c"});
        return true;
    }

    RCPtr<LCheckedComboBox> combo;
    RCPtr<LCheckedListBox> list;
};

TEST_F(CheckedComboBoxTest, TheFirstCheckedItemMovesTheComboToItsCheckedLooksAndEachCheckIsPassedOn)
{
    ASSERT_TRUE(ShowCombo());
    ASSERT_TRUE(list);
    ASSERT_EQ(combo->OpenDropDown(true), S_OK);
    PumpMessages();
    // The look of the opened combo box while nothing is checked lies in the first block, 0 to 6.
    // The same state with a checked item is found 7 further on, so look 2 would become look 9.
    const int32_t plain = combo->GetLookIndex();
    ASSERT_GE(plain, 0);
    ASSERT_LT(plain, 7);
    // A second listener on the list itself gives the payload to compare with, so that a copy made
    // on the way through the combo box would be noticed.
    RCPtr<Listener> fromList(new Listener);
    fromList->Listen(list, {u"NID_ITEM_CHECK_CHANGE"});
    BoxOf(list, 0)->SetValue(1.0); // as the user's click toggles it
    ASSERT_EQ(listener->heard.size(), 1u);
    ASSERT_EQ(fromList->heard.size(), 1u);
    EXPECT_EQ(listener->heard[0].payload, fromList->heard[0].payload) << "the list's payload itself";
    EXPECT_EQ(combo->GetLookIndex(), plain + 7);
    // A second checked item is passed on like the first, but the shift by 7 is not added again;
    // plain + 14 would be past the 14 looks.
    BoxOf(list, 1)->SetValue(1.0);
    EXPECT_EQ(listener->heard.size(), 2u);
    EXPECT_EQ(combo->GetLookIndex(), plain + 7);
    fromList->UnregisterAll();
}

TEST_F(CheckedComboBoxTest, TheChosenItemsStateAndIconShowOnTheComboBoxesCheckBox)
{
    ASSERT_TRUE(ShowCombo());
    ASSERT_TRUE(list);
    ASSERT_EQ(combo->OpenDropDown(true), S_OK);
    PumpMessages();
    // State and icon are set while nothing is chosen yet, so it is the choice of item 1 that has
    // to bring both to the combo box's own check box.
    list->SetItemChecked(1, true);
    ASSERT_EQ(list->SetItemIcon(1, LBitmap::CreateFilledBitmap({4, 4}, ColorRGBA::FromARGB(0xFF00FF00u))), S_OK);
    RCPtr<LButton> box = combo->GetCheckBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(combo->SetSelectedIndex(1), 1);
    EXPECT_EQ(box->GetValue(), 1.0);
    EXPECT_TRUE(HasIcon(box));
    EXPECT_EQ(combo->SetSelectedIndex(-1), -1);
    EXPECT_FALSE(HasIcon(box));
    EXPECT_EQ(box->GetValue(), 1.0) << "the value stays";
    // An item count below the choice clears it.
    combo->SetSelectedIndex(2);
    // With two items left the valid indexes are 0 and 1, which puts the choice 2 out of range.
    EXPECT_EQ(combo->SetItemCount(2), 2);
    EXPECT_EQ(combo->GetSelectedIndex(), -1);
    int32_t width = 0, height = 0;
    EXPECT_EQ(combo->GetCheckBoxSize(width, height), S_OK);
    EXPECT_EQ(width, kBoxSize);
}

TEST_F(CheckedComboBoxTest, AListWithIconsGivesTheComboBoxIconsAndABoxThePointerPassesThrough)
{
    RCPtr<LControlDescriptor> described = DescribeCheckedCombo(u"Framework.ListBoxWithIcons");
    // The list is found by name among the two children, so the order in which DescribeCheckedCombo
    // adds them does not matter.
    RCPtr<LControlDescriptor> listDescribed = *described->GetSkinDescriptor()->GetSubControls()->GetAt(0);
    if (listDescribed->GetControlName() != StringW(u"listBox"))
        listDescribed = *described->GetSkinDescriptor()->GetSubControls()->GetAt(1);
    ImageRegion region;
    region.mFileName = SkinTests::WriteImage("combo-icon.png", 8, 8, [](uint32_t, uint32_t) { return 0xFF0000FFu; });
    region.mRect = {0, 0, 8, 8};
    RCPtr<LNonClientList> icons = LNonClientList::FindOrCreate(SkinTests::Parts({LDockedPart::FindOrCreate(
        LVisualPartDescriptor::FindOrCreateImagePart(region, 0, nullptr, 1, {}), SkinTests::Docked(1))}));
    RCPtr<LLookDescriptor> plain = SolidLook(kListColor);
    // The icons go in as the non-client parts of the fourth look; the three before it are plain
    // fills.
    SetLooks(
        listDescribed,
        {plain, plain, plain,
         SkinTests::LookOf(SkinTests::Client(SkinTests::ColorPart(ColorRGBA::FromARGB(kListColor), {1, 1})), icons)});
    ASSERT_TRUE(Show({described}));
    combo = Child<LCheckedComboBox>(u"combo");
    ASSERT_TRUE(combo && combo->GetCheckedListBox());
    Fill(combo->GetCheckedListBox(), {u"a", u"b"});
    combo->SetSelectedIndex(1);
    EXPECT_TRUE(HasIcon(combo->GetCheckBox()));
    // The check box is 16 by 16, so (2, 2) is well inside it: the miss comes from the box letting
    // the pointer through, not from the point lying beside it.
    EXPECT_FALSE(combo->GetCheckBox()->ContainsPoint({2, 2}));
}

TEST_F(CheckedComboBoxTest, AComboWhoseListIsNoCheckedListStaysSafe)
{
    ASSERT_TRUE(ShowCombo(nullptr));
    EXPECT_FALSE(combo->GetCheckedListBox());
    // The items go in through GetListBox, since the checked list is null here.
    Fill(combo->GetListBox(), {u"a", u"b"});
    combo->UpdateLook();
    EXPECT_LT(combo->GetLookIndex(), 7);
    EXPECT_EQ(combo->SetSelectedIndex(1), 1);
    // The choice 1 falls outside the new count of 1, so the choice has to be handled without a
    // checked list to ask.
    combo->SetItemCount(1);
    int32_t width = 0, height = 0;
    // The call fails but still writes its fallback: `width` starts at 0, so the 16 checked next
    // must come from it.
    EXPECT_EQ(combo->GetCheckBoxSize(width, height), E_FAIL);
    EXPECT_EQ(width, 16);
}
}
