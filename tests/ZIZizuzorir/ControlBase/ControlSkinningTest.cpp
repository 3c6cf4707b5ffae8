// Descriptors applied to controls: the first application (layout, looks, font, label), the
// font resolved against its base, a child re-skinned or created by ApplyChildDescriptor, and a
// whole tree re-skinned through the factory with its children, text, visibility and window
// rectangle carried over.
#include "tests/ZIZizuzorir/ControlBase/ControlTestSupport.h"
#include "tests/ZIZizuzorir/ControlBase/SkinnedControls.h"

#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/ControlBase/FontDescriptor.h"
#include "ZIZizuzorir/Renderer/Font.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using namespace SkinnedTests;
using ControlTest::StandInWindow;

// The step log and the adjust answer are static in StepControl and outlive a test, so SetUp resets
// them before each one. Tests compare fonts as objects, which relies on LFont::GetFont giving the
// same object for the same family, size and style.
class ControlSkinningTest : public testing::Test
{
protected:
    void SetUp() override
    {
        StepControl::steps.clear();
        StepControl::adjustAnswer = 0;
    }

    static RCPtr<LControl> Make(const RCPtr<LControlDescriptor>& descriptor, const RCPtr<LControl>& parent = nullptr)
    {
        return LControl::Create<StepControl>(parent, descriptor);
    }
    // An empty family, a size of 0 and a style of -1 leave that part open, to be filled from the
    // base font. With `relative` the size is a factor of the base size. Each call installs a new
    // font descriptor, so other font fields, such as the overflow modes, have to be set after it.
    static void SetFont(const RCPtr<LControlDescriptor>& descriptor, const char16_t* family, float size, int32_t style,
                        bool relative = false)
    {
        descriptor->mFont = LFontDescriptor::Create();
        descriptor->mFont->mFamily = family;
        descriptor->mFont->mSize = size;
        descriptor->mFont->mStyle = style;
        descriptor->mFont->mSizeIsRelative = relative;
    }

    SkinnedApplication app;
    const RCPtr<LFont> systemFont = LFont::GetFont(u"DejaVu Sans", 10, 0);
};

TEST_F(ControlSkinningTest, TheFirstApplicationTakesLayoutLooksFontAndLabel)
{
    RCPtr<LControlDescriptor> descriptor = Describe(u"label", {0, 0, 80, 20});
    // The null entry in the middle checks that it keeps its index: the third look must still be
    // found at 2, not moved down to 1.
    SetLooks(descriptor, {SolidLook(0xFF102030u), nullptr, SolidLook(0xFF405060u)});
    SetStrings(descriptor, {{u"LABEL", u"Hello"}});
    // With every part left open the control must end up with the system font's own object, as
    // checked below.
    SetFont(descriptor, u"", 0, -1);
    descriptor->mFont->mXOverflow = kTextOverflowWrap;
    descriptor->mFont->mYOverflow = kTextOverflowExpand;

    RCPtr<LControl> control = Make(descriptor);
    EXPECT_EQ(control->GetDescriptor(), descriptor);
    ASSERT_TRUE(control->GetLayout());
    EXPECT_NE(control->GetLayout(), descriptor->mLayout) << "a clone of its own";
    EXPECT_TRUE(*control->GetLayout() == *descriptor->mLayout);
    EXPECT_EQ(control->GetText(), StringW(u"Hello"));
    EXPECT_TRUE(control->GetLook(0));
    EXPECT_FALSE(control->GetLook(1)) << "an empty entry gives an empty look";
    EXPECT_TRUE(control->GetLook(2));
    EXPECT_EQ(control->GetLookIndex(), 0);
    EXPECT_EQ(control->GetLookWeight(0), 1.0f);
    EXPECT_EQ(control->GetLookWeight(2), 0.0f);
    EXPECT_EQ(control->GetFont(), systemFont);

    // The conditions record starts from the control's state: a check finds nothing changed.
    auto* step = static_cast<StepControl*>(control.Get());
    // A record of zero would make the next check meaningless, so the state has to contain at least
    // one condition first.
    ASSERT_NE(control->GetConditions(), 0u);
    control->CheckConditions();
    EXPECT_TRUE(step->conditionMasks.empty());

    // Without a string table or a "LABEL" entry the text is empty.
    SetStrings(descriptor, {{u"OTHER", u"x"}});
    // A new control is made here because the label is under test as part of a first application;
    // the control above already has its text.
    EXPECT_TRUE(Make(descriptor)->GetText().IsEmpty());
}

TEST_F(ControlSkinningTest, FontsTakeWhatTheirDescriptorLeavesOpenFromTheirBase)
{
    // The base is the system font, size 10. A relative 1.5 gives 15, while an absolute 2 stays 2,
    // so the flag and not the size of the number decides. An absolute size of -2 counts as open
    // and falls back to 10.
    const struct
    {
        const char16_t* family;
        float size;
        int32_t style;
        bool relative;
        const char16_t* expectedFamily;
        float expectedSize;
        int32_t expectedStyle;
    } cases[] = {
        {u"", 0, -1, false, u"DejaVu Sans", 10, 0},  {u"", 1.5f, -1, true, u"DejaVu Sans", 15, 0},
        {u"", -2, -1, false, u"DejaVu Sans", 10, 0}, {u"DejaVu Serif", 0, -1, false, u"DejaVu Serif", 10, 0},
        {u"", 14, 1, false, u"DejaVu Sans", 14, 1},  {u"", 2, -1, false, u"DejaVu Sans", 2, 0},
    };
    for (const auto& c : cases)
    {
        RCPtr<LControlDescriptor> descriptor = Describe(u"font", {0, 0, 10, 10});
        SetFont(descriptor, c.family, c.size, c.style, c.relative);
        RCPtr<LControl> control = Make(descriptor);
        EXPECT_EQ(control->GetFont(), LFont::GetFont(c.expectedFamily, c.expectedSize, c.expectedStyle))
            << c.size << " " << c.style;
    }

    // The base exactly: the system font's own object, or the parent's font when inherited.
    RCPtr<LControlDescriptor> parentDescriptor = Describe(u"parent", {0, 0, 100, 50});
    // Family, size and style all differ from the system font, so a child that wrongly resolved
    // against that font would show it in each part.
    SetFont(parentDescriptor, u"DejaVu Serif", 12, 2);
    RCPtr<LControlDescriptor> childDescriptor = Describe(u"child", {0, 0, 10, 10});
    SetFont(childDescriptor, u"", 0, -1);
    // Switches the base from the system font to the parent's font; the descriptor's open parts are
    // then filled from there.
    childDescriptor->mFontInheritsFromParent = true;
    RCPtr<LControlDescriptor> relativeDescriptor = Describe(u"half", {0, 0, 10, 10});
    SetFont(relativeDescriptor, u"", 0.5f, -1, true);
    relativeDescriptor->mFontInheritsFromParent = true;
    AddChild(parentDescriptor, childDescriptor);
    AddChild(parentDescriptor, relativeDescriptor);
    // Applying the parent's descriptor also creates the children described in it, so both can be
    // looked up by name straight away.
    RCPtr<LControl> parent = Make(parentDescriptor);
    EXPECT_EQ(parent->GetChildControl(u"child")->GetFont(), parent->GetFont());
    // Half of the parent's 12 is 6, with the parent's family and style 2 taken over unchanged.
    EXPECT_EQ(parent->GetChildControl(u"half")->GetFont(), LFont::GetFont(u"DejaVu Serif", 6, 2));

    // The children follow a new font of the parent in the parts they inherit.
    EXPECT_EQ(parent->ApplyFont(u"DejaVu Sans Mono", 20, 0, false), S_OK);
    // The same font a second time is no change, which S_FALSE reports.
    EXPECT_EQ(parent->ApplyFont(u"DejaVu Sans Mono", 20, 0, false), S_FALSE);
    EXPECT_EQ(parent->GetChildControl(u"child")->GetFont(), LFont::GetFont(u"DejaVu Sans Mono", 20, 0));
    // The factor is applied to the parent's new size: 0.5 times 20 gives 10. Scaling the 6 worked
    // out earlier would give another size.
    EXPECT_EQ(parent->GetChildControl(u"half")->GetFont(), LFont::GetFont(u"DejaVu Sans Mono", 10, 0));
}

// The result tells whether a child was attached, not whether a descriptor was applied: S_OK for a
// child that is moved here or created, S_FALSE for one that already belongs to the parent, and
// E_FAIL when neither a child nor a descriptor is given.
TEST_F(ControlSkinningTest, ApplyChildDescriptorReskinsAttachesOrCreates)
{
    RCPtr<LControl> parent = Make(Describe(u"parent", {0, 0, 100, 50}));
    RCPtr<LControl> other = Make(Describe(u"other", {0, 0, 100, 50}));
    RCPtr<LControl> own = Make(Describe(u"own", {0, 0, 10, 10}), parent);
    RCPtr<LControl> moved = Make(Describe(u"moved", {0, 0, 10, 10}), other);
    // Its name matches neither child it is applied to: the child passed in is the one re-skinned,
    // whatever the descriptor is called.
    RCPtr<LControlDescriptor> wider = Describe(u"any", {0, 0, 30, 10});

    EXPECT_EQ(parent->ApplyChildDescriptor(nullptr, nullptr), E_FAIL);
    EXPECT_EQ(parent->ApplyChildDescriptor(own, nullptr), S_FALSE);
    // S_FALSE although the descriptor took effect, as the new width of 30 shows.
    EXPECT_EQ(parent->ApplyChildDescriptor(own, wider), S_FALSE);
    EXPECT_EQ(own->GetRect().width, 30);
    // Attaching takes the child away from its former parent, so `other` must be left without
    // children.
    EXPECT_EQ(parent->ApplyChildDescriptor(moved, wider), S_OK);
    EXPECT_EQ(moved->GetParent(), parent);
    EXPECT_EQ(other->GetChildren().GetCount(), 0u);
    EXPECT_EQ(parent->ApplyChildDescriptor(nullptr, Describe(u"made", {0, 0, 5, 5})), S_OK);
    EXPECT_TRUE(parent->GetChildControl(u"made"));
}

class ReskinTest : public ControlSkinningTest
{
protected:
    // Two skins of the top control "top": "kept" in both, "old" only in the first, "new" only
    // in the second, "shown" hidden in the first and visible in the second.
    void SetUp() override
    {
        ControlSkinningTest::SetUp();
        std::vector<RCPtr<LControlDescriptor>> tops;
        for (const char16_t* skin : {u"Main", u"Dark"})
        {
            // Comparing with a std::u16string compares the characters; two plain pointers would
            // compare addresses.
            bool dark = skin == std::u16string(u"Dark");
            RCPtr<LControlDescriptor> top = Describe(u"top", {0, 0, 120, 60}, skin);
            SetLooks(top, {SolidLook(dark ? 0xFF000000u : 0xFFFFFFFFu)});
            // The width is 20 in the first skin and 40 in the second, so a test can tell from the
            // rectangle which layout is in use.
            RCPtr<LControlDescriptor> kept = Describe(u"kept", {10, 10, dark ? 40.0 : 20.0, 10});
            SetStrings(kept, {{u"LABEL", dark ? u"Dark label" : u"Main label"}});
            AddChild(top, kept);
            AddChild(top, Describe(dark ? u"new" : u"old", {40, 10, 10, 10}));
            RCPtr<LControlDescriptor> shown = Describe(u"shown", {60, 10, 10, 10});
            shown->mLayout->mVisible = dark;
            AddChild(top, shown);
            tops.push_back(top);
        }
        // The order fixes the indices: Main is skin 0, in which the control is created, and Dark
        // is skin 1, which the tests switch to.
        app.UseSkins(Application({{u"Main", {tops[0]}}, {u"Dark", {tops[1]}}}));
        window = new StandInWindow(120, 60);
        top = app.CreateControl(u"top", window);
        ASSERT_TRUE(top);
        window->root = top.Get();
        top->UpdateLayoutRect();
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the control may not
        // exist.
        if (top)
            top->Close();
    }

    RCPtr<StandInWindow> window;
    RCPtr<LControl> top;
};

TEST_F(ReskinTest, ChildrenOfTheSameNameStayTheSameObjectsWithTheirText)
{
    RCPtr<LControl> kept = top->GetChildControl(u"kept");
    RCPtr<LControl> shown = top->GetChildControl(u"shown");
    ASSERT_TRUE(kept && shown && top->GetChildControl(u"old"));
    EXPECT_EQ(kept->GetText(), StringW(u"Main label"));
    // Replaces the label that came from the skin. Re-skinning must keep this text and not take the
    // second skin's "Dark label".
    kept->SetText(u"Mine");
    EXPECT_FALSE(shown->IsDisplayed(0));
    RectT<int32_t> windowRect = window->GetScreenRect();
    // Drops the rectangles collected so far, so that the check after re-skinning sees only
    // repaints it caused.
    window->Take();

    app.factory->SetCurrentSkinIndex(1);
    StepControl::steps.clear();
    EXPECT_EQ(app.factory->ReskinControl(top), S_OK);

    // The held pointers are compared with the new lookups: the same name must give the same
    // object, not an equal copy, or references held elsewhere would point to a dead child.
    EXPECT_EQ(top->GetChildControl(u"kept"), kept);
    EXPECT_EQ(top->GetChildControl(u"shown"), shown);
    EXPECT_EQ(kept->GetText(), StringW(u"Mine"));
    EXPECT_EQ(kept->GetRect().width, 40) << "the new skin's layout";
    EXPECT_FALSE(top->GetChildControl(u"old"));
    ASSERT_TRUE(top->GetChildControl(u"new"));
    EXPECT_TRUE(top->GetChildControl(u"new")->IsCreated());
    EXPECT_TRUE(shown->IsDisplayed(1));
    EXPECT_FALSE(window->Take().empty()) << "the control shown is repainted";
    EXPECT_EQ(window->GetScreenRect(), windowRect);
    EXPECT_EQ(top->GetRect().width, 120);
    EXPECT_EQ(top->GetDescriptor(), app.factory->GetControlDescriptor(u"top", nullptr));
    const std::vector<std::string> again = {"top ApplyDescriptor again", "kept ApplyDescriptor again"};
    // Guards the iterator arithmetic below, which would run past the end of a shorter log. Only
    // the first two steps are compared: the parent takes its descriptor before its child does, and
    // later entries are left open.
    ASSERT_GE(StepControl::steps.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(StepControl::steps.begin(), StepControl::steps.begin() + 2), again);
}

// A child that only the old skin had is closed: hidden, and an animation it was running no
// longer keeps it among the window's idle clients.
TEST_F(ReskinTest, AChildOnlyTheOldSkinHadIsClosed)
{
    // This reference keeps the child alive once the tree lets go of it, so its state can still be
    // read afterwards.
    RCPtr<LControl> old = top->GetChildControl(u"old");
    ASSERT_TRUE(old);
    ASSERT_EQ(old->EnableIdleNotification(), S_OK); // as a running size animation does
    // The starting point for the checks below: without a registration here, a count of 0 at the
    // end would prove nothing.
    ASSERT_EQ(old->GetRegistrationCount(), 1);

    app.factory->SetCurrentSkinIndex(1);
    ASSERT_EQ(app.factory->ReskinControl(top), S_OK);
    EXPECT_FALSE(old->GetParent());
    EXPECT_FALSE(old->GetLayout()->mVisible);
    EXPECT_EQ(old->GetIdleRequestCount(), 0);
    EXPECT_EQ(old->GetRegistrationCount(), 0) << "still one of the window's idle clients";
    EXPECT_TRUE(top->GetChildControl(u"kept")->GetLayout()->mVisible) << "a kept child stays in use";
}

TEST_F(ReskinTest, TheWindowMovesOnlyWhenTheControlAsksForIt)
{
    // With an answer of 1 the window takes the adjusted rectangle, its position rounded to whole
    // pixels: 5.4 becomes 5 and 6.6 becomes 7. The top control then follows the window's new size,
    // although its own layout says 120 by 60.
    StepControl::adjustAnswer = 1;
    StepControl::adjustedRect = {5.4, 6.6, 150, 80};
    app.factory->SetCurrentSkinIndex(1);
    EXPECT_EQ(app.factory->ReskinControl(top), S_OK);
    EXPECT_EQ(window->GetScreenRect(), (RectT<int32_t>{5, 7, 150, 80}));
    EXPECT_EQ(top->GetRect().width, 150);
    EXPECT_EQ(top->GetRect().height, 80);
}

TEST_F(ReskinTest, ReskinningNeedsAControlAndItsDescriptorInTheSkin)
{
    EXPECT_EQ(app.factory->ReskinControl(nullptr), E_FAIL);
    // Neither skin describes a control of this name, so there is nothing to re-skin it with, and
    // its text stays empty.
    RCPtr<LControl> stranger = Make(Describe(u"stranger", {0, 0, 10, 10}));
    EXPECT_EQ(app.factory->ReskinControl(stranger), E_FAIL);
    EXPECT_EQ(stranger->GetText(), StringW());
}
}
