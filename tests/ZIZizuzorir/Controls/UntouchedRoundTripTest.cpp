// The skin editor changes only what the author changed. On a skin source folder (the shipped
// panel skin, the test fixtures, and one whose values lie outside every input's range), every
// panel and dialog the editor offers for every control is opened and applied or confirmed with
// OK, nothing in it changed: the application editor's skin, string and child dialogs, and for
// each control its edit dialog (applied, each look slot shown and applied, the look list dialog,
// the child, string and create-parameter dialogs of each row) and those of its children. The
// export after that writes the folder byte for byte as the export before it did, and no error box
// was shown. One case per fixture and skin, so that none runs long.
#include "Platform/Gui/MessageBox.h"
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/JsonSkinFormat.h"
#include "ZIZizuzorir/Controls/AppChildrenPanel.h"
#include "ZIZizuzorir/Controls/AppEditDlg.h"
#include "ZIZizuzorir/Controls/AppSkinsPanel.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/ControlEditDlg.h"
#include "ZIZizuzorir/Controls/ControlEditStringPropertyPanel.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/MultiColumnListBox.h"
#include "tests/ZIZizuzorir/Controls/AppEditorPanelFixture.h"
#include "tests/ZIZizuzorir/Controls/ColorPanels.h"
#include "tests/ZIZizuzorir/Controls/EditorSkinFixture.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/FixtureFonts.h"
#include "tests/support/Gui/MessagePump.h"
#include "tests/support/Gui/ModalDriver.h"
#include "tests/support/Gui/TestWindow.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <vector>

namespace EditorTests
{
namespace
{
namespace fs = std::filesystem;
using Json = JsonSkin::Json;
using TestSupport::Gui::ModalDriver;

// Every file below the folder by its relative path, with its bytes.
std::map<std::string, std::string> ReadFolder(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
        {
            std::ifstream in(entry.path(), std::ios::binary);
            files[fs::relative(entry.path(), folder).generic_string()] =
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    return files;
}

// The first line where two texts part, with its number, for a message.
std::string FirstDifference(const std::string& before, const std::string& after)
{
    std::istringstream a(before), b(after);
    std::string lineA, lineB;
    for (int number = 1;; ++number)
    {
        const bool moreA = bool(std::getline(a, lineA)), moreB = bool(std::getline(b, lineB));
        if (!moreA && !moreB)
            return "the same lines, other line ends";
        if (!moreA || !moreB || lineA != lineB)
            return "line " + std::to_string(number) + ": \"" + (moreA ? lineA : "<end>") + "\" became \"" +
                   (moreB ? lineB : "<end>") + "\"";
    }
}

// A folder whose loaded values lie outside the inputs' ranges, made from the control edit
// dialog's fixture: client offsets on the wrong side of their edges and past their bounds, text
// edges relative past 1 and absolute past the inputs' limits, alignments past 1, layout values past
// the panels' boxes, strings holding backslashes (a literal backslash-n and backslash-t among
// them), line feeds, tabs and a carriage return, and fonts absent, present and not inherited,
// also on a top-level control.
void PlantValuesOutsideTheRanges(const fs::path& folder)
{
    const fs::path file = folder / "AppSkins/Application.dsc";
    Json application = Json::parse(std::ifstream(file));
    for (Json& look : application.at("looks"))
    {
        if (look.at("name") == "Ce.Caption")
        {
            Json& client = look.at("clientPart");
            client["offsetLeft"] = -2;
            client["offsetTop"] = 12000;
            client["offsetRight"] = 5;
            client["offsetBottom"] = 3;
            Json& text = look.at("text");
            text["xAlignment"] = 1.5;
            text["yAlignment"] = -0.25;
            text["xRelOffset"] = Json::array({-1.5, 1.25});
            text["xAbsOffset"] = Json::array({-12000, 12000});
            text["yRelOffset"] = Json::array({0.125, 2.5});
        }
    }
    const Json strings = Json::parse(R"([{"id": "LABEL", "help": "C:\\help\\new\tand\nmore",
        "strings": [{"lcid": 9, "text": "C:\\temp\\new\nline\ttab\r\nend\\"}]},
        {"id": "LABEL_PLAIN", "help": "", "strings": [{"lcid": 9, "text": "a \\n b \\t c \\\\ d"}]}])");
    for (Json& skin : application.at("skins"))
    {
        skin["stringTable"] = Json::parse(R"([{"id": "STATUS_READY", "help": "\\n",
            "strings": [{"lcid": 9, "text": "one\\two\nthree"}]}])");
        for (Json& top : skin.at("subControls"))
        {
            top["font"] = Json{{"inheritsFromParent", false}, {"size", 200.0}, {"sizeIsRelative", true}};
            Json& placement = top.at("layout").at("xPlacement");
            placement["size"]["relOffset"] = 12.5;
            placement["size"]["absOffset"] = 1e6;
        }
    }
    for (Json& record : application.at("controls"))
        if (record.contains("subControls"))
            for (Json& child : record.at("subControls"))
            {
                if (child.at("name") != "caption")
                    continue;
                child["stringTable"] = strings;
                child["font"] = Json{{"inheritsFromParent", false}, {"family", "Nowhere Sans"}, {"size", 0.05}};
                child["createParams"] = Json::parse(R"([{"id": "PATH", "type": "string", "value": "C:\\a\\n"}])");
                Json& x = child.at("layout").at("xPlacement");
                x["position"]["anchor"] = 2.0;
                x["position"]["relOffset"] = 1.5;
                x["position"]["absOffset"] = 12000.0;
                x["size"]["relOffset"] = -12.0;
                x["size"]["absOffset"] = -1e6;
                x["minSize"]["absOffset"] = 123.456;
                Json& y = child.at("layout").at("yPlacement");
                y["position"]["absOffset"] = -12000.5;
                y["maxSize"]["relOffset"] = 10.5;
            }
    std::ofstream(file, std::ios::binary) << application.dump(1, '\t');
}

struct RoundTripCase
{
    const char* name;
    // The fixture's folder below the sources.
    const char* folder;
    // The row of the skins list whose skin is walked.
    int32_t skinRow;
    // The controls walked: every `shards`th of the skin's, in the order of its tree, from the
    // `shard`th.
    int32_t shard;
    int32_t shards;
    void (*plant)(const fs::path& folder);
};

void PrintTo(const RoundTripCase& c, std::ostream* out)
{
    *out << c.name << ", skin " << c.skinRow << ", controls " << c.shard << " of every " << c.shards;
}

// A control of the skin walked, with its owners' path as the editor opens its dialog.
struct WalkedControl
{
    RCPtr<LControlDescriptor> descriptor;
    StringArrayT path;
    std::string where;
};

void CollectControls(const RCPtr<LControlDescriptor>& descriptor, StringArrayT path, const std::string& where,
                     std::vector<WalkedControl>& controls)
{
    if (!descriptor)
        return;
    const std::string here = where + "/" + Narrow(descriptor->GetControlName());
    controls.push_back({descriptor, path, here});
    path.AddString(descriptor->GetControlName());
    const RCPtr<LSkinDescriptor>& skin = descriptor->GetSkinDescriptor();
    const ControlDescriptorList* children = skin ? skin->GetSubControls().Get() : nullptr;
    for (uint32_t i = 0; children && i < children->GetCount(); ++i)
        CollectControls(*children->GetAt(i), path, here, controls);
}

class UntouchedRoundTrip : public TestSupport::Gui::GuiTest, public testing::WithParamInterface<RoundTripCase>
{
protected:
    void SetUp() override
    {
        TestSupport::Gui::UseFixtureFonts();
        GuiTest::SetUp();
        skinFolder = fs::path(TestSupport::MachineRoot()) / "round-trip-source";
        fs::remove_all(skinFolder);
        fs::copy(TestSupport::SourcePath(GetParam().folder), skinFolder, fs::copy_options::recursive);
        // A skin source tree holds its description in "AppSkins", where the editor's exports go.
        if (fs::exists(skinFolder / "Application.dsc"))
        {
            fs::create_directories(skinFolder / "AppSkins");
            fs::rename(skinFolder / "Application.dsc", skinFolder / "AppSkins/Application.dsc");
        }
        // What the editor needs beside the description: its skin, its images (among the
        // panel's) and the skeletons' templates.
        fs::create_directories(skinFolder / "Images");
        fs::copy(ShippedSkinFolder() / "Images", skinFolder / "Images",
                 fs::copy_options::recursive | fs::copy_options::skip_existing);
        for (const char* shared : {kEditorSkinFile, "SharedComponents/Images", "SharedComponents/SkeletonTemplates"})
            if (!fs::exists(skinFolder / shared) && fs::exists(ShippedSkinFolder() / shared))
            {
                fs::create_directories((skinFolder / shared).parent_path());
                fs::copy(ShippedSkinFolder() / shared, skinFolder / shared, fs::copy_options::recursive);
            }
        if (GetParam().plant)
            GetParam().plant(skinFolder);
        ASSERT_NO_FATAL_FAILURE(StartEditorTestApplication(skinFolder, app));
        // The application's current skin is the factory's, as in the program.
        app->factory->currentSkinIndex.reset();
        // Its first top-level control runs in the main window where the program can make it, so
        // that its dialog edits the live control.
        const RCPtr<LAppSkin> current = *GetFactoryApplication()->GetSkins().GetAt(0);
        if (current && current->GetControlDescriptors().GetCount() > 0)
            try
            {
                TestSupport::Gui::TestWindow* main = app->MainWindow();
                RCPtr<LControl> live = app->CreateControl(
                    (*current->GetControlDescriptors().GetAt(0))->GetControlName().GetString(), main->GetRootWindow());
                if (live)
                    main->SetRootControl(live);
                TestSupport::Gui::PumpMessages();
            }
            catch (const std::exception&)
            {
                // A class of the application's own, which only its program makes.
            }
    }
    void TearDown() override
    {
        const RCPtrArray<LControlEditDlg>& open = LControlEditDlg::GetOpenDialogs();
        while (open.GetCount() > 0)
            Close(*open.GetAt(open.GetCount() - 1));
        if (RCPtr<LAppEditDlg> editor = LAppEditDlg::GetOpenEditor())
        {
            editor->Close();
            editor->ReleaseInternalReferences();
        }
        CloseEditorTestApplication(app);
    }

    static void Close(const RCPtr<LControlEditDlg>& dialog)
    {
        dialog->Close();
        dialog->ReleaseInternalReferences();
    }

    // Clicks the button, and the modal dialog it opens ends with OK, nothing in it changed.
    void ConfirmUnchanged(const RCPtr<LButton>& button, const std::string& where)
    {
        ASSERT_TRUE(button) << where;
        if (!button->IsEnabled(false))
            return;
        ModalDriver driver;
        driver.EndWith(1).Start();
        button->Distribute(LNotification::Create(u"NID_LEFT_CLICK", nullptr));
        EXPECT_EQ(Lines(driver.Failures()), "") << where;
    }

    // Each row of the list selected, and its edit dialog confirmed unchanged.
    void ConfirmEveryRow(const RCPtr<LControl>& panel, const char* list, const char* editButton,
                         const std::string& where)
    {
        ASSERT_TRUE(panel) << where;
        RCPtr<LMultiColumnListBox> rows = panel->GetPart<LMultiColumnListBox>(StringW(list));
        ASSERT_TRUE(rows) << where << ": " << list;
        for (int32_t row = 0; row < rows->GetRowCount(); ++row)
        {
            rows->SetSelection(row, row, true);
            ConfirmUnchanged(panel->GetPart<LButton>(StringW(editButton)), where + " " + editButton + " row " +
                                                                               std::to_string(row) + " (" +
                                                                               Narrow(rows->GetItemText(0, row)) + ")");
        }
    }

    // The control's dialog applied, each look slot shown and applied, each of its dialogs
    // confirmed; the dialog closed.
    void WalkControl(const RCPtr<LControlEditDlg>& dialog, const std::string& where)
    {
        ASSERT_TRUE(dialog) << where;
        ++walked;
        dialog->RequestUpdate(false);
        dialog->RequestUpdate(true);
        if (RCPtr<LComboBox> slots = PartAt<LComboBox>(dialog, kLookSelection + "comboBoxSelectedLook"))
            for (int32_t slot = 0; slots->GetListBox() && slot < slots->GetListBox()->GetItemCount(); ++slot)
            {
                slots->SetSelectedIndex(slot);
                dialog->RequestUpdate(false);
            }
        ConfirmUnchanged(PartAt<LButton>(dialog, kLookSelection + "buttonEditLookList"), where + " look list");
        ConfirmEveryRow(PartAt<LControl>(dialog, kClassPage + "panelViewChildren"), "childViewMultiColumnListBox",
                        "buttonEditChild", where);
        ConfirmEveryRow(PartAt<LControl>(dialog, kClassPage + "strings"), "listBox2ColumnSortableStringTable",
                        "buttonEditStringTableEntry", where);
        ConfirmEveryRow(PartAt<LControl>(dialog, kClassPage + "createParamsEditPanel"),
                        "listBox2ColumnSortableCreateParams", "buttonEditCreateParam", where);
        Close(dialog);
    }

    fs::path skinFolder;
    RCPtr<ScrollingTests::ControlsApplication> app;
    int walked = 0;

    static inline const std::string kClassPage = "tabControl/pageHolder/class/";
    static inline const std::string kLookSelection = "tabControl/pageHolder/looklist/panelAddRemoveSelectLook/";
};

TEST_P(UntouchedRoundTrip, EveryDialogConfirmedUnchangedExportsTheSameFolder)
{
    MessageBoxAnswers boxes(IDOK);
    RCPtr<LAppEditDlg> editor = LAppEditDlg::OpenAppEditor();
    ASSERT_TRUE(editor) << (boxes.asked.empty() ? "" : boxes.asked[0].second + ": " + boxes.asked[0].first);
    ASSERT_EQ(LAppEditDlg::ExportAppEdits(), S_OK);
    const std::map<std::string, std::string> before = ReadFolder(skinFolder);

    RCPtr<LAppSkinsPanel> skins = PartAt<LAppSkinsPanel>(editor, "panelSkinAndFont/panelSkins");
    ASSERT_TRUE(skins);
    RCPtr<LMultiColumnListBox> skinRows = PartAt<LMultiColumnListBox>(skins, "multiColumnListBox");
    ASSERT_TRUE(skinRows && GetParam().skinRow < skinRows->GetRowCount());
    const int32_t row = GetParam().skinRow;
    const std::string skin = Narrow(skinRows->GetItemText(0, row));
    skinRows->SetSelection(row, -1, true);
    ConfirmUnchanged(PartAt<LButton>(skins, "buttonEditSkin"), skin + " skin dialog");
    // An edit selects the current skin again.
    skinRows->SetSelection(row, -1, true);
    ConfirmEveryRow(PartAt<LControl>(editor, "panelStringTable"), "listBox2ColumnSortableStringTable",
                    "buttonEditStringTableEntry", skin);
    ConfirmEveryRow(PartAt<LAppChildrenPanel>(editor, "panelAppChildren"), "multiColumnListBox", "buttonEditChild",
                    skin);
    // Each top-level control's dialog opened from the children panel, the others by their
    // descriptors, as the Go To Child commands open them.
    const RCPtr<LAppSkin> selected = skins->GetSelectedSkin();
    ASSERT_TRUE(selected);
    std::vector<WalkedControl> controls;
    StringArrayT path;
    path.AddString(selected->GetName().GetFullName());
    const RCPtrArray<LControlDescriptor>& tops = selected->GetControlDescriptors();
    for (uint32_t i = 0; i < tops.GetCount(); ++i)
        CollectControls(*tops.GetAt(i), path, skin, controls);
    for (size_t i = size_t(GetParam().shard); i < controls.size(); i += size_t(GetParam().shards))
    {
        const WalkedControl& control = controls[i];
        WalkControl(control.path.GetCount() == 1 ? editor->OpenChildEditor(control.descriptor->GetControlName(), false)
                                                 : LControlEditDlg::OpenForDescriptor(control.descriptor, control.path),
                    control.where);
    }
    EXPECT_GT(walked, 0);

    ASSERT_EQ(LAppEditDlg::ExportAppEdits(), S_OK);
    const std::map<std::string, std::string> after = ReadFolder(skinFolder);
    for (const auto& [path, bytes] : before)
    {
        auto found = after.find(path);
        if (found == after.end())
            ADD_FAILURE() << path << " is gone";
        else if (found->second != bytes)
            ADD_FAILURE() << path << " changed, " << FirstDifference(bytes, found->second);
    }
    for (const auto& [path, bytes] : after)
        EXPECT_TRUE(before.count(path)) << path << " is new";
    for (const auto& [text, caption] : boxes.asked)
        ADD_FAILURE() << "a box \"" << caption << "\": " << text;
}

// The cases of a fixture's skin, its controls split among `shards` of them.
std::vector<RoundTripCase> Cases(const char* name, const char* folder, int32_t skinRow, int32_t shards,
                                 void (*plant)(const fs::path&) = nullptr)
{
    std::vector<RoundTripCase> cases;
    for (int32_t shard = 0; shard < shards; ++shard)
        cases.push_back({name, folder, skinRow, shard, shards, plant});
    return cases;
}

std::vector<RoundTripCase> AllCases()
{
    std::vector<std::vector<RoundTripCase>> groups = {
        Cases("PanelSkin", "Panel/Panel/Skin", 0, 8),
        Cases("PanelSkin", "Panel/Panel/Skin", 1, 8),
        Cases("ControlEditFixture", "tests/ZIZizuzorir/Controls/ControlEditFixture", 0, 1),
        Cases("ControlEditFixture", "tests/ZIZizuzorir/Controls/ControlEditFixture", 1, 1),
        Cases("ValuesOutsideTheRanges", "tests/ZIZizuzorir/Controls/ControlEditFixture", 0, 1,
              PlantValuesOutsideTheRanges),
        Cases("ValuesOutsideTheRanges", "tests/ZIZizuzorir/Controls/ControlEditFixture", 1, 1,
              PlantValuesOutsideTheRanges),
        Cases("SkinToolFixture", "tests/Programs/SkinTool/Fixture", 0, 1),
        Cases("SkinToolFixture", "tests/Programs/SkinTool/Fixture", 1, 1),
        Cases("GenerateFixture", "tests/Programs/SkinTool/GenerateFixture", 0, 1),
        Cases("ControlsFixture", "tests/ZIZizuzorir/Controls/Fixture", 0, 4),
        Cases("ChoiceFixture", "tests/ZIZizuzorir/Controls/ChoiceFixture", 0, 4),
        Cases("MenuFixture", "tests/ZIZizuzorir/Controls/MenuFixture", 0, 4),
        Cases("PanelFixture", "tests/Panel/Panel/Fixture", 0, 1),
    };
    std::vector<RoundTripCase> all;
    for (const std::vector<RoundTripCase>& group : groups)
        all.insert(all.end(), group.begin(), group.end());
    return all;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, UntouchedRoundTrip, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<RoundTripCase>& info) {
                             return std::string(info.param.name) + "Skin" + std::to_string(info.param.skinRow) +
                                    "Part" + std::to_string(info.param.shard);
                         });
}
}
