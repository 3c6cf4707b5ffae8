// The whole registration table of the framework's controls: after the application's start-up
// the factory resolves every type name the skins may use to its class's create function (and the
// table registers no other name), the class names are listed in the table's order, and a name
// registered twice keeps its first registration. The type names and their classes are the
// test's own list; the table tells only which class each create function makes.
#include "ZIZizuzorir/Application/ControlTypes.h"
#include "tests/ZIZizuzorir/ControlBase/SkinnedControls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace VX;
using CreateFunction = LControlFactory::CreateFunction;

// Null for a name the factory does not know.
CreateFunction Registered(const LControlFactory& factory, const char16_t* name)
{
    CreateFunction function = nullptr;
    try
    {
        factory.GetControlCreateFunction(name, function);
    }
    catch (const std::exception&)
    {
    }
    return function;
}

std::string Narrow(const std::u16string& text)
{
    return StringW(text.c_str()).ToNarrow().GetString();
}

struct ExpectedClass
{
    const char16_t* className;
    std::vector<const char16_t*> typeNames;
    // Listed among the framework's class names: not for the skin editor's panels and dialogs.
    bool listed = true;
};

// Every framework class with the type names it is made under, in the table's order: the panel
// twice (for the scroll channel and for "Framework.Panel"), then the skin editor's panels,
// the plain ones panels too, then its colour and layout panels, and last its small modal dialogs.
const std::vector<ExpectedClass>& ExpectedClasses()
{
    static const std::vector<ExpectedClass> classes = {
        {u"LButton", {u"Framework.Button"}},
        {u"LListBox",
         {u"Framework.ListBox", u"Framework.listboxNoScroll", u"Framework.ListBox.NoScrollEditableText",
          u"Framework.listboxNoScrollEditable", u"Framework.ListBox.NoScrollEditableComboBox"}},
        {u"LListBoxItem",
         {u"Framework.OverlayButton", u"Framework.ListBoxItem", u"Framework.EditableListBoxItem",
          u"Framework.TextBoxEditableListBoxItem", u"Framework.ComboBoxEditableListBoxItem"}},
        {u"LCheckedListBox", {u"Framework.CheckedListBox", u"Framework.ListBoxWithIcons"}},
        {u"LCheckedListBoxItem", {u"Framework.CheckedListBoxItem", u"Framework.ListBoxItemWithIcons"}},
        {u"LMultiColumnListBox",
         {u"Framework.listbox2ColumnSortable", u"Framework.ListBox2ColumnSortableEditable",
          u"Framework.ControlEditorDialog.ChildViewPanel.ChildViewMultiColumnListBox",
          u"Framework.AppChildrenPanel.MultiColumnListBox2ndColumnTextBoxEditable",
          u"Framework.AppChildrenPanel.MultiColumnListBox2ndColumnComboBoxEditable"}},
        {u"LScrollbar", {u"Framework.ScrollBar"}},
        {u"LPanel", {u"Framework.ScrollChannel"}},
        {u"LComboBox", {u"Framework.ComboBox", u"Framework.ComboTextBox"}},
        {u"LComboView", {u"Framework.ComboView"}},
        {u"LCheckedComboBox", {u"Framework.CheckedComboBox", u"Framework.ComboBoxWithIcons"}},
        {u"LComboSlider", {u"Framework.ComboSlider"}},
        {u"LSlider", {u"Framework.Slider"}},
        {u"LCenteredSlider", {u"Framework.CenteredSlider"}},
        {u"LKnob", {u"Framework.Knob"}},
        {u"LTabControl",
         {u"Framework.TabControl", u"Framework.ControlEditorDialog.TabControl",
          u"Framework.ControlEditorDialog.LookListEditorPanel.TabControl"}},
        {u"LLabel", {u"Framework.Label"}},
        {u"LTextBox", {u"Framework.TextBox"}},
        {u"LNumericUpDown", {u"Framework.NumericUpDown"}},
        {u"LToolTip", {u"Framework.ToolTip"}},
        {u"LPopupMenu", {u"Framework.PopupMenu"}},
        {u"LMenuListBoxItem", {u"Framework.MenuItem"}},
        {u"LComboMenu", {u"Framework.ComboMenu"}},
        {u"LMainMenu", {u"Framework.MainMenu"}},
        {u"LFileDropper", {u"Framework.FileDropper"}},
        {u"LStatusBar", {u"Framework.StatusBar"}},
        {u"LSplitterH", {u"Framework.SplitterH"}},
        {u"LSplitterV", {u"Framework.SplitterV"}},
        {u"LLevelMeter", {u"Framework.LevelMeter"}},
        {u"LProgressBar", {u"Framework.ProgressBar"}},
        {u"LTreeView", {u"Framework.TreeView"}},
        {u"LTreeViewItem", {u"Framework.TreeViewItem"}},
        {u"LDropper", {u"Framework.Dropper"}},
        {u"LScrollView",
         {u"Framework.ScrollView", u"Framework.ControlEditorDialog.TabControl.ButtonHolder",
          u"Framework.ControlEditorDialog.TabControl.PageHolder",
          u"Framework.ControlEditorDialog.LookListEditorPanel.TabControl.ButtonHolder",
          u"Framework.ControlEditorDialog.LookListEditorPanel.TabControl.PageHolder",
          u"Framework.ControlEditorDialog.LayoutEditPanel", u"Framework.ControlEditorDialog.LookListEditorPanel",
          u"Framework.ControlEditorDialog.ClassEditPanel"}},
        {u"LDialog", {u"Framework.Dialog"}},
        {u"LPanel", {u"Framework.Panel", u"Framework.ComboSlider.DropDownPanel", u"Framework.CenteredSliderBounds"}},
        {u"LRadioButtonPanel", {u"Framework.RadioButtonPanel"}},
        {u"LGraph", {u"Framework.Graph"}},
        {u"LMultiStateButton", {u"Framework.MultiStateButton"}},
        {u"LPanel",
         {u"Framework.ControlEditorDialog.LayoutEditPanel.AppearancePanel",
          u"Framework.ControlEditorDialog.LayoutEditPanel.OrderPanel",
          u"Framework.ControlEditorDialog.RelativeAbsolutePanel",
          u"Framework.ControlEditorDialog.LayoutEditPanel.FontEditPanel.InheritsFromPanel",
          u"Framework.ControlEditorDialog.LookEditorPanel.PartEditorPanel",
          u"Framework.ControlEditorDialog.LookEditorPanel.PartEditorPanel.SizePanelEdit",
          u"Framework.ControlEditorDialog.LookEditorPanel.PartEditorPanel.ImageSettingsEditPanel.HeaderPanel",
          u"Framework.ControlEditorDialog.LookEditorPanel.PartEditorPanel.ImageSettingsEditPanel.SettingsPanel",
          u"Framework.ControlEditorDialog.LookEditorPanel.ClientPositionPanel",
          u"Framework.ControlEditorDialog.LookEditorPanel.NonClientListEditorPanel",
          u"Framework.ControlEditorDialog.LookEditorPanel.NonClientListEditorPanel.DockingPanel",
          u"Framework.ControlEditorDialog.LookEditorPanel.TextDescriptorPanel",
          u"Framework.ControlEditorDialog.OverrideLookEditorPanel",
          u"Framework.ControlEditorDialog.ColorizorEditorPanel",
          u"Framework.ControlEditorDialog.ColorizorEditorPanel.XYValuesPanel",
          u"Framework.ControlEditorDialog.ColorizorEditorPanel.GardientEditPanel",
          u"Framework.ControlEditorDialog.ColorSelectorPanel.HexPanel",
          u"Framework.ControlEditorDialog.ColorSelectorPanel.RGBEditPanel",
          u"Framework.ControlEditorDialog.LookListEditorPanel.AddRemoveSelectLookPanel",
          u"Framework.NonClientListPanel.DockedPartSelectionPanel",
          u"Framework.TextDescriptorPanel",
          u"Framework.ClientPositionPanel",
          u"Framework.ColorizorPanel.HeaderPanel",
          u"Framework.ControlEditorDialog.ColorizorEditorPanel.FillTypePanel",
          u"Framework.PartPanel.HeaderPanel",
          u"Framework.ControlEditorDialog.LookEditorPanel.PartEditorPanel.ResizeTypePanel",
          u"Framework.NonClientListPanel.HeaderPanel",
          u"Framework.TextDescriptorPanel.HeaderPanel",
          u"Framework.PartPanel.NameAndCollapseButtonPanel",
          u"Framework.NonClientListPanel.NameAndCollapseButtonPanel",
          u"Framework.DialogAppSkinEditor.PanelAppName",
          u"Framework.ControlEditorDialog.LookEditorPanel.PartEditorPanel.AlphaMaskHeaderPanel",
          u"Framework.ColorizorPanel.AlphaModPanel",
          u"Framework.ControlEditorDialog.LookEditorPanel.ClientAreaDefinitionPanel",
          u"Framework.ControlEditorDialog.LookEditorPanel.ClientAreaDefinitionPanel.HeaderPanel",
          u"Framework.DialogAppSkinEditor.SkinAndFontPanel"},
         /*listed*/ false},
        // The skin editor's colour panels.
        {u"LColorizerColorSelectorPanel", {u"Framework.ControlEditorDialog.ColorSelectorPanel"}, /*listed*/ false},
        {u"LColorizerEditPanel", {u"Framework.ColorizorPanel"}, /*listed*/ false},
        // The skin editor's layout panels.
        {u"LFontSelectionPanel", {u"Framework.ControlEditorDialog.LayoutEditPanel.FontEditPanel"}, /*listed*/ false},
        {u"LSizeOrPositionPanel", {u"Framework.ControlEditorDialog.LayoutEditPanel.PositionPanel"}, /*listed*/ false},
        {u"LSizeOrPositionPanel",
         {u"Framework.ControlEditorDialog.LayoutEditPanel.MinMaxSizeToControlPanel",
          u"Framework.ControlEditorDialog.LayoutEditPanel.SizeToControlPanel"},
         /*listed*/ false},
        // The skin editor's small modal dialogs.
        {u"LAddEditAppSkinDlg", {u"Framework.Skinning.DialogAddEditSkin"}, /*listed*/ false},
        {u"LRenameSkinDlg", {u"Framework.Skinning.DialogRenameSkin"}, /*listed*/ false},
        {u"LAddEditControlDlg", {u"Framework.Skinning.DialogAddEditChildControl"}, /*listed*/ false},
        {u"LAddEditStringTableEntryDlg", {u"Framework.Skinning.DialogAddEditStringTableEntry"}, /*listed*/ false},
        {u"LAddEditCreateParamEntryDlg", {u"Framework.Skinning.DialogAddEditCreateParam"}, /*listed*/ false},
        // The skin editor's look list dialog.
        {u"LEditLookListDlg", {u"Framework.Skinning.DialogEditLookList"}, /*listed*/ false},
        // The skin editor's child, string-table and create-parameter panel.
        {u"LControlEditStringPropertyPanel",
         {u"Framework.ControlEditorDialog.ChildViewPanel", u"Framework.ControlEditorDialog.StringEditPanel",
          u"Framework.ControlEditorDialog.CreateParamsEditPanel"},
         /*listed*/ false},
        // The skin editor's part panels.
        {u"LPartEditPanel", {u"Framework.PartPanel"}, /*listed*/ false},
        {u"LNonClientListEditPanel", {u"Framework.NonClientListPanel"}, /*listed*/ false},
        // The skin editor's look panel.
        {u"LLookEditPanel",
         {u"Framework.LookEditorPanel", u"Framework.ControlEditorDialog.LookEditorPanel"},
         /*listed*/ false},
        // The application editor's panels.
        {u"LAppSkinsPanel", {u"Framework.DiaplogAppSkinEditor.SkinsPanel"}, /*listed*/ false},
        {u"LAppChildrenPanel", {u"Framework.AppChildrenPanel"}, /*listed*/ false},
        // The control edit dialog.
        {u"LControlEditDlg", {u"Framework.Skinning.ControlEditorDialog"}, /*listed*/ false},
        // The application editor.
        {u"LAppEditDlg", {u"Framework.Skinning.DialogAppSkinEditor"}, /*listed*/ false},
    };
    return classes;
}

class FrameworkControlTypesTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(app.RunApplicationStartup(), S_OK); }

    // The class each create function of the table makes, by the class names of its rows; a
    // function that two classes name is no class's.
    static std::map<CreateFunction, std::u16string> ClassOfEachCreateFunction()
    {
        std::map<CreateFunction, std::u16string> classes;
        std::set<CreateFunction> ambiguous;
        for (const ControlTypeRow& row : FrameworkControlTypes())
        {
            auto [entry, added] = classes.emplace(row.create, row.className);
            if (!added && entry->second != row.className)
                ambiguous.insert(row.create);
        }
        for (CreateFunction function : ambiguous)
            classes.erase(function);
        return classes;
    }

    // The class the factory makes for a type name: empty when it knows no such name or the
    // table names no class for its function.
    std::u16string ClassOf(const char16_t* typeName) const
    {
        static const std::map<CreateFunction, std::u16string> classes = ClassOfEachCreateFunction();
        auto found = classes.find(Registered(*factory, typeName));
        return found == classes.end() ? std::u16string() : found->second;
    }

    RCPtr<TestSupport::Gui::TestControlFactory> factory{new TestSupport::Gui::TestControlFactory};
    SkinnedTests::SkinnedApplication app{factory};
};

TEST_F(FrameworkControlTypesTest, AfterStartUpEveryTypeNameCreatesItsClass)
{
    std::set<std::u16string> expectedNames;
    for (const ExpectedClass& expected : ExpectedClasses())
    {
        for (const char16_t* name : expected.typeNames)
        {
            SCOPED_TRACE(Narrow(name));
            EXPECT_NE(Registered(*factory, name), nullptr) << "not registered";
            EXPECT_EQ(Narrow(ClassOf(name)), Narrow(expected.className));
            expectedNames.insert(name);
        }
    }
    std::set<std::u16string> tableNames;
    for (const ControlTypeRow& row : FrameworkControlTypes())
        tableNames.insert(row.typeNames.begin(), row.typeNames.end());
    EXPECT_EQ(tableNames, expectedNames) << "the table registers the names listed here, and only those";
}

TEST_F(FrameworkControlTypesTest, NamesTheEditorRegistersTwiceKeepTheirFirstRegistration)
{
    for (const char16_t* name : {u"Framework.ControlEditorDialog.ColorizorEditorPanel.XYValuesPanel",
                                 u"Framework.NonClientListPanel.DockedPartSelectionPanel",
                                 u"Framework.TextDescriptorPanel", u"Framework.NonClientListPanel.HeaderPanel"})
    {
        SCOPED_TRACE(Narrow(name));
        int registrations = 0;
        for (const ControlTypeRow& row : FrameworkControlTypes())
            registrations += int(std::count_if(row.typeNames.begin(), row.typeNames.end(), [&](const WCHAR* typeName) {
                return std::u16string_view(typeName) == name;
            }));
        EXPECT_EQ(registrations, 2);
        EXPECT_EQ(Narrow(ClassOf(name)), "LPanel");
    }
}

TEST_F(FrameworkControlTypesTest, TheClassNamesAreTheFrameworkClassesInTheTablesOrder)
{
    std::vector<std::u16string> names;
    for (const StringW& name : app.GetFrameworkClassNames())
        names.emplace_back(name.GetString());
    std::vector<std::u16string> expected;
    for (const ExpectedClass& listed : ExpectedClasses())
        if (listed.listed)
            expected.emplace_back(listed.className);
    ASSERT_EQ(expected.size(), 39u);
    EXPECT_EQ(names, expected);
}
}
