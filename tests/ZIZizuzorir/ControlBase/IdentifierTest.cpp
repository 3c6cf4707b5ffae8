// Skin and control identifiers: interned by their components, ordered component by component,
// leaving their tables with their last outside holders.
#include "ZIZizuzorir/ControlBase/ControlIdentifier.h"

#include <gtest/gtest.h>

using namespace VX;

namespace
{
StringW W(const char16_t* text)
{
    return StringW(text);
}

TEST(SkinIdentifier, SameNamesGiveOneObjectAndDifferentComponentsTwo)
{
    struct Case
    {
        const char16_t *firstClass, *firstSkin, *secondClass, *secondSkin;
        bool same;
    };
    // The second case joins to "a:b:c" on both sides, so a table keyed by the joined text would
    // wrongly give one object. The third shows that case matters, and the last that both names may
    // be empty.
    const Case cases[] = {
        {u"Framework.Button", u"Main", u"Framework.Button", u"Main", true},
        {u"a:b", u"c", u"a", u"b:c", false},
        {u"Framework.Button", u"main", u"Framework.Button", u"Main", false},
        {u"", u"", u"", u"", true},
    };
    for (const Case& c : cases)
    {
        // The handles of each pass end with it, so the growth counted below is that of this pass
        // alone: 1 for a shared object, 2 for separate ones.
        uint32_t before = LSkinIdentifier::GetInternedCount();
        RCPtr<LSkinIdentifier> first = LSkinIdentifier::FindOrCreate(W(c.firstClass), W(c.firstSkin));
        RCPtr<LSkinIdentifier> second = LSkinIdentifier::FindOrCreate(W(c.secondClass), W(c.secondSkin));
        EXPECT_EQ(c.same, first.Get() == second.Get());
        // Equality has to agree with identity, as equal components share one object.
        EXPECT_EQ(c.same, first->IsEqual(second.Get()));
        EXPECT_EQ(before + (c.same ? 1 : 2), LSkinIdentifier::GetInternedCount());
        EXPECT_FALSE(first->IsEqual(nullptr));
    }
    // Every identifier above had only the test's handles: the table is empty again.
    EXPECT_EQ(0u, LSkinIdentifier::GetInternedCount());
}

TEST(ControlIdentifier, SameNamesGiveOneObjectAndDifferentComponentsTwo)
{
    struct Case
    {
        const char16_t *firstClass, *firstSkin, *firstControl, *secondClass, *secondSkin, *secondControl;
        bool same;
    };
    // With three components the separator can shift at either boundary: "a:b", "c", "d" and "a",
    // "b:c", "d" differ at the first, "a", "b:c", "d" and "a", "b", "c:d" at the second. Each pair
    // joins to the same text.
    const Case cases[] = {
        {u"C", u"S", u"ok", u"C", u"S", u"ok", true},    {u"a:b", u"c", u"d", u"a", u"b:c", u"d", false},
        {u"a", u"b:c", u"d", u"a", u"b", u"c:d", false}, {u"C", u"S", u"OK", u"C", u"S", u"ok", false},
        {u"", u"", u"x", u"", u"", u"x", true},
    };
    for (const Case& c : cases)
    {
        uint32_t before = LControlIdentifier::GetInternedCount();
        RCPtr<LControlIdentifier> first =
            LControlIdentifier::FindOrCreate(W(c.firstClass), W(c.firstSkin), W(c.firstControl));
        RCPtr<LControlIdentifier> second =
            LControlIdentifier::FindOrCreate(W(c.secondClass), W(c.secondSkin), W(c.secondControl));
        // Two null results would compare equal and pass as the same object, so null is ruled out
        // first.
        ASSERT_TRUE(first && second);
        EXPECT_EQ(c.same, first.Get() == second.Get());
        EXPECT_EQ(before + (c.same ? 1 : 2), LControlIdentifier::GetInternedCount());
    }
    EXPECT_EQ(0u, LControlIdentifier::GetInternedCount());
    // The test took no skin handle of its own, so this shows that the control identifiers let go
    // of their skin identifiers when they went.
    EXPECT_EQ(0u, LSkinIdentifier::GetInternedCount());
}

TEST(ControlIdentifier, EmptyControlNameGivesNullAndLeavesTheTables)
{
    // Only the control name must not be empty: the last case of the table above has an empty class
    // and skin and still gets an identifier.
    EXPECT_FALSE(LControlIdentifier::FindOrCreate(W(u"C"), W(u"S"), W(u"")));
    EXPECT_EQ(0u, LControlIdentifier::GetInternedCount());
    // The refused call must not leave behind a skin identifier made for its class and skin names.
    EXPECT_EQ(0u, LSkinIdentifier::GetInternedCount());
}

TEST(ControlIdentifier, SharesTheSkinIdentifierAndShowsTheJoinedText)
{
    RCPtr<LSkinIdentifier> skin = LSkinIdentifier::FindOrCreate(W(u"Framework.Button"), W(u"Main"));
    RCPtr<LControlIdentifier> control = LControlIdentifier::FindOrCreate(W(u"Framework.Button"), W(u"Main"), W(u"ok"));
    // The skin handle was taken first, so the control identifier must have found that object in
    // the table instead of making its own.
    EXPECT_EQ(skin.Get(), control->GetSkinIdentifier().Get());
    EXPECT_TRUE(skin->ToString() == u"Framework.Button:Main");
    EXPECT_TRUE(control->ToString() == u"Framework.Button:Main:ok");
}

TEST(Identifiers, OrderComponentByComponentByCodeUnits)
{
    struct Case
    {
        const char16_t *firstClass, *firstSkin, *secondClass, *secondSkin;
    };
    // Each first sorts strictly before its second.
    const Case cases[] = {
        {u"A", u"z", u"a", u"a"},     // upper case first
        {u"a", u"b:c", u"a:b", u"c"}, // the class name decides before the skin name
        {u"a", u"", u"a", u"b"},
        {u"ab", u"z", u"abc", u"a"}, // a prefix first
    };
    for (const Case& c : cases)
    {
        RCPtr<LSkinIdentifier> first = LSkinIdentifier::FindOrCreate(W(c.firstClass), W(c.firstSkin));
        RCPtr<LSkinIdentifier> second = LSkinIdentifier::FindOrCreate(W(c.secondClass), W(c.secondSkin));
        EXPECT_TRUE(IdentifierLessOrEqual(first.Get(), second.Get()));
        EXPECT_FALSE(IdentifierLessOrEqual(second.Get(), first.Get()));
        // An identifier compares as less or equal to itself, so a strict order shows only when
        // both directions are asked, as above.
        EXPECT_TRUE(IdentifierLessOrEqual(first.Get(), first.Get()));

        // The control names run against the expected order, "z" in the first and "a" in the
        // second, so the result holds only if class and skin decide before the control name.
        RCPtr<LControlIdentifier> firstControl =
            LControlIdentifier::FindOrCreate(W(c.firstClass), W(c.firstSkin), W(u"z"));
        RCPtr<LControlIdentifier> secondControl =
            LControlIdentifier::FindOrCreate(W(c.secondClass), W(c.secondSkin), W(u"a"));
        EXPECT_TRUE(IdentifierLessOrEqual(firstControl.Get(), secondControl.Get()));
        EXPECT_FALSE(IdentifierLessOrEqual(secondControl.Get(), firstControl.Get()));
    }
    // Class and skin are equal here, which leaves the control name to decide: "O" (0x4F) comes
    // before "o" (0x6F).
    RCPtr<LControlIdentifier> upper = LControlIdentifier::FindOrCreate(W(u"C"), W(u"S"), W(u"Ok"));
    RCPtr<LControlIdentifier> lower = LControlIdentifier::FindOrCreate(W(u"C"), W(u"S"), W(u"ok"));
    EXPECT_TRUE(IdentifierLessOrEqual(upper.Get(), lower.Get()));
    EXPECT_FALSE(IdentifierLessOrEqual(lower.Get(), upper.Get()));
}

TEST(Identifiers, TheLastOutsideHolderTakesAnIdentifierOutAndALaterCallMakesANewOne)
{
    RCPtr<LControlIdentifier> kept = LControlIdentifier::FindOrCreate(W(u"C"), W(u"S"), W(u"kept"));
    RCPtr<LControlIdentifier> first = LControlIdentifier::FindOrCreate(W(u"C"), W(u"S"), W(u"gone"));
    // A second handle to the object of the line above, so three handles make two control
    // identifiers, and these share one skin identifier.
    RCPtr<LControlIdentifier> again = LControlIdentifier::FindOrCreate(W(u"C"), W(u"S"), W(u"gone"));
    ASSERT_EQ(2u, LControlIdentifier::GetInternedCount());
    ASSERT_EQ(1u, LSkinIdentifier::GetInternedCount());
    first = nullptr;
    EXPECT_EQ(2u, LControlIdentifier::GetInternedCount());
    // The table holds a reference of its own, so the identifier has to leave when the count falls
    // to that one, not to zero.
    again = nullptr;
    EXPECT_EQ(1u, LControlIdentifier::GetInternedCount());
    // The kept control still holds the skin.
    EXPECT_EQ(1u, LSkinIdentifier::GetInternedCount());

    RCPtr<LControlIdentifier> remade = LControlIdentifier::FindOrCreate(W(u"C"), W(u"S"), W(u"gone"));
    EXPECT_EQ(2u, LControlIdentifier::GetInternedCount());
    // A count of 2 also shows that the new entry starts afresh, with nothing carried over from the
    // one that left.
    EXPECT_EQ(2, remade->GetRefCount()); // the test's handle and the table's
    remade = nullptr;
    // The last control identifier of this skin goes here, and the skin identifier has to leave its
    // table with it.
    kept = nullptr;
    EXPECT_EQ(0u, LControlIdentifier::GetInternedCount());
    EXPECT_EQ(0u, LSkinIdentifier::GetInternedCount());
}
}
