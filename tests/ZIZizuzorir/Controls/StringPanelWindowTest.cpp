// The skin editor's child, string-table and create-parameter panel made from the shipped editor
// skin, each mode the root control of a window on the test's Xvfb: loaded, it looks as its
// reviewed reference image outside its texts; through XTest a right click on a child row shows
// the context menu with its go-to-child item, and the remove button, answered Yes, removes the
// row and selects the one below; an order cell's arrows step once per click, never repeating; a
// language's check box ignores clicks for a control's table and toggles for the application's.
#include "Platform/Gui/MessageBox.h"
#include "Platform/Gui/VirtualKeys.h"
#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/CreateParamTable.h"
#include "ZIZizuzorir/ControlBase/MenuDescriptor.h"
#include "ZIZizuzorir/Controls/AddEditStringTableEntryDlg.h"
#include "ZIZizuzorir/Controls/CheckedComboBox.h"
#include "ZIZizuzorir/Controls/CheckedListBox.h"
#include "ZIZizuzorir/Controls/ControlEditStringPropertyPanel.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/ListBoxItem.h"
#include "ZIZizuzorir/Controls/MultiColumnListBox.h"
#include "ZIZizuzorir/Controls/PopupMenu.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "ZIZizuzorir/Renderer/MainRenderer.h"
#include "tests/ZIZizuzorir/Controls/EditorSkinFixture.h"
#include "tests/ZIZizuzorir/Controls/StringPanelFixture.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/ControlInput.h"
#include "tests/support/Gui/Image.h"
#include "tests/support/Gui/ImageComparison.h"
#include "tests/support/Gui/ModalDriver.h"
#include "tests/support/Gui/TestWindow.h"

#include <algorithm>
#include <optional>

namespace StringPanelTests
{
using namespace EditorTests;
using namespace TestSupport::Gui;
using Panel = LControlEditStringPropertyPanel;

constexpr int kWidth = 420;
constexpr int kHeight = 230;

using EditorTests::Narrow;

class StringPanelsOnScreen : public EditorSkinFixture
{
protected:
    void TearDown() override
    {
        Platform::SetMessageBoxHook(nullptr);
        if (window)
            window->DestroyWindow();
        PumpMessages();
        SetMainRenderer(nullptr);
        input.reset();
        panel = nullptr;
        EditorSkinFixture::TearDown();
    }

    // The record as the root control of a window, clear of the application's main window.
    RCPtr<Panel> Show(const char16_t* record)
    {
        window = TestWindow::Create({500, 100, 500 + kWidth, 100 + kHeight}, u"string panel", WS_POPUP | WS_VISIBLE,
                                    nullptr);
        EXPECT_TRUE(window);
        if (!window)
            return nullptr;
        SetMainRenderer(window->GetRootWindow()->GetRenderer());
        RCPtr<LControl> top =
            app->factory->LControlFactory::CreateControl(StringW(record), window->GetRootWindow(), GetSkinEditorSkin());
        panel = RCPtr<Panel>(dynamic_cast<Panel*>(top.Get()));
        if (!panel)
            return nullptr;
        window->SetRootControl(top);
        input.emplace(window->m_hWnd, top, InputRoute::XTest);
        input->Step(50); // the window's redraw timer
        return panel;
    }

    // The path of the row showing the table's row in the column.
    std::string RowPath(const char* table, int32_t column, int32_t row)
    {
        RCPtr<LListBox> list = panel->GetPart<LMultiColumnListBox>(StringW(table))->GetColumn(column);
        RCPtr<LControl> control = list ? list->GetItemControl(row) : nullptr;
        return control ? std::string(table) + "/" + Narrow(list->GetName()) + "/" + Narrow(control->GetName())
                       : std::string();
    }

    // Text is never compared pixel by pixel: the inside of every shown control with text is
    // blanked (its frame kept).
    void BlankTexts(Image& image) const
    {
        RCPtrArray<LControl> controls;
        panel->GetDescendants(controls);
        for (uint32_t i = 0; i < controls.GetCount(); ++i)
        {
            const RCPtr<LControl>& control = *controls.GetAt(i);
            const bool hasText = !control->GetText().IsEmpty() || dynamic_cast<LListBoxItem*>(control.Get());
            if (!control->IsDisplayed(1) || !hasText)
                continue;
            const PointT<double> origin = control->GetWindowOrigin();
            const RectT<double>& rect = control->GetRect();
            LONG left = LONG(origin.x) + 1;
            // A language row's check box stays: its look tells checked from unchecked.
            if (auto* row = dynamic_cast<LCheckedListBoxItem*>(control.Get()))
                if (RCPtr<LButton> checkBox = row->GetCheckBox())
                    left = LONG(checkBox->GetWindowOrigin().x + checkBox->GetRect().width) + 1;
            image.Fill({left, LONG(origin.y) + 1, LONG(origin.x + rect.width) - 1, LONG(origin.y + rect.height) - 1},
                       0);
        }
    }

    void ExpectLooksAsItsReference(const char* name)
    {
        input->Step(50);
        Image shot = CaptureWindow(window->m_hWnd);
        Image reference = GoldenImage(
            TestSupport::SourcePath(std::string("tests/ZIZizuzorir/Controls/StringPanelScreens/") + name), shot);
        ASSERT_FALSE(reference.Pixels.empty());
        BlankTexts(shot);
        BlankTexts(reference);
        EXPECT_TRUE(ImagesEqual(shot, reference)) << name;
    }

    // A control's table under the factory's application, which offers English, French and
    // German; then, for `applicationSkin`, the same panel loaded with the application skin
    // "Standard" of a copy of that application offering English and German.
    void LoadLanguages(bool applicationSkin)
    {
        auto ids = [](std::initializer_list<uint32_t> list) {
            Array<uint32_t> languages;
            for (uint32_t id : list)
                languages.Add(id);
            return languages;
        };
        application = app->factory->GetApplicationDescriptor();
        ASSERT_EQ(application->SetLocales(ids({9, 12, 7}), 9), S_OK);
        LStringTable::Entry hello;
        hello.texts[9] = StringW(u"Hello");
        ASSERT_EQ(panel->SetStringTable(LStringTable::Create({{StringW(u"LABEL_HI"), hello}})), S_OK);
        if (applicationSkin)
        {
            application = LApplicationDescriptor::Clone(application);
            ASSERT_EQ(application->SetLocales(ids({9, 7}), 9), S_OK);
            ASSERT_EQ(panel->SetAppSkin(application, AppSkinName(StringW(u"Standard"), StringArrayT())), S_OK);
        }
        input->Step(50);
    }
    RCPtr<LCheckedComboBox> LanguageBox() const { return panel->GetPart<LCheckedComboBox>(u"checkedComboBoxLanguage"); }
    // The check marks shown, "English" for a checked English, "(French)" for an unchecked French.
    std::vector<std::string> Checks() const
    {
        std::vector<std::string> shown;
        RCPtr<LCheckedComboBox> box = LanguageBox();
        for (int32_t i = 0; i < box->GetListBox()->GetItemCount(); ++i)
        {
            const std::string name = Narrow(box->GetItem(i)->ToString());
            shown.push_back(box->GetCheckedListBox()->IsItemChecked(i) ? name : "(" + name + ")");
        }
        return shown;
    }
    // The centre of the check box of the control at the path, in the control's coordinates.
    PointT<int32_t> CheckBoxCentre(const std::string& path) const
    {
        RCPtr<LControl> checkBox = input->Find(path + "/checkBox");
        if (!checkBox)
            return {-1, -1};
        const RectT<double>& rect = checkBox->GetRect();
        return PointT<double>{rect.x + rect.width / 2, rect.y + rect.height / 2}.Round();
    }
    // The application's languages, sorted.
    std::vector<uint32_t> Locales() const
    {
        std::vector<uint32_t> ids;
        for (uint32_t id : application->GetLocales())
            ids.push_back(id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    TestWindow* window = nullptr; // the window object goes with its window
    RCPtr<LApplicationDescriptor> application;
    RCPtr<Panel> panel;
    std::optional<ControlInput> input;
};

TEST_F(StringPanelsOnScreen, TheChildListLooksAsItsReference)
{
    ASSERT_TRUE(Show(u"childViewPanel"));
    ASSERT_EQ(panel->SetControlDescriptor(FixtureControl(kThreeChildren)), S_OK);
    ExpectLooksAsItsReference("child-list.png");
}

TEST_F(StringPanelsOnScreen, TheStringTableLooksAsItsReference)
{
    ASSERT_TRUE(Show(u"stringEditPanel"));
    LStringTable::Entry hello, bye;
    hello.texts[9] = StringW(u"Hello");
    bye.texts[9] = StringW(u"Goodbye");
    ASSERT_EQ(
        panel->SetStringTable(LStringTable::Create({{StringW(u"LABEL_BYE"), bye}, {StringW(u"LABEL_HI"), hello}})),
        S_OK);
    ExpectLooksAsItsReference("string-table.png");
}

// A value of several lines stays on its id's row, its line feeds and tabs shown as the entry
// dialog takes them; an edit hands the dialog that text and stores the value unchanged.
TEST_F(StringPanelsOnScreen, AValueOfSeveralLinesKeepsToItsIdsRow)
{
    ASSERT_TRUE(Show(u"stringEditPanel"));
    LStringTable::Entry lines, tabbed, plain;
    lines.texts[9] = StringW(u"one\ntwo\nthree");
    tabbed.texts[9] = StringW(u"a\tb");
    plain.texts[9] = StringW(u"plain");
    RCPtr<LStringTable> table = LStringTable::Create(
        {{StringW(u"LABEL_A"), lines}, {StringW(u"LABEL_B"), tabbed}, {StringW(u"LABEL_C"), plain}});
    ASSERT_EQ(panel->SetStringTable(table), S_OK);
    input->Step(50);
    const char kTable[] = "listBox2ColumnSortableStringTable";
    RCPtr<LMultiColumnListBox> list = panel->GetPart<LMultiColumnListBox>(StringW(kTable));
    const std::vector<std::string> shown = {"one\\ntwo\\nthree", "a\\tb", "plain"};
    for (int32_t row = 0; row < 3; ++row)
    {
        SCOPED_TRACE(row);
        RCPtr<LControl> id = input->Find(RowPath(kTable, 0, row));
        RCPtr<LControl> value = input->Find(RowPath(kTable, 1, row));
        ASSERT_TRUE(id && value);
        EXPECT_EQ(value->GetWindowOrigin().y, id->GetWindowOrigin().y);
        EXPECT_EQ(value->GetRect().height, id->GetRect().height);
        EXPECT_EQ(Narrow(list->GetItemText(1, row)), shown[size_t(row)]);
    }

    ModalDriver driver;
    std::string handed;
    driver
        .Then([&handed](const RCPtr<LDialog>& shown) {
            RCPtr<LTextBox> value = shown->GetPart<LTextBox>(StringW(u"textBoxStringTableEntryValue"));
            handed = value ? Narrow(value->GetText()) : "<no value box>";
            return bool(value);
        })
        .EndWith(1)
        .Start();
    ASSERT_EQ(list->SetSelection(0, 0, true), 0);
    panel->GetPart<LButton>(StringW(u"buttonEditStringTableEntry"))
        ->Distribute(LNotification::Create(u"NID_LEFT_CLICK", nullptr));
    EXPECT_EQ(driver.StepsRun(), 2u);
    EXPECT_EQ(handed, "one\\ntwo\\nthree");
    LStringTable::Entry stored;
    ASSERT_TRUE(table->GetEntry(u"LABEL_A", stored));
    EXPECT_EQ(Narrow(stored.texts[9]), "one\ntwo\nthree");
}

// An edit of a value's help alone stores the value as it was, whatever backslashes, line feeds
// and tabs it holds: the row and the dialog show it in a form that reads back as exactly it.
TEST_F(StringPanelsOnScreen, AnEditOfTheHelpAloneKeepsTheValueExactly)
{
    ASSERT_TRUE(Show(u"stringEditPanel"));
    const char16_t* values[] = {u"C:\\temp\\new", u"one\ntwo", u"a\\tb\tc", u"ends in \\", u"\\\\n"};
    LStringTable::Entries entries;
    for (size_t i = 0; i < std::size(values); ++i)
    {
        LStringTable::Entry entry;
        entry.texts[9] = StringW(values[i]);
        entries[StringW::Format(u"LABEL_%u", uint32_t(i))] = entry;
    }
    RCPtr<LStringTable> table = LStringTable::Create(entries);
    ASSERT_EQ(panel->SetStringTable(table), S_OK);
    input->Step(50);
    RCPtr<LMultiColumnListBox> list = panel->GetPart<LMultiColumnListBox>(u"listBox2ColumnSortableStringTable");
    for (size_t i = 0; i < std::size(values); ++i)
    {
        const StringW id = StringW::Format(u"LABEL_%u", uint32_t(i));
        SCOPED_TRACE(Narrow(id));
        const int32_t row = list->FindString(id, 0, true);
        ASSERT_GE(row, 0);
        EXPECT_EQ(Narrow(list->GetItemText(1, row)), Narrow(ShownEntryValue(StringW(values[i]))));
        ModalDriver driver;
        driver
            .Then([](const RCPtr<LDialog>& shown) {
                RCPtr<LTextBox> help = shown->GetPart<LTextBox>(StringW(u"textBoxStringTableEntryHelp"));
                return help && help->SetText(StringW(u"edited help")) >= 0;
            })
            .EndWith(1)
            .Start();
        ASSERT_GE(list->SetSelection(row, row, true), 0);
        panel->GetPart<LButton>(StringW(u"buttonEditStringTableEntry"))
            ->Distribute(LNotification::Create(u"NID_LEFT_CLICK", nullptr));
        EXPECT_EQ(driver.StepsRun(), 2u);
        LStringTable::Entry stored;
        ASSERT_TRUE(table->GetEntry(id.GetString(), stored));
        EXPECT_EQ(Narrow(stored.texts[9]), Narrow(StringW(values[i])));
        EXPECT_EQ(Narrow(stored.help), "edited help");
    }
}

TEST_F(StringPanelsOnScreen, TheCreateParametersLookAsTheirReference)
{
    ASSERT_TRUE(Show(u"createParamsEditPanel"));
    ASSERT_EQ(panel->SetCreateParamTable(
                  LCreateParamTable::Create({{StringW(u"RANGE_MAX"), {StringW(u"10"), StringW(u"Integer")}},
                                             {StringW(u"NOT_FOCUSABLE"), {StringW(u"True"), StringW(u"Boolean")}}})),
              S_OK);
    ExpectLooksAsItsReference("create-parameters.png");
}

TEST_F(StringPanelsOnScreen, ARightClickOnAChildRowSelectsItAndShowsTheGoToChildMenu)
{
    ASSERT_TRUE(Show(u"childViewPanel"));
    ASSERT_EQ(panel->SetControlDescriptor(FixtureControl(kThreeChildren)), S_OK);
    input->Step(50);
    const std::string row = RowPath("childViewMultiColumnListBox", 1, 2);
    ASSERT_FALSE(row.empty());
    ASSERT_TRUE(input->Click(row, 4)); // the right button
    app->ProcessIdle(true);
    RCPtr<LMultiColumnListBox> list = panel->GetPart<LMultiColumnListBox>(u"childViewMultiColumnListBox");
    EXPECT_EQ(list->GetSelectedRow(), 2);
    RCPtr<LPopupMenu> popup = panel->GetPart<LPopupMenu>(u"contextMenu");
    ASSERT_TRUE(popup) << "a popup menu made under the panel";
    EXPECT_TRUE(popup->IsDisplayed(1));
    const RCPtr<LMenuDescriptor>& menu = popup->GetMenuDescriptor();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->GetItemCount(), 1u);
    EXPECT_EQ(Narrow(menu->GetItem(0)->commandId), "NID_MENU_GOTO_CHILD");
    EXPECT_EQ(Narrow(menu->GetItem(0)->label), "Go to Child");
    EXPECT_EQ(Narrow(popup->GetDescriptor()->GetIdentifier()->ToString()),
              Narrow(app->factory->GetControlDescriptor(u"contextMenu")->GetIdentifier()->ToString()))
        << "the application skin's context menu";
}

TEST_F(StringPanelsOnScreen, TheRemoveButtonAnsweredYesRemovesTheRowAndSelectsTheOneBelow)
{
    ASSERT_TRUE(Show(u"childViewPanel"));
    RCPtr<LControlDescriptor> control = FixtureControl(kThreeChildren);
    ASSERT_EQ(panel->SetControlDescriptor(control), S_OK);
    input->Step(50);
    ASSERT_TRUE(input->Click(RowPath("childViewMultiColumnListBox", 0, 1)));
    RCPtr<LMultiColumnListBox> list = panel->GetPart<LMultiColumnListBox>(u"childViewMultiColumnListBox");
    ASSERT_EQ(list->GetSelectedRow(), 1);
    std::vector<std::string> asked;
    Platform::SetMessageBoxHook([&](const Platform::MessageBoxRequest& request) {
        asked.push_back(Narrow(StringW(request.Text.c_str())));
        return 6;
    });
    ASSERT_TRUE(input->Click("buttonRemoveChild"));
    EXPECT_EQ(asked, std::vector<std::string>{"Are you sure you want to remove Control: labelB"});
    ASSERT_EQ(list->GetRowCount(), 2);
    EXPECT_EQ(Narrow(list->GetItemText(1, 0)), "buttonA");
    EXPECT_EQ(Narrow(list->GetItemText(1, 1)), "buttonC");
    EXPECT_EQ(list->GetSelectedRow(), 1);
}

// The order editors' arrows do not repeat: each click steps the child's order once, and an arrow
// held for a second adds nothing until it is let go.
TEST_F(StringPanelsOnScreen, AnOrderArrowStepsOncePerClickAndNeverWhileHeld)
{
    ASSERT_TRUE(Show(u"childViewPanel"));
    RCPtr<LControlDescriptor> control = FixtureControl(kThreeChildren);
    ASSERT_EQ(panel->SetControlDescriptor(control), S_OK);
    input->Step(50);
    auto zOrderOfButtonA = [&] {
        const RCPtr<LSkinDescriptor>& skin = control->GetSkinDescriptor();
        const int32_t index = skin->FindSubControlIndex(StringW(u"buttonA"));
        return index < 0 ? -1000 : (*skin->GetSubControls()->GetAt(uint32_t(index)))->mLayout->mZOrder;
    };
    const std::string cell = RowPath("childViewMultiColumnListBox", 2, 0); // buttonA's z order, 3
    ASSERT_FALSE(cell.empty());
    ASSERT_TRUE(input->Click(cell)); // the focused row shows its editor
    input->Step(50);
    const std::string up = cell + "/editable/buttonUp";
    ASSERT_TRUE(input->Click(up));
    EXPECT_EQ(zOrderOfButtonA(), 4);
    ASSERT_TRUE(input->Press(up));
    for (int step = 0; step < 100; ++step)
    {
        input->Step(10);
        app->ProcessIdle(true);
    }
    EXPECT_EQ(zOrderOfButtonA(), 4) << "held, the arrow does not repeat";
    ASSERT_TRUE(input->Release(up));
    EXPECT_EQ(zOrderOfButtonA(), 5);
    // The lower arrow reaches below the row, which clips it: pressed at its top.
    ASSERT_TRUE(input->Click(cell + "/editable/buttonDown", 1, {9, 3}));
    EXPECT_EQ(zOrderOfButtonA(), 4);
    // The Up key in the editor clicks the upper arrow once.
    ASSERT_TRUE(input->Key(VK_UP, true));
    ASSERT_TRUE(input->Key(VK_UP, false));
    for (int step = 0; step < 50; ++step)
    {
        input->Step(10);
        app->ProcessIdle(true);
    }
    EXPECT_EQ(zOrderOfButtonA(), 5);
}

struct LanguageClickCase
{
    const char* what;
    bool applicationSkin;
    std::vector<std::string> checksAfter;
    std::vector<uint32_t> localesAfter;
};

const LanguageClickCase kLanguageClickCases[] = {
    {"a control's table", false, {"English", "French", "German"}, {7, 9, 12}},
    {"the application's", true, {"English", "(French)", "(German)"}, {9}},
};

// The user opens the language box and clicks German's check box; the box's own check box only
// shows the chosen language's state.
TEST_F(StringPanelsOnScreen, ALanguagesCheckBoxIgnoresClicksForAControlsTableAndTogglesForTheApplications)
{
    for (const LanguageClickCase& c : kLanguageClickCases)
    {
        SCOPED_TRACE(c.what);
        if (window)
            window->DestroyWindow();
        ASSERT_TRUE(Show(u"stringEditPanel"));
        LoadLanguages(c.applicationSkin);
        RCPtr<LCheckedComboBox> box = LanguageBox();
        // Pressed where a check box shows, the one that only shows lets the click through to
        // what lies under it.
        ASSERT_TRUE(input->Click("checkedComboBoxLanguage", 1, CheckBoxCentre("checkedComboBoxLanguage")));
        EXPECT_TRUE(box->GetCheckedListBox()->IsItemChecked(0)) << "the box's own check box only shows";
        input->Step(50);
        ASSERT_TRUE(box->IsDropDownOpen()) << "the click opened the box";
        const std::string german = "checkedComboBoxLanguage/listBox/ItemControl3";
        ASSERT_TRUE(input->Click(german, 1, CheckBoxCentre(german)));
        EXPECT_EQ(Checks(), c.checksAfter);
        EXPECT_EQ(Locales(), c.localesAfter);
    }
}

// The drop-down open over the application's languages: checked and unchecked ones told apart.
TEST_F(StringPanelsOnScreen, TheOpenLanguageBoxLooksAsItsReference)
{
    ASSERT_TRUE(Show(u"stringEditPanel"));
    LoadLanguages(/*applicationSkin*/ true);
    ASSERT_TRUE(input->Click("checkedComboBoxLanguage"));
    ASSERT_TRUE(LanguageBox()->IsDropDownOpen());
    ExpectLooksAsItsReference("string-table-languages.png");
}
}
