// The idle step: smooth scrolling with its limits and the tracking of a dragged control, the
// slowing down of a fling, size animations, and children removed while a walk of the children
// runs. Time is the virtual clock; the flings and animations also run across the wrap of the
// 32-bit millisecond tick.
#include "tests/ZIZizuzorir/ControlBase/MotionTestSupport.h"

#include <gtest/gtest.h>

#include <utility>

namespace
{
using namespace ControlTest;
using VX::PointT;

// 500 ms before the tick wraps.
constexpr uint32_t kBeforeWrap = 0xFFFFFE0Cu;

TEST(SmoothScroll, StoppingAnAxisThatIsNotScrollingReturns1AndReleasesNothing)
{
    MotionTree tree;
    EXPECT_EQ(tree.top->StopSmoothScroll(0), S_FALSE);
    EXPECT_EQ(tree.top->GetIdleRequestCount(), 0);
    EXPECT_EQ(tree.top->StartSmoothScroll(2, 10, 100, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(tree.top->StopSmoothScroll(-1), E_INVALIDARG);

    // A second start on the running axis only takes the new values.
    EXPECT_EQ(tree.top->StartSmoothScroll(1, 10, 100, 0, nullptr), S_OK);
    EXPECT_EQ(tree.top->StartSmoothScroll(1, -30, 100, 0, nullptr), S_OK);
    EXPECT_EQ(tree.top->GetIdleRequestCount(), 1);
    EXPECT_EQ(tree.top->GetSmoothScrollSpeed(1), -30);
    EXPECT_EQ(tree.top->StopSmoothScroll(1), S_OK);
    EXPECT_EQ(tree.top->GetIdleRequestCount(), 0);
    EXPECT_FALSE(tree.window->IsClientRegistered(tree.top));
    EXPECT_EQ(tree.top->StopSmoothScroll(1), S_FALSE);
    EXPECT_EQ(tree.top->GetIdleRequestCount(), 0);
}

TEST(SmoothScroll, StepsFollowTheClockAndHoldAtTheLimitsUntilStopped)
{
    MotionTree tree;
    RCPtr<MotionControl> content = tree.Add(tree.top, u"content", {0, 0, 100, 100});
    content->StartSmoothScroll(0, 100, 50, 0, nullptr);
    struct Case
    {
        uint32_t step;
        double offset;
    };
    const Case steps[] = {
        {100, 10},            // 0.1 s at 100 units per second
        {4, 10},              // 0.4 units round to none, and that time is not counted again
        {100, 20}, {350, 50}, // 35 units, held at the maximum
        {100, 50},            // at the maximum: set again, no stop
    };
    for (const Case& step : steps)
    {
        tree.Step(step.step);
        EXPECT_EQ(content->GetScrollOffset().x, step.offset) << "after " << step.step << " ms";
    }
    EXPECT_TRUE(content->IsSmoothScrolling(0));
    content->StartSmoothScroll(0, -200, 50, 15, nullptr);
    tree.Step(100);
    EXPECT_EQ(content->GetScrollOffset().x, 30);
    tree.Step(100);
    EXPECT_EQ(content->GetScrollOffset().x, 15) << "held at the minimum";
    EXPECT_EQ(content->GetScrollOffset().y, 0);
    EXPECT_EQ(content->StopSmoothScroll(0), S_OK);
    tree.Step(100);
    EXPECT_EQ(content->GetScrollOffset().x, 15);
    EXPECT_EQ(content->GetIdleRequestCount(), 0);
}

TEST(SmoothScroll, TheTrackingControlFollowsThePointerWhileTheContentMoves)
{
    MotionTree tree;
    RCPtr<MotionControl> content = tree.Add(tree.top, u"content", {0, 0, 300, 200});
    RCPtr<MotionControl> handle = tree.Add(content, u"handle", {100, 50, 20, 20});
    handle->dragMode = 2; // moves, no auto-scroll of its own
    handle->dragFlags = 1;
    handle->SetDragThreshold(0);
    tree.services.buttons = 1;
    ASSERT_EQ(handle->BeginCapture(1, 10, 10), S_OK);
    ASSERT_EQ(handle->GetDragMode(), 2);
    tree.services.cursor = {110, 60}; // the press point in the window
    content->StartSmoothScroll(0, 100, 1000, 0, handle);
    tree.Step(100);
    // The content moved 10 to the left under a pointer that stayed: the handle moved 10 on
    // in the content, so it stays under the pointer.
    EXPECT_EQ(content->GetScrollOffset().x, 10);
    EXPECT_EQ(handle->GetRect().x, 110);
    EXPECT_EQ(handle->GetWindowOrigin().x, 100);
    handle->ReleaseCapture();
    content->StopSmoothScroll(0);
}

class Fling : public testing::TestWithParam<uint32_t>
{};

TEST_P(Fling, KeepsItsSpeedForASecondThenSlowsDownAndStopsBeforeCrossingZero)
{
    MotionTree tree(GetParam());
    RCPtr<MotionControl> content = tree.Add(tree.top, u"content", {0, 0, 100, 100});
    content->Fling(0, 2000, 1e9);
    uint32_t elapsed = 0;
    double offset = 0;
    double speed = 2000;
    while (content->IsSmoothScrolling(0) && elapsed < 10000)
    {
        tree.Step(100);
        elapsed += 100;
        offset += speed / 10; // the step moves at the speed before it changes
        EXPECT_EQ(content->GetScrollOffset().x, offset) << elapsed << " ms";
        if (elapsed > 1000)
            speed -= 100; // 1000 units per second each second
        if (content->IsSmoothScrolling(0))
        {
            EXPECT_EQ(content->GetSmoothScrollSpeed(0), speed) << elapsed << " ms";
        }
    }
    // At 3000 ms the decrement would reach 0: it stops there, with the speed still positive.
    EXPECT_EQ(elapsed, 3000u);
    EXPECT_EQ(content->GetIdleRequestCount(), 0);
}

TEST_P(Fling, TowardsTheOriginSlowsDownAlike)
{
    MotionTree tree(GetParam());
    RCPtr<MotionControl> content = tree.Add(tree.top, u"content", {0, 0, 100, 100});
    content->SetScrollOffset({0, 5000});
    content->Fling(1, -1500, 1e9);
    tree.Step(1000);
    EXPECT_EQ(content->GetScrollOffset().y, 3500);
    EXPECT_EQ(content->GetSmoothScrollSpeed(1), -1500) << "a full second is not more than one";
    tree.Step(500);
    EXPECT_EQ(content->GetSmoothScrollSpeed(1), -1000);
    tree.Step(999);
    EXPECT_TRUE(content->IsSmoothScrolling(1)) << "999 units off 1000 per second: 1";
    tree.Step(2);
    EXPECT_FALSE(content->IsSmoothScrolling(1));
}

INSTANTIATE_TEST_SUITE_P(Clock, Fling, testing::Values(0u, kBeforeWrap));

class SizeAnimation : public testing::TestWithParam<uint32_t>
{};

// Absolute minimum and maximum sizes of the axis.
void SetLimits(const RCPtr<MotionControl>& control, int32_t axis, double minimumSize, double maximumSize)
{
    VX::LayoutLimit minimum, maximum;
    control->GetMinMaxSize(axis, minimum, maximum);
    minimum.absOffset = minimumSize;
    maximum.absOffset = maximumSize;
    control->SetMinMaxSize(axis, minimum, maximum);
}

TEST_P(SizeAnimation, GrowsByOneUnitPerMillisecondUpToTheMaximum)
{
    MotionTree tree(GetParam());
    RCPtr<MotionControl> panel = tree.Add(tree.top, u"panel", {10, 10, 50, 30});
    SetLimits(panel, 0, 20, 120);
    ASSERT_EQ(panel->StartExpandAnimation(0), S_OK);
    EXPECT_EQ(panel->StartExpandAnimation(0), S_FALSE);
    EXPECT_EQ(panel->GetIdleRequestCount(), 1);
    tree.Idle(); // no tick has passed: nothing to grow
    tree.Step(30);
    EXPECT_EQ(panel->GetRect().width, 80);
    tree.Step(100);
    EXPECT_EQ(panel->GetRect().width, 120) << "held by the maximum";
    EXPECT_TRUE(panel->IsExpanding(0));
    tree.Step(1);
    EXPECT_FALSE(panel->IsExpanding(0)) << "the layout no longer changes";
    EXPECT_EQ(panel->GetIdleRequestCount(), 0);

    // Shrinking to the minimum.
    ASSERT_EQ(panel->StartCollapseAnimation(0), S_OK);
    tree.Step(60);
    EXPECT_EQ(panel->GetRect().width, 60);
    tree.Step(200);
    EXPECT_EQ(panel->GetRect().width, 20);
    tree.Step(1);
    EXPECT_FALSE(panel->IsCollapsing(0));
    EXPECT_EQ(panel->GetIdleRequestCount(), 0);
}

TEST_P(SizeAnimation, TurningRoundKeepsOneIdleRequest)
{
    MotionTree tree(GetParam());
    RCPtr<MotionControl> panel = tree.Add(tree.top, u"panel", {0, 0, 40, 40});
    SetLimits(panel, 1, 0, 100);
    ASSERT_EQ(panel->StartExpandAnimation(1), S_OK);
    tree.Step(20);
    EXPECT_EQ(panel->GetRect().height, 60);
    ASSERT_EQ(panel->StartCollapseAnimation(1), S_OK);
    EXPECT_FALSE(panel->IsExpanding(1));
    EXPECT_EQ(panel->GetIdleRequestCount(), 1);
    tree.Step(100);
    EXPECT_EQ(panel->GetRect().height, 0);
    tree.Step(1);
    EXPECT_EQ(panel->GetIdleRequestCount(), 0) << "the request ends with the animation";
    EXPECT_FALSE(tree.window->IsClientRegistered(panel));
}

INSTANTIATE_TEST_SUITE_P(Clock, SizeAnimation, testing::Values(0u, kBeforeWrap));

TEST(SizeAnimation, OnlyASelfSizedAxisWithAnAbsoluteMaximumExpands)
{
    MotionTree tree;
    RCPtr<MotionControl> panel = tree.Add(tree.top, u"panel", {0, 0, 40, 40});
    EXPECT_EQ(panel->StartExpandAnimation(2), E_FAIL);
    EXPECT_EQ(panel->StartExpandAnimation(0), E_FAIL) << "no maximum";
    VX::LayoutLimit minimum, maximum;
    panel->GetMinMaxSize(0, minimum, maximum);
    maximum.absOffset = 100;
    maximum.named = true;
    maximum.referenceName = VX::kChildrenReference;
    panel->SetMinMaxSize(0, minimum, maximum);
    EXPECT_EQ(panel->StartExpandAnimation(0), E_FAIL) << "the maximum follows the children";
    maximum.named = false;
    panel->SetMinMaxSize(0, minimum, maximum);
    VX::LayoutPosition position;
    VX::LayoutSize size;
    panel->GetPlacement(0, position, size);
    size.reference = VX::kSizeParent;
    panel->SetPlacement(0, position, size);
    EXPECT_EQ(panel->StartExpandAnimation(0), E_FAIL) << "the size follows the parent";
    EXPECT_FALSE(panel->IsExpanding(0));
    EXPECT_EQ(panel->GetIdleRequestCount(), 0);
}

// A parent that queues a further child for removal when the first one leaves.
class QueueingParent : public MotionControl
{
public:
    using MotionControl::MotionControl;
    void OnChildRemoved(const RCPtr<VX::LControl>& child, int32_t position) override
    {
        MotionControl::OnChildRemoved(child, position);
        if (next)
            RemoveChildDeferred(std::exchange(next, nullptr));
    }
    RCPtr<VX::LControl> next;
};

TEST(DeferredRemoval, ChildrenRemovedDuringAWalkLeaveAtTheNextIdleStep)
{
    MotionTree tree;
    RCPtr<QueueingParent> parent(new QueueingParent(tree.top, u"parent"));
    parent->SetCreated();
    RCPtr<MotionControl> a = tree.Add(parent, u"a", {0, 0, 10, 10});
    RCPtr<MotionControl> b = tree.Add(parent, u"b", {10, 0, 10, 10});
    RCPtr<MotionControl> c = tree.Add(parent, u"c", {20, 0, 10, 10});
    parent->next = c;
    RCPtr<MotionControl> stranger = tree.Add(tree.top, u"stranger", {0, 50, 10, 10});
    EXPECT_EQ(parent->RemoveChildDeferred(stranger), E_INVALIDARG);
    EXPECT_TRUE(stranger->GetLayout()->mVisible) << "a stranger is left as it was";
    EXPECT_EQ(parent->RemoveChildDeferred(nullptr), E_INVALIDARG);

    // The walk sees every child: none leaves the list while it runs.
    std::vector<std::string> walked;
    VX::ChildControlList& children = parent->GetChildren();
    for (uint32_t i = 0; i < children.GetCount(); ++i)
    {
        RCPtr<VX::LControl> child = children.GetAt(i);
        walked.push_back(Narrow(child->GetName()));
        if (child.Get() != c.Get())
        {
            EXPECT_EQ(parent->RemoveChildDeferred(child), S_OK);
        }
    }
    EXPECT_EQ(walked, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(a->GetLayout()->mVisible);
    EXPECT_FALSE(b->GetLayout()->mVisible);
    EXPECT_EQ(parent->GetIdleRequestCount(), 1);

    tree.Idle();
    EXPECT_FALSE(a->GetParent());
    EXPECT_FALSE(b->GetParent());
    // Queued while the removals ran: it waits for the next step, which releases the request.
    EXPECT_EQ(c->GetParent().Get(), parent.Get());
    EXPECT_FALSE(c->GetLayout()->mVisible);
    EXPECT_EQ(parent->GetIdleRequestCount(), 1);
    tree.Idle();
    EXPECT_FALSE(c->GetParent());
    EXPECT_EQ(parent->GetIdleRequestCount(), 0);
    EXPECT_EQ(parent->log, (std::vector<std::string>{"removed a at 0", "removed b at 0", "parent idle",
                                                     "removed c at 0", "parent idle"}));
}

TEST(DeferredRemoval, AChildHoldingTheCaptureLetsItGo)
{
    MotionTree tree;
    RCPtr<MotionControl> child = tree.Add(tree.top, u"child", {0, 0, 10, 10});
    tree.services.buttons = 1;
    ASSERT_EQ(child->BeginCapture(1, 1, 1), S_OK);
    EXPECT_EQ(tree.top->RemoveChildDeferred(child), S_OK);
    EXPECT_FALSE(child->IsCaptured());
    EXPECT_FALSE(tree.window->GetCaptureControl());
    tree.Idle();
    EXPECT_FALSE(child->GetParent());
}
}
