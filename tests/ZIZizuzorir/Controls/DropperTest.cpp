// The drag token of the fixture skin under a real XTest drag: it moves with the first
// movement, never takes the focus, and after the drag it is hidden at once and gone from its
// parent after the next idle step; a token without a parent only hides.
#include "ZIZizuzorir/Controls/Dropper.h"
#include "tests/ZIZizuzorir/Controls/AuxScene.h"

namespace
{
using namespace ControlTests;
using namespace TestSupport::Gui;

class DropperTest : public AuxScene
{};

TEST_F(DropperTest, ItFollowsTheDragAndLeavesItsParentAfterIt)
{
    RCPtr<LDropper> dropper = Get<LDropper>("dropper");
    ASSERT_TRUE(dropper);
    EXPECT_FALSE(dropper->IsFocusable());
    ASSERT_TRUE(input->Press("dropper", 1, {10, 10}));
    ASSERT_TRUE(input->Move("", {291, 175}));
    EXPECT_EQ(dropper->GetRect().x, 281) << "one pixel is enough";
    ASSERT_TRUE(input->Move("", {250, 185}));
    EXPECT_EQ(dropper->GetRect().x, 240);
    EXPECT_EQ(dropper->GetRect().y, 175);
    EXPECT_FALSE(dropper->HasFocus());
    EXPECT_TRUE(RegionIsColor(Shot(), {240, 175, 260, 195}, kYellow));

    ASSERT_TRUE(input->Release("", 1, {250, 185}));
    EXPECT_FALSE(dropper->GetLayout()->mVisible);
    PumpMessages();
    EXPECT_FALSE(top->GetChildControl(StringW(u"dropper")));
    EXPECT_FALSE(dropper->GetParent());
    EXPECT_TRUE(RegionIsColor(Shot(), {240, 175, 260, 195}, kGrey)) << "the panel shows again";
}

TEST_F(DropperTest, ATokenWithoutParentOnlyHidesAtTheDragsEnd)
{
    RCPtr<LFileDropper> loose(new LFileDropper(nullptr, StringW(u"loose")));
    loose->SetLayout(new LLayoutDescriptor);
    loose->EndDrag();
    EXPECT_FALSE(loose->GetLayout()->mVisible);
}
}
