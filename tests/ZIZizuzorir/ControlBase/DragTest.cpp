// Dragging of controls, driven as the mouse input drives it: a left press with a drag threshold
// of 0 starts the drag at once (the capture), every pointer move is one drag step, and the end
// of the capture ends the drag. Moving with limits and the parent's auto-scroll, resizing by
// edges, scrolling the content with its velocity, and drops on a target.
#include "Platform/Core/WaitClock.h"
#include "tests/ZIZizuzorir/ControlBase/MotionTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace ControlTest;
using VX::PointT;
using VX::RectT;

// Presses the left button on the control at its point, as a drag of the mode and flags.
void Press(MotionTree& tree, const RCPtr<MotionControl>& control, int32_t mode, int32_t flags, PointT<int32_t> at)
{
    control->dragMode = mode;
    control->dragFlags = flags;
    control->SetDragThreshold(0);
    tree.services.buttons = 1;
    ASSERT_EQ(control->BeginCapture(1, at.x, at.y), S_OK);
    ASSERT_EQ(control->GetConditions() & VX::kLeftDragging, VX::kLeftDragging);
    ASSERT_EQ(control->GetDragMode(), mode);
}

// A drag step with the pointer at a point of the parent's client area (the parent not
// scrolled), or of the window for a control of the top control.
void DragTo(const RCPtr<MotionControl>& control, PointT<double> inParent)
{
    PointT<double> scroll = control->GetParent()->GetScrollOffset();
    RectT<double> rect = control->GetRect();
    control->MoveTo(PointT<double>{inParent.x + scroll.x - rect.x, inParent.y + scroll.y - rect.y}.Round());
}

TEST(Drag, ASplitterStaysInItsParentAndScrollsItNearTheEdges)
{
    MotionTree tree;
    RCPtr<MotionControl> splitter = tree.Add(tree.top, u"splitter", {90, 0, 20, 200});
    Press(tree, splitter, 3, 1, {10, 100}); // the press point is x 100 of the parent
    struct Case
    {
        double pointer; // x in the parent
        double x;       // of the splitter afterwards
        double speed;   // of the parent's auto-scroll; 0 none
    };
    const Case cases[] = {
        {150, 140, 0},   {269, 259, 0}, {270, 260, 15}, // the band starts 30 before the edge
        {300, 290, 465}, {320, 290, 0},                 // held at the edge: no scroll
        {0, -10, -465},  {-50, -10, 0}, {40, 30, 0},    // the left edge likewise
    };
    for (const Case& test : cases)
    {
        DragTo(splitter, {test.pointer, 100});
        EXPECT_EQ(splitter->GetRect().x, test.x) << "pointer at " << test.pointer;
        EXPECT_EQ(tree.top->IsSmoothScrolling(0), test.speed != 0) << "pointer at " << test.pointer;
        if (test.speed != 0)
        {
            EXPECT_EQ(tree.top->GetSmoothScrollSpeed(0), test.speed) << "pointer at " << test.pointer;
        }
        EXPECT_FALSE(tree.top->IsSmoothScrolling(1));
    }

    // At the right edge the parent scrolls as time goes on, and the splitter keeps to the pointer.
    DragTo(splitter, {300, 100});
    tree.services.cursor = {300, 100};
    tree.Step(200);
    EXPECT_EQ(tree.top->GetScrollOffset().x, 93);
    EXPECT_EQ(splitter->GetRect().x, 383);
    EXPECT_EQ(splitter->GetWindowOrigin().x, 290);
    EXPECT_EQ(tree.top->GetSmoothScrollSpeed(0), 465);
    EXPECT_EQ(splitter->ReleaseCapture(), S_OK);
    EXPECT_FALSE(tree.top->IsSmoothScrolling(0)) << "the drag's end stops the parent";
    EXPECT_EQ(tree.top->GetIdleRequestCount(), 0);
    tree.Step(200);
    EXPECT_EQ(tree.top->GetScrollOffset().x, 93);
}

TEST(Drag, AnEdgeMovesWithThePointerAndLeavesTheControlAtLeastOneUnit)
{
    struct Case
    {
        int32_t flags;
        PointT<double> movement;
        RectT<double> rect;
    };
    const Case cases[] = {
        {0x4, {-80, 0}, {100, 20, 1, 30}},    {0x4, {30, 0}, {100, 20, 80, 30}},  {0x8, {80, 0}, {149, 20, 1, 30}},
        {0x8, {-30, 0}, {70, 20, 80, 30}},    {0x10, {0, 10}, {100, 30, 50, 20}}, {0x20, {0, -50}, {100, 20, 50, 1}},
        {0x10, {0, -40}, {100, -10, 50, 60}}, // the press point stays in the parent: 30 up at most
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << "flags " << test.flags << ", moved " << test.movement.x << ","
                                        << test.movement.y);
        MotionTree tree;
        RCPtr<MotionControl> box = tree.Add(tree.top, u"box", {100, 20, 50, 30});
        Press(tree, box, 4, test.flags, {40, 10}); // at 140, 30 of the parent
        DragTo(box, {140 + test.movement.x, 30 + test.movement.y});
        EXPECT_EQ(box->GetRect(), test.rect);
        box->ReleaseCapture();
    }
}

TEST(Drag, BeginDragAnchorsTheDragWhereItStands)
{
    MotionTree tree;
    RCPtr<MotionControl> box = tree.Add(tree.top, u"box", {100, 20, 50, 30});
    Press(tree, box, 2, 3, {10, 10});
    DragTo(box, {140, 50});
    EXPECT_EQ(box->GetRect(), (RectT<double>{130, 40, 50, 30}));
    box->BeginDrag();
    EXPECT_EQ(box->GetPressPoint(), (PointT<double>{140, 50}));
    DragTo(box, {140, 50});
    EXPECT_EQ(box->GetRect(), (RectT<double>{130, 40, 50, 30}));
    box->BeginDrag(); // twice: nothing more to add
    EXPECT_EQ(box->GetPressPoint(), (PointT<double>{140, 50}));
    DragTo(box, {150, 60});
    EXPECT_EQ(box->GetRect(), (RectT<double>{140, 50, 50, 30}));
    box->ReleaseCapture();
}

TEST(Drag, TheContentFollowsThePointerAndKeepsItsVelocity)
{
    MotionTree tree;
    RCPtr<MotionControl> view = tree.Add(tree.top, u"view", {0, 0, 200, 100});
    view->SetScrollOffset({100, 40});
    Press(tree, view, 6, 1, {50, 50});
    struct Case
    {
        uint32_t after; // milliseconds since the previous move
        int32_t pointer;
        double velocity;
        double offset;
    };
    const Case moves[] = {
        {40, 58, -200, 92},     // 8 right in 40 ms
        {100, 78, -300, 72},    // -200 averaged with the -400 before (set below)
        {200, 88, -50, 62},     // 0.2 s apart: not averaged
        {0, 98, -50, 62},       // the same tick: no step yet...
        {10, 98, -525, 52},     // ...the movement comes with the next one
        {100, 298, -1262.5, 0}, // held at the start of the visible area
    };
    for (const Case& move : moves)
    {
        if (move.pointer == 78)
            view->SetVelocity({-400, 0});
        Platform::AdvanceVirtualTime(move.after);
        view->MoveTo({move.pointer, 50});
        EXPECT_NEAR(view->GetDragVelocity().x, move.velocity, 1e-9) << "pointer at " << move.pointer;
        EXPECT_EQ(view->GetScrollOffset().x, move.offset) << "pointer at " << move.pointer;
        EXPECT_EQ(view->GetScrollOffset().y, 40) << "flags 1 scroll x only";
        EXPECT_EQ(view->GetRect().x, 0) << "the control itself stays";
    }
    view->ReleaseCapture();
}

TEST(Drag, APressOnAFlingStopsItAndDragsAtOnce)
{
    MotionTree tree;
    RCPtr<MotionControl> view = tree.Add(tree.top, u"view", {0, 0, 200, 100});
    view->Fling(1, 3000, 1000);
    tree.Step(100);
    EXPECT_EQ(view->GetScrollOffset().y, 300);
    view->SetVelocity({0, 3000});
    view->dragMode = 6;
    view->dragFlags = 2;
    tree.services.buttons = 1;
    ASSERT_EQ(view->BeginCapture(1, 20, 20), S_OK); // the drag threshold is 1
    EXPECT_FALSE(view->IsSmoothScrolling(1));
    EXPECT_EQ(view->GetIdleRequestCount(), 0);
    EXPECT_EQ(view->GetConditions() & (VX::kLeftPressed | VX::kLeftDragging), VX::kLeftDragging);
    EXPECT_EQ(view->GetDragVelocity(), (PointT<double>{0, 0}));
    view->ReleaseCapture();

    // Without a scroll to catch, a press waits for the threshold.
    tree.services.buttons = 1;
    ASSERT_EQ(view->BeginCapture(1, 20, 20), S_OK);
    EXPECT_EQ(view->GetConditions() & (VX::kLeftPressed | VX::kLeftDragging), VX::kLeftPressed);
    view->ReleaseCapture();
}

TEST(Drag, AControlDroppedOnATargetThatTakesIt)
{
    MotionTree tree;
    RCPtr<MotionControl> source = tree.Add(tree.top, u"source", {10, 10, 40, 40});
    RCPtr<MotionControl> plain = tree.Add(tree.top, u"plain", {100, 10, 80, 80});
    RCPtr<MotionControl> bin = tree.Add(tree.top, u"bin", {200, 10, 90, 180});
    bin->accepts = true;
    bin->scrollDirections = 0x4 | 0x20;  // right and down
    Press(tree, source, 1, 3, {20, 20}); // at 30, 30 of the window
    EXPECT_FALSE(source->GetLayout()->mClip) << "drawn above everything while dragged";
    EXPECT_TRUE(source->GetLayout()->mAxes[0].position.docked);
    EXPECT_EQ(tree.Cursor(), "UI_CURSOR_NO_DROP");

    DragTo(source, {240, 100});
    EXPECT_EQ(tree.Cursor(), "UI_CURSOR_DROP_MOVE");
    EXPECT_EQ(source->GetDropTarget(), bin);
    EXPECT_EQ(source->GetRect(), (RectT<double>{220, 80, 40, 40}));
    EXPECT_FALSE(bin->IsSmoothScrolling(0)) << "far from the target's edges";

    DragTo(source, {140, 50});
    EXPECT_EQ(tree.Cursor(), "UI_CURSOR_NO_DROP") << "over a control that takes nothing";
    EXPECT_FALSE(source->GetDropTarget());

    DragTo(source, {285, 185});
    EXPECT_EQ(source->GetDropTarget(), bin);
    for (int32_t axis : {0, 1})
    {
        EXPECT_TRUE(bin->IsSmoothScrolling(axis)) << "25 into the band on axis " << axis;
        EXPECT_EQ(bin->GetSmoothScrollSpeed(axis), 26 * 15);
    }
    EXPECT_FALSE(tree.top->IsSmoothScrolling(0));

    EXPECT_EQ(source->ReleaseCapture(), S_OK);
    EXPECT_EQ(tree.Cursor(), "UI_CURSOR_ARROW");
    EXPECT_EQ(bin->drops,
              (std::vector<std::string>{"enter source", "over source at 240,100", "leave source", "enter source",
                                        "over source at 285,185", "drop source", "leave source"}));
    EXPECT_FALSE(bin->IsSmoothScrolling(0));
    EXPECT_FALSE(bin->IsSmoothScrolling(1));
    EXPECT_FALSE(source->GetDropTarget());
    EXPECT_TRUE(source->GetLayout()->mClip);
    EXPECT_FALSE(source->GetLayout()->mAxes[0].position.docked);
    EXPECT_EQ(source->GetRect(), (RectT<double>{265, 165, 40, 40}));
    EXPECT_TRUE(plain->drops.empty());
}
}
