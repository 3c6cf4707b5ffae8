// The whole registration table of the framework's controls: after the application's start-up
// the factory resolves every type name to its class's create function, the class names are
// listed in the table's order, and a name registered twice keeps its first registration.
#include "ZIZizuzorir/Application/ControlTypes.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/CenteredSlider.h"
#include "ZIZizuzorir/Controls/CheckedComboBox.h"
#include "ZIZizuzorir/Controls/CheckedListBox.h"
#include "ZIZizuzorir/Controls/ComboMenu.h"
#include "ZIZizuzorir/Controls/ComboSlider.h"
#include "ZIZizuzorir/Controls/ComboView.h"
#include "ZIZizuzorir/Controls/Dialog.h"
#include "ZIZizuzorir/Controls/Dropper.h"
#include "ZIZizuzorir/Controls/Graph.h"
#include "ZIZizuzorir/Controls/Knob.h"
#include "ZIZizuzorir/Controls/Label.h"
#include "ZIZizuzorir/Controls/LevelMeter.h"
#include "ZIZizuzorir/Controls/MainMenu.h"
#include "ZIZizuzorir/Controls/MultiColumnListBox.h"
#include "ZIZizuzorir/Controls/MultiStateButton.h"
#include "ZIZizuzorir/Controls/NumericUpDown.h"
#include "ZIZizuzorir/Controls/PopupMenu.h"
#include "ZIZizuzorir/Controls/ProgressBar.h"
#include "ZIZizuzorir/Controls/RadioButtonPanel.h"
#include "ZIZizuzorir/Controls/ScrollBar.h"
#include "ZIZizuzorir/Controls/Slider.h"
#include "ZIZizuzorir/Controls/Splitter.h"
#include "ZIZizuzorir/Controls/StatusBar.h"
#include "ZIZizuzorir/Controls/TabControl.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "ZIZizuzorir/Controls/ToolTip.h"
#include "ZIZizuzorir/Controls/TreeView.h"
#include "tests/ZIZizuzorir/ControlBase/SkinnedControls.h"

#include <gtest/gtest.h>

#include <algorithm>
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

struct ClassRow
{
    const char16_t* className;
    CreateFunction create;
    std::vector<const char16_t*> typeNames;
};

// Every framework class with its type names (the skin editor's panels among them), in the
// table's order.
const std::vector<ClassRow>& FrameworkClasses()
{
    static const std::vector<ClassRow> classes = {
        {u"LButton", &LControl::Create<LButton>, {u"Framework.Button"}},
        {u"LListBoxItem",
         &LControl::Create<LListBoxItem>,
         {u"Framework.OverlayButton", u"Framework.ListBoxItem", u"Framework.EditableListBoxItem",
          u"Framework.TextBoxEditableListBoxItem", u"Framework.ComboBoxEditableListBoxItem"}},
        {u"LListBox",
         &LControl::Create<LListBox>,
         {u"Framework.ListBox", u"Framework.listboxNoScroll", u"Framework.ListBox.NoScrollEditableText",
          u"Framework.listboxNoScrollEditable", u"Framework.ListBox.NoScrollEditableComboBox"}},
        {u"LCheckedListBox",
         &LControl::Create<LCheckedListBox>,
         {u"Framework.CheckedListBox", u"Framework.ListBoxWithIcons"}},
        {u"LCheckedListBoxItem",
         &LControl::Create<LCheckedListBoxItem>,
         {u"Framework.CheckedListBoxItem", u"Framework.ListBoxItemWithIcons"}},
        {u"LMultiColumnListBox",
         &LControl::Create<LMultiColumnListBox>,
         {u"Framework.listbox2ColumnSortable", u"Framework.ListBox2ColumnSortableEditable",
          u"Framework.ControlEditorDialog.ChildViewPanel.ChildViewMultiColumnListBox",
          u"Framework.AppChildrenPanel.MultiColumnListBox2ndColumnTextBoxEditable",
          u"Framework.AppChildrenPanel.MultiColumnListBox2ndColumnComboBoxEditable"}},
        {u"LScrollbar", &LControl::Create<LScrollbar>, {u"Framework.ScrollBar"}},
        {u"LPanel",
         &LControl::Create<LPanel>,
         {u"Framework.ScrollChannel",
          u"Framework.Panel",
          u"Framework.ComboSlider.DropDownPanel",
          u"Framework.CenteredSliderBounds",
          u"Framework.ControlEditorDialog.LayoutEditPanel.AppearancePanel",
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
          u"Framework.DialogAppSkinEditor.SkinAndFontPanel"}},
        {u"LComboBox", &LControl::Create<LComboBox>, {u"Framework.ComboBox", u"Framework.ComboTextBox"}},
        {u"LComboView", &LControl::Create<LComboView>, {u"Framework.ComboView"}},
        {u"LCheckedComboBox",
         &LControl::Create<LCheckedComboBox>,
         {u"Framework.CheckedComboBox", u"Framework.ComboBoxWithIcons"}},
        {u"LComboSlider", &LControl::Create<LComboSlider>, {u"Framework.ComboSlider"}},
        {u"LSlider", &LControl::Create<LSlider>, {u"Framework.Slider"}},
        {u"LCenteredSlider", &LControl::Create<LCenteredSlider>, {u"Framework.CenteredSlider"}},
        {u"LKnob", &LControl::Create<LKnob>, {u"Framework.Knob"}},
        {u"LTabControl",
         &LControl::Create<LTabControl>,
         {u"Framework.TabControl", u"Framework.ControlEditorDialog.TabControl",
          u"Framework.ControlEditorDialog.LookListEditorPanel.TabControl"}},
        {u"LLabel", &LControl::Create<LLabel>, {u"Framework.Label"}},
        {u"LTextBox", &LControl::Create<LTextBox>, {u"Framework.TextBox"}},
        {u"LNumericUpDown", &LControl::Create<LNumericUpDown>, {u"Framework.NumericUpDown"}},
        {u"LToolTip", &LControl::Create<LToolTip>, {u"Framework.ToolTip"}},
        {u"LPopupMenu", &LControl::Create<LPopupMenu>, {u"Framework.PopupMenu"}},
        {u"LMenuListBoxItem", &LControl::Create<LMenuListBoxItem>, {u"Framework.MenuItem"}},
        {u"LComboMenu", &LControl::Create<LComboMenu>, {u"Framework.ComboMenu"}},
        {u"LMainMenu", &LControl::Create<LMainMenu>, {u"Framework.MainMenu"}},
        {u"LFileDropper", &LControl::Create<LFileDropper>, {u"Framework.FileDropper"}},
        {u"LStatusBar", &LControl::Create<LStatusBar>, {u"Framework.StatusBar"}},
        {u"LSplitterH", &LControl::Create<LSplitterH>, {u"Framework.SplitterH"}},
        {u"LSplitterV", &LControl::Create<LSplitterV>, {u"Framework.SplitterV"}},
        {u"LLevelMeter", &LControl::Create<LLevelMeter>, {u"Framework.LevelMeter"}},
        {u"LProgressBar", &LControl::Create<LProgressBar>, {u"Framework.ProgressBar"}},
        {u"LTreeView", &LControl::Create<LTreeView>, {u"Framework.TreeView"}},
        {u"LTreeViewItem", &LControl::Create<LTreeViewItem>, {u"Framework.TreeViewItem"}},
        {u"LDropper", &LControl::Create<LDropper>, {u"Framework.Dropper"}},
        {u"LScrollView",
         &LControl::Create<LScrollView>,
         {u"Framework.ScrollView", u"Framework.ControlEditorDialog.TabControl.ButtonHolder",
          u"Framework.ControlEditorDialog.TabControl.PageHolder",
          u"Framework.ControlEditorDialog.LookListEditorPanel.TabControl.ButtonHolder",
          u"Framework.ControlEditorDialog.LookListEditorPanel.TabControl.PageHolder",
          u"Framework.ControlEditorDialog.LayoutEditPanel", u"Framework.ControlEditorDialog.LookListEditorPanel",
          u"Framework.ControlEditorDialog.ClassEditPanel"}},
        {u"LDialog", &LControl::Create<LDialog>, {u"Framework.Dialog"}},
        {u"LRadioButtonPanel", &LControl::Create<LRadioButtonPanel>, {u"Framework.RadioButtonPanel"}},
        {u"LGraph", &LControl::Create<LGraph>, {u"Framework.Graph"}},
        {u"LMultiStateButton", &LControl::Create<LMultiStateButton>, {u"Framework.MultiStateButton"}},
    };
    return classes;
}

class FrameworkControlTypesTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(app.RunApplicationStartup(), S_OK); }

    RCPtr<TestSupport::Gui::TestControlFactory> factory{new TestSupport::Gui::TestControlFactory};
    SkinnedTests::SkinnedApplication app{factory};
};

TEST_F(FrameworkControlTypesTest, AfterStartUpEveryTypeNameCreatesItsClass)
{
    for (const ClassRow& row : FrameworkClasses())
    {
        for (const char16_t* name : row.typeNames)
        {
            SCOPED_TRACE(StringW(name).ToNarrow().GetString());
            const CreateFunction registered = Registered(*factory, name);
            EXPECT_NE(registered, nullptr) << "not registered";
            EXPECT_EQ(registered, row.create) << StringW(row.className).ToNarrow().GetString();
        }
    }
}

TEST_F(FrameworkControlTypesTest, NamesTheEditorRegistersTwiceKeepTheirFirstRegistration)
{
    for (const char16_t* name : {u"Framework.ControlEditorDialog.ColorizorEditorPanel.XYValuesPanel",
                                 u"Framework.NonClientListPanel.DockedPartSelectionPanel",
                                 u"Framework.TextDescriptorPanel", u"Framework.NonClientListPanel.HeaderPanel"})
    {
        SCOPED_TRACE(StringW(name).ToNarrow().GetString());
        int registrations = 0;
        for (const ControlTypeRow& row : FrameworkControlTypes())
            registrations += int(std::count_if(row.typeNames.begin(), row.typeNames.end(), [&](const WCHAR* typeName) {
                return std::u16string_view(typeName) == name;
            }));
        EXPECT_EQ(registrations, 2);
        EXPECT_EQ(Registered(*factory, name), &LControl::Create<LPanel>);
    }
}

TEST_F(FrameworkControlTypesTest, TheClassNamesAreTheFrameworkClassesInTheTablesOrder)
{
    std::vector<std::u16string> names;
    for (const StringW& name : app.GetFrameworkClassNames())
        names.emplace_back(name.GetString());
    // The panel twice: for the scroll channel and for "Framework.Panel"; no class of the skin
    // editor.
    const std::vector<std::u16string> expected = {u"LButton",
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
    ASSERT_EQ(expected.size(), 39u);
    EXPECT_EQ(names, expected);
}
}
