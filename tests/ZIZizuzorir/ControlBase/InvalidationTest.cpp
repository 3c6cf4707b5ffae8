// Invalidation carried up to the stand-in window, the offscreen surface's regions, the label's
// text against its box, and a top-level control following its window's size.
#include "tests/ZIZizuzorir/ControlBase/ControlTestSupport.h"
#include "tests/support/Gui/RecordingRenderer.h"

#include <gtest/gtest.h>

using namespace ControlTest;
using TestSupport::Gui::LRecordingRenderer;
using VX::PointT;
using VX::RectT;

namespace
{
// Gives the region's nodes in their list order, so a comparison with a vector also checks how the
// area was split up. Edges become sizes: a node from top 80 to bottom 90 gets the height 10.
std::vector<RectT<int32_t>> Rects(const VX::RectList& region)
{
    std::vector<RectT<int32_t>> rects;
    for (const VX::RectNode* node = region.GetHead(); node; node = node->next)
        rects.push_back(
            {node->rect.left, node->rect.top, node->rect.right - node->rect.left, node->rect.bottom - node->rect.top});
    return rects;
}

// The rectangle is in the parent's coordinates. With clip off, the child may reach beyond its
// parent, and invalidating it is not cut there either.
RCPtr<ProbeControl> Child(const RCPtr<VX::LControl>& parent, const VX::StringW& name, RectT<double> rect,
                          bool clip = true)
{
    RCPtr<ProbeControl> control = MakeControl(parent, name);
    LayOut(control, rect);
    control->SetClipToParent(clip);
    return control;
}

// A shown 200 by 200 top control on a recording renderer. Tests hang children under it and read
// what reached the window through the window's Take.
struct Tree
{
    Tree()
    {
        window = Show(top, 200, 200, renderer);
        top->AddLook(new ProbeLook); // a control without a weighted look draws no children
        top->SetLookWeight(0, 1.0f, false);
        LayOut(top, {0, 0, 200, 200});
    }
    // The destructor's body runs before the members go, so the window and the renderer still exist
    // while the control gives up its references.
    ~Tree() { top->ReleaseInternalReferences(); }

    RCPtr<ProbeControl> top = MakeControl(nullptr, u"top");
    RCPtr<LRecordingRenderer> renderer{new LRecordingRenderer};
    RCPtr<StandInWindow> window;
};
}

// Rectangles go in relative to the control and are recorded relative to the window. Half starts at
// 150 and is 100 wide, so its parent's edge at 200 leaves 50. Box lies at 10,10: the request at
// -5,20 becomes 5,30 uncut, while the one at 85 becomes 95 to 105 and loses what passes outer's
// edge at 100.
TEST(ControlInvalidation, RectanglesReachTheWindowCutByTheAncestorsTheyAreClippedTo)
{
    Tree tree;
    RCPtr<ProbeControl> outer = Child(tree.top, u"outer", {0, 0, 100, 100});
    RCPtr<ProbeControl> box = Child(outer, u"box", {10, 10, 50, 50});
    // Starts at 10+30 = 40 and runs to 190, past the box's edge at 60 and outer's at 100, yet
    // still inside the window, so the whole width of 150 must be recorded.
    RCPtr<ProbeControl> free = Child(box, u"free", {30, 30, 150, 20}, /*clip*/ false);
    RCPtr<ProbeControl> half = Child(tree.top, u"half", {150, 10, 100, 20});
    RCPtr<ProbeControl> hidden = Child(tree.top, u"hidden", {0, 0, 10, 10});
    hidden->SetVisible(false);
    // Visible but without width: a request for a 10 by 10 rectangle still yields S_FALSE and
    // records nothing.
    RCPtr<ProbeControl> flat = Child(tree.top, u"flat", {0, 0, 0, 10});
    struct Case
    {
        RCPtr<ProbeControl> control;
        RectT<double> rect;
        HRESULT result;
        std::vector<RectT<int32_t>> recorded;
    } cases[] = {
        {half, {0, 0, 100, 20}, S_OK, {{150, 10, 50, 20}}}, // only the half inside its parent
        {box, {-5, 20, 10, 10}, S_OK, {{5, 30, 10, 10}}},   // cut by the parents, not by itself
        {box, {85, 0, 10, 10}, S_OK, {{95, 10, 5, 10}}},    // cut by its parent's parent
        {free, {0, 0, 150, 20}, S_OK, {{40, 40, 150, 20}}}, // unclipped above clipped ancestors
        {box, {95, 0, 10, 10}, S_FALSE, {}},                // wholly outside an ancestor
        {hidden, {0, 0, 10, 10}, S_FALSE, {}},
        {flat, {0, 0, 10, 10}, S_FALSE, {}},
    };
    for (const Case& c : cases)
    {
        // Drops what building the tree recorded, so that only this case's request is compared.
        tree.window->Take();
        EXPECT_EQ(c.control->InvalidateRect(c.rect, true), c.result) << Narrow(c.control->GetName());
        EXPECT_EQ(tree.window->Take(), c.recorded) << Narrow(c.control->GetName());
    }
}

TEST(ControlInvalidation, HidingAndShowingRepaintWhereTheControlIs)
{
    Tree tree;
    RCPtr<ProbeControl> child = Child(tree.top, u"child", {10, 10, 20, 20});
    // Lies at 10+15 = 25 in the window and ends at 35, while its parent ends at 30. The parent's
    // rectangle alone would leave the last 5 columns unpainted, hence the second rectangle
    // expected below.
    Child(child, u"free", {15, 0, 10, 10}, /*clip*/ false);
    tree.window->Take();
    child->SetVisible(false);
    // A hidden control's own InvalidateRect records nothing, as the case table above shows, yet
    // hiding has to leave both rectangles or the old picture would stay on the window.
    EXPECT_EQ(tree.window->Take(), (std::vector<RectT<int32_t>>{{10, 10, 20, 20}, {25, 10, 10, 10}}));
    child->SetVisible(true);
    EXPECT_EQ(tree.window->Take(), (std::vector<RectT<int32_t>>{{10, 10, 20, 20}, {25, 10, 10, 10}}));
}

TEST(ControlInvalidation, UnclippedAreasAreInvalidatedWhole)
{
    Tree tree;
    RCPtr<ProbeControl> box = Child(tree.top, u"box", {10, 10, 50, 50});
    Child(box, u"free", {30, 30, 40, 20}, /*clip*/ false);
    Child(box, u"inner", {0, 0, 10, 10});
    tree.window->Take();
    // Only the unclipped child counts: it is reported at 40,40 in its full width of 40, including
    // the 20 columns that lie inside the box. Neither the clipped child nor the box itself adds a
    // rectangle.
    box->InvalidateUnclippedAreas();
    EXPECT_EQ(tree.window->Take(), (std::vector<RectT<int32_t>>{{40, 40, 40, 20}}));
}

TEST(ControlInvalidation, AScrolledSurfaceMarksOnlyTheExposedBandPending)
{
    Tree tree;
    RCPtr<SurfaceView> view(new SurfaceView(tree.top, u"view"));
    LayOut(view, {0, 0, 100, 80});
    Child(view, u"item", {10, 10, 50, 200});
    view->UseSurface(tree.renderer, {1000, 1000});
    EXPECT_EQ(Rects(view->GetSurfacePending()), (std::vector<RectT<int32_t>>{{0, 0, 100, 80}}));
    RCPtr<VX::LRenderContextInfo> context;
    tree.renderer->InitRenderContextInfo({0, 0, 200, 200}, nullptr, false, context);
    // Painting empties the pending region, which covers the whole view once the surface is set up.
    // Without this pass the band exposed by the scroll could not be told from the rest.
    PaintTree(tree.renderer, context, tree.top, RegionOf({0, 0, 200, 200}));
    ASSERT_TRUE(view->GetSurfacePending().IsEmpty());
    // Discards the calls of the paint, so that the search below sees the scroll's alone.
    tree.renderer->Take();

    view->SetScrollOffset({0, 10});
    // Surface regions are in content coordinates. With the offset at 10 the view shows rows 10 to
    // 90, of which 0 to 80 were already painted, so 80 to 90 is pending. The valid region spans
    // all of 10 to 90, the pending band included.
    EXPECT_EQ(Rects(view->GetSurfacePending()), (std::vector<RectT<int32_t>>{{0, 80, 100, 10}}));
    EXPECT_EQ(Rects(view->GetSurfaceValid()), (std::vector<RectT<int32_t>>{{0, 10, 100, 80}}));
    std::vector<TestSupport::Gui::RenderCall> scrolls = tree.renderer->Take("ScrollRenderContext");
    ASSERT_EQ(scrolls.size(), 1u);
    EXPECT_EQ(scrolls[0].Object, view->GetSurface().Get());
    // The picture moves against the offset: scrolling down by 10 shifts the painted pixels up by
    // 10.
    EXPECT_EQ(scrolls[0].Point, (PointT<double>{0, -10}));
}

TEST(ControlInvalidation, AChildMovedInAScrolledSurfaceMarksWhereItWasAndIsPending)
{
    Tree tree;
    RCPtr<SurfaceView> view(new SurfaceView(tree.top, u"view"));
    LayOut(view, {0, 0, 100, 80});
    RCPtr<ProbeControl> item = Child(view, u"item", {10, 10, 20, 20});
    view->UseSurface(tree.renderer, {1000, 1000});
    // Scrolled before the paint, so the expected places also show that the offset of 10 does not
    // enter the pending region's coordinates.
    view->SetScrollOffset({0, 10});
    RCPtr<VX::LRenderContextInfo> context;
    tree.renderer->InitRenderContextInfo({0, 0, 200, 200}, nullptr, false, context);
    PaintTree(tree.renderer, context, tree.top, RegionOf({0, 0, 200, 200}));
    ASSERT_TRUE(view->GetSurfacePending().IsEmpty());

    LayOut(item, {60, 20, 20, 20});
    VX::RectList expected;
    expected.AddRect(VX::EdgeRect{10, 10, 30, 30});
    expected.AddRect(VX::EdgeRect{60, 20, 80, 40});
    // The two regions are compared by subtracting each from the other, because the same area may
    // be split into different rectangles. The pending one is copied first, since subtraction
    // changes the list it is called on.
    VX::RectList pending;
    pending.AppendAll(view->GetSurfacePending());
    pending.SubtractList(expected);
    EXPECT_TRUE(pending.IsEmpty()) << Rects(pending).size(); // nothing outside the two places
    expected.SubtractList(view->GetSurfacePending());
    EXPECT_TRUE(expected.IsEmpty()); // and both of them
}

// Ten times the epsilon of a double is about 2.2e-15, which lies between the two changes.
TEST(ControlInvalidation, TheSurfaceIsRefittedForClientChangesFromTenTimesTheEpsilon)
{
    struct Case
    {
        double change;
        bool refitted;
    } cases[] = {{1e-14, true}, {1e-15, false}};
    for (const Case& c : cases)
    {
        Tree tree;
        RCPtr<SurfaceView> view(new SurfaceView(tree.top, u"view"));
        // The size must stay near 1: doubles there are about 2.2e-16 apart, so 1 + 1e-15 still
        // differs from 1. At a size of 100 the smaller change would vanish in rounding and the
        // case would prove nothing.
        Place(view, {0, 0, 1, 1});
        view->UseSurface(tree.renderer, {10, 10});
        RCPtr<VX::LRenderContextInfo> context;
        tree.renderer->InitRenderContextInfo({0, 0, 200, 200}, nullptr, false, context);
        PaintTree(tree.renderer, context, tree.top, RegionOf({0, 0, 200, 200}));
        ASSERT_TRUE(view->GetSurfacePending().IsEmpty());
        Place(view, {0, 0, 1 + c.change, 1});
        EXPECT_EQ(!view->GetSurfacePending().IsEmpty(), c.refitted) << c.change;
    }
}

TEST(ControlInvalidation, ASurfaceLargerThanItsMaximumIsDropped)
{
    Tree tree;
    RCPtr<SurfaceView> view(new SurfaceView(tree.top, u"view"));
    LayOut(view, {0, 0, 40, 40});
    view->UseSurface(tree.renderer, {50, 50});
    ASSERT_TRUE(view->HasOffscreenSurface());
    // Only the width passes the maximum of 50; the height of 40 still fits. One axis is enough to
    // lose the surface.
    LayOut(view, {0, 0, 60, 40});
    EXPECT_FALSE(view->HasOffscreenSurface());
    EXPECT_FALSE(view->GetSurface());
}

// With a look that has no text layout, a label with text counts as clipped whatever room its box
// has. Without text, or without a look, it does not.
TEST(ControlInvalidation, IsTextClipped)
{
    struct Case
    {
        bool look;
        const char16_t* text;
        bool clipped;
    } cases[] = {{true, u"label", true}, {true, u"", false}, {false, u"label", false}};
    for (const Case& c : cases)
    {
        RCPtr<ProbeControl> label = MakeControl(nullptr, u"label");
        if (c.look)
            label->AddLook(new ProbeLook); // a look without a text layout
        label->SetText(c.text);
        Place(label, {0, 0, 100, 20});
        EXPECT_EQ(label->IsTextClipped(), c.clipped) << c.look << " " << Narrow(c.text);
    }
}

// Only the maximum sets the window back. At a share of 0.5 the control is also just 150 wide in
// the window of 300, but by its own layout, so the window keeps its width.
TEST(ControlInvalidation, ATopLevelControlHeldAtItsMaximumSetsTheWindowBack)
{
    struct Case
    {
        float share;   // of the window's width the control takes
        double limit;  // its maximum width, 0 for none
        int32_t width; // the window's width after it was made 300 wide
    } cases[] = {{1.0f, 150, 150}, {1.0f, 0, 300}, {0.5f, 0, 300}};
    for (const Case& c : cases)
    {
        RCPtr<ProbeControl> top = MakeControl(nullptr, u"top");
        RCPtr<VX::LLayoutDescriptor> layout(new VX::LLayoutDescriptor);
        layout->mAxes[0].size = {VX::kSizeClient, {}, c.share, 0};
        layout->mAxes[1].size = {VX::kSizeClient, {}, 1.0f, 0};
        layout->mAxes[0].maximum.absOffset = c.limit;
        top->SetLayout(layout);
        RCPtr<StandInWindow> window = Show(top, 200, 100);
        top->UpdateLayoutRect();

        // The window has to be resized before the control is told: the control answers by setting
        // the window back, and a later SetWindowRect would overwrite that width.
        window->SetWindowRect({0, 0, 300, 100});
        top->WindowSized({300, 100});
        EXPECT_EQ(window->GetScreenRect().width, c.width) << c.share << " " << c.limit;
        top->ReleaseInternalReferences();
    }
}
