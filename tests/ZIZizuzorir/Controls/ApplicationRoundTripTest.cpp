// The application editor changes the value the author edited and nothing else. On a JSON skin
// folder, an XML one and one whose values lie outside the inputs' ranges, the application editor
// is opened and each input of its pages is changed alone: the application's name typed, every
// number, button and list of the skin font panel of each skin, the skins and children panels'
// dialogs confirmed with nothing changed, another skin loaded, and a skin added. After each
// change the editor exports, and the description the skin tool dumps of the export is compared
// with the dump of the folder as it was loaded: the two differ in that one value (the dumps'
// lines of what changed), in the added skin alone, or not at all for what confirms nothing new.
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/JsonSkinFormat.h"
#include "ZIZizuzorir/Controls/AddEditAppSkinDlg.h"
#include "ZIZizuzorir/Controls/AddEditControlDlg.h"
#include "ZIZizuzorir/Controls/AppEditDlg.h"
#include "ZIZizuzorir/Controls/AppSkinsPanel.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/EditorInputs.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/MultiColumnListBox.h"
#include "ZIZizuzorir/Controls/NumericUpDown.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "tests/ZIZizuzorir/Controls/AppEditorPanelFixture.h"
#include "tests/ZIZizuzorir/Controls/RoundTripFixture.h"
#include "tests/support/Gui/MessagePump.h"
#include "tests/support/Gui/ModalDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace EditorTests
{
namespace
{
namespace fs = std::filesystem;

// The values outside the inputs' ranges, and a skin font past the size input's ends on either
// side: above its top and below its bottom, with more decimals than it shows.
void PlantApplicationValuesOutsideTheRanges(const fs::path& folder)
{
    PlantValuesOutsideTheRanges(folder);
    const fs::path file = folder / "AppSkins/Application.dsc";
    JsonSkin::Json application = JsonSkin::Json::parse(std::ifstream(file));
    double size = 100.125;
    for (JsonSkin::Json& skin : application.at("skins"))
    {
        skin["font"]["size"] = size;
        size = -12.345;
    }
    std::ofstream(file, std::ios::binary) << application.dump(1, '\t');
}

struct ApplicationCase
{
    const char* name;
    const char* folder;
    void (*plant)(const fs::path& folder);
    bool xml = false;
};

void PrintTo(const ApplicationCase& c, std::ostream* out)
{
    *out << c.name;
}

// The lines of two dumps that differ, each pair "- before\n+ after"; a note when the two have
// other numbers of lines.
std::vector<std::pair<std::string, std::string>> ChangedLines(const std::string& before, const std::string& after,
                                                              std::string& note)
{
    std::istringstream a(before), b(after);
    std::vector<std::pair<std::string, std::string>> changed;
    std::string lineA, lineB;
    for (;;)
    {
        const bool moreA = bool(std::getline(a, lineA)), moreB = bool(std::getline(b, lineB));
        if (!moreA && !moreB)
            break;
        if (moreA != moreB)
        {
            note = "the dumps have other numbers of lines: " + FirstDifference(before, after);
            break;
        }
        if (lineA != lineB)
            changed.push_back({lineA, lineB});
    }
    return changed;
}

// The words of a dump's line, split at blanks, a quoted name whole.
std::vector<std::string> Tokens(const std::string& line)
{
    std::vector<std::string> tokens;
    std::string word;
    bool quoted = false;
    for (char c : line)
    {
        if (c == '"')
            quoted = !quoted;
        if (c == ' ' && !quoted)
        {
            if (!word.empty())
                tokens.push_back(word);
            word.clear();
        }
        else
            word += c;
    }
    if (!word.empty())
        tokens.push_back(word);
    return tokens;
}

// Why the export is not the loaded description with the one line that starts with `head` (after
// its indent) changed, in one word when `oneWord`; empty when it is.
std::string OnlyLineChanged(const std::string& loaded, const std::string& exported, const std::string& head,
                            bool oneWord)
{
    std::string note;
    const auto changed = ChangedLines(loaded, exported, note);
    if (!note.empty())
        return note;
    if (changed.empty())
        return "nothing changed";
    std::string why;
    for (const auto& [a, b] : changed)
    {
        const std::vector<std::string> x = Tokens(a), y = Tokens(b);
        int words = 0;
        for (size_t i = 0; i < x.size() && i < y.size(); ++i)
            words += x[i] != y[i];
        if (changed.size() > 1 || x.empty() || x[0] != head || x.size() != y.size() || (oneWord && words != 1))
            why += "\n- " + a + "\n+ " + b;
    }
    return why;
}

class ApplicationRoundTrip : public EditorRoundTrip, public testing::WithParamInterface<ApplicationCase>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartOn(GetParam().folder, GetParam().plant));
        loaded = Dump(skinFolder);
        editor = LAppEditDlg::OpenAppEditor();
        ASSERT_TRUE(editor) << "the application editor did not open on " << GetParam().folder;
        skins = PartAt<LAppSkinsPanel>(editor, "panelSkinAndFont/panelSkins");
        ASSERT_TRUE(skins);
        skinRows = PartAt<LMultiColumnListBox>(skins, "multiColumnListBox");
        ASSERT_TRUE(skinRows);
        // The export of the folder untouched is the folder as it was loaded.
        ASSERT_EQ(LAppEditDlg::ExportAppEdits(), S_OK);
        untouched = ReadFolder(skinFolder / "AppSkins");
        const std::string exported = Dump(skinFolder);
        if (GetParam().xml)
        {
            // What an XML skin's first export writes otherwise is where the edits start from.
            ASSERT_EQ(XmlFirstExportDifference(loaded, exported), "") << "the untouched export";
            loaded = exported;
        }
        ASSERT_EQ(FirstDifferenceOrNone(loaded, exported), "") << "the untouched export";
    }

    void TearDown() override
    {
        for (const auto& [text, caption] : boxes.asked)
            ADD_FAILURE() << "a box \"" << caption << "\": " << text;
        editor = nullptr;
        EditorRoundTrip::TearDown();
    }

    static std::string FirstDifferenceOrNone(const std::string& a, const std::string& b)
    {
        return a == b ? std::string() : FirstDifference(a, b);
    }

    // Exports, and says how the folder's description now differs from the loaded one.
    std::string ExportedDump()
    {
        EXPECT_EQ(LAppEditDlg::ExportAppEdits(), S_OK);
        return Dump(skinFolder);
    }

    // The rows of the skins other than the editor's own, which the editor does not let be edited.
    std::vector<int32_t> ApplicationSkinRows() const
    {
        std::vector<int32_t> rows;
        for (int32_t row = 0; row < skinRows->GetRowCount(); ++row)
            if (Narrow(skinRows->GetItemText(0, row)) != "Framework.Skinning")
                rows.push_back(row);
        return rows;
    }

    // The inputs of the font panel: numbers, on-off buttons and lists, by their paths below it.
    static void CollectInputs(const RCPtr<LControl>& control, const std::string& path, std::vector<std::string>& inputs)
    {
        for (uint32_t i = 0; i < control->GetChildren().GetCount(); ++i)
        {
            const RCPtr<LControl> child = control->GetChildren().GetAt(i);
            if (!child)
                continue;
            const std::string here = path + (path.empty() ? "" : "/") + Narrow(child->GetName());
            auto* button = dynamic_cast<LButton*>(child.Get());
            if (dynamic_cast<LNumericUpDown*>(child.Get()) || dynamic_cast<LComboBox*>(child.Get()) ||
                (button && button->IsToggle()))
                inputs.push_back(here);
            else
                CollectInputs(child, here, inputs);
        }
    }

    MessageBoxAnswers boxes{IDOK};
    std::string loaded;
    std::map<std::string, std::string> untouched;
    RCPtr<LAppEditDlg> editor;
    RCPtr<LAppSkinsPanel> skins;
    RCPtr<LMultiColumnListBox> skinRows;
};

TEST_P(ApplicationRoundTrip, EachFontInputOfEachSkinChangedAloneChangesThatSkinsFontAlone)
{
    const RCPtr<LControl> fontPanel = PartAt<LControl>(editor, "panelSkinAndFont/panelFont");
    ASSERT_TRUE(fontPanel);
    int changed = 0;
    for (int32_t row : ApplicationSkinRows())
    {
        skinRows->SetSelection(row, -1, true);
        TestSupport::Gui::PumpMessages();
        std::vector<std::string> inputs;
        CollectInputs(fontPanel, "", inputs);
        // The numbers and lists first, each from the font as loaded: a button switching an
        // override back may leave what the next inputs start from.
        std::stable_partition(inputs.begin(), inputs.end(),
                              [&fontPanel](const std::string& name) { return !PartAt<LButton>(fontPanel, name); });
        for (const std::string& name : inputs)
        {
            const std::string what = Narrow(skinRows->GetItemText(0, row)) + " " + name;
            const RCPtr<LControl> input = PartAt<LControl>(fontPanel, name);
            const double held = HeldValue(input);
            const StringW heldText = input ? input->GetText() : StringW();
            if (!ChangeInputOnce(input))
                continue;
            ++changed;
            // A button may stand for nothing the skin's font stores (where the font inherits
            // from), or switch an override whose value then shows what was inherited: the line
            // of the font changes, in what that override covers.
            const bool isButton = dynamic_cast<LButton*>(input.Get()) != nullptr;
            const std::string why = OnlyLineChanged(loaded, ExportedDump(), "font", !isButton);
            if (!isButton || why != "nothing changed")
            {
                EXPECT_EQ(why, "") << what;
            }
            PutInputBack(input, held, heldText);
            ASSERT_EQ(LAppEditDlg::ExportAppEdits(), S_OK) << what;
            const std::map<std::string, std::string> undone = ReadFolder(skinFolder / "AppSkins");
            if (undone == untouched)
                continue;
            // A button switching an override back shows the inherited value, not the one it
            // dropped; a number or a list must give back what it changed.
            const std::string now = Dump(skinFolder);
            if (!isButton)
            {
                ADD_FAILURE() << what << " undone: " << FirstDifference(loaded, now);
            }
            // What is left is where the next inputs start from.
            loaded = now;
            untouched = undone;
        }
    }
    EXPECT_GT(changed, 0);
}

TEST_P(ApplicationRoundTrip, TheNameTypedChangesTheNameAloneAndAnEmptyNameNothing)
{
    const RCPtr<LTextBox> nameBox = PartAt<LTextBox>(editor, "panelAppName/textBox");
    ASSERT_TRUE(nameBox);
    nameBox->ReplaceText(StringW(u""), true);
    nameBox->Validate();
    ASSERT_EQ(LAppEditDlg::ExportAppEdits(), S_OK);
    EXPECT_TRUE(ReadFolder(skinFolder / "AppSkins") == untouched) << FirstDifference(loaded, Dump(skinFolder));
    nameBox->ReplaceText(StringW(u"Typed Name"), true);
    nameBox->Validate();
    const std::string exported = ExportedDump();
    EXPECT_EQ(OnlyLineChanged(loaded, exported, "application", true), "");
    EXPECT_NE(exported.find("application \"Typed Name\"\n"), std::string::npos);
}

// The skins panel's and the children panel's dialogs confirmed with what they show, and another
// skin loaded: the description stays as it was loaded.
TEST_P(ApplicationRoundTrip, TheSkinAndChildDialogsConfirmedUnchangedAndALoadChangeNothing)
{
    const RCPtr<LControl> children = PartAt<LControl>(editor, "panelAppChildren");
    ASSERT_TRUE(children);
    const RCPtr<LMultiColumnListBox> childRows = PartAt<LMultiColumnListBox>(children, "multiColumnListBox");
    ASSERT_TRUE(childRows);
    const RCPtr<LButton> editSkin = PartAt<LButton>(skins, "buttonEditSkin");
    const RCPtr<LButton> loadSkin = PartAt<LButton>(skins, "buttonLoadSelectedSkin");
    const RCPtr<LButton> editChild = PartAt<LButton>(children, "buttonEditChild");
    ASSERT_TRUE(editSkin && loadSkin && editChild);
    int confirmed = 0;
    const auto confirm = [&](const RCPtr<LButton>& button, const std::string& what) {
        if (!button->IsEnabled(true))
            return;
        ++confirmed;
        // Closed as OK closes it, with what it shows.
        TestSupport::Gui::ModalDriver driver;
        driver.EndWith(1);
        driver.Start();
        button->Distribute(LNotification::Create(u"NID_LEFT_CLICK", nullptr));
        EXPECT_EQ(Lines(driver.Failures()), "") << what;
        ASSERT_EQ(LAppEditDlg::ExportAppEdits(), S_OK) << what;
        EXPECT_TRUE(ReadFolder(skinFolder / "AppSkins") == untouched)
            << what << ": " << FirstDifference(loaded, Dump(skinFolder));
    };
    for (int32_t row : ApplicationSkinRows())
    {
        const std::string skin = Narrow(skinRows->GetItemText(0, row));
        skinRows->SetSelection(row, -1, true);
        confirm(editSkin, "skin " + skin + " edited");
        for (int32_t child = 0; child < childRows->GetRowCount(); ++child)
        {
            childRows->SetSelection(child, -1, true);
            confirm(editChild, "skin " + skin + " child " + Narrow(childRows->GetItemText(1, child)) + " edited");
        }
    }
    EXPECT_GT(confirmed, 0);
    const std::vector<int32_t> rows = ApplicationSkinRows();
    skinRows->SetSelection(rows.back(), -1, true);
    loadSkin->Distribute(LNotification::Create(u"NID_LEFT_CLICK", nullptr));
    ASSERT_EQ(LAppEditDlg::ExportAppEdits(), S_OK);
    EXPECT_TRUE(ReadFolder(skinFolder / "AppSkins") == untouched)
        << "another skin loaded: " << FirstDifference(loaded, Dump(skinFolder));
}

// The dump's skins, each from its "skin" line to the next, and what stands before and after them.
struct SkinBlocks
{
    explicit SkinBlocks(const std::string& dump)
    {
        std::istringstream lines(dump);
        for (std::string line; std::getline(lines, line);)
        {
            if (line.rfind("skin ", 0) == 0)
                skins.push_back(line + "\n");
            else if (!skins.empty() && after.empty() && line.rfind("look ", 0) != 0 && line.rfind("part ", 0) != 0 &&
                     line.rfind("colorizer ", 0) != 0 && line.rfind("nonclient ", 0) != 0 &&
                     line.rfind("image ", 0) != 0 && line != "shared")
                skins.back() += line + "\n";
            else if (skins.empty())
                before += line + "\n";
            else
                after += line + "\n";
        }
    }

    std::string before, after;
    std::vector<std::string> skins;
};

std::string Renamed(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A skin added copies the selected one: the export holds the loaded description and, after its
// skins, that skin's under the new name, its controls identified under it.
TEST_P(ApplicationRoundTrip, AnAddedSkinIsTheSelectedOneUnderTheNewName)
{
    const int32_t row = ApplicationSkinRows().front();
    skinRows->SetSelection(row, -1, true);
    const std::string source = Narrow(skinRows->GetItemText(0, row));
    TestSupport::Gui::ModalDriver driver;
    driver.SetText("textBoxSkinName", "Copied").SetText("textBoxSkinSuffixes", "").EndWith(1);
    driver.Start();
    PartAt<LButton>(skins, "buttonAddSkin")->Distribute(LNotification::Create(u"NID_LEFT_CLICK", nullptr));
    EXPECT_EQ(Lines(driver.Failures()), "");
    const SkinBlocks was(loaded), now(ExportedDump());
    EXPECT_EQ(FirstDifferenceOrNone(was.before, now.before), "");
    EXPECT_EQ(FirstDifferenceOrNone(was.after, now.after), "");
    // The editor's own skin, read from its own file, comes after those of the description.
    std::vector<std::string> expected = was.skins;
    auto at = expected.end();
    for (auto skin = expected.begin(); skin != expected.end(); ++skin)
    {
        if (skin->rfind("skin \"" + source + "\"", 0) == 0)
            at = expected.insert(expected.end(), Renamed(Renamed(*skin, "skin \"" + source + "\"", "skin \"Copied\""),
                                                         "id \":" + source + ":", "id \":Copied:"));
        if (at != expected.end())
            break;
    }
    ASSERT_NE(at, expected.end()) << source;
    for (auto skin = expected.begin(); skin != expected.end() - 1; ++skin)
        if (skin->rfind("skin \"Framework.Skinning\"", 0) == 0)
        {
            std::rotate(skin, expected.end() - 1, expected.end());
            break;
        }
    ASSERT_EQ(now.skins.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(FirstDifferenceOrNone(expected[i], now.skins[i]), "") << "skin " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ApplicationRoundTrip,
    testing::Values(ApplicationCase{"ControlEditFixture", "tests/ZIZizuzorir/Controls/ControlEditFixture", nullptr},
                    ApplicationCase{"XmlFixture", "tests/Programs/SkinTool/XmlFixture", nullptr, true},
                    ApplicationCase{"ValuesOutsideTheRanges", "tests/ZIZizuzorir/Controls/ControlEditFixture",
                                    PlantApplicationValuesOutsideTheRanges}),
    [](const testing::TestParamInfo<ApplicationCase>& info) { return std::string(info.param.name); });
}
}
