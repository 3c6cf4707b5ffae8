// Focus and keyboard navigation in a tree of nested containers: which controls may hold the
// focus, how it is given and handed over with the contains-focus marks, how a Tab moves it, and
// how an unhandled key is offered to siblings.
#include "tests/ZIZizuzorir/ControlBase/ControlTestSupport.h"
#include "tests/support/Gui/ScriptedWindow.h"

#include "ZIZizuzorir/ControlBase/KeyParam.h"

#include <gtest/gtest.h>

namespace
{
using namespace ControlTest;
using VX::KeyCode;
using VX::LControl;

// A focusable control placed at the rectangle.
RCPtr<ProbeControl> Focusable(const RCPtr<LControl>& parent, const VX::StringW& name, VX::RectT<double> rect)
{
    RCPtr<ProbeControl> control = MakeControl(parent, name);
    Place(control, rect);
    control->SetNotFocusable(false);
    return control;
}

// A Tab key coming from `from` (the control that had the focus), with Shift and Ctrl as asked.
RCPtr<VX::LKeyParam> Tab(const RCPtr<LControl>& from, bool shift = false, bool ctrl = false, bool stayInside = true)
{
    // The character 9 is the Tab; 0x08 stands for Shift and 0x01 for Ctrl, so both together give
    // 0x09. With stayInside set, a Tab at the end of a container wraps round; without it, the Tab
    // goes on to the next container.
    RCPtr<VX::LKeyParam> key(
        new VX::LKeyParam(KeyCode(WCHAR(9), (shift ? 0x08u : 0u) | (ctrl ? 0x01u : 0u)), stayInside));
    // The sender goes on the visited list of the key. The sibling test below fills the same list
    // by hand, and there the order of the receivers is counted from that entry.
    key->visited.Add(from);
    return key;
}

// A window of one tree: top holds two boxes of two leaves each.
class FocusTree : public testing::Test
{
protected:
    // Builds the tree from the top down, since each control needs its parent when it is made. The
    // order in which the leaves are added is also their tab order: a1 before a2, b1 before b2.
    void SetUp() override
    {
        window = new VX::LRootWindow(nullptr, &services);
        top = Focusable(nullptr, u"top", {0, 0, 200, 100});
        box1 = Focusable(top, u"box1", {0, 0, 100, 100});
        a1 = Focusable(box1, u"a1", {0, 0, 50, 50});
        a2 = Focusable(box1, u"a2", {50, 0, 50, 50});
        box2 = Focusable(top, u"box2", {100, 0, 100, 100});
        b1 = Focusable(box2, u"b1", {0, 0, 50, 50});
        b2 = Focusable(box2, u"b2", {50, 0, 50, 50});
        window->SetRootControl(top);
        Place(top, {0, 0, 200, 100});
        for (LControl* control : {top.Get(), box1.Get(), a1.Get(), a2.Get(), box2.Get(), b1.Get(), b2.Get()})
            control->CheckConditions(); // the starting state: later changes are what a test hears
    }
    void TearDown() override { window->ReleaseInternalReferences(); }

    // The controls with the focus mark and with the contains mark, by name.
    std::string Marks()
    {
        // The controls are asked in tree order, so a path reads from the top down. The holder
        // stands in brackets and those above it are followed by a space: with b1 focused the
        // result is "top box2 [b1]". An empty string means that no control carries a mark.
        std::string marks;
        for (LControl* control : {top.Get(), box1.Get(), a1.Get(), a2.Get(), box2.Get(), b1.Get(), b2.Get()})
            if (control->HasFocus())
                marks += "[" + Narrow(control->GetName()) + "]";
            else if (control->ContainsFocus())
                marks += Narrow(control->GetName()) + " ";
        return marks;
    }

    // Declared before the root window, which is given its address, and therefore destroyed after
    // it.
    TestSupport::Gui::ScriptedWindow services;
    RCPtr<VX::LRootWindow> window;
    RCPtr<ProbeControl> top, box1, a1, a2, box2, b1, b2;
};

// A container passes the focus on: true picks its first leaf, false its last. So box2 with true
// gives b1 and box1 with false gives a2. The last request asks top for a first leaf, but a2
// already holds the focus inside top, so it stays and the call still succeeds.
TEST_F(FocusTree, AContainerGivesTheFocusToItsFirstOrLastLeafAndKeepsAHolderItContains)
{
    EXPECT_EQ(box2->SetFocus(true), S_OK);
    EXPECT_EQ(Marks(), "top box2 [b1]");
    EXPECT_EQ(window->GetFocusControl(), b1);
    EXPECT_EQ(box1->SetFocus(false), S_OK);
    EXPECT_EQ(Marks(), "top box1 [a2]");
    EXPECT_EQ(top->SetFocus(true), S_OK) << "a2 keeps it";
    EXPECT_EQ(Marks(), "top box1 [a2]");
    EXPECT_EQ(window->GetFocusControl(), a2);
}

TEST_F(FocusTree, SetFocusOnTheHolderSucceedsWithoutSideEffects)
{
    a1->SetFocus(true);
    // Listens only from here on, so that the notifications of the first SetFocus are not counted
    // and anything heard comes from the repeated one.
    RCPtr<Listener> listener{new Listener};
    a1->RegisterClient(listener, u"NID_CONDITION_CHANGE", 0);
    EXPECT_EQ(a1->SetFocus(true), S_OK);
    EXPECT_TRUE(listener->Take().empty());
    EXPECT_EQ(Marks(), "top box1 [a1]");
    a1->UnregisterClientAll(listener);
}

TEST_F(FocusTree, FocusChangesDistributeTheConditionsOfTheControlsWhoseMarksChanged)
{
    a1->SetFocus(true);
    RCPtr<Listener> listener{new Listener};
    // Top is listened to although it must stay silent: it contains the focus before and after the
    // move from a1 to b2, so its mark does not change. It is the meeting point of the two
    // branches.
    for (LControl* control : {top.Get(), box1.Get(), a1.Get(), box2.Get(), b2.Get()})
    {
        control->RegisterClient(listener, u"NID_HAS_FOCUS_CONDITION_CHANGE", 0);
        control->RegisterClient(listener, u"NID_CONTAINS_FOCUS_CONDITION_CHANGE", 0);
    }
    b2->SetFocus(true);
    // The new branch is marked from the top down to the meeting point, which kills the old one.
    EXPECT_EQ(listener->Take(), (std::vector<std::string>{"a1 NID_HAS_FOCUS_CONDITION_CHANGE (0, 0)",
                                                          "box1 NID_CONTAINS_FOCUS_CONDITION_CHANGE (0, 0)",
                                                          "box2 NID_CONTAINS_FOCUS_CONDITION_CHANGE (0, 0)",
                                                          "b2 NID_HAS_FOCUS_CONDITION_CHANGE (0, 0)"}));
    EXPECT_EQ(Marks(), "top box2 [b2]");
    for (LControl* control : {top.Get(), box1.Get(), a1.Get(), box2.Get(), b2.Get()})
        control->UnregisterClientAll(listener);
}

// While no leaf can take the focus, box2 holds it itself. The first leaf to become available takes
// it over; the next one must not, because by then box2 only contains the focus. The three cases
// make a leaf unavailable in different ways and expect the same.
TEST_F(FocusTree, AControlThatBecomesFocusableUnderAFocusedParentTakesTheFocus)
{
    struct Case
    {
        const char* name;
        void (*hide)(LControl&);
        void (*show)(LControl&);
    };
    const Case cases[] = {
        {"focusable", [](LControl& c) { c.SetNotFocusable(true); }, [](LControl& c) { c.SetNotFocusable(false); }},
        {"visible", [](LControl& c) { c.SetVisible(false); }, [](LControl& c) { c.SetVisible(true); }},
        {"enabled", [](LControl& c) { c.SetEnabled(false); }, [](LControl& c) { c.SetEnabled(true); }},
    };
    // The cases share one tree. Each ends with both leaves available again and b2 focused, so the
    // next one can start by hiding them.
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        test.hide(*b1);
        test.hide(*b2);
        box2->SetFocus(true);
        ASSERT_EQ(Marks(), "top [box2]");
        test.show(*b2);
        EXPECT_EQ(Marks(), "top box2 [b2]");
        test.show(*b1);
        EXPECT_EQ(Marks(), "top box2 [b2]") << "the parent no longer holds it itself";
    }
}

// The parent passes the focus on to a leaf that can still take it, so hiding b2 ends at b1. Only
// when b1 is disabled too does box2 keep the focus itself.
TEST_F(FocusTree, HidingOrDisablingTheHolderHandsTheFocusToItsParent)
{
    b2->SetFocus(true);
    b2->SetVisible(false);
    EXPECT_EQ(Marks(), "top box2 [b1]");
    b1->SetEnabled(false);
    EXPECT_EQ(Marks(), "top [box2]");
}

// A negative tab stop means not focusable, a positive one focusable, and the number survives the
// change: 7 becomes -7. Zero has no sign to turn, so it becomes -1, and from there 1 rather than 0
// again.
TEST_F(FocusTree, TheTabStopsSignFollowsTheNotFocusableFlag)
{
    const RCPtr<VX::LLayoutDescriptor>& layout = a1->GetLayout();
    layout->mTabStop = 0;
    a1->SetNotFocusable(true);
    EXPECT_EQ(layout->mTabStop, -1);
    a1->SetNotFocusable(false);
    EXPECT_EQ(layout->mTabStop, 1);
    layout->mTabStop = 0;
    a1->SetNotFocusable(false);
    EXPECT_EQ(layout->mTabStop, 0) << "a focusable 0 stays";
    layout->mTabStop = 7;
    a1->SetNotFocusable(true);
    EXPECT_EQ(layout->mTabStop, -7);
    EXPECT_TRUE(a1->IsNotFocusable(false));
}

// Same path as for a hidden holder: a2 gives the focus to box1, which passes it on to a1, the leaf
// it has left.
TEST_F(FocusTree, ANotFocusableHolderHandsTheFocusToItsParent)
{
    a2->SetFocus(true);
    a2->SetNotFocusable(true);
    EXPECT_EQ(Marks(), "top box1 [a1]");
}

// Each Tab names the present holder as its sender. Forward from a2, the last leaf, leads to a1;
// backward from a1 leads to a2, and once more backward to a1, an ordinary step without wrapping.
TEST_F(FocusTree, TabWrapsInsideItsContainerBothWays)
{
    a2->SetFocus(true);
    box1->MoveFocus(Tab(a2));
    EXPECT_EQ(Marks(), "top box1 [a1]");
    box1->MoveFocus(Tab(a1, /*shift*/ true));
    EXPECT_EQ(Marks(), "top box1 [a2]");
    box1->MoveFocus(Tab(a2, /*shift*/ true));
    EXPECT_EQ(Marks(), "top box1 [a1]");
}

TEST_F(FocusTree, CtrlTabGoesToTheNextContainerAndFromTheLastThroughTheWindowToTheFirst)
{
    // The two tests in which a Tab leaves its container make the native window active first; the
    // wrapping test above, which stays inside box1, does without.
    services.active = true;
    a2->SetFocus(true);
    box1->MoveFocus(Tab(a2, false, /*ctrl*/ true));
    EXPECT_EQ(Marks(), "top box2 [b1]");
    box2->MoveFocus(Tab(b1, false, /*ctrl*/ true));
    EXPECT_EQ(Marks(), "top box1 [a1]") << "the window restarts at the first control of the tree";
    // Backwards from the first container there is none before it, so the search starts again at
    // the end of the tree and enters box2 by its last leaf.
    box1->MoveFocus(Tab(a1, /*shift*/ true, /*ctrl*/ true));
    EXPECT_EQ(Marks(), "top box2 [b2]") << "backwards, the last container's last control";
}

// The first Tab still finds a2 inside box1. The second has nothing left there and goes on to the
// first leaf of box2, where a Tab with stayInside would have wrapped to a1.
TEST_F(FocusTree, ATabWithoutStayInsideLeavesTheContainerAtItsEnd)
{
    services.active = true;
    a1->SetFocus(true);
    box1->MoveFocus(Tab(a1, false, false, /*stayInside*/ false));
    EXPECT_EQ(Marks(), "top box1 [a2]");
    box1->MoveFocus(Tab(a2, false, false, /*stayInside*/ false));
    EXPECT_EQ(Marks(), "top box2 [b1]");
}

// A top control that can hold the focus in no way while it still contains it used to hand the
// request to its top-most ancestor, itself, for ever.
TEST_F(FocusTree, SetFocusOnATopThatCanHoldNoFocusClearsItsStaleMarks)
{
    a1->SetFocus(true);
    // Changing the flag on the top does not move the focus by itself, so a1 keeps a mark it could
    // no longer obtain. The SetFocus below is what clears the whole path and the window's holder.
    top->SetNotFocusable(true); // its descendants can no longer hold the focus either
    EXPECT_EQ(Marks(), "top box1 [a1]");
    EXPECT_EQ(top->SetFocus(true), S_FALSE);
    EXPECT_EQ(Marks(), "");
    EXPECT_FALSE(window->GetFocusControl());
    window->RestoreFocus();
    EXPECT_EQ(Marks(), "") << "the window does not give the stale holder the focus back";
    EXPECT_EQ(b1->SetFocus(true), S_FALSE);
}

// Giving the focus to another control needs the consent of the holder. If CanReleaseFocus says no,
// the request fails with E_FAIL and the holder keeps its mark.
TEST_F(FocusTree, AHolderThatKeepsTheFocusRefusesIt)
{
    class Clinging : public ProbeControl
    {
    public:
        Clinging(const RCPtr<LControl>& parent) : ProbeControl(parent, u"clinging") {}
        bool CanReleaseFocus() override { return false; }
    };
    RCPtr<Clinging> clinging(new Clinging(box2));
    Place(clinging, {0, 50, 50, 50});
    clinging->SetNotFocusable(false);
    clinging->SetFocus(true);
    EXPECT_EQ(a1->SetFocus(true), E_FAIL);
    EXPECT_TRUE(clinging->HasFocus());
}

// Receives "NID_SIBLING_KEY" from its parent, writes down that it did and may handle the key.
class SiblingReceiver : public ProbeControl
{
public:
    SiblingReceiver(const RCPtr<LControl>& parent, const VX::StringW& name, std::vector<std::string>& heard)
        : ProbeControl(parent, name), heard(heard)
    {
        Place(RCPtr<LControl>(this), {0, 0, 10, 10});
        SetNotFocusable(false);
    }
    void ReceiveNotification(const RCPtr<VX::LNotificationDistributor>&,
                             const RCPtr<VX::LNotification>& notification) override
    {
        heard.push_back(Narrow(mName));
        // Setting passOn to 0 marks the key as handled: no further sibling is offered it, and
        // PostSiblingKey returns S_OK.
        if (handles)
            RCPtr<VX::LSiblingKeyParam>::Downcast(notification->GetParameter())->passOn = 0;
    }
    // Belongs to the test and is shared by all siblings, so that one list shows the order in which
    // they heard the key. It has to outlive them.
    std::vector<std::string>& heard;
    bool handles = false;
};

// With c2 as the sender, the order runs backwards from it, c1 then c0, and goes on from the end
// with c3. The sender is left out. If nobody handles the key the answer is S_FALSE.
TEST(SiblingKeys, PrecedingSiblingsHearTheKeyFirstThenTheLastOnesAndNeverTheSender)
{
    std::vector<std::string> heard;
    RCPtr<ProbeControl> parent = Focusable(nullptr, u"parent", {0, 0, 100, 100});
    RCPtr<SiblingReceiver> children[4];
    const char16_t* names[] = {u"c0", u"c1", u"c2", u"c3"};
    for (int i = 0; i < 4; ++i)
        children[i] = new SiblingReceiver(parent, names[i], heard);
    // Registered out of order: the order is the tab order, not the registrations'.
    for (int i : {2, 0, 3, 1})
        parent->RegisterClient(children[i], u"NID_SIBLING_KEY", 0);
    RCPtr<VX::LKeyParam> key(new VX::LKeyParam(KeyCode(uint8_t('X'), 0)));
    key->visited.Add(children[2]);
    EXPECT_EQ(parent->PostSiblingKey(key), S_FALSE);
    EXPECT_EQ(heard, (std::vector<std::string>{"c1", "c0", "c3"}));

    heard.clear();
    // Now c0 handles the key, so the round stops there: c1 has heard it before, c3 no longer does.
    children[0]->handles = true;
    EXPECT_EQ(parent->PostSiblingKey(key), S_OK);
    EXPECT_EQ(heard, (std::vector<std::string>{"c1", "c0"}));
    for (auto& child : children)
        parent->UnregisterClientAll(child);
}

TEST(SiblingKeys, WithoutReceiversTheKeyIsNotHandled)
{
    RCPtr<ProbeControl> parent = Focusable(nullptr, u"parent", {0, 0, 100, 100});
    RCPtr<VX::LKeyParam> key(new VX::LKeyParam(KeyCode(uint8_t('X'), 0)));
    EXPECT_EQ(parent->PostSiblingKey(key), S_FALSE);
}
}
