// Font and text descriptors compared and ordered by value, and the look registry with the skin's
// look entries over it.
#include "tests/ZIZizuzorir/ControlBase/SkinTestSupport.h"

#include <gtest/gtest.h>

using namespace SkinTests;

namespace
{
// The operators take a pointer on the right, so null is a legal operand: it is neither equal to a
// descriptor nor greater than one.
TEST(FontDescriptor, EqualityAndOrder)
{
    LFontDescriptor a, b;
    EXPECT_TRUE(a == &b);
    EXPECT_FALSE(a == nullptr);
    EXPECT_FALSE(a < nullptr);
    b.mSizeIsRelative = true;
    EXPECT_TRUE(a == &b) << "the relative flag counts only with a size";
    // With a size present the relative flag takes part: a has it clear and b has it set, and clear
    // sorts first.
    a.mSize = b.mSize = 12;
    EXPECT_FALSE(a == &b);
    EXPECT_TRUE(a < &b);

    // Family names compare by case, with 'A' (65) before 'a' (97), so the two spellings are
    // distinct fonts to the order.
    LFontDescriptor upper, lower;
    upper.mFamily = StringW(u"Arial");
    lower.mFamily = StringW(u"arial");
    EXPECT_TRUE(upper < &lower);
    EXPECT_FALSE(lower < &upper);

    // A clone is a separate object with equal values, so changing one leaves the other as it was.
    RCPtr<LFontDescriptor> clone = upper.Clone();
    EXPECT_TRUE(*clone == &upper);
    EXPECT_NE(clone.Get(), &upper);
}

// Covers the placement first, then the whole descriptor with its ink part and font, either of
// which may be null.
TEST(LookTextDescriptor, ComparedByValue)
{
    TextPlacement left, centred;
    centred.mAlignX = 0.5f;
    EXPECT_TRUE(left < centred);
    EXPECT_FALSE(centred < left);
    TextPlacement negativeZero;
    // Negative zero has other bits than zero but equals it as a float, so a bytewise comparison of
    // placements would fail here.
    negativeZero.mLeftRel = -0.0f;
    EXPECT_TRUE(negativeZero == left);

    RCPtr<LVisualPartDescriptor> ink = ColorPart({0, 0, 0, 1}, {1, 1});
    LFontDescriptor font;
    font.mStyle = 1;
    // Both are built from the same stack font and take copies of it, so their equality has to come
    // from the font's values and not from its address.
    RCPtr<LLookTextDescriptor> one(new LLookTextDescriptor(centred, ink, &font));
    RCPtr<LLookTextDescriptor> two(new LLookTextDescriptor(centred, ink, &font));
    RCPtr<LLookTextDescriptor> partless(new LLookTextDescriptor(centred, nullptr, &font));
    RCPtr<LLookTextDescriptor> plain(new LLookTextDescriptor(centred, ink, nullptr));
    EXPECT_TRUE(*one == two.Get());
    EXPECT_NE(one->mFont.Get(), &font) << "a copy of the font";
    // A missing part sorts before a present one, and the reverse comparison must be false for the
    // order to be usable in a sorted container.
    EXPECT_TRUE(*partless < one.Get());
    EXPECT_FALSE(*one < partless.Get());
    EXPECT_FALSE(*one == plain.Get());
    // If the order ignored the font while equality looked at it, a sorted lookup would take these
    // two for the same entry.
    EXPECT_TRUE(*plain < one.Get()) << "differing only in the font, they still sort apart";
    EXPECT_FALSE(*one < nullptr);
    EXPECT_FALSE(*one == nullptr);
    // The shared "no text" descriptor still answers with a font descriptor, a default one, so this
    // chain meets no null.
    EXPECT_TRUE(LLookTextDescriptor::GetNoText()->GetFontDescriptor()->IsDefault());
}

// Two client parts of the same colour that differ only in the extra argument of 1, enough for the
// registry to treat them as different values.
class LookRegistry : public testing::Test
{
protected:
    RCPtr<LDockedPart> client = Client(ColorPart({0.5f, 0.5f, 0.1f, 1}, {1, 1}));
    RCPtr<LDockedPart> otherClient = Client(ColorPart({0.5f, 0.5f, 0.1f, 1}, {1, 1}), 1);
};

// A name belongs to one value: asking again with that value returns the existing look, and asking
// with another is refused with null, not by replacing it.
TEST_F(LookRegistry, NamedLooks)
{
    RCPtr<LLookDescriptorBase> a = LLookDescriptorBase::RegisterNamed(StringW(u"A"), client, nullptr, nullptr);
    ASSERT_TRUE(a);
    // The client part is built again from the same descriptor, so the match is made on what it
    // holds.
    EXPECT_EQ(LLookDescriptorBase::RegisterNamed(StringW(u"A"), Client(client->GetDescriptor()), nullptr, nullptr), a);
    EXPECT_EQ(LLookDescriptorBase::RegisterNamed(StringW(u"A"), otherClient, nullptr, nullptr), nullptr);
    EXPECT_EQ(a->GetClientPart(), client) << "left as it was";
    EXPECT_EQ(LLookDescriptorBase::FindOrCreate(client, nullptr, nullptr), a) << "the named look, not a new one";

    // A leading '*' is refused because anonymous looks carry it in their names. An empty name is
    // refused as well, and so is a look without a client part, whether named or not.
    EXPECT_EQ(LLookDescriptorBase::RegisterNamed(StringW(u"*A"), client, nullptr, nullptr), nullptr);
    EXPECT_EQ(LLookDescriptorBase::RegisterNamed(StringW(), client, nullptr, nullptr), nullptr);
    EXPECT_EQ(LLookDescriptorBase::RegisterNamed(StringW(u"C"), nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(LLookDescriptorBase::FindOrCreate(nullptr, nullptr, nullptr), nullptr);
}

// Follows one look from anonymous to named to renamed. The object stays the same throughout, so
// handles taken earlier remain valid.
TEST_F(LookRegistry, AnAnonymousLookTakesTheNameOfItsTwin)
{
    RCPtr<LLookDescriptorBase> anonymous = LLookDescriptorBase::FindOrCreate(otherClient, nullptr, nullptr);
    // An anonymous look is named after its own contents, with '*' in front to keep it apart from
    // registered names.
    EXPECT_EQ(anonymous->GetName(), StringW(u"*") + anonymous->ToString());
    // The value already exists without a name, so that look receives the name and no second one is
    // made.
    RCPtr<LLookDescriptorBase> b = LLookDescriptorBase::RegisterNamed(StringW(u"B"), otherClient, nullptr, nullptr);
    EXPECT_EQ(b, anonymous);
    EXPECT_EQ(b->GetName(), StringW(u"B"));
    EXPECT_EQ(LLookDescriptorBase::FindOrCreate(otherClient, nullptr, nullptr), b);
    // This time the value's look already has a name, which is not taken away; a second look of
    // equal value is created instead.
    RCPtr<LLookDescriptorBase> a = LLookDescriptorBase::RegisterNamed(StringW(u"a"), otherClient, nullptr, nullptr);
    EXPECT_NE(a, b) << "named twins stand side by side";
    EXPECT_TRUE(b->IsLess(a.Get())) << "B before a";

    // "a" is both registered and stored, yet is listed once. The merged names come out in code
    // unit order, capitals first: B, Stored, a.
    NamedSkinStorage storage({u"a", u"Stored"});
    StringArrayT names;
    LLookDescriptorBase::GetNames(names, false);
    EXPECT_EQ(ToVector(names), (std::vector<StringW>{StringW(u"B"), StringW(u"Stored"), StringW(u"a")}));
    // A name that exists only in the storage counts as taken, although no look of that name has
    // been registered here.
    EXPECT_EQ(LLookDescriptorBase::Rename(StringW(u"B"), StringW(u"Stored")), E_INVALIDARG);
    // A missing source gives E_FAIL, distinct from the E_INVALIDARG of a target already in use.
    EXPECT_EQ(LLookDescriptorBase::Rename(StringW(u"Absent"), StringW(u"Free")), E_FAIL);
    ASSERT_EQ(LLookDescriptorBase::Rename(StringW(u"B"), StringW(u"c")), S_OK);
    EXPECT_EQ(LLookDescriptorBase::FindByName(StringW(u"c"), true), b);
    // Lookup respects case: "c" is registered, "C" is not.
    EXPECT_EQ(LLookDescriptorBase::FindByName(StringW(u"C"), true), nullptr);
    // Two named looks now share this value. The name decides between them, so the result is b and
    // not its twin.
    EXPECT_EQ(LLookDescriptorBase::RegisterNamed(StringW(u"c"), otherClient, nullptr, nullptr), b);
}

// Docked parts, lists and looks sort by the names of the parts and lists they hold: after a
// rename each of them is found again, never made twice.
TEST_F(LookRegistry, WhatHoldsARenamedPartOrListIsFoundAgain)
{
    // Twin lists of one docked part, each under a look of the same client part.
    RCPtr<LDockedPart> edge = LDockedPart::FindOrCreate(ColorPart({0.2f, 0.4f, 0.6f, 1}, {1, 1}), Docked(1));
    // The lists hold the same docked part and differ in name alone, so the looks built on them can
    // be told apart only through those names.
    RCPtr<LNonClientList> listB = LNonClientList::RegisterNamed(StringW(u"Dep.B"), Parts({edge}));
    RCPtr<LNonClientList> listC = LNonClientList::RegisterNamed(StringW(u"Dep.C"), Parts({edge}));
    ASSERT_TRUE(listB && listC && listB != listC);
    RCPtr<LLookDescriptorBase> lookB = LLookDescriptorBase::FindOrCreate(client, listB, nullptr);
    RCPtr<LLookDescriptorBase> lookC = LLookDescriptorBase::FindOrCreate(client, listC, nullptr);
    // Dep.B sorts before Dep.C, but Dep.D after it. The rename thus reverses the order of the two
    // lists and of the looks holding them; a sorted registry left in the old order could miss them
    // and create duplicates.
    ASSERT_EQ(LNonClientList::Rename(StringW(u"Dep.B"), StringW(u"Dep.D")), S_OK);
    EXPECT_EQ(LLookDescriptorBase::FindOrCreate(client, listB, nullptr), lookB);
    EXPECT_EQ(LLookDescriptorBase::FindOrCreate(client, listC, nullptr), lookC);

    // Twin parts, each docked, listed and looked at alike.
    struct Dependents
    {
        RCPtr<LVisualPartDescriptor> part;
        RCPtr<LDockedPart> docked;
        RCPtr<LNonClientList> list;
        RCPtr<LLookDescriptorBase> look;
    };
    std::vector<Dependents> twins;
    for (const char16_t* name : {u"Dep.P", u"Dep.Q"})
    {
        Dependents made;
        // Both parts get the same colour and settings, which leaves the name as their sole
        // difference.
        made.part = LVisualPartDescriptor::RegisterNamedColorPart(StringW(name), Solid({0.6f, 0.4f, 0.2f, 1}), {2, 2},
                                                                  0, 1, {});
        made.docked = LDockedPart::FindOrCreate(made.part, Docked(2));
        made.list = LNonClientList::FindOrCreate(Parts({made.docked, edge}));
        // The docked part enters the look twice, directly as its client part and again through the
        // list, so a rename reaches the look's sort key by two routes.
        made.look = LLookDescriptorBase::FindOrCreate(made.docked, made.list, nullptr);
        twins.push_back(made);
    }
    // Again the rename crosses the twin: P came before Q, R comes after it. The effect has to pass
    // through docked parts and lists up to the looks.
    ASSERT_EQ(LVisualPartDescriptor::Rename(StringW(u"Dep.P"), StringW(u"Dep.R")), S_OK);
    // The twin that kept its name is checked too, since its place relative to the renamed one has
    // changed as well.
    for (const Dependents& twin : twins)
    {
        EXPECT_EQ(LDockedPart::FindOrCreate(twin.part, Docked(2)), twin.docked);
        // The parts are passed in the opposite order from when the list was made, and the same
        // list is still found.
        EXPECT_EQ(LNonClientList::FindOrCreate(Parts({edge, twin.docked})), twin.list);
        EXPECT_EQ(LLookDescriptorBase::FindOrCreate(twin.docked, twin.list, nullptr), twin.look);
    }
}

// A new entry wraps a base and overrides nothing, so its own three parts are null and its text
// form is the base's. Without a base no entry is made.
TEST_F(LookRegistry, LookEntries)
{
    EXPECT_EQ(LLookDescriptor::Create(nullptr), nullptr);
    RCPtr<LLookDescriptorBase> base = LLookDescriptorBase::FindOrCreate(client, nullptr, nullptr);
    RCPtr<LLookDescriptor> look = LLookDescriptor::Create(base);
    ASSERT_TRUE(look);
    EXPECT_EQ(look->mBase, base);
    EXPECT_FALSE(look->mClientPart || look->mNonClientList || look->mTextDescriptor);
    EXPECT_EQ(look->ToString(), base->ToString());
}

// A look's base parts are its base's, whatever it overrides; the look without a base (the one
// that stands in while a look is being defined) gives nulls, also into handles that held parts.
TEST_F(LookRegistry, BasePartsAreTheBasesAndNoneWithoutABase)
{
    RCPtr<LDockedPart> edge = LDockedPart::FindOrCreate(ColorPart({0.1f, 0.2f, 0.3f, 1}, {1, 1}), Docked(1));
    RCPtr<LNonClientList> list = LNonClientList::FindOrCreate(Parts({edge}));
    RCPtr<LLookTextDescriptor> text = new LLookTextDescriptor(TextPlacement(), nullptr, nullptr);
    RCPtr<LLookDescriptor> full = LLookDescriptor::Create(LLookDescriptorBase::FindOrCreate(client, list, text));
    ASSERT_TRUE(full);
    // Each override differs from the base's part, so a GetBaseParts that returned the effective
    // parts would be caught in the first case.
    full->SetParts(otherClient, LNonClientList::GetEmpty(), LLookTextDescriptor::GetNoText());
    RCPtr<LLookDescriptor> clientOnly =
        LLookDescriptor::Create(LLookDescriptorBase::FindOrCreate(client, nullptr, nullptr));
    ASSERT_TRUE(clientOnly);
    struct Case
    {
        const char* what;
        RCPtr<LLookDescriptor> look;
        RCPtr<LDockedPart> client;
        RCPtr<LNonClientList> list;
        RCPtr<LLookTextDescriptor> text;
    };
    const Case cases[] = {
        {"every part, each overridden", full, client, list, text},
        {"a client part alone", clientOnly, client, nullptr, nullptr},
        {"no base", LLookDescriptor::GetEmptyLook(), nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The handles are filled beforehand so that an expected null proves the call cleared them,
        // where empty handles would pass even if it wrote nothing.
        RCPtr<LDockedPart> gotClient = otherClient;
        RCPtr<LNonClientList> gotList = LNonClientList::GetEmpty();
        RCPtr<LLookTextDescriptor> gotText = LLookTextDescriptor::GetNoText();
        c.look->GetBaseParts(gotClient, gotList, gotText);
        EXPECT_EQ(gotClient, c.client);
        EXPECT_EQ(gotList, c.list);
        EXPECT_EQ(gotText, c.text);
    }
}

// Overrides that draw as the base, also when the text differs in its font alone (which a skin
// file does not keep), are drawn as the base itself, not as a named twin the registry finds first
// by value; other overrides as the look of what they draw.
TEST_F(LookRegistry, OverridesDrawingAsTheBaseKeepItNotItsNamedTwin)
{
    RCPtr<LVisualPartDescriptor> ink = ColorPart({1, 1, 1, 1}, {1, 1});
    TextPlacement centred;
    centred.mAlignX = 0.5f;
    RCPtr<LLookTextDescriptor> text(new LLookTextDescriptor(centred, ink, nullptr));
    LFontDescriptor bold;
    bold.mStyle = 1;
    // Same placement and ink as the text above, with only the font added.
    RCPtr<LLookTextDescriptor> boldText(new LLookTextDescriptor(centred, ink, &bold));
    // Two names for one value. The overrides below sit on the second, while a search by value
    // returns the first, so a drawn base found by searching would carry the wrong name.
    RCPtr<LLookDescriptorBase> first = LLookDescriptorBase::RegisterNamed(StringW(u"Twin"), client, nullptr, text);
    RCPtr<LLookDescriptorBase> second = LLookDescriptorBase::RegisterNamed(StringW(u"Twin.2x"), client, nullptr, text);
    ASSERT_TRUE(first && second && first != second);
    ASSERT_EQ(LLookDescriptorBase::FindOrCreate(client, nullptr, text), first) << "found first by value";

    // The font is left out of the comparison, but a different client part or a missing text is a
    // real difference.
    EXPECT_TRUE(second->DrawsAs(client, nullptr, boldText));
    EXPECT_FALSE(second->DrawsAs(otherClient, nullptr, boldText));
    EXPECT_FALSE(second->DrawsAs(client, nullptr, nullptr));

    RCPtr<LLookDescriptor> look = LLookDescriptor::Create(second);
    ASSERT_TRUE(look);
    // Null leaves a part to the base. The client part given is built again from the base's
    // descriptor, so it overrides in form while drawing the same.
    look->SetParts(Client(client->GetDescriptor()), nullptr, nullptr);
    EXPECT_EQ(look->GetDrawnBase()->GetName(), StringW(u"Twin.2x")) << "a client part of the base's values";
    look->SetParts(nullptr, nullptr, boldText);
    EXPECT_EQ(look->GetDrawnBase()->GetName(), StringW(u"Twin.2x")) << "a text differing in its font alone";
    // With a client part that differs, the base no longer fits and the look is searched for by
    // value. The bold font is dropped first, which is why the expected look is the one with the
    // fontless text.
    look->SetParts(otherClient, nullptr, boldText);
    EXPECT_EQ(look->GetDrawnBase(), LLookDescriptorBase::FindOrCreate(otherClient, nullptr, text))
        << "another client part: the look of what it draws, without the font";
}

// A base made in the editor may hold a text font of its own (a look built from a panel whose font
// was edited); overrides differing from it in that font alone draw as it too, as a skin file
// keeps neither font: the base, not another look of its values.
TEST_F(LookRegistry, OverridesDifferingFromABaseWithAFontInTheFontAloneKeepTheBase)
{
    RCPtr<LVisualPartDescriptor> ink = ColorPart({1, 1, 1, 1}, {1, 1});
    TextPlacement placement;
    placement.mAlignY = 0.5f;
    LFontDescriptor italic;
    italic.mStyle = 2;
    RCPtr<LLookTextDescriptor> text(new LLookTextDescriptor(placement, ink, nullptr));
    RCPtr<LLookTextDescriptor> italicText(new LLookTextDescriptor(placement, ink, &italic));
    RCPtr<LLookDescriptorBase> named = LLookDescriptorBase::RegisterNamed(StringW(u"Plain"), client, nullptr, text);
    // The registry itself does compare fonts, so the italic text makes this a look apart from the
    // named one.
    RCPtr<LLookDescriptorBase> edited = LLookDescriptorBase::FindOrCreate(client, nullptr, italicText);
    ASSERT_TRUE(named && edited && named != edited);

    // The font is ignored on the base's side as well: a base with an italic font matches a text
    // with none.
    EXPECT_TRUE(edited->DrawsAs(client, nullptr, text));
    EXPECT_TRUE(edited->DrawsAs(client, nullptr, italicText));
    EXPECT_FALSE(edited->DrawsAs(otherClient, nullptr, text));

    RCPtr<LLookDescriptor> look = LLookDescriptor::Create(edited);
    ASSERT_TRUE(look);
    // The overriding text is exactly the one "Plain" holds, so a search by value would return that
    // look. The base is tested with DrawsAs semantics first and therefore kept.
    look->SetParts(nullptr, nullptr, text);
    EXPECT_EQ(look->GetDrawnBase(), edited) << "a text differing in its font alone";
}
}
