// The scroll view's geometry: which bars the content needs, the client rectangle they leave,
// the extent set again and followed from the children, the create parameters, the wheel,
// stepped scrolling, the bars and the offset following each other, and a view that grows until
// its content fits.
#include "tests/ZIZizuzorir/Controls/ScrollingParts.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using namespace ScrollingTests;

// A view that writes down its hooks.
class HookedView : public LScrollView
{
public:
    using LScrollView::LScrollView;
    // The overrides only write down the calls in order, so that a test can compare the sequence;
    // axis 1 is the vertical bar's.
    void OnClientExtentChanged() override { hooks.push_back("client changed"); }
    void OnScrollBarShown(int32_t axis) override { hooks.push_back(axis == 1 ? "vertical shown" : "horizontal shown"); }
    std::vector<std::string> hooks;
};

RCPtr<LControl> CreateHooked(const RCPtr<LControl>& parent, const RCPtr<LControlDescriptor>& descriptor)
{
    return LControl::Create<HookedView>(parent, descriptor);
}

class ScrollViewTest : public testing::Test
{
protected:
    void SetUp() override { app->factory->RegisterControlCreateFunction(u"Test.HookedView", CreateHooked); }
    void TearDown() override { app->top->ReleaseInternalReferences(); }

    RCPtr<LScrollView> MakeView(const RCPtr<LControlDescriptor>& descriptor)
    {
        return RCPtr<LScrollView>::Downcast(app->Make(descriptor));
    }
    // A view of 100 by 80 with both bars and content of that size, its extent following it.
    RCPtr<LScrollView> MakeView(PointT<double> content, const char16_t* type = u"Framework.ScrollView")
    {
        RCPtr<LControlDescriptor> descriptor = DescribeView({100, 80}, true, true, content, type);
        SetParams(descriptor, {{u"AUTO_CLIENT_EXTENT_X", u"true"}, {u"AUTO_CLIENT_EXTENT_Y", u"true"}});
        return MakeView(descriptor);
    }
    // In these tests directions 0 and 1 are down and up, 2 and 3 right and left; modifier 0x8 is
    // Shift and 0x40 Alt. The view's handlers return 0 for a turn they used, otherwise 1.
    static RCPtr<LPointWithModifiersParam> Wheel(int32_t direction, uint32_t modifiers = 0)
    {
        return LPointWithModifiersParam::Create({10, 10}, modifiers, direction);
    }

    std::optional<ControlsApplication> app{std::in_place};
};

TEST_F(ScrollViewTest, WithoutBarsTheClientIsTheBasesAndTheWheelIsNotHandled)
{
    RCPtr<LScrollView> view = MakeView(DescribeView({100, 80}, false, false, {300, 300}));
    ASSERT_TRUE(view);
    // Makes the extent larger than the view, so the refused wheel is due to the lacking bars and
    // not to content that fits.
    view->SetClientExtent({300, 300});
    RectT<double> client = view->GetClientRect();
    RectT<double> base = view->LControl::GetClientRect();
    EXPECT_EQ(client.width, base.width);
    EXPECT_EQ(client.height, base.height);
    EXPECT_EQ(client.width, 100);
    EXPECT_EQ(view->OnMouseWheel(Wheel(0)), 1);
    EXPECT_EQ(view->OnMouseHWheel(Wheel(2)), 1);
    EXPECT_EQ(view->GetScrollOffset(), (PointT<double>{0, 0}));
}

TEST_F(ScrollViewTest, TheContentDecidesWhichBarsAreShown)
{
    // A bar takes 16 pixels from the other axis, leaving 84 by 64. At 85 by 81 the height calls
    // for the vertical bar, and the 84 pixels beside it are then too few, so the horizontal one
    // follows; 101 by 65 does the same the other way round.
    const struct
    {
        PointT<double> content;
        bool vertical;
        bool horizontal;
    } cases[] = {
        {{100, 80}, false, false}, // exactly the area
        {{84, 81}, true, false},   // one pixel taller; the width fits beside the bar
        {{85, 81}, true, true},    // and no longer fits beside it
        {{101, 64}, false, true},  // one pixel wider; the height fits above the bar
        {{101, 65}, true, true},
    };
    for (const auto& c : cases)
    {
        RCPtr<LScrollView> view = MakeView(c.content);
        ASSERT_TRUE(view);
        std::string label = std::to_string(int(c.content.x)) + "x" + std::to_string(int(c.content.y));
        EXPECT_EQ(view->GetClientExtent(), c.content) << label;
        EXPECT_EQ(view->IsScrollBarShown(1), c.vertical) << label;
        EXPECT_EQ(view->IsScrollBarShown(0), c.horizontal) << label;
        RectT<double> client = view->GetClientRect();
        EXPECT_EQ(client.width, c.vertical ? 100 - kBarThickness : 100) << label;
        EXPECT_EQ(client.height, c.horizontal ? 80 - kBarThickness : 80) << label;
        view->Close();
    }
}

TEST_F(ScrollViewTest, AnUnchangedExtentIsNotAnnounced)
{
    RCPtr<LScrollView> view = MakeView(DescribeView({100, 80}, true, true, {10, 10}));
    RCPtr<NotificationCounter> changes = NotificationCounter::Listen(view, u"NID_CLIENT_EXTENT_CHANGE");
    EXPECT_EQ(view->SetClientExtent({1, 2}), 0);
    EXPECT_EQ(changes->count, 1);
    // A difference of 2e-15 either way counts as unchanged: the call returns 1, nothing is
    // announced and the stored extent stays at 1 by 2.
    EXPECT_EQ(view->SetClientExtent({1 + 2e-15, 2 - 2e-15}), 1);
    EXPECT_EQ(changes->count, 1);
    EXPECT_EQ(view->GetClientExtent(), (PointT<double>{1, 2}));
    EXPECT_EQ(view->SetClientExtent({1, 1 + 3e-15}), 0);
    EXPECT_EQ(changes->count, 2);
}

TEST_F(ScrollViewTest, TheAutoExtentParametersAreTrueOnlyForTrue)
{
    // Surrounding white space and the letters' case don't matter, but the word has to be true:
    // yes, 1 and an absent parameter leave the axis off. The mode adds 1 for x and 2 for y, so
    // both give 3.
    const struct
    {
        std::optional<std::u16string> x, y;
        int32_t mode;
    } cases[] = {
        {u" TRUE ", std::nullopt, 1},    {u"yes", u"True\r\n", 2}, {u"true", u"\ttrue", 3}, {u"yes", u"1", 0},
        {std::nullopt, std::nullopt, 0},
    };
    for (const auto& c : cases)
    {
        RCPtr<LControlDescriptor> descriptor = DescribeView({100, 80}, true, true, {150, 120});
        std::map<std::u16string, std::u16string> params;
        if (c.x)
            params[u"AUTO_CLIENT_EXTENT_X"] = *c.x;
        if (c.y)
            params[u"AUTO_CLIENT_EXTENT_Y"] = *c.y;
        SetParams(descriptor, params);
        RCPtr<LScrollView> view = MakeView(descriptor);
        EXPECT_EQ(view->GetAutoClientExtent(), c.mode);
        // Each axis that follows the children has their extent; the others none.
        EXPECT_EQ(view->GetClientExtent(), (PointT<double>{c.mode & 1 ? 150.0 : 0, c.mode & 2 ? 120.0 : 0}));
        view->Close();
    }
}

TEST_F(ScrollViewTest, TheAutoExtentIgnoresChildrenDockedOnItsAxisAndAddsTheMargins)
{
    RCPtr<LScrollView> view = MakeView(DescribeView({100, 80}, true, true, {30, 20}));
    EXPECT_EQ(view->GetChildrenExtent(), (PointT<int32_t>{30, 20})) << "the bars reach the far edges";
    // Mode 3 follows both axes and adds the margins: 30 + 5 = 35 and 20 + 7 = 27. Mode 2 then
    // follows only y, so 27 drops to 20 while x keeps the 35 it had.
    view->SetAutoClientExtent(3, 5, 7);
    EXPECT_EQ(view->GetClientExtent(), (PointT<double>{35, 27}));
    view->SetAutoClientExtent(2, 0, 0);
    EXPECT_EQ(view->GetClientExtent(), (PointT<double>{35, 20})) << "the width stays";
    EXPECT_FALSE(view->IsScrollBarShown(0));
    EXPECT_FALSE(view->IsScrollBarShown(1));
}

TEST_F(ScrollViewTest, TheWheelMovesABarBySmallOrLargeSteps)
{
    // Each bar takes 16 pixels, so 300 - 84 = 216 and 480 - 64 = 416 pixels are hidden, the
    // figures used below.
    RCPtr<LScrollView> view = MakeView({300, 480}); // client 84 by 64
    ASSERT_TRUE(view->IsScrollBarShown(0) && view->IsScrollBarShown(1));
    const RCPtr<LScrollbar>& vBar = view->GetVerticalBar();
    const RCPtr<LScrollbar>& hBar = view->GetHorizontalBar();
    // The large step is the visible part of what is hidden.
    EXPECT_DOUBLE_EQ(vBar->GetLargeStep(), float(64.0 / 416));
    // The large step has float precision, and 64 / 416 has no exact float, so the expected value
    // is cast before it is divided.
    EXPECT_DOUBLE_EQ(vBar->GetSmallStep(), float(64.0 / 416) / 10.0);

    // The bar moves by the step and the offset by whole pixels, to which the bar is set back.
    auto moved = [](double offset, double step, double hidden) { return double(RoundToPixel(offset + step * hidden)); };
    // A tenth of the 64 visible pixels is 6.4, which rounds to 6. The large step adds 64 for 70,
    // and a small one back gives 63.6, rounded to 64. Each expected offset starts from the rounded
    // one before it.
    double y = moved(0, vBar->GetSmallStep(), 416);
    EXPECT_EQ(view->OnMouseWheel(Wheel(0)), 0);
    EXPECT_EQ(view->GetScrollOffset().y, y);
    // The bar is set back to 6 / 416; left at the unrounded step, it would disagree with the
    // offset and the next step would start from 6.4.
    EXPECT_DOUBLE_EQ(vBar->GetValue(), y / 416);
    y = moved(y, vBar->GetLargeStep(), 416);
    EXPECT_EQ(view->OnMouseWheel(Wheel(0, 0x8)), 0) << "Shift";
    EXPECT_EQ(view->GetScrollOffset().y, y);
    y = moved(y, -vBar->GetSmallStep(), 416);
    EXPECT_EQ(view->OnMouseWheel(Wheel(1)), 0) << "up";
    EXPECT_EQ(view->GetScrollOffset().y, y);

    // The horizontal small step is a tenth of 84 visible pixels: 8.4 becomes 8, then 16.4 becomes
    // 16, and one step back 7.6 becomes 8. The vertical offset must stay where it was.
    double x = moved(0, hBar->GetSmallStep(), 216);
    EXPECT_EQ(view->OnMouseWheel(Wheel(0, 0x40)), 0) << "Alt with both bars";
    EXPECT_EQ(view->GetScrollOffset(), (PointT<double>{x, y}));
    x = moved(x, hBar->GetSmallStep(), 216);
    EXPECT_EQ(view->OnMouseHWheel(Wheel(2)), 0) << "right";
    EXPECT_EQ(view->GetScrollOffset().x, x);
    x = moved(x, -hBar->GetSmallStep(), 216);
    EXPECT_EQ(view->OnMouseHWheel(Wheel(3)), 0) << "left";
    EXPECT_EQ(view->GetScrollOffset().x, x);

    // Up at the start stays at the start.
    for (int i = 0; i < 3; ++i)
        view->OnMouseWheel(Wheel(1, 0x8));
    EXPECT_EQ(vBar->GetValue(), 0);
    EXPECT_EQ(view->GetScrollOffset().y, 0);
}

TEST_F(ScrollViewTest, TheHorizontalWheelUsesTheVerticalBarWhenItIsTheOnlyOne)
{
    RCPtr<LScrollView> view = MakeView({50, 480});
    ASSERT_TRUE(view->IsScrollBarShown(1) && !view->IsScrollBarShown(0));
    EXPECT_EQ(view->OnMouseHWheel(Wheel(2)), 0);
    // 480 - 80 = 400 pixels are hidden; the large step is 80 / 400 and a tenth of it is 0.02, or 8
    // pixels.
    EXPECT_EQ(view->GetScrollOffset().y, 8) << "a tenth of the 80 pixels shown";
}

TEST_F(ScrollViewTest, SteppedScrollingMovesByWholeRows)
{
    // Ten rows of 16 pixels in a client 50 pixels high.
    RCPtr<LScrollView> view = MakeView(DescribeView({100, 50}, false, true, {60, 160}));
    view->SetStepScrolling(1, true, 16);
    view->SetClientExtent({60, 160});
    const RCPtr<LScrollbar>& bar = view->GetVerticalBar();
    ASSERT_TRUE(view->IsScrollBarShown(1));
    EXPECT_EQ(bar->NormalizedToValue(0), 0);
    // Only whole rows count as visible: 50 / 16 gives 3 of the 10, so 7 are hidden. The steps are
    // 1 / 7 and 3 / 7, and the thumb is 3 / 10.
    EXPECT_EQ(bar->NormalizedToValue(1), 7) << "seven hidden rows";
    EXPECT_DOUBLE_EQ(bar->GetSmallStep(), 1.0 / 7);
    EXPECT_DOUBLE_EQ(bar->GetLargeStep(), 3.0 / 7);
    EXPECT_DOUBLE_EQ(bar->GetThumbProportion(), 0.3);

    bar->SetValue(bar->ValueToNormalized(2));
    EXPECT_EQ(view->GetScrollOffset().y, 32);
    // A wheel step is one row.
    view->OnMouseWheel(Wheel(0));
    EXPECT_EQ(view->GetScrollOffset().y, 48);
}

TEST_F(ScrollViewTest, AStepOfZeroScrollsContinuously)
{
    RCPtr<LScrollView> view = MakeView(DescribeView({100, 50}, false, true, {60, 160}));
    // Stepping is switched on, but a height of 0 gives no rows to count, so the bar's range is in
    // pixels: 161 - 50 = 111.
    view->SetStepScrolling(1, true, 0);
    view->SetClientExtent({60, 161});
    const RCPtr<LScrollbar>& bar = view->GetVerticalBar();
    EXPECT_EQ(bar->NormalizedToValue(1), 111);
    bar->SetValue(0.5);
    EXPECT_EQ(view->GetScrollOffset().y, 56) << "55.5 rounded away from zero";
}

TEST_F(ScrollViewTest, TheBarsAndTheOffsetFollowEachOther)
{
    RCPtr<LScrollView> view = MakeView({300, 480});
    const RCPtr<LScrollbar>& vBar = view->GetVerticalBar();
    RCPtr<NotificationCounter> barChanges = NotificationCounter::Listen(vBar, u"NID_VALUE_CHANGE");
    // 104 / 416 = 0.25. The single change and the unmoved offset show that the two don't keep
    // answering each other.
    view->SetScrollOffset({0, 104});
    EXPECT_DOUBLE_EQ(vBar->GetValue(), 0.25);
    EXPECT_EQ(barChanges->count, 1) << "other listeners still hear the bar";
    EXPECT_EQ(view->GetScrollOffset(), (PointT<double>{0, 104}));

    vBar->SetValue(0.5);
    EXPECT_EQ(view->GetScrollOffset(), (PointT<double>{0, 208}));
    // The allowed offsets are the hidden part of the content.
    RectT<double> area = view->GetVisibleArea(nullptr);
    EXPECT_EQ(area.width, 216);
    EXPECT_EQ(area.height, 416);
}

TEST_F(ScrollViewTest, AViewWithoutExtentAllowsAnyOffset)
{
    RCPtr<LScrollView> view = MakeView(DescribeView({100, 80}, true, true, {10, 10}));
    // Neither a parameter nor a call gave this view an extent, so the range is the large limit,
    // although the child is only 10 by 10.
    RectT<double> area = view->GetVisibleArea(nullptr);
    EXPECT_EQ(area.width, kIntegerDoubleLimit);
    EXPECT_EQ(area.height, kIntegerDoubleLimit);
}

TEST_F(ScrollViewTest, GrowingUntilTheContentFitsHidesTheBarAndPullsTheOffsetBack)
{
    RCPtr<LScrollView> view = MakeView({80, 200}, u"Test.HookedView");
    auto& hooked = dynamic_cast<HookedView&>(*view);
    ASSERT_TRUE(view->IsScrollBarShown(1));
    view->GetVerticalBar()->SetValue(1);
    // The width of 80 fits in the 84 beside the bar, so the height stays 80 and 200 - 80 = 120 is
    // the largest offset.
    EXPECT_EQ(view->GetScrollOffset().y, 120);
    // Drops the calls made during creation and scrolling, leaving only those of the resize.
    hooked.hooks.clear();

    LayoutPosition position;
    LayoutSize size;
    view->GetPlacement(1, position, size);
    // Only the height changes, to the content's 200. With nothing hidden, the offset has to return
    // to 0 and the bar's 16 pixels to the client.
    size.absOffset = 200;
    view->SetPlacement(1, position, size);

    EXPECT_FALSE(view->IsScrollBarShown(1));
    EXPECT_EQ(view->GetScrollOffset().y, 0);
    EXPECT_EQ(view->GetClientRect().width, 100);
    // The shown hook also runs when a bar is hidden, and it comes before the client hook.
    EXPECT_EQ(hooked.hooks, (std::vector<std::string>{"vertical shown", "client changed"}));
}
}
