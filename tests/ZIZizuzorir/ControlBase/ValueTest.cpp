// A control's value, text, scroll offset and rectangle, and what each change tells whom.
#include "tests/ZIZizuzorir/ControlBase/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace ControlTest;
using Heard = std::vector<std::string>;

// A control with a listener registered for its value and scroll notifications.
struct Heeded
{
    Heeded()
    {
        listener->Register(control, u"NID_VALUE_CHANGE", 0);
        listener->Register(control, u"NID_SCROLL_OFFSET_CHANGE", 0);
    }
    // The body runs before the members are destroyed, so the listener gives up its registrations
    // while both it and the control still exist.
    ~Heeded() { listener->UnregisterAll(); }

    RCPtr<ProbeControl> control = MakeControl(nullptr, u"c");
    RCPtr<Listener> listener{new Listener};
};

TEST(ControlValue, ValuesAreLimitedAndOnlyChangesAreTold)
{
    Heeded h;
    EXPECT_EQ(h.control->SetValueRange(0, 10, 0), S_OK);
    // SetValue takes a fraction of the range, not a number from 0 to 10: 1.7 is cut to 1 and -0.2
    // to 0, and the result is the value now held.
    EXPECT_EQ(h.control->SetValue(1.7), 1.0);
    EXPECT_EQ(h.control->SetValue(1.0), 1.0);
    EXPECT_EQ(h.control->SetValue(-0.2), 0);
    EXPECT_EQ(h.control->SetValue(0.25), 0.25);
    EXPECT_EQ(h.control->SetValue(std::nan("")), 0.25) << "not a number changes nothing";
    // Five calls give three notifications: the second 1.0 equals the value already held, and the
    // NaN leaves 0.25 in place.
    EXPECT_EQ(h.listener->Take(),
              (Heard{"c NID_VALUE_CHANGE ValueParam = 1.000000", "c NID_VALUE_CHANGE ValueParam = 0.000000",
                     "c NID_VALUE_CHANGE ValueParam = 0.250000"}));
    // A linear range maps the fraction as 0 + 0.25 * (10 - 0) = 2.5.
    EXPECT_EQ(h.control->GetMappedValue(), 2.5);
}

TEST(ControlValue, LogarithmicRange)
{
    RCPtr<ProbeControl> control = MakeControl(nullptr, u"c");
    EXPECT_EQ(control->SetValueRange(20, 20000, 1), S_OK);
    control->SetValue(0.5);
    // The middle of a logarithmic range is the geometric mean of its ends: 20 * (20000 / 20)^0.5 =
    // 632.4555.
    EXPECT_NEAR(control->GetMappedValue(), 632.455532, 1e-6);
    // A logarithmic scale divides by its lower end, so 0 is refused here. A refused call leaves
    // the range type at 1.
    EXPECT_EQ(control->SetValueRange(0, 20000, 1), E_INVALIDARG);
    EXPECT_EQ(control->SetValueRange(1, 2, 2), E_INVALIDARG);
    EXPECT_EQ(control->GetRangeType(), 1);
}

TEST(ControlValue, ScrollOffsetsAreWholeNumbers)
{
    Heeded h;
    RCPtr<ProbeControl> docked = MakeControl(h.control, u"docked");
    LayOut(docked, {0, 0, 10, 10}, /*dockedX*/ false, /*dockedY*/ true);
    h.control->invalidated.clear();
    VX::PointT<double> stored = h.control->SetScrollOffset({2.5, -2.5});
    EXPECT_EQ(stored.x, 3);
    EXPECT_EQ(stored.y, -3);
    EXPECT_EQ(docked->GetRect().y, -3); // the docked child stays in the visible area
    EXPECT_FALSE(h.control->invalidated.empty());
    EXPECT_EQ(h.listener->Take(), Heard{"c NID_SCROLL_OFFSET_CHANGE"});
    h.control->invalidated.clear();
    // Rounding comes before the comparison: 2.6 and -3.4 become 3 and -3, the offset already held,
    // so nobody is told and nothing is invalidated.
    h.control->SetScrollOffset({2.6, -3.4});
    EXPECT_TRUE(h.listener->Take().empty());
    EXPECT_TRUE(h.control->invalidated.empty());
}

TEST(ControlValue, TinySizeChangesAreStoredButNotToldToChildren)
{
    RCPtr<ProbeControl> top = MakeControl(nullptr, u"top");
    RCPtr<ProbeControl> child = MakeControl(top, u"child");
    Place(top, {0, 0, 1, 50});
    EXPECT_EQ(child->log, Heard{"child sized 1x50"});
    child->log.clear();
    top->invalidated.clear();
    // 1e-15 is several steps of a double near 1, so the new width really differs and is stored
    // exactly, yet it is too small to tell the child.
    EXPECT_EQ(top->SetLayoutRect({0, 0}, {1 + 1e-15, 50}), S_OK);
    EXPECT_EQ(top->GetRect().width, 1 + 1e-15);
    EXPECT_FALSE(top->invalidated.empty());
    EXPECT_TRUE(child->log.empty());
    EXPECT_EQ(top->SetLayoutRect({0, 0}, {1 + 1e-15, 50}), S_FALSE);
}

TEST(ControlValue, AFocusedControlShrunkToNothingHandsTheFocusToItsParent)
{
    RCPtr<ProbeControl> top = MakeControl(nullptr, u"top");
    RCPtr<ProbeControl> child = MakeControl(top, u"child");
    // The parent must accept the focus too, or it could not take it over.
    top->SetNotFocusable(false);
    child->SetNotFocusable(false);
    LayOut(top, {0, 0, 100, 100});
    Place(top, {0, 0, 100, 100});
    LayOut(child, {0, 0, 10, 10});
    child->SetFocus(true);
    EXPECT_TRUE(top->ContainsFocus());
    // One side of zero is enough: the height is still 10 when the focus moves up.
    LayOut(child, {0, 0, 0, 10});
    EXPECT_FALSE(child->HasFocus());
    EXPECT_TRUE(top->HasFocus());
}

TEST(ControlValue, TextGoesToEveryLookAndOnlyChangesInvalidate)
{
    RCPtr<ProbeControl> control = MakeControl(nullptr, u"c");
    RCPtr<ProbeLook> first(new ProbeLook({}, /*withText*/ true));
    RCPtr<ProbeLook> second(new ProbeLook({}, /*withText*/ true));
    control->AddLook(first);
    control->AddLook(second);
    EXPECT_EQ(control->SetText(u"Play"), S_OK);
    EXPECT_EQ(Narrow(first->text->mText), "Play");
    EXPECT_EQ(Narrow(second->text->mText), "Play");
    control->invalidated.clear();
    EXPECT_FALSE(control->UpdateText(u"Play", /*autoSize*/ true));
    EXPECT_EQ(control->SetText(control->GetText()), S_FALSE);
    EXPECT_TRUE(control->invalidated.empty());
}
}
