// The skin editor changes the value the author edited and nothing else. On a skin source folder
// (the shipped panel skin, the fixtures, and one whose values lie outside every input's range),
// the edit dialog of each control of the case is opened and every number input and every toggle
// button on it, in every look slot, is changed alone: a number stepped once (down where it stands
// at its top), a button clicked. After each change the editor exports, and the description the
// skin tool dumps of the export is compared with the dump of the folder as it was loaded: the two
// differ in that one value, seen through the looks, parts and colorizers the controls name (an
// edited part or look may become an anonymous copy, an untouched one keeps its name). The dialog
// then loads its control as it was before the next input is changed. One case per fixture and
// control, so that none runs long.
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/Controls/AppEditDlg.h"
#include "ZIZizuzorir/Controls/AppSkinsPanel.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/AddEditStringTableEntryDlg.h"
#include "ZIZizuzorir/Controls/CheckedComboBox.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/ControlEditStringPropertyPanel.h"
#include "ZIZizuzorir/Controls/ControlEditDlg.h"
#include "ZIZizuzorir/Controls/EditorInputs.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/MultiColumnListBox.h"
#include "ZIZizuzorir/Controls/NumericUpDown.h"
#include "ZIZizuzorir/Controls/TabControl.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/ZIZizuzorir/Controls/AppEditorPanelFixture.h"
#include "tests/ZIZizuzorir/Controls/ColorPanels.h"
#include "tests/ZIZizuzorir/Controls/ControlEditFixture.h"
#include "tests/ZIZizuzorir/Controls/RoundTripFixture.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/MessagePump.h"
#include "tests/support/Gui/ModalDriver.h"
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace EditorTests
{
namespace
{
namespace fs = std::filesystem;

// The description the skin tool dumps of the folder, without its first line (the storage kind).
std::string Dump(const fs::path& folder)
{
    const TestSupport::ProgramResult dump =
        TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-skin"), {"dump", folder.string()});
    EXPECT_EQ(dump.ExitCode, 0) << folder << "\n" << dump.Errors;
    return dump.Output.substr(std::min(dump.Output.size(), dump.Output.find('\n') + 1));
}

// A dump read back: the lines of the skins' trees, and the looks, parts, colorizers and
// non-client lists they name, by kind and name.
struct ReadDump
{
    explicit ReadDump(const std::string& text)
    {
        std::istringstream lines(text);
        std::string line, kind, name;
        bool inTree = true;
        while (std::getline(lines, line))
        {
            if (line == "shared")
                continue;
            const std::string head = line.substr(0, line.find(' '));
            if (head == "look" || head == "part" || head == "colorizer" || head == "nonclient" || head == "image")
            {
                inTree = false;
                kind = head;
                const size_t end = line.find('"', head.size() + 2);
                name = line.substr(head.size() + 2, end == std::string::npos ? 0 : end - head.size() - 2);
                definitions[kind + ":" + name] = line.substr(std::min(line.size(), end + 1));
            }
            else if (!inTree && line.rfind("  ", 0) == 0 && kind == "nonclient")
                definitions[kind + ":" + name] += "\n" + line;
            else
                tree.push_back(line);
        }
    }

    std::vector<std::string> tree;
    std::map<std::string, std::string> definitions;
};

// A word of a dump's line: split at blanks, colons and semicolons, a quoted name whole; with the
// kind of what it names when it names a look, part, colorizer or non-client list.
struct Word
{
    std::string text, kind;
};

// A look list names looks, "client" and "part" name parts, "colorizer" colorizers,
// "nonclient" a list, and a docked part's line of a list starts with its part.
std::vector<Word> Words(const std::string& line, bool inList)
{
    std::vector<Word> words;
    std::string word, last;
    bool looks = false;
    const auto end = [&] {
        if (word.empty())
            return;
        std::string kind;
        if (word[0] == '"')
        {
            if (looks)
                kind = "look";
            else if (last == "client" || last == "part" || (inList && words.empty()))
                kind = "part";
            else if (last == "colorizer" || last == "nonclient")
                kind = last;
            word = word.substr(1, word.size() - 2);
        }
        else
        {
            last = word;
            looks = looks || word == "looks";
        }
        words.push_back({word, kind});
        word.clear();
    };
    bool quoted = false;
    for (char c : line)
    {
        if (c == '"')
            quoted = !quoted;
        if (!quoted && (c == ' ' || c == ':' || c == ';'))
            end();
        else
            word += c;
    }
    end();
    return words;
}

bool IsNumber(const std::string& token, double& value)
{
    char* end = nullptr;
    value = std::strtod(token.c_str(), &end);
    return !token.empty() && end == token.c_str() + token.size();
}

// The export's description against the loaded one, seen through the looks, parts, colorizers and
// lists the controls name.
class DescriptionChange
{
public:
    DescriptionChange(const ReadDump& loaded, const ReadDump& exported) : a(loaded), b(exported)
    {
        if (a.tree.size() != b.tree.size())
            problems.push_back("the trees have other lengths");
        for (size_t i = 0; i < a.tree.size() && i < b.tree.size(); ++i)
            Lines(a.tree[i], b.tree[i], false);
    }

    // Why the export is not the loaded description with one value changed: empty when it is.
    // The value may show at several places (every control naming what holds it, a region's edge
    // beside the part's size): every change is then the same step. A part or look holding it may
    // become an anonymous copy; one not holding it keeps its name.
    std::string OneValueChanged() const
    {
        std::string why;
        for (const std::string& problem : problems)
            why += problem + "; ";
        if (values.empty())
            return why + "nothing changed";
        std::set<double> steps;
        std::string listed;
        for (const auto& [from, to] : values)
        {
            double x = 0, y = 0;
            steps.insert(IsNumber(from, x) && IsNumber(to, y) ? std::round((y - x) * 1e6) : NAN);
            listed += " " + from + "->" + to;
        }
        if (values.size() > 1 && (steps.size() != 1 || std::isnan(*steps.begin())))
            why += "more than one value changed:" + listed;
        return why;
    }

private:
    // Compares two lines; answers whether a value changed in them or in what they name.
    bool Lines(const std::string& lineA, const std::string& lineB, bool inList)
    {
        const std::vector<Word> x = Words(lineA, inList), y = Words(lineB, inList);
        if (x.size() != y.size())
        {
            problems.push_back("\"" + lineA + "\" became \"" + lineB + "\"");
            return true;
        }
        bool changed = false;
        for (size_t i = 0; i < x.size(); ++i)
        {
            const std::string kind = x[i].kind;
            const auto definedA = a.definitions.find(kind + ":" + x[i].text);
            const auto definedB = b.definitions.find(kind + ":" + y[i].text);
            if (kind.empty() || definedA == a.definitions.end() || definedB == b.definitions.end())
            {
                if (x[i].text != y[i].text)
                {
                    values.insert({x[i].text, y[i].text});
                    changed = true;
                }
                continue;
            }
            const bool inside = Definitions(kind, x[i].text, y[i].text, definedA->second, definedB->second);
            changed = changed || inside;
            if (x[i].text == y[i].text)
                continue;
            if (y[i].text.rfind('*', 0) != 0)
                problems.push_back(kind + " \"" + y[i].text + "\" in place of \"" + x[i].text + "\"");
            else if (!inside)
                problems.push_back(kind + " \"" + x[i].text + "\" became the anonymous \"" + y[i].text +
                                   "\" of the same values");
        }
        return changed;
    }

    bool Definitions(const std::string& kind, const std::string& nameA, const std::string& nameB,
                     const std::string& definitionA, const std::string& definitionB)
    {
        const std::string key = kind + ":" + nameA + "|" + nameB;
        if (auto known = compared.find(key); known != compared.end())
            return known->second;
        compared[key] = false;
        std::istringstream linesA(definitionA), linesB(definitionB);
        bool changed = false;
        for (;;)
        {
            std::string lineA, lineB;
            const bool moreA = bool(std::getline(linesA, lineA)), moreB = bool(std::getline(linesB, lineB));
            if (!moreA && !moreB)
                break;
            changed = Lines(lineA, lineB, kind == "nonclient") || changed;
        }
        compared[key] = changed;
        return changed;
    }

    const ReadDump& a;
    const ReadDump& b;
    std::set<std::pair<std::string, std::string>> values;
    std::vector<std::string> problems;
    // The pairs of definitions compared, and whether a value changed in them.
    std::map<std::string, bool> compared;
};

struct OneInputCase
{
    const char* name;
    const char* folder;
    void (*plant)(const fs::path& folder);
    int32_t skinRow;
    // The control changed, by its path below the skin ("mainControl/caption").
    const char* control;
    // The dialog's page whose inputs are changed: "layout" (with the font) or "looklist".
    const char* page;
};

void PrintTo(const OneInputCase& c, std::ostream* out)
{
    *out << c.name << ", skin " << c.skinRow << ", " << c.control << ", page " << c.page;
}

class OneInputRoundTrip : public EditorRoundTrip, public testing::WithParamInterface<OneInputCase>
{
protected:
    void SetUp() override { StartOn(GetParam().folder, GetParam().plant); }

    // The number inputs and toggle buttons below the control, by their paths below `root`.
    static void CollectInputs(const RCPtr<LControl>& control, const std::string& path, std::vector<std::string>& inputs)
    {
        for (uint32_t i = 0; i < control->GetChildren().GetCount(); ++i)
        {
            const RCPtr<LControl> child = control->GetChildren().GetAt(i);
            if (!child)
                continue;
            const std::string here = path + "/" + Narrow(child->GetName());
            auto* button = dynamic_cast<LButton*>(child.Get());
            if (dynamic_cast<LNumericUpDown*>(child.Get()) ||
                (button && button->IsToggle() && child->GetName() != StringW(kExpand)))
                inputs.push_back(here);
            else
                CollectInputs(child, here, inputs);
        }
    }

    // Every panel of the page expanded, its animations ended, so that its inputs show.
    static void ExpandAll(const RCPtr<LControl>& control)
    {
        for (uint32_t i = 0; i < control->GetChildren().GetCount(); ++i)
            if (const RCPtr<LControl> child = control->GetChildren().GetAt(i))
            {
                // A hidden button belongs to a panel with nothing to show.
                if (auto* button = dynamic_cast<LButton*>(child.Get());
                    button && button->IsToggle() && child->GetName() == StringW(kExpand) && !IsButtonChecked(*button) &&
                    child->IsDisplayed(1))
                    button->SetChecked(true);
                ExpandAll(child);
            }
    }

    static void Settle(const RCPtr<LControl>& page)
    {
        // A panel inside another shows its button once the outer one has grown.
        for (int round = 0; round < 3; ++round)
        {
            TestSupport::Gui::AdvanceClock(600, 50);
            ExpandAll(page);
        }
        TestSupport::Gui::AdvanceClock(600, 50);
    }

    static constexpr char16_t kExpand[] = u"buttonExpandCollapse";

    // Changes the input once: a number stepped (up unless it stands at its top), a button
    // clicked. False when it cannot change, or does not show: a row the panel collapsed, for a
    // value the part or look shown does not have.
    static bool Change(const RCPtr<LControl>& input)
    {
        if (!input || !input->IsEnabled(true) || !input->IsDisplayed(1))
            return false;
        if (auto* button = dynamic_cast<LButton*>(input.Get()))
        {
            button->SetChecked(!IsButtonChecked(*button));
            return true;
        }
        auto& number = dynamic_cast<LNumericUpDown&>(*input);
        const double value = number.GetMappedValue();
        const double step = number.GetIncrement() > 0 ? number.GetIncrement() : 1;
        const double top = number.NormalizedToValue(1), bottom = number.NormalizedToValue(0);
        const double to = value + step <= top ? value + step : value - step;
        if (to < bottom || to > top)
            return false;
        number.SetValue(number.ValueToNormalized(to));
        return true;
    }

    // The input as it was: a button clicked again, a number given back the value it held.
    static void Undo(const RCPtr<LControl>& input, double held)
    {
        if (auto* button = dynamic_cast<LButton*>(input.Get()))
            button->SetChecked(!IsButtonChecked(*button));
        else
            input->SetValue(held);
    }
};

TEST_P(OneInputRoundTrip, EachInputChangedAloneChangesItsValueAlone)
{
    const OneInputCase& c = GetParam();
    ReadDump loaded(Dump(skinFolder));
    MessageBoxAnswers boxes(IDOK);
    RCPtr<LAppEditDlg> editor = LAppEditDlg::OpenAppEditor();
    ASSERT_TRUE(editor);
    RCPtr<LAppSkinsPanel> skins = PartAt<LAppSkinsPanel>(editor, "panelSkinAndFont/panelSkins");
    ASSERT_TRUE(skins);
    RCPtr<LMultiColumnListBox> skinRows = PartAt<LMultiColumnListBox>(skins, "multiColumnListBox");
    ASSERT_TRUE(skinRows && c.skinRow < skinRows->GetRowCount());
    skinRows->SetSelection(c.skinRow, -1, true);
    const RCPtr<LAppSkin> selected = skins->GetSelectedSkin();
    ASSERT_TRUE(selected);
    const std::string skin = Narrow(skinRows->GetItemText(0, c.skinRow));
    std::vector<WalkedControl> controls;
    StringArrayT path;
    path.AddString(selected->GetName().GetFullName());
    for (uint32_t i = 0; i < selected->GetControlDescriptors().GetCount(); ++i)
        CollectControls(*selected->GetControlDescriptors().GetAt(i), path, "", controls);
    const WalkedControl* control = nullptr;
    for (const WalkedControl& each : controls)
        if (each.where == "/" + std::string(c.control))
            control = &each;
    ASSERT_TRUE(control) << c.control << " in " << skin;
    RCPtr<LControlEditDlg> dialog = control->path.GetCount() == 1
                                        ? editor->OpenChildEditor(control->descriptor->GetControlName(), false)
                                        : LControlEditDlg::OpenForDescriptor(control->descriptor, control->path);
    ASSERT_TRUE(dialog) << c.control;
    // The export of the loaded folder, untouched, which each undone change must write again.
    ASSERT_EQ(LAppEditDlg::ExportAppEdits(), S_OK);
    std::map<std::string, std::string> untouched = ReadFolder(skinFolder / "AppSkins");
    ASSERT_EQ(DescriptionChange(loaded, ReadDump(Dump(skinFolder))).OneValueChanged(), "nothing changed")
        << "the untouched export";

    const std::string page = "tabControl/pageHolder/" + std::string(c.page);
    RCPtr<LComboBox> slots = PartAt<LComboBox>(dialog, kLookSelection + "comboBoxSelectedLook");
    const int32_t slotCount = std::string(c.page) == "looklist" && slots && slots->GetListBox()
                                  ? std::max(1, slots->GetListBox()->GetItemCount())
                                  : 1;
    ASSERT_EQ(PartAt<LTabControl>(dialog, "tabControl")->SelectTab(StringW(c.page)), S_OK);
    const RCPtr<LControl> pageControl = PartAt<LControl>(dialog, page);
    ASSERT_TRUE(pageControl) << page;
    // The look page's own tabs: the look and its overrides.
    const RCPtr<LTabControl> lookTabs = PartAt<LTabControl>(pageControl, "tabControl");
    const int32_t tabCount = lookTabs ? lookTabs->GetTabCount() : 1;
    int changed = 0;
    bool rebased = false;
    for (int32_t slot = 0; slot < slotCount; ++slot)
        for (int32_t tab = 0; tab < tabCount; ++tab)
        {
            if (slotCount > 1)
            {
                slots->SetSelectedIndex(slot);
                dialog->RequestUpdate(false);
            }
            if (lookTabs)
                lookTabs->SelectTabAt(tab);
            std::vector<std::string> inputs;
            Settle(pageControl);
            CollectInputs(pageControl, page, inputs);
            // Under the sanitizers, which check the memory of the same paths many times slower,
            // every fourth input: the plain build changes each.
            const size_t stride = TestSupport::kSanitizedBuild ? 4 : 1;
            for (size_t at = 0; at < inputs.size(); at += stride)
            {
                const std::string& name = inputs[at];
                const std::string what = skin + " " + c.control + " slot " + std::to_string(slot) + " " + name;
                const RCPtr<LControl> input = PartAt<LControl>(dialog, name);
                const double held = input ? input->GetValue() : 0;
                if (!Change(input))
                    continue;
                ++changed;
                dialog->RequestUpdate(false);
                ASSERT_EQ(LAppEditDlg::ExportAppEdits(), S_OK) << what;
                const std::string why = DescriptionChange(loaded, ReadDump(Dump(skinFolder))).OneValueChanged();
                // A button may stand for nothing stored (an override of a value not set, the
                // enabled state of the live control), or for the kind of a part (an image or a
                // colour), whose values change with it: only a named part or look taking another's
                // place counts against it.
                const bool isButton = dynamic_cast<LButton*>(input.Get()) != nullptr;
                // Moving an image region narrows it to the image: its width follows.
                const bool narrows = name.find("xyValuesPanelOffset") != std::string::npos &&
                                     why.rfind("more than one value changed", 0) == 0;
                if ((!isButton && !narrows) || (why.find("in place of") != std::string::npos && !rebased))
                {
                    EXPECT_EQ(why, "") << what;
                }
                Undo(input, held);
                dialog->RequestUpdate(false);
                ASSERT_EQ(LAppEditDlg::ExportAppEdits(), S_OK) << what;
                const std::map<std::string, std::string> undone = ReadFolder(skinFolder / "AppSkins");
                Settle(pageControl);
                if (undone == untouched)
                    continue;
                // A number loaded outside its range comes back clamped, as the user stepped it; a
                // button switching a part's kind back does not bring back what the switch
                // dropped. What is left is then where the next inputs start from: a number's
                // must still be its own value alone.
                const ReadDump now(Dump(skinFolder));
                if (!isButton)
                {
                    ASSERT_EQ(DescriptionChange(loaded, now).OneValueChanged(), "") << what << " undone";
                }
                loaded = now;
                untouched = undone;
                // Named parts and looks the loaded description held may come back in place of
                // the copies it holds now.
                rebased = true;
            }
        }
    EXPECT_GT(changed, 0);
    Close(dialog);
    for (const auto& [text, caption] : boxes.asked)
        ADD_FAILURE() << "a box \"" << caption << "\": " << text;
}

// The cases: each fixture's control, one page of its dialog each.
std::vector<OneInputCase> PageCases(const char* name, const char* folder, void (*plant)(const fs::path&),
                                    int32_t skinRow, const char* control)
{
    std::vector<OneInputCase> cases;
    for (const char* page : {"layout", "looklist"})
        cases.push_back({name, folder, plant, skinRow, control, page});
    return cases;
}

std::vector<OneInputCase> AllOneInputCases()
{
    std::vector<std::vector<OneInputCase>> groups = {
        PageCases("ValuesOutsideTheRanges", "tests/ZIZizuzorir/Controls/ControlEditFixture",
                  PlantValuesOutsideTheRanges, 0, "mainControl/caption"),
        PageCases("ValuesOutsideTheRangesTop", "tests/ZIZizuzorir/Controls/ControlEditFixture",
                  PlantValuesOutsideTheRanges, 0, "mainControl"),
        PageCases("ControlEditFixture", "tests/ZIZizuzorir/Controls/ControlEditFixture", nullptr, 0,
                  "mainControl/caption"),
        PageCases("SkinToolFixture", "tests/Programs/SkinTool/Fixture", nullptr, 0, "mainControl"),
        {{"SkinToolFixtureKnob", "tests/Programs/SkinTool/Fixture", nullptr, 0, "mainControl/knobLevel", "layout"}},
        {{"PanelSkin", "Panel/Panel/Skin", nullptr, 0, "mainControl/viewDevice/labelProductName", "layout"}},
    };
    std::vector<OneInputCase> all;
    for (const std::vector<OneInputCase>& group : groups)
        all.insert(all.end(), group.begin(), group.end());
    return all;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, OneInputRoundTrip, testing::ValuesIn(AllOneInputCases()),
                         [](const testing::TestParamInfo<OneInputCase>& info) {
                             std::string page = info.param.page;
                             page[0] = char(std::toupper(static_cast<unsigned char>(page[0])));
                             return std::string(info.param.name) + page;
                         });

// The string pages, in each language of the application (English, German), and the application
// editor's also in one the application does not list (French; the control's page offers only the
// application's): for every row of the page, OK with nothing typed exports the folder as it was, and
// a text typed exports a description differing from the one before in that entry's line alone,
// which holds the text under the language shown. The control edit dialog's page of the caption
// and the application editor's page of the skin's table.
StringW Ascii(const std::string& text)
{
    const std::u16string wide(text.begin(), text.end());
    return StringW(wide.c_str());
}

struct StringCase
{
    const char* page; // "control" or "application"
    const char* language;
    int32_t lcid;
};

void PrintTo(const StringCase& c, std::ostream* out)
{
    *out << c.page << " page in " << c.language;
}

class StringPageRoundTrip : public EditorRoundTrip, public testing::WithParamInterface<StringCase>
{
protected:
    void SetUp() override
    {
        StartOn("tests/ZIZizuzorir/Controls/ControlEditFixture",
                [](const fs::path& folder) { OfferGerman(folder / "AppSkins/Application.dsc"); });
    }

    // OK in the entry dialog of the selected row, with `text` (null: as shown).
    static void EditSelected(const RCPtr<LControlEditStringPropertyPanel>& panel, const char16_t* text)
    {
        TestSupport::Gui::ModalDriver driver;
        driver
            .Then([text](const RCPtr<LDialog>& shown) {
                auto* dialog = dynamic_cast<LAddEditStringTableEntryDlg*>(shown.Get());
                StringW id, was, help;
                return dialog && dialog->GetEntry(id, was, help) == S_OK &&
                       dialog->SetEntry(id, text ? StringW(text) : was, help) == S_OK;
            })
            .EndWith(1)
            .Start();
        panel->GetPart<LButton>(u"buttonEditStringTableEntry")
            ->Distribute(LNotification::Create(u"NID_LEFT_CLICK", nullptr));
        EXPECT_EQ(Lines(driver.Failures()), "");
    }
};

TEST_P(StringPageRoundTrip, OneTextTypedChangesThatTextAloneAndOkUntypedChangesNothing)
{
    const StringCase& c = GetParam();
    MessageBoxAnswers boxes(IDOK);
    RCPtr<LAppEditDlg> editor = LAppEditDlg::OpenAppEditor();
    ASSERT_TRUE(editor);
    RCPtr<LControlEditDlg> dialog;
    RCPtr<LControlEditStringPropertyPanel> panel;
    if (std::string(c.page) == "control")
    {
        dialog = editor->OpenChildEditor(StringW(u"mainControl"), false);
        ASSERT_TRUE(dialog);
        panel = PartAt<LControlEditStringPropertyPanel>(dialog, kClassPage + "strings");
    }
    else
        panel = PartAt<LControlEditStringPropertyPanel>(editor, "panelStringTable");
    ASSERT_TRUE(panel);
    ASSERT_EQ(LAppEditDlg::ExportAppEdits(), S_OK);
    std::map<std::string, std::string> before = ReadFolder(skinFolder / "AppSkins");
    std::string beforeDump = Dump(skinFolder);

    RCPtr<LCheckedComboBox> languages = panel->GetPart<LCheckedComboBox>(u"checkedComboBoxLanguage");
    ASSERT_TRUE(languages && languages->GetListBox());
    const int32_t language = languages->GetListBox()->FindString(Ascii(c.language), true);
    ASSERT_GE(language, 0) << c.language;
    languages->SetSelectedIndex(language);
    RCPtr<LMultiColumnListBox> rows = panel->GetPart<LMultiColumnListBox>(u"listBox2ColumnSortableStringTable");
    ASSERT_TRUE(rows);
    ASSERT_GT(rows->GetRowCount(), 0);
    for (int32_t row = 0; row < rows->GetRowCount(); ++row)
    {
        const std::string id = Narrow(rows->GetItemText(0, row));
        SCOPED_TRACE(id);
        rows->SetSelection(row, row, true);
        EditSelected(panel, nullptr);
        ASSERT_EQ(LAppEditDlg::ExportAppEdits(), S_OK);
        EXPECT_TRUE(ReadFolder(skinFolder / "AppSkins") == before) << "OK with nothing typed changed the folder";

        const std::string typed = "Typed " + id + " " + c.language;
        rows->SetSelection(row, row, true);
        EditSelected(panel, Ascii(typed).GetString());
        ASSERT_EQ(LAppEditDlg::ExportAppEdits(), S_OK);
        const std::string afterDump = Dump(skinFolder);
        std::istringstream a(beforeDump), b(afterDump);
        std::string lineA, lineB, changed;
        int differing = 0;
        while (std::getline(a, lineA) && std::getline(b, lineB))
            if (lineA != lineB)
            {
                ++differing;
                changed += "\n- " + lineA + "\n+ " + lineB;
                EXPECT_EQ(lineB.substr(0, lineB.find('"') + id.size() + 2),
                          lineA.substr(0, lineA.find('"') + id.size() + 2));
                EXPECT_NE(lineB.find(" " + std::to_string(c.lcid) + " \"" + typed + "\""), std::string::npos) << lineB;
            }
        EXPECT_EQ(std::count(beforeDump.begin(), beforeDump.end(), '\n'),
                  std::count(afterDump.begin(), afterDump.end(), '\n'));
        EXPECT_EQ(differing, 1) << changed;
        before = ReadFolder(skinFolder / "AppSkins");
        beforeDump = afterDump;
    }
    if (dialog)
        Close(dialog);
    for (const auto& [text, caption] : boxes.asked)
        ADD_FAILURE() << "a box \"" << caption << "\": " << text;
}

INSTANTIATE_TEST_SUITE_P(Pages, StringPageRoundTrip,
                         testing::Values(StringCase{"control", "English", 9}, StringCase{"control", "German", 7},
                                         StringCase{"application", "English", 9},
                                         StringCase{"application", "German", 7},
                                         StringCase{"application", "French", 12}),
                         [](const testing::TestParamInfo<StringCase>& info) {
                             return std::string(info.param.page) + info.param.language;
                         });

// The look page where looks of equal values meet, on the shipped panel skin: the title label of
// each skin names one of two such looks ("Label.Title" and "Label.Title.2x"), and an edit that
// draws as the loaded look again, or differs from it in the text's font alone, which a skin file
// does not keep, must not put the other in its place. The knob's look page beside it: an image
// part with a mask, a colorizer and an alpha modifier.
INSTANTIATE_TEST_SUITE_P(LooksOfEqualValues, OneInputRoundTrip,
                         testing::Values(OneInputCase{"PanelSkin", "Panel/Panel/Skin", nullptr, 0,
                                                      "mainControl/viewDevice/labelProductName", "looklist"},
                                         OneInputCase{"PanelSkinLarge", "Panel/Panel/Skin", nullptr, 1,
                                                      "mainControl/viewDevice/labelProductName", "looklist"},
                                         OneInputCase{"SkinToolFixtureKnob", "tests/Programs/SkinTool/Fixture", nullptr,
                                                      0, "mainControl/knobLevel", "looklist"}),
                         [](const testing::TestParamInfo<OneInputCase>& info) { return std::string(info.param.name); });
}
}
