// Skin-wide operations: classes and skins renamed in every descriptor, edited descriptors and
// skins pushed into every descriptor of their identity, look overrides copied position by
// position, the string tables of an application collected and handed to sub-controls, and
// application descriptions compared.
#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "tests/ZIZizuzorir/ControlBase/DescriptorTestSupport.h"
#include "tests/ZIZizuzorir/ControlBase/SkinTestSupport.h"

using namespace DescriptorTests;

namespace
{
using SkinWideEditsTest = DescriptorTest;

// Builds small sets of control descriptors, runs one skin-wide operation over them and checks
// which descriptors changed, which were counted and which objects are now shared or copied. The
// renames and propagations are static and are handed no list of targets: they find the live
// descriptors by class or identity, so a descriptor made in a test takes part until it is released
// or named in the excluded list. Comparing two pointers asks whether they are the same object,
// while Compare and comparisons of dereferenced objects look at the content. The later tests put
// such descriptors into an application of two skins and work on its string tables, definitions and
// equality.
std::u16string Text(const StringW& text)
{
    return text.GetString();
}

RCPtr<LControlDescriptor> InSkin(const char16_t* className, const char16_t* name, const char16_t* skinClass,
                                 const char16_t* skinName)
{
    return new LControlDescriptor(W(className), W(name), W(skinClass), W(skinName));
}

// A descriptor using the skin (skinClass, skinName) of its own class.
RCPtr<LControlDescriptor> WithSkin(const char16_t* className, const char16_t* name, const char16_t* skinName)
{
    // The control sits directly in an application skin, with no skin class, and so has an
    // identifier to hand to the skin descriptor made next.
    RCPtr<LControlDescriptor> descriptor = InSkin(className, name, u"", u"App");
    descriptor->SetSkinDescriptor(new LSkinDescriptor(W(skinName), W(className), descriptor->GetIdentifier()));
    return descriptor;
}

RCPtr<LStringTable> Table(const char16_t* id, const char16_t* text)
{
    // The entry holds an English text only, and the table keeps the English locale it is created
    // with, which later tests compare with the locale of the copies.
    LStringTable::Entry entry;
    entry.texts[kLcidEnglish] = W(text);
    return LStringTable::Create({{W(id), entry}});
}

TEST_F(SkinWideEditsTest, RenamingAClassCountsItsDescriptorsAndReidentifiesItsSkinsControls)
{
    RCPtr<LControlDescriptor> a = WithSkin(u"A", u"a", u"Main");
    // It matches in class and skin, so only the excluded list keeps it from being counted and
    // renamed.
    RCPtr<LControlDescriptor> kept = WithSkin(u"A", u"kept", u"Main");
    RCPtr<LControlDescriptor> inSkinOfA = InSkin(u"Framework.Button", u"ok", u"A", u"Main");
    RCPtr<LControlDescriptor> selfSkinned = InSkin(u"A", u"self", u"A", u"Main"); // class A in a skin of A
    RCPtr<LControlDescriptor> bare = InSkin(u"A", u"bare", u"", u"");             // no identifier, no skin
    RCPtr<LControlDescriptor> other = WithSkin(u"B2", u"other", u"Main");
    RCPtrArray<LControlDescriptor> excluded;
    excluded.Add(kept);

    // The three are "a", "self" and "bare", whose own class is A. "ok" only lives in a skin of A,
    // so a rename changes its skin class without adding to the count.
    EXPECT_EQ(3, LControlDescriptor::RenameClass(W(u"A"), W(u""), excluded)); // counted, nothing changed
    EXPECT_EQ(u"A", Text(a->GetClassName()));
    // Renaming a class to its own name gives the same count.
    EXPECT_EQ(3, LControlDescriptor::RenameClass(W(u"A"), W(u"A"), excluded));

    // Held so that the check after the rename can tell that the descriptor still has the same
    // identifier object and was not given a new one.
    const RCPtr<LControlIdentifier> selfIdentifier = selfSkinned->GetIdentifier();
    EXPECT_EQ(3, LControlDescriptor::RenameClass(W(u"A"), W(u"B"), excluded));
    EXPECT_EQ(u"B", Text(a->GetClassName()));
    EXPECT_EQ(u"B:Main", Text(a->GetSkinDescriptor()->GetSkinIdentifier()->ToString()));
    EXPECT_EQ(u"A", Text(kept->GetClassName()));
    // The exclusion covers the descriptor's skin too: its identifier still names the old class.
    EXPECT_EQ(u"A:Main", Text(kept->GetSkinDescriptor()->GetSkinIdentifier()->ToString()));
    EXPECT_EQ(u"B", Text(selfSkinned->GetClassName()));
    EXPECT_EQ(selfIdentifier, selfSkinned->GetIdentifier());
    EXPECT_EQ(u"B", Text(bare->GetClassName()));
    EXPECT_EQ(u"B", Text(inSkinOfA->GetSkinClassName()));
    EXPECT_EQ(u"Framework.Button", Text(inSkinOfA->GetClassName()));
    EXPECT_EQ(u"B2", Text(other->GetClassName()));
}

TEST_F(SkinWideEditsTest, RenamingASkinRenamesItsSkinDescriptorsAndTheControlsInIt)
{
    RCPtr<LControlDescriptor> panel = WithSkin(u"Framework.Panel", u"panel", u"Blue");
    // "ok" is created under the panel and so is identified by the panel's skin. That is why its
    // identifier follows the skin's new name, although the rename does not count it.
    RCPtr<LControlDescriptor> ok;
    LControlDescriptor::Create(W(u"Framework.Button"), W(u"ok"), panel.Get(), ok);
    panel->AddSubControl(ok.Get());
    RCPtr<LControlDescriptor> bare = InSkin(u"Framework.Panel", u"bare", u"", u""); // lacks both
    RCPtr<LControlDescriptor> red = WithSkin(u"Framework.Panel", u"red", u"Red");
    const RCPtr<LSkinIdentifier> blue = panel->GetSkinDescriptor()->GetSkinIdentifier();

    // Only the skin descriptor named Blue counts, hence 1; the red skin of the same class stays as
    // it is.
    EXPECT_EQ(1, LControlDescriptor::RenameSkin(blue, W(u"Navy"), {}));
    EXPECT_EQ(u"Framework.Panel:Navy", Text(panel->GetSkinDescriptor()->GetSkinIdentifier()->ToString()));
    EXPECT_EQ(u"Framework.Panel:Navy:ok", Text(ok->GetIdentifier()->ToString()));
    EXPECT_EQ(u"Framework.Panel:Red", Text(red->GetSkinDescriptor()->GetSkinIdentifier()->ToString()));
    EXPECT_EQ(0, LControlDescriptor::RenameSkin(nullptr, W(u"Navy"), {}));
}

TEST_F(SkinWideEditsTest, PropagatingADescriptorSharesTheTablesAndGivesEachItsOwnFont)
{
    RCPtr<LControlDescriptor> edited = InSkin(u"Framework.Button", u"ok", u"Framework.Panel", u"Main");
    edited->mStringTable = Table(u"LABEL", u"OK");
    edited->mCreateParams = LCreateParamTable::Create({{W(u"INITIAL_VALUE"), {W(u"1"), W(u"int")}}});
    edited->mLayout = new LLayoutDescriptor;
    edited->mLayout->mTabStop = 4;
    edited->mFont = LFontDescriptor::Create();
    edited->mFont->mSize = 12;
    edited->mFontInheritsFromParent = true;

    // Targets are found by identity, that is skin class, skin name and control name, so "first"
    // and "second" match while "cancel" in the same skin does not.
    RCPtr<LControlDescriptor> first = InSkin(u"Framework.Button", u"ok", u"Framework.Panel", u"Main");
    RCPtr<LControlDescriptor> second = InSkin(u"Framework.Button", u"ok", u"Framework.Panel", u"Main");
    RCPtr<LControlDescriptor> excludedOne = InSkin(u"Framework.Button", u"ok", u"Framework.Panel", u"Main");
    RCPtr<LControlDescriptor> stranger = InSkin(u"Framework.Button", u"cancel", u"Framework.Panel", u"Main");
    second->mLayout = edited->mLayout->Clone(); // already equal: kept
    // Kept to show that a layout already equal to the edited one is left in place and not replaced
    // by another copy.
    const RCPtr<LLayoutDescriptor> secondLayout = second->mLayout;
    RCPtrArray<LControlDescriptor> excluded;
    excluded.Add(edited);
    excluded.Add(excludedOne);

    // The edited descriptor carries the identity as well, so without the exclusion it would be one
    // of its own targets.
    EXPECT_EQ(2, LControlDescriptor::PropagateDescriptor(edited->GetIdentifier(), *edited, excluded));
    ASSERT_TRUE(first->mStringTable && first->mCreateParams && first->mFont && first->mLayout);
    // The string table is copied once for the whole call: the targets share one copy, which is not
    // the edited descriptor's own object. The parameter table is shared among the targets in the
    // same way, while each target gets a font of its own.
    EXPECT_EQ(first->mStringTable, second->mStringTable);
    EXPECT_NE(edited->mStringTable, first->mStringTable);
    EXPECT_EQ(0, edited->mStringTable->Compare(first->mStringTable.Get()));
    EXPECT_EQ(first->mCreateParams, second->mCreateParams);
    EXPECT_TRUE(first->mCreateParams->GetParams() == edited->mCreateParams->GetParams());
    EXPECT_NE(first->mFont, second->mFont);
    EXPECT_NE(edited->mFont, first->mFont);
    EXPECT_TRUE(*first->mFont == edited->mFont.Get());
    EXPECT_TRUE(first->mFontInheritsFromParent);
    EXPECT_EQ(4, first->mLayout->mTabStop);
    EXPECT_EQ(secondLayout, second->mLayout);
    EXPECT_FALSE(excludedOne->mStringTable);
    EXPECT_FALSE(stranger->mStringTable);

    // An edited descriptor without layout, font or skin leaves the targets' own.
    RCPtr<LControlDescriptor> plain = InSkin(u"Framework.Button", u"ok", u"Framework.Panel", u"Main");
    // "plain" has the same identity and is not excluded, so it is counted beside "first" and
    // "second". A missing string table is passed on and clears the targets' tables, unlike a
    // missing layout or font.
    EXPECT_EQ(3, LControlDescriptor::PropagateDescriptor(edited->GetIdentifier(), *plain, excluded));
    EXPECT_EQ(4, first->mLayout->mTabStop);
    EXPECT_TRUE(first->mFont);
    EXPECT_FALSE(first->mStringTable);
    EXPECT_EQ(0, LControlDescriptor::PropagateDescriptor(nullptr, *plain, {}));
}

TEST_F(SkinWideEditsTest, PropagatingASkinKeepsTheTargetsOverridesAndSharesTheSubControls)
{
    using namespace SkinTests;
    RCPtr<LDockedPart> red = Client(ColorPart({1, 0, 0, 1}, {4, 4}));
    RCPtr<LDockedPart> green = Client(ColorPart({0, 1, 0, 1}, {4, 4}));
    RCPtr<LControlDescriptor> editedOwner = WithSkin(u"Framework.Panel", u"edited", u"Blue");
    RCPtr<LControlDescriptor> target = WithSkin(u"Framework.Panel", u"target", u"Blue");
    RCPtr<LControlDescriptor> bare = InSkin(u"Framework.Panel", u"bare", u"", u""); // no skin: passed over
    // The reference points into the skin that editedOwner holds, so editedOwner must outlive its
    // uses.
    LSkinDescriptor& edited = *editedOwner->GetSkinDescriptor();
    RCPtr<LookDescriptorList> editedLooks = LookDescriptorList::Create(0, 0);
    editedLooks->Add(LookOf(red));
    editedLooks->Add(LookOf(red));
    editedLooks->Add(nullptr);
    editedLooks->Add(LookOf(green));
    edited.SetLookDescriptors(editedLooks);
    edited.GetSubControls()->Add(Placed(u"child", 0));

    RCPtr<LookDescriptorList> own = LookDescriptorList::Create(0, 0);
    own->Add(LookOf(green));
    // This part is an override on the look itself, on top of its base; a propagation replaces the
    // base but must keep the override.
    own->GetAt(0)->Get()->mClientPart = green;
    own->Add(nullptr); // an empty entry keeps nothing
    target->GetSkinDescriptor()->SetLookDescriptors(own);
    RCPtrArray<LControlDescriptor> excluded;
    excluded.Add(editedOwner);

    // Only "target" is counted: the edited owner is excluded and "bare" has no skin.
    EXPECT_EQ(1, LControlDescriptor::PropagateSkinDescriptor(edited.GetSkinIdentifier(), edited, excluded));
    const LookDescriptorList& looks = *target->GetSkinDescriptor()->GetLookDescriptors();
    // The target had two entries and now has the edited list's four. Position 0 combines the new
    // red base with the target's green override. Position 1 was empty and position 3 did not exist
    // before, so neither has an override, and the edited list's empty entry at 2 stays empty.
    ASSERT_EQ(4u, looks.GetCount());
    EXPECT_EQ(editedLooks->GetAt(0)->Get()->mBase, looks.GetAt(0)->Get()->mBase);
    EXPECT_EQ(green, looks.GetAt(0)->Get()->mClientPart);
    EXPECT_FALSE(looks.GetAt(1)->Get()->mClientPart);
    EXPECT_FALSE(*looks.GetAt(2));
    EXPECT_FALSE(looks.GetAt(3)->Get()->mClientPart);
    // The list of sub-controls is the same object in both skins, not a copy, so a later change to
    // it shows in both.
    EXPECT_EQ(edited.GetSubControls(), target->GetSkinDescriptor()->GetSubControls());
    EXPECT_EQ(0, LControlDescriptor::PropagateSkinDescriptor(nullptr, edited, excluded));
}

TEST_F(SkinWideEditsTest, CopyingLooksReachesEveryPosition)
{
    using namespace SkinTests;
    RCPtr<LDockedPart> base = Client(ColorPart({1, 0, 0, 1}, {4, 4}));
    RCPtr<LDockedPart> stale = Client(ColorPart({0, 0, 1, 1}, {4, 4}));
    RCPtr<LSkinDescriptor> skin(new LSkinDescriptor(W(u"Main"), W(u"Framework.Panel"), nullptr));
    RCPtr<LookDescriptorList> five = LookDescriptorList::Create(0, 0);
    // Each look starts with an override, so a position the copy fails to reach would still show
    // the stale part.
    for (int i = 0; i < 5; ++i)
    {
        five->Add(LookOf(base));
        five->GetAt(static_cast<uint32_t>(i))->Get()->mClientPart = stale;
    }
    // The skin works on this very list, which is why the results can be read through "five" after
    // the copy.
    skin->SetLookDescriptors(five);
    RCPtr<LookDescriptorList> three = LookDescriptorList::Create(0, 0);
    std::vector<RCPtr<LDockedPart>> overrides;
    for (int i = 0; i < 3; ++i)
    {
        // The green value is 0, 0.25 and 0.5 in turn, so each position has a different part and an
        // override copied to the wrong position would be noticed.
        overrides.push_back(Client(ColorPart({0, float(i) / 4, 0, 1}, {4, 4})));
        three->Add(LookOf(base));
        three->GetAt(static_cast<uint32_t>(i))
            ->Get()
            ->SetParts(overrides.back(), LNonClientList::GetEmpty(), LLookTextDescriptor::GetNoText());
    }

    EXPECT_EQ(E_INVALIDARG, skin->CopyLooksFrom(nullptr));
    EXPECT_EQ(0, skin->CopyLooksFrom(three));
    // Positions 0 to 2 take the three overrides of their counterpart. Positions 3 and 4 have none,
    // and their stale parts are cleared, not kept.
    for (uint32_t i = 0; i < 5; ++i)
    {
        const LLookDescriptor& look = **five->GetAt(i);
        EXPECT_EQ(i < 3 ? overrides[i] : nullptr, look.mClientPart) << i;
        EXPECT_EQ(i < 3 ? LNonClientList::GetEmpty() : nullptr, look.mNonClientList) << i;
        EXPECT_EQ(i < 3 ? LLookTextDescriptor::GetNoText() : nullptr, look.mTextDescriptor) << i;
    }

    // Empty entries on either side: skipped here, cleared from there.
    three->GetAt(1)->Get()->mClientPart = nullptr;
    *three->GetAt(0) = nullptr;
    *five->GetAt(2) = nullptr;
    // Position 0 is cleared because its source entry is empty, position 1 because its source look
    // has no client part, and position 2 has no look to write to.
    EXPECT_EQ(0, skin->CopyLooksFrom(three));
    EXPECT_FALSE(five->GetAt(0)->Get()->mClientPart);
    EXPECT_FALSE(five->GetAt(1)->Get()->mClientPart);
}

class ApplicationTablesTest : public DescriptorTest
{
protected:
    void TearDown() override
    {
        // The application is released before the base fixture is taken down; as a member it would
        // otherwise live on until the fixture object is destroyed, after that step.
        application = nullptr;
        DescriptorTest::TearDown();
    }

    // "Main" with the table "App", and "Dark--Large" without one, each with the control "root"
    // (table "Root") holding "ok" (table "Ok").
    void Make(const char16_t* name, const char16_t* suffix)
    {
        RCPtrArray<LAppSkin> skins;
        for (int i = 0; i < 2; ++i)
        {
            RCPtrArray<LControlDescriptor> controls;
            // The roots of the two skins share class and name but use different skins, so their
            // string tables fall under the same keys when they are collected.
            RCPtr<LControlDescriptor> root = WithSkin(u"Framework.Panel", u"root", i == 0 ? u"Blue" : u"Red");
            root->mStringTable = Table(u"ROOT", u"Root");
            RCPtr<LControlDescriptor> ok;
            LControlDescriptor::Create(W(u"Framework.Button"), W(u"ok"), root.Get(), ok);
            ok->mStringTable = Table(u"OK", u"Ok");
            root->AddSubControl(ok.Get());
            controls.Add(root);
            RCPtr<LAppSkin> skin;
            LAppSkin::Create(skin, AppSkinName(W(i == 0 ? u"Main" : u"Dark"), i == 0 ? Names({}) : Names({suffix})),
                             i == 0 ? LFontDescriptor::Create() : nullptr, i == 0 ? Table(u"APP", u"App") : nullptr,
                             controls);
            skins.Add(skin);
        }
        LApplicationDescriptor::Create(application, W(name), skins);
    }

    RCPtr<LApplicationDescriptor> application;
};

TEST_F(ApplicationTablesTest, CollectsTheTablesOfSkinsWithTablesAndTheirControls)
{
    Make(u"App", u"Large");
    SkinStringTables tables = application->GetStringTables();
    std::vector<std::pair<std::u16string, std::u16string>> keys;
    for (const auto& [key, table] : tables)
        keys.emplace_back(Text(key.owner), Text(key.name));
    // The owner is empty for an application skin and for a control directly in one, and is the
    // class of the surrounding skin for a sub-control. The roots and "ok" controls of both skins
    // share their keys, so four control tables make only two entries.
    const std::vector<std::pair<std::u16string, std::u16string>> expected = {
        {u"", u"Main"}, {u"", u"root"}, {u"Framework.Panel", u"ok"}};
    EXPECT_EQ(expected, keys);
    // Each string ID is listed once, although both skins define "OK" and "ROOT".
    EXPECT_EQ((std::vector<std::u16string>{u"APP", u"OK", u"ROOT"}), ToVector(application->GetAllStringIDs()));
}

TEST_F(ApplicationTablesTest, ClonesStayWhereTheirOriginalsAreDefined)
{
    Make(u"App", u"Large");
    const RCPtr<LAppSkin>& main = *application->GetSkins().GetAt(0);
    const RCPtr<LControlDescriptor> root = *main->GetControlDescriptors().GetAt(0);
    RCPtr<LControlDescriptor> rootCopy = root->Clone(W(u"copy"));
    // The full text is ":Main:copy", and Mid(1) drops the colon behind the empty skin class. The
    // root was made for a skin "App", so "Main" shows that it took on the identity of the
    // application skin it was put into.
    EXPECT_EQ(u"Main:copy", Text(rootCopy->GetIdentifier()->ToString().Mid(1)));
    EXPECT_EQ(main, rootCopy->FindAppSkin(*application));
    EXPECT_FALSE(rootCopy->FindDefinition(*application)); // not among the skin's controls
    // A clone made with an empty name keeps the original's name, so its identity leads back to the
    // original.
    EXPECT_EQ(root, root->Clone(StringW())->FindDefinition(*application));

    const RCPtr<LControlDescriptor> ok = *root->GetSkinDescriptor()->GetSubControls()->GetAt(0);
    RCPtr<LControlDescriptor> okCopy = ok->Clone(StringW());
    // "ok" lies in the skin of the control "root" and not directly in an application skin, so
    // there is none to find; its skin's definition is "root" instead.
    EXPECT_FALSE(okCopy->FindAppSkin(*application));
    EXPECT_EQ(root, okCopy->FindSkinDefinition(*application));
    EXPECT_EQ(ok, okCopy->FindDefinition(*application));
}

TEST_F(ApplicationTablesTest, SubControlsTakeCopiesOfTheirTablesInTheLanguageAtEveryDepth)
{
    RCPtr<LControlDescriptor> root = WithSkin(u"Framework.Panel", u"root", u"Blue");
    RCPtr<LControlDescriptor> panel, ok;
    LControlDescriptor::Create(W(u"Framework.Panel"), W(u"panel"), root.Get(), panel);
    root->AddSubControl(panel.Get());
    // The panel needs a skin of its own before "ok" is created under it, since a sub-control is
    // identified by its parent's skin.
    panel->SetSkinDescriptor(new LSkinDescriptor(W(u"Inner"), W(u"Framework.Panel"), panel->GetIdentifier()));
    LControlDescriptor::Create(W(u"Framework.Button"), W(u"ok"), panel.Get(), ok);
    panel->AddSubControl(ok.Get());
    const RCPtr<LStringTable> panelTable = Table(u"P", u"p"), okTable = Table(u"O", u"o");
    // The owner in these keys is the parent control's name, where the tables collected from an
    // application use the skin's class. The last entry is a decoy: "ok" lies under "panel", so a
    // table for "ok" under "root" must not reach it.
    SkinStringTables tables = {{{W(u"root"), W(u"panel")}, panelTable},
                               {{W(u"panel"), W(u"ok")}, okTable},
                               {{W(u"root"), W(u"ok")}, Table(u"X", u"wrong parent")}};

    AssignSubControlStringTables(*root, 7, tables);
    ASSERT_TRUE(panel->mStringTable && ok->mStringTable);
    EXPECT_NE(panelTable, panel->mStringTable);
    EXPECT_EQ(0, panelTable->Compare(panel->mStringTable.Get()));
    // The locale is set on the copy alone; the table in the map stays English.
    EXPECT_EQ(7, panel->mStringTable->locale);
    EXPECT_EQ(kLcidEnglish, panelTable->locale);
    EXPECT_EQ(0, okTable->Compare(ok->mStringTable.Get()));
    EXPECT_EQ(7, ok->mStringTable->locale);
    // Only controls below the starting one are given tables, never the starting one itself.
    EXPECT_FALSE(root->mStringTable);
}

TEST_F(ApplicationTablesTest, EqualityIgnoresTheCaseOfSkinNamesButNotOfTheApplicationName)
{
    Make(u"App", u"Large");
    const RCPtr<LApplicationDescriptor> first = application;
    // The same skins under other cases and names.
    const struct
    {
        const char16_t* name;
        const char16_t* suffix;
        bool sameSkins;
        bool equal;
    } cases[] = {
        {u"App", u"Large", true, true},  {u"App", u"LARGE", true, true},   {u"app", u"Large", true, false},
        {u"App", u"Small", true, false}, {u"App", u"Large", false, false},
    };
    for (const auto& c : cases)
    {
        RCPtrArray<LAppSkin> skins;
        for (uint32_t i = 0; i < 2; ++i)
        {
            const LAppSkin& skin = **first->GetSkins().GetAt(i);
            AppSkinName name = skin.GetName();
            if (i == 0)
                name.mName = W(u"MAIN");
            else
                *name.mSuffixes.GetAt(0) = W(c.suffix);
            RCPtrArray<LControlDescriptor> controls = skin.GetControlDescriptors();
            if (!c.sameSkins)
                controls.Add(WithSkin(u"Framework.Panel", u"extra", u"Blue"));
            RCPtr<LAppSkin> copy;
            // Font and string table are new objects with the same content, so equality has to look
            // inside them and not compare pointers.
            LAppSkin::Create(copy, name, skin.GetFont() ? skin.GetFont()->Clone() : nullptr,
                             skin.GetStringTable() ? CopyStringTable(*skin.GetStringTable(), 9) : nullptr, controls);
            skins.Add(copy);
        }
        RCPtr<LApplicationDescriptor> second;
        LApplicationDescriptor::Create(second, W(c.name), skins);
        EXPECT_EQ(c.equal, *first == *second) << std::string(W(c.name).ToNarrow().GetString());
        // Equality must give the same answer from both sides.
        EXPECT_EQ(c.equal, *second == *first);
    }
    // A skin with a font or a string table against one without.
    RCPtrArray<LAppSkin> reversed;
    // These are the same two skin objects in the other order, so equality also depends on the
    // position of each skin.
    reversed.Add(*first->GetSkins().GetAt(1));
    reversed.Add(*first->GetSkins().GetAt(0));
    RCPtr<LApplicationDescriptor> other;
    LApplicationDescriptor::Create(other, W(u"App"), reversed);
    EXPECT_FALSE(*first == *other);
}
}
