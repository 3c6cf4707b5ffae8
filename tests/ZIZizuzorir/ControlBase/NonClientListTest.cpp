// Docked parts and non-client lists: interned by value, their parts kept sorted, named and
// renamed like the other skin objects.
#include "tests/ZIZizuzorir/ControlBase/SkinTestSupport.h"

#include <gtest/gtest.h>

using namespace SkinTests;

namespace
{
TEST(DockedPart, EqualPlacementsOfOneDescriptorAreOnePart)
{
    RCPtr<LVisualPartDescriptor> edge = ColorPart({0.9f, 0.1f, 0.1f, 1}, {1, 1});
    RCPtr<LDockedPart> left = LDockedPart::FindOrCreate(edge, Docked(3));
    // The checks compare pointers: an equal descriptor with equal offsets must give the very same
    // object, and a different descriptor with the same offsets another one.
    EXPECT_EQ(LDockedPart::FindOrCreate(edge, Docked(3)), left);
    EXPECT_NE(LDockedPart::FindOrCreate(ColorPart({0.9f, 0.1f, 0.1f, 1}, {2, 2}), Docked(3)), left);

    // Widths and heights count only when set.
    LDockedPart::Offsets ignoredWidth = Docked(3);
    // The width changes but no flag says that it is set, so the value must not take part in the
    // comparison.
    ignoredWidth.mWidth = 9;
    EXPECT_EQ(LDockedPart::FindOrCreate(edge, ignoredWidth), left);

    LDockedPart::Offsets low = Docked(8), high = Docked(8);
    // These two differ only in a height that is set, 2 against 3. Both must be found again while
    // both exist, so the height has to count in the ordering as well as in equality; the lower
    // height sorts first, and nothing sorts before null.
    low.mHasHeight = high.mHasHeight = true;
    low.mHeight = 2;
    high.mHeight = 3;
    RCPtr<LDockedPart> lowPart = LDockedPart::FindOrCreate(edge, low);
    RCPtr<LDockedPart> highPart = LDockedPart::FindOrCreate(edge, high);
    EXPECT_NE(lowPart, highPart);
    EXPECT_EQ(LDockedPart::FindOrCreate(edge, low), lowPart);
    EXPECT_EQ(LDockedPart::FindOrCreate(edge, high), highPart);
    EXPECT_TRUE(lowPart->IsLess(highPart.Get()));
    EXPECT_FALSE(lowPart->IsLess(nullptr));
}

TEST(NonClientList, PartsAreSortedAndTheListIsFoundWhateverTheirOrder)
{
    RCPtr<LVisualPartDescriptor> edge = ColorPart({0.1f, 0.9f, 0.1f, 1}, {1, 1});
    RCPtr<LDockedPart> a = LDockedPart::FindOrCreate(edge, Docked(1));
    RCPtr<LDockedPart> b = LDockedPart::FindOrCreate(edge, Docked(2));
    RCPtr<LDockedPart> c = LDockedPart::FindOrCreate(edge, Docked(4));
    // The null entry is dropped, which leaves three parts, and the rest are sorted by their
    // offsets 1, 2 and 4. Sorting first is what lets another order of the same parts find this
    // list.
    RCPtr<LNonClientList> list = LNonClientList::FindOrCreate(Parts({c, nullptr, a, b}));
    ASSERT_EQ(list->GetDockedParts().GetCount(), 3u);
    EXPECT_EQ(list->GetDockedParts().GetAt(0)->Get(), a.Get());
    EXPECT_EQ(list->GetDockedParts().GetAt(1)->Get(), b.Get());
    EXPECT_EQ(list->GetDockedParts().GetAt(2)->Get(), c.Get());
    EXPECT_EQ(LNonClientList::FindOrCreate(Parts({b, c, a})), list);
    EXPECT_EQ(list->GetName(), StringW(u"*") + list->ToString());

    // A list without parts that is found by value is still an anonymous one, named with the bare
    // star, and is a different object from the shared empty list.
    RCPtr<LNonClientList> none = LNonClientList::FindOrCreate(Parts({}));
    EXPECT_EQ(none->GetName(), StringW(u"*"));
    EXPECT_NE(none, LNonClientList::GetEmpty());
}

TEST(NonClientList, RegisterNamed)
{
    RCPtr<LDockedPart> part = LDockedPart::FindOrCreate(ColorPart({0.1f, 0.1f, 0.9f, 1}, {1, 1}), Docked(1));
    RCPtr<LDockedPart> other = LDockedPart::FindOrCreate(ColorPart({0.1f, 0.1f, 0.9f, 1}, {1, 1}), Docked(2));
    // An empty name is accepted only together with no parts. A name that begins with a star is
    // refused, since the star marks anonymous lists.
    EXPECT_EQ(LNonClientList::RegisterNamed(StringW(), Parts({})), LNonClientList::GetEmpty());
    EXPECT_EQ(LNonClientList::RegisterNamed(StringW(), Parts({part})), nullptr);
    EXPECT_EQ(LNonClientList::RegisterNamed(StringW(u"*Frame"), Parts({part})), nullptr);

    RCPtr<LNonClientList> anonymous = LNonClientList::FindOrCreate(Parts({part}));
    RCPtr<LNonClientList> named = LNonClientList::RegisterNamed(StringW(u"NC.Frame"), Parts({part}));
    EXPECT_EQ(named, anonymous) << "takes over the anonymous list";
    EXPECT_EQ(LNonClientList::FindOrCreate(Parts({part})), named);
    // A name in use is refused for other parts, but registering it again with the same parts
    // returns the existing list.
    EXPECT_EQ(LNonClientList::RegisterNamed(StringW(u"NC.Frame"), Parts({other})), nullptr);
    EXPECT_EQ(LNonClientList::RegisterNamed(StringW(u"NC.Frame"), Parts({part})), named);

    NamedSkinStorage storage({u"NC.Stored"});
    // A stored name is taken even though no list was registered under it here, so it is refused as
    // a target with E_INVALIDARG. A source that does not exist gives E_FAIL instead.
    EXPECT_EQ(LNonClientList::Rename(StringW(u"NC.Frame"), StringW(u"NC.Stored")), E_INVALIDARG);
    EXPECT_EQ(LNonClientList::Rename(StringW(u"NC.Absent"), StringW(u"NC.Free")), E_FAIL);
    ASSERT_EQ(LNonClientList::Rename(StringW(u"NC.Frame"), StringW(u"NC.Renamed")), S_OK);
    EXPECT_EQ(LNonClientList::FindByName(StringW(u"NC.Renamed"), false), named);
    // Renaming must keep the list findable by its parts as well as by its new name.
    EXPECT_EQ(LNonClientList::FindOrCreate(Parts({part})), named);

    StringArrayT names;
    LNonClientList::GetNames(names, false);
    EXPECT_EQ(ToVector(names), (std::vector<StringW>{StringW(u"NC.Renamed"), StringW(u"NC.Stored")}));
}
}
