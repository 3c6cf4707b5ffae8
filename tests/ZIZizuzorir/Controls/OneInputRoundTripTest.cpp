// The skin editor changes the value the author edited and nothing else. On a skin source folder
// (the shipped panel skin, the fixtures, and one whose values lie outside every input's range),
// the edit dialog of each control of the case is opened and every number input and every toggle
// button on it, in every look slot, is changed alone: a number stepped once (down where it stands
// at its top), a button clicked; so is, in cases of their own, every combo box (another entry
// chosen) and text box (another text typed), and every create parameter's value. After each
// change the editor exports, and the description the skin tool dumps of the export is compared
// with the dump of the folder as it was loaded: the two differ in that one value, seen through
// the looks, parts and colorizers the controls name (an edited part or look may become an
// anonymous copy, an untouched one keeps its name), and no record of the editor's own skin is
// named in the application's files, not even one of the same value. The dialog then loads its control as it was
// before the next input is changed. One case per fixture and control, so that none runs long.
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/Controls/AppEditDlg.h"
#include "ZIZizuzorir/Controls/AppSkinsPanel.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/AddEditCreateParamEntryDlg.h"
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
#include "ZIZizuzorir/Controls/TextBox.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/ZIZizuzorir/Controls/AppEditorPanelFixture.h"
#include "tests/ZIZizuzorir/Controls/ColorPanels.h"
#include "tests/ZIZizuzorir/Controls/ControlEditFixture.h"
#include "tests/ZIZizuzorir/Controls/RoundTripFixture.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/MessagePump.h"
#include "tests/support/Gui/ModalDriver.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

namespace EditorTests
{
namespace
{
namespace fs = std::filesystem;

// The lines of the application's skin files that name a record of the editor's own skin
// ("Skinning." names, also inside an anonymous part's key): an edit binds to the application's
// records alone, even where one of the editor's has the same value. Empty when none does.
std::string EditorRecordsIn(const fs::path& folder)
{
    std::string found;
    for (const auto& [file, text] : ReadFolder(folder / "AppSkins"))
    {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (line.find("\"Skinning.") != std::string::npos || line.find(":Skinning.") != std::string::npos)
                found += file + ": " + line + "\n";
    }
    return found;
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

// Empty when the first line of the trees that differs differs in the name of a skin alone.
std::string SkinChosen(const ReadDump& loaded, const ReadDump& exported)
{
    for (size_t i = 0; i < loaded.tree.size() && i < exported.tree.size(); ++i)
    {
        if (loaded.tree[i] == exported.tree[i])
            continue;
        const std::vector<Word> x = Words(loaded.tree[i], false), y = Words(exported.tree[i], false);
        size_t differing = 0;
        for (size_t w = 0; w < x.size() && w < y.size(); ++w)
            differing += x[w].text != y[w].text && (w == 0 || x[w - 1].text != "skin") ? 2 : x[w].text != y[w].text;
        return x.size() == y.size() && differing == 1
                   ? ""
                   : "\"" + loaded.tree[i] + "\" became \"" + exported.tree[i] + "\" choosing a skin";
    }
    return "nothing changed choosing a skin";
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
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
    // `namedSwaps`: a named look, part, colorizer or list in place of another named one is the
    // value changed (a name chosen from a list), not a copy taking a name's place.
    DescriptionChange(const ReadDump& loaded, const ReadDump& exported, bool namedSwaps = false)
        : a(loaded), b(exported), swaps(namedSwaps)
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
            if (swaps && x[i].text != y[i].text && x[i].text.rfind('*', 0) != 0 && y[i].text.rfind('*', 0) != 0)
            {
                values.insert({kind + " " + x[i].text, kind + " " + y[i].text});
                changed = true;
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
    const bool swaps;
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

    // The inputs a case changes: the numbers and toggle buttons, or the combo boxes and text boxes.
    enum class Inputs
    {
        NumbersAndToggles,
        ChoicesAndTexts,
    };

    // Opens the case's page of its control's dialog and changes each of its inputs of the kind
    // alone, in every look slot and tab, exporting after each change.
    void ChangeEachInputAlone(Inputs which);

    // The inputs of the kind below the control, by their paths below `root`. The look slot's
    // combo box chooses what the page shows, which every slot's round shows in turn.
    static void CollectInputs(const RCPtr<LControl>& control, const std::string& path, std::vector<std::string>& inputs,
                              Inputs which)
    {
        for (uint32_t i = 0; i < control->GetChildren().GetCount(); ++i)
        {
            const RCPtr<LControl> child = control->GetChildren().GetAt(i);
            if (!child)
                continue;
            const std::string here = path + "/" + Narrow(child->GetName());
            auto* button = dynamic_cast<LButton*>(child.Get());
            const bool number = dynamic_cast<LNumericUpDown*>(child.Get()) != nullptr;
            const bool choice = dynamic_cast<LComboBox*>(child.Get()) != nullptr;
            const bool text = dynamic_cast<LTextBox*>(child.Get()) != nullptr;
            const bool toggle = button && button->IsToggle() && child->GetName() != StringW(kExpand);
            if (which == Inputs::NumbersAndToggles
                    ? number || toggle
                    : (choice && child->GetName() != StringW(u"comboBoxSelectedLook")) || text)
                inputs.push_back(here);
            else if (!number && !choice && !text)
                CollectInputs(child, here, inputs, which);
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

    // Switches on every override shown below the control (a look's parts, a font's values), so
    // that the boxes they enable can be chosen in; true when one was off.
    static bool OverrideAll(const RCPtr<LControl>& page)
    {
        bool switched = false;
        // An override shown shows those inside it: a few rounds reach them all.
        bool more = true;
        for (int round = 0; round < 4 && more; ++round)
        {
            more = false;
            std::function<void(const RCPtr<LControl>&)> visit = [&](const RCPtr<LControl>& control) {
                for (uint32_t i = 0; i < control->GetChildren().GetCount(); ++i)
                    if (const RCPtr<LControl> child = control->GetChildren().GetAt(i))
                    {
                        auto* button = dynamic_cast<LButton*>(child.Get());
                        if (button && button->IsToggle() && Narrow(child->GetName()).rfind("buttonOverride", 0) == 0 &&
                            !IsButtonChecked(*button) && child->IsEnabled(true) && child->IsDisplayed(1))
                        {
                            button->SetChecked(true);
                            more = switched = true;
                        }
                        visit(child);
                    }
            };
            visit(page);
            Settle(page);
        }
        return switched;
    }

    // Why the export does not show what the input changed alone must show: empty when it does.
    static std::string Judged(const std::string& name, const RCPtr<LControl>& input, const ReadDump& loaded,
                              const ReadDump& exported, bool rebased)
    {
        const std::string why = DescriptionChange(loaded, exported).OneValueChanged();
        const std::string whySwapped = DescriptionChange(loaded, exported, true).OneValueChanged();
        auto is = [&name](const char* part) { return name.find(part) != std::string::npos; };
        // A button may stand for nothing stored (an override of a value not set, the enabled
        // state of the live control), or for the kind of a part (an image or a colour), whose
        // values change with it: only a named part or look taking another's place counts
        // against it.
        if (dynamic_cast<LButton*>(input.Get()))
            return why.find("in place of") != std::string::npos && !rebased ? why : "";
        // Moving an image region narrows it to the image: its width follows.
        if (is("xyValuesPanelOffset") && why.rfind("more than one value changed", 0) == 0)
            return "";
        // A name chosen: the named part, look, list or colour (a named colorizer) takes the
        // place of the one shown; a look gains or loses its list with "no list".
        if (is("comboTextBoxPartName") || is("comboBoxLookName") || is("comboBoxColor"))
            return whySwapped;
        if (is("comboTextBoxName"))
            return Count(whySwapped, " became ") == 1 && Count(whySwapped, " nonclient \"") == 1 ? "" : whySwapped;
        // Another fill type: a solid colorizer's line gains or loses the gradient's end colour
        // and points, which the gradient's inputs show.
        if (is("comboBoxFillType"))
            return why.rfind("\" type ", 0) == 0 && Count(why, " became ") == 1 && Count(why, "\" type ") == 2 ? ""
                                                                                                               : why;
        // Another skin: the control's controls and looks become the skin's. The first line
        // that differs is the control's, in its skin's name alone.
        if (is("comboTextBoxSkin"))
            return SkinChosen(loaded, exported);
        // A look's text font has no place in the description (its record holds the placement
        // and the part alone): a choice there must change nothing else.
        if (is("panelEditTextDescriptor/font/"))
            return why == "nothing changed" ? "" : why;
        // The docked part shown, and which skin's suffixes show, change nothing stored.
        if (is("comboBoxShowDockedPart") || is("comboBoxShowActiveSuffixes"))
            return why == "nothing changed" ? "" : why;
        // Another image file: the region starts at its corner and takes its size.
        if (is("comboBoxImageFile"))
            return why.find("in place of") != std::string::npos || why.find("\" became") != std::string::npos ? why
                                                                                                              : "";
        return why;
    }
};

// Opens the application editor and, from the skin of its row, the edit dialog of the control at
// the path below that skin ("mainControl/caption"), as the editor opens it; `skin` is its name.
void OpenEditDialog(int32_t skinRow, const std::string& at, std::string& skin, RCPtr<LControlEditDlg>& dialog)
{
    RCPtr<LAppEditDlg> editor = LAppEditDlg::OpenAppEditor();
    ASSERT_TRUE(editor);
    RCPtr<LAppSkinsPanel> skins = PartAt<LAppSkinsPanel>(editor, "panelSkinAndFont/panelSkins");
    ASSERT_TRUE(skins);
    RCPtr<LMultiColumnListBox> skinRows = PartAt<LMultiColumnListBox>(skins, "multiColumnListBox");
    ASSERT_TRUE(skinRows && skinRow < skinRows->GetRowCount());
    skinRows->SetSelection(skinRow, -1, true);
    const RCPtr<LAppSkin> selected = skins->GetSelectedSkin();
    ASSERT_TRUE(selected);
    skin = Narrow(skinRows->GetItemText(0, skinRow));
    std::vector<WalkedControl> controls;
    StringArrayT path;
    path.AddString(selected->GetName().GetFullName());
    for (uint32_t i = 0; i < selected->GetControlDescriptors().GetCount(); ++i)
        CollectControls(*selected->GetControlDescriptors().GetAt(i), path, "", controls);
    const WalkedControl* control = nullptr;
    for (const WalkedControl& each : controls)
        if (each.where == "/" + at)
            control = &each;
    ASSERT_TRUE(control) << at << " in " << skin;
    dialog = control->path.GetCount() == 1 ? editor->OpenChildEditor(control->descriptor->GetControlName(), false)
                                           : LControlEditDlg::OpenForDescriptor(control->descriptor, control->path);
    ASSERT_TRUE(dialog) << at;
}

void OneInputRoundTrip::ChangeEachInputAlone(Inputs which)
{
    const OneInputCase& c = GetParam();
    const std::string loadedText = Dump(skinFolder);
    ReadDump loaded(loadedText);
    MessageBoxAnswers boxes(IDOK);
    std::string skin;
    RCPtr<LControlEditDlg> dialog;
    ASSERT_NO_FATAL_FAILURE(OpenEditDialog(c.skinRow, c.control, skin, dialog));
    // The export of the loaded folder, untouched, which each undone change must write again.
    ASSERT_EQ(LAppEditDlg::ExportAppEdits(), S_OK);
    std::map<std::string, std::string> untouched = ReadFolder(skinFolder / "AppSkins");
    if (fs::exists(skinFolder / "Skins.xml"))
    {
        // What an XML skin's first export writes otherwise is where the edits start from.
        const std::string exported = Dump(skinFolder);
        ASSERT_EQ(XmlFirstExportDifference(loadedText, exported), "") << "the untouched export";
        loaded = ReadDump(exported);
    }
    ASSERT_EQ(DescriptionChange(loaded, ReadDump(Dump(skinFolder))).OneValueChanged(), "nothing changed")
        << "the untouched export";
    ASSERT_EQ(EditorRecordsIn(skinFolder), "") << "the untouched export";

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
            if (which == Inputs::ChoicesAndTexts && OverrideAll(pageControl))
            {
                // What the overrides switched on is where the choices start from.
                dialog->RequestUpdate(false);
                ASSERT_EQ(LAppEditDlg::ExportAppEdits(), S_OK);
                loaded = ReadDump(Dump(skinFolder));
                untouched = ReadFolder(skinFolder / "AppSkins");
                rebased = true;
            }
            CollectInputs(pageControl, page, inputs, which);
            // Under the sanitizers, which check the memory of the same paths many times slower,
            // every sixteenth input, from another one on each slot and tab: the plain build
            // changes each.
            const size_t stride = TestSupport::kSanitizedBuild ? 16 : 1;
            for (size_t at = size_t(slot * tabCount + tab) % stride; at < inputs.size(); at += stride)
            {
                const std::string& name = inputs[at];
                const std::string what = skin + " " + c.control + " slot " + std::to_string(slot) + " " + name;
                const RCPtr<LControl> input = PartAt<LControl>(dialog, name);
                const double held = HeldValue(input);
                const StringW heldText = input ? input->GetText() : StringW();
                if (!ChangeInputOnce(input))
                    continue;
                ++changed;
                dialog->RequestUpdate(false);
                ASSERT_EQ(LAppEditDlg::ExportAppEdits(), S_OK) << what;
                const ReadDump exported(Dump(skinFolder));
                EXPECT_EQ(Judged(name, input, loaded, exported, rebased), "") << what;
                EXPECT_EQ(EditorRecordsIn(skinFolder), "") << what;
                const bool isNumber = dynamic_cast<LNumericUpDown*>(input.Get()) != nullptr;
                PutInputBack(input, held, heldText);
                dialog->RequestUpdate(false);
                ASSERT_EQ(LAppEditDlg::ExportAppEdits(), S_OK) << what;
                const std::map<std::string, std::string> undone = ReadFolder(skinFolder / "AppSkins");
                Settle(pageControl);
                if (undone == untouched)
                    continue;
                // A number loaded outside its range comes back clamped, as the user stepped it; a
                // button switching a part's kind back does not bring back what the switch
                // dropped; an anonymous part's or look's name cannot be chosen back. What is left is then where the next inputs start from: a number's
                // must still be its own value alone.
                const ReadDump now(Dump(skinFolder));
                if (isNumber)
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

TEST_P(OneInputRoundTrip, EachInputChangedAloneChangesItsValueAlone)
{
    ChangeEachInputAlone(Inputs::NumbersAndToggles);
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
        PageCases("XmlFixture", "tests/Programs/SkinTool/XmlFixture", nullptr, 0, "mainControl"),
        {{"XmlFixtureLabel", "tests/Programs/SkinTool/XmlFixture", nullptr, 0, "mainControl/labelTitle", "layout"}},
        {{"PanelSkin", "Panel/Panel/Skin", nullptr, 0, "mainControl/viewDevice/labelProductName", "layout"}},
    };
    std::vector<OneInputCase> all;
    for (const std::vector<OneInputCase>& group : groups)
        all.insert(all.end(), group.begin(), group.end());
    return all;
}

std::string OneInputCaseName(const testing::TestParamInfo<OneInputCase>& info)
{
    std::string page = info.param.page;
    page[0] = char(std::toupper(static_cast<unsigned char>(page[0])));
    return std::string(info.param.name) + page;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, OneInputRoundTrip, testing::ValuesIn(AllOneInputCases()), OneInputCaseName);

// The same pages' combo boxes and text boxes, each changed alone: another entry chosen, another
// text typed, after every override shown (of a look's parts, of a font's values) was switched on
// so that the boxes it enables are offered. A name chosen puts the named part, look, list, colour
// or skin in place of the one shown; another fill type or image file brings the values that go
// with it.
class OneChoiceRoundTrip : public OneInputRoundTrip
{};

TEST_P(OneChoiceRoundTrip, EachChoiceAndTextChangedAloneChangesItsValueAlone)
{
    ChangeEachInputAlone(Inputs::ChoicesAndTexts);
}

// The cases of the numbers, and a label whose font sets its style and overflows as loaded, and a
// knob's look of an image part with a mask.
std::vector<OneInputCase> AllOneChoiceCases()
{
    std::vector<OneInputCase> all = AllOneInputCases();
    all.push_back(
        {"SkinToolFixtureTitle", "tests/Programs/SkinTool/Fixture", nullptr, 0, "mainControl/labelTitle", "layout"});
    all.push_back(
        {"SkinToolFixtureKnob", "tests/Programs/SkinTool/Fixture", nullptr, 0, "mainControl/knobLevel", "looklist"});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, OneChoiceRoundTrip, testing::ValuesIn(AllOneChoiceCases()), OneInputCaseName);

// The create-parameter page: for every parameter of the control, OK in its entry dialog with
// nothing changed exports the folder as it was, and its value changed in the editor of its type
// (a flag's other entry chosen, a number stepped once, down where it stands at its top, a text
// typed) exports a description differing from the one before in that value alone.
struct ParamCase
{
    const char* name;
    const char* folder;
    void (*plant)(const fs::path& folder);
    // The control, by its path below the first skin.
    const char* control;
};

void PrintTo(const ParamCase& c, std::ostream* out)
{
    *out << c.name << ", " << c.control;
}

class CreateParamRoundTrip : public EditorRoundTrip, public testing::WithParamInterface<ParamCase>
{
protected:
    void SetUp() override { StartOn(GetParam().folder, GetParam().plant); }

    // OK in the entry dialog of the selected row, with the value changed in the editor of the
    // parameter's type when `change` is set (a failure when it cannot be).
    static void EditSelected(const RCPtr<LControlEditStringPropertyPanel>& panel, bool change)
    {
        TestSupport::Gui::ModalDriver driver;
        driver
            .Then([change](const RCPtr<LDialog>& shown) {
                auto* dialog = dynamic_cast<LAddEditCreateParamEntryDlg*>(shown.Get());
                return dialog && (!change || ChangeValue(*dialog));
            })
            .EndWith(1)
            .Start();
        panel->GetPart<LButton>(u"buttonEditCreateParam")
            ->Distribute(LNotification::Create(u"NID_LEFT_CLICK", nullptr));
        EXPECT_EQ(Lines(driver.Failures()), "");
    }

    static bool ChangeValue(LAddEditCreateParamEntryDlg& dialog)
    {
        const RCPtr<LComboBox> type = dialog.GetPart<LComboBox>(u"comboBoxCreateParamType");
        switch (type ? type->GetSelectedIndex() : -1)
        {
        case 0:
        {
            const RCPtr<LComboBox> flag = dialog.GetPart<LComboBox>(u"comboBoxParamValue");
            return flag && flag->SetSelectedIndex(flag->GetSelectedIndex() == 1 ? 0 : 1) >= 0;
        }
        case 1:
        case 2:
        {
            const RCPtr<LNumericUpDown> number = dialog.GetPart<LNumericUpDown>(
                type->GetSelectedIndex() == 1 ? u"numericUpDownParamValueInt" : u"numericUpDownParamValueReal");
            return number && StepNumber(*number);
        }
        case 3:
        {
            const RCPtr<LTextBox> text = dialog.GetPart<LTextBox>(u"textBoxParamValue");
            return text && text->ReplaceText(text->GetText() + StringW(u" typed"), false) >= 0;
        }
        default:
            return false;
        }
    }
};

TEST_P(CreateParamRoundTrip, EachValueChangedAloneChangesItAloneAndOkUntouchedChangesNothing)
{
    const ParamCase& c = GetParam();
    ReadDump loaded(Dump(skinFolder));
    MessageBoxAnswers boxes(IDOK);
    std::string skin;
    RCPtr<LControlEditDlg> dialog;
    ASSERT_NO_FATAL_FAILURE(OpenEditDialog(0, c.control, skin, dialog));
    const RCPtr<LControlEditStringPropertyPanel> panel =
        PartAt<LControlEditStringPropertyPanel>(dialog, kClassPage + "createParamsEditPanel");
    ASSERT_TRUE(panel);
    RCPtr<LMultiColumnListBox> rows = panel->GetPart<LMultiColumnListBox>(u"listBox2ColumnSortableCreateParams");
    ASSERT_TRUE(rows);
    ASSERT_GT(rows->GetRowCount(), 0);
    ASSERT_EQ(LAppEditDlg::ExportAppEdits(), S_OK);
    std::map<std::string, std::string> before = ReadFolder(skinFolder / "AppSkins");
    ASSERT_EQ(DescriptionChange(loaded, ReadDump(Dump(skinFolder))).OneValueChanged(), "nothing changed")
        << "the untouched export";
    // Under the sanitizers every fourth parameter, as the inputs above.
    const int32_t stride = TestSupport::kSanitizedBuild ? 4 : 1;
    for (int32_t row = 0; row < rows->GetRowCount(); row += stride)
    {
        const std::string id = Narrow(rows->GetItemText(0, row));
        SCOPED_TRACE(skin + " " + c.control + " " + id);
        rows->SetSelection(row, row, true);
        EditSelected(panel, false);
        ASSERT_EQ(LAppEditDlg::ExportAppEdits(), S_OK);
        EXPECT_TRUE(ReadFolder(skinFolder / "AppSkins") == before) << "OK with nothing changed changed the folder";

        rows->SetSelection(row, row, true);
        EditSelected(panel, true);
        ASSERT_EQ(LAppEditDlg::ExportAppEdits(), S_OK);
        const ReadDump exported(Dump(skinFolder));
        EXPECT_EQ(DescriptionChange(loaded, exported).OneValueChanged(), "");
        // The value is the edited parameter's: a line that differs is its line, or one of its
        // value's further lines.
        static const std::regex parameter(R"(^\s*"[^"]*" "(Boolean|Integer|Real|String)"
                                          ")");
        for (size_t i = 0; i < loaded.tree.size() && i < exported.tree.size(); ++i)
            if (loaded.tree[i] != exported.tree[i])
            {
                size_t line = i;
                while (line > 0 && !std::regex_search(loaded.tree[line], parameter))
                    --line;
                EXPECT_EQ(loaded.tree[line].find("\"" + id + "\" "), loaded.tree[line].find_first_not_of(' '))
                    << "\"" << loaded.tree[i] << "\" became \"" << exported.tree[i] << "\"";
            }
        // The next parameter's change is seen against this one's.
        loaded = exported;
        before = ReadFolder(skinFolder / "AppSkins");
    }
    Close(dialog);
    for (const auto& [text, caption] : boxes.asked)
        ADD_FAILURE() << "a box \"" << caption << "\": " << text;
}

// A string, an integer and a real at the ends of what they hold; a real and an integer, the
// integer's id given twice; a flag of the shipped panel skin.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, CreateParamRoundTrip,
    testing::Values(ParamCase{"ValuesOutsideTheRanges", "tests/ZIZizuzorir/Controls/ControlEditFixture",
                              PlantValuesOutsideTheRanges, "mainControl/caption"},
                    ParamCase{"SkinToolFixture", "tests/Programs/SkinTool/Fixture", nullptr, "mainControl/knobLevel"},
                    ParamCase{"PanelSkin", "Panel/Panel/Skin", nullptr,
                              "mainControl/viewDevice/buttonStreamingStatus"}),
    [](const testing::TestParamInfo<ParamCase>& info) { return std::string(info.param.name); });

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

constexpr char kXmlFixture[] = "tests/Programs/SkinTool/XmlFixture";

struct StringCase
{
    const char* page; // "control" or "application"
    const char* language;
    int32_t lcid;
    // A skin folder of its own (the XML fixture, whose tables hold English and German), else the
    // control edit dialog's fixture offering German.
    const char* folder = nullptr;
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
        if (GetParam().folder)
            StartOn(GetParam().folder, nullptr);
        else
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

INSTANTIATE_TEST_SUITE_P(XmlFixturePages, StringPageRoundTrip,
                         testing::Values(StringCase{"application", "English", 9, kXmlFixture},
                                         StringCase{"application", "German", 7, kXmlFixture},
                                         StringCase{"application", "French", 12, kXmlFixture},
                                         StringCase{"control", "English", 9, kXmlFixture}),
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

// Copying a look's text to every look of the control, from the look tab or the overrides tab,
// with nothing edited or with the text's font edited alone, which a skin file does not keep:
// every look already holds that text, so the export is the loaded description, each slot naming
// its own look and not another of the same values ("Label.Title" in place of the large skin's
// "Label.Title.2x").
struct CopyTextCase
{
    const char* name;
    int32_t skinRow;
    int32_t tab; // 0 the look tab, 1 the overrides tab
    bool fontEdited;
};

void PrintTo(const CopyTextCase& c, std::ostream* out)
{
    *out << c.name;
}

class CopyTextRoundTrip : public EditorRoundTrip, public testing::WithParamInterface<CopyTextCase>
{
protected:
    void SetUp() override { StartOn("Panel/Panel/Skin", nullptr); }
};

TEST_P(CopyTextRoundTrip, CopyingTheTextEveryLookHoldsChangesNothing)
{
    const CopyTextCase& c = GetParam();
    const ReadDump loaded(Dump(skinFolder));
    MessageBoxAnswers boxes(IDOK);
    std::string skin;
    RCPtr<LControlEditDlg> dialog;
    ASSERT_NO_FATAL_FAILURE(OpenEditDialog(c.skinRow, "mainControl/viewDevice/labelProductName", skin, dialog));
    ASSERT_EQ(PartAt<LTabControl>(dialog, "tabControl")->SelectTab(StringW(u"looklist")), S_OK);
    PartAt<LTabControl>(dialog, "tabControl/pageHolder/looklist/tabControl")->SelectTabAt(c.tab);
    const std::string panel = std::string("tabControl/pageHolder/looklist/tabControl/pageHolder/") +
                              (c.tab == 0 ? "originalLook" : "overrideLook") + "/panelTextDescriptor/";
    if (c.fontEdited)
    {
        const std::string font = panel + "panelEditTextDescriptor/font/";
        const RCPtr<LButton> overrideStyle = PartAt<LButton>(dialog, font + "buttonOverrideFontStyle");
        const RCPtr<LComboBox> style = PartAt<LComboBox>(dialog, font + "comboBoxStyle");
        ASSERT_TRUE(overrideStyle && style);
        overrideStyle->SetChecked(true);
        style->SetSelectedIndex(style->GetSelectedIndex() == 1 ? 2 : 1);
    }
    const RCPtr<LButton> copy = PartAt<LButton>(dialog, panel + "panelHeader/buttonCopyToAllOtherLooks");
    ASSERT_TRUE(copy);
    copy->Distribute(LNotification::Create(u"NID_LEFT_CLICK", nullptr));
    dialog->RequestUpdate(false);
    ASSERT_EQ(LAppEditDlg::ExportAppEdits(), S_OK);
    EXPECT_EQ(DescriptionChange(loaded, ReadDump(Dump(skinFolder))).OneValueChanged(), "nothing changed") << skin;
    Close(dialog);
    for (const auto& [text, caption] : boxes.asked)
        ADD_FAILURE() << "a box \"" << caption << "\": " << text;
}

INSTANTIATE_TEST_SUITE_P(PanelSkins, CopyTextRoundTrip,
                         testing::Values(CopyTextCase{"LargeLook", 1, 0, false},
                                         CopyTextCase{"LargeOverrides", 1, 1, false},
                                         CopyTextCase{"LargeLookFont", 1, 0, true},
                                         CopyTextCase{"SmallLookFont", 0, 0, true}),
                         [](const testing::TestParamInfo<CopyTextCase>& info) { return std::string(info.param.name); });
}
}
