// Controls of a small JSON skin (tests/ZIZizuzorir/Controls/ChoiceFixture) in a window on the
// test's Xvfb, driven through XTest: a tab switch that a listener refuses keeps the page shown;
// a check box drawn from the skin's image toggles on a click and moves the checked count; a tree
// node collapsed by its expander hides its rows; a combo slider's slider dragged sets its value;
// a header click sorts every column of a table, the selected row's look following.
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/CheckedListBox.h"
#include "ZIZizuzorir/Controls/ComboSlider.h"
#include "ZIZizuzorir/Controls/MultiColumnListBox.h"
#include "ZIZizuzorir/Controls/TabControl.h"
#include "ZIZizuzorir/Controls/TreeView.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"
#include "tests/ZIZizuzorir/Controls/SkinWindowScene.h"
#include "tests/support/Gui/Image.h"
#include "tests/support/Gui/ImageComparison.h"

namespace
{
using namespace ControlTests;
using namespace TestSupport::Gui;

// The scene's window spans 200 to 400 across and 150 to 250 down, so a region {0, 20, kWidth,
// kHeight} in a capture runs from y 20 to the bottom edge.
constexpr int kWidth = 200, kHeight = 100;
// Colours are ARGB and compared exactly with captured pixels, so they have to equal what the
// fixture skin draws.
constexpr uint32_t kPageA = 0xFF0000C0u, kOn = 0xFF00C000u;
constexpr uint32_t kFrame = 0xFF101010u, kOffCentre = 0xFFF0F0F0u, kOnCentre = 0xFF20A020u;
constexpr uint32_t kBack = 0xFF404040u, kRow = 0xFFE0E0E0u, kPicked = 0xFF20A0A0u;
// Row n of the tree covers y from n * 20 to (n + 1) * 20. Each level of nesting moves a row 16
// pixels to the right.
constexpr int kExpander = 16, kRowHeight = 20;

// Sets the tab to be selected back to the one being left.
class TabKeeper : public LNotificationClient
{
public:
    // The listener answers through the notification itself: it writes into the parameter object it
    // was handed, so the target index equals the one being left, and the switch then leads
    // nowhere. Parameters of another class fail the cast and are left alone.
    void ReceiveNotification(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification) override
    {
        if (auto* params = dynamic_cast<LTabBecomingUnselectedParams*>(notification->GetParameter().Get()))
            params->mToIndex = params->mFromIndex;
    }
};

class ChoiceSkinWindowTest : public SkinWindowScene
{
protected:
    // Each test shows the top-level control it drives.
    ChoiceSkinWindowTest() : SkinWindowScene({200, 150, 200 + kWidth, 150 + kHeight}, u"choices", nullptr) {}

    // The box's pixels at its window place: the frame and the centre's colour.
    testing::AssertionResult BoxShows(const RCPtr<LControl>& box, uint32_t centre)
    {
        // The place is asked for at each call, so the same box can be compared before and after a
        // click.
        const PointT<int32_t> at = box->GetWindowOrigin().Round();
        Image shot = CaptureWindow(window->m_hWnd);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                // The frame is 2 pixels wide in a box of 16, which leaves a centre of 12 by 12.
                // Pixel (1, 8) is frame, (2, 2) and (13, 13) are centre, (14, 8) is frame again.
                const bool frame = x < 2 || y < 2 || x >= 14 || y >= 14;
                if (shot.At(at.x + x, at.y + y) != (frame ? kFrame : centre))
                    return testing::AssertionFailure() << "pixel " << x << "," << y << " of the box";
            }
        return testing::AssertionSuccess();
    }

    // The texts of the list's rows that show an item.
    static std::vector<std::string> ShownTexts(const RCPtr<LListBox>& list)
    {
        // A row without an item gives an empty text and is skipped. An item whose own text is
        // empty would be skipped too, so lists read this way need texts that are not empty.
        std::vector<std::string> texts;
        for (int32_t row = 0; row < list->GetRowCount(); ++row)
            if (std::string text = list->GetItemControl(row)->GetText().ToNarrow().GetString(); !text.empty())
                texts.push_back(text);
        return texts;
    }
};

TEST_F(ChoiceSkinWindowTest, ATabSwitchRefusedByAListenerKeepsThePage)
{
    RCPtr<LTabControl> tabs = ShowTop<LTabControl>(u"tabs");
    ASSERT_TRUE(tabs);
    RCPtr<TabKeeper> keeper(new TabKeeper);
    // Registered before the click, so the listener is in place for the first switch the user asks
    // for.
    keeper->Register(tabs, u"NID_TAB_BECOMING_UNSELECTED", 0);
    ASSERT_TRUE(input->Click("buttonHolder/tabB"));
    // The pointer leaves the button for the page, so the capture below compares the buttons
    // without the pointer over one.
    input->Move("pageHolder");
    input->Step(50);
    EXPECT_EQ(tabs->GetSelectedTabName(), StringW(u"tabA"));
    EXPECT_TRUE(tabs->GetPage(StringW(u"tabA"))->IsDisplayed(1));
    EXPECT_FALSE(tabs->GetPage(StringW(u"tabB"))->IsDisplayed(0));
    Image shot = CaptureWindow(window->m_hWnd);
    // The buttons take the top 20 pixels; the page fills the rest, from y 20 to 100. Had page B
    // been drawn anywhere, a pixel there would differ.
    EXPECT_TRUE(RegionIsColor(shot, {0, 20, kWidth, kHeight}, kPageA));
    EXPECT_TRUE(RegionIsColor(shot, {0, 0, 60, 20}, kOn)) << "the kept tab's button is on again";
    keeper->UnregisterAll();
}

TEST_F(ChoiceSkinWindowTest, AClickOnACheckBoxTogglesItsImageAndMovesTheCount)
{
    RCPtr<LCheckedListBox> checks = ShowTop<LCheckedListBox>(u"checks");
    ASSERT_TRUE(checks);
    StringArrayT texts;
    for (const char16_t* text : {u"one", u"two", u"three"})
        texts.Add(StringW(text));
    checks->SetItemTexts(texts);
    PumpMessages();
    // Items count from 0 and the row controls' names from 1, so item 1, "two", is the row named
    // ItemControl2 that the click below aims at.
    RCPtr<LControl> box = checks->GetCheckedItemControl(1)->GetCheckBox();
    input->Step(50);
    // The look before the click is checked as well, so the later match shows a change and not a
    // box that was on from the start.
    EXPECT_TRUE(BoxShows(box, kOffCentre));
    ASSERT_TRUE(input->Click("ItemControl2/checkBox"));
    input->Step(50);
    EXPECT_TRUE(checks->IsItemChecked(1));
    EXPECT_EQ(checks->GetCheckedCount(), 1);
    EXPECT_TRUE(BoxShows(box, kOnCentre));
}

TEST_F(ChoiceSkinWindowTest, ATreeNodeCollapsedByItsExpanderHidesItsRows)
{
    RCPtr<LTreeView> tree = ShowTop<LTreeView>(u"tree");
    ASSERT_TRUE(tree);
    StringArrayT texts;
    for (const char16_t* text : {u"A", u"B", u"C", u"D"})
        texts.Add(StringW(text));
    tree->SetItemTexts(texts);
    // Each call returns the item's index after the move. Both items already stand right behind
    // their new parent, so the indices stay 1 and 2 and the second call can still name C and B by
    // them.
    ASSERT_EQ(tree->MoveItemToParent(1, 0), 1); // B under A
    ASSERT_EQ(tree->MoveItemToParent(2, 1), 2); // C under B
    PumpMessages();
    ASSERT_EQ(ShownTexts(tree), (std::vector<std::string>{"A", "B", "C", "D"}));
    // The expander is the row's check box part: checked means expanded, so this click on A's row
    // leaves item 0 unchecked.
    ASSERT_TRUE(input->Click("ItemControl1/checkBox"));
    input->Move("", {kWidth + 50, kHeight + 50});
    input->Step(50);
    // Collapsing A hides B and also C, which is nested one level deeper. D moves up to the second
    // row, and the third and fourth rows are left without an item.
    EXPECT_EQ(ShownTexts(tree), (std::vector<std::string>{"A", "D"}));
    EXPECT_FALSE(tree->IsItemChecked(0));
    // The freed rows show no expander; where C's indented row began the tree's own colour shows.
    Image shot = CaptureWindow(window->m_hWnd);
    // C sat two levels deep in the third row, so its content began at x 32. The strip from 0 to 32
    // at y 40 to 60 has the tree's back colour, the rest of that row the row colour. D was not
    // indented, so the fourth row has the row colour over its full width.
    EXPECT_TRUE(RegionIsColor(shot, {0, 2 * kRowHeight, 2 * kExpander, 3 * kRowHeight}, kBack));
    EXPECT_TRUE(RegionIsColor(shot, {2 * kExpander, 2 * kRowHeight, kWidth, 3 * kRowHeight}, kRow));
    EXPECT_TRUE(RegionIsColor(shot, {0, 3 * kRowHeight, kWidth, 4 * kRowHeight}, kRow));

    // B was still expanded when A was collapsed, so opening A brings back C along with B.
    ASSERT_TRUE(input->Click("ItemControl1/checkBox"));
    EXPECT_EQ(ShownTexts(tree), (std::vector<std::string>{"A", "B", "C", "D"}));
}

TEST_F(ChoiceSkinWindowTest, ADraggedSliderOfAComboSliderGivesItsValue)
{
    ASSERT_TRUE(ShowTop<LControl>(u"comboScene"));
    RCPtr<LComboSlider> combo = top->GetPart<LComboSlider>(u"combo");
    ASSERT_TRUE(combo);
    ASSERT_EQ(combo->SetValueRange(0, 200, 0), S_OK);
    ASSERT_EQ(combo->OpenDropDown(true), S_OK);
    PumpMessages();
    // The thumb is grabbed 10 pixels from its corner, and that distance is kept while it is
    // dragged.
    ASSERT_TRUE(input->Press("combo/dropDownPanel/slider/thumb", 1, {10, 10}));
    // The pointer goes to 60 by way of 40, with the button held, so the slider has to follow more
    // than one motion.
    ASSERT_TRUE(input->Move("combo/dropDownPanel/slider", {40, 20}));
    ASSERT_TRUE(input->Move("combo/dropDownPanel/slider", {60, 20}));
    ASSERT_TRUE(input->Release("combo/dropDownPanel/slider", 1, {60, 20}));
    EXPECT_DOUBLE_EQ(combo->GetValue(), 0.5); // grabbed 10 pixels in: the thumb's corner at 50
    // The value is the share of the range and the text the number within it: 0 + 0.5 * 200 = 100.
    EXPECT_EQ(combo->GetText(), StringW(u"100"));
}

TEST_F(ChoiceSkinWindowTest, AHeaderClickSortsEveryColumnAndTheSelectedRowFollowsWithItsLook)
{
    RCPtr<LMultiColumnListBox> table = ShowTop<LMultiColumnListBox>(u"table");
    ASSERT_TRUE(table);
    ASSERT_EQ(table->GetColumnCount(), 2);
    // The rows go in unsorted, and the letters differ in case: an order by character code would
    // give A, C, b, so A, b, C shows that case is ignored. The digits in the second column tell
    // which row each letter came with.
    for (const auto& row : {std::pair{u"b", u"2"}, std::pair{u"A", u"1"}, std::pair{u"C", u"3"}})
    {
        RCPtr<LTaggableArray> items = LTaggableArray::Create(0, 0);
        items->Add(LListBox::CreateTextItem(StringW(row.first)));
        items->Add(LListBox::CreateTextItem(StringW(row.second)));
        // Inserting at the current row count appends the row, and a negative result means that it
        // was not inserted.
        ASSERT_GE(table->InsertRow(table->GetRowCount(), items), 0);
    }
    // Row 0, holding "b", is selected and given the alternative look before the sort, so both have
    // to move along with it.
    table->SetSelection(0, -1, true);
    table->SetRowAltLook(0, true);
    // The texts are read from the table at each call, so the same lambda serves for both sort
    // orders.
    auto column = [&](int32_t c) {
        std::vector<std::string> texts;
        for (int32_t r = 0; r < table->GetRowCount(); ++r)
            texts.push_back(table->GetItemText(c, r).ToNarrow().GetString());
        return texts;
    };
    ASSERT_TRUE(input->Click("buttonColumnHeader1"));
    input->Move("", {kWidth + 50, kHeight + 50});
    input->Step(50);
    EXPECT_EQ(column(0), (std::vector<std::string>{"A", "b", "C"})) << "ignoring case";
    EXPECT_EQ(column(1), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(table->GetSortColumn(), 0);
    Image shot = CaptureWindow(window->m_hWnd);
    for (int c = 0; c < 2; ++c)
    {
        // Each column is 90 pixels wide under a header of 20. After the sort "b" is row 1, so y 40
        // to 60 has the picked colour in both columns, and row 0 at y 20 to 40, where "b" was
        // before, has the plain one.
        const int x = c * 90, header = 20;
        EXPECT_TRUE(RegionIsColor(shot, {x, header + kRowHeight, x + 90, header + 2 * kRowHeight}, kPicked)) << c;
        EXPECT_TRUE(RegionIsColor(shot, {x, header, x + 90, header + kRowHeight}, kRow)) << c;
    }
    // A second click on the same header reverses the order. The second column turns round with the
    // first, as whole rows are moved.
    ASSERT_TRUE(input->Click("buttonColumnHeader1"));
    EXPECT_EQ(column(0), (std::vector<std::string>{"C", "b", "A"}));
    EXPECT_EQ(column(1), (std::vector<std::string>{"3", "2", "1"}));
}
}
