/*
 * Exercises the registry that hands out shared colorizers, found either by value or by name. A
 * search by value returns an existing entry or makes an anonymous one, and registering a name may
 * adopt such an anonymous entry instead of making a second object. Entries are kept in an order of
 * values, then names, so adoption, which changes a name, also has to move the entry. The registry
 * does not keep a colorizer alive by itself: the tests hold what must stay listed, and use the
 * reference count of an attached tag to see that a colorizer has gone.
 */
#include "ZIZizuzorir/Utilities/Graphics/Colorizer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using VX::ColorRGBA;
using VX::LColorizer;
using VX::RCPtr;
using VX::StringW;

constexpr ColorRGBA kBlack{0, 0, 0, 1};
constexpr ColorRGBA kWhite{1, 1, 1, 1};
constexpr ColorRGBA kRed{1, 0, 0, 1};
constexpr ColorRGBA kNone{0, 0, 0, 0};

// Searches by value, so the result may be an entry that was registered under a name earlier, not a
// fresh anonymous one.
RCPtr<LColorizer> Solid(const ColorRGBA& color)
{
    return LColorizer::FindOrCreate(color, LColorizer::Solid, kNone, 0, 0, 0, 0);
}

// Returns null when the registry refuses the name.
RCPtr<LColorizer> Named(const char16_t* name, const ColorRGBA& color)
{
    return LColorizer::RegisterNamed(StringW(name), color, LColorizer::Solid, kNone, 0, 0, 0, 0);
}

TEST(Colorizer, KeyTextsListEveryValue)
{
    // The key holds the type, then the colour as hex text, and for gradients also the end colour
    // and the four coordinates with six decimals. The hex text truncates, so 0.5 appears as 7f.
    // The second solid case passes an end colour and points and still gets the short key.
    const struct
    {
        ColorRGBA Color;
        int32_t Type;
        ColorRGBA End;
        float Points[4];
        const char16_t* Key;
    } cases[] = {
        {kBlack, LColorizer::Solid, kNone, {0, 0, 0, 0}, u"0:0xff000000"},
        {kBlack, LColorizer::Solid, kWhite, {1, 2, 3, 4}, u"0:0xff000000"},
        {kBlack,
         LColorizer::LinearGradient,
         kWhite,
         {0, 0, 1, 1},
         u"1:0xff000000:0xffffffff:0.000000:0.000000:1.000000:1.000000"},
        {{0.5f, 0, 1, 0.5f},
         LColorizer::RadialGradient,
         kRed,
         {0.5f, 0.25f, -1, 0},
         u"2:0x7f7f00ff:0xffff0000:0.500000:0.250000:-1.000000:0.000000"},
    };
    for (const auto& c : cases)
    {
        RCPtr<LColorizer> colorizer =
            LColorizer::FindOrCreate(c.Color, c.Type, c.End, c.Points[0], c.Points[1], c.Points[2], c.Points[3]);
        EXPECT_EQ(colorizer->ToString(), StringW(c.Key));
        // Without a registered name, a colorizer is called "*" followed by its key, which is why
        // registered names may not begin with "*".
        EXPECT_EQ(colorizer->GetName(), StringW(u"*") + StringW(c.Key));
    }
    // Values that a solid colorizer does not use are reset, not just left out of the key;
    // otherwise two equal solid colours could differ in fields that nobody sees.
    RCPtr<LColorizer> solid = LColorizer::FindOrCreate(kBlack, LColorizer::Solid, kWhite, 1, 2, 3, 4);
    EXPECT_EQ(solid->GetGradientEndColor(), kNone) << "a solid colorizer keeps no gradient";
    EXPECT_EQ(solid->GetGradientEndX(), 0.0f);
    EXPECT_EQ(solid->GetGradientStartY(), 0.0f);
}

TEST(Colorizer, RegisterNamedRefusesWhatCannotBeAName)
{
    // Holding this reference keeps "Black" listed; without it the conflicting registration below
    // would find the name free.
    RCPtr<LColorizer> black = Named(u"Black", kBlack);
    ASSERT_TRUE(black);
    const struct
    {
        const char16_t* Name;
        ColorRGBA Color;
        bool Registered;
        const char* Why;
    } cases[] = {
        {u"", kBlack, false, "the empty name"},
        {u"*0:0xff000000", kBlack, false, "a name beginning with *"},
        {u"Black", kRed, false, "a known name with other values"},
        {u"Black", kBlack, true, "the same name and values"},
        {u"black", kRed, true, "names are case-sensitive"},
    };
    // Held, since an entry that only the registry holds leaves it with its last outside holder.
    std::vector<RCPtr<LColorizer>> held;
    for (const auto& c : cases)
    {
        held.push_back(Named(c.Name, c.Color));
        EXPECT_EQ(bool(held.back()), c.Registered) << c.Why;
    }
    EXPECT_EQ(Named(u"Black", kBlack), black) << "the same object";
    // Red was first refused as "Black" and then registered as "black". A stray anonymous entry
    // from the refusal would have a name starting with "*", and the search by value could return
    // that instead.
    EXPECT_EQ(Solid(kRed)->GetName(), StringW(u"black")) << "the refused red left no entry of its own";
}

TEST(Colorizer, FindOrCreateSharesEqualValues)
{
    // Must stay held until the name is registered, or there would be no entry left to adopt.
    RCPtr<LColorizer> anonymous = Solid(kBlack);
    EXPECT_EQ(anonymous->GetName(), StringW(u"*0:0xff000000"));
    EXPECT_EQ(Solid(kBlack), anonymous);

    // A name registered later with those values adopts the anonymous colorizer.
    RCPtr<LColorizer> black = Named(u"Black", kBlack);
    EXPECT_EQ(black, anonymous);
    EXPECT_EQ(black->GetName(), StringW(u"Black"));
    EXPECT_EQ(Solid(kBlack), black);

    // The adopted entry sits where a named one belongs, so later searches find it.
    RCPtr<LColorizer> text = Named(u"DefaultTextColor", kBlack);
    ASSERT_TRUE(text);
    EXPECT_NE(text, black);
    EXPECT_EQ(Solid(kBlack), black) << "the smaller name first";
    EXPECT_EQ(Named(u"Black", kBlack), black);
    EXPECT_EQ(Named(u"DefaultTextColor", kBlack), text);
}

TEST(Colorizer, AdoptionKeepsTheRegistryInOrder)
{
    // Anonymous colours sort before named ones of equal value; several of them around the
    // adopted one show whether it moved to its place.
    RCPtr<LColorizer> zeta = Named(u"Zeta", kRed);
    RCPtr<LColorizer> anonymous = Solid(kRed);
    EXPECT_EQ(anonymous, zeta) << "Zeta already holds the value";
    // Its name starts with "*", which sorts before letters. Once it is called "Gray" it belongs
    // between "Alpha" and "Omega", and a search that relies on the order would miss it if it had
    // stayed in its old place.
    RCPtr<LColorizer> gray = Solid({0.5f, 0.5f, 0.5f, 1});
    RCPtr<LColorizer> adopted = Named(u"Gray", {0.5f, 0.5f, 0.5f, 1});
    EXPECT_EQ(adopted, gray);
    RCPtr<LColorizer> alpha = Named(u"Alpha", {0.5f, 0.5f, 0.5f, 1});
    RCPtr<LColorizer> omega = Named(u"Omega", {0.5f, 0.5f, 0.5f, 1});
    EXPECT_EQ(Solid({0.5f, 0.5f, 0.5f, 1}), alpha) << "the first name of that value";
    EXPECT_EQ(Named(u"Gray", {0.5f, 0.5f, 0.5f, 1}), gray);
    EXPECT_EQ(Named(u"Omega", {0.5f, 0.5f, 0.5f, 1}), omega);
    EXPECT_EQ(Named(u"Zeta", kRed), zeta);
}

TEST(Colorizer, RegistryOrderComparesValuesThenNames)
{
    RCPtr<LColorizer> solid = Named(u"B", kBlack);
    RCPtr<LColorizer> solidA = Named(u"A", kBlack);
    // Packs to 0x00FFFFFF, a positive number when signed, while opaque black, 0xFF000000, is
    // negative and so comes first.
    RCPtr<LColorizer> clear = Named(u"C", {1, 1, 1, 0});
    RCPtr<LColorizer> linear = LColorizer::RegisterNamed(u"L", kBlack, LColorizer::LinearGradient, kWhite, 0, 0, 1, 1);
    RCPtr<LColorizer> linearLater =
        LColorizer::RegisterNamed(u"L2", kBlack, LColorizer::LinearGradient, kWhite, 0, 0, 1, 2);
    // The table holds plain pointers; the references above keep the objects alive while it is
    // used.
    const struct
    {
        LColorizer* A;
        LColorizer* B;
        bool Less;
        const char* Why;
    } cases[] = {
        {solidA.Get(), solid.Get(), true, "equal values: by name"},
        {solid.Get(), solidA.Get(), false, "equal values: by name"},
        {solid.Get(), clear.Get(), true, "packed colours compared signed: opaque ones are negative"},
        {clear.Get(), solid.Get(), false, "packed colours compared signed: opaque ones are negative"},
        {solid.Get(), linear.Get(), true, "type first"},
        {linear.Get(), linearLater.Get(), true, "then the coordinates"},
        {linear.Get(), nullptr, false, "nothing is after null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.A->IsLess(c.B), c.Less) << c.Why;
    // Same values ignores the name; being the same includes it.
    EXPECT_TRUE(solid->HasSameValues(solidA.Get()));
    EXPECT_FALSE(solid->IsSame(solidA.Get()));
    EXPECT_FALSE(linear->HasSameValues(linearLater.Get()));
    EXPECT_FALSE(linear->HasSameValues(nullptr));
}

TEST(Colorizer, ColoursThatPackAlikeStillSortStrictlyAndAreFoundAgain)
{
    // Reds a fraction of a step apart: one packed value, four colours.
    std::vector<ColorRGBA> reds;
    // 0.5 × 255 = 127.5 and 0.5012 × 255 = 127.8 both round to 128, so the packed value cannot
    // tell these reds apart and the order has to look at the floats themselves.
    for (float red : {0.5f, 0.5004f, 0.5008f, 0.5012f})
        reds.push_back({red, 0, 0, 1});
    std::vector<RCPtr<LColorizer>> made;
    for (const ColorRGBA& red : reds)
    {
        ASSERT_EQ(red.ToARGB(), reds[0].ToARGB());
        made.push_back(Solid(red));
    }
    for (size_t i = 0; i < made.size(); ++i)
    {
        EXPECT_EQ(Solid(reds[i]), made[i]) << i;
        for (size_t j = 0; j < made.size(); ++j)
            if (i != j)
            {
                // Exactly one of the two directions may be true. If both were false the two would
                // count as equal, and a search could return the wrong one.
                EXPECT_NE(made[i]->IsLess(made[j].Get()), made[j]->IsLess(made[i].Get())) << i << " and " << j;
            }
    }

    // They share one anonymous name, the key text, yet each leaves the registry with its last
    // outside holder.
    std::vector<RCPtr<VX::LRefCountedObject>> tags;
    for (const RCPtr<LColorizer>& red : made)
    {
        // Since the names are equal too, taking an entry out by name alone could remove a
        // neighbour instead.
        EXPECT_TRUE(red->GetName() == made[0]->GetName());
        // Two references exist from here on, one in the vector and one in the colorizer, so a
        // count of 1 later proves that the colorizer let go.
        tags.emplace_back(new VX::LRefCountedObject());
        red->SetTag(tags.back());
    }
    made.clear();
    for (size_t i = 0; i < tags.size(); ++i)
        EXPECT_EQ(tags[i]->GetRefCount(), 1) << i << ": the colorizer holding the tag is gone";
}

TEST(Colorizer, ReleaseInternalReferencesTakesTheEntryOut)
{
    // The old object stays held during the next registration, so a new one cannot reuse its
    // address and the comparison of pointers is meaningful.
    RCPtr<LColorizer> alone = Named(u"Alone", kRed);
    EXPECT_EQ(alone->ReleaseInternalReferences(), S_OK) << "nobody but the caller holds it";
    EXPECT_NE(Named(u"Alone", kRed), alone) << "no longer listed";

    RCPtr<LColorizer> shared = Named(u"Shared", kWhite);
    RCPtr<LColorizer> holder = shared;
    // The result only tells whether someone besides the caller still holds the object; the entry
    // is removed in either case.
    EXPECT_EQ(shared->ReleaseInternalReferences(), E_FAIL) << "still held elsewhere";
    EXPECT_NE(Named(u"Shared", kWhite), shared) << "taken out all the same";

    // The last outside reference takes an entry out by itself, and the colorizer goes.
    RCPtr<VX::LRefCountedObject> tag(new VX::LRefCountedObject());
    // The temporary reference is the only outside one and ends with this statement, so the
    // colorizer is destroyed before the count is read.
    Solid({0.1f, 0.2f, 0.3f, 1})->SetTag(tag);
    EXPECT_EQ(tag->GetRefCount(), 1) << "the colorizer holding the tag is gone";
}

TEST(Colorizer, EachNameFindsItsColorizerAfterOthersLeaveOrAreAdopted)
{
    // Many names of distinct colours, some registered by name, some adopting an anonymous
    // colorizer of their colour; then every other one let go of.
    auto colour = [](int i) { return ColorRGBA{float(i % 7) / 7, float(i / 7 % 7) / 7, float(i / 49) / 7, 1}; };
    auto name = [](int i) { return StringW::Format(u"Name%d", i); };
    constexpr int kCount = 300;
    std::vector<RCPtr<LColorizer>> held;
    for (int i = 0; i < kCount; ++i)
    {
        // Odd numbers start as anonymous entries and are adopted by the next line; even numbers
        // are created under their name.
        RCPtr<LColorizer> anonymous = i % 2 ? Solid(colour(i)) : nullptr;
        held.push_back(LColorizer::RegisterNamed(name(i), colour(i), LColorizer::Solid, kNone, 0, 0, 0, 0));
        ASSERT_TRUE(held.back()) << i;
        if (anonymous)
        {
            EXPECT_EQ(held.back(), anonymous) << i << " adopts the anonymous colorizer";
        }
    }
    // Lets go of the even entries, which then leave the registry, so the loop below meets gaps
    // between the odd ones.
    for (int i = 0; i < kCount; i += 2)
        held[i] = nullptr;
    for (int i = 0; i < kCount; ++i)
    {
        // Finds the held object for odd numbers and makes a new one for even numbers. It is held
        // to the end of the round, which keeps the name taken for the refusal below.
        RCPtr<LColorizer> again = LColorizer::RegisterNamed(name(i), colour(i), LColorizer::Solid, kNone, 0, 0, 0, 0);
        ASSERT_TRUE(again) << i;
        EXPECT_TRUE(again->GetName() == name(i)) << i;
        if (held[i])
        {
            EXPECT_EQ(again, held[i]) << i << " is still registered under its name";
        }
        EXPECT_FALSE(LColorizer::RegisterNamed(name(i), kRed, LColorizer::Solid, kNone, 0, 0, 0, 0))
            << i << ": a name is never registered with other values";
        EXPECT_EQ(Solid(colour(i)), again) << i << " is found by its values";
    }
}
}
