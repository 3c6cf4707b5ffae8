// Controls made by their create functions from descriptors: the steps in order, the parent
// that refuses the new control, a step that throws or fails, the create parameters, the
// tool tip and hot keys of the string table, and sub-controls whose creation is deferred.
#include "tests/ZIZizuzorir/ControlBase/SkinnedControls.h"

#include "Platform/Core/DebugOutput.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using namespace SkinnedTests;
using Steps = std::vector<std::string>;

class ControlCreationTest : public testing::Test
{
protected:
    // These members are static and outlive a test, so a failure result or throwing step set by one
    // test would otherwise reach the next.
    void SetUp() override
    {
        StepControl::steps.clear();
        StepControl::initializeResult = S_OK;
        StepControl::throwingStep.clear();
    }
    // Runs when the local handles of the test body are already gone, so a control still counted
    // here is held by something else, such as a cycle of references.
    void TearDown() override { EXPECT_EQ(StepControl::live, 0) << "a control outlived its last handle"; }

    // A control made from the descriptor under the parent (none: top level).
    static RCPtr<LControl> Make(const RCPtr<LControlDescriptor>& descriptor, const RCPtr<LControl>& parent = nullptr)
    {
        return LControl::Create<StepControl>(parent, descriptor);
    }
    // A cast to a reference throws std::bad_cast for a control of another type, so there is no
    // null result to check.
    static StepControl& Step(const RCPtr<LControl>& control) { return dynamic_cast<StepControl&>(*control); }

    std::optional<SkinnedApplication> app{std::in_place};
};

TEST_F(ControlCreationTest, RunsTheStepsInOrderAndMarksTheControlCreatedLast)
{
    RCPtr<LControlDescriptor> top = Describe(u"top", {0, 0, 100, 50});
    AddChild(top, Describe(u"child", {10, 10, 20, 20}));
    RCPtr<LControl> control = Make(top);
    ASSERT_TRUE(control);
    EXPECT_TRUE(control->IsCreated());
    // The child goes through all its steps inside the parent's CreateChildControls. When the
    // parent's Initialize runs, its children are therefore complete and can be used.
    EXPECT_EQ(StepControl::steps,
              (Steps{"top constructed", "top ApplyDescriptor", "top CreateChildControls", "child constructed",
                     "child ApplyDescriptor", "child CreateChildControls", "child Initialize", "child PostInitialize",
                     "top Initialize", "top PostInitialize"}));
    EXPECT_TRUE(control->GetChildControl(u"child")->IsCreated());
}

TEST_F(ControlCreationTest, ADescriptorWithoutNameGivesAnEmptyNameAndAllSteps)
{
    RCPtr<LControlDescriptor> unnamed(new LControlDescriptor(u"Test.Step", u"", u"", u""));
    RCPtr<LControl> control = Make(unnamed);
    ASSERT_TRUE(control);
    EXPECT_TRUE(control->GetName().IsEmpty());
    // Each entry is the control's name, a space and the step, so an empty name leaves the leading
    // space.
    EXPECT_EQ(StepControl::steps,
              (Steps{" constructed", " ApplyDescriptor", " CreateChildControls", " Initialize", " PostInitialize"}));
    EXPECT_TRUE(control->IsCreated());
}

TEST_F(ControlCreationTest, AParentThatRefusesTheControlGivesNoControl)
{
    RCPtr<LControl> parent = Make(Describe(u"parent", {0, 0, 100, 50}));
    RCPtr<LControl> first = Make(Describe(u"twin", {0, 0, 10, 10}), parent);
    ASSERT_TRUE(first);
    // Drops the steps of the parent and of the first twin, so the list below belongs to the
    // refused control alone.
    StepControl::steps.clear();

    EXPECT_FALSE(Make(Describe(u"twin", {0, 0, 10, 10}), parent));
    // The refusal comes while the control is constructed, and creation ends there: the descriptor
    // is not applied and no children are made.
    EXPECT_EQ(StepControl::steps, Steps{"twin constructed"});
    EXPECT_EQ(parent->GetChildren().GetCount(), 1u);
    EXPECT_EQ(parent->GetChildControl(u"twin"), first);
}

TEST_F(ControlCreationTest, AStepThatThrowsReleasesTheNewControl)
{
    RCPtr<LControl> parent = Make(Describe(u"parent", {0, 0, 100, 50}));
    RCPtr<LControlDescriptor> descriptor = Describe(u"broken", {0, 0, 10, 10});
    AddChild(descriptor, Describe(u"inner", {0, 0, 5, 5}));
    // The steps leave different amounts to clean up. A throw in ApplyDescriptor comes before
    // "inner" is made, while at Initialize "inner" exists and has to go along with its parent.
    for (const char* step : {"ApplyDescriptor", "CreateChildControls", "Initialize", "PostInitialize"})
    {
        StepControl::throwingStep = step;
        // Counted anew in each round with only "parent" alive, so equal counts afterwards mean
        // that neither the broken control nor "inner" is left.
        int live = StepControl::live;
        EXPECT_THROW(Make(descriptor, parent), std::runtime_error) << step;
        EXPECT_EQ(StepControl::live, live) << step << ": the new control and its children are gone";
        // The control joins its parent on construction, so being released includes being taken out
        // of the list of children again.
        EXPECT_EQ(parent->GetChildren().GetCount(), 0u) << step;
    }
}

TEST_F(ControlCreationTest, AFailingInitializeIsLoggedAndTheControlStillMade)
{
    StepControl::initializeResult = E_FAIL;
    Platform::CaptureDebugOutput(true);
    RCPtr<LControl> control = Make(Describe(u"stubborn", {0, 0, 10, 10}));
    // Switched off before the ASSERT below, which returns from the test when it fails and would
    // leave the capture on for later tests.
    Platform::CaptureDebugOutput(false);
    ASSERT_TRUE(control);
    EXPECT_TRUE(control->IsCreated());
    std::string output = Platform::TakeDebugOutput();
    // 0x80004005 is the value of E_FAIL, so the log carries the result exactly as Initialize
    // returned it.
    EXPECT_NE(output.find("\"stubborn\": Initialize failed with 0x80004005"), std::string::npos) << output;
}

TEST_F(ControlCreationTest, CreateParametersSetFocusabilityValueAndFlags)
{
    struct Case
    {
        std::optional<std::u16string> notFocusable;
        int32_t tabStop;
        bool focusable;
    } focusCases[] = {
        {u" TRUE\t", 0, false}, {u"true", 0, false},       {u"yes", -1, true},      {u"1", 0, true},
        {u"", -1, true},        {std::nullopt, -1, false}, {std::nullopt, 0, true},
    };
    for (const Case& c : focusCases)
    {
        RCPtr<LControlDescriptor> descriptor = Describe(u"focus", {0, 0, 10, 10});
        descriptor->mLayout->mTabStop = c.tabStop;
        if (c.notFocusable)
            SetParams(descriptor, {{u"NOT_FOCUSABLE", *c.notFocusable}});
        RCPtr<LControl> control = Make(descriptor);
        std::string text =
            c.notFocusable ? std::string(StringW(c.notFocusable->c_str()).ToNarrow().GetString()) : "absent";
        EXPECT_EQ(control->IsFocusable(), c.focusable) << text << " tab stop " << c.tabStop;
        // The tab stop's sign follows the flag.
        EXPECT_EQ(control->GetLayout()->mTabStop < 0, !c.focusable) << text;
    }
    // Without any create-parameter table the tab stop decides as well.
    for (int32_t tabStop : {-1, 0})
    {
        RCPtr<LControlDescriptor> descriptor = Describe(u"bare", {0, 0, 10, 10});
        descriptor->mLayout->mTabStop = tabStop;
        EXPECT_EQ(Make(descriptor)->IsFocusable(), tabStop >= 0);
    }

    const struct
    {
        const char16_t* text;
        // Leading blanks are skipped and reading stops at the first character that is not part of
        // the number, so "  0.5xyz" gives 0.5. Text without a number gives 0, and 7 is limited to
        // 1.
        double value;
    } valueCases[] = {{u"0.25", 0.25}, {u"  0.5xyz", 0.5}, {u"abc", 0.0}, {u"7", 1.0}};
    for (const auto& c : valueCases)
    {
        RCPtr<LControlDescriptor> descriptor = Describe(u"value", {0, 0, 10, 10});
        SetParams(descriptor, {{u"INITIAL_VALUE", c.text}});
        // Exact comparison is sound here because each expected value has an exact binary
        // representation.
        EXPECT_EQ(Make(descriptor)->GetValue(), c.value) << StringW(c.text).ToNarrow().GetString();
    }

    RCPtr<LControlDescriptor> flags = Describe(u"flags", {0, 0, 10, 10});
    SetParams(flags, {{u"USE_PARENT_TOOLTIP", u" True\r\n"}, {u"WANTS_TAB", u"TRUE"}});
    RCPtr<LControl> flagged = Make(flags);
    EXPECT_TRUE(flagged->UsesParentToolTip());
    EXPECT_TRUE(Step(flagged).IsWantingTab());
    // Replaces the whole table of parameters, so WANTS_TAB is gone and the second control, made
    // from the same descriptor, does not want the tab key either.
    SetParams(flags, {{u"USE_PARENT_TOOLTIP", u"yes"}});
    RCPtr<LControl> plain = Make(flags);
    EXPECT_FALSE(plain->UsesParentToolTip());
    EXPECT_FALSE(Step(plain).IsWantingTab());
}

TEST_F(ControlCreationTest, TheStringTableGivesToolTipAndHotKeysHeardFromSiblings)
{
    RCPtr<LControl> parent = Make(Describe(u"parent", {0, 0, 100, 50}));
    const struct
    {
        std::map<std::u16string, std::u16string> strings;
        bool withParent;
        bool handler;
    } cases[] = {
        {{{u"TOOLTIP", u"Tip"}, {u"LHK.NID_PLAY", u"VKEY_F5"}}, true, true},
        {{{u"TOOLTIP", u"Tip"}}, true, false},
        {{{u"TOOLTIP", u"Tip"}, {u"LHK.NID_PLAY", u"VKEY_F5"}}, false, false},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        // The names become keys0, keys1 and so on, because the parent stays the same through the
        // loop and would refuse a second child of the same name.
        std::u16string name = u"keys" + std::u16string(1, char16_t(u'0' + n++));
        RCPtr<LControlDescriptor> descriptor = Describe(name.c_str(), {0, 0, 10, 10});
        SetStrings(descriptor, c.strings);
        RCPtr<LControl> control = Make(descriptor, c.withParent ? parent : nullptr);
        StepControl& step = Step(control);
        EXPECT_EQ(step.GetToolTip(), StringW(u"Tip"));
        // The part after "LHK." is the notification the key stands for, and the control is asked
        // for it without that prefix.
        bool bound = c.strings.count(u"LHK.NID_PLAY") > 0;
        EXPECT_EQ(control->HasShortcutKey(u"NID_PLAY"), bound) << n;
        EXPECT_EQ(step.HasSiblingKeyHandler(parent.Get()), c.handler) << n;
        EXPECT_EQ(step.HasSiblingKeyHandler(nullptr), c.handler) << n;
    }
}

TEST_F(ControlCreationTest, DeferredSubControlsWaitForTheirFirstRequest)
{
    const struct
    {
        std::optional<std::u16string> defer;
        bool created;
    } cases[] = {{u"True ", false}, {u"false", true}, {u"", true}, {std::nullopt, true}};
    for (const auto& c : cases)
    {
        RCPtr<LControlDescriptor> top = Describe(u"top", {0, 0, 100, 50});
        RCPtr<LControlDescriptor> child = Describe(u"later", {0, 0, 10, 10});
        if (c.defer)
            SetParams(child, {{u"DEFER_CREATE", *c.defer}});
        AddChild(top, child);
        // Deferral is read from the descriptor alone, before a control exists, with the text
        // trimmed and its case ignored as for the other flags.
        EXPECT_EQ(LControl::IsCreationDeferred(child), !c.created);
        RCPtr<LControl> control = Make(top);
        EXPECT_EQ(static_cast<bool>(control->GetChildControl(u"later")), c.created);
        // Makes a deferred child on this first request and otherwise returns the one already
        // there. The count of 1 below holds for both, so no second "later" is made.
        RCPtr<LControl> requested = control->GetOrCreateChildControl(u"later");
        ASSERT_TRUE(requested);
        EXPECT_EQ(requested->GetParent(), control);
        EXPECT_EQ(control->GetChildren().GetCount(), 1u);
    }
    // A null descriptor is accepted and counts as not deferred.
    EXPECT_FALSE(LControl::IsCreationDeferred(nullptr));
}
}
