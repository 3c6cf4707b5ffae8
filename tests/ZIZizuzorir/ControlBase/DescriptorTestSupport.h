#pragma once
// What the skin descriptor tests share: names in one line, descriptors with a layout, and a
// fixture that checks after each test that every descriptor and identifier it made has left
// its process-wide list with its last holder.
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DescriptorTests
{
using namespace VX;

inline StringW W(const char16_t* text)
{
    return StringW(text);
}

inline StringArrayT Names(std::initializer_list<const char16_t*> items)
{
    StringArrayT names;
    for (const char16_t* item : items)
        names.AddString(StringW(item));
    return names;
}

inline std::vector<std::u16string> ToVector(const StringArrayT& names)
{
    std::vector<std::u16string> vector;
    for (const StringW& name : names)
        vector.emplace_back(name.GetString());
    return vector;
}

// A descriptor of class "Framework.Button" in the skin (skinClass, skinName), with a layout of
// the orders.
inline RCPtr<LControlDescriptor> Placed(const char16_t* name, int32_t layoutOrder, int32_t zOrder = 0,
                                        int32_t tabOrder = 0, const char16_t* skinClass = u"Framework.Panel",
                                        const char16_t* skinName = u"Main")
{
    RCPtr<LControlDescriptor> control(
        new LControlDescriptor(W(u"Framework.Button"), W(name), W(skinClass), W(skinName)));
    control->mLayout = new LLayoutDescriptor;
    control->mLayout->mLayoutOrder = layoutOrder;
    control->mLayout->mZOrder = zOrder;
    control->mLayout->mTabStop = tabOrder;
    return control;
}

// The control names of a skin's sub-controls, in list order.
inline std::vector<std::u16string> SubControlNames(const LSkinDescriptor& skin)
{
    std::vector<std::u16string> names;
    const ControlDescriptorList& list = *skin.GetSubControls();
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        names.emplace_back(list.GetAt(i)->Get()->GetControlName().GetString());
    return names;
}

class DescriptorTest : public testing::Test
{
protected:
    void TearDown() override
    {
        EXPECT_EQ(0u, LControlDescriptor::GetRegistered().GetCount());
        EXPECT_EQ(0u, LSkinDescriptor::GetRegistered().GetCount());
        EXPECT_EQ(0u, LControlIdentifier::GetInternedCount());
        EXPECT_EQ(0u, LSkinIdentifier::GetInternedCount());
    }
};
}
