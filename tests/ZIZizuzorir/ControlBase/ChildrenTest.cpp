// A control's children: the three orders, joining and leaving, unclipped counts, lookups.
#include "tests/ZIZizuzorir/ControlBase/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace
{
using namespace ControlTest;
using Names = std::vector<std::string>;

// Reads the children by position in the order asked for, so a result shows the sorted sequence and
// not where each child is stored.
Names InOrder(VX::LControl& parent, uint32_t order)
{
    Names names;
    for (uint32_t i = 0; i < parent.GetChildren().GetCount(); ++i)
        names.push_back(Narrow(parent.GetChildren().GetAt(i, order)->GetName()));
    return names;
}

TEST(ControlChildren, DrawingAndTabOrders)
{
    struct Child
    {
        const char16_t* name;
        std::function<void(VX::LLayoutDescriptor&)> layout;
    };
    struct Case
    {
        const char* what;
        std::vector<Child> children;
        Names drawing;
        Names tab;
    };
    auto z = [](int32_t order) { return [order](VX::LLayoutDescriptor& l) { l.mZOrder = order; }; };
    auto tab = [](int32_t stop) { return [stop](VX::LLayoutDescriptor& l) { l.mTabStop = stop; }; };
    // Docks the first axis only, which is enough to move a child behind the undocked ones.
    auto dockedX = [](int32_t order) {
        return [order](VX::LLayoutDescriptor& l) {
            l.mZOrder = order;
            l.mAxes[0].position.docked = true;
        };
    };
    auto unclipped = [](VX::LLayoutDescriptor& l) { l.mClip = false; };
    // In the second row "docked" has z order -5 and "plain" has 9, yet "plain" is drawn first:
    // clipping is compared first, then docking, and the z order only among equals. The tab orders
    // of the first two rows match insertion, because the tab stops there are equal.
    const Case cases[] = {
        {"z orders 3, 1, 2 draw by z order",
         {{u"a", z(3)}, {u"b", z(1)}, {u"c", z(2)}},
         {"b", "c", "a"},
         {"a", "b", "c"}},
        {"docked after undocked, unclipped after clipped, whatever the z order",
         {{u"unclipped", unclipped}, {u"docked", dockedX(-5)}, {u"plain", z(9)}},
         {"plain", "docked", "unclipped"},
         {"unclipped", "docked", "plain"}},
        {"equal tab stops keep insertion order; not focusable first",
         {{u"a", tab(2)}, {u"b", tab(1)}, {u"c", tab(2)}, {u"n", tab(-1)}},
         {"a", "b", "c", "n"},
         {"n", "b", "a", "c"}},
    };
    for (const Case& c : cases)
    {
        RCPtr<ProbeControl> parent = MakeControl(nullptr, u"parent");
        for (const Child& child : c.children)
        {
            RCPtr<ProbeControl> made = MakeControl(parent, child.name);
            RCPtr<VX::LLayoutDescriptor> layout(new VX::LLayoutDescriptor);
            child.layout(*layout);
            // The layout arrives after the child has joined its parent, so the orders have to
            // follow a later change of layout and not just the state at the time of joining.
            made->SetLayout(layout);
        }
        EXPECT_EQ(InOrder(*parent, VX::kDrawingOrder), c.drawing) << c.what;
        EXPECT_EQ(InOrder(*parent, VX::kTabOrder), c.tab) << c.what;
        // Neither z order, docking, clipping nor tab stop may disturb the insertion order.
        Names inserted;
        for (const Child& child : c.children)
            inserted.push_back(Narrow(child.name));
        EXPECT_EQ(InOrder(*parent, VX::kInsertionOrder), inserted) << c.what;
    }
}

TEST(ControlChildren, ASecondChildOfTheSameNameIsRefusedAndTheFirstStays)
{
    RCPtr<ProbeControl> parent = MakeControl(nullptr, u"parent");
    RCPtr<ProbeControl> first = MakeControl(parent, u"ok");
    RCPtr<ProbeControl> second = MakeControl(nullptr, u"ok");
    EXPECT_EQ(second->SetParent(parent), E_FAIL); // the refusal is reported, not a success
    // A refused control is left without a parent, and the lookup by name still leads to the first
    // one.
    EXPECT_FALSE(second->GetParent());
    EXPECT_EQ(parent->GetChildren().GetCount(), 1u);
    EXPECT_EQ(parent->GetChildControl(u"ok").Get(), first.Get());
    EXPECT_EQ(parent->GetChildren().AddChild(nullptr), E_INVALIDARG);

    // Made with the parent: the control is refused while it is built, and stays whole.
    RCPtr<ProbeControl> third(new ProbeControl(parent, u"ok"));
    EXPECT_FALSE(third->GetParent());
    // The one reference is the local handle, so the refusing parent has kept none. Its own
    // internal references stay at 1, for the single child it really has.
    EXPECT_EQ(third->GetRefCount(), 1);
    EXPECT_EQ(parent->InternalReferences(), 1);

    // Setting the parent a control already has changes nothing and says so with S_FALSE, which
    // still counts as success for the SUCCEEDED macro.
    EXPECT_EQ(first->SetParent(parent), S_FALSE);
    EXPECT_EQ(first->SetParent(nullptr), S_OK);
    // The whole log is compared, so the two refusals above must have left no entry in it. The
    // index is the place the child had before it was removed.
    EXPECT_EQ(parent->log, Names{"removed ok at 0"});
    EXPECT_EQ(parent->InternalReferences(), 0);
}

TEST(ControlChildren, UnclippedCountsFollowEveryAncestor)
{
    RCPtr<ProbeControl> top = MakeControl(nullptr, u"top");
    RCPtr<ProbeControl> middle = MakeControl(top, u"middle");
    RCPtr<ProbeControl> child = MakeControl(nullptr, u"child");
    // The handle returned here is dropped at the end of the statement; from then on the parent
    // keeps the control alive.
    MakeControl(child, u"a")->SetClipToParent(false);
    RCPtr<ProbeControl> b = MakeControl(child, u"b");
    MakeControl(b, u"c")->SetClipToParent(false);
    child->SetClipToParent(false);
    // The two are "a" and "c", which is one level deeper. "b" is clipped and adds nothing itself,
    // but passes on the count of its own children. The unclipped state of "child" is not part of
    // its own count.
    EXPECT_EQ(child->GetUnclippedCount(), 2);

    ASSERT_EQ(child->SetParent(middle), S_OK);
    // A joining subtree adds its count and, when it is unclipped itself, one more: 2 + 1 = 3. The
    // same amount has to reach each ancestor, here "middle" and "top", and be taken off again on
    // removal.
    EXPECT_EQ(middle->GetUnclippedCount(), 3);
    EXPECT_EQ(top->GetUnclippedCount(), 3);

    EXPECT_EQ(middle->GetChildren().RemoveChild(child.Get()), 0);
    EXPECT_EQ(middle->GetUnclippedCount(), 0);
    EXPECT_EQ(top->GetUnclippedCount(), 0);
    // RemoveChild returns the index the child had, or -1 when the control is not a child, as on
    // this second call.
    EXPECT_EQ(middle->GetChildren().RemoveChild(child.Get()), -1);
}

TEST(ControlChildren, FindChildWrapsAndSkipsHiddenAndDisabledControls)
{
    RCPtr<ProbeControl> parent = MakeControl(nullptr, u"parent");
    Place(parent, {0, 0, 100, 100});
    std::vector<RCPtr<ProbeControl>> children;
    for (const char16_t* name : {u"a", u"b", u"c", u"d"})
    {
        children.push_back(MakeControl(parent, name));
        Place(children.back(), {0, 0, 10, 10});
    }
    auto found = [&](int from, bool backwards) {
        RCPtr<VX::LControl> next = parent->FindChild(children[size_t(from)], backwards);
        return next ? Narrow(next->GetName()) : std::string("null");
    };
    EXPECT_EQ(found(3, false), "a"); // from the last forward wraps to the first
    EXPECT_EQ(found(0, true), "d");
    children[1]->SetVisible(false);
    children[2]->SetEnabled(false);
    // Going forward from "a", the hidden "b" and the disabled "c" are passed over, which leaves
    // "d". Backwards from "d" the same two are skipped and "a" is reached.
    EXPECT_EQ(found(0, false), "d");
    EXPECT_EQ(found(3, true), "a");
    children[3]->SetVisible(false);
    EXPECT_EQ(found(0, false), "null"); // the others all skipped; the start is not an answer
    EXPECT_EQ(parent->FindChild(nullptr, false), nullptr);
    EXPECT_EQ(parent->FindChild(parent, false), nullptr); // not a child

    RCPtr<ProbeControl> single = MakeControl(nullptr, u"single");
    Place(single, {0, 0, 10, 10});
    RCPtr<ProbeControl> only = MakeControl(single, u"only");
    Place(only, {0, 0, 10, 10});
    // An only child is its own answer as long as it is visible, unlike the start among several
    // children, which is not returned even when the rest are skipped.
    EXPECT_EQ(single->FindChild(only, false).Get(), only.Get());
    only->SetVisible(false);
    EXPECT_EQ(single->FindChild(only, false), nullptr);
}

TEST(ControlChildren, LookupsAndTheirErrors)
{
    RCPtr<ProbeControl> top = MakeControl(nullptr, u"top");
    EXPECT_THROW(top->GetChildren().GetAt(0, VX::kDrawingOrder), std::runtime_error);
    RCPtr<ProbeControl> a = MakeControl(top, u"a");
    // Index 0 is valid now that there is a child, so it is the unknown order 3 that throws here.
    // The call before it threw because the parent was still empty.
    EXPECT_THROW(top->GetChildren().GetAt(0, 3), std::runtime_error);
    MakeControl(a, u"x");
    RCPtr<ProbeControl> b = MakeControl(top, u"b");
    MakeControl(b, u"x");
    MakeControl(b, u"y");

    RCPtr<ProbeControl> stranger = MakeControl(nullptr, u"a");
    // The stranger shares its name with a child and is still not found: the index goes by the
    // object, not by the name.
    EXPECT_EQ(top->GetChildIndex(stranger.Get(), VX::kInsertionOrder), -1);
    EXPECT_EQ(top->GetChildIndex(b.Get(), VX::kTabOrder), 1);
    // "x" exists only below "a" and "b"; this lookup does not go deeper than the direct children.
    EXPECT_FALSE(top->GetChildControl(u"x"));

    VX::RCPtrArray<VX::LControl> found;
    // Writes each control as "name<parent", which tells the two controls named "x" apart.
    auto names = [&] {
        Names out;
        for (uint32_t i = 0; i < found.GetCount(); ++i)
            out.push_back(Narrow((*found.GetAt(i))->GetName()) + "<" +
                          Narrow((*found.GetAt(i))->GetParent()->GetName()));
        return out;
    };
    EXPECT_EQ(top->GetDescendants(found), 5);
    // Depth first, each parent ahead of its children, and siblings in insertion order.
    EXPECT_EQ(names(), (Names{"a<top", "x<a", "b<top", "x<b", "y<b"}));
    // The result replaces the five entries of the previous call. The matches come in the opposite
    // order to GetDescendants, with the one under "b" ahead of the one under "a", so a caller that
    // takes the first gets the later branch.
    EXPECT_EQ(top->FindDescendantsByName(u"x", found), 2);
    EXPECT_EQ(names(), (Names{"x<b", "x<a"}));
}

// A control type that no child of the tests is.
class OtherControl : public VX::LControl
{
public:
    using LControl::LControl;
};

TEST(ControlChildren, GetPartIsTheDirectChildOfThatNameWhenItIsOfTheTypeAsked)
{
    RCPtr<ProbeControl> top = MakeControl(nullptr, u"top");
    RCPtr<ProbeControl> part = MakeControl(top, u"part");
    MakeControl(part, u"grandchild");

    EXPECT_EQ(top->GetPart<ProbeControl>(u"part").Get(), part.Get());
    // Asking for a base type succeeds as well; the check is whether the control can be treated as
    // the type, not whether it is exactly that type.
    EXPECT_EQ(top->GetPart<VX::LControl>(u"part").Get(), part.Get());
    EXPECT_EQ(top->GetPart<OtherControl>(u"part"), nullptr);       // of another type
    EXPECT_EQ(top->GetPart<ProbeControl>(u"absent"), nullptr);     // no child of that name
    EXPECT_EQ(top->GetPart<ProbeControl>(u"grandchild"), nullptr); // not a direct child
}
}
