// The tree view made from a skin in a window on the test's Xvfb: items given parents, their
// depths, descendants and indented rows; a node collapsed by a real click on its expander
// hiding its rows; removing and inserting items keeping the parents; subtrees moved whole.
#include "ZIZizuzorir/ControlBase/KeyParam.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/TreeView.h"
#include "tests/ZIZizuzorir/Controls/CheckedListScene.h"
#include "tests/support/Gui/ControlInput.h"
#include "tests/support/Gui/Image.h"
#include "tests/support/Gui/ImageComparison.h"

namespace
{
using namespace ListTests;
using namespace TestSupport::Gui;
using Texts = std::vector<std::string>;
using Indexes = std::vector<int32_t>;

constexpr uint8_t kDown = 0x28;

class TreeViewTest : public CheckedListScene
{
protected:
    // A tree of rows 20 high at (10, 10), 200 by 120, holding the items.
    RCPtr<LTreeView> ShowTree(const std::vector<std::u16string>& items)
    {
        RCPtr<LTreeView> shown = ShowChecked<LTreeView>(
            DescribeCheckedList(u"tree", {10, 10, 200, 120}, 20, u"Framework.TreeView", u"Framework.TreeViewItem"));
        if (shown)
            Fill(shown, items);
        return shown;
    }
    // A (top), B (child of A), C (child of B), D (top), all expanded.
    RCPtr<LTreeView> ShowABCD()
    {
        RCPtr<LTreeView> shown = ShowTree({u"A", u"B", u"C", u"D"});
        if (!shown || shown->MoveItemToParent(1, 0) != 1 || shown->MoveItemToParent(2, 1) != 2)
            return nullptr;
        listener->heard.clear();
        return shown;
    }
    static Indexes Parents(const RCPtr<LTreeView>& tree)
    {
        Indexes parents;
        for (int32_t i = 0; i < tree->GetItemCount(); ++i)
            parents.push_back(tree->GetParentIndex(i));
        return parents;
    }
    // The texts of the rows that show an item.
    static Texts ShownTexts(const RCPtr<LTreeView>& tree)
    {
        Texts texts;
        for (const std::string& text : RowTexts(tree))
            if (!text.empty())
                texts.push_back(text);
        return texts;
    }
};

TEST_F(TreeViewTest, ParentsGiveDepthsDescendantsAndRowsIndentedByTheExpanderWidth)
{
    RCPtr<LTreeView> tree = ShowABCD();
    ASSERT_TRUE(tree);
    EXPECT_EQ(ItemTexts(tree), (Texts{"A", "B", "C", "D"}));
    std::vector<uint32_t> depths;
    Indexes descendants;
    for (int32_t i = 0; i < 4; ++i)
    {
        depths.push_back(tree->GetItemDepth(i));
        descendants.push_back(tree->GetDescendantCount(i));
    }
    EXPECT_EQ(depths, (std::vector<uint32_t>{0, 1, 2, 0}));
    EXPECT_EQ(descendants, (Indexes{2, 1, 0, 0}));
    EXPECT_EQ(Parents(tree), (Indexes{-1, 0, 1, -1}));
    EXPECT_TRUE(tree->IsAncestorOf(0, 2));
    EXPECT_FALSE(tree->IsAncestorOf(3, 2));
    EXPECT_FALSE(tree->IsAncestorOf(0, 9));
    EXPECT_EQ(tree->GetParentIndex(9), -1);
    EXPECT_EQ(tree->GetItemDepth(9), 0u);
    EXPECT_EQ(tree->GetDescendantCount(9), 0);
    EXPECT_FALSE(tree->SortItems());
    EXPECT_EQ(ShownTexts(tree), (Texts{"A", "B", "C", "D"}));
    EXPECT_TRUE(BoxOf(tree, 1)->IsEnabled(false));
    EXPECT_FALSE(BoxOf(tree, 2)->IsEnabled(false)) << "C has nothing to expand";
    const double a = tree->GetItemControl(0)->GetRect().x;
    EXPECT_EQ(tree->GetItemControl(1)->GetRect().x - a, kBoxSize);
    EXPECT_EQ(tree->GetItemControl(2)->GetRect().x - a, 2 * kBoxSize);
}

TEST_F(TreeViewTest, ANodeCollapsedByItsExpanderHidesItsRowsAndExpandsBackToItsOpenChildren)
{
    RCPtr<LTreeView> tree = ShowABCD();
    ASSERT_TRUE(tree);
    ControlInput input(window->m_hWnd, top, InputRoute::XTest);
    ASSERT_TRUE(input.Click("tree/ItemControl1/checkBox"));
    input.Move("", {300, 190});
    input.Step(50);
    EXPECT_EQ(listener->TakeNames(), Texts{"NID_ITEM_CHECK_CHANGE"});
    EXPECT_EQ(ShownTexts(tree), (Texts{"A", "D"}));
    EXPECT_TRUE(tree->IsItemSelected(0));
    EXPECT_TRUE(BoxOf(tree, 1)->IsDisplayed(0));
    EXPECT_FALSE(BoxOf(tree, 2)->IsDisplayed(0)) << "the freed rows show no expander";
    // Below the two rows left the emptied rows show their empty look, with no expander; where
    // C's indented row began the list's own colour shows.
    Image shot = CaptureWindow(window->m_hWnd);
    EXPECT_TRUE(RegionIsColor(shot, {10, 50, 10 + 2 * kBoxSize, 70}, kListColor));
    EXPECT_TRUE(RegionIsColor(shot, {10 + 2 * kBoxSize, 50, 210, 70}, RowLookColor(6)));
    EXPECT_TRUE(RegionIsColor(shot, {10, 70, 210, 90}, RowLookColor(6)));

    // B collapsed meanwhile: expanding A shows B but not C.
    tree->SetItemChecked(1, false);
    tree->UpdateDescendantVisibility(1);
    ASSERT_TRUE(input.Click("tree/ItemControl1/checkBox"));
    EXPECT_EQ(ShownTexts(tree), (Texts{"A", "B", "D"}));
    EXPECT_EQ(tree->GetCheckedCount(), 1);
}

TEST_F(TreeViewTest, DownFromACollapsedNodeGoesToItsNextSibling)
{
    RCPtr<LTreeView> tree = ShowABCD();
    ASSERT_TRUE(tree);
    tree->SetItemChecked(0, false);
    tree->UpdateDescendantVisibility(0);
    tree->SetSelection(0, -1, true);
    tree->OnKeyDown(RCPtr<LKeyParam>(new LKeyParam(KeyCode(kDown, true, false, 0))));
    EXPECT_EQ(tree->GetCaretIndex(), 3);
    EXPECT_EQ(tree->GetSelectedIndices().GetCount(), 1u);
    EXPECT_TRUE(tree->IsItemSelected(3));
}

TEST_F(TreeViewTest, RemovingAnItemTakesItsDescendantsAndTheOthersKeepTheirParents)
{
    RCPtr<LTreeView> tree = ShowABCD();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->GetCheckedCount(), 2);
    EXPECT_EQ(tree->RemoveItemAt(0), 1);
    EXPECT_EQ(ItemTexts(tree), Texts{"D"});
    EXPECT_EQ(Parents(tree), Indexes{-1});
    EXPECT_EQ(tree->GetCheckedCount(), 0) << "the expanded items went with them";

    // A, B (of A), C (of B), E (of A), D: removing B leaves E under A.
    Fill(tree, {u"A", u"B", u"C", u"E", u"D"});
    tree->MoveItemToParent(1, 0);
    tree->MoveItemToParent(2, 1);
    tree->MoveItemToParent(3, 0);
    ASSERT_EQ(Parents(tree), (Indexes{-1, 0, 1, 0, -1}));
    EXPECT_EQ(tree->RemoveItemAt(1), 3);
    EXPECT_EQ(ItemTexts(tree), (Texts{"A", "E", "D"}));
    EXPECT_EQ(Parents(tree), (Indexes{-1, 0, -1}));
    EXPECT_EQ(tree->RemoveItemRecord(7), E_INVALIDARG);
}

// The selection count, the caret and the anchor follow the whole subtree that a removal takes.
TEST_F(TreeViewTest, RemovingAnItemWithDescendantsKeepsTheSelectionCountAndCaretRight)
{
    struct Case
    {
        const char* what;
        int32_t anchor, caret; // the selection made, from the anchor to the caret
        int32_t removed;
        Indexes selected;
        int32_t expectedAnchor, expectedCaret;
    } cases[] = {
        {"B to D selected, A removed with B and C", 1, 3, 0, {0}, 0, 0},
        {"C alone selected, B removed with it", 2, 2, 1, {}, -1, -1},
        {"D alone selected, B removed before it", 3, 3, 1, {1}, 1, 1},
        {"A to C selected, D removed after them", 0, 2, 3, {0, 1, 2}, 0, 2},
    };
    RCPtr<LTreeView> tree = ShowABCD();
    ASSERT_TRUE(tree);
    for (const Case& c : cases)
    {
        tree->ClearSelection();
        Fill(tree, {u"A", u"B", u"C", u"D"});
        ASSERT_EQ(tree->MoveItemToParent(1, 0), 1);
        ASSERT_EQ(tree->MoveItemToParent(2, 1), 2);
        ASSERT_EQ(tree->SetSelection(c.anchor, c.caret, /*replace*/ true), c.anchor);
        tree->RemoveItemAt(c.removed);
        Indexes selected;
        for (uint32_t i = 0; i < tree->GetSelectedIndices().GetCount(); ++i)
            selected.push_back(int32_t(*tree->GetSelectedIndices().GetAt(i)));
        EXPECT_EQ(selected, c.selected) << c.what;
        EXPECT_EQ(tree->GetSelectedCount(), int32_t(c.selected.size())) << c.what;
        EXPECT_EQ(tree->GetAnchorIndex(), c.expectedAnchor) << c.what;
        EXPECT_EQ(tree->GetCaretIndex(), c.expectedCaret) << c.what;
    }
}

TEST_F(TreeViewTest, AnItemInsertedBeforeAChildLeavesEveryParentAsItWas)
{
    RCPtr<LTreeView> tree = ShowABCD();
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->InsertItem(1, LListBox::CreateTextItem(StringW(u"N"))), 1);
    EXPECT_EQ(ItemTexts(tree), (Texts{"A", "N", "B", "C", "D"}));
    EXPECT_EQ(Parents(tree), (Indexes{-1, -1, 0, 2, -1}));
}

TEST_F(TreeViewTest, AMovedItemTakesItsSubtreeAlongAndMayGoToTheTopLevel)
{
    RCPtr<LTreeView> tree = ShowABCD();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->MoveItemToParent(1, 3), 2);
    EXPECT_EQ(ItemTexts(tree), (Texts{"A", "D", "B", "C"}));
    EXPECT_EQ(Parents(tree), (Indexes{-1, -1, 1, 2}));
    EXPECT_TRUE(tree->IsItemChecked(1)) << "the new parent is expanded";
    EXPECT_EQ(ShownTexts(tree), (Texts{"A", "D", "B", "C"}));

    EXPECT_EQ(tree->MoveItemToParent(2, -1), 2);
    EXPECT_EQ(ItemTexts(tree), (Texts{"A", "D", "B", "C"}));
    EXPECT_EQ(Parents(tree), (Indexes{-1, -1, -1, 2}));

    // Refused: into its own subtree, to itself, the first item, out of range, unchanged.
    for (auto [index, parent] : {std::pair{2, 3}, {2, 2}, {0, 1}, {9, 0}, {3, 2}})
        EXPECT_EQ(tree->MoveItemToParent(index, parent), index) << index << " to " << parent;
    EXPECT_EQ(Parents(tree), (Indexes{-1, -1, -1, 2}));
}
}
