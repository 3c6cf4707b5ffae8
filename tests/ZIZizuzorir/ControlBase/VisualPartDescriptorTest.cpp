// The registry of visual part descriptors: equal descriptions share one object, names are
// registered, found, listed and changed, and an entry whose name changes is found again.
#include "tests/ZIZizuzorir/ControlBase/SkinTestSupport.h"
#include "ZIZizuzorir/Utilities/Graphics/Bitmap.h"

#include <gtest/gtest.h>

using namespace SkinTests;

namespace
{
const ImageRegion kNoMask;

RCPtr<LVisualPartDescriptor> Image(const char16_t* file, RectT<int32_t> rect, float alphaModifier = 1)
{
    return LVisualPartDescriptor::FindOrCreateImagePart({StringW(file), rect}, 0, nullptr, alphaModifier, kNoMask);
}

TEST(VisualPartDescriptor, ImageRegionsCompareFileNamesIgnoringCase)
{
    EXPECT_TRUE((ImageRegion{StringW(u"Knob.PNG"), {1, 2, 3, 4}} == ImageRegion{StringW(u"knob.png"), {1, 2, 3, 4}}));
    EXPECT_FALSE((ImageRegion{StringW(u"knob.png"), {1, 2, 3, 4}} == ImageRegion{StringW(u"knob.png"), {1, 2, 3, 5}}));
    // Without a file name the rectangles do not count: the two regions are equal, and so neither
    // may sort before the other. An order that disagreed with equality would break searches in a
    // sorted registry.
    EXPECT_TRUE((ImageRegion{StringW(), {1, 2, 3, 4}} == ImageRegion{StringW(), {9, 9, 9, 9}}));
    EXPECT_FALSE((ImageRegion{StringW(), {1, 2, 3, 4}} < ImageRegion{StringW(), {9, 9, 9, 9}}));
    // One image: by size (area first), then x.
    EXPECT_TRUE((ImageRegion{StringW(u"a"), {9, 0, 2, 2}} < ImageRegion{StringW(u"a"), {0, 0, 1, 5}}));
    // Both areas are 4, so x decides: 1 before 2. In the check before, area 4 comes before area 5
    // although its x of 9 is the larger.
    EXPECT_TRUE((ImageRegion{StringW(u"a"), {1, 0, 2, 2}} < ImageRegion{StringW(u"a"), {2, 0, 2, 2}}));
}

TEST(VisualPartDescriptor, EqualDescriptionsShareOneObject)
{
    // An image part takes the region's size, whatever size it was asked with.
    RCPtr<LVisualPartDescriptor> knob = Image(u"share.png", {0, 0, 8, 8});
    // File names are compared without case here as well, so the second spelling brings back the
    // same object and not an equal copy.
    EXPECT_EQ(knob, Image(u"SHARE.png", {0, 0, 8, 8}));
    EXPECT_EQ(knob->GetSize(), (PointT<int32_t>{8, 8}));
    // A description with nothing to show, neither an image file nor a colorizer, gives null and no
    // empty part.
    EXPECT_EQ(LVisualPartDescriptor::FindOrCreateImagePart({StringW(), {0, 0, 8, 8}}, 0, nullptr, 1, kNoMask), nullptr);
    EXPECT_EQ(LVisualPartDescriptor::FindOrCreateColorPart(nullptr, {1, 1}, 0, 1, kNoMask), nullptr);

    // Alpha modifiers closer than 1.2e-6 are one value.
    EXPECT_EQ(Image(u"alpha.png", {0, 0, 2, 2}, 1.0f), Image(u"alpha.png", {0, 0, 2, 2}, 1.0000005f));
    // These two are about 1e-5 apart, well over the tolerance, so they stay two parts.
    EXPECT_NE(Image(u"alpha.png", {0, 0, 2, 2}, 1.0f), Image(u"alpha.png", {0, 0, 2, 2}, 1.00001f));

    // A description a named part has finds the named part.
    RCPtr<LVisualPartDescriptor> named = LVisualPartDescriptor::RegisterNamedColorPart(
        StringW(u"Share.Green"), Solid({0, 1, 0, 1}), {3, 3}, 0, 1, kNoMask);
    // The search by description carries no name, yet it returns the named object and does not make
    // an anonymous one beside it.
    EXPECT_EQ(ColorPart({0, 1, 0, 1}, {3, 3}), named);
}

TEST(VisualPartDescriptor, PartsForBitmaps)
{
    RCPtr<LBitmap> filled = LBitmap::CreateFilledBitmap({5, 3}, {1, 0, 0, 1});
    RCPtr<LVisualPartDescriptor> part = LVisualPartDescriptor::FindOrCreateForBitmap(filled, 0, 1, kNoMask);
    ASSERT_TRUE(part);
    EXPECT_FALSE(part->GetImage().HasImage());
    EXPECT_EQ(part->GetSize(), (PointT<int32_t>{5, 3}));
    ASSERT_TRUE(part->GetColorizer());
    EXPECT_TRUE(IsAnonymousSkinName(part->GetColorizer()->GetName()));
    // The colorizer's plain colour is black although the bitmap is filled with red, so the colour
    // of such a part cannot be read from there.
    EXPECT_EQ(part->GetColorizer()->GetColor(), (ColorRGBA{0, 0, 0, 1})) << "opaque black";
    EXPECT_EQ(LVisualPartDescriptor::FindOrCreateForBitmap(nullptr, 0, 1, kNoMask), nullptr);
}

TEST(VisualPartDescriptor, RegisterNamedRefusesWhatCannotBeANamedPart)
{
    RCPtr<LColorizer> red = Solid({1, 0, 0, 1});
    EXPECT_EQ(LVisualPartDescriptor::RegisterNamedImagePart(StringW(u"NoImage"), {StringW(), {0, 0, 1, 1}}, 0, nullptr,
                                                            1, kNoMask),
              nullptr);
    EXPECT_EQ(LVisualPartDescriptor::RegisterNamedColorPart(StringW(u"NoColour"), nullptr, {1, 1}, 0, 1, kNoMask),
              nullptr);
    // An empty name and one that starts with a star are both refused, even with a valid colorizer
    // and size.
    EXPECT_EQ(LVisualPartDescriptor::RegisterNamedColorPart(StringW(), red, {1, 1}, 0, 1, kNoMask), nullptr);
    EXPECT_EQ(LVisualPartDescriptor::RegisterNamedColorPart(StringW(u"*Star"), red, {1, 1}, 0, 1, kNoMask), nullptr);

    RCPtr<LVisualPartDescriptor> first =
        LVisualPartDescriptor::RegisterNamedColorPart(StringW(u"Twice"), red, {2, 2}, 0, 1, kNoMask);
    // Registering again is harmless when name and description both agree: the first object comes
    // back. The same name with another size gives null, and the name still leads to the first
    // part.
    EXPECT_EQ(LVisualPartDescriptor::RegisterNamedColorPart(StringW(u"Twice"), red, {2, 2}, 0, 1, kNoMask), first);
    EXPECT_EQ(LVisualPartDescriptor::RegisterNamedColorPart(StringW(u"Twice"), red, {3, 3}, 0, 1, kNoMask), nullptr);
    EXPECT_EQ(LVisualPartDescriptor::FindByName(StringW(u"Twice"), false), first);
}

// A named registration takes over an anonymous twin, which then sorts as a named entry: later
// searches find it, and the same description does not come back as a second object.
TEST(VisualPartDescriptor, AnAdoptedOrRenamedEntryIsFoundAgain)
{
    // Twins named around it, which sort beside it by name.
    RCPtr<LVisualPartDescriptor> anonymous = ColorPart({0.25f, 0.5f, 0.75f, 1}, {6, 6});
    std::vector<RCPtr<LVisualPartDescriptor>> twins;
    // Only an anonymous entry is taken over. By the time M.Twin is registered the shared object is
    // called A.Twin, so M.Twin and z.Twin become objects of their own with the same description.
    for (const char16_t* name : {u"A.Twin", u"M.Twin", u"z.Twin"})
        twins.push_back(LVisualPartDescriptor::RegisterNamedColorPart(StringW(name), Solid({0.25f, 0.5f, 0.75f, 1}),
                                                                      {6, 6}, 0, 1, kNoMask));
    EXPECT_EQ(twins[0], anonymous) << "the first named registration takes the anonymous one";
    EXPECT_NE(twins[1], anonymous);
    // The rename carries the entry from before M.Twin to behind z.Twin. If it kept its old place
    // in the order, a sorted search for the new name would look in the wrong half and miss it.
    ASSERT_EQ(LVisualPartDescriptor::Rename(StringW(u"A.Twin"), StringW(u"zz.Adopted")), S_OK);
    RCPtr<LVisualPartDescriptor> adopted = anonymous;
    for (const char16_t* name : {u"zz.Adopted", u"M.Twin", u"z.Twin"})
        EXPECT_EQ(LVisualPartDescriptor::FindByName(StringW(name), false)->GetName(), StringW(name));
    EXPECT_EQ(adopted->GetName(), StringW(u"zz.Adopted"));
    EXPECT_EQ(LVisualPartDescriptor::RegisterNamedColorPart(StringW(u"zz.Adopted"), Solid({0.25f, 0.5f, 0.75f, 1}),
                                                            {6, 6}, 0, 1, kNoMask),
              adopted);

    // Now the way back, from the last place among the twins to the first, since capitals sort
    // before small letters.
    ASSERT_EQ(LVisualPartDescriptor::Rename(StringW(u"zz.Adopted"), StringW(u"AA.Renamed")), S_OK);
    EXPECT_EQ(adopted->GetName(), StringW(u"AA.Renamed"));
    // With named twins present, a search by description alone has to end at one of them; an
    // anonymous result would mean that a second object had been made.
    EXPECT_FALSE(IsAnonymousSkinName(ColorPart({0.25f, 0.5f, 0.75f, 1}, {6, 6})->GetName()));
    EXPECT_EQ(LVisualPartDescriptor::RegisterNamedColorPart(StringW(u"AA.Renamed"), Solid({0.25f, 0.5f, 0.75f, 1}),
                                                            {6, 6}, 0, 1, kNoMask),
              adopted);
}

TEST(VisualPartDescriptor, PartsAreFoundAgainAfterTheirColorizerTakesAName)
{
    // Two colorizers of one colour and one anonymous name: the first taken out of the colorizer
    // registry while a part still holds it, the second then made anew. Parts of the two sort
    // by their alpha modifiers until the second takes a name that sorts after the first's.
    const ColorRGBA colour{0.125f, 0.375f, 0.625f, 1};
    RCPtr<LColorizer> left = Solid(colour);
    RCPtr<LVisualPartDescriptor> leftPart =
        LVisualPartDescriptor::FindOrCreateColorPart(left, {3, 3}, 0, 0.5f, kNoMask);
    // Takes the colorizer out of its registry; left and leftPart still keep it alive, so the next
    // request for the same colour has to make a new one.
    left->ReleaseInternalReferences();
    RCPtr<LColorizer> adopted = Solid(colour);
    // The rest of the test means nothing if both are the same colorizer, hence the hard stop.
    ASSERT_NE(adopted, left);
    RCPtr<LVisualPartDescriptor> adoptedPart =
        LVisualPartDescriptor::FindOrCreateColorPart(adopted, {3, 3}, 0, 0.25f, kNoMask);
    // Before this call the part with modifier 0.25 sorts ahead of the one with 0.5. Once its
    // colorizer is named zz.Adopted, the colorizers decide and the order turns round, without
    // either part having been touched.
    ASSERT_EQ(LColorizer::RegisterNamed(StringW(u"zz.Adopted"), colour, LColorizer::Solid, {}, 0, 0, 0, 0), adopted);

    EXPECT_EQ(LVisualPartDescriptor::FindOrCreateColorPart(adopted, {3, 3}, 0, 0.25f, kNoMask), adoptedPart);
    EXPECT_EQ(LVisualPartDescriptor::FindOrCreateColorPart(left, {3, 3}, 0, 0.5f, kNoMask), leftPart);
}

TEST(VisualPartDescriptor, NamesComeFromTheRegistryAndTheStorage)
{
    NamedSkinStorage storage({u"Stored", u"Both", u"b"});
    // Both is now in the registry and in the storage, and must be listed once.
    RCPtr<LVisualPartDescriptor> both =
        LVisualPartDescriptor::RegisterNamedColorPart(StringW(u"Both"), Solid({1, 1, 0, 1}), {1, 1}, 0, 1, kNoMask);
    RCPtr<LVisualPartDescriptor> anonymous = ColorPart({1, 1, 0, 1}, {2, 2});

    StringArrayT names;
    int32_t count = LVisualPartDescriptor::GetNames(names, false);
    EXPECT_EQ(count, int32_t(names.GetCount()));
    // The exact count also needs the named parts of other tests to be gone from the registry by
    // now.
    EXPECT_EQ(count, 3) << "Both, Stored, b";
    std::vector<StringW> listed = ToVector(names);
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
    EXPECT_EQ(std::count(listed.begin(), listed.end(), StringW(u"Both")), 1);
    EXPECT_EQ(std::count_if(listed.begin(), listed.end(), [](const StringW& n) { return IsAnonymousSkinName(n); }), 0);
    EXPECT_LT(names.Find(StringW(u"Both")), names.Find(StringW(u"b"))) << "B before b";
    LVisualPartDescriptor::GetNames(names, true);
    // Passing true adds the anonymous names that the first listing left out.
    EXPECT_GE(names.Find(anonymous->GetName()), 0);

    // Case-sensitive, then the storage (which gives nothing here).
    EXPECT_EQ(LVisualPartDescriptor::FindByName(StringW(u"both"), true), nullptr);
    EXPECT_EQ(LVisualPartDescriptor::FindByName(StringW(u"Both"), true), both);

    // Stored is known to the storage only, with no registered part behind it, and still counts as
    // taken.
    EXPECT_EQ(LVisualPartDescriptor::Rename(StringW(u"Both"), StringW(u"Stored")), E_INVALIDARG);
    EXPECT_EQ(LVisualPartDescriptor::Rename(StringW(u"Both"), StringW(u"*x")), E_INVALIDARG);
    EXPECT_EQ(LVisualPartDescriptor::Rename(StringW(u"Both"), StringW()), E_INVALIDARG);
    // An unknown old name gives E_FAIL, while an unusable new name gives E_INVALIDARG. After all
    // four refusals the part keeps its name.
    EXPECT_EQ(LVisualPartDescriptor::Rename(StringW(u"Absent"), StringW(u"Free")), E_FAIL);
    EXPECT_EQ(both->GetName(), StringW(u"Both"));
}

TEST(VisualPartDescriptor, ReleasedDescriptorsLeaveTheRegistry)
{
    RCPtr<LVisualPartDescriptor> part = ColorPart({0.1f, 0.2f, 0.3f, 1}, {7, 7});
    // The name is copied first, because the part cannot be asked once it is released.
    StringW name = part->GetName();
    StringArrayT names;
    LVisualPartDescriptor::GetNames(names, true);
    ASSERT_GE(names.Find(name), 0);
    // This was the last outside reference, so the registry's own entry must not keep a descriptor
    // alive.
    part = nullptr;
    LVisualPartDescriptor::GetNames(names, true);
    EXPECT_LT(names.Find(name), 0);
}
}
