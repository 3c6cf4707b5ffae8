/*
 * Checks the small counted types that let a pair, a string or another object stand as a taggable
 * list item. Each gives its text from what it holds: the pair from its first value, the others
 * from their string or wrapped object.
 */
#include "ZIZizuzorir/ObjectBase/CountedPair.h"
#include "ZIZizuzorir/ObjectBase/TaggableConstWrapper.h"
#include "ZIZizuzorir/ObjectBase/WrapperStringable.h"
#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"

#include <gtest/gtest.h>

namespace
{
using VX::RCPtr;
using VX::StringW;

StringW ColumnName(const int& column)
{
    return StringW::Format(u"column %d", column);
}

TEST(CountedPair, HoldsCopiesAndShowsItsKey)
{
    auto cell = VX::LPair<int, int, ColumnName>::Create(2, 7);
    EXPECT_EQ(cell->first, 2);
    EXPECT_EQ(cell->second, 7);
    EXPECT_EQ(cell->ToString(), StringW(u"column 2"));
    RCPtr<VX::LTaggableObject> item = cell; // a list item

    EXPECT_EQ((VX::LPair<StringW, uint32_t>::Create(StringW(u"Rate"), 48000u)->ToString()), StringW(u"Rate"));
    EXPECT_EQ((VX::LPair<int64_t, bool>::Create(-5, true)->ToString()), StringW(u"-5"));
    struct Opaque
    {};
    // Opaque has no text form, so the pair still compiles and answers with an empty string.
    EXPECT_TRUE((VX::LPair<Opaque, int>::Create(Opaque{}, 1)->ToString().IsEmpty()));
}

TEST(TaggableWrappers, ShowTheirTextOrTheWrappedObjects)
{
    StringW text(u"44.1 kHz");
    RCPtr<VX::LTaggableObject> item = VX::LWrapperStringable::Create(text);
    EXPECT_EQ(item->ToString(), text);

    VX::LTaggableConstWrapper wrapper(item);
    EXPECT_EQ(wrapper.ToString(), text);
    EXPECT_TRUE(VX::LTaggableConstWrapper(nullptr).ToString().IsEmpty());

    auto choices = VX::LRCPtrArray<VX::LTaggableObject>::Create(0, 0);
    choices->Add(item);
    choices->SetTag(item);
    // The same item serves as element and as tag; the tag is kept apart and does not add to the
    // count.
    EXPECT_EQ(choices->GetCount(), 1u);
    EXPECT_EQ(choices->GetTag(), RCPtr<VX::LRefCountedObject>(item));
}
}
