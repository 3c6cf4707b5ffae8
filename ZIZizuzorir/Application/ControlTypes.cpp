/*
 * Ties the names of the framework's controls to the functions that make them. A row holds one or
 * more names, the creation function they share, a class name and, in the skin editor's rows at the
 * end, a false that keeps the class name from being listed. The function is LControl::Create,
 * LControl::CreateBound or, where one class makes several kinds of panel, a static function of
 * that class. Nothing is made here: the table only describes, and its order and its repeated names
 * carry meaning for whoever registers the rows.
 */
#include "ZIZizuzorir/Application/ControlTypes.h"

#include "ZIZizuzorir/Controls/AddEditAppSkinDlg.h"
#include "ZIZizuzorir/Controls/AddEditControlDlg.h"
#include "ZIZizuzorir/Controls/AddEditCreateParamEntryDlg.h"
#include "ZIZizuzorir/Controls/AddEditStringTableEntryDlg.h"
#include "ZIZizuzorir/Controls/AppChildrenPanel.h"
#include "ZIZizuzorir/Controls/AppEditDlg.h"
#include "ZIZizuzorir/Controls/AppSkinsPanel.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/CenteredSlider.h"
#include "ZIZizuzorir/Controls/CheckedComboBox.h"
#include "ZIZizuzorir/Controls/CheckedListBox.h"
#include "ZIZizuzorir/Controls/ComboSlider.h"
#include "ZIZizuzorir/Controls/ComboView.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/ComboMenu.h"
#include "ZIZizuzorir/Controls/ControlEditDlg.h"
#include "ZIZizuzorir/Controls/ColorizerColorSelectorPanel.h"
#include "ZIZizuzorir/Controls/ColorizerEditPanel.h"
#include "ZIZizuzorir/Controls/Dialog.h"
#include "ZIZizuzorir/Controls/Dropper.h"
#include "ZIZizuzorir/Controls/EditLookListDlg.h"
#include "ZIZizuzorir/Controls/Graph.h"
#include "ZIZizuzorir/Controls/Knob.h"
#include "ZIZizuzorir/Controls/Label.h"
#include "ZIZizuzorir/Controls/LevelMeter.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/ListBoxItem.h"
#include "ZIZizuzorir/Controls/MainMenu.h"
#include "ZIZizuzorir/Controls/MultiColumnListBox.h"
#include "ZIZizuzorir/Controls/MultiStateButton.h"
#include "ZIZizuzorir/Controls/NumericUpDown.h"
#include "ZIZizuzorir/Controls/Panel.h"
#include "ZIZizuzorir/Controls/PopupMenu.h"
#include "ZIZizuzorir/Controls/ProgressBar.h"
#include "ZIZizuzorir/Controls/RadioButtonPanel.h"
#include "ZIZizuzorir/Controls/RenameSkinDlg.h"
#include "ZIZizuzorir/Controls/ScrollBar.h"
#include "ZIZizuzorir/Controls/ScrollView.h"
#include "ZIZizuzorir/Controls/Slider.h"
#include "ZIZizuzorir/Controls/Splitter.h"
#include "ZIZizuzorir/Controls/StatusBar.h"
#include "ZIZizuzorir/Controls/TabControl.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "ZIZizuzorir/Controls/ToolTip.h"
#include "ZIZizuzorir/Controls/TreeView.h"
#include "ZIZizuzorir/Controls/FontSelectionPanel.h"
#include "ZIZizuzorir/Controls/SizeOrPositionPanel.h"
#include "ZIZizuzorir/Controls/ControlEditStringPropertyPanel.h"
#include "ZIZizuzorir/Controls/PartEditPanel.h"
#include "ZIZizuzorir/Controls/NonClientListEditPanel.h"
#include "ZIZizuzorir/Controls/LookEditPanel.h"

namespace VX
{
// The rows are built on the first call and kept for the program's life. Names in one row differ
// only as names: "Framework.ScrollView" and "Framework.ControlEditorDialog.LayoutEditPanel" both
// lead to LControl::Create<LScrollView>. The reverse also occurs: LSizeOrPositionPanel has one row
// for its position panel and another for its size panels, told apart by the creation function. A
// new row must go at its class's place in the order, and a name already used in an earlier row
// would have no effect in a later one.
const std::vector<ControlTypeRow>& FrameworkControlTypes()
{
    // Each control class takes its row at its place in this order, whatever order the classes
    // are added in: button; list box; list box item; checked list box; checked list box item;
    // multi-column list box; scroll bar; scroll channel (a panel); combo box; combo view;
    // checked combo box; combo slider; slider; centred slider; knob; tab control; label; text
    // box; numeric up-down; tool tip; popup menu; menu item; combo menu; main menu; file
    // dropper; status bar; horizontal and vertical splitters; level meter; progress bar; tree
    // view; tree view item; dropper; scroll view; dialog; panel (the panel's class name is
    // listed twice); radio button panel; graph; multi-state button; then the skin editor's
    // dialogs and panels, which make panels but list no class name.
    static const std::vector<ControlTypeRow> rows = {
        {{u"Framework.Button"}, &LControl::Create<LButton>, u"LButton"},
        {{u"Framework.ListBox", u"Framework.listboxNoScroll", u"Framework.ListBox.NoScrollEditableText",
          u"Framework.listboxNoScrollEditable", u"Framework.ListBox.NoScrollEditableComboBox"},
         &LControl::Create<LListBox>,
         u"LListBox"},
        {{u"Framework.OverlayButton", u"Framework.ListBoxItem", u"Framework.EditableListBoxItem",
          u"Framework.TextBoxEditableListBoxItem", u"Framework.ComboBoxEditableListBoxItem"},
         &LControl::Create<LListBoxItem>,
         u"LListBoxItem"},
        {{u"Framework.CheckedListBox", u"Framework.ListBoxWithIcons"},
         &LControl::Create<LCheckedListBox>,
         u"LCheckedListBox"},
        {{u"Framework.CheckedListBoxItem", u"Framework.ListBoxItemWithIcons"},
         &LControl::Create<LCheckedListBoxItem>,
         u"LCheckedListBoxItem"},
        {{u"Framework.listbox2ColumnSortable", u"Framework.ListBox2ColumnSortableEditable",
          u"Framework.ControlEditorDialog.ChildViewPanel.ChildViewMultiColumnListBox",
          u"Framework.AppChildrenPanel.MultiColumnListBox2ndColumnTextBoxEditable",
          u"Framework.AppChildrenPanel.MultiColumnListBox2ndColumnComboBoxEditable"},
         &LControl::Create<LMultiColumnListBox>,
         u"LMultiColumnListBox"},
        {{u"Framework.ScrollBar"}, &LControl::Create<LScrollbar>, u"LScrollbar"},
        {{u"Framework.ScrollChannel"}, &LControl::Create<LPanel>, u"LPanel"},
        {{u"Framework.ComboBox", u"Framework.ComboTextBox"}, &LControl::Create<LComboBox>, u"LComboBox"},
        {{u"Framework.ComboView"}, &LControl::Create<LComboView>, u"LComboView"},
        {{u"Framework.CheckedComboBox", u"Framework.ComboBoxWithIcons"},
         &LControl::Create<LCheckedComboBox>,
         u"LCheckedComboBox"},
        {{u"Framework.ComboSlider"}, &LControl::Create<LComboSlider>, u"LComboSlider"},
        {{u"Framework.Slider"}, &LControl::Create<LSlider>, u"LSlider"},
        {{u"Framework.CenteredSlider"}, &LControl::Create<LCenteredSlider>, u"LCenteredSlider"},
        {{u"Framework.Knob"}, &LControl::Create<LKnob>, u"LKnob"},
        {{u"Framework.TabControl", u"Framework.ControlEditorDialog.TabControl",
          u"Framework.ControlEditorDialog.LookListEditorPanel.TabControl"},
         &LControl::Create<LTabControl>,
         u"LTabControl"},
        {{u"Framework.Label"}, &LControl::Create<LLabel>, u"LLabel"},
        {{u"Framework.TextBox"}, &LControl::Create<LTextBox>, u"LTextBox"},
        {{u"Framework.NumericUpDown"}, &LControl::Create<LNumericUpDown>, u"LNumericUpDown"},
        {{u"Framework.ToolTip"}, &LControl::Create<LToolTip>, u"LToolTip"},
        {{u"Framework.PopupMenu"}, &LControl::Create<LPopupMenu>, u"LPopupMenu"},
        {{u"Framework.MenuItem"}, &LControl::Create<LMenuListBoxItem>, u"LMenuListBoxItem"},
        {{u"Framework.ComboMenu"}, &LControl::Create<LComboMenu>, u"LComboMenu"},
        {{u"Framework.MainMenu"}, &LControl::Create<LMainMenu>, u"LMainMenu"},
        {{u"Framework.FileDropper"}, &LControl::Create<LFileDropper>, u"LFileDropper"},
        {{u"Framework.StatusBar"}, &LControl::Create<LStatusBar>, u"LStatusBar"},
        {{u"Framework.SplitterH"}, &LControl::Create<LSplitterH>, u"LSplitterH"},
        {{u"Framework.SplitterV"}, &LControl::Create<LSplitterV>, u"LSplitterV"},
        {{u"Framework.LevelMeter"}, &LControl::Create<LLevelMeter>, u"LLevelMeter"},
        {{u"Framework.ProgressBar"}, &LControl::Create<LProgressBar>, u"LProgressBar"},
        {{u"Framework.TreeView"}, &LControl::Create<LTreeView>, u"LTreeView"},
        {{u"Framework.TreeViewItem"}, &LControl::Create<LTreeViewItem>, u"LTreeViewItem"},
        {{u"Framework.Dropper"}, &LControl::Create<LDropper>, u"LDropper"},
        {{u"Framework.ScrollView", u"Framework.ControlEditorDialog.TabControl.ButtonHolder",
          u"Framework.ControlEditorDialog.TabControl.PageHolder",
          u"Framework.ControlEditorDialog.LookListEditorPanel.TabControl.ButtonHolder",
          u"Framework.ControlEditorDialog.LookListEditorPanel.TabControl.PageHolder",
          u"Framework.ControlEditorDialog.LayoutEditPanel", u"Framework.ControlEditorDialog.LookListEditorPanel",
          u"Framework.ControlEditorDialog.ClassEditPanel"},
         &LControl::Create<LScrollView>,
         u"LScrollView"},
        {{u"Framework.Dialog"}, &LControl::Create<LDialog>, u"LDialog"},
        {{u"Framework.Panel", u"Framework.ComboSlider.DropDownPanel", u"Framework.CenteredSliderBounds"},
         &LControl::Create<LPanel>,
         u"LPanel"},
        {{u"Framework.RadioButtonPanel"}, &LControl::Create<LRadioButtonPanel>, u"LRadioButtonPanel"},
        {{u"Framework.Graph"}, &LControl::Create<LGraph>, u"LGraph"},
        {{u"Framework.MultiStateButton"}, &LControl::Create<LMultiStateButton>, u"LMultiStateButton"},
        // The skin editor's panels.
        {{u"Framework.ControlEditorDialog.LayoutEditPanel.AppearancePanel",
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
         &LControl::Create<LPanel>,
         u"LPanel",
         false},
        // Four of the editor's panel names are registered a second time; the first registration
        // of a name stays.
        {{u"Framework.ControlEditorDialog.ColorizorEditorPanel.XYValuesPanel",
          u"Framework.NonClientListPanel.DockedPartSelectionPanel", u"Framework.TextDescriptorPanel",
          u"Framework.NonClientListPanel.HeaderPanel"},
         &LControl::Create<LPanel>,
         u"LPanel",
         false},
        // The skin editor's colour panels.
        {{u"Framework.ControlEditorDialog.ColorSelectorPanel"},
         &LControl::CreateBound<LColorizerColorSelectorPanel>,
         u"LColorizerColorSelectorPanel",
         false},
        {{u"Framework.ColorizorPanel"}, &LControl::CreateBound<LColorizerEditPanel>, u"LColorizerEditPanel", false},
        // The skin editor's layout panels.
        {{u"Framework.ControlEditorDialog.LayoutEditPanel.FontEditPanel"},
         &LControl::CreateBound<LFontSelectionPanel>,
         u"LFontSelectionPanel",
         false},
        {{u"Framework.ControlEditorDialog.LayoutEditPanel.PositionPanel"},
         &LSizeOrPositionPanel::CreatePositionPanel,
         u"LSizeOrPositionPanel",
         false},
        {{u"Framework.ControlEditorDialog.LayoutEditPanel.MinMaxSizeToControlPanel",
          u"Framework.ControlEditorDialog.LayoutEditPanel.SizeToControlPanel"},
         &LSizeOrPositionPanel::CreateSizePanel,
         u"LSizeOrPositionPanel",
         false},
        // The skin editor's small modal dialogs.
        {{u"Framework.Skinning.DialogAddEditSkin"},
         &LControl::CreateBound<LAddEditAppSkinDlg>,
         u"LAddEditAppSkinDlg",
         false},
        {{u"Framework.Skinning.DialogRenameSkin"}, &LControl::CreateBound<LRenameSkinDlg>, u"LRenameSkinDlg", false},
        {{u"Framework.Skinning.DialogAddEditChildControl"},
         &LControl::CreateBound<LAddEditControlDlg>,
         u"LAddEditControlDlg",
         false},
        {{u"Framework.Skinning.DialogAddEditStringTableEntry"},
         &LControl::CreateBound<LAddEditStringTableEntryDlg>,
         u"LAddEditStringTableEntryDlg",
         false},
        {{u"Framework.Skinning.DialogAddEditCreateParam"},
         &LControl::CreateBound<LAddEditCreateParamEntryDlg>,
         u"LAddEditCreateParamEntryDlg",
         false},
        // The skin editor's look list dialog.
        {{u"Framework.Skinning.DialogEditLookList"},
         &LControl::CreateBound<LEditLookListDlg>,
         u"LEditLookListDlg",
         false},
        // The skin editor's child, string-table and create-parameter panel.
        {{u"Framework.ControlEditorDialog.ChildViewPanel"},
         &LControlEditStringPropertyPanel::CreateChildViewPanel,
         u"LControlEditStringPropertyPanel",
         false},
        {{u"Framework.ControlEditorDialog.StringEditPanel"},
         &LControlEditStringPropertyPanel::CreateStringEditPanel,
         u"LControlEditStringPropertyPanel",
         false},
        {{u"Framework.ControlEditorDialog.CreateParamsEditPanel"},
         &LControlEditStringPropertyPanel::CreateCreateParamsEditPanel,
         u"LControlEditStringPropertyPanel",
         false},
        // The skin editor's part panels.
        {{u"Framework.PartPanel"}, &LControl::CreateBound<LPartEditPanel>, u"LPartEditPanel", false},
        {{u"Framework.NonClientListPanel"},
         &LControl::CreateBound<LNonClientListEditPanel>,
         u"LNonClientListEditPanel",
         false},
        // The skin editor's look panel.
        {{u"Framework.LookEditorPanel", u"Framework.ControlEditorDialog.LookEditorPanel"},
         &LControl::CreateBound<LLookEditPanel>,
         u"LLookEditPanel",
         false},
        // The application editor's panels.
        {{u"Framework.DiaplogAppSkinEditor.SkinsPanel"},
         &LControl::CreateBound<LAppSkinsPanel>,
         u"LAppSkinsPanel",
         false},
        {{u"Framework.AppChildrenPanel"}, &LControl::CreateBound<LAppChildrenPanel>, u"LAppChildrenPanel", false},
        // The control edit dialog.
        {{u"Framework.Skinning.ControlEditorDialog"},
         &LControl::CreateBound<LControlEditDlg>,
         u"LControlEditDlg",
         false},
        // The application editor.
        {{u"Framework.Skinning.DialogAppSkinEditor"}, &LControl::CreateBound<LAppEditDlg>, u"LAppEditDlg", false},
    };
    // Returned by reference to the one static table, so callers share it without a copy and
    // pointers to its rows stay valid until the program's statics are destroyed.
    return rows;
}
}
