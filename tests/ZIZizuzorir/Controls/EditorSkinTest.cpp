// The skin editor's own skin as it is shipped, beside an application's description in a skin
// source folder of the test's own: its checks pass and name what an edited copy lacks; each of
// its dialogs, made as the editor makes them, runs modally until the driver ends it by OK or by
// Cancel; and a context menu over a control inside one comes from the application's skin.
#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/ControlBase/ControlIdentifier.h"
#include "ZIZizuzorir/ControlBase/MenuDescriptor.h"
#include "ZIZizuzorir/Controls/AppEditDlg.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/ControlEditDlg.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "ZIZizuzorir/Controls/PopupMenu.h"
#include "ZIZizuzorir/Controls/SkinContract.h"
#include "ZIZizuzorir/Renderer/Font.h"
#include "tests/ZIZizuzorir/Controls/EditorSkinChecks.h"
#include "tests/ZIZizuzorir/Controls/EditorSkinFixture.h"
#include "tests/support/Gui/MessagePump.h"
#include "tests/support/Gui/ModalDriver.h"
#include "tests/support/Gui/ScriptWindow.h"

#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace
{
using namespace EditorTests;
using TestSupport::Gui::ModalDriver;
using Json = EditorSkinChecks::Json;

std::string Lines(const EditorSkinChecks::Faults& faults)
{
    std::string text;
    for (const std::string& fault : faults)
        text += fault + "\n";
    return text;
}

// What the test's contract asks of every dialog record: both standard buttons, and a title that
// is no format.
const SkinContract& DialogContract()
{
    static const SkinContract contract{"TestDialog",
                                       {CheckedPart<LButton>(u"buttonOK"), CheckedPart<LButton>(u"buttonCancel")},
                                       {{u"", u"LABEL", ""}},
                                       {},
                                       {}};
    return contract;
}

// The contract registered for the records of "Framework.Dialog" while the object lives.
class DialogContractRegistration
{
public:
    explicit DialogContractRegistration(LControlFactory& factory)
    {
        factory.GetControlCreateFunction(u"Framework.Dialog", mCreate);
        RegisterSkinContract(mCreate, DialogContract());
    }
    ~DialogContractRegistration() { UnregisterSkinContract(mCreate); }

private:
    ControlCreateFunction mCreate = nullptr;
};

// The record of a plain dialog (a "Framework.Dialog" of the editor's dialog skin) that the tests
// add to the copy of the skin: every dialog record of the shipped skin is of an editor class.
const char kPlainDialog[] = "dialogPlain";

class EditorSkin : public EditorSkinFixture
{
protected:
    EditorSkinChecks::Faults CheckAll() { return EditorSkinChecks::CheckAll(*app->factory, skinFolder.string()); }
    void EditEditorSkin(const fs::path& file) override
    {
        EditorSkinChecks::EditJsonFile(file.string(), [](Json& skin) {
            Json& records = skin.at("subControls");
            Json plain;
            for (const Json& record : records)
                if (record.at("name") == "dialogRenameSkin")
                    plain = record;
            plain["name"] = kPlainDialog;
            plain["class"] = "Framework.Dialog";
            plain["skin"] = "SkinningDialog";
            const Json english = {{"lcid", 9}, {"text", "Plain"}};
            const Json title = {{"id", "LABEL"}, {"help", ""}, {"strings", Json::array({english})}};
            plain["stringTable"] = Json::array({title});
            records.push_back(plain);
            // Its control skin: the dialog look, and OK and Cancel as the rename dialog has them.
            Json buttons = Json::array();
            for (const Json& control : skin.at("controls"))
                if (control.at("class") == "Framework.Skinning.DialogRenameSkin")
                    for (const Json& part : control.at("subControls"))
                        if (part.at("name") == "buttonOK" || part.at("name") == "buttonCancel")
                            buttons.push_back(part);
            skin.at("controls")
                .push_back({{"class", "Framework.Dialog"},
                            {"skin", "SkinningDialog"},
                            {"lookList", Json::array({"Skinning.Dialog"})},
                            {"subControls", buttons}});
        });
    }
};

TEST_F(EditorSkin, TheShippedSkinPassesEveryCheck)
{
    EXPECT_EQ(Lines(CheckAll()), "");
    DialogContractRegistration contract(*app->factory);
    EXPECT_EQ(Lines(CheckAll()), "") << "with a contract on every dialog";
}

// A class registers its contract before its record is in the skin: nothing of the skin is
// checked against it, and the editor could not make it.
TEST_F(EditorSkin, AContractNoRecordOfTheSkinUsesIsNamed)
{
    ControlCreateFunction slider = nullptr;
    app->factory->GetControlCreateFunction(u"Framework.Slider", slider);
    static const SkinContract unused{"UnusedDialog", {CheckedPart<LButton>(u"buttonOK")}, {}, {}, {}};
    RegisterSkinContract(slider, unused);
    std::string faults = Lines(CheckAll());
    UnregisterSkinContract(slider);
    EXPECT_NE(faults.find("UnusedDialog: no record of the skin is of its class"), std::string::npos) << faults;
}

// Files the checks cannot read are no skin that passes.
TEST_F(EditorSkin, FilesThatDoNotReadAreNamed)
{
    const fs::path unread = skinFolder / "unread";
    fs::create_directories(unread / "AppSkins");
    fs::create_directories(unread / "SharedComponents/Skins");
    std::ofstream(unread / "AppSkins/Application.dsc") << "{ \"version\": ";
    std::string faults = Lines(EditorSkinChecks::CheckAll(*app->factory, unread.string()));
    EXPECT_NE(faults.find("the editor's skin cannot be read"), std::string::npos) << faults;
    EXPECT_NE(faults.find("the application's description cannot be read"), std::string::npos) << faults;
}

TEST_F(EditorSkin, IsTheThirdSkinOfTheDescriptionAndNotTheCurrentOne)
{
    const RCPtrArray<LAppSkin>& skins = app->factory->GetApplicationDescriptor()->GetSkins();
    ASSERT_EQ(skins.GetCount(), 3u);
    EXPECT_EQ(skins.GetAt(2)->Get(), GetSkinEditorSkin().Get());
    EXPECT_EQ(app->factory->GetCurrentSkinIndex(), 0);
}

// One fault in a copy of the shipped skin, which a check must name.
struct FaultCase
{
    const char* what;
    std::function<void(Json&)> edit;
    const char* named; // a fault holds this text
};
void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.what;
}

Json& Named(Json& records, const std::string& name)
{
    for (Json& record : records)
        if (record.value("name", std::string()) == name)
            return record;
    throw std::runtime_error("no record " + name);
}

Json& DialogSkin(Json& skin)
{
    for (Json& control : skin.at("controls"))
        if (control.at("class") == "Framework.Dialog")
            return control;
    throw std::runtime_error("no dialog control skin");
}

Json& ControlSkin(Json& skin, const std::string& name)
{
    for (Json& control : skin.at("controls"))
        if (control.at("skin") == name)
            return control;
    throw std::runtime_error("no control skin " + name);
}

void SetString(Json& record, const std::string& id, const std::string& text)
{
    for (Json& entry : record.at("stringTable"))
        if (entry.at("id") == id)
            entry.at("strings").at(0).at("text") = text;
}

const FaultCase kFaultCases[] = {
    {"a part of the contract missing",
     [](Json& skin) {
         Json& children = DialogSkin(skin).at("subControls");
         children.erase(children.begin() + 1);
     },
     "no part \"buttonCancel\""},
    {"a part of the contract of another class",
     [](Json& skin) {
         Named(DialogSkin(skin).at("subControls"), "buttonOK")["class"] = "Framework.Label";
         skin.at("controls")
             .push_back({{"class", "Framework.Label"}, {"skin", "SkinningButton"}, {"lookList", {"Skinning.Dialog"}}});
     },
     "part \"buttonOK\" of type \"Framework.Label\""},
    {"a part of the contract made only on request",
     [](Json& skin) {
         Named(DialogSkin(skin).at("subControls"),
               "buttonCancel")["createParams"] = {{{"id", "DEFER_CREATE"}, {"type", "bool"}, {"value", "true"}}};
     },
     "part \"buttonCancel\" is made only on request"},
    {"a format with a conversion too many",
     [](Json& skin) { SetString(Named(skin.at("subControls"), kPlainDialog), "LABEL", "Rename %s"); },
     "string \"LABEL\" (\"Rename %s\")"},
    {"a string of the contract missing",
     [](Json& skin) { Named(skin.at("subControls"), kPlainDialog).erase("stringTable"); }, "no string \"LABEL\""},
    {"a look without the prefix",
     [](Json& skin) {
         Named(skin.at("looks"), "Skinning.Dialog")["name"] = "Dialog";
         DialogSkin(skin).at("lookList").at(0) = "Dialog";
     },
     "looks \"Dialog\": not named"},
    {"a colorizer the application has too",
     [](Json& skin) {
         Named(skin.at("colorizers"), "Skinning.Window")["name"] = "Window";
         for (Json& part : skin.at("parts"))
             if (part.at("colorizer") == "Skinning.Window")
                 part.at("colorizer") = "Window";
     },
     "colorizers \"Window\": the application's description has one"},
    {"a control skin without the prefix",
     [](Json& skin) {
         DialogSkin(skin)["skin"] = "Dialog";
         for (Json& record : skin.at("subControls"))
             record["skin"] = "Dialog";
     },
     "control skin Framework.Dialog @ Dialog: not named"},
    {"a string in a second language",
     [](Json& skin) {
         Named(skin.at("subControls"), "dialogRenameSkin")
             .at("stringTable")
             .at(0)
             .at("strings")
             .push_back({{"lcid", 7}, {"text", "Umbenennen"}});
     },
     "dialogRenameSkin: string \"LABEL\" is not in English alone"},
    {"a dialog without its font", [](Json& skin) { Named(skin.at("subControls"), "dialogEditLookList").erase("font"); },
     "dialogEditLookList: does not set its font"},
    {"a part that takes the application skin's font",
     [](Json& skin) {
         Named(ControlSkin(skin, "SkinningDialogAppSkinEditor").at("subControls"),
               "panelAppName")["font"]["inheritsFromParent"] = false;
     },
     "dialogAppSkinEditor/panelAppName: does not inherit its dialog's font"},
    {"a dialog wider than the screen",
     [](Json& skin) {
         Named(skin.at("subControls"), "dialogControlEditor")["layout"]["xPlacement"]["size"]["absOffset"] = 1100.0;
     },
     "dialogControlEditor: does not fit a screen of 1024 by 768 along axis 0"},
    {"a dialog missing",
     [](Json& skin) {
         Json& records = skin.at("subControls");
         records.erase(records.begin() + 2);
     },
     "dialogEditLookList: missing"},
    {"a context menu of its own",
     [](Json& skin) {
         Json menu = Named(skin.at("subControls"), "dialogRenameSkin");
         menu["name"] = "contextMenu";
         skin.at("subControls").push_back(menu);
     },
     "contextMenu: the editor's controls take the application skin's"},
};

class EditorSkinFault : public EditorSkin, public testing::WithParamInterface<FaultCase>
{
protected:
    void EditEditorSkin(const fs::path& file) override
    {
        EditorSkin::EditEditorSkin(file);
        EditorSkinChecks::EditJsonFile(file.string(), GetParam().edit);
    }
};

TEST_P(EditorSkinFault, IsNamedByTheChecks)
{
    DialogContractRegistration contract(*app->factory);
    std::string faults = Lines(CheckAll());
    EXPECT_NE(faults.find(GetParam().named), std::string::npos) << faults;
}

INSTANTIATE_TEST_SUITE_P(Faults, EditorSkinFault, testing::ValuesIn(kFaultCases));

// Each dialog of the skin, made as the editor makes its dialogs, run modally.
class EditorDialogs : public EditorSkin
{
protected:
    RCPtr<LDialog> Dialog(const std::u16string& name)
    {
        RCPtr<LDialog> dialog(dynamic_cast<LDialog*>(CreateEditorControl(name.c_str()).Get()));
        EXPECT_TRUE(dialog) << StringW(name.c_str()).ToNarrow().GetString();
        return dialog;
    }
    static void Release(const RCPtr<LDialog>& dialog)
    {
        dialog->Close();
        dialog->ReleaseInternalReferences();
    }
};

TEST_F(EditorDialogs, EachEndsByOkWithOneAndByCancelWithTwo)
{
    for (const std::u16string& name : EditorSkinChecks::DialogRecords())
        for (auto [button, result] : {std::pair{"buttonOK", 1}, std::pair{"buttonCancel", 2}})
        {
            const std::string what = StringW(name.c_str()).ToNarrow().GetString() + std::string(" ") + button;
            RCPtr<LDialog> dialog = Dialog(name);
            ASSERT_TRUE(dialog) << what;
            // The control edit dialog and the application editor live in windows of their own
            // and are never run modally: they have neither button.
            if (dynamic_cast<LControlEditDlg*>(dialog.Get()) || dynamic_cast<LAppEditDlg*>(dialog.Get()))
            {
                Release(dialog);
                break;
            }
            // A dialog of an editor class closes by OK only with its input: its own tests say how.
            if (result == 1 && typeid(*dialog) != typeid(LDialog))
            {
                Release(dialog);
                continue;
            }
            ModalDriver driver;
            bool title = false;
            driver
                .Then([&](const RCPtr<LDialog>& shown) {
                    title = shown == dialog && !shown->GetText().IsEmpty();
                    return true;
                })
                .Click(button)
                .Start();
            EXPECT_EQ(dialog->DoModal(), result) << what;
            EXPECT_EQ(driver.StepsRun(), 2u) << what;
            EXPECT_EQ(Lines(driver.Failures()), "") << what;
            EXPECT_TRUE(title) << what << ": the dialog shown, with its title";
            Release(dialog);
        }
}

// The application's current skin may be its Large one (18 points): the editor's dialogs keep
// their own font, and so do their parts.
TEST_F(EditorDialogs, KeepTheirOwnFontUnderTheApplicationsLargeSkin)
{
    ASSERT_EQ(app->factory->SetCurrentSkinIndex(1), S_OK);
    float size = 0;
    int32_t style = 0;
    StringW family;
    ASSERT_EQ(app->factory->GetSkinFont(family, size, style), S_OK);
    ASSERT_EQ(size, 18.0f) << "the Large skin";
    RCPtr<LDialog> dialog = Dialog(u"dialogRenameSkin");
    ASSERT_TRUE(dialog);
    for (const RCPtr<LControl>& control : {RCPtr<LControl>(dialog), dialog->GetChildControl(u"buttonOK")})
    {
        ASSERT_TRUE(control && control->GetFont());
        EXPECT_EQ(std::string(control->GetFont()->GetFamily().ToNarrow().GetString()), "DejaVu Sans");
        EXPECT_EQ(control->GetFont()->GetSize(), 9.0f) << control->GetName().ToNarrow().GetString();
    }
    Release(dialog);
}

TEST_F(EditorDialogs, TheDriverEndsADialogWithAnyResult)
{
    RCPtr<LDialog> dialog = Dialog(u"dialogRenameSkin");
    ASSERT_TRUE(dialog);
    ModalDriver driver;
    driver.SetText("buttonOK", "Apply").EndWith(6).Start();
    EXPECT_EQ(dialog->DoModal(), 6);
    EXPECT_EQ(Lines(driver.Failures()), "");
    EXPECT_EQ(std::string(dialog->GetChildControl(u"buttonOK")->GetText().ToNarrow().GetString()), "Apply");
    Release(dialog);
}

// The driver's message may be taken by a loop that is not the dialog's (a pump of the test's
// input that opens the dialog, say): however many passes that loop makes, the step waits
// without posting itself again, which would keep the thread from ever taking the input, and
// runs in the next modal loop. Until then it is named as waiting.
TEST_F(EditorDialogs, TheDriverWaitsForTheNextModalLoop)
{
    RCPtr<LDialog> dialog = Dialog(u"dialogRenameSkin");
    ASSERT_TRUE(dialog);
    ModalDriver driver;
    driver.EndWith(5).Start();
    for (int pumps = 0; pumps < 3; ++pumps)
        TestSupport::Gui::PumpMessages();
    EXPECT_EQ(Lines(driver.Failures()), "end with 5: no modal dialog\n");
    // A driver that does not run is a failure, not a test that never ends: the loop is ended
    // after passes of its own, which stop once the driver ran, as the loop ends a dialog only
    // when it runs out of messages.
    constexpr UINT kGuardMessage = WM_APP + 1;
    TestSupport::Gui::ScriptWindow guard;
    ASSERT_TRUE(guard.Create());
    int passes = 0;
    guard.steps[kGuardMessage] = [&] {
        RCPtr<LRootWindow> window = LRootWindow::Of(*dialog);
        if (!window || !ModalDriver::ModalDialog() || driver.StepsRun() > 0)
            return;
        if (++passes < 1000)
            guard.PostMessage(kGuardMessage);
        else
            window->EndModal(-1);
    };
    guard.PostMessage(kGuardMessage);
    EXPECT_EQ(dialog->DoModal(), 5);
    EXPECT_EQ(Lines(driver.Failures()), "");
    EXPECT_EQ(driver.StepsRun(), 1u);
    guard.DestroyWindow();
    Release(dialog);
}

TEST_F(EditorDialogs, AStepThatFailsEndsTheLoop)
{
    RCPtr<LDialog> dialog = Dialog(u"dialogRenameSkin");
    ASSERT_TRUE(dialog);
    ModalDriver driver;
    driver.Click("textBoxName").EndWith(1).Start();
    EXPECT_EQ(dialog->DoModal(), -1);
    EXPECT_EQ(Lines(driver.Failures()), "click textBoxName: failed\n");
    Release(dialog);
}

// A dialog of the editor's skin given a combo box with three items, its drop-down list and rows
// drawn with the editor's button look.
class EditorDialogWithChoice : public EditorDialogs
{
protected:
    void EditEditorSkin(const fs::path& file) override
    {
        EditorDialogs::EditEditorSkin(file);
        Json skin = Json::parse(std::ifstream(file));
        const Json button = Named(DialogSkin(skin).at("subControls"), "buttonOK");
        auto part = [&](const char* name, const char* type, double height) {
            Json record = button;
            record["name"] = name;
            record["class"] = type;
            record["skin"] = "SkinningChoice";
            record.erase("stringTable");
            Json& x = record["layout"]["xPlacement"];
            x["position"]["relOffset"] = 0.0;
            x["position"]["absOffset"] = 0.0;
            x["size"] = {{"reference", "parent"}, {"relOffset", 1.0}, {"absOffset", 0.0}};
            Json& y = record["layout"]["yPlacement"];
            y["position"]["relOffset"] = 0.0;
            y["position"]["absOffset"] = 0.0;
            y["size"]["absOffset"] = height;
            return record;
        };
        auto looks = [](size_t count) { return Json(std::vector<std::string>(count, "Skinning.Button.Normal")); };

        Json list = part("listBox", "Framework.ListBox", 60);
        list["layout"]["clip"] = false;
        list["layout"]["zOrder"] = 100;
        list["layout"]["visible"] = false;
        list["layout"]["yPlacement"]["position"]["relOffset"] = 1.0;
        Json& controls = skin.at("controls");
        controls.push_back({{"class", "Framework.ComboBox"},
                            {"skin", "SkinningChoice"},
                            {"lookList", looks(7)},
                            {"subControls", {list}}});
        controls.push_back({{"class", "Framework.ListBox"},
                            {"skin", "SkinningChoice"},
                            {"lookList", looks(1)},
                            {"subControls", {part("templateItem", "Framework.ListBoxItem", 18)}}});
        controls.push_back({{"class", "Framework.ListBoxItem"}, {"skin", "SkinningChoice"}, {"lookList", looks(14)}});

        Json combo = part("comboBoxChoice", "Framework.ComboBox", 24);
        combo["layout"]["xPlacement"]["size"] = {{"reference", "self"}, {"relOffset", 0.0}, {"absOffset", 160.0}};
        combo["layout"]["yPlacement"]["position"]["absOffset"] = 8.0;
        combo["stringTable"] = Json::array();
        for (const char* item : {"One", "Two", "Three"})
            combo["stringTable"].push_back({{"id", "ITEM." + std::to_string(combo["stringTable"].size())},
                                            {"help", ""},
                                            {"strings", {{{"lcid", 9}, {"text", item}}}}});
        DialogSkin(skin).at("subControls").push_back(combo);
        std::ofstream(file) << skin.dump(1, '\t');
    }
};

TEST_F(EditorDialogWithChoice, TheDriverPicksAnItem)
{
    RCPtr<LDialog> dialog = Dialog(u"dialogPlain");
    ASSERT_TRUE(dialog);
    ModalDriver driver;
    driver.PickItem("comboBoxChoice", 2).Click("buttonOK").Start();
    EXPECT_EQ(dialog->DoModal(), 1);
    EXPECT_EQ(Lines(driver.Failures()), "");
    RCPtr<LComboBox> combo = dialog->GetPart<LComboBox>(u"comboBoxChoice");
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->GetSelectedIndex(), 2);
    EXPECT_EQ(std::string(combo->GetText().ToNarrow().GetString()), "Three");
    Release(dialog);
}

// The editor's controls carry no "contextMenu" of their own: a menu shown over one is made from
// the application's current skin, and appears.
TEST_F(EditorDialogs, AContextMenuInsideOneComesFromTheApplicationSkin)
{
    RCPtr<LDialog> dialog = Dialog(u"dialogAddEditSkin");
    ASSERT_TRUE(dialog);
    RCPtr<LMenuDescriptor> menu(new LMenuDescriptor);
    menu->InsertNewItem(0, u"Rename...", u"NID_RENAME_COMPONENT", true, false);
    RCPtr<LPopupMenu> popup;
    bool shown = false;
    ModalDriver driver;
    driver
        .Then([&](const RCPtr<LDialog>& running) {
            RCPtr<LControl> button = running->GetChildControl(u"buttonOK");
            button->ShowContextMenu(menu);
            popup = button->GetPart<LPopupMenu>(u"contextMenu");
            app->ProcessIdle(true);
            shown = popup && popup->IsDisplayed(1);
            return true;
        })
        .EndWith(2)
        .Start();
    EXPECT_EQ(dialog->DoModal(), 2);
    EXPECT_EQ(Lines(driver.Failures()), "");
    ASSERT_TRUE(popup) << "a popup menu made under the button";
    EXPECT_TRUE(shown) << "and shown";
    const RCPtr<LControlDescriptor>& made = popup->GetDescriptor();
    ASSERT_TRUE(made);
    const RCPtr<LControlDescriptor>& applications = app->factory->GetControlDescriptor(u"contextMenu");
    ASSERT_TRUE(applications);
    EXPECT_EQ(std::string(made->GetIdentifier()->ToString().ToNarrow().GetString()),
              std::string(applications->GetIdentifier()->ToString().ToNarrow().GetString()))
        << "the current application skin's record";
    EXPECT_FALSE(app->factory->GetControlDescriptor(u"contextMenu", GetSkinEditorSkin())) << "none in the editor's";
    Release(dialog);
}
}
