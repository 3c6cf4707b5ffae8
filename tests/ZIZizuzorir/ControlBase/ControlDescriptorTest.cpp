// Control descriptors: identity, creation and renaming, sub-controls in their order, copies and
// equality, re-skinning, string-table languages, and the process-wide list that every
// descriptor leaves with its last holder.
#include "ZIZizuzorir/Application/StringTable.h"
#include "tests/ZIZizuzorir/ControlBase/DescriptorTestSupport.h"

#include <array>
#include <stdexcept>

using namespace DescriptorTests;

namespace
{
using ControlDescriptorTest = DescriptorTest;

// A control of class "Framework.Panel" in the application skin "App", using its own skin
// "Main" of that class.
RCPtr<LControlDescriptor> PanelWithSkin(const char16_t* name = u"panel")
{
    // An empty skin class with the skin name "App" places the control in an application skin, so
    // its identifier reads ":App:panel" by default.
    RCPtr<LControlDescriptor> panel(new LControlDescriptor(W(u"Framework.Panel"), W(name), W(u""), W(u"App")));
    // The skin is given the panel's own identifier. SetSkinDescriptor then takes this very object
    // instead of a copy, and the skin and the panel name the same control from the start.
    panel->SetSkinDescriptor(new LSkinDescriptor(W(u"Main"), W(u"Framework.Panel"), panel->GetIdentifier()));
    return panel;
}

// Each case builds one control and reads its identity back. A skin class alone is not enough:
// without a skin name there is no identifier.
TEST_F(ControlDescriptorTest, IsIdentifiedOnlyInANamedSkinAndListedWhileHeld)
{
    struct Case
    {
        const char16_t *skinClass, *skinName;
        const char16_t* text; // of the identifier; null: none
    };
    const Case cases[] = {
        {u"Framework.Panel", u"Main", u"Framework.Panel:Main:ok"},
        {u"", u"App--Large", u":App--Large:ok"},
        {u"Framework.Panel", u"", nullptr},
    };
    for (const Case& c : cases)
    {
        RCPtr<LControlDescriptor> control(
            new LControlDescriptor(W(u"Framework.Button"), W(u"ok"), W(c.skinClass), W(c.skinName)));
        // The count is exactly one in each round because the control of the round before was
        // released at the end of its scope. A descriptor left over from an earlier case would fail
        // here.
        EXPECT_EQ(1u, LControlDescriptor::GetRegistered().GetCount());
        EXPECT_EQ(control.Get(), LControlDescriptor::GetRegistered().GetAt(0));
        EXPECT_TRUE(control->GetClassName() == u"Framework.Button");
        // This has to stop the test on a mismatch, since the lines below dereference the
        // identifier whenever a text is expected.
        ASSERT_EQ(c.text != nullptr, bool(control->GetIdentifier()));
        if (!c.text)
        {
            // Skin class, skin name and control name are all read through the identifier. Without
            // one they come back empty, even though "Framework.Panel" and "ok" were passed in; the
            // control's own class name is still kept.
            EXPECT_TRUE(control->GetSkinClassName().IsEmpty());
            EXPECT_TRUE(control->GetSkinName().IsEmpty());
            EXPECT_TRUE(control->GetControlName().IsEmpty());
            continue;
        }
        EXPECT_TRUE(control->GetIdentifier()->ToString() == c.text);
        EXPECT_TRUE(control->GetSkinClassName() == c.skinClass);
        EXPECT_TRUE(control->GetSkinName() == c.skinName);
        // The default font clips in both directions.
        EXPECT_EQ(kTextOverflowClip, control->mFont->mXOverflow);
        EXPECT_EQ(kTextOverflowClip, control->mFont->mYOverflow);
    }
}

TEST_F(ControlDescriptorTest, CreateIdentifiesUnderTheParentsClassAndSkin)
{
    RCPtr<LControlDescriptor> panel = PanelWithSkin();
    // The bare panel is itself identified in "App" but has no skin descriptor, so there is no skin
    // in which a sub-control could be identified.
    RCPtr<LControlDescriptor> bare(new LControlDescriptor(W(u"Framework.Panel"), W(u"bare"), W(u""), W(u"App")));
    struct Case
    {
        const LControlDescriptor* parent;
        HRESULT result;
        const char16_t* text; // of the new identifier; null: none
    };
    const Case cases[] = {
        {panel.Get(), 0, u"Framework.Panel:Main:ok"},
        {nullptr, 0, nullptr},
        {bare.Get(), E_INVALIDARG, nullptr}, // the parent uses no skin
    };
    for (const Case& c : cases)
    {
        // The out parameter starts out holding another descriptor. That shows that a failing
        // Create clears it and a successful one replaces it.
        RCPtr<LControlDescriptor> created = PanelWithSkin(u"stale");
        EXPECT_EQ(c.result, LControlDescriptor::Create(W(u"Framework.Button"), W(u"ok"), c.parent, created));
        if (c.result < 0)
        {
            EXPECT_FALSE(created);
            continue;
        }
        ASSERT_TRUE(created);
        EXPECT_TRUE(created->GetClassName() == u"Framework.Button");
        // A null parent is no error: the call succeeds, but the new control has no identifier
        // until it is attached somewhere.
        EXPECT_EQ(c.text != nullptr, bool(created->GetIdentifier()));
        if (c.text)
        {
            EXPECT_TRUE(created->GetIdentifier()->ToString() == c.text);
        }
    }
}

// The cases run in order on the same two controls, and each builds on the state the earlier ones
// left. Setting "Framework.Panel" gives 1 because the panel still has that class; after the
// "Framework.View" case the same call would be a change. Keep the order when adding cases.
TEST_F(ControlDescriptorTest, SetClassNameAndSetNameResults)
{
    RCPtr<LControlDescriptor> panel = PanelWithSkin();
    RCPtr<LControlDescriptor> unplaced(new LControlDescriptor(W(u"Framework.Panel"), W(u""), W(u""), W(u"")));
    struct Case
    {
        const char* call;
        LControlDescriptor* control;
        const char16_t* name;
        HRESULT result;
    };
    const Case cases[] = {
        {"class", panel.Get(), u"", E_INVALIDARG},
        {"class", panel.Get(), u"Framework.Panel", 1},
        {"class", panel.Get(), u"Framework.View", 0},
        {"class", unplaced.Get(), u"Framework.View", 0},
        {"name", panel.Get(), u"", E_INVALIDARG},
        {"name", panel.Get(), u"panel", 1},
        {"name", panel.Get(), u"renamed", 0},
        {"name", unplaced.Get(), u"renamed", E_FAIL}, // no identifier to rename in
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.call) + " " + std::string(StringA(c.name).GetString()));
        // Holding the old identifier keeps it alive during the call, so a new one cannot turn up
        // at the same address and pass for it in the comparison below.
        RCPtr<LControlIdentifier> identifierBefore = c.control->GetIdentifier();
        StringW classBefore = c.control->GetClassName();
        HRESULT result =
            std::string(c.call) == "class" ? c.control->SetClassName(W(c.name)) : c.control->SetName(W(c.name));
        EXPECT_EQ(c.result, result);
        // Both the errors and the result 1, for a name that is already set, must leave the
        // identifier and the class as they were. Only 0 reports a change.
        if (result != 0)
        {
            EXPECT_EQ(identifierBefore, c.control->GetIdentifier());
            EXPECT_TRUE(classBefore == c.control->GetClassName());
        }
    }
    // The class goes to the skin the panel uses; the identifier names the skin holding it.
    EXPECT_TRUE(panel->GetClassName() == u"Framework.View");
    EXPECT_TRUE(panel->GetSkinDescriptor()->GetSkinIdentifier()->ToString() == u"Framework.View:Main");
    EXPECT_TRUE(panel->GetIdentifier()->ToString() == u":App:renamed");
    // Both sides must hold the same identifier object after a rename. A skin still naming the old
    // one would no longer belong to its control.
    EXPECT_EQ(panel->GetIdentifier(), panel->GetSkinDescriptor()->GetControlIdentifier());
    EXPECT_TRUE(unplaced->GetClassName() == u"Framework.View");
}

// Identifiers are interned, and an entry lives as long as someone holds it. The test therefore
// keeps no reference to the old identifier, which would itself hold the count up.
TEST_F(ControlDescriptorTest, RenamingLetsTheOldIdentifierGo)
{
    RCPtr<LControlDescriptor> panel = PanelWithSkin();
    uint32_t interned = LControlIdentifier::GetInternedCount();
    EXPECT_EQ(0, panel->SetName(W(u"renamed")));
    // Renaming adds one entry for ":App:renamed" and must drop the one for ":App:panel", so the
    // count comes out even. It would be one higher if the panel or its skin still held the old
    // identifier.
    EXPECT_EQ(interned, LControlIdentifier::GetInternedCount());
    EXPECT_EQ(E_INVALIDARG, panel->SetIdentifier(nullptr));
}

// Sub-controls sort by layout order, then by name, and those without a layout come last. In the
// second case "z" leads through its layout order of -1, and its z order of 99 has no say. In the
// third, "loose" was added first but ends behind orders 1 and 2; were a missing layout read as
// order 0, it would lead.
TEST_F(ControlDescriptorTest, SubControlsAreOrderedByLayoutOrderThenName)
{
    struct Child
    {
        const char16_t* name;
        int32_t layoutOrder, zOrder;
        bool withLayout;
    };
    struct Case
    {
        std::vector<Child> added;
        std::vector<std::u16string> order;
    };
    const Case cases[] = {
        {{{u"b", 0, 0, true}, {u"A", 0, 0, true}}, {u"A", u"b"}},
        {{{u"b", 0, 0, true}, {u"A", 0, 0, true}, {u"z", -1, 99, true}}, {u"z", u"A", u"b"}},
        {{{u"loose", 0, 0, false}, {u"b", 2, 0, true}, {u"a", 1, 5, true}}, {u"a", u"b", u"loose"}},
    };
    for (const Case& c : cases)
    {
        RCPtr<LControlDescriptor> panel = PanelWithSkin();
        for (const Child& child : c.added)
        {
            RCPtr<LControlDescriptor> descriptor = Placed(child.name, child.layoutOrder, child.zOrder);
            // Placed gives the control a layout, so the case without one has to drop it before the
            // control is added and sorted in.
            if (!child.withLayout)
                descriptor->mLayout = nullptr;
            // Success is any result that is not negative; failures come back as negative HRESULT
            // values.
            EXPECT_GE(panel->AddSubControl(descriptor.Get()), 0);
        }
        EXPECT_EQ(c.order, SubControlNames(*panel->GetSkinDescriptor()));
    }
}

TEST_F(ControlDescriptorTest, SettingAnOrderSortsAgainAndAnUnknownNameChangesNothing)
{
    RCPtr<LControlDescriptor> panel = PanelWithSkin();
    // All three share layout order 0, so the names alone decide where they stand until an order is
    // set.
    for (const char16_t* name : {u"a", u"b", u"c"})
        panel->AddSubControl(Placed(name, 0).Get());
    // The order -5 would move a control to the front, so an unchanged list shows that nothing was
    // applied before the name was found missing.
    EXPECT_EQ(E_FAIL, panel->SetSubControlOrder(W(u"missing"), -5, 1, 1));
    EXPECT_EQ((std::vector<std::u16string>{u"a", u"b", u"c"}), SubControlNames(*panel->GetSkinDescriptor()));

    // The arguments are layout, tab and z order, in that sequence. The three values differ so that
    // a swap would show below; -5 also takes "c" from the end to the front.
    EXPECT_EQ(0, panel->SetSubControlOrder(W(u"c"), -5, 7, 3));
    EXPECT_EQ((std::vector<std::u16string>{u"c", u"a", u"b"}), SubControlNames(*panel->GetSkinDescriptor()));
    // Index 0 is "c" only because the list was sorted again by the call above.
    const LLayoutDescriptor& layout = *panel->GetSkinDescriptor()->GetSubControls()->GetAt(0)->Get()->mLayout;
    EXPECT_EQ(-5, layout.mLayoutOrder);
    EXPECT_EQ(7, layout.mTabStop);
    EXPECT_EQ(3, layout.mZOrder);

    RCPtr<LControlDescriptor> removed;
    // The result 2 is the number of sub-controls left of the three, and the removed one is handed
    // out through the second argument.
    EXPECT_EQ(2, panel->RemoveSubControl(0, removed));
    EXPECT_TRUE(removed->GetControlName() == u"c");
    // Two are left, so index 2 is the first one past the end. Bad indexes throw, unlike the other
    // refusals here, which return an HRESULT.
    EXPECT_THROW(panel->RemoveSubControl(2, removed), std::out_of_range);

    // The sub-controls belong to the skin, so a control without one can neither add nor order any.
    RCPtr<LControlDescriptor> skinless(new LControlDescriptor(W(u"Framework.Panel"), W(u"x"), W(u""), W(u"App")));
    EXPECT_EQ(E_FAIL, skinless->AddSubControl(removed.Get()));
    EXPECT_EQ(E_FAIL, skinless->SetSubControlOrder(W(u"c"), 0, 0, 0));
}

// The largest orders are found separately and may come from different children. In the second case
// layout 4 comes from the second child and z order 2 from the first. Layout and z order may have a
// negative maximum, as -3 and -2 in the third case, but two tab orders of -1 give 0.
TEST_F(ControlDescriptorTest, MaxOrders)
{
    struct Case
    {
        // Children are written as layout, z, tab, the way Placed takes them, while the expected
        // values follow as layout, tab, z, the way GetMaxOrders returns them. Mind the difference
        // when adding a case.
        std::vector<std::array<int32_t, 3>> children; // layout, z, tab order
        int32_t layoutOrder, tabOrder, zOrder;
    };
    const Case cases[] = {
        {{}, 0, 0, 0},
        {{{1, 2, -1}, {4, 0, -1}}, 4, 0, 2},
        {{{-3, -2, 5}, {-4, -7, 2}}, -3, 5, -2},
    };
    for (const Case& c : cases)
    {
        RCPtr<LControlDescriptor> panel = PanelWithSkin();
        int32_t index = 0;
        // The first child is named "a" and later ones "b", so the names stay distinct for up to
        // two children.
        for (const auto& orders : c.children)
            panel->AddSubControl(Placed(index++ ? u"b" : u"a", orders[0], orders[1], orders[2]).Get());
        // The value 99 appears in no case, so an output that GetMaxOrders left unwritten, above
        // all for the empty list, would be noticed.
        int32_t layoutOrder = 99, tabOrder = 99, zOrder = 99;
        EXPECT_EQ(0, panel->GetSkinDescriptor()->GetMaxOrders(layoutOrder, tabOrder, zOrder));
        EXPECT_EQ(c.layoutOrder, layoutOrder);
        EXPECT_EQ(c.tabOrder, tabOrder);
        EXPECT_EQ(c.zOrder, zOrder);
    }
}

TEST_F(ControlDescriptorTest, CloneSharesTheRecordsAndCopiesTheSkin)
{
    RCPtr<LControlDescriptor> panel = PanelWithSkin();
    // The fields are set to something other than null, zero or false before cloning, so that a
    // field the clone forgot would differ below.
    panel->mLayout = new LLayoutDescriptor;
    panel->mCreateParams = LCreateParamTable::Create({});
    panel->mStringTable = LStringTable::Create({});
    panel->mSpare = 7;
    panel->mFontInheritsFromParent = true;
    panel->AddSubControl(Placed(u"child", 0).Get());

    for (const char16_t* newName : {u"", u"copy"})
    {
        RCPtr<LControlDescriptor> clone = panel->Clone(W(newName));
        EXPECT_TRUE(clone->GetControlName() == (newName[0] ? newName : u"panel"));
        // An empty new name keeps the name and with it the same interned identifier, while "copy"
        // needs an identifier of its own.
        EXPECT_EQ(newName[0] == 0, clone->GetIdentifier() == panel->GetIdentifier());
        EXPECT_TRUE(clone->GetSkinName() == u"App");
        EXPECT_EQ(panel->mLayout, clone->mLayout);
        EXPECT_EQ(panel->mCreateParams, clone->mCreateParams);
        EXPECT_EQ(panel->mStringTable, clone->mStringTable);
        EXPECT_EQ(panel->mFont, clone->mFont);
        EXPECT_EQ(7, clone->mSpare);
        EXPECT_TRUE(clone->mFontInheritsFromParent);
        // A skin of its own, of the same identity and sub-controls, naming the copy.
        ASSERT_TRUE(clone->GetSkinDescriptor());
        EXPECT_NE(panel->GetSkinDescriptor(), clone->GetSkinDescriptor());
        EXPECT_EQ(panel->GetSkinDescriptor()->GetSkinIdentifier(), clone->GetSkinDescriptor()->GetSkinIdentifier());
        EXPECT_EQ(panel->GetSkinDescriptor()->GetSubControls(), clone->GetSkinDescriptor()->GetSubControls());
        EXPECT_EQ(clone->GetIdentifier(), clone->GetSkinDescriptor()->GetControlIdentifier());
    }
    // The layout is one object: an edit of the copy's shows in the original.
    RCPtr<LControlDescriptor> clone = panel->Clone(W(u""));
    clone->mLayout->mZOrder = 42;
    EXPECT_EQ(42, panel->mLayout->mZOrder);
}

// Each case changes one thing in a clone and compares it with the untouched original. Where a case
// replaces a part with an equal copy, the result must stay true, which shows that layouts and
// string tables are compared by content and not by address.
TEST_F(ControlDescriptorTest, EqualityIgnoresOnlyTheSpareValue)
{
    RCPtr<LControlDescriptor> panel = PanelWithSkin();
    panel->mLayout = new LLayoutDescriptor;
    panel->mCreateParams = LCreateParamTable::Create({{W(u"INITIAL_VALUE"), {W(u"1"), W(u"Real")}}});
    panel->mStringTable = LStringTable::Create({{W(u"LABEL"), {W(u""), {{9, W(u"Panel")}}}}});
    panel->AddSubControl(Placed(u"child", 0).Get());

    struct Case
    {
        const char* change;
        // The lambdas capture nothing, so they convert to a plain function pointer. A case that
        // needs outside values would need another type here.
        void (*apply)(LControlDescriptor&);
        bool equal;
    };
    const Case cases[] = {
        {"nothing", [](LControlDescriptor&) {}, true},
        {"spare", [](LControlDescriptor& c) { c.mSpare = 5; }, true},
        {"inherits font", [](LControlDescriptor& c) { c.mFontInheritsFromParent = true; }, false},
        {"name", [](LControlDescriptor& c) { c.SetName(W(u"other")); }, false},
        {"layout",
         [](LControlDescriptor& c) {
             // The clone shares its layout with the original, so it takes a copy before the edit.
             // Changing the shared one would alter both sides, and they would still compare equal.
             c.mLayout = c.mLayout->Clone();
             c.mLayout->mZOrder = 1;
         },
         false},
        {"layout copy", [](LControlDescriptor& c) { c.mLayout = c.mLayout->Clone(); }, true},
        {"create params",
         [](LControlDescriptor& c) {
             // The value "1" is unchanged and only the string beside it differs, "Integer" against
             // "Real", so the comparison has to look at both.
             c.mCreateParams = LCreateParamTable::Create({{W(u"INITIAL_VALUE"), {W(u"1"), W(u"Integer")}}});
         },
         false},
        {"no create params", [](LControlDescriptor& c) { c.mCreateParams = nullptr; }, false},
        {"string table",
         [](LControlDescriptor& c) {
             // Only the case of one letter differs, "panel" against "Panel": texts are compared
             // exactly.
             c.mStringTable = LStringTable::Create({{W(u"LABEL"), {W(u""), {{9, W(u"panel")}}}}});
         },
         false},
        {"string table copy",
         [](LControlDescriptor& c) { c.mStringTable = LStringTable::Create(c.mStringTable->entries); }, true},
        {"font",
         [](LControlDescriptor& c) {
             // The font is shared in the same way as the layout, so it is copied before its size
             // is changed.
             c.mFont = c.mFont->Clone();
             c.mFont->mSize = 12;
         },
         false},
        {"sub-controls", [](LControlDescriptor& c) { c.AddSubControl(Placed(u"extra", 1).Get()); }, false},
        {"skin",
         [](LControlDescriptor& c) {
             // The new skin names this control's identifier, so it is taken as it is. It differs
             // from the original's in its name and has none of its sub-controls.
             c.SetSkinDescriptor(new LSkinDescriptor(W(u"Other"), W(u"Framework.Panel"), c.GetIdentifier()));
         },
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.change);
        RCPtr<LControlDescriptor> changed = panel->Clone(W(u""));
        // The clone shares the sub-control list: give it a list of its own to change.
        RCPtr<ControlDescriptorList> own = ControlDescriptorList::Create(0, 0);
        // The new list holds the same child descriptors as the shared one. Without it, the
        // "sub-controls" case would add "extra" to the original as well, and the two would stay
        // equal.
        own->Append(*panel->GetSkinDescriptor()->GetSubControls());
        changed->GetSkinDescriptor()->SetSubControlList(own);
        c.apply(*changed);
        EXPECT_EQ(c.equal, *panel == *changed);
    }
}

TEST_F(ControlDescriptorTest, EqualityComparesLooksByTheirBases)
{
    // Looks are compared by their base, so every look built here uses this one base object.
    RCPtr<LLookDescriptorBase> first = LLookDescriptorBase::FindOrCreate(nullptr, nullptr, nullptr);
    RCPtr<LControlDescriptor> panel = PanelWithSkin();
    RCPtr<LookDescriptorList> looks = LookDescriptorList::Create(0, 0);
    looks->Add(LLookDescriptor::Create(first));
    // A null entry is allowed in the list; both Clone and the comparison have to cope with it.
    looks->Add(nullptr);
    panel->GetSkinDescriptor()->SetLookDescriptors(looks);

    // A copy of the looks (new look objects over the same bases) compares equal.
    RCPtr<LControlDescriptor> clone = panel->Clone(W(u""));
    // Unlike the sub-control list, which a clone shares, the list of looks is made anew for the
    // copy.
    EXPECT_NE(looks, clone->GetSkinDescriptor()->GetLookDescriptors());
    EXPECT_TRUE(*panel == *clone);

    // The entry left out is the null one, so the lists differ in nothing but length. A comparison
    // that skipped null entries would wrongly call them equal.
    RCPtr<LookDescriptorList> shorter = LookDescriptorList::Create(0, 0);
    shorter->Add(LLookDescriptor::Create(first));
    clone->GetSkinDescriptor()->SetLookDescriptors(shorter);
    EXPECT_FALSE(*panel == *clone);
}

TEST_F(ControlDescriptorTest, AttachingIdentifiesUnderAParentOrAnApplicationSkin)
{
    RCPtr<LControlDescriptor> panel = PanelWithSkin();
    RCPtr<LControlDescriptor> child;
    // A null parent leaves the child without an identifier, which is the state that attaching
    // starts from.
    LControlDescriptor::Create(W(u"Framework.Button"), W(u"ok"), nullptr, child);
    child->SetSkinDescriptor(new LSkinDescriptor(W(u"Main"), W(u"Framework.Button"), nullptr));

    // An empty name attaches nothing and is not an error: the result is 1 and the child stays
    // unidentified, so the later call still starts afresh.
    EXPECT_EQ(1, child->AttachToParent(W(u""), *panel));
    EXPECT_FALSE(child->GetIdentifier());
    RCPtr<LControlDescriptor> skinless(new LControlDescriptor(W(u"Framework.Panel"), W(u"x"), W(u""), W(u"App")));
    // The parent's skin supplies the first two parts of the identifier, so a parent without one is
    // refused.
    EXPECT_EQ(E_INVALIDARG, child->AttachToParent(W(u"ok"), *skinless));

    EXPECT_EQ(0, child->AttachToParent(W(u"ok"), *panel));
    EXPECT_TRUE(child->GetIdentifier()->ToString() == u"Framework.Panel:Main:ok");
    // Attaching must also pass the new identifier on to the skin the child already has, which was
    // made with none.
    EXPECT_EQ(child->GetIdentifier(), child->GetSkinDescriptor()->GetControlIdentifier());
}

TEST_F(ControlDescriptorTest, SetSkinDescriptorTakesSharesOrCopiesTheSkin)
{
    // A skin of "Framework.Panel" with one sub-control identified in another skin.
    RCPtr<LSkinDescriptor> shared(new LSkinDescriptor(W(u"Main"), W(u"Framework.Panel"), nullptr));
    // The owner starts as a "Framework.View" control and has an identifier, while the skin names
    // no control. It therefore gets a copy of the skin, and that copy shares the skin's
    // sub-control list.
    RCPtr<LControlDescriptor> sharedOwner(new LControlDescriptor(W(u"Framework.View"), W(u"owner"), W(u""), W(u"App")));
    sharedOwner->SetSkinDescriptor(shared);
    // The child is identified in skin "Old" of "Framework.Other", so that being identified again
    // further down is visible.
    RCPtr<LControlDescriptor> child = Placed(u"child", 0, 0, 0, u"Framework.Other", u"Old");
    // Adding through the owner also reaches the given skin, because both use one list. The count
    // of one checked at the end rests on this.
    sharedOwner->AddSubControl(child.Get());

    // A control without skin takes the skin (its class becomes the skin's), a copy naming it.
    RCPtr<LControlDescriptor> other(new LControlDescriptor(W(u"Framework.View"), W(u"other"), W(u""), W(u"App")));
    EXPECT_EQ(0, other->SetSkinDescriptor(shared));
    EXPECT_TRUE(other->GetClassName() == u"Framework.Panel");
    EXPECT_NE(shared, other->GetSkinDescriptor());
    EXPECT_EQ(other->GetIdentifier(), other->GetSkinDescriptor()->GetControlIdentifier());
    EXPECT_EQ(shared->GetSubControls(), other->GetSkinDescriptor()->GetSubControls());

    // Without an identifier, or naming the skin's own control, the skin itself is taken.
    RCPtr<LControlDescriptor> anonymous;
    // Created without a parent, the control has no identifier, so there is nothing a copy of the
    // skin would have to name.
    LControlDescriptor::Create(W(u"Framework.Panel"), W(u"x"), nullptr, anonymous);
    EXPECT_EQ(0, anonymous->SetSkinDescriptor(shared));
    EXPECT_EQ(shared, anonymous->GetSkinDescriptor());
    EXPECT_EQ(E_INVALIDARG, anonymous->SetSkinDescriptor(nullptr));

    // Re-skinning a control whose skin has other sub-controls: the sub-controls are copied and
    // identified under this control's class and skin; the given skin keeps its list.
    RCPtr<LControlDescriptor> reskinned(new LControlDescriptor(W(u"Framework.Panel"), W(u"r"), W(u""), W(u"App")));
    // This skin is named "Small" and has no sub-controls, so replacing it really does change the
    // list.
    reskinned->SetSkinDescriptor(new LSkinDescriptor(W(u"Small"), W(u"Framework.Panel"), nullptr));
    EXPECT_EQ(0, reskinned->SetSkinDescriptor(shared));
    const LSkinDescriptor& taken = *reskinned->GetSkinDescriptor();
    EXPECT_NE(shared->GetSubControls(), taken.GetSubControls());
    ASSERT_EQ(1u, taken.GetSubControls()->GetCount());
    const LControlDescriptor& copied = *taken.GetSubControls()->GetAt(0)->Get();
    EXPECT_NE(child.Get(), &copied);
    // The skin part comes from the skin just taken, "Main", not from the "Small" it replaced or
    // the "Old" the child was identified in.
    EXPECT_TRUE(copied.GetIdentifier()->ToString() == u"Framework.Panel:Main:child");
    EXPECT_EQ(1u, shared->GetSubControls()->GetCount());
    EXPECT_EQ(reskinned->GetIdentifier(), taken.GetControlIdentifier());
}

// The language goes from a control to its own table and those of its direct sub-controls, and no
// further down.
TEST_F(ControlDescriptorTest, StringTableLanguageReachesTheDirectSubControls)
{
    RCPtr<LControlDescriptor> panel = PanelWithSkin();
    panel->mStringTable = LStringTable::Create({});
    RCPtr<LControlDescriptor> child = Placed(u"child", 0);
    child->mStringTable = LStringTable::Create({});
    RCPtr<LControlDescriptor> grandChild = Placed(u"grandChild", 0);
    grandChild->mStringTable = LStringTable::Create({});
    // The child needs its skin before the grandchild is added, since AddSubControl fails on a
    // control without one.
    child->SetSkinDescriptor(new LSkinDescriptor(W(u"Main"), W(u"Framework.Button"), child->GetIdentifier()));
    child->AddSubControl(grandChild.Get());
    panel->AddSubControl(child.Get());
    // A sub-control without a string table must neither stop the call nor make it fail.
    panel->AddSubControl(Placed(u"withoutTable", 1).Get());

    EXPECT_EQ(0, panel->SetStringTableLocale(7));
    EXPECT_EQ(7, panel->mStringTable->locale);
    EXPECT_EQ(7, child->mStringTable->locale);
    // The grandchild keeps the English it was created with: the call does not go on from child to
    // child.
    EXPECT_EQ(kLcidEnglish, grandChild->mStringTable->locale);
}

TEST_F(ControlDescriptorTest, DescriptorsLeaveTheListWithTheirLastHolder)
{
    RCPtr<LControlDescriptor> panel = PanelWithSkin();
    RCPtr<LControlDescriptor> child = Placed(u"child", 0);
    panel->AddSubControl(child.Get());
    // The list holds sub-controls as well as top controls, so panel and child make two. Only the
    // panel has a skin descriptor.
    EXPECT_EQ(2u, LControlDescriptor::GetRegistered().GetCount());
    EXPECT_EQ(1u, LSkinDescriptor::GetRegistered().GetCount());
    child = nullptr; // still held by the panel's skin
    EXPECT_EQ(2u, LControlDescriptor::GetRegistered().GetCount());
    // Releasing the panel releases its skin, and with that the last reference to the child.
    panel = nullptr;
    // The fixture checks that the lists and the identifier tables are empty.
}
}

namespace
{
// The registered descriptors, in the list's order.
std::vector<const LControlDescriptor*> Listed()
{
    // The pointers hold no reference, so they are good only for as long as the descriptors are
    // held elsewhere.
    std::vector<const LControlDescriptor*> listed;
    const RegisteredList<LControlDescriptor>& all = LControlDescriptor::GetRegistered();
    for (uint32_t i = 0; i < all.GetCount(); ++i)
        listed.push_back(all.GetAt(i));
    return listed;
}

TEST_F(ControlDescriptorTest, TheListKeepsTheRegistrationOrderAsDescriptorsLeave)
{
    // Enough descriptors that the slots left behind are closed up while the list is in use,
    // leaving from the front, the middle and the end, and a list read between the leaves.
    std::vector<RCPtr<LControlDescriptor>> held;
    // With no skin class and no skin name these controls have no identifier, so forty of one name
    // can exist side by side.
    for (int i = 0; i < 40; ++i)
        held.emplace_back(new LControlDescriptor(W(u"Framework.Button"), W(u"b"), W(u""), W(u"")));
    std::vector<const LControlDescriptor*> kept;
    for (size_t i = 0; i < held.size(); ++i)
    {
        // Indexes 0 to 4, 36 to 39 and the multiples of 3 leave, 19 of the 40, and 21 stay. The
        // gaps are thus both single slots and runs at either end.
        if (i % 3 == 0 || i < 5 || i > 35)
            held[i] = nullptr;
        else
            kept.push_back(held[i].Get());
        if (i == 20)
        {
            // Ten have left by now, so a walk over the list and its count must both give 30,
            // although the leaves are not finished.
            EXPECT_EQ(Listed().size(), LControlDescriptor::GetRegistered().GetCount());
        }
    }
    EXPECT_EQ(kept, Listed());
    held.emplace_back(new LControlDescriptor(W(u"Framework.Button"), W(u"late"), W(u""), W(u"")));
    kept.push_back(held.back().Get());
    EXPECT_EQ(kept, Listed()) << "a new descriptor comes last";
    // All must be released before the fixture checks for an empty list.
    held.clear();
}
}
