#pragma once
// The control descriptor the string panel's tests edit: "MyPanel" whose skin holds children of
// given classes, names and orders.
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"

#include <gtest/gtest.h>

#include <vector>

namespace StringPanelTests
{
// A child of the fixture control: {class, name, z order, tab order, layout order}.
struct Child
{
    const char16_t* className;
    const char16_t* name;
    int32_t zOrder, tabOrder, layoutOrder;
};

inline const std::vector<Child> kThreeChildren = {
    {u"Framework.Button", u"buttonA", 3, 1, 0},
    {u"Framework.Label", u"labelB", 1, 2, 1},
    {u"Framework.Button", u"buttonC", 2, -1, 2},
};

inline VX::RCPtr<VX::LControlDescriptor> FixtureControl(const std::vector<Child>& children)
{
    using namespace VX;
    RCPtr<LControlDescriptor> control(
        new LControlDescriptor(StringW(u"MyPanel"), StringW(u"myPanel"), StringW(u"MyHost"), StringW(u"MyHostSkin")));
    control->SetSkinDescriptor(LSkinDescriptor::Create(StringW(u"MyPanelSkin"), StringW(u"MyPanel"), StringW(u"MyHost"),
                                                       StringW(u"MyHostSkin"), StringW(u"myPanel")));
    for (const Child& child : children)
    {
        RCPtr<LControlDescriptor> made;
        EXPECT_EQ(LControlDescriptor::Create(StringW(child.className), StringW(child.name), control.Get(), made), S_OK);
        RCPtr<LLayoutDescriptor> layout(new LLayoutDescriptor);
        layout->mZOrder = child.zOrder;
        layout->mTabStop = child.tabOrder;
        layout->mLayoutOrder = child.layoutOrder;
        made->SetLayoutDescriptor(layout);
        control->AddSubControl(made.Get());
    }
    return control;
}
}
