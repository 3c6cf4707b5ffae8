// The registration table: rows registered in table order with the first function of a name
// kept, class names listed in the same order (twice when a class has two rows, never for the
// skin editor's rows), and the application's start-up registering the framework's table.
#include "ZIZizuzorir/Application/ControlTypes.h"

#include "tests/ZIZizuzorir/ControlBase/SkinnedControls.h"

#include <gtest/gtest.h>

namespace
{
using namespace SkinnedTests;

// CreateA and CreateB make the same control; they are two functions so that a test can tell by
// address which row a name was registered from.
RCPtr<LControl> CreateA(const RCPtr<LControl>& parent, const RCPtr<LControlDescriptor>& descriptor)
{
    return LControl::Create<StepControl>(parent, descriptor);
}
RCPtr<LControl> CreateB(const RCPtr<LControl>& parent, const RCPtr<LControlDescriptor>& descriptor)
{
    return LControl::Create<StepControl>(parent, descriptor);
}

std::vector<std::u16string> Names(const StringArrayT& names)
{
    std::vector<std::u16string> list;
    for (const StringW& name : names)
        list.emplace_back(name.GetString());
    return list;
}

// The result of the lookup call is ignored; what counts is the function it writes into the
// variable, which starts as null.
LControlFactory::CreateFunction Registered(const LControlFactory& factory, const char16_t* name)
{
    LControlFactory::CreateFunction function = nullptr;
    factory.GetControlCreateFunction(name, function);
    return function;
}

TEST(ControlTypesTest, RowsRegisterInTableOrderAndTheFirstFunctionOfANameStays)
{
    // Framework.TextDescriptorPanel stands in the third and the fourth row with different
    // functions, so the order decides: CreateA is kept. The false in the fourth row keeps
    // LEditorPanel out of the class names, yet the row's names are still registered.
    const std::vector<ControlTypeRow> rows = {
        {{u"Framework.ScrollChannel"}, CreateA, u"LPanel"},
        {{u"Framework.Label"}, CreateB, u"LLabel"},
        {{u"Framework.Panel", u"Framework.TextDescriptorPanel"}, CreateA, u"LPanel"},
        {{u"Framework.TextDescriptorPanel", u"Framework.LookEditorPanel"}, CreateB, u"LEditorPanel", false},
    };
    RCPtr<LControlFactory> factory = LControlFactory::Create(u"::");
    StringArrayT classNames;
    // A name already in the list shows that RegisterControlTypes appends to it and does not clear
    // it.
    classNames.AddString(u"LEarlier");
    RegisterControlTypes(*factory, rows, classNames);

    EXPECT_EQ(Names(classNames), (std::vector<std::u16string>{u"LEarlier", u"LPanel", u"LLabel", u"LPanel"}));
    EXPECT_EQ(Registered(*factory, u"Framework.ScrollChannel"), &CreateA);
    EXPECT_EQ(Registered(*factory, u"Framework.Label"), &CreateB);
    EXPECT_EQ(Registered(*factory, u"Framework.Panel"), &CreateA);
    EXPECT_EQ(Registered(*factory, u"Framework.TextDescriptorPanel"), &CreateA) << "registered twice: the first";
    EXPECT_EQ(Registered(*factory, u"Framework.LookEditorPanel"), &CreateB);

    // The factory keeps the class each name's function makes, also for rows whose class is not
    // the framework's; the first registration of a name keeps its class.
    const struct
    {
        const char16_t* typeName;
        const char16_t* className;
    } classes[] = {
        {u"Framework.ScrollChannel", u"LPanel"},
        {u"Framework.Label", u"LLabel"},
        {u"Framework.TextDescriptorPanel", u"LPanel"},
        {u"Framework.LookEditorPanel", u"LEditorPanel"},
        {u"Framework.Unregistered", u""},
    };
    // The last entry is a name that no row holds: its class name comes back empty.
    for (const auto& expected : classes)
        EXPECT_EQ(std::u16string(factory->GetControlClassName(expected.typeName).GetString()), expected.className)
            << StringW(expected.typeName).ToNarrow().GetString();
}

TEST(ControlTypesTest, StartUpRegistersTheFrameworkTableAndBindsTheApplicationHotKeys)
{
    RCPtr<TestSupport::Gui::TestControlFactory> factory(new TestSupport::Gui::TestControlFactory);
    // The hot key is bound from this string table, so the entry has to be there before start-up
    // runs. Its name carries the prefix "GHK.", which the key of the hot-key map checked at the
    // end no longer has.
    factory->skinStringTable = LStringTable::Create({{u"GHK.NID_APP_HELP", {u"", {{9, u"VKEY_F1"}}}}});
    SkinnedApplication app(factory);
    EXPECT_EQ(app.RunApplicationStartup(), S_OK);

    StringArrayT expected;
    // A second factory filled directly from the table gives the expected functions and class
    // names, so the test follows the table when rows are added or changed.
    RCPtr<LControlFactory> reference = LControlFactory::Create(u"::");
    RegisterControlTypes(*reference, FrameworkControlTypes(), expected);
    EXPECT_EQ(Names(app.GetFrameworkClassNames()), Names(expected));
    // Functions are compared with the reference factory and not with the row, since a name that
    // occurs in two rows keeps the first row's function.
    for (const ControlTypeRow& row : FrameworkControlTypes())
        for (const WCHAR* name : row.typeNames)
            EXPECT_EQ(Registered(*factory, name), Registered(*reference, name));
    EXPECT_EQ(Registered(*factory, u"Test.Step"), &CreateStep) << "registered before start-up: kept";
    EXPECT_TRUE(app.GetHotKeyManager()->hotKeyMap.Contains(u"NID_APP_HELP"));
}
}
