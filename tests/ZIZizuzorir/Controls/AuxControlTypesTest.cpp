// The registration rows of the splitters, drag tokens, graph, level meter and progress bar: each
// type name creates its class, and the class names take their places in the framework's list.
#include "ZIZizuzorir/Application/ControlTypes.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/Controls/Dropper.h"
#include "ZIZizuzorir/Controls/Graph.h"
#include "ZIZizuzorir/Controls/LevelMeter.h"
#include "ZIZizuzorir/Controls/ProgressBar.h"
#include "ZIZizuzorir/Controls/Splitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using namespace VX;

TEST(AuxControlTypesTest, EachTypeNameCreatesItsClassAndEachClassNameHasItsPlace)
{
    RCPtr<LControlFactory> factory = LControlFactory::Create(u"::");
    StringArrayT classNames;
    RegisterControlTypes(*factory, FrameworkControlTypes(), classNames);
    const std::pair<const char16_t*, LControlFactory::CreateFunction> rows[] = {
        {u"Framework.SplitterH", &LControl::Create<LSplitterH>},
        {u"Framework.SplitterV", &LControl::Create<LSplitterV>},
        {u"Framework.FileDropper", &LControl::Create<LFileDropper>},
        {u"Framework.Dropper", &LControl::Create<LDropper>},
        {u"Framework.Graph", &LControl::Create<LGraph>},
        {u"Framework.LevelMeter", &LControl::Create<LLevelMeter>},
        {u"Framework.ProgressBar", &LControl::Create<LProgressBar>},
    };
    for (const auto& [name, create] : rows)
    {
        LControlFactory::CreateFunction registered = nullptr;
        factory->GetControlCreateFunction(name, registered);
        EXPECT_EQ(registered, create) << StringW(name).ToNarrow().GetString();
    }

    std::vector<std::u16string> names;
    for (const StringW& name : classNames)
        names.emplace_back(name.GetString());
    auto follows = [&](std::vector<std::u16string> run) {
        return std::search(names.begin(), names.end(), run.begin(), run.end()) != names.end();
    };
    EXPECT_TRUE(
        follows({u"LFileDropper", u"LStatusBar", u"LSplitterH", u"LSplitterV", u"LLevelMeter", u"LProgressBar"}));
    EXPECT_TRUE(follows({u"LDropper", u"LScrollView", u"LDialog", u"LPanel"}));
    auto graph = std::find(names.begin(), names.end(), u"LGraph");
    ASSERT_NE(graph, names.end());
    EXPECT_EQ(std::find(graph, names.end(), u"LPanel"), names.end()) << "after the second panel";
}
}

namespace
{
using namespace VX;

LControlFactory::CreateFunction Registered(const LControlFactory& factory, const char16_t* name)
{
    LControlFactory::CreateFunction function = nullptr;
    factory.GetControlCreateFunction(name, function);
    return function;
}

TEST(FrameworkControlTypesTest, ClassNamesFollowTheTablesOrderAndSharedNamesResolveToOneClass)
{
    RCPtr<LControlFactory> factory = LControlFactory::Create(u"::");
    StringArrayT classNames;
    RegisterControlTypes(*factory, FrameworkControlTypes(), classNames);
    std::vector<std::u16string> names;
    for (const StringW& name : classNames)
        names.emplace_back(name.GetString());

    // Every framework class in the table's order; the classes not built yet are left out.
    const std::vector<std::u16string> all = {u"LButton",
                                             u"LListBox",
                                             u"LListBoxItem",
                                             u"LCheckedListBox",
                                             u"LCheckedListBoxItem",
                                             u"LMultiColumnListBox",
                                             u"LScrollbar",
                                             u"LPanel",
                                             u"LComboBox",
                                             u"LComboView",
                                             u"LCheckedComboBox",
                                             u"LComboSlider",
                                             u"LSlider",
                                             u"LCenteredSlider",
                                             u"LKnob",
                                             u"LTabControl",
                                             u"LLabel",
                                             u"LTextBox",
                                             u"LNumericUpDown",
                                             u"LToolTip",
                                             u"LPopupMenu",
                                             u"LMenuListBoxItem",
                                             u"LComboMenu",
                                             u"LMainMenu",
                                             u"LFileDropper",
                                             u"LStatusBar",
                                             u"LSplitterH",
                                             u"LSplitterV",
                                             u"LLevelMeter",
                                             u"LProgressBar",
                                             u"LTreeView",
                                             u"LTreeViewItem",
                                             u"LDropper",
                                             u"LScrollView",
                                             u"LDialog",
                                             u"LPanel",
                                             u"LRadioButtonPanel",
                                             u"LGraph",
                                             u"LMultiStateButton"};
    ASSERT_EQ(all.size(), 39u);
    std::vector<std::u16string> built;
    for (const std::u16string& name : all)
        if (std::find(names.begin(), names.end(), name) != names.end())
            built.push_back(name);
    EXPECT_EQ(names, built) << "no editor class, nothing twice but the panel";

    EXPECT_EQ(Registered(*factory, u"Framework.OverlayButton"), Registered(*factory, u"Framework.ListBoxItem"));
    EXPECT_EQ(Registered(*factory, u"Framework.ScrollChannel"), Registered(*factory, u"Framework.Panel"));
    EXPECT_EQ(Registered(*factory, u"Framework.listboxNoScroll"), Registered(*factory, u"Framework.ListBox"));
    EXPECT_EQ(Registered(*factory, u"Framework.TextDescriptorPanel"), Registered(*factory, u"Framework.Panel"));
    EXPECT_EQ(Registered(*factory, u"Framework.ControlEditorDialog.LayoutEditPanel"),
              Registered(*factory, u"Framework.ScrollView"));
}
}
