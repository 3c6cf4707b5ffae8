// The application editor made from the shipped editor skin on the control edit dialog's small
// application (skins "Main" and "Alt", each with the child "mainControl", which fills the main
// window): opening, the title and its change mark, the name, skins and fonts, the Go To Child
// submenu, the export into the test's skin source folder and its failures, closing, and the
// control edit dialogs it opens.
#include "Platform/Gui/Activation.h"
#include "Platform/Gui/GuiTestHooks.h"
#include "Platform/Gui/MessageBox.h"
#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/FontDescriptor.h"
#include "ZIZizuzorir/ControlBase/JsonSkinWriter.h"
#include "ZIZizuzorir/ControlBase/MenuDescriptor.h"
#include "ZIZizuzorir/Controls/AddEditControlDlg.h"
#include "ZIZizuzorir/Controls/AppChildrenPanel.h"
#include "ZIZizuzorir/Controls/AppEditDlg.h"
#include "ZIZizuzorir/Controls/AppSkinsPanel.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/CheckedComboBox.h"
#include "ZIZizuzorir/Controls/ChildSkin.h"
#include "ZIZizuzorir/Controls/ComboMenu.h"
#include "ZIZizuzorir/Controls/ControlEditStringPropertyPanel.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "ZIZizuzorir/Controls/FontSelectionPanel.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/MainMenu.h"
#include "ZIZizuzorir/Controls/MultiColumnListBox.h"
#include "ZIZizuzorir/Controls/NumericUpDown.h"
#include "ZIZizuzorir/Controls/PopupMenu.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"
#include "tests/support/DiskFaults.h"
#include "tests/support/FolderContents.h"
#include "tests/support/LinkedFolder.h"
#include "tests/ZIZizuzorir/Controls/AppEditorPanelFixture.h"
#include "tests/ZIZizuzorir/Controls/ControlEditFixture.h"
#include "tests/ZIZizuzorir/Controls/EditorSkinChecks.h"
#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/Application/WindowOSServices.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/ControlInput.h"
#include "tests/support/Gui/ModalDriver.h"
#include "tests/support/Gui/MessagePump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>

namespace EditorTests
{
namespace
{
namespace fs = std::filesystem;
using TestSupport::Gui::AdvanceClock;
using TestSupport::Gui::PumpMessages;
using Json = EditorSkinChecks::Json;
using ScrollingTests::NotificationCounter;

class AppEditor : public ControlEditDialogs
{
protected:
    void SetUp() override
    {
        ControlEditDialogs::SetUp();
        if (HasFatalFailure())
            return;
        // The application's current skin is the factory's, as in the program.
        app->factory->currentSkinIndex.reset();
        fs::copy(ShippedSkinFolder() / "SharedComponents/SkeletonTemplates",
                 skinFolder / "SharedComponents/SkeletonTemplates", fs::copy_options::recursive);
        exported = NotificationCounter::Listen(GetApplicationNotificationCenter(), u"NID_APP_EDITS_EXPORTED");
    }
    void TearDown() override
    {
        if (exported)
            exported->UnregisterAll();
        editor = nullptr;
        ControlEditDialogs::TearDown();
    }

    // Opens the editor and takes its parts.
    void Open()
    {
        editor = LAppEditDlg::OpenAppEditor();
        ASSERT_TRUE(editor);
        nameBox = PartAt<LTextBox>(editor, "panelAppName/textBox");
        skins = PartAt<LAppSkinsPanel>(editor, "panelSkinAndFont/panelSkins");
        font = PartAt<LFontSelectionPanel>(editor, "panelSkinAndFont/panelFont");
        children = PartAt<LAppChildrenPanel>(editor, "panelAppChildren");
        ASSERT_TRUE(nameBox && skins && font && children);
    }
    std::string Title() const { return Narrow(editor->GetTitle()); }
    // A new top-level control of the first skin, as the children panel adds one.
    void AddChild(const char16_t* className, const char16_t* controlName)
    {
        RCPtr<LControlDescriptor> child =
            LControlDescriptor::CreateInAppSkin(StringW(className), StringW(controlName), *Skin(0));
        child->SetSkinDescriptor(MakeChildSkin(StringW(className), StringW(controlName), StringW()));
        child->mLayout = new LLayoutDescriptor;
        Skin(0)->GetControlDescriptors().Add(child);
    }
    LApplicationDescriptor& Edited() const { return *editor->GetEditedDescription(); }
    RCPtr<LAppSkin> Skin(uint32_t index) const { return *Edited().GetSkins().GetAt(index); }
    // The name as typed and confirmed in the name box.
    void TypeName(const char16_t* name)
    {
        nameBox->ReplaceText(StringW(name), true);
        nameBox->Validate();
    }
    // The skins panel's row of the skin selected, as the author's click selects it.
    void SelectSkin(int32_t row)
    {
        PartAt<LMultiColumnListBox>(skins, "multiColumnListBox")->SetSelection(row, -1, true);
    }
    // The font panel showing a font of that size, reported as the author's edit.
    void EditFontSize(float size)
    {
        RCPtr<LFontDescriptor> edited = LFontDescriptor::Create();
        edited->mSize = size;
        font->SetFontDescriptor(edited, LFontDescriptor::Create(), nullptr, false);
        font->Distribute(LNotification::Create(u"NID_VALUE_CHANGE", nullptr));
    }
    RCPtr<LMenuItemDescriptor> GotoChildHolder() const
    {
        RCPtr<LMenuDescriptor> menu = PartAt<LMainMenu>(editor, "mainMenu")->GetMenuDescriptor(1);
        return menu ? menu->GetItem(1) : nullptr;
    }
    bool CommandEnabled(const char16_t* command)
    {
        MenuItemState state;
        state.enabled = false;
        editor->GetMenuCommandState(nullptr, 0, StringW(command), state);
        return state.enabled;
    }
    // The editor stays open, and its one message box tells the author why.
    void ExpectClosingRefused()
    {
        MessageBoxAnswers ok(IDOK);
        EXPECT_FALSE(editor->CloseEditor());
        EXPECT_EQ(LAppEditDlg::GetOpenEditor(), editor);
        ASSERT_EQ(ok.asked.size(), 1u);
        EXPECT_EQ(ok.asked[0].second, "Edits Not Exported");
        EXPECT_NE(ok.asked[0].first.find("Export them first (File > Export)"), std::string::npos) << ok.asked[0].first;
    }
    fs::path Generated(const char* name) const { return skinFolder / "GeneratedCode" / name; }
    // The user's "CurrentSkinIndex", which every skin switch writes; -100 when none is.
    int32_t SavedSkinIndex()
    {
        int32_t value = -100;
        app->GetSettings()->GetInt(app->GetSettingsFile(1), u"CurrentSkinIndex", -100, value);
        return value;
    }

    RCPtr<LAppEditDlg> editor;
    RCPtr<LTextBox> nameBox;
    RCPtr<LAppSkinsPanel> skins;
    RCPtr<LFontSelectionPanel> font;
    RCPtr<LAppChildrenPanel> children;
    RCPtr<NotificationCounter> exported;
};

TEST_F(AppEditor, OpensOnceInAWindowOfItsOwnOnACopyShowingTheCurrentSkin)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_TRUE(editor->GetControlWindow());
    EXPECT_EQ(LAppEditDlg::GetOpenEditor(), editor);
    EXPECT_EQ(Title(), "Edit Application: Control Edit Fixture");
    EXPECT_NE(editor->GetEditedDescription(), app->factory->GetApplicationDescriptor()) << "a copy";
    EXPECT_EQ(Narrow(nameBox->GetText()), "Control Edit Fixture");
    EXPECT_TRUE(editor->IsCurrentSkinSelected());
    EXPECT_EQ(Narrow(skins->GetSelectedSkinName().GetFullName()), "Main");
    EXPECT_EQ(children->GetAppSkin(), Skin(0));
    EXPECT_EQ(Narrow(PartAt<LButton>(font, "buttonOverrideFontName")->GetText()), "Font")
        << "the font panel, inside its own panel, names its buttons after the application's font";

    const RCPtr<LApplicationDescriptor> copy = editor->GetEditedDescription();
    TypeName(u"Renamed");
    RCPtr<LAppEditDlg> again = LAppEditDlg::OpenAppEditor();
    EXPECT_EQ(again, editor);
    EXPECT_EQ(editor->GetEditedDescription(), copy) << "no new copy";
    EXPECT_EQ(Title(), "Edit Application: Renamed(*)") << "no new snapshot";
}

TEST_F(AppEditor, ANewNameIsHandedToTheFactoryAndMarkedAndAnEmptyOneIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    TypeName(u"");
    EXPECT_EQ(Narrow(nameBox->GetText()), "Control Edit Fixture");
    EXPECT_EQ(Narrow(Edited().GetName()), "Control Edit Fixture");
    EXPECT_NE(app->factory->GetApplicationDescriptor(), editor->GetEditedDescription()) << "nothing handed over";
    EXPECT_EQ(Title(), "Edit Application: Control Edit Fixture");

    TypeName(u"Renamed");
    EXPECT_EQ(app->factory->GetApplicationDescriptor(), editor->GetEditedDescription());
    EXPECT_EQ(Narrow(app->factory->GetApplicationDescriptor()->GetName()), "Renamed");
    EXPECT_EQ(Title(), "Edit Application: Renamed(*)");
}

// The snapshot shares the skins: a change inside one must count all the same, or closing and
// exit would throw it away.
TEST_F(AppEditor, AFontChangeOfOneSkinIsAChange)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    EditFontSize(20);
    ASSERT_TRUE(Skin(0)->GetFont());
    EXPECT_EQ(Skin(0)->GetFont()->mSize, 20.0f);
    EXPECT_EQ(Title(), "Edit Application: Control Edit Fixture(*)");
    EXPECT_TRUE(editor->IsChanged());
    ExpectClosingRefused();
}

TEST_F(AppEditor, AddingOrRemovingASkinIsAChange)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Edited().GetSkins().Add(LAppSkin::Clone(Skin(1)));
    editor->UpdateTitle();
    EXPECT_EQ(Title(), "Edit Application: Control Edit Fixture(*)");
    RCPtr<LAppSkin> added;
    Edited().GetSkins().RemoveItem(Edited().GetSkins().GetCount() - 1, added);
    editor->UpdateTitle();
    EXPECT_EQ(Title(), "Edit Application: Control Edit Fixture");

    MessageBoxAnswers yes(IDYES);
    ASSERT_EQ(skins->RemoveSkinAt(1), S_OK);
    EXPECT_EQ(Edited().GetSkins().GetCount(), 2u);
    EXPECT_EQ(Title(), "Edit Application: Control Edit Fixture(*)");
}

// Only while the current skin is selected do changes switch the running windows (and write the
// user's skin index); another skin's change stays in the description.
TEST_F(AppEditor, OnlyAChangeOfTheCurrentSkinIsAppliedToTheRunningWindows)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    SelectSkin(1);
    EXPECT_FALSE(editor->IsCurrentSkinSelected());
    EditFontSize(14);
    EXPECT_EQ(Skin(1)->GetFont()->mSize, 14.0f);
    EXPECT_EQ(SavedSkinIndex(), -100) << "no skin switched";

    SelectSkin(0);
    EXPECT_TRUE(editor->IsCurrentSkinSelected());
    EditFontSize(16);
    EXPECT_EQ(SavedSkinIndex(), 0) << "the current skin applied again";
}

// After an add or an edit (each clicked with a skin other than the current one selected) the
// skins list selects the current skin again: the pages show and edit that skin, not the one
// selected before, and Go To Child opens the current skin's live child.
TEST_F(AppEditor, AfterAnAddOrAnEditThePagesShowTheSkinTheListSelects)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    HWND window = LRootWindow::Of(*editor)->GetWindowServices()->GetNativeHandle();
    PlaceClient(window, 300, 10, 852, 486);
    PumpMessages();
    TestSupport::Gui::ControlInput posted(window, editor, TestSupport::Gui::InputRoute::Posted);
    RCPtr<LFontDescriptor> large = LFontDescriptor::Create();
    large->mSize = 15;
    Skin(1)->SetFont(large);
    const std::pair<const char*, const char*> runs[] = {{"buttonAddSkin", "Copy"}, {"buttonEditSkin", "Night"}};
    for (const auto& [button, name] : runs)
    {
        SCOPED_TRACE(button);
        SelectSkin(1);
        ASSERT_EQ(children->GetAppSkin(), Skin(1));
        TestSupport::Gui::ModalDriver driver;
        driver.SetText("textBoxSkinName", name).SetText("textBoxSkinSuffixes", "").Click("buttonOK");
        const std::string path = std::string("panelSkinAndFont/panelSkins/") + button;
        // The dialog before gave the activation back to the main window; the author's click on
        // the editor activates it first.
        ::SetActiveWindow(window);
        PumpMessages();
        ASSERT_TRUE(posted.Press(path));
        driver.Start();
        ASSERT_TRUE(posted.Release(path));
        EXPECT_EQ(Lines(driver.Failures()), "");

        ASSERT_EQ(skins->GetSelectedSkin(), Skin(0)) << "the current skin selected again";
        EXPECT_EQ(children->GetAppSkin(), Skin(0));
        RCPtr<LFontDescriptor> shown;
        bool inherits = false;
        ASSERT_EQ(font->GetFontDescriptor(shown, inherits), S_OK);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->mSize, Skin(0)->GetFont()->mSize) << "the current skin's font";
        EXPECT_TRUE(editor->IsCurrentSkinSelected());
        RCPtr<LControlEditDlg> child = editor->OpenChildEditor(u"mainControl", false);
        ASSERT_TRUE(child);
        EXPECT_EQ(child->GetEditedControl(), mainControl) << "the current skin's live child";
        Destroy(child);
    }
    EXPECT_EQ(Narrow(Skin(1)->GetName().GetFullName()), "Night");
    EXPECT_EQ(Edited().GetSkins().GetCount(), 4u);
    EXPECT_EQ(Skin(1)->GetFont()->mSize, 15.0f);
}

// A skin without a font shows an empty one: the panel must not keep the previous skin's for the
// next edit to write into this skin.
TEST_F(AppEditor, ASkinWithoutAFontShowsAnEmptyFont)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Skin(1)->SetFont(nullptr);
    SelectSkin(1);
    RCPtr<LFontDescriptor> shown;
    bool inherits = true;
    ASSERT_EQ(font->GetFontDescriptor(shown, inherits), S_OK);
    EXPECT_TRUE(!shown || (shown->mFamily.IsEmpty() && shown->mSize <= 0)) << "nothing of skin Main's font";
}

TEST_F(AppEditor, TheGotoChildSubmenuListsTheSelectedSkinsChildren)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    RCPtr<LMenuItemDescriptor> holder = GotoChildHolder();
    ASSERT_TRUE(holder);
    ASSERT_EQ(holder->GetItemCount(), 1u);
    EXPECT_EQ(Narrow(holder->GetItem(0)->label), "mainControl");
    EXPECT_EQ(Narrow(holder->GetItem(0)->commandId), "NID_MENU_GOTO_CHILD");
    EXPECT_TRUE(holder->commandId.IsEmpty()) << "the holder itself does nothing";
    EXPECT_TRUE(holder->enabled);
    EXPECT_TRUE(CommandEnabled(u"NID_MENU_GOTO_CHILD"));
    EXPECT_TRUE(CommandEnabled(u"NID_MENU_GOTO_STRING_TABLE_EDITOR"));
    // Its item opens the child's control edit dialog.
    editor->GetControlWindow()->GetDistributor()->Distribute(
        LNotification::Create(u"NID_MENU_GOTO_CHILD", LMenuActivationParam::Create(holder, 0)));
    ASSERT_EQ(LControlEditDlg::GetOpenDialogs().GetCount(), 1u);
    EXPECT_EQ((*LControlEditDlg::GetOpenDialogs().GetAt(0))->GetEditedControl(), mainControl);

    RCPtr<LControlDescriptor> removed;
    Skin(1)->GetControlDescriptors().RemoveItem(0, removed);
    SelectSkin(1);
    holder = GotoChildHolder();
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->GetItemCount(), 0u);
    EXPECT_FALSE(holder->enabled);
    EXPECT_FALSE(CommandEnabled(u"NID_MENU_GOTO_CHILD"));
    EXPECT_TRUE(CommandEnabled(u"NID_MENU_GOTO_STRING_TABLE_EDITOR")) << "always";
}

TEST_F(AppEditor, TheStringTableEditorCommandChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    RCPtr<LMenuDescriptor> menu = PartAt<LMainMenu>(editor, "mainMenu")->GetMenuDescriptor(1);
    ASSERT_TRUE(menu && menu->GetItem(0));
    ASSERT_EQ(Narrow(menu->GetItem(0)->commandId), "NID_MENU_GOTO_STRING_TABLE_EDITOR");
    editor->GetControlWindow()->GetDistributor()->Distribute(
        LNotification::Create(u"NID_MENU_GOTO_STRING_TABLE_EDITOR", LMenuActivationParam::Create(menu, 0)));
    EXPECT_EQ(LControlEditDlg::GetOpenDialogs().GetCount(), 0u);
    EXPECT_EQ(Title(), "Edit Application: Control Edit Fixture");
}

TEST_F(AppEditor, ExportWritesTheFilesClearsTheMarkAndAnnounces)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    EditFontSize(12);
    ASSERT_EQ(LAppEditDlg::ExportAppEdits(), S_OK);
    EXPECT_EQ(Title(), "Edit Application: Control Edit Fixture");
    for (const char* file : {"StringTables.h", "ControlClassRegistrations.h", "AppControls_pch.h"})
        EXPECT_TRUE(fs::is_regular_file(Generated(file))) << file;
    EXPECT_TRUE(fs::is_regular_file(skinFolder / "AppSkins/Application.classes"));
    Deliver();
    EXPECT_EQ(exported->count, 1);
    EXPECT_TRUE(editor->CloseEditor()) << "nothing left to lose";
    EXPECT_FALSE(LAppEditDlg::GetOpenEditor());

    // Opened again: a new editor; an export without a change leaves the rewritten-on-change
    // files as they are.
    ASSERT_NO_FATAL_FAILURE(Open());
    const auto header = fs::last_write_time(Generated("ControlClassRegistrations.h"));
    const auto pch = fs::last_write_time(Generated("AppControls_pch.h"));
    fs::last_write_time(Generated("ControlClassRegistrations.h"), header - std::chrono::hours(1));
    fs::last_write_time(Generated("AppControls_pch.h"), pch - std::chrono::hours(1));
    ASSERT_EQ(LAppEditDlg::ExportAppEdits(), S_OK);
    EXPECT_EQ(fs::last_write_time(Generated("ControlClassRegistrations.h")), header - std::chrono::hours(1));
    EXPECT_EQ(fs::last_write_time(Generated("AppControls_pch.h")), pch - std::chrono::hours(1));
}

struct ExportFault
{
    const char* what;
    std::function<void(const fs::path& root)> obstruct;
    const char* step; // the error box names it
    bool generated;   // a class list is there afterwards: only one the obstacle planted
};
void PrintTo(const ExportFault& fault, std::ostream* out)
{
    *out << fault.what;
}

class AppEditorExportFault : public AppEditor, public testing::WithParamInterface<ExportFault>
{};

// A failed export must say so and keep every mark, or closing and exit would lose the edits.
TEST_P(AppEditorExportFault, IsShownAndKeepsTheMarks)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    EditFontSize(12);
    GetParam().obstruct(skinFolder);
    {
        MessageBoxAnswers ok(IDOK);
        EXPECT_LT(LAppEditDlg::ExportAppEdits(), 0);
        ASSERT_EQ(ok.asked.size(), 1u);
        EXPECT_EQ(ok.asked[0].second, "Export Failed");
        EXPECT_NE(ok.asked[0].first.find(GetParam().step), std::string::npos) << ok.asked[0].first;
    }
    EXPECT_EQ(Title(), "Edit Application: Control Edit Fixture(*)");
    EXPECT_EQ(fs::exists(skinFolder / "AppSkins/Application.classes"), GetParam().generated)
        << "no generator step after a failed save";
    EXPECT_FALSE(fs::exists(Generated("AppControls_pch.h")));
    Deliver();
    EXPECT_EQ(exported->count, 0);
    ExpectClosingRefused();
}

const ExportFault kExportFaults[] = {
    {"the string-id header's place taken by a folder",
     [](const fs::path& root) { fs::create_directories(root / "GeneratedCode/StringTables.h"); }, "writing the files",
     false},
    {"a class list that is no JSON",
     [](const fs::path& root) { std::ofstream(root / "AppSkins/Application.classes") << "{ \"classes\": ["; },
     "checking the generated code", true},
};
INSTANTIATE_TEST_SUITE_P(Faults, AppEditorExportFault, testing::ValuesIn(kExportFaults));

// Every file an export writes (the skin files, the string-id header, the class list, the
// registrations, the skeletons and their include header) made to fail in turn, the n-th written
// failing until an export gets through: each failed export names that file below the skin folder
// and why, and leaves every file of the folder as it was.
TEST_F(AppEditor, AnyFileOfAnExportFailingToBeWrittenLeavesTheFolderAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    EditFontSize(12);
    AddChild(u"My.Panel", u"mine");
    const std::map<std::string, std::string> before = TestSupport::FolderContents(skinFolder);
    std::set<std::string> failed;
    for (size_t failing = 0;; ++failing)
    {
        size_t written = 0;
        std::string path;
        JsonSkinWriter::SetWriteHook([&](const std::string& file) {
            if (written++ != failing)
                return true;
            path = file;
            return false;
        });
        MessageBoxAnswers ok(IDOK);
        const HRESULT result = LAppEditDlg::ExportAppEdits();
        JsonSkinWriter::SetWriteHook(nullptr);
        if (path.empty())
        {
            EXPECT_EQ(result, S_OK);
            break;
        }
        SCOPED_TRACE(path);
        const std::string below = fs::relative(path, skinFolder).string();
        failed.insert(below);
        EXPECT_LT(result, 0);
        ASSERT_EQ(ok.asked.size(), 1u);
        EXPECT_EQ(ok.asked[0].first,
                  "The export stopped while writing the files:\n" + below + ": failed to write file");
        EXPECT_TRUE(before == TestSupport::FolderContents(skinFolder)) << "the failed export changed the folder";
    }
    for (const char* file : {"AppSkins/Application.dsc", "GeneratedCode/StringTables.h", "AppSkins/Application.classes",
                             "GeneratedCode/ControlClassRegistrations.h", "GeneratedCode/AppControls_pch.h",
                             "AppSkins/SkeletonSources/My_Panel.cpp", "AppSkins/SkeletonSources/My_Panel.h"})
        EXPECT_EQ(failed.count(file), 1u) << file << " among " << testing::PrintToString(failed);
    EXPECT_EQ(Title(), "Edit Application: Control Edit Fixture");
}

// A file the author made read-only is left as it is, though a rename would replace it whatever its
// mode: the export fails naming it, and the folder keeps every byte and mode. A file it replaces
// keeps its mode.
TEST_F(AppEditor, AnExportLeavesAReadOnlyFileAndKeepsTheModeOfTheFilesItReplaces)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    EditFontSize(12);
    const fs::path description = skinFolder / "AppSkins/Application.dsc";
    const std::map<std::string, std::string> before = TestSupport::FolderContents(skinFolder);
    {
        TestSupport::ReadOnlyFiles readOnly({description.string()});
        MessageBoxAnswers ok(IDOK);
        EXPECT_LT(LAppEditDlg::ExportAppEdits(), 0);
        ASSERT_EQ(ok.asked.size(), 1u);
        EXPECT_EQ(ok.asked[0].first,
                  "The export stopped while writing the files:\nAppSkins/Application.dsc: the file is read-only");
        EXPECT_EQ(fs::status(description).permissions() & fs::perms::owner_write, fs::perms::none);
    }
    EXPECT_TRUE(before == TestSupport::FolderContents(skinFolder)) << "the failed export changed the folder";
    EXPECT_EQ(Title(), "Edit Application: Control Edit Fixture(*)");

    fs::permissions(description, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(LAppEditDlg::ExportAppEdits(), S_OK);
    EXPECT_TRUE(before != TestSupport::FolderContents(skinFolder)) << "the export wrote";
    EXPECT_EQ(fs::status(description).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// A folder the export writes into made a link to a folder outside the skin folder, as whoever can
// write a shared skin folder could plant one: the export refuses, naming the link, and writes
// nothing, in the skin folder or through the link. With the folders back the export gets through.
TEST_F(AppEditor, AnExportWritesNothingThroughALinkBelowTheSkinFolder)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    EditFontSize(12);
    AddChild(u"My.Panel", u"mine");
    const fs::path outside = skinFolder.parent_path() / "outside";
    const struct
    {
        const char* link;
        const char* victim; // a file the export writes, below the link
    } cases[] = {
        {"GeneratedCode", "StringTables.h"},
        {"AppSkins/SkeletonSources", "My_Panel.h"},
        {"AppSkins", "SkeletonSources/My_Panel.cpp"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.link);
        TestSupport::LinkedFolder linked(skinFolder, c.link, outside, c.victim);
        const auto outsideBefore = TestSupport::FolderContents(outside);
        const auto before = TestSupport::FolderContents(skinFolder);
        // The earlier cases left their victims changed: the export asks first, and Yes goes on.
        MessageBoxAnswers yes(IDYES);
        EXPECT_LT(LAppEditDlg::ExportAppEdits(), 0);
        ASSERT_FALSE(yes.asked.empty());
        EXPECT_EQ(yes.asked.back().first, std::string("The export stopped while writing the files:\n") + c.link +
                                              " is a link; nothing is written through a link below the skin folder");
        EXPECT_TRUE(outsideBefore == TestSupport::FolderContents(outside)) << "a file outside was written";
        EXPECT_TRUE(before == TestSupport::FolderContents(skinFolder)) << "the failed export changed the folder";
    }
    MessageBoxAnswers yes(IDYES);
    EXPECT_EQ(LAppEditDlg::ExportAppEdits(), S_OK);
    EXPECT_TRUE(fs::is_regular_file(skinFolder / "AppSkins/SkeletonSources/My_Panel.h"));
}

// Scripted answers to the message boxes: each asked box recorded, and answered by `answer`.
class ScriptedBoxes
{
public:
    explicit ScriptedBoxes(std::function<int(const std::string& caption)> answer)
    {
        Platform::SetMessageBoxHook([this, answer](const Platform::MessageBoxRequest& request) {
            asked.push_back({std::string(request.Text.begin(), request.Text.end()),
                             std::string(request.Caption.begin(), request.Caption.end())});
            return answer(asked.back().second);
        });
    }
    ~ScriptedBoxes() { Platform::SetMessageBoxHook({}); }
    ScriptedBoxes(const ScriptedBoxes&) = delete;
    ScriptedBoxes& operator=(const ScriptedBoxes&) = delete;

    std::vector<std::pair<std::string, std::string>> asked;
};

std::string FileText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Changes made on disk to a file an export writes, after the editor read or wrote it.
struct DiskChange
{
    const char* what;
    void (*change)(const fs::path& file);
};
const DiskChange kDiskChanges[] = {
    {"another editor's export", [](const fs::path& file) { std::ofstream(file, std::ios::app) << "\n"; }},
    {"an edit by hand that keeps its size and time",
     [](const fs::path& file) {
         const auto time = fs::last_write_time(file);
         std::string text = FileText(file);
         text[text.size() / 2] = text[text.size() / 2] == 'x' ? 'y' : 'x';
         std::ofstream(file, std::ios::binary) << text;
         fs::last_write_time(file, time);
     }},
    {"a removal", [](const fs::path& file) { fs::remove(file); }},
};

// Every file an export writes (the skin files, the string-id header, the class list, the
// registrations, the skeletons and their include header), changed on disk after the editor wrote it
// in each way of kDiskChanges: the next export asks before it writes over the change, naming the
// file, and answered No writes nothing and says nothing more; the folder keeps the change and the
// title its mark.
TEST_F(AppEditor, AnExportAsksBeforeItWritesOverAFileChangedOnDiskAndNoKeepsTheChange)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    AddChild(u"My.Panel", u"mine");
    std::set<std::string> written;
    JsonSkinWriter::SetWriteHook([&](const std::string& file) {
        written.insert(fs::relative(file, skinFolder).string());
        return true;
    });
    const HRESULT first = LAppEditDlg::ExportAppEdits();
    JsonSkinWriter::SetWriteHook(nullptr);
    ASSERT_EQ(first, S_OK);
    for (const char* file : {"AppSkins/Application.dsc", "GeneratedCode/StringTables.h", "AppSkins/Application.classes",
                             "GeneratedCode/ControlClassRegistrations.h", "GeneratedCode/AppControls_pch.h",
                             "AppSkins/SkeletonSources/My_Panel.cpp", "AppSkins/SkeletonSources/My_Panel.h"})
        EXPECT_EQ(written.count(file), 1u) << file << " among " << testing::PrintToString(written);
    float size = 12;
    EditFontSize(size);
    int announced = 1;
    for (const std::string& file : written)
        for (const DiskChange& change : kDiskChanges)
        {
            SCOPED_TRACE(file + ", " + change.what);
            const fs::path path = skinFolder / file;
            const std::string wrote = FileText(path);
            change.change(path);
            const std::string changed = FileText(path);
            const std::map<std::string, std::string> before = TestSupport::FolderContents(skinFolder);
            {
                ScriptedBoxes no([](const std::string&) { return IDNO; });
                const HRESULT result = LAppEditDlg::ExportAppEdits();
                // The class list keeps the records an author edits by hand, and a skeleton once
                // there is the author's: an export that takes the change in leaves the file as it
                // stands (a removed skeleton made anew), and loses nothing.
                if (no.asked.empty() &&
                    (file == "AppSkins/Application.classes" || file.rfind("AppSkins/SkeletonSources/", 0) == 0))
                {
                    EXPECT_EQ(result, S_OK);
                    EXPECT_TRUE(changed == FileText(path) || (changed.empty() && fs::exists(path)))
                        << "the change was written over";
                    ++announced;
                    EditFontSize(++size);
                    continue;
                }
                EXPECT_LT(result, 0);
                ASSERT_EQ(no.asked.size(), 1u) << testing::PrintToString(no.asked);
                EXPECT_EQ(no.asked[0].second, "Skin Files Changed");
                EXPECT_NE(no.asked[0].first.find(":\n" + file + "\nWrite the editor's copy over them?"),
                          std::string::npos)
                    << no.asked[0].first;
            }
            EXPECT_TRUE(before == TestSupport::FolderContents(skinFolder)) << "the declined export changed the folder";
            EXPECT_EQ(Title(), "Edit Application: Control Edit Fixture(*)");
            std::ofstream(path, std::ios::binary) << wrote;
        }
    Deliver();
    EXPECT_EQ(exported->count, announced) << "a declined export was announced";
}

// Answered Yes, the export writes over the change. A file changed while the question is asked,
// which the author was not asked about, ends the export with the folder locked: nothing is
// written, and the error names the file.
TEST_F(AppEditor, AnExportWritesOverAChangeOnlyWhenTheAuthorSaysSoAndRefusesOneMadeMeanwhile)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    EditFontSize(12);
    const fs::path description = skinFolder / "AppSkins/Application.dsc";
    const fs::path header = Generated("StringTables.h");
    ASSERT_EQ(LAppEditDlg::ExportAppEdits(), S_OK);
    EditFontSize(13);
    const std::string handEdit = FileText(description) + "\n";
    std::ofstream(description, std::ios::binary) << handEdit;
    {
        ScriptedBoxes yes([&](const std::string& caption) {
            if (caption == "Skin Files Changed")
                std::ofstream(header, std::ios::app) << "// another editor\n";
            return IDYES;
        });
        EXPECT_LT(LAppEditDlg::ExportAppEdits(), 0);
        ASSERT_EQ(yes.asked.size(), 2u);
        EXPECT_EQ(yes.asked[1].second, "Export Failed");
        EXPECT_EQ(yes.asked[1].first, "The export stopped while writing the files:\nchanged meanwhile, nothing was "
                                      "written:\nGeneratedCode/StringTables.h");
    }
    EXPECT_EQ(FileText(description), handEdit);
    EXPECT_EQ(Title(), "Edit Application: Control Edit Fixture(*)");
    {
        // The description's change was accepted already (it is still as the author saw it): the
        // header's alone is asked about.
        ScriptedBoxes yes([](const std::string&) { return IDYES; });
        EXPECT_EQ(LAppEditDlg::ExportAppEdits(), S_OK);
        ASSERT_EQ(yes.asked.size(), 1u);
        EXPECT_NE(yes.asked[0].first.find(":\nGeneratedCode/StringTables.h\nWrite"), std::string::npos)
            << yes.asked[0].first;
    }
    EXPECT_NE(FileText(description), handEdit);
    EXPECT_EQ(Title(), "Edit Application: Control Edit Fixture");
    // What the export wrote is what the editor last wrote: the next export asks nothing.
    EditFontSize(14);
    MessageBoxAnswers none(IDNO);
    EXPECT_EQ(LAppEditDlg::ExportAppEdits(), S_OK);
    EXPECT_TRUE(none.asked.empty());
}

// Rename Class renames the class in the descriptors, then runs the export: when that export
// fails, the title marks the rename, which is not on disk, as closing (refused) already knows.
TEST_F(AppEditor, AnEditWhoseExportFailsIsMarked)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(Title(), "Edit Application: Control Edit Fixture");
    fs::create_directories(Generated("StringTables.h"));
    LControlDescriptor::RenameClass(StringW(u"Framework.Label"), StringW(u"My.Caption"), GetSkinEditorDescriptors());
    {
        MessageBoxAnswers ok(IDOK);
        EXPECT_LT(LAppEditDlg::ExportAppEdits(), 0);
        EXPECT_EQ(ok.asked.size(), 1u);
    }
    EXPECT_EQ(Title(), "Edit Application: Control Edit Fixture(*)");
    ExpectClosingRefused();
}

TEST_F(AppEditor, WithTheObstacleGoneTheExportSucceedsAndTheEditorCloses)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    EditFontSize(12);
    fs::create_directories(Generated("StringTables.h"));
    {
        MessageBoxAnswers ok(IDOK);
        EXPECT_LT(LAppEditDlg::ExportAppEdits(), 0);
    }
    fs::remove_all(Generated("StringTables.h"));
    EXPECT_EQ(LAppEditDlg::ExportAppEdits(), S_OK);
    EXPECT_TRUE(fs::is_regular_file(Generated("StringTables.h")));
    EXPECT_TRUE(editor->CloseEditor());
}

// Something put in an export's way, and the reason its failure box gives.
struct ExportObstacle
{
    const char* what;
    std::function<void()> obstruct;
    const char* reason;
};

// Each obstacle in turn (staying for the next) makes the export fail with its reason in the box,
// and leaves every file and folder of the skin folder as it was.
template <size_t Count>
void ExpectEachExportRefused(const fs::path& skinFolder, const ExportObstacle (&obstacles)[Count])
{
    for (const ExportObstacle& c : obstacles)
    {
        SCOPED_TRACE(c.what);
        c.obstruct();
        const std::map<std::string, std::string> before = TestSupport::FolderContents(skinFolder);
        MessageBoxAnswers ok(IDOK);
        EXPECT_LT(LAppEditDlg::ExportAppEdits(), 0);
        ASSERT_EQ(ok.asked.size(), 1u);
        EXPECT_EQ(ok.asked[0].second, "Export Failed");
        EXPECT_NE(ok.asked[0].first.find(c.reason), std::string::npos) << ok.asked[0].first;
        EXPECT_TRUE(before == TestSupport::FolderContents(skinFolder)) << "Application.dsc as well";
    }
}

// A save that cannot be done fails before it writes any file: the skin files keep every byte.
// (Each obstacle stays for the next case, which its check comes before.)
TEST_F(AppEditor, AnExportWhoseSaveFailsChangesNoSkinFile)
{
    const ExportObstacle cases[] = {
        {"the string-id header's place taken by a folder",
         [this] { fs::create_directories(Generated("StringTables.h")); },
         "StringTables.h: a folder is in the file's place"},
        {"two string ids of one identifier",
         [this] {
             // The skin's own table, as the string dialog fills it.
             LStringTable::Entries entries;
             entries[StringW(u"pad.x")].texts[9] = StringW(u"x");
             entries[StringW(u"pad-x")].texts[9] = StringW(u"y");
             const LAppSkin& skin = *Skin(0);
             RCPtr<LAppSkin> withIds;
             LAppSkin::Create(withIds, skin.GetName(), skin.GetFont(), LStringTable::Create(entries),
                              skin.GetControlDescriptors());
             Skin(0)->CopyFrom(*withIds);
         },
         R"(the string ids "pad-x" and "pad.x" both make the identifier SID_pad_x)"},
    };
    ASSERT_NO_FATAL_FAILURE(Open());
    EditFontSize(12);
    ExpectEachExportRefused(skinFolder, cases);
}

// What the code generator would refuse is known before anything is written: the skin files keep
// their bytes as well as the generated code. (Each obstacle stays for the next case.)
TEST_F(AppEditor, AnExportTheCodeGeneratorWouldRefuseChangesNoFile)
{
    const ExportObstacle cases[] = {
        {"two classes making one generated class",
         [this] {
             AddChild(u"Ab.Cd", u"dotted");
             AddChild(u"Ab_Cd", u"underscored");
         },
         R"(class "Ab.Cd" not registered: class "Ab_Cd" makes the same class LAb_Cd)"},
        {"a class whose header would be the string-id header", [this] { AddChild(u"StringTables", u"tables"); },
         R"(class "StringTables" has no skeleton: its header "StringTables.h" would stand in for the generated code's own)"},
        {"a class whose skeleton cannot name it", [this] { AddChild(u"3D", u"cube"); },
         R"(class "3D" has no skeleton: "L3D" deriving from "LControl" is no class a skeleton can name)"},
        {"a class list that is no JSON",
         [this] { std::ofstream(skinFolder / "AppSkins/Application.classes") << "{ \"classes\": ["; },
         "Application.classes: parse error at line 1"},
    };
    ASSERT_NO_FATAL_FAILURE(Open());
    EditFontSize(12);
    ExpectEachExportRefused(skinFolder, cases);
    EXPECT_EQ(Title(), "Edit Application: Control Edit Fixture(*)");
}

struct UnreadFile
{
    const char* what;
    const char* anchor;   // in the description's skins, the first after "skins": [
    const char* inserted; // after the anchor
    const char* file;     // below the skin folder, a value 700 levels deep
    const char* refusal;  // the export's reason
};
void PrintTo(const UnreadFile& file, std::ostream* out)
{
    *out << file.what;
}

class AppEditorUnreadFile : public AppEditor, public testing::WithParamInterface<UnreadFile>
{};

// A skin file the load could not read is shown at the editor's opening, with the cause. What
// stands in for it is not exported: neither written over the file nor dropped from the
// description.
TEST_P(AppEditorUnreadFile, IsShownAtTheOpeningAndNotExportedOver)
{
    const fs::path description = skinFolder / "AppSkins/Application.dsc";
    std::ifstream in(description, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    in.close();
    const std::string anchor = GetParam().anchor;
    const size_t at = text.find(anchor, text.find(R"("skins": [)"));
    ASSERT_NE(at, std::string::npos);
    text.insert(at + anchor.size(), GetParam().inserted);
    std::ofstream(description, std::ios::binary) << text;
    const fs::path skinFile = skinFolder / GetParam().file;
    fs::create_directories(skinFile.parent_path());
    std::ofstream(skinFile, std::ios::binary)
        << R"({"lookList": [], "subControls": )" + std::string(700, '[') + std::string(700, ']') + "}";
    ASSERT_GE(app->factory->LoadApplicationDescriptor(StringW(skinFolder.string().c_str()), 9), 0)
        << app->factory->GetLoadError();
    ASSERT_EQ(app->factory->SetCurrentSkinIndex(0), S_OK);

    {
        MessageBoxAnswers ok(IDOK);
        ASSERT_NO_FATAL_FAILURE(Open());
        ASSERT_EQ(ok.asked.size(), 1u);
        EXPECT_EQ(ok.asked[0].second, "Skin Files Not Read");
        EXPECT_NE(ok.asked[0].first.find(skinFile.string() + ": values nested deeper than 512 levels"),
                  std::string::npos)
            << ok.asked[0].first;
    }
    EditFontSize(12);
    const std::map<std::string, std::string> before = TestSupport::FolderContents(skinFolder);
    {
        MessageBoxAnswers ok(IDOK);
        EXPECT_LT(LAppEditDlg::ExportAppEdits(), 0);
        ASSERT_EQ(ok.asked.size(), 1u);
        EXPECT_NE(ok.asked[0].first.find(GetParam().refusal), std::string::npos) << ok.asked[0].first;
        EXPECT_NE(ok.asked[0].first.find(skinFile.string()), std::string::npos) << ok.asked[0].first;
    }
    EXPECT_TRUE(before == TestSupport::FolderContents(skinFolder));
}

const UnreadFile kUnreadFiles[] = {
    {"a control skin file", R"("skin": "CeAlt",)", R"( "storage": "external",)", "AppSkins/Framework.Panel/CeAlt.skn",
     "is kept in a file of its own, which could not be read"},
    {"an application skin file", R"("skins": [)", R"({"name": "Broken"},)", "AppSkins/Broken.appskin",
     "left out on loading, and a save would drop it from the description"},
};
INSTANTIATE_TEST_SUITE_P(Files, AppEditorUnreadFile, testing::ValuesIn(kUnreadFiles));

TEST_F(AppEditor, ExportWithoutAnOpenEditorFails)
{
    EXPECT_EQ(LAppEditDlg::ExportAppEdits(), E_FAIL);
}

TEST_F(AppEditor, TheChildOfTheCurrentSkinOpensTheLiveControlsDialog)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    RCPtr<LControlEditDlg> dialog = editor->OpenChildEditor(u"mainControl", false);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->GetEditedControl(), mainControl);
    EXPECT_FALSE(editor->OpenChildEditor(u"noSuchChild", false)) << "a name that is no child opens nothing";
    EXPECT_FALSE(editor->OpenChildEditor(u"", true));
    EXPECT_EQ(LControlEditDlg::GetOpenDialogs().GetCount(), 1u);
}

TEST_F(AppEditor, TheChildOfAnotherSkinOpensItsDescriptorOrAControlOfItsOwn)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    SelectSkin(1);
    RCPtr<LControlEditDlg> byDescriptor = editor->OpenChildEditor(u"mainControl", false);
    ASSERT_TRUE(byDescriptor);
    EXPECT_FALSE(byDescriptor->GetEditedControl());
    EXPECT_EQ(byDescriptor->GetWorkingDescriptor()->GetSkinName(), StringW(u"Alt"));
    ASSERT_EQ(byDescriptor->GetPath().GetCount(), 1u);
    EXPECT_EQ(Narrow(*byDescriptor->GetPath().GetAt(0)), "Alt");
    byDescriptor->Close();
    byDescriptor->ReleaseInternalReferences();

    RCPtr<LControlEditDlg> shown = editor->OpenChildEditor(u"mainControl", true);
    ASSERT_TRUE(shown);
    RCPtr<LControl> control = shown->GetEditedControl();
    ASSERT_TRUE(control);
    EXPECT_NE(control, mainControl);
    EXPECT_TRUE(control->GetControlWindow()) << "in a window of its own";
    shown->Close();
    shown->ReleaseInternalReferences();
    control->Close();
    control->ReleaseInternalReferences();
}

TEST_F(AppEditor, ClosingIsRefusedWhileAControlEditDialogHoldsChanges)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    RCPtr<LControlEditDlg> dialog = editor->OpenChildEditor(u"mainControl", false);
    ASSERT_TRUE(dialog);
    MoveX(dialog, 7);
    ExpectClosingRefused();
}

// A control edit dialog changes the skins the editor's copy shares: the editor hears of each
// applied edit and marks it, in its window's title too, until the export.
TEST_F(AppEditor, AnEditAppliedInAControlEditDialogIsMarkedUntilTheExport)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::string unchanged = "Edit Application: Control Edit Fixture";
    for (int32_t skinRow : {0, 1}) // the current skin's live control, then the other skin's descriptor
    {
        SCOPED_TRACE(skinRow);
        SelectSkin(skinRow);
        RCPtr<LControlEditDlg> dialog = editor->OpenChildEditor(u"mainControl", false);
        ASSERT_TRUE(dialog);
        ASSERT_EQ(Title(), unchanged);
        MoveX(dialog, 7 + skinRow);
        Deliver();
        EXPECT_EQ(Title(), unchanged + "(*)");
        EXPECT_EQ(Narrow(editor->GetControlWindow()->GetRootControl()->GetText()), unchanged + "(*)") << "as shown";
        ExpectClosingRefused();
        ASSERT_EQ(LAppEditDlg::ExportAppEdits(), S_OK);
        Deliver();
        EXPECT_EQ(Title(), unchanged);
        EXPECT_FALSE(dialog->IsChanged());
        Destroy(dialog);
    }
    EXPECT_TRUE(editor->CloseEditor());
}

TEST_F(AppEditor, ClosedItLeavesNoHandleAndTheNextOpeningMakesANewOne)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const RCPtr<LAppEditDlg> first = editor;
    EXPECT_TRUE(editor->CloseEditor());
    EXPECT_FALSE(LAppEditDlg::GetOpenEditor());
    PumpMessages();
    editor = nullptr;
    nameBox = nullptr;
    skins = nullptr;
    font = nullptr;
    children = nullptr;
    EXPECT_FALSE(first->GetControlWindow()) << "its window is gone; the sanitizer build's leak check judges the rest";
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_NE(editor, first);
}

// The control edit dialog's ways to the application editor.
TEST_F(AppEditor, TheControlEditDialogsGotoParentAndExportReachTheEditor)
{
    RCPtr<LControlEditDlg> dialog = OpenForControl(mainControl);
    ASSERT_TRUE(dialog);
    RCPtr<LMenuDescriptor> menu = PartAt<LMainMenu>(dialog, "mainMenu")->GetMenuDescriptor(1);
    ASSERT_TRUE(menu);
    dialog->GetControlWindow()->GetDistributor()->Distribute(
        LNotification::Create(u"NID_MENU_GOTO_PARENT", LMenuActivationParam::Create(menu, 0)));
    editor = LAppEditDlg::GetOpenEditor();
    ASSERT_TRUE(editor) << "Go To Parent of a top-level control opens the application editor";

    MoveX(dialog, 9);
    RCPtr<LMenuDescriptor> file = PartAt<LMainMenu>(dialog, "mainMenu")->GetMenuDescriptor(0);
    ASSERT_TRUE(file);
    dialog->GetControlWindow()->GetDistributor()->Distribute(
        LNotification::Create(u"NID_MENU_FILE_EXPORT", LMenuActivationParam::Create(file, 0)));
    EXPECT_TRUE(fs::is_regular_file(Generated("StringTables.h"))) << "the export ran";
    Deliver();
    EXPECT_EQ(exported->count, 1);
    EXPECT_FALSE(dialog->IsChanged()) << "the dialog took a new snapshot";
}

// The children panel's context menu opens through the editor.
TEST_F(AppEditor, TheChildrenPanelsCommandsOpenTheChild)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    RCPtr<LMenuDescriptor> menu = children->GetContextMenu();
    ASSERT_TRUE(menu && menu->GetItemCount() == 2);
    children->ReceiveNotification(nullptr,
                                  LNotification::Create(u"NID_MENU_GOTO_CHILD", LMenuActivationParam::Create(menu, 0)));
    ASSERT_EQ(LControlEditDlg::GetOpenDialogs().GetCount(), 1u);
    EXPECT_EQ((*LControlEditDlg::GetOpenDialogs().GetAt(0))->GetEditedControl(), mainControl);
}

// "Show Child Control" on a top-level control of a class the program cannot create (one of the
// application's own, not built in yet): the error box names the class, and nothing opens.
TEST_F(AppEditor, ShowingAChildOfAClassTheProgramCannotCreateSaysSoAndOpensNothing)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    RCPtr<LControlDescriptor> child = LControlDescriptor::CreateInAppSkin(u"Ce.NewView", u"newView", *Skin(0));
    child->mLayout = new LLayoutDescriptor;
    Skin(0)->GetControlDescriptors().Add(child);
    children->SetAppSkin(Skin(0));
    RCPtr<LMultiColumnListBox> rows = PartAt<LMultiColumnListBox>(children, "multiColumnListBox");
    rows->SetSelection(rows->GetRowCount() - 1, -1, true);
    ASSERT_EQ(Narrow(rows->GetItemText(1, rows->GetSelectedRow())), "newView");
    const uint32_t windows = app->GetRootWindowCount();
    MessageBoxAnswers errors(IDOK);
    children->ReceiveNotification(
        nullptr,
        LNotification::Create(u"NID_MENU_GOTO_CONTROL", LMenuActivationParam::Create(children->GetContextMenu(), 1)));
    ASSERT_EQ(errors.asked.size(), 1u);
    EXPECT_EQ(errors.asked[0].second, "Runtime Error");
    EXPECT_NE(errors.asked[0].first.find("\"Ce.NewView\""), std::string::npos) << errors.asked[0].first;
    EXPECT_NE(errors.asked[0].first.find("skeleton"), std::string::npos) << errors.asked[0].first;
    EXPECT_EQ(LControlEditDlg::GetOpenDialogs().GetCount(), 0u);
    EXPECT_EQ(app->GetRootWindowCount(), windows) << "no window opened";
}

// A top-level control of the running skin given, on the children panel, a class the program
// cannot create under its own name: the error box names the class, and the description and the
// running window stay as they were.
TEST_F(AppEditor, ARunningTopLevelControlGivenAClassTheProgramCannotCreateIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    RCPtr<LMultiColumnListBox> rows = PartAt<LMultiColumnListBox>(children, "multiColumnListBox");
    ASSERT_TRUE(rows && rows->GetRowCount() > 0);
    rows->SetSelection(0, -1, true);
    const StringW name = rows->GetItemText(1, 0);
    MessageBoxAnswers errors(IDOK);
    TestSupport::Gui::ModalDriver driver;
    driver
        .Then([&](const RCPtr<LDialog>& shown) {
            auto* child = dynamic_cast<LAddEditControlDlg*>(shown.Get());
            return child && child->SetControl(StringW(u"Ce.NewView"), name) == S_OK;
        })
        .EndWith(1)
        .Start();
    PartAt<LButton>(children, "buttonEditChild")->Distribute(LNotification::Create(u"NID_LEFT_CLICK", nullptr));
    EXPECT_EQ(Lines(driver.Failures()), "");
    ASSERT_EQ(errors.asked.size(), 1u);
    EXPECT_EQ(errors.asked[0].second, "Runtime Error");
    EXPECT_NE(errors.asked[0].first.find("\"Ce.NewView\""), std::string::npos) << errors.asked[0].first;
    EXPECT_EQ(Narrow((*Skin(0)->GetControlDescriptors().GetAt(0))->GetClassName()), "Framework.Panel");
    EXPECT_EQ(Narrow(rows->GetItemText(0, 0)), "Framework.Panel");
    EXPECT_EQ(Narrow(mainControl->GetDescriptor()->GetClassName()), "Framework.Panel") << "the running control";
}

TEST_F(AppEditor, ACurrentSkinIndexOutsideTheSkinsShowsNoSkin)
{
    // The application's index read past its skins (the factory keeps its own in range).
    app->factory->currentSkinIndex = 7;
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_FALSE(editor->IsCurrentSkinSelected());
    EXPECT_FALSE(children->GetAppSkin());
    EXPECT_EQ(editor->GetChildNames().GetCount(), 0u);
    EXPECT_FALSE(editor->OpenChildEditor(u"mainControl", false));
    EXPECT_EQ(Title(), "Edit Application: Control Edit Fixture");
}

// In its window on the test's Xvfb beside the main window, at the size its skin gives it.
TEST_F(AppEditor, LooksAsItsReferenceOutsideItsTexts)
{
    PlaceClient(main->m_hWnd, 20, 560, 320, 200);
    ASSERT_NO_FATAL_FAILURE(Open());
    RCPtr<LRootWindow> root = LRootWindow::Of(*editor);
    ASSERT_TRUE(root && root->GetWindowServices());
    HWND window = root->GetWindowServices()->GetNativeHandle();
    PlaceClient(window, 300, 10, 852, 486);
    PumpMessages();
    TestSupport::Gui::ControlInput input(window, editor, TestSupport::Gui::InputRoute::XTest);
    input.Step(50); // the window's redraw timer
    ExpectLooksAsReference(window, editor,
                           TestSupport::SourcePath("tests/ZIZizuzorir/Controls/AppEditorScreens/app-editor.png"));
}

// Real input: a click on an up-down's "+" in a control edit dialog lying over the editor's menu
// bar, the editor brought over it, and a click on the editor's File menu opens it. The dialog
// keeps the pointer after its click while the pointer stays over it, and which window lies
// under the pointer must follow the screen's stacking.
TEST_F(AppEditor, AfterAClickOnAnUpDownInAControlEditDialogTheEditorsMenuOpens)
{
    using namespace TestSupport::Gui;
    PlaceClient(main->m_hWnd, 20, 900, 320, 100);
    ASSERT_NO_FATAL_FAILURE(Open());
    HWND editorWindow = LRootWindow::Of(*editor)->GetWindowServices()->GetNativeHandle();
    PlaceClient(editorWindow, 10, 10, 852, 486);
    RCPtr<LControlEditDlg> dialog = editor->OpenChildEditor(u"mainControl", false);
    ASSERT_TRUE(dialog);
    HWND dialogWindow = LRootWindow::Of(*dialog)->GetWindowServices()->GetNativeHandle();
    // The dialog over the editor's menu bar.
    PlaceClient(dialogWindow, 0, 0, 920, 740);
    PumpMessages();

    ControlInput inDialog(dialogWindow, dialog, InputRoute::XTest);
    inDialog.Step(50);
    ASSERT_TRUE(inDialog.Click("tabControl/buttonHolder/layout"));
    inDialog.Step(50);
    AdvanceClock(1000, 10);
    const std::string upDown = "tabControl/pageHolder/layout/xPosition/relativeAbsolutePanel/numericUpDownAbsSize";
    RCPtr<LNumericUpDown> box = PartAt<LNumericUpDown>(dialog, upDown);
    ASSERT_TRUE(box);
    const double before = box->GetMappedValue();
    ASSERT_TRUE(inDialog.Click(upDown + "/buttonUp"));
    inDialog.Step(50);
    EXPECT_NEAR(box->GetMappedValue(), before + 1, 1e-9);

    RCPtr<LComboMenu> file = PartAt<LMainMenu>(editor, "mainMenu")->GetMenu(0);
    ASSERT_TRUE(file);
    // The editor brought over the dialog by the screen alone, as a window manager would.
    ASSERT_TRUE(Platform::RaiseScreenWindow(Title()));
    ControlInput inEditor(editorWindow, editor, InputRoute::XTest);
    ASSERT_TRUE(inEditor.Click("mainMenu/" + Narrow(file->GetName())));
    inEditor.Step(50);
    EXPECT_TRUE(file->IsDropDownOpen());
}

// The application in English and German, each skin with a string table.
class AppEditorInTwoLanguages : public AppEditor
{
protected:
    void EditApplication(const fs::path& file) override { OfferGerman(file); }

    RCPtr<LControlEditStringPropertyPanel> Strings() const
    {
        return PartAt<LControlEditStringPropertyPanel>(editor, "panelStringTable");
    }
    static int32_t RowCount(const RCPtr<LControl>& panel, const char* list)
    {
        RCPtr<LMultiColumnListBox> rows = PartAt<LMultiColumnListBox>(panel, list);
        return rows ? rows->GetRowCount() : -1;
    }
};

// The language the string page shows is the page's own: the skin's table, from which the running
// application reads its texts, keeps the application's language.
TEST_F(AppEditorInTwoLanguages, TheStringPagesLanguageIsNotTheRunningApplications)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // The table the running application reads its texts from (GetApplicationString).
    const RCPtr<LStringTable> running = app->factory->LControlFactory::GetSkinStringTable();
    ASSERT_TRUE(running);
    ASSERT_EQ(Strings()->GetEditedStringTable(), running) << "the page edits the current skin's table";
    RCPtr<LCheckedComboBox> languages = Strings()->GetPart<LCheckedComboBox>(u"checkedComboBoxLanguage");
    ASSERT_TRUE(languages && languages->GetListBox());
    const int32_t german = languages->GetListBox()->FindString(u"German", true);
    ASSERT_GE(german, 0);
    languages->SetSelectedIndex(german);
    EXPECT_EQ(Narrow(PartAt<LMultiColumnListBox>(Strings(), "listBox2ColumnSortableStringTable")->GetItemText(1, 0)),
              "Bereit")
        << "the page shows German";
    StringW status;
    EXPECT_TRUE(running->GetString(u"STATUS_READY", status));
    EXPECT_EQ(Narrow(status), "Ready") << "the application reads its texts in its own language";
}

// The skins list without a selection, as while the selected skin leaves it: the children and
// string panels show no skin and take no edit.
TEST_F(AppEditorInTwoLanguages, WithNoSkinSelectedTheChildrenAndStringPanelsShowNothingAndTakeNoEdit)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    SelectSkin(1);
    ASSERT_EQ(children->GetAppSkin(), Skin(1));
    ASSERT_EQ(Strings()->GetEditedStringTable(), Skin(1)->GetStringTable());
    PartAt<LMultiColumnListBox>(skins, "multiColumnListBox")->GetColumn(0)->ClearSelection();
    EXPECT_FALSE(children->GetAppSkin());
    EXPECT_EQ(RowCount(children, "multiColumnListBox"), 0);
    EXPECT_FALSE(Strings()->GetEditedStringTable());
    EXPECT_EQ(RowCount(Strings(), "listBox2ColumnSortableStringTable"), 0);

    const std::pair<RCPtr<LControl>, const char*> adds[] = {{children, "buttonAddChild"},
                                                            {Strings(), "buttonAddStringTableEntry"}};
    for (const auto& [panel, add] : adds)
    {
        SCOPED_TRACE(add);
        RCPtr<LButton> button = PartAt<LButton>(panel, add);
        ASSERT_TRUE(button);
        EXPECT_FALSE(button->IsEnabled(false));
        TestSupport::Gui::ModalDriver driver;
        driver.EndWith(2).Start();
        button->Distribute(LNotification::Create(u"NID_LEFT_CLICK", nullptr));
        EXPECT_EQ(driver.StepsRun(), 0u) << "no dialog opened";
    }
    EXPECT_EQ(Skin(1)->GetControlDescriptors().GetCount(), 1u);
    EXPECT_EQ(Skin(1)->GetStringTable()->entries.size(), 1u);
    EXPECT_EQ(Title(), "Edit Application: Control Edit Fixture");

    SelectSkin(0);
    EXPECT_EQ(children->GetAppSkin(), Skin(0));
    EXPECT_EQ(RowCount(Strings(), "listBox2ColumnSortableStringTable"), 1) << "a skin selected again shows";
    EXPECT_TRUE(PartAt<LButton>(children, "buttonAddChild")->IsEnabled(false));
}

// A skin lacking one of the editor's parts makes no editor, and nothing is kept.
class AppEditorWithoutItsNameBox : public AppEditor
{
protected:
    void EditEditorSkin(const fs::path& file) override
    {
        EditorSkinChecks::EditJsonFile(file.string(), [](Json& skin) {
            for (Json& control : skin.at("controls"))
                if (control.at("skin") == "SkinningAppEditorNamePanel")
                    control.at("subControls").erase(1);
        });
    }
};

TEST_F(AppEditorWithoutItsNameBox, MakesNoEditor)
{
    EXPECT_FALSE(LAppEditDlg::OpenAppEditor());
    EXPECT_FALSE(LAppEditDlg::GetOpenEditor());
}
}
}
