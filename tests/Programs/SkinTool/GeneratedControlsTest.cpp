// The code `tolvar-skin generate` wrote for the generator's fixture, compiled into this program:
// the generated registration makes "MyPanel" and "MyButton" known to the factory, and a
// "MyPanel" made from the fixture's description finds its parts.
#include "AppControls_pch.h"
#include "ControlClassRegistrations.h"
#include "ZIZizuzorir/Application/ControlTypes.h"
#include "ZIZizuzorir/Headless/HeadlessEnvironment.h"
#include "tests/support/BuildPaths.h"

#include <gtest/gtest.h>

namespace
{
using namespace VX;

// The skeleton's parts, which it keeps for classes derived from it.
struct MyPanelParts : LMyPanel
{
    static constexpr auto okButton = &MyPanelParts::mOkButtonRCPtr;
    static constexpr auto title = &MyPanelParts::mTitleRCPtr;
    static constexpr auto cancel = &MyPanelParts::mCancelRCPtr;
};

TEST(GeneratedControls, TheRegisteredClassesAreMadeWithTheirParts)
{
    const StringW fixture(StringW(TestSupport::SourcePath("tests/Programs/SkinTool/GenerateFixture").c_str()));
    RCPtr<LControlFactory> factory = LControlFactory::Create(fixture);
    StringArrayT frameworkClassNames;
    RegisterControlTypes(*factory, FrameworkControlTypes(), frameworkClassNames);
    RegisterControlClasses(factory);
    ASSERT_GE(factory->LoadApplicationDescriptor(fixture, kLcidEnglish), 0) << factory->GetLoadError();
    LHeadlessEnvironment environment(factory);
    ASSERT_EQ(environment.Start(), S_OK);

    RCPtr<LControl> control = factory->CreateChildControl(factory->GetControlDescriptor(u"main"), nullptr);
    RCPtr<LMyPanel> panel = MyPanelRCPtr::Downcast(control);
    ASSERT_TRUE(panel) << "MyPanel is made as the generated class";
    EXPECT_TRUE(((*panel).*MyPanelParts::okButton).Get());
    EXPECT_EQ(((*panel).*MyPanelParts::okButton)->GetName(), StringW(u"okButton"));
    EXPECT_TRUE(((*panel).*MyPanelParts::title).Get());
    EXPECT_TRUE(((*panel).*MyPanelParts::cancel).Get());
}
}
