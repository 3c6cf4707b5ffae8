// Skin descriptors: their identity and owner, the process-wide list that each leaves with its
// last holder, copies with and without look overrides, registered skins found and copied, and
// the skin names of a class.
#include "tests/ZIZizuzorir/ControlBase/DescriptorTestSupport.h"
#include "tests/ZIZizuzorir/ControlBase/SkinTestSupport.h"

using namespace DescriptorTests;

namespace
{
using SkinDescriptorTest = DescriptorTest;

// An owner is recorded only when both its skin and its name are given; its class may be empty, as
// ":App:panel" shows, because an application skin has no class.
TEST_F(SkinDescriptorTest, CreateNamesTheOwnerOnlyInANamedSkin)
{
    struct Case
    {
        const char16_t *ownerClass, *ownerSkin, *ownerName;
        const char16_t* owner; // text of the control identifier; null: none
    };
    const Case cases[] = {
        {u"Framework.View", u"Main", u"panel", u"Framework.View:Main:panel"},
        {u"", u"App", u"panel", u":App:panel"},
        {u"Framework.View", u"", u"panel", nullptr}, // a control name without a skin
        {u"Framework.View", u"Main", u"", nullptr},
    };
    for (const Case& c : cases)
    {
        // The skin's name comes before its class here, but the identifier's text has the class
        // first: "Large" and "Framework.Panel" give "Framework.Panel:Large".
        RCPtr<LSkinDescriptor> skin = LSkinDescriptor::Create(W(u"Large"), W(u"Framework.Panel"), W(c.ownerClass),
                                                              W(c.ownerSkin), W(c.ownerName));
        EXPECT_TRUE(skin->GetSkinIdentifier()->ToString() == u"Framework.Panel:Large");
        // The assertion ends the test on a mismatch, so the identifier is not dereferenced below
        // when it is null.
        ASSERT_EQ(c.owner != nullptr, bool(skin->GetControlIdentifier()));
        if (c.owner)
        {
            EXPECT_TRUE(skin->GetControlIdentifier()->ToString() == c.owner);
        }
        EXPECT_FALSE(skin->GetLookDescriptors());
        EXPECT_EQ(0u, skin->GetSubControls()->GetCount());
        // The count is one in each round because the previous round's descriptor lost its last
        // holder, and with it its place in the list, when its loop body ended.
        EXPECT_EQ(1u, LSkinDescriptor::GetRegistered().GetCount());
        EXPECT_EQ(skin.Get(), LSkinDescriptor::FindByIdentifier(skin->GetSkinIdentifier().Get()).Get());
    }
}

TEST_F(SkinDescriptorTest, TheSameNamesShareOneIdentifierButNotOneDescriptor)
{
    RCPtr<LSkinDescriptor> first(new LSkinDescriptor(W(u"Main"), W(u"Framework.Panel"), nullptr));
    RCPtr<LSkinDescriptor> second(new LSkinDescriptor(W(u"Main"), W(u"Framework.Panel"), nullptr));
    // The class and skin are split elsewhere: joined, the text is "Framework:Panel:Main" against
    // "Framework.Panel:Main", and the two must stay separate identifiers.
    RCPtr<LSkinDescriptor> colliding(new LSkinDescriptor(W(u"Panel:Main"), W(u"Framework"), nullptr));
    EXPECT_EQ(first->GetSkinIdentifier(), second->GetSkinIdentifier());
    EXPECT_NE(first->GetSkinIdentifier(), colliding->GetSkinIdentifier());
    EXPECT_EQ(3u, LSkinDescriptor::GetRegistered().GetCount());
    // The first registered of the identifier.
    EXPECT_EQ(first.Get(), LSkinDescriptor::FindByIdentifier(first->GetSkinIdentifier().Get()).Get());
    // Dropping the first descriptor must not take the shared identifier out of use: the second one
    // still holds it, and the lookup now falls through to that descriptor.
    first = nullptr;
    EXPECT_EQ(2u, LSkinDescriptor::GetRegistered().GetCount());
    EXPECT_EQ(second.Get(), LSkinDescriptor::FindByIdentifier(second->GetSkinIdentifier().Get()).Get());
}

// A look has a base and three overrides: client part, non-client list and text. A copy shares
// these objects by pointer, and with basesOnly it keeps the base and leaves all three overrides
// null.
TEST_F(SkinDescriptorTest, LookCopiesKeepTheirOverridesUnlessBasesOnly)
{
    using namespace SkinTests;
    RCPtr<LDockedPart> client = Client(ColorPart({1, 0, 0, 1}, {4, 4}));
    RCPtr<LLookDescriptor> look = LookOf(client);
    RCPtr<LDockedPart> override = Client(ColorPart({0, 1, 0, 1}, {4, 4}));
    // The shared empty list and the "no text" object are real overrides, not the same as null, so
    // a full copy has to carry them over too.
    EXPECT_EQ(0, look->SetParts(override, LNonClientList::GetEmpty(), LLookTextDescriptor::GetNoText()));

    for (bool basesOnly : {false, true})
    {
        RCPtr<LLookDescriptor> copy = look->Clone(basesOnly);
        ASSERT_TRUE(copy);
        EXPECT_NE(look, copy);
        EXPECT_EQ(look->mBase, copy->mBase);
        EXPECT_EQ(basesOnly ? nullptr : override, copy->mClientPart);
        EXPECT_EQ(basesOnly ? nullptr : LNonClientList::GetEmpty(), copy->mNonClientList);
        EXPECT_EQ(basesOnly ? nullptr : LLookTextDescriptor::GetNoText(), copy->mTextDescriptor);
    }
    // A look without a base cannot be copied: Clone returns null even though the overrides are
    // still set.
    look->mBase = nullptr;
    EXPECT_FALSE(look->Clone(false));
}

// A skin's copy gets new look objects but the very same sub-control list, so adding a child
// through one of the two skins shows in the other.
TEST_F(SkinDescriptorTest, CloneCopiesTheLooksAndSharesTheSubControls)
{
    using namespace SkinTests;
    RCPtr<LDockedPart> client = Client(ColorPart({1, 0, 0, 1}, {4, 4}));
    RCPtr<LControlDescriptor> owner(new LControlDescriptor(W(u"Framework.Panel"), W(u"owner"), W(u""), W(u"App")));
    RCPtr<LSkinDescriptor> skin(new LSkinDescriptor(W(u"Main"), W(u"Framework.Panel"), owner->GetIdentifier()));
    RCPtr<LookDescriptorList> looks = LookDescriptorList::Create(0, 0);
    looks->Add(LookOf(client));
    // The empty slot must survive copying: looks are reached by index, and dropping it would shift
    // those that follow.
    looks->Add(nullptr);
    // The override is set directly, so that basesOnly has something to leave out in the second
    // case.
    looks->GetAt(0)->Get()->mClientPart = client;
    skin->SetLookDescriptors(looks);
    EXPECT_EQ(looks, skin->GetLookDescriptors());
    skin->GetSubControls()->Add(Placed(u"child", 0));

    struct Case
    {
        const char16_t* name;
        const char16_t* identity;
        bool basesOnly;
    };
    // An empty name keeps the skin's own, giving "Framework.Panel:Main"; a given name replaces
    // only the skin's part of the identity, giving "Framework.Panel:Large". The owner stays the
    // same in both.
    const Case cases[] = {
        {u"", u"Framework.Panel:Main", false},
        {u"Large", u"Framework.Panel:Large", true},
    };
    for (const Case& c : cases)
    {
        RCPtr<LSkinDescriptor> copy = skin->Clone(W(c.name), c.basesOnly);
        EXPECT_TRUE(copy->GetSkinIdentifier()->ToString() == c.identity);
        EXPECT_EQ(skin->GetControlIdentifier(), copy->GetControlIdentifier());
        EXPECT_EQ(skin->GetSubControls(), copy->GetSubControls());
        const LookDescriptorList& copied = *copy->GetLookDescriptors();
        ASSERT_EQ(2u, copied.GetCount());
        EXPECT_NE(looks->GetAt(0)->Get(), copied.GetAt(0)->Get());
        EXPECT_EQ(looks->GetAt(0)->Get()->mBase, copied.GetAt(0)->Get()->mBase);
        EXPECT_EQ(c.basesOnly ? nullptr : client, copied.GetAt(0)->Get()->mClientPart);
        EXPECT_FALSE(*copied.GetAt(1));
    }
}

TEST_F(SkinDescriptorTest, FindAndCloneCopiesTheRegisteredSkinWithoutOverrides)
{
    using namespace SkinTests;
    RCPtr<LSkinDescriptor> registered(new LSkinDescriptor(W(u"Main"), W(u"Framework.Panel"), nullptr));
    RCPtr<LookDescriptorList> looks = LookDescriptorList::Create(0, 0);
    RCPtr<LDockedPart> client = Client(ColorPart({1, 0, 0, 1}, {4, 4}));
    looks->Add(LookOf(client));
    looks->GetAt(0)->Get()->mClientPart = client;
    registered->SetLookDescriptors(looks);

    // The class comes first here, the reverse of the constructor's order. The result is a new
    // descriptor under the same identifier, its looks reduced to their bases.
    RCPtr<LSkinDescriptor> copy = LSkinDescriptor::FindAndClone(W(u"Framework.Panel"), W(u"Main"));
    ASSERT_TRUE(copy);
    EXPECT_NE(registered, copy);
    EXPECT_EQ(registered->GetSkinIdentifier(), copy->GetSkinIdentifier());
    EXPECT_FALSE(copy->GetLookDescriptors()->GetAt(0)->Get()->mClientPart);

    // None registered: null, and the identifier asked for leaves its table again.
    uint32_t interned = LSkinIdentifier::GetInternedCount();
    // Both requests come close to the registered skin without matching it: one differs in case,
    // the other in where class and skin are divided.
    EXPECT_FALSE(LSkinDescriptor::FindAndClone(W(u"Framework.Panel"), W(u"main")));
    EXPECT_FALSE(LSkinDescriptor::FindAndClone(W(u"Framework"), W(u"Panel:Main")));
    EXPECT_EQ(interned, LSkinIdentifier::GetInternedCount());
}

TEST_F(SkinDescriptorTest, SkinNamesOfAClassAreSortedAndDistinct)
{
    // The vector holds every descriptor until the test ends; one without a holder would leave the
    // process-wide list before the names are read.
    std::vector<RCPtr<LSkinDescriptor>> skins;
    for (auto [className, skinName] :
         std::vector<std::pair<const char16_t*, const char16_t*>>{{u"Framework.Panel", u"b"},
                                                                  {u"Framework.Panel", u"B"},
                                                                  {u"Framework.Panel", u"b"},
                                                                  {u"Framework.Panel", u"AB"},
                                                                  {u"Framework.Panel", u"A"},
                                                                  {u"framework.panel", u"lower"},
                                                                  {u"Framework.Button", u"other"}})
        skins.emplace_back(new LSkinDescriptor(W(skinName), W(className), nullptr));

    StringArrayT names = Names({u"stale"});
    // Five of the seven skins are of this exact class, and "b" occurs twice, which leaves four
    // names. The order is by character code, so "AB" falls between "A" and "B", and capital "B"
    // comes before "b". The stale entry is gone.
    EXPECT_EQ(4, SkinUtils::GetSkinNames(W(u"Framework.Panel"), names));
    EXPECT_EQ((std::vector<std::u16string>{u"A", u"AB", u"B", u"b"}), ToVector(names));
    // A class without skins gives zero and still empties the list, so names of the earlier call do
    // not linger.
    EXPECT_EQ(0, LSkinDescriptor::GetSkinNamesOfClass(W(u"Framework.View"), names));
    EXPECT_EQ(0u, names.GetCount());
}

// Sub-control names may repeat within a skin. The search gives the last match, so "a" at positions
// 0 and 2 is found at 2; it respects case and gives -1 when nothing matches.
TEST_F(SkinDescriptorTest, SubControlListOperations)
{
    RCPtr<LSkinDescriptor> skin(new LSkinDescriptor(W(u"Main"), W(u"Framework.Panel"), nullptr));
    for (const char16_t* name : {u"a", u"b", u"a"})
        skin->GetSubControls()->Add(Placed(name, 0));
    EXPECT_EQ(2, skin->FindSubControlIndex(W(u"a")));
    EXPECT_EQ(1, skin->FindSubControlIndex(W(u"b")));
    EXPECT_EQ(-1, skin->FindSubControlIndex(W(u"A")));

    // Replacing the items keeps the list object, which sharers see.
    RCPtr<ControlDescriptorList> shared = skin->GetSubControls();
    RCPtr<ControlDescriptorList> other = ControlDescriptorList::Create(0, 0);
    other->Add(Placed(u"c", 0));
    skin->SetSubControls(*other);
    EXPECT_EQ(shared, skin->GetSubControls());
    EXPECT_EQ((std::vector<std::u16string>{u"c"}), SubControlNames(*skin));
    // The argument is the skin's own list. Emptying the target before reading the source would
    // lose "c" here.
    skin->SetSubControls(*skin->GetSubControls());
    EXPECT_EQ((std::vector<std::u16string>{u"c"}), SubControlNames(*skin));

    EXPECT_EQ(E_INVALIDARG, skin->SetSubControlList(nullptr));
    // Unlike SetSubControls, this exchanges the list object itself, so the skin no longer uses the
    // list that "shared" holds. Null is refused, as it is for both identifiers.
    EXPECT_EQ(0, skin->SetSubControlList(other));
    EXPECT_EQ(other, skin->GetSubControls());
    EXPECT_EQ(E_INVALIDARG, skin->SetIdentifier(nullptr));
    EXPECT_EQ(E_INVALIDARG, skin->SetSkinIdentifier(nullptr));
}
}
