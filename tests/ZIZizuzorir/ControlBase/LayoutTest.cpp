// Rectangles computed from layout descriptors: positions and sizes by reference and anchor,
// docking in a scrolled parent, the minimum and maximum rules (children, text), and the
// conversions to window coordinates; the rounding of layout values.
#include "ZIZizuzorir/ControlBase/LayoutDescriptor.h"
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "tests/ZIZizuzorir/ControlBase/ControlTestSupport.h"
#include "tests/support/Gui/FixedMetricRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <utility>

namespace
{
using namespace ControlTest;
using VX::LLayoutDescriptor;
using VX::RectT;

// Rectangles are compared as strings so that a failure prints all four numbers. std::to_string
// keeps six decimals, so smaller differences pass unnoticed, while -0.0 gives "-0.000000" and does
// not match 0.
std::string Text(const RectT<double>& r)
{
    return "{" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + ", " +
           std::to_string(r.height) + "}";
}

// The renderer is installed globally before a test body runs and cleared after it, while the
// fixture still holds its own reference.
class LayoutTest : public testing::Test
{
protected:
    void SetUp() override { VX::SetMainRenderer(renderer); }
    void TearDown() override { VX::SetMainRenderer(nullptr); }

    RCPtr<TestSupport::Gui::LFixedMetricRenderer> renderer{new TestSupport::Gui::LFixedMetricRenderer};
};

// A parent of 120 by 70 whose look insets its client area by 10 on each side (100 by 50),
// and the control laid out in it.
struct Scene
{
    // By the time the body runs, the member initialisers have already made the parent, the control
    // under it and an unattached layout. The body then gives the parent its insets and its
    // rectangle.
    Scene()
    {
        parent->AddLook(new ProbeLook({10, 10, 10, 10}));
        Place(parent, {0, 0, 120, 70});
    }

    // Must stay declared before the control, whose initialiser reads it: members are initialised
    // in declaration order.
    RCPtr<ProbeControl> parent = MakeControl(nullptr, u"parent");
    RCPtr<ProbeControl> control = MakeControl(parent, u"control");
    // Not attached here. A test fills it in first, then calls SetLayout and UpdateLayoutRect on
    // the control.
    RCPtr<LLayoutDescriptor> layout{new LLayoutDescriptor};
};

// The table changes one thing at a time from the default descriptor, which gives 16 by 40 at the
// client's origin. An axis that a case leaves alone therefore still shows 0 and 16, or 0 and 40.
TEST_F(LayoutTest, RectanglesFromDescriptors)
{
    using Arrange = std::function<void(Scene&, LLayoutDescriptor&)>;
    struct Case
    {
        const char* what;
        // Receives the scene as well as the descriptor, because some cases need a sibling, a child
        // or a scroll offset in place before the layout is computed.
        Arrange arrange;
        RectT<double> expected;
    };
    // Axis 0 is horizontal and axis 1 vertical. The reference returned lets a case assign straight
    // into the descriptor.
    auto x = [](LLayoutDescriptor& l) -> VX::LayoutAxis& { return l.mAxes[0]; };
    const Case cases[] = {
        {"default descriptor in a 100 x 50 client", [](Scene&, LLayoutDescriptor&) {}, {0, 0, 16, 40}},
        {"size client 1.0 at client 0 fills the client",
         [](Scene&, LLayoutDescriptor& l) {
             // The far edges fall at 1.0 * 100 and 1.0 * 50, measured from a position of 0.
             for (auto& axis : l.mAxes)
                 axis.size = {VX::kSizeClient, {}, 1.0f, 0};
         },
         {0, 0, 100, 50}},
        {"anchor 0.5 at client 0.5 centres; the far edge is mirrored",
         [](Scene&, LLayoutDescriptor& l) {
             // A client-relative size names the far edge, not the width. Horizontally the position
             // is 0.5 * 100 = 50 and the far edge 0.5 * 100 + 20 = 70. With the anchor in the
             // middle, the 20 between them is repeated on the other side, giving 30 to 70.
             // Vertically 25 and 45 give 5 to 45.
             for (auto& axis : l.mAxes)
             {
                 axis.position.anchor = 0.5f;
                 axis.position.relOffset = 0.5f;
                 axis.size = {VX::kSizeClient, {}, 0.5f, 20};
             }
         },
         {30, 5, 40, 40}},
        {"anchor 1 with the far edge beyond the position: size 0",
         [&](Scene&, LLayoutDescriptor& l) {
             // The anchor puts the control's right edge at 10, but the size asks for a far edge at
             // 100. No width satisfies both, so it becomes 0 and x stays at 10.
             x(l).position.anchor = 1;
             x(l).position.absOffset = 10;
             x(l).size = {VX::kSizeClient, {}, 1.0f, 0};
         },
         {10, 0, 0, 40}},
        {"position of the parent: the parent's origin lies before the client's",
         [&](Scene&, LLayoutDescriptor& l) { x(l).position.reference = VX::kPositionParent; },
         {-10, 0, 16, 40}},
        {"a position naming a missing sibling is the absolute offset",
         [&](Scene&, LLayoutDescriptor& l) {
             // The factor 1.0 has nothing to multiply when no sibling is called "ghost", which
             // leaves the offset 7.
             x(l).position = {0, VX::kPositionSibling, u"ghost", 1.0f, 7};
         },
         {7, 0, 16, 40}},
        {"a position after a sibling",
         [&](Scene& s, LLayoutDescriptor& l) {
             // The sibling spans 20 to 50. The position is its far edge plus 5, so 55; the size
             // reference puts the control's far edge at 50 + 10 = 60, leaving a width of 5.
             LayOut(MakeControl(s.parent, u"left"), {20, 0, 30, 10});
             x(l).position = {0, VX::kPositionSibling, u"left", 1.0f, 5};
             x(l).size = {VX::kSizeSibling, u"left", 1.0f, 10};
         },
         {55, 0, 5, 40}},
        {"a docked child of a scrolled parent keeps its place in the visible area",
         [&](Scene& s, LLayoutDescriptor& l) {
             // The scroll offset is added back on the docked axis: y is 0 + 30, so that scrolling
             // by 30 cancels out.
             s.parent->SetScrollOffset({0, 30});
             l.mAxes[1].position.docked = true;
         },
         {0, 30, 16, 40}},
        {"a negative size of its own is 0",
         [&](Scene&, LLayoutDescriptor& l) { x(l).size.absOffset = -5; },
         {0, 0, 0, 40}},
        {"a maximum of absolute 0 is none",
         [&](Scene&, LLayoutDescriptor& l) { x(l).size.absOffset = 500; },
         {0, 0, 500, 40}},
        {"a maximum stops the size, the anchor keeping its place",
         [&](Scene&, LLayoutDescriptor& l) {
             // Anchor 1 at 100 fixes the right edge. The width of 500 is cut to 60 before the
             // position is worked out from it, so x is 100 - 60 = 40 and not 100 - 500.
             x(l).position = {1, VX::kPositionClient, {}, 0, 100, false};
             x(l).size = {VX::kSizeSelf, {}, 0, 500};
             x(l).maximum.absOffset = 60;
         },
         {40, 0, 60, 40}},
        {"a minimum raises the size",
         [&](Scene&, LLayoutDescriptor& l) {
             // 25 replaces the default width of 16 and 45 the default height of 40.
             x(l).minimum.absOffset = 25;
             l.mAxes[1].minimum.absOffset = 45;
         },
         {0, 0, 25, 45}},
        {"a minimum of the children's extent grows the control over its children",
         [&](Scene& s, LLayoutDescriptor& l) {
             // The children span 0 to 20 and 50 to 70, so the extent is 70 and overrides the
             // default width of 16.
             x(l).minimum = {true, VX::kChildrenReference, 1.0f, 0};
             for (auto [name, at] : {std::pair{u"a", 0.0}, {u"b", 50.0}})
             {
                 RCPtr<ProbeControl> child = MakeControl(s.control, name);
                 RCPtr<LLayoutDescriptor> placed(new LLayoutDescriptor);
                 placed->mAxes[0].position.absOffset = at;
                 placed->mAxes[0].size.absOffset = 20;
                 child->SetLayout(placed);
                 // The children's rectangles are computed here, ahead of the control's own in the
                 // loop below, since its minimum is measured from them.
                 child->UpdateLayoutRect();
             }
         },
         {0, 0, 70, 40}},
    };
    for (const Case& c : cases)
    {
        // A new scene for every case keeps siblings and scroll offsets from leaking into the next.
        Scene scene;
        c.arrange(scene, *scene.layout);
        scene.control->SetLayout(scene.layout);
        scene.control->UpdateLayoutRect();
        EXPECT_EQ(Text(scene.control->GetRect()), Text(c.expected)) << c.what;
    }
}

// Halves go away from zero; a skin's offsets and factors multiply to values past any integer,
// which stay as they are.
TEST(LayoutRounding, HalvesGoAwayFromZeroAndValuesPastTheIntegersStay)
{
    const double infinity = std::numeric_limits<double>::infinity();
    // The negative halves tell this rule from adding 0.5 and taking the floor, which would turn
    // -2.5 into -2; 2.5 giving 3 rules out rounding to even. 5.09368e19 is above 2^64, about
    // 1.8e19, so a conversion through a 64-bit integer could not hold it.
    const std::pair<double, double> cases[] = {
        {2.5, 3},
        {-2.5, -3},
        {2.49, 2},
        {-2.49, -2},
        {0.5, 1},
        {-0.5, -1},
        {7, 7},
        {5.09368e19, 5.09368e19},
        {-1e30, -1e30},
        {infinity, infinity},
        {-infinity, -infinity},
    };
    for (const auto& [value, rounded] : cases)
        EXPECT_EQ(VX::RoundLayout(value), rounded) << value;
    // Kept out of the table because NaN compares unequal to itself, so EXPECT_EQ would fail even
    // on the right result.
    EXPECT_TRUE(std::isnan(VX::RoundLayout(std::nan(""))));
}

// The control starts 40 wide with a text of 17 * 7 = 119. It either grows to the text, grows to
// the maximum of 80, or stays at 40 when its text box has a fixed width.
TEST_F(LayoutTest, ExpandingTextStopsAtTheMaximumWidthAndWraps)
{
    struct Case
    {
        const char* what;
        double maximum;
        VX::LookTextBox box;
        double width;
        bool wraps;
    };
    const Case cases[] = {
        {"no maximum: as wide as the text", 0, {}, 119, false},
        {"the maximum stops it and the text wraps", 80, {}, 80, true},
        {"a text box of fixed width does not grow with the control", 0, {0, 0, 0, 30}, 40, false},
    };
    for (const Case& c : cases)
    {
        Scene scene;
        RCPtr<ProbeLook> look(new ProbeLook({}, /*withText*/ true));
        look->textBox = c.box;
        look->text->mFont = VX::LFont::GetFont(u"Fixed", 14, 0);
        // Wrapping starts switched on, so the cases expecting false show that it was turned off
        // along the way, not merely left alone.
        look->text->mWrap = true;
        scene.control->AddLook(look);
        scene.control->SetTextOverflow(1, 0);
        scene.control->UpdateText(u"Hello world again", /*autoSize*/ false); // 17 units of 7 pixels
        // Smaller than both 80 and 119, so that growth can be told from the size asked for.
        scene.layout->mAxes[0].size.absOffset = 40;
        scene.layout->mAxes[0].maximum.absOffset = c.maximum;
        scene.control->SetLayout(scene.layout);
        scene.control->UpdateLayoutRect();
        EXPECT_EQ(scene.control->GetRect().width, c.width) << c.what;
        EXPECT_EQ(look->text->mWrap, c.wraps) << c.what;
    }
}

// Bounds are the union of the children's rectangles, while an extent is the far edge reached by a
// range of children along one axis.
TEST_F(LayoutTest, ChildrenExtentAndBounds)
{
    Scene scene;
    scene.control->UpdateLayoutRect();
    // Nothing to bound: empty at the origin, not the wrapped extremes of 32-bit edges.
    EXPECT_EQ(Text(scene.control->GetChildrenBounds()), Text({0, 0, 0, 0}));
    RCPtr<ProbeControl> a = MakeControl(scene.control, u"a");
    RCPtr<ProbeControl> b = MakeControl(scene.control, u"b");
    RCPtr<ProbeControl> docked = MakeControl(scene.control, u"docked");
    LayOut(a, {-5, 10, 20, 20});
    LayOut(b, {40, -3, 11, 60});
    // Docking on one axis is enough to leave this child out on both: its 500 by 500 would
    // otherwise dominate the bounds. Those come from a, at -5 to 15 by 10 to 30, and b, at 40 to
    // 51 by -3 to 57.
    LayOut(docked, {0, 0, 500, 500}, /*dockedX*/ false, /*dockedY*/ true);
    EXPECT_EQ(Text(scene.control->GetChildrenBounds()), Text({-5, -3, 56, 60}));

    // Unclipped children count only when the range is the one child.
    b->SetClipToParent(false);
    // The range is inclusive. Here b is skipped as unclipped, leaving a's far edge at -5 + 20 =
    // 15; alone in the next range, b counts with 40 + 11 = 51. A range whose end precedes its
    // start gives 0.
    EXPECT_EQ(scene.control->GetChildrenExtent(0, 1, 0), 15);
    EXPECT_EQ(scene.control->GetChildrenExtent(1, 1, 0), 51);
    EXPECT_EQ(scene.control->GetChildrenExtent(1, 0, 0), 0);
    a->SetClipToParent(false);
    EXPECT_EQ(scene.control->GetChildrenExtent(0, 1, 0), 0);
    // A look's far margin is added to the extent.
    scene.control->AddLook(new ProbeLook({0, 0, 4, 0}));
    Place(scene.control, {0, 0, 100, 100});
    // b's far edge at 51 plus the look's 4.
    EXPECT_EQ(scene.control->GetChildrenExtent(1, 1, 0), 55);
}

// Window origins add up along the chain of parents, and the offset to local coordinates is the
// negated origin.
TEST_F(LayoutTest, WindowOriginsAndMappedPoints)
{
    Scene scene;
    scene.parent->SetScrollOffset({5, 0});
    LayOut(scene.control, {30, 20, 10, 10});
    RCPtr<ProbeControl> inner = MakeControl(scene.control, u"inner");
    LayOut(inner, {1, 3, 5, 5});
    EXPECT_EQ(Text({scene.control->GetWindowOrigin().x, scene.control->GetWindowOrigin().y, 0, 0}),
              Text({35, 30, 0, 0})); // client origin 10 plus position minus scroll
    // The inner control's origin is 35 + 1 = 36 across and 30 + 3 = 33 down.
    EXPECT_EQ(inner->GetWindowToLocalOffset().x, -36);
    EXPECT_EQ(inner->GetWindowToLocalOffset().y, -33);
    // The point counts from the parent's own corner, at the window's origin, not from its client
    // area: neither the inset of 10 nor the scroll of 5 enters. 2.5 - 36 gives -33.5.
    VX::PointT<double> mapped = inner->MapPointFromControl(scene.parent.Get(), {2.5, 0});
    EXPECT_EQ(mapped.x, -33.5);
    EXPECT_EQ(mapped.y, -33);
}
}
