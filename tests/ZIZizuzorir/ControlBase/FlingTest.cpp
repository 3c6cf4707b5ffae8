// The release of a drag that scrolls a control's content (drag mode 6): fast enough and soon
// enough after the last move, it flings the content on along the axes the drag scrolls. Input
// through the root window of a scripted native window on the virtual clock, also across the
// wrap of the 32-bit millisecond tick.
#include "tests/ZIZizuzorir/ControlBase/MotionTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace ControlTest;

// The tick 40 ms before the 32-bit clock wraps: the moves come before it, the releases after.
constexpr uint32_t kBeforeWrap = 0xFFFFFFFFu - 40;

class FlingRelease : public testing::TestWithParam<uint32_t>
{
protected:
    FlingRelease() : tree(GetParam()) {}

    // Presses in the content, drags it 10 units left, gives the drag the velocity, waits and
    // releases.
    void DragAndRelease(int32_t flags, VX::PointT<double> velocity, uint32_t ticksBeforeRelease)
    {
        RCPtr<MotionControl> content = tree.Add(tree.top, u"content", {0, 0, 200, 100});
        content->dragMode = 6;
        content->dragFlags = flags;
        Button(VX::kMousePress, {150, 50});
        Move({145, 50});
        tree.Step(10);
        Move({140, 50});
        ASSERT_EQ(content->GetConditions() & VX::kLeftDragging, VX::kLeftDragging);
        content->SetVelocity(velocity);
        tree.Step(ticksBeforeRelease);
        Button(VX::kMouseRelease, {140, 50});
        ASSERT_FALSE(tree.window->GetCaptureControl());
        flung = content;
    }
    void Button(int32_t kind, VX::PointT<int32_t> at)
    {
        tree.services.cursor = at;
        tree.services.buttons = kind == VX::kMousePress ? 1 : 0;
        tree.window->OnMouseButton(kind, 1, 0, at, 0);
    }
    void Move(VX::PointT<int32_t> at)
    {
        tree.services.cursor = at;
        tree.window->OnMouseMove(at, 0, 0);
    }

    MotionTree tree;
    RCPtr<MotionControl> flung;
};

TEST_P(FlingRelease, StartsOnlyFastAndSoonEnoughOnTheAxesTheDragScrolls)
{
    const struct
    {
        const char* name;
        int32_t flags;
        VX::PointT<double> velocity;
        uint32_t ticks;
        bool x, y;
    } cases[] = {
        {"99 ticks after the last move at 1000", 1, {1000.0, 0}, 99, true, false},
        {"towards the origin", 1, {-1000.0, 0}, 99, true, false},
        {"100 ticks after", 1, {1000.0, 0}, 100, false, false},
        {"too slow", 1, {999.9, 0}, 99, false, false},
        {"both axes", 3, {1200.0, -1500.0}, 0, true, true},
        {"an axis the drag does not scroll", 2, {5000.0, 0}, 0, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        DragAndRelease(c.flags, c.velocity, c.ticks);
        EXPECT_EQ(flung->IsSmoothScrolling(0), c.x);
        EXPECT_EQ(flung->IsSmoothScrolling(1), c.y);
        if (c.x)
        {
            EXPECT_EQ(flung->GetSmoothScrollSpeed(0), c.velocity.x);
        }
        if (c.y)
        {
            EXPECT_EQ(flung->GetSmoothScrollSpeed(1), c.velocity.y);
        }
        flung->Close();
    }
}

TEST_P(FlingRelease, KeepsItsSpeedForASecondAfterTheReleaseThenSlowsDownToAStop)
{
    DragAndRelease(1, {2000.0, 0}, 50);
    tree.Step(999);
    EXPECT_EQ(flung->GetSmoothScrollSpeed(0), 2000.0) << "full speed for the first second";
    tree.Step(100);
    EXPECT_LT(flung->GetSmoothScrollSpeed(0), 2000.0);
    for (int step = 0; step < 40 && flung->IsSmoothScrolling(0); ++step)
        tree.Step(100);
    EXPECT_FALSE(flung->IsSmoothScrolling(0)) << "about two seconds of slowing down";
    EXPECT_EQ(flung->GetIdleRequestCount(), 0);
}

// The move that starts the drag is replayed at the press point first; the replay takes no time,
// so the drag's first step scrolls and measures its velocity from the press.
TEST_P(FlingRelease, TheMoveThatStartsAScrollingDragIsItsFirstStep)
{
    RCPtr<MotionControl> content = tree.Add(tree.top, u"content", {0, 0, 200, 100});
    content->dragMode = 6;
    content->dragFlags = 1;
    Button(VX::kMousePress, {150, 50});
    tree.Step(10);
    Move({130, 50});
    EXPECT_EQ(content->GetScrollOffset().x, 20);
    EXPECT_EQ(content->GetDragVelocity().x, 2000.0);
    Button(VX::kMouseRelease, {130, 50});
}

INSTANTIATE_TEST_SUITE_P(Clock, FlingRelease, testing::Values(0u, kBeforeWrap));
}
