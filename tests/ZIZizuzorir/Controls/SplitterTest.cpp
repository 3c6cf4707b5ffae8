// A vertical splitter of the fixture skin dragged through XTest: the boundary moves with the
// pointer within what "left" (its target, at least 50 wide) and the siblings laid out after it
// allow, the target's size follows during the drag and the splitter follows the target's edge
// afterwards; shrinking the window moves the boundary back inside the bounds. The rectangles
// are read back and the colours checked on the screen. A horizontal splitter does the same up
// and down. The looks follow hover, drag, focus and whether the splitter is enabled.
#include "ZIZizuzorir/Application/NamedCursors.h"
#include "ZIZizuzorir/Controls/Splitter.h"
#include "tests/ZIZizuzorir/Controls/AuxScene.h"

namespace
{
using namespace ControlTests;
using namespace TestSupport::Gui;

constexpr int kRowY = 40;

class SplitterTest : public AuxScene
{
protected:
    void SetUp() override
    {
        AuxScene::SetUp();
        splitter = Get<LSplitterV>("splitter");
        left = Get("left");
        right = Get("right");
        ASSERT_TRUE(splitter && left && right);
    }

    // Presses on the splitter's middle and moves the pointer to the window's x.
    bool PressAndMove(int x) { return input->Press("splitter", 1, {3, kRowY}) && input->Move("", {x, kRowY}); }
    bool Drag(int x) { return PressAndMove(x) && input->Release("", 1, {x, kRowY}); }

    // The left edges of the splitter and of "right", and the width of "left".
    void ExpectBoundaryAt(double edge)
    {
        EXPECT_EQ(left->GetRect().width, edge);
        EXPECT_EQ(splitter->GetRect().x, edge);
        EXPECT_EQ(right->GetRect().x, edge + 6);
    }
    // Blue up to the edge, the white splitter, green after it up to `width`.
    void ExpectColoursSplitAt(int edge, int width = kWidth)
    {
        Image shot = Shot();
        EXPECT_TRUE(RegionIsColor(shot, {0, 0, edge, 80}, kBlue));
        EXPECT_TRUE(RegionIsColor(shot, {edge, 0, edge + 6, 80}, kWhite));
        EXPECT_TRUE(RegionIsColor(shot, {edge + 6, 0, width, 80}, kGreen));
    }
    // Gives "right" the placement on x, and the layout order.
    void PlaceRight(const LayoutPosition& position, const LayoutSize& size, int32_t order = 2)
    {
        right->GetLayout()->mLayoutOrder = order;
        right->SetPlacement(0, position, size);
    }

    RCPtr<LSplitterV> splitter;
    RCPtr<LControl> left, right;
};

TEST_F(SplitterTest, ShowsTheSizeCursorOfItsAxis)
{
    HCURSOR shown = CursorOver("splitter");
    EXPECT_EQ(shown, LoadSystemNamedCursor(UI_CURSOR_SIZE_WE));
    EXPECT_NE(shown, LoadSystemNamedCursor(UI_CURSOR_ARROW));
}

TEST_F(SplitterTest, ItsLookFollowsHoverDragFocusAndBeingEnabled)
{
    ASSERT_TRUE(input->Move("splitter"));
    EXPECT_EQ(splitter->GetLookIndex(), 1) << "the pointer over it";
    ASSERT_TRUE(input->Move("", {100, 150}));
    EXPECT_EQ(splitter->GetLookIndex(), 0);

    struct Case
    {
        const char* what;
        uint32_t conditions;
        int32_t look;
    };
    const Case cases[] = {
        {"hovered", kHover, 1},
        {"dragged, the pointer outside", kCaptured | kLeftDragging, 1},
        {"dragged, the pointer over it", kCaptured | kLeftDragging | kHover, 2},
        {"captured without a drag, the pointer over it", kCaptured | kHover, 0},
        {"focused", kHasFocus, 3},
        {"focused and hovered", kHasFocus | kHover, 4},
        {"focused, dragged, the pointer outside", kHasFocus | kCaptured | kLeftDragging, 4},
        {"focused, dragged, the pointer over it", kHasFocus | kCaptured | kLeftDragging | kHover, 5},
    };
    for (const Case& c : cases)
    {
        // The same mask before and after: no drag begins or ends.
        splitter->UpdateConditions(LConditionsParam::Create(c.conditions, c.conditions, {}));
        EXPECT_EQ(splitter->GetLookIndex(), c.look) << c.what;
    }
    top->SetEnabled(false);
    splitter->UpdateConditions(LConditionsParam::Create(kHasFocus | kHover, kHasFocus | kHover, {}));
    EXPECT_EQ(splitter->GetLookIndex(), 6) << "its parent disabled";
}

TEST_F(SplitterTest, TheTargetFollowsTheDragAndTheSplitterItsEdgeAfterwards)
{
    ASSERT_TRUE(PressAndMove(143));
    EXPECT_EQ(splitter->GetTarget(), left);
    EXPECT_EQ(left->GetRect().width, 140) << "60 to the left of where the drag began";
    EXPECT_EQ(splitter->GetRect().x, 140);
    ASSERT_TRUE(input->Release("", 1, {143, kRowY}));
    EXPECT_FALSE(splitter->GetTarget());
    ExpectBoundaryAt(140);
    LayoutPosition position;
    LayoutSize size;
    splitter->GetPlacement(0, position, size);
    EXPECT_EQ(position.reference, kPositionSibling) << "follows the target's edge again";
    EXPECT_EQ(position.referenceName, StringW(u"left"));
    ExpectColoursSplitAt(140);
}

TEST_F(SplitterTest, TheTargetsMinimumStopsTheDragAt150PixelsToTheLeft)
{
    ASSERT_TRUE(Drag(5));
    ExpectBoundaryAt(50);
    ExpectColoursSplitAt(50);
}

TEST_F(SplitterTest, ALaterSiblingAtItsMinimumStopsTheDrag)
{
    ASSERT_TRUE(Drag(313));
    ExpectBoundaryAt(254); // "right" keeps its 60
    EXPECT_EQ(right->GetRect().width, 60);
    ExpectColoursSplitAt(254);
}

TEST_F(SplitterTest, ALaterSiblingSizedToTheSplitterStopsTheDragAtItsMinimum)
{
    // "right" now spans from the panel's left edge to the splitter, at least 60 wide.
    PlaceRight({0, kPositionClient, {}, 0, 0, false}, {kSizeSibling, StringW(u"splitter"), 0, 0});
    ASSERT_EQ(right->GetRect().width, 200);
    ASSERT_TRUE(Drag(5));
    EXPECT_EQ(left->GetRect().width, 60);
    EXPECT_EQ(right->GetRect().width, 60);
}

TEST_F(SplitterTest, SiblingsThatDoNotFollowTheSplitterAddNoBound)
{
    struct Case
    {
        const char* what;
        LayoutSize size;
        int32_t order;
    };
    const Case cases[] = {
        {"sized by itself", {kSizeSelf, {}, 0, 114}, 2},
        {"laid out before the splitter", {kSizeParent, {}, 1, 0}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PlaceRight({0, kPositionSibling, StringW(u"splitter"), 1, 0, false}, c.size, c.order);
        ASSERT_TRUE(Drag(313));
        EXPECT_EQ(left->GetRect().width, 310) << "past the minimum of \"right\"";
        ASSERT_TRUE(Drag(203));
        ASSERT_EQ(left->GetRect().width, 200);
    }
}

TEST_F(SplitterTest, ShrinkingTheWindowMovesTheBoundaryBackInsideTheBounds)
{
    ResizeWindow(280, kHeight);
    ExpectBoundaryAt(200); // "right" is 74 wide, above its minimum
    ResizeWindow(240, kHeight);
    ExpectBoundaryAt(174);
    EXPECT_EQ(right->GetRect().width, 60);
    ExpectColoursSplitAt(174, 240);
}

// The horizontal splitter of "rows": "top" 100 high (at least 30), the splitter 6, "bottom" the
// remaining 94 (at least 40).
class HorizontalSplitterTest : public AuxScene
{
protected:
    HorizontalSplitterTest() : AuxScene(u"rows") {}
    void SetUp() override
    {
        AuxScene::SetUp();
        splitter = Get<LSplitterH>("splitter");
        upper = Get("top");
        lower = Get("bottom");
        ASSERT_TRUE(splitter && upper && lower);
    }

    bool PressAndMove(int y) { return input->Press("splitter", 1, {kColumnX, 3}) && input->Move("", {kColumnX, y}); }
    void ExpectBoundaryAt(int edge)
    {
        EXPECT_EQ(upper->GetRect().height, edge);
        EXPECT_EQ(splitter->GetRect().y, edge);
        EXPECT_EQ(lower->GetRect().y, edge + 6);
        Image shot = Shot();
        EXPECT_TRUE(RegionIsColor(shot, {0, 0, kWidth, edge}, kBlue));
        EXPECT_TRUE(RegionIsColor(shot, {0, edge, kWidth, edge + 6}, kWhite));
        EXPECT_TRUE(RegionIsColor(shot, {0, edge + 6, kWidth, int(top->GetRect().height)}, kGreen));
    }

    static constexpr int kColumnX = 160;
    RCPtr<LSplitterH> splitter;
    RCPtr<LControl> upper, lower;
};

TEST_F(HorizontalSplitterTest, ShowsTheUpAndDownSizeCursor)
{
    HCURSOR shown = CursorOver("splitter");
    EXPECT_EQ(shown, LoadSystemNamedCursor(UI_CURSOR_SIZE_NS));
    EXPECT_NE(shown, LoadSystemNamedCursor(UI_CURSOR_SIZE_WE));
}

TEST_F(HorizontalSplitterTest, IsDraggedUpAndDownWithinTheMinimaOfItsNeighbours)
{
    ASSERT_TRUE(PressAndMove(5));
    EXPECT_EQ(splitter->GetTarget(), upper);
    EXPECT_EQ(upper->GetRect().height, 30) << "the minimum of \"top\"";
    ASSERT_TRUE(input->Move("", {kColumnX, 195}));
    EXPECT_EQ(upper->GetRect().height, 154) << "\"bottom\" keeps its 40";
    ASSERT_TRUE(input->Move("", {kColumnX, 123}));
    ASSERT_TRUE(input->Release("", 1, {kColumnX, 123}));
    EXPECT_FALSE(splitter->GetTarget());
    ExpectBoundaryAt(120);
    LayoutPosition position;
    LayoutSize size;
    splitter->GetPlacement(1, position, size);
    EXPECT_EQ(position.reference, kPositionSibling) << "follows the target's edge again";
    EXPECT_EQ(position.referenceName, StringW(u"top"));
}

TEST_F(HorizontalSplitterTest, ShrinkingTheWindowMovesTheBoundaryUp)
{
    ResizeWindow(kWidth, 150);
    ExpectBoundaryAt(100); // "bottom" is 44 high, above its minimum
    ResizeWindow(kWidth, 130);
    ExpectBoundaryAt(84);
    EXPECT_EQ(lower->GetRect().height, 40);
}
}
