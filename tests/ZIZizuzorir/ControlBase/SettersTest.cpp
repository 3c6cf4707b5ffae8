// The look and placement setters: weights, bitmaps, a child's name with its siblings'
// references, the start of a collapse and the drag threshold.
#include "tests/ZIZizuzorir/ControlBase/ControlTestSupport.h"
#include "tests/ZIZizuzorir/ControlBase/SkinTestSupport.h"
#include "ZIZizuzorir/ControlBase/Look.h"
#include "ZIZizuzorir/Utilities/Graphics/Bitmap.h"

#include <gtest/gtest.h>

using namespace ControlTest;

namespace
{
RCPtr<ProbeControl> WithLooks(int count)
{
    RCPtr<ProbeControl> control = MakeControl(nullptr, u"c");
    Place(control, {0, 0, 30, 20});
    for (int i = 0; i < count; ++i)
        control->AddLook(new ProbeLook);
    // Placing the control and adding looks may invalidate it, so the record is cleared and tests
    // count only their own changes.
    control->invalidated.clear();
    return control;
}

std::vector<float> Weights(const RCPtr<ProbeControl>& control, int count)
{
    std::vector<float> weights;
    for (int i = 0; i < count; ++i)
        weights.push_back(control->GetLookWeight(uint32_t(i)));
    return weights;
}
}

TEST(ControlSetters, SetLookWeight)
{
    // A weight outside 0 to 1 is not an error but is ignored, so 1.5 leaves the look as it was. An
    // index past the looks is refused before the others are touched, even when exclusive. An
    // exclusive change that alters two weights, {1, 0, 0} to {0, 1, 0}, still invalidates once.
    struct Case
    {
        std::vector<float> before;
        uint32_t index;
        float weight;
        bool exclusive;
        HRESULT result;
        std::vector<float> after;
        size_t invalidations;
    } cases[] = {
        {{1, 0, 0}, 1, 1.0f, true, S_OK, {0, 1, 0}, 1},
        {{0, 1, 0}, 1, 1.0f, true, S_OK, {0, 1, 0}, 0}, // again: nothing changes
        {{1, 0, 0}, 0, 1.5f, false, S_OK, {1, 0, 0}, 0},
        {{1, 0, 0}, 2, -0.5f, true, S_OK, {0, 0, 0}, 1}, // ignored, but the others still go to 0
        {{1, 0, 0}, 1, 0.25f, false, S_OK, {1, 0.25f, 0}, 1},
        {{1, 0, 0}, 3, 1.0f, true, E_INVALIDARG, {1, 0, 0}, 0},
    };
    for (const Case& c : cases)
    {
        RCPtr<ProbeControl> control = WithLooks(3);
        // The starting weights are set without exclusivity, as an exclusive call would put the
        // other looks to 0.
        for (uint32_t i = 0; i < 3; ++i)
            control->SetLookWeight(i, c.before[i], false);
        control->invalidated.clear();
        EXPECT_EQ(control->SetLookWeight(c.index, c.weight, c.exclusive), c.result) << c.index << " " << c.weight;
        EXPECT_EQ(Weights(control, 3), c.after) << c.index << " " << c.weight;
        EXPECT_EQ(control->invalidated.size(), c.invalidations) << c.index << " " << c.weight;
    }
}

TEST(ControlSetters, SetLookBitmapOnASkinLook)
{
    RCPtr<ProbeControl> control = MakeControl(nullptr, u"c");
    RCPtr<VX::LLook> look =
        VX::LLook::Create(SkinTests::LookOf(SkinTests::Client(SkinTests::ColorPart({0, 0, 1, 1}, {1, 1}))), false);
    control->AddLook(look);
    Place(control, {0, 0, 30, 20});
    control->SetLookWeight(0, 1.0f, false);
    control->invalidated.clear();

    // There is no bitmap to take away, so the call reports S_FALSE and asks for no repaint.
    EXPECT_EQ(control->SetLookBitmap(nullptr, VX::kResizeStretch, 0, false), S_FALSE);
    EXPECT_TRUE(control->invalidated.empty());

    RCPtr<VX::LBitmap> bitmap = VX::LBitmap::CreateFilledBitmap({4, 4}, {1, 0, 0, 1});
    EXPECT_EQ(control->SetLookBitmap(bitmap, VX::kResizeTile, 0, true), S_OK);
    RCPtr<VX::LVisualPart> first = look->mBitmapPart;
    ASSERT_TRUE(first);
    EXPECT_TRUE(look->mBitmapReplacesClient);
    // Setting the same bitmap again yields the same part, yet it invalidates again, which makes
    // the count below 2.
    EXPECT_EQ(control->SetLookBitmap(bitmap, VX::kResizeTile, 0, true), S_OK);
    EXPECT_EQ(look->mBitmapPart.Get(), first.Get()); // one part for both
    EXPECT_EQ(control->invalidated.size(), 2u);
    // A bitmap made in memory shows its own pixels.
    EXPECT_EQ(control->GetLookColorAtPoint({1, 1}, 0), 0xFFFF0000u);

    // Taking the bitmap away drops the part but leaves the replace flag as the last real bitmap
    // set it, although false is passed here.
    EXPECT_EQ(control->SetLookBitmap(nullptr, VX::kResizeTile, 0, false), S_OK);
    EXPECT_FALSE(look->mBitmapPart);
    EXPECT_TRUE(look->mBitmapReplacesClient);
    EXPECT_EQ(control->SetLookBitmap(bitmap, VX::kResizeTile, 1, true), S_OK); // past the looks: the current
    control->invalidated.clear();
    EXPECT_EQ(control->SetLookBitmap(bitmap, VX::kResizeTile, 5, true), S_OK);
    EXPECT_TRUE(control->invalidated.empty()); // 5 is not the current look's index
}

TEST(ControlSetters, SetLookClientPartSetsTheLabelsPart)
{
    RCPtr<ProbeControl> control = MakeControl(nullptr, u"c");
    RCPtr<VX::LVisualPart> part = SkinTests::ColorPart({1, 1, 1, 1}, {1, 1})->GetVisualPart();
    // The control has no looks yet, which is a failure; once a look exists, a null part is refused
    // as a bad argument.
    EXPECT_EQ(control->SetLookClientPart(part, 0), E_FAIL);
    RCPtr<VX::LLook> look =
        VX::LLook::Create(SkinTests::LookOf(SkinTests::Client(SkinTests::ColorPart({0, 0, 1, 1}, {1, 1}))), false);
    control->AddLook(look);
    EXPECT_EQ(control->SetLookClientPart(nullptr, 0), E_INVALIDARG);
    control->invalidated.clear();
    EXPECT_EQ(control->SetLookClientPart(part, 0), S_OK);
    EXPECT_EQ(look->mTextPart.Get(), part.Get());
    EXPECT_EQ(control->SetLookClientPart(part, 0), S_OK);
    // Neither the first setting nor the repeat invalidates, so a caller cannot count on this
    // setter for a repaint.
    EXPECT_TRUE(control->invalidated.empty());
}

TEST(ControlSetters, SetAllLooksBitmapGoesFromTheLastLookToTheFirst)
{
    // In the first case the S_FALSE comes from look 0, the last one asked, and becomes the result.
    // In the second the failure of look 1 ends the walk, so look 0 is never asked.
    struct Case
    {
        std::vector<HRESULT> results; // of looks 0, 1, 2
        HRESULT result;
        std::vector<std::string> calls;
    } cases[] = {
        {{S_FALSE, S_OK, S_OK}, S_FALSE, {"2 none", "1 none", "0 none"}},
        {{S_OK, E_FAIL, S_OK}, E_FAIL, {"2 none", "1 none"}},
    };
    for (const Case& c : cases)
    {
        RCPtr<ProbeControl> control = WithLooks(0);
        std::vector<std::string> calls;
        for (size_t i = 0; i < c.results.size(); ++i)
        {
            RCPtr<ProbeLook> look(new ProbeLook);
            look->name = std::to_string(i);
            // The looks share one list, so the entries show the order across looks; "none" stands
            // for the null bitmap.
            look->bitmapCalls = &calls;
            look->bitmapResult = c.results[i];
            control->AddLook(look);
        }
        EXPECT_EQ(control->SetAllLooksBitmap(nullptr, VX::kResizeStretch, false), c.result);
        EXPECT_EQ(calls, c.calls);
    }
    // With no looks there is nothing to do, and that counts as success.
    EXPECT_EQ(WithLooks(0)->SetAllLooksBitmap(nullptr, VX::kResizeStretch, false), S_OK);
}

TEST(ControlSetters, RenameChildRenamesTheLaterSiblingsReferences)
{
    RCPtr<ProbeControl> parent = MakeControl(nullptr, u"parent");
    RCPtr<ProbeControl> x = MakeControl(parent, u"x"), a = MakeControl(parent, u"a");
    RCPtr<ProbeControl> y = MakeControl(parent, u"y"), b = MakeControl(parent, u"b");
    RCPtr<ProbeControl> stranger = MakeControl(nullptr, u"q");
    // The children stand in the order x, a, y, b, so x comes before the renamed child and y after
    // it. Both get the same references, which leaves their place as the only difference.
    for (const RCPtr<ProbeControl>& control : {x, y})
    {
        VX::LLayoutDescriptor& layout = *control->GetLayout();
        layout.mAxes[0].position.referenceName = u"a";
        layout.mAxes[1].size.referenceName = u"a";
        layout.mAxes[1].minimum.referenceName = u"a";
    }
    // The cases run in order on one tree, and the refused ones must leave it unchanged for the
    // last, which does the renaming. The unchanged name is noticed before the parent is checked:
    // the stranger gets S_FALSE for its own name "q" and E_INVALIDARG only for "r".
    struct Case
    {
        RCPtr<ProbeControl> child;
        const char16_t* name;
        HRESULT result;
    } cases[] = {
        {a, u"b", E_FAIL}, {a, u"a", S_FALSE}, {stranger, u"q", S_FALSE}, {stranger, u"r", E_INVALIDARG},
        {a, u"c", S_OK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parent->GetChildren().RenameChild(c.child, c.name), c.result) << Narrow(c.name);
    EXPECT_EQ(Narrow(a->GetName()), "c");
    EXPECT_EQ(Narrow(b->GetName()), "b");
    EXPECT_EQ(Narrow(y->GetLayout()->mAxes[0].position.referenceName), "c");
    EXPECT_EQ(Narrow(y->GetLayout()->mAxes[1].size.referenceName), "c");
    EXPECT_EQ(Narrow(y->GetLayout()->mAxes[1].minimum.referenceName), "a");  // limits keep theirs
    EXPECT_EQ(Narrow(x->GetLayout()->mAxes[0].position.referenceName), "a"); // earlier siblings too
    parent->ReleaseInternalReferences();
}

TEST(ControlSetters, StartCollapseAnimation)
{
    RCPtr<ProbeControl> parentSized = MakeControl(nullptr, u"p");
    // An axis sized by its parent cannot start a collapse, and neither can axis 2, as the axes are
    // 0 and 1.
    parentSized->GetLayout()->mAxes[1].size.reference = VX::kSizeParent;
    EXPECT_EQ(parentSized->StartCollapseAnimation(1), E_FAIL);
    EXPECT_EQ(parentSized->StartCollapseAnimation(2), E_FAIL);

    RCPtr<ProbeControl> control = MakeControl(nullptr, u"c");
    Place(control, {0, 0, 20, 57.8});
    EXPECT_EQ(control->StartCollapseAnimation(1), S_OK);
    // The collapse starts from the current height as a whole number, with the fraction cut off and
    // not rounded: 57.8 becomes 57.
    EXPECT_EQ(control->GetLayout()->mAxes[1].size.absOffset, 57);
    EXPECT_TRUE(control->IsCollapsing(1));
    EXPECT_EQ(control->GetIdleRequestCount(), 1);
    // A second start finds the collapse running and must not ask for idle steps again, or the
    // request count would no longer match the one animation.
    EXPECT_EQ(control->StartCollapseAnimation(1), S_FALSE);
    EXPECT_EQ(control->GetIdleRequestCount(), 1);
}

TEST(ControlSetters, SetDragThreshold)
{
    RCPtr<ProbeControl> control = MakeControl(nullptr, u"c");
    EXPECT_EQ(control->SetDragThreshold(0), S_OK);
    EXPECT_EQ(control->GetDragThreshold(), 0);
    // 0 is the lowest threshold allowed; a refused value leaves the earlier one in place.
    EXPECT_EQ(control->SetDragThreshold(-1), E_INVALIDARG);
    EXPECT_EQ(control->GetDragThreshold(), 0);
}

TEST(ControlSetters, PlacementAndLimitRecordsReadBack)
{
    RCPtr<ProbeControl> parent = MakeControl(nullptr, u"parent");
    Place(parent, {0, 0, 100, 100});
    RCPtr<ProbeControl> child = MakeControl(parent, u"child");
    VX::LayoutPosition docked;
    docked.docked = true;
    docked.absOffset = 5;
    // A fixed size of 30, used for both axes. With the docked offset of 5 across and a default
    // position down, the rectangle is {5, 0, 30, 30}.
    VX::LayoutSize size{VX::kSizeSelf, {}, 0, 30};
    EXPECT_EQ(child->SetPlacements(docked, size, {}, size), S_OK);
    EXPECT_EQ(child->GetRect(), (VX::RectT<double>{5, 0, 30, 30}));
    VX::LayoutLimit minimum{false, {}, 0, 50}, maximum;
    // The limit takes effect at once: the height of 30 lies under the new minimum of 50 and is
    // raised to it, with no separate layout call.
    EXPECT_EQ(child->SetMinMaxSize(1, minimum, maximum), S_OK);
    EXPECT_EQ(child->GetRect().height, 50);
    // A third axis is answered with S_FALSE here, not with the E_FAIL that StartCollapseAnimation
    // gives.
    EXPECT_EQ(child->SetMinMaxSize(2, minimum, maximum), S_FALSE);
    EXPECT_EQ(child->SetPlacement(2, docked, size), S_FALSE);
    parent->ReleaseInternalReferences();
}
