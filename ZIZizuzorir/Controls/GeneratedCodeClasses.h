#pragma once
// The control classes generated code names by their own names, each with its handle
// "<name>RCPtr" (GeneratedCodeSupport.h brings them into the global namespace), as one list: the
// generator keeps the application's classes off these names, which are taken.
#define VX_GENERATED_CODE_CLASSES(X)                                                                                   \
    X(Control)                                                                                                         \
    X(Button)                                                                                                          \
    X(ListBox)                                                                                                         \
    X(ListBoxItem)                                                                                                     \
    X(CheckedListBox)                                                                                                  \
    X(CheckedListBoxItem)                                                                                              \
    X(MultiColumnListBox)                                                                                              \
    X(Scrollbar)                                                                                                       \
    X(Panel)                                                                                                           \
    X(ComboBox)                                                                                                        \
    X(ComboView)                                                                                                       \
    X(CheckedComboBox)                                                                                                 \
    X(ComboSlider)                                                                                                     \
    X(Slider)                                                                                                          \
    X(CenteredSlider)                                                                                                  \
    X(Knob)                                                                                                            \
    X(TabControl)                                                                                                      \
    X(Label)                                                                                                           \
    X(TextBox)                                                                                                         \
    X(NumericUpDown)                                                                                                   \
    X(ToolTip)                                                                                                         \
    X(PopupMenu)                                                                                                       \
    X(MenuListBoxItem)                                                                                                 \
    X(ComboMenu)                                                                                                       \
    X(MainMenu)                                                                                                        \
    X(FileDropper)                                                                                                     \
    X(StatusBar)                                                                                                       \
    X(SplitterH)                                                                                                       \
    X(SplitterV)                                                                                                       \
    X(LevelMeter)                                                                                                      \
    X(ProgressBar)                                                                                                     \
    X(TreeView)                                                                                                        \
    X(TreeViewItem)                                                                                                    \
    X(Dropper)                                                                                                         \
    X(ScrollView)                                                                                                      \
    X(Dialog)                                                                                                          \
    X(RadioButtonPanel)                                                                                                \
    X(Graph)                                                                                                           \
    X(MultiStateButton)
