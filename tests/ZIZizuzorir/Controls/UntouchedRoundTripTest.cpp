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
#include "tests/ZIZizuzorir/Controls/RoundTripFixture.h"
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

class UntouchedRoundTrip : public EditorRoundTrip, public testing::WithParamInterface<RoundTripCase>
{
protected:
    void SetUp() override { StartOn(GetParam().folder, GetParam().plant); }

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

    int walked = 0;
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
