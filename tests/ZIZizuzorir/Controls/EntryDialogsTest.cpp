// The skin editor's entry dialogs made from the shipped editor skin: the string-table entry
// dialog (its id list, ids upper-cased and added, the value's backslash sequences, the set-up for
// an edit, the ids its OK accepts) and the create-parameter entry dialog (its types and the one
// editor shown, the number boxes, the value of each type written and read back as text in any
// locale, an edit keeping its type).
#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/CreateParamTable.h"
#include "ZIZizuzorir/ControlBase/SkinLimits.h"
#include "ZIZizuzorir/Controls/AddEditCreateParamEntryDlg.h"
#include "ZIZizuzorir/Controls/AddEditStringTableEntryDlg.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/EditorNameRules.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/NumericUpDown.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "tests/ZIZizuzorir/Controls/EditorDialogFixture.h"
#include "tests/support/Gui/ControlInput.h"
#include "tests/support/Gui/ModalDriver.h"

#include "Platform/Gui/VirtualKeys.h"
#include "tests/support/TestRoot.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

// A namespace of its own: the test files of one program are compiled together.
namespace EntryDialogTests
{
using namespace EditorTests;
using TestSupport::Gui::ControlInput;
using TestSupport::Gui::InputRoute;
using TestSupport::Gui::ModalDriver;
using Texts = std::vector<std::string>;

// Gives the texts of the combo box's list in list order. A combo box without a list gives an empty
// result, so a comparison with the expected items fails with a message instead of the test
// crashing.
Texts Items(const RCPtr<LComboBox>& combo)
{
    Texts texts;
    // The list is tested on each pass ahead of its item count, which keeps a missing list from
    // being dereferenced.
    for (int32_t i = 0; combo->GetListBox() && i < combo->GetListBox()->GetItemCount(); ++i)
        texts.push_back(combo->GetListBox()->GetItemText(i).ToNarrow().GetString());
    return texts;
}

// Takes any array with GetCount and a GetAt whose result is reached through "->", so that the
// known ids and the known parameter names can be compared with Items, which returns the same type.
template <class Strings>
Texts ToTexts(const Strings& array)
{
    Texts texts;
    for (uint32_t i = 0; i < array.GetCount(); ++i)
        texts.push_back(array.GetAt(i)->ToNarrow().GetString());
    return texts;
}

// One name with the answers expected of both rules, as the two accept different sets of names.
struct NameCase
{
    const char* name;
    bool className;
    bool tableId;
};

// The rules differ both ways: a class name may hold small letters but no "-" and may not start
// with a digit, "_" or "."; a table id may start with those but holds no small letters. The
// literal with the two escaped bytes is split because B and C are hexadecimal digits and would
// otherwise be read as part of the escape.
const NameCase kNameCases[] = {
    {"", false, false},
    {"LABEL_X", true, true},
    {"A-B.C_1", false, true},
    {"My.Class_2", true, false},
    {"label_x", true, false},
    {"1ABC", false, true},
    {"_ABC", false, true},
    {".ABC", false, true},
    {"AB C", false, false},
    {"AB/C", false, false},
    {"\xc3\x84"
     "BC",
     false, false},
    {"A\tB", false, false},
};

TEST(EditorNameRules, ClassNamesAndTableIds)
{
    for (const NameCase& c : kNameCases)
    {
        // The name is quoted in the message so that an empty one, or one with a blank, can be told
        // apart.
        EXPECT_EQ(IsControlClassName(StringW(c.name)), c.className) << '"' << c.name << '"';
        EXPECT_EQ(IsTableIdName(StringW(c.name)), c.tableId) << '"' << c.name << '"';
    }
}

// Types a text over the text of the combo box's text box as a person would, then Return.
ModalDriver::Step TypeInto(const char16_t* comboName, const std::string& text)
{
    // The step runs later, once the driver has the dialog shown. It therefore keeps its own copy
    // of the text, while the name is kept as a pointer and has to outlive the step, as the string
    // literals passed here do.
    return [comboName, text](const RCPtr<LDialog>& shown) {
        RCPtr<LComboBox> combo = shown->GetPart<LComboBox>(comboName);
        RCPtr<LRootWindow> window = LRootWindow::Of(*shown);
        if (!combo || !window)
            return false;
        // Focus comes first so that the keys reach this box, and the whole text is selected so
        // that the typing replaces it instead of adding to it.
        combo->GetTextBox()->SetFocus(true);
        combo->GetTextBox()->SelectRange(0, -1);
        ControlInput input(window->GetWindowServices()->GetNativeHandle(), shown, InputRoute::Posted);
        // The first input that fails ends the chain, so the step reports false and Return is not
        // sent after a text that was typed only in part.
        return input.Type(text) && input.Key(VK_RETURN, true) && input.Key(VK_RETURN, false);
    };
}

// Each test gets a new fixture object and so a new dialog: an id that one test adds to the list is
// not in the list of the next test's dialog.
class StringEntryDialog : public EditorDialogFixture
{
protected:
    void SetUp() override
    {
        EditorDialogFixture::SetUp();
        dialog = Make<LAddEditStringTableEntryDlg>(u"dialogAddEditStringTableEntry");
        // A fatal failure in SetUp keeps the test body from running, which is why the tests use
        // the dialog and its id box without testing them again.
        ASSERT_TRUE(dialog);
        ids = dialog->GetPart<LComboBox>(u"comboTextBoxStringTableEntryID");
        ASSERT_TRUE(ids);
    }
    // Puts the text in as it stands, backslashes included, leaving the id and the help alone.
    void SetValue(const std::string& text)
    {
        dialog->GetPart<LTextBox>(u"textBoxStringTableEntryValue")->SetText(Wide(text));
    }

    RCPtr<LAddEditStringTableEntryDlg> dialog;
    RCPtr<LComboBox> ids;
};

TEST_F(StringEntryDialog, ListsEveryKnownIdSortedWithNoneChosenAndAMultiLineHelp)
{
    Texts known = ToTexts(LStringTable::KnownStringIDs());
    EXPECT_TRUE(std::is_sorted(known.begin(), known.end()));
    EXPECT_NE(std::find(known.begin(), known.end(), "LABEL_EDIT_STRING_TABLE_ENTRY"), known.end());
    EXPECT_EQ(Items(ids), known);
    EXPECT_EQ(ids->GetSelectedIndex(), -1);
    EXPECT_TRUE(ids->AddsTypedText());
    EXPECT_TRUE(dialog->GetPart<LTextBox>(u"textBoxStringTableEntryHelp")->IsMultiLine());
    // The value box has a single line, which is why a line feed is typed into it as a backslash
    // and an "n".
    EXPECT_FALSE(dialog->GetPart<LTextBox>(u"textBoxStringTableEntryValue")->IsMultiLine());
    StringW id(u"kept"), text, help;
    // With no id chosen there is no entry to give. The caller's id must stay as it was, hence the
    // "kept" put into it beforehand.
    EXPECT_EQ(dialog->GetEntry(id, text, help), E_FAIL);
    EXPECT_EQ(Narrow(id), "kept");
}

struct ValueCase
{
    const char* typed;
    const char* read;
};

const ValueCase kValueCases[] = {
    {"one\\ntwo", "one\ntwo"},
    {"a\\tb", "a\tb"},
    {"\\n\\t\\n", "\n\t\n"},
    {"c:\\temp\\new", "c:\temp\new"},
    {"a\\rb\\\\c\\", "a\\rb\\c\\"},
    {"c:\\\\temp\\\\new", "c:\\temp\\new"},
    {"plain", "plain"},
    {"", ""},
};

TEST_F(StringEntryDialog, TheValuesBackslashNAndTComeBackAsLineFeedAndTab)
{
    // An id has to be set first, as GetEntry fails without one. SetValue then changes nothing but
    // the value, so the help is expected back in every round.
    ASSERT_EQ(dialog->SetEntry(StringW(u"LABEL"), StringW(), StringW(u"help")), S_OK);
    for (const ValueCase& c : kValueCases)
    {
        SetValue(c.typed);
        // New strings for every case, so that a result left from the case before cannot pass for
        // this one.
        StringW id, text, help;
        ASSERT_EQ(dialog->GetEntry(id, text, help), S_OK) << c.typed;
        EXPECT_EQ(Narrow(text), c.read) << c.typed;
        EXPECT_EQ(Narrow(help), "help");
    }
}

// Every value has a shown form that the dialog reads back as exactly that value: one a literal
// backslash-n or backslash-t in it, or a backslash at its end, among them.
TEST_F(StringEntryDialog, AValueInItsShownFormReadsBackExactly)
{
    // Backslashes are doubled, and line feeds and tabs become "\n" and "\t". The fifth value is
    // two backslashes and a tab: it is shown as five backslashes and a "t", and read from the left
    // that is two pairs, giving two backslashes, then "\t", giving the tab.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\temp\\new", "C:\\\\temp\\\\new"},
        {"one\ntwo\tthree", "one\\ntwo\\tthree"},
        {"\\n is not a line feed\n", "\\\\n is not a line feed\\n"},
        {"ends in \\", "ends in \\\\"},
        {"\\\\\t", "\\\\\\\\\\t"},
        {"plain", "plain"},
    };
    for (const auto& [value, shown] : cases)
    {
        EXPECT_EQ(Narrow(ShownEntryValue(Wide(value))), shown) << value;
        // SetEntry puts the value into the box unchanged, so a caller has to pass the shown form.
        // Given the raw C:\temp\new, the dialog would read back a tab and a line feed.
        ASSERT_EQ(dialog->SetEntry(StringW(u"LABEL"), ShownEntryValue(Wide(value)), StringW()), S_OK);
        StringW id, text, help;
        ASSERT_EQ(dialog->GetEntry(id, text, help), S_OK);
        EXPECT_EQ(Narrow(text), value);
    }
}

TEST_F(StringEntryDialog, SetEntrySetsTheEditTitleFirstAndChoosesTheIdAddingAnUnknownOne)
{
    size_t count = Items(ids).size();
    // An empty id is refused, but only after the title has been changed; the fields stay as they
    // were.
    EXPECT_EQ(dialog->SetEntry(StringW(), StringW(u"text"), StringW()), E_FAIL);
    EXPECT_EQ(Narrow(dialog->GetText()), "Edit String");
    EXPECT_EQ(TextAt(dialog, u"textBoxStringTableEntryValue"), "") << "nothing filled";

    ASSERT_EQ(dialog->SetEntry(StringW(u"LABEL"), StringW(u"first\nsecond"), StringW(u"a help")), S_OK);
    EXPECT_EQ(Narrow(ids->GetText()), "LABEL");
    EXPECT_EQ(Items(ids)[size_t(ids->GetSelectedIndex())], "LABEL");
    EXPECT_EQ(TextAt(dialog, u"textBoxStringTableEntryValue"), "first\nsecond") << "the line feed as it is";
    EXPECT_EQ(TextAt(dialog, u"textBoxStringTableEntryHelp"), "a help");
    // LABEL is a known id, so it is chosen where it stands in the list and no second item is made.
    EXPECT_EQ(Items(ids).size(), count);

    ASSERT_EQ(dialog->SetEntry(StringW(u"NO_TABLE_HAS_IT"), StringW(), StringW()), S_OK);
    EXPECT_EQ(Items(ids).size(), count + 1);
    EXPECT_EQ(Items(ids).back(), "NO_TABLE_HAS_IT");
    // An unknown id goes to the end and is not sorted in. With count items before, its index is
    // count.
    EXPECT_EQ(ids->GetSelectedIndex(), int32_t(count));
    StringW id, text, help;
    ASSERT_EQ(dialog->GetEntry(id, text, help), S_OK);
    EXPECT_EQ(Narrow(id), "NO_TABLE_HAS_IT");
}

// Ids as the OK accepts them: once upper-cased, only A to Z, digits, "_", "." and "-". An OK
// refused says why.
struct IdCase
{
    const char* id;
    // Whether OK closes the dialog with this id. The tests of both dialogs use the same cases.
    bool closes;
};

// "label_x" passes because it is upper-cased before the check. The last case needs no split
// literal, since R is not a hexadecimal digit and ends the escape by itself.
const IdCase kIdCases[] = {
    {"", false},        {"LABEL_X", true},   {"label_x", true}, {"CONTEXT_MENU.1-A", true},
    {"LABEL X", false}, {"LABEL\tX", false}, {"%s", false},     {"\xc3\x84RGER", false},
};

TEST_F(StringEntryDialog, OkClosesOnlyForAnIdOfTableIdCharactersAsLongAsTheReadersTakeIt)
{
    for (const IdCase& c : kIdCases)
    {
        ids->SetText(Wide(c.id));
        // Close(1) is the OK and depends on the id; Close(2) has to succeed for every id, a
        // refused one included.
        EXPECT_EQ(dialog->Close(1), c.closes) << '"' << c.id << '"';
        // The reason must also go away again: the empty id leaves one, and it has to be gone when
        // LABEL_X is accepted right after it.
        EXPECT_EQ(TextAt(dialog, u"labelReason").empty(), c.closes) << '"' << c.id << "\": a refusal says why";
        EXPECT_TRUE(dialog->Close(2));
    }
    // A table holding a longer id could not be saved.
    for (const auto& [length, closes] :
         {std::pair{SkinLimits::kMaxStringIdLength, true}, std::pair{SkinLimits::kMaxStringIdLength + 1, false}})
    {
        // Both sides of the limit are tried with a letter that is valid in itself, so that only
        // the length can decide.
        ids->SetText(Wide(std::string(length, 'L')));
        EXPECT_EQ(dialog->Close(1), closes) << length;
        EXPECT_TRUE(dialog->Close(2));
    }
}

// Each id of the application becomes an identifier of the string-id header, "SID_" and the id
// with "_" for what an identifier cannot hold: a new id making a known one's is refused, with why.
TEST_F(StringEntryDialog, ANewIdMakingTheHeaderIdentifierOfAKnownOneIsRefused)
{
    LStringTable::Entries entries;
    entries[StringW(u"PAD-X")].texts[9] = StringW(u"x");
    const RCPtr<LStringTable> table = LStringTable::Create(entries);
    // The fixture's own dialog was made before the table with PAD-X existed, so the test makes
    // another one after it. The table is held in a variable to the end of the test.
    const RCPtr<LAddEditStringTableEntryDlg> made = Make<LAddEditStringTableEntryDlg>(u"dialogAddEditStringTableEntry");
    ASSERT_TRUE(made);
    const RCPtr<LComboBox> madeIds = made->GetPart<LComboBox>(u"comboTextBoxStringTableEntryID");
    // PAD.X and PAD_X both turn into SID_PAD_X, which PAD-X already has. PAD-X itself is accepted,
    // being the known id and not a new one beside it, and PAD.Y gives SID_PAD_Y, which nothing
    // else has.
    const struct
    {
        const char* id;
        const char* reason; // "" when OK closes
    } cases[] = {{"PAD.X", "The id would be SID_PAD_X in StringTables.h, as PAD-X is."},
                 {"PAD_X", "The id would be SID_PAD_X in StringTables.h, as PAD-X is."},
                 {"PAD-X", ""},
                 {"PAD.Y", ""}};
    for (const auto& c : cases)
    {
        madeIds->SetText(Wide(c.id));
        EXPECT_EQ(made->Close(1), *c.reason == 0) << c.id;
        EXPECT_EQ(TextAt(made, u"labelReason"), c.reason) << c.id;
        EXPECT_TRUE(made->Close(2));
    }
}

TEST_F(StringEntryDialog, RunModallyATypedIdIsUpperCasedAddedAndChosen)
{
    size_t count = Items(ids).size();
    ModalDriver driver;
    // Return upper-cases the first id and adds it to the list, but its blank makes OK refuse it.
    // The dialog's result reads 1 all the same, so a result of 1 does not show that the dialog has
    // closed; the steps that follow depend on it still running.
    driver.Then(TypeInto(u"comboTextBoxStringTableEntryID", "label x2"))
        .Then([&](const RCPtr<LDialog>&) { return Narrow(ids->GetTextBox()->GetText()) == "LABEL X2"; })
        .Click("buttonOK")
        .Then([&](const RCPtr<LDialog>&) { return dialog->GetResult() == 1; })
        .Then(TypeInto(u"comboTextBoxStringTableEntryID", "label_x"))
        .SetText("textBoxStringTableEntryValue", "A\\tB")
        .Click("buttonOK")
        .Start();
    // DoModal returns only when the dialog has closed, so the driver has to be set up and started
    // before it.
    EXPECT_EQ(dialog->DoModal(), 1);
    EXPECT_EQ(Lines(driver.Failures()), "");
    StringW id, text, help;
    ASSERT_EQ(dialog->GetEntry(id, text, help), S_OK);
    EXPECT_EQ(Narrow(id), "LABEL_X");
    EXPECT_EQ(Narrow(text), "A\tB");
    // The id refused by OK stays in the list too, since Return had added it before OK checked it.
    EXPECT_EQ(Items(ids).size(), count + 2) << "both typed ids added";
    EXPECT_EQ(Items(ids).back(), "LABEL_X");
}

class CreateParamDialog : public EditorDialogFixture
{
protected:
    void SetUp() override
    {
        EditorDialogFixture::SetUp();
        dialog = Make<LAddEditCreateParamEntryDlg>(u"dialogAddEditCreateParam");
        ASSERT_TRUE(dialog);
        ids = dialog->GetPart<LComboBox>(u"comboTextBoxParamID");
        types = dialog->GetPart<LComboBox>(u"comboBoxCreateParamType");
        ASSERT_TRUE(ids && types);
    }
    // The value editors shown, by name.
    Texts Shown()
    {
        // Names are gathered in the order of the type codes. Comparing with a list of one name
        // therefore shows both that this editor is displayed and that the other three are not.
        Texts shown;
        for (const char16_t* name : {u"comboBoxParamValue", u"numericUpDownParamValueInt",
                                     u"numericUpDownParamValueReal", u"textBoxParamValue"})
            if (dialog->GetChildControl(name)->IsDisplayed(0))
                shown.push_back(Narrow(StringW(name)));
        return shown;
    }
    // Gives the entry's value, or "<failed>" when GetEntry fails, which keeps a failure apart from
    // an empty value. The type is written only on success, so a caller's starting value of -1
    // shows that nothing was read.
    std::string Read(int32_t* type = nullptr)
    {
        StringW id, value;
        int32_t code = -1;
        if (dialog->GetEntry(id, value, code) < 0)
            return "<failed>";
        if (type)
            *type = code;
        return Narrow(value);
    }

    RCPtr<LAddEditCreateParamEntryDlg> dialog;
    RCPtr<LComboBox> ids;
    RCPtr<LComboBox> types;
};

TEST_F(CreateParamDialog, AfterInitialisationBooleanIsChosenWithItsEditorAndTheNumberBoxesHoldZero)
{
    EXPECT_EQ(Items(types), (Texts{"Boolean", "Integer", "Real", "String"}));
    EXPECT_EQ(types->GetSelectedIndex(), 0);
    EXPECT_EQ(Narrow(types->GetText()), "Boolean");
    EXPECT_TRUE(types->IsEnabled(false));
    EXPECT_EQ(Shown(), (Texts{"comboBoxParamValue"}));
    EXPECT_EQ(Items(dialog->GetPart<LComboBox>(u"comboBoxParamValue")), (Texts{"False", "True"}));
    Texts known = ToTexts(LCreateParamTable::GetKnownNames());
    EXPECT_EQ(Items(ids), known);
    EXPECT_TRUE(ids->AddsTypedText());
    for (const char16_t* box : {u"numericUpDownParamValueInt", u"numericUpDownParamValueReal"})
    {
        RCPtr<LNumericUpDown> upDown = dialog->GetPart<LNumericUpDown>(box);
        EXPECT_EQ(upDown->GetMappedValue(), 0) << Narrow(StringW(box));
        // SetValue takes a position in the box's range, 0 for its lower end and 1 for its upper
        // end. Both boxes span the 32-bit signed integers, the one for reals included.
        upDown->SetValue(0);
        EXPECT_EQ(upDown->GetMappedValue(), -2147483648.0) << Narrow(StringW(box));
        upDown->SetValue(1);
        EXPECT_EQ(upDown->GetMappedValue(), 2147483647.0) << Narrow(StringW(box));
    }
    // The box shows four decimals, while the text written for a real has six.
    EXPECT_EQ(dialog->GetPart<LNumericUpDown>(u"numericUpDownParamValueReal")->GetDecimalPlaces(), 4);
}

TEST_F(CreateParamDialog, EachTypeShowsExactlyItsEditor)
{
    const Texts editors = {"comboBoxParamValue", "numericUpDownParamValueInt", "numericUpDownParamValueReal",
                           "textBoxParamValue"};
    // The order starts away from Boolean, which is chosen at first, so that every round is a real
    // change, and it comes back to 2 to see an editor shown a second time.
    for (int32_t type : {3, 1, 2, 0, 2})
    {
        types->SetSelectedIndex(type);
        EXPECT_EQ(Shown(), Texts{editors[size_t(type)]}) << type;
    }
}

struct EntryCase
{
    const char* value;
    int32_t type;
    // What the type's editor shows for the value, in the form the type writes. It is not what
    // GetEntry gives for an untouched entry, which is the value as passed in.
    const char* read;
};

// Boolean matches "true" in any case but not with a blank after it. An integer takes the leading
// number and cuts it, "  12abc" to 12 and "2.7" to 2; text without a number gives 0, and a number
// out of range stops at the box's limit. A string keeps its backslash sequences as typed, unlike a
// string-table value.
const EntryCase kEntryCases[] = {
    {"TrUe", 0, "True"},
    {"TRUE", 0, "True"},
    {"true ", 0, "False"},
    {"", 0, "False"},
    {"yes", 0, "False"},
    {"False", 0, "False"},
    {"42", 1, "42"},
    {"-17", 1, "-17"},
    {"2.7", 1, "2"},
    {"  12abc", 1, "12"},
    {"abc", 1, "0"},
    {"99999999999", 1, "2147483647"},
    {"-99999999999", 1, "-2147483648"},
    {"0.5", 2, "0.500000"},
    {"-2.25", 2, "-2.250000"},
    {"1e3", 2, "1000.000000"},
    {"x", 2, "0.000000"},
    {"5e20", 2, "2147483647.000000"},
    {"a \\n b", 3, "a \\n b"},
    {"", 3, ""},
};

// The value as its type's editor shows it, as the dialog writes it once the author changed it.
std::string ShownAsWritten(const RCPtr<LAddEditCreateParamEntryDlg>& dialog, int32_t type)
{
    // Reads the editors directly and not through GetEntry, which gives back the original text as
    // long as nothing was changed.
    switch (type)
    {
    case 0:
        return dialog->GetPart<LComboBox>(u"comboBoxParamValue")->GetSelectedIndex() == 1 ? "True" : "False";
    case 1:
        return Narrow(LAddEditCreateParamEntryDlg::IntegerText(
            dialog->GetPart<LNumericUpDown>(u"numericUpDownParamValueInt")->GetMappedValue()));
    case 2:
        return Narrow(LAddEditCreateParamEntryDlg::RealText(
            dialog->GetPart<LNumericUpDown>(u"numericUpDownParamValueReal")->GetMappedValue()));
    default:
        return Narrow(dialog->GetPart<LTextBox>(u"textBoxParamValue")->GetText());
    }
}

// An edited entry's value shows in its type's editor as the type writes it; confirmed untouched,
// it reads back exactly as the description spells it, also where the editor cannot show it.
TEST_F(CreateParamDialog, AnEditedValueShowsAsItsTypeWritesItAndReadsBackUntouchedAsGiven)
{
    for (const EntryCase& c : kEntryCases)
    {
        ASSERT_EQ(dialog->SetEntry(StringW(u"INITIAL_VALUE"), StringW(c.value), c.type), S_OK) << c.value;
        EXPECT_EQ(ShownAsWritten(dialog, c.type), c.read) << '"' << c.value << "\" of type " << c.type;
        int32_t type = -1;
        // For "2.7" as an integer the box shows 2, yet the entry reads back "2.7": opening an
        // entry and confirming it must not rewrite the description.
        EXPECT_EQ(Read(&type), c.value) << '"' << c.value << "\" of type " << c.type;
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(types->GetSelectedIndex(), c.type);
        EXPECT_FALSE(types->IsEnabled(false)) << "an edited parameter keeps its type";
    }
    // Changed, it reads as its type writes it.
    ASSERT_EQ(dialog->SetEntry(StringW(u"INITIAL_VALUE"), StringW(u"0.25"), 2), S_OK);
    RCPtr<LNumericUpDown> real = dialog->GetPart<LNumericUpDown>(u"numericUpDownParamValueReal");
    // SetValue expects a position from 0 to 1, so the number is converted first; a bare 0.5 would
    // mean a place in the range and not the value 0.5.
    real->SetValue(real->ValueToNormalized(0.5));
    EXPECT_EQ(Read(), "0.500000");
}

TEST_F(CreateParamDialog, TheBooleanBoxChoosesTrueOnlyForTrueInAnyCase)
{
    RCPtr<LComboBox> boolean = dialog->GetPart<LComboBox>(u"comboBoxParamValue");
    dialog->SetEntry(StringW(u"X"), StringW(u"TrUe"), 0);
    EXPECT_EQ(boolean->GetSelectedIndex(), 1);
    dialog->SetEntry(StringW(u"X"), StringW(u"1"), 0);
    EXPECT_EQ(boolean->GetSelectedIndex(), 0);
    boolean->SetSelectedIndex(-1);
    // The choice was changed after SetEntry, so the given "1" is not returned; with no item chosen
    // the value is written as True.
    EXPECT_EQ(Read(), "True") << "nothing chosen";
}

struct NumberCase
{
    double value;
    const char* integer;
    const char* real;
};

// Cutting goes towards zero, so -2.7 gives -2 and not -3, and -0.5 gives "0" without a minus sign.
// The two large values are the ends of the boxes' range, and 0.0000004 is too small for six
// decimals.
const NumberCase kNumberCases[] = {
    {2.7, "2", "2.700000"},
    {-2.7, "-2", "-2.700000"},
    {0.5, "0", "0.500000"},
    {-0.5, "0", "-0.500000"},
    {2147483647.0, "2147483647", "2147483647.000000"},
    {-2147483648.0, "-2147483648", "-2147483648.000000"},
    {0.0000004, "0", "0.000000"},
};

TEST(CreateParamText, NumbersAreCutTowardsZeroOrWrittenWithSixDecimals)
{
    for (const NumberCase& c : kNumberCases)
    {
        EXPECT_EQ(std::string(LAddEditCreateParamEntryDlg::IntegerText(c.value).ToNarrow().GetString()), c.integer)
            << c.value;
        EXPECT_EQ(std::string(LAddEditCreateParamEntryDlg::RealText(c.value).ToNarrow().GetString()), c.real)
            << c.value;
    }
}

// A process whose numbers are written with a decimal comma (a German locale made from the
// system's locale sources into the test's machine root) while the object lives.
class CommaDecimalLocale
{
public:
    CommaDecimalLocale()
    {
        const std::string folder = std::string(TestSupport::MachineRoot()) + "/locales";
        std::filesystem::create_directories(folder);
        const std::string make = "localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
        // The fatal assertions of the test library return from the function and cannot be used in
        // a constructor. The failure is recorded here, and the test stops by checking "made".
        if (std::system(make.c_str()) != 0)
            ADD_FAILURE() << "localedef could not make de_DE.UTF-8 (the locales package holds its sources)";
        // The folder has to be in LOCPATH before setlocale is called, because that is when the
        // locale is looked up.
        setenv("LOCPATH", folder.c_str(), 1);
        // Only the number category is switched. The locale belongs to the whole process, so the
        // other threads see the decimal comma as well.
        made = setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    ~CommaDecimalLocale()
    {
        // Goes back to "C", not to whatever was set before, so that later tests in the same
        // program write points again.
        setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
    }
    bool made = false;
};

TEST_F(CreateParamDialog, ARealIsWrittenWithAPointInALocaleOfDecimalCommas)
{
    CommaDecimalLocale locale;
    ASSERT_TRUE(locale.made);
    char written[16];
    std::snprintf(written, sizeof written, "%.1f", 0.5);
    // Proves that the locale took effect; without it the checks below could pass under a decimal
    // point and show nothing.
    ASSERT_EQ(std::string(written), "0,5") << "the process writes decimal commas";
    ASSERT_EQ(dialog->SetEntry(StringW(u"X"), StringW(u"0.5"), 2), S_OK);
    EXPECT_EQ(ShownAsWritten(dialog, 2), "0.500000");
    // The reading must not follow the locale either: a parser expecting a comma would stop at the
    // point and leave -1234.000000.
    ASSERT_EQ(dialog->SetEntry(StringW(u"X"), StringW(u"-1234.75"), 2), S_OK);
    EXPECT_EQ(ShownAsWritten(dialog, 2), "-1234.750000");
}

TEST_F(CreateParamDialog, SetEntrySetsTheEditTitleFirstAndRefusesAnEmptyIdOrAnUnknownType)
{
    // The valid types are 0 to 3, so 4 and -1 lie just outside at either end. The title changes
    // even for a refused entry, but the type box stays enabled and on Boolean.
    for (auto [id, type] : {std::pair{u"", 0}, std::pair{u"X", 4}, std::pair{u"X", -1}})
    {
        EXPECT_EQ(dialog->SetEntry(StringW(id), StringW(u"1"), type), E_FAIL) << type;
        EXPECT_EQ(Narrow(dialog->GetText()), "Edit Create Parameter");
        EXPECT_TRUE(types->IsEnabled(false)) << "nothing filled";
        EXPECT_EQ(types->GetSelectedIndex(), 0);
    }
    size_t count = Items(ids).size();
    ASSERT_EQ(dialog->SetEntry(StringW(u"NO_SUCH_PARAM"), StringW(u"7"), 1), S_OK);
    EXPECT_EQ(Items(ids).size(), count + 1);
    EXPECT_EQ(Narrow(ids->GetText()), "NO_SUCH_PARAM");
    StringW id, value;
    int32_t type = -1;
    ASSERT_EQ(dialog->GetEntry(id, value, type), S_OK);
    EXPECT_EQ(Narrow(id) + "=" + Narrow(value), "NO_SUCH_PARAM=7");
}

TEST_F(CreateParamDialog, OkClosesOnlyForAnIdOfTableIdCharacters)
{
    for (const IdCase& c : kIdCases)
    {
        ids->SetText(Wide(c.id));
        EXPECT_EQ(dialog->Close(1), c.closes) << '"' << c.id << '"';
        EXPECT_EQ(TextAt(dialog, u"labelReason").empty(), c.closes) << '"' << c.id << "\": a refusal says why";
        EXPECT_TRUE(dialog->Close(2));
    }
}

TEST_F(CreateParamDialog, RunModallyATypedIdIsUpperCasedAndTheChosenTypesValueReadBack)
{
    ModalDriver driver;
    // The blank in the first id makes OK refuse it, so the dialog stays open for the second. The
    // type is picked before the text is set, since the text box is displayed only for type 3.
    driver.Then(TypeInto(u"comboTextBoxParamID", "range max"))
        .Click("buttonOK")
        .Then(TypeInto(u"comboTextBoxParamID", "range_max"))
        .PickItem("comboBoxCreateParamType", 3)
        .SetText("textBoxParamValue", "twelve")
        .Click("buttonOK")
        .Start();
    EXPECT_EQ(dialog->DoModal(), 1);
    EXPECT_EQ(Lines(driver.Failures()), "");
    StringW id, value;
    int32_t type = -1;
    ASSERT_EQ(dialog->GetEntry(id, value, type), S_OK);
    EXPECT_EQ(Narrow(id), "RANGE_MAX");
    EXPECT_EQ(type, 3);
    EXPECT_EQ(Narrow(value), "twelve");
}
}
