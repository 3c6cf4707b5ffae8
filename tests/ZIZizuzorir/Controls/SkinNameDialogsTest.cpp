// The skin editor's dialogs that ask for a skin's name: the add/edit skin dialog (its suffix
// text, edit and add modes, read-back, and an OK refused, saying why, for an empty name, the
// editor skin's or another skin's full name) and the rename dialog (its options, its title, its
// OK judged on every change of the new name with the reason shown, and its read-back), each made
// from the shipped editor skin.
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/Controls/AddEditAppSkinDlg.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/RenameSkinDlg.h"
#include "ZIZizuzorir/Controls/Panel.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "tests/ZIZizuzorir/Controls/EditorDialogFixture.h"
#include "tests/support/Gui/ModalDriver.h"

#include <filesystem>
#include <fstream>

// A namespace of its own: the test files of one program are compiled together.
namespace SkinNameDialogTests
{
using namespace EditorTests;
using TestSupport::Gui::ModalDriver;
using Texts = std::vector<std::string>;
namespace fs = std::filesystem;

StringArrayT ToArray(const Texts& texts)
{
    StringArrayT array;
    for (const std::string& text : texts)
        array.Add(StringW(text.c_str()));
    return array;
}

Texts ToTexts(const StringArrayT& array)
{
    Texts texts;
    for (uint32_t i = 0; i < array.GetCount(); ++i)
        texts.push_back(array.GetAt(i)->ToNarrow().GetString());
    return texts;
}

AppSkinName SkinName(const char* name, const Texts& suffixes)
{
    return AppSkinName(StringW(name), ToArray(suffixes));
}

struct ParseCase
{
    const char* text;
    Texts suffixes;
};

const ParseCase kParseCases[] = {
    {"", {}},    {"s1.s2", {"s1", "s2"}}, {"a..b", {"a", "", "b"}},    {".a", {"", "a"}}, {"a.", {"a"}},
    {".", {""}}, {"..", {"", ""}},        {" a . b ", {" a ", " b "}},
};

TEST(SkinSuffixText, IsSplitAtEveryDotAndKeepsEmptySuffixesButATrailingOne)
{
    for (const ParseCase& c : kParseCases)
    {
        StringArrayT suffixes = ToArray({"left over"});
        EXPECT_EQ(LAddEditAppSkinDlg::ParseSuffixes(StringW(c.text), suffixes), S_OK);
        EXPECT_EQ(ToTexts(suffixes), c.suffixes) << '"' << c.text << '"';
    }
}

struct RoundTripCase
{
    Texts suffixes;
    const char* joined;
    Texts back;
};

const RoundTripCase kRoundTripCases[] = {
    {{}, "", {}},
    {{"s1", "s2"}, "s1.s2", {"s1", "s2"}},
    {{"", "x"}, ".x", {"", "x"}},
    {{"a", "", "b"}, "a..b", {"a", "", "b"}},
    // A suffix holding a dot comes back as two.
    {{"a.b"}, "a.b", {"a", "b"}},
    // Kept as the suffix text has it: a last empty suffix does not survive it.
    {{"x", ""}, "x.", {"x"}},
    {{""}, "", {}},
};

TEST(SkinSuffixText, JoinedAndParsedGivesBackEveryListWhoseLastSuffixIsNotEmpty)
{
    for (const RoundTripCase& c : kRoundTripCases)
    {
        StringW joined = LAddEditAppSkinDlg::JoinSuffixes(ToArray(c.suffixes));
        EXPECT_EQ(std::string(joined.ToNarrow().GetString()), c.joined);
        StringArrayT back;
        LAddEditAppSkinDlg::ParseSuffixes(joined, back);
        EXPECT_EQ(ToTexts(back), c.back) << c.joined;
    }
}

class AddEditSkinDialog : public EditorDialogFixture
{
protected:
    void SetUp() override
    {
        EditorDialogFixture::SetUp();
        dialog = Make<LAddEditAppSkinDlg>(u"dialogAddEditSkin");
        ASSERT_TRUE(dialog);
        names.Add(SkinName("Standard", {}));
        names.Add(SkinName("Large", {"s1", "s2"}));
        names.Add(SkinName("Dark", {"a", "b"}));
        // The skins panel lists the editor's own skin as well.
        names.Add(SkinName("Framework.Skinning", {}));
    }
    std::string Box(const char16_t* name) { return TextAt(dialog, name); }
    void Type(const char* name, const char* suffixes)
    {
        dialog->GetPart<LTextBox>(u"textBoxSkinName")->SetText(StringW(name));
        dialog->GetPart<LTextBox>(u"textBoxSkinSuffixes")->SetText(StringW(suffixes));
    }

    RCPtr<LAddEditAppSkinDlg> dialog;
    Array<AppSkinName> names;
};

TEST_F(AddEditSkinDialog, EditModeShowsTheEntryUnderTheEditTitleAndReadsItBackUnchanged)
{
    EXPECT_EQ(dialog->SetSkinNames(names, 1), S_OK);
    EXPECT_EQ(Narrow(dialog->GetText()), "Edit Skin");
    EXPECT_EQ(Box(u"textBoxSkinName"), "Large");
    EXPECT_EQ(Box(u"textBoxSkinSuffixes"), "s1.s2");
    AppSkinName read;
    ASSERT_EQ(dialog->GetSkinName(read), S_OK);
    EXPECT_EQ(Narrow(read.mName), "Large");
    EXPECT_EQ(ToTexts(read.mSuffixes), (Texts{"s1", "s2"}));
}

TEST_F(AddEditSkinDialog, AddModeKeepsTheSkinsTitleAndBoxes)
{
    EXPECT_EQ(dialog->SetSkinNames(names, -1), E_FAIL);
    EXPECT_EQ(Narrow(dialog->GetText()), "Add Skin");
    EXPECT_EQ(Box(u"textBoxSkinName"), "");
    EXPECT_EQ(Box(u"textBoxSkinSuffixes"), "");
}

TEST_F(AddEditSkinDialog, AnIndexPastTheNamesFailsAfterTheTitleIsSet)
{
    EXPECT_EQ(dialog->SetSkinNames(names, 4), E_FAIL);
    EXPECT_EQ(Narrow(dialog->GetText()), "Edit Skin");
    EXPECT_EQ(Box(u"textBoxSkinName"), "");
}

TEST_F(AddEditSkinDialog, WithoutTheEditStringTheEditTitleIsEmpty)
{
    LStringTable::Entry removed;
    ASSERT_EQ(dialog->GetStringTable()->RemoveEntry(u"LABEL_EDIT_SKIN_DIALOG", removed), S_OK);
    EXPECT_EQ(dialog->SetSkinNames(names, 0), S_OK);
    EXPECT_EQ(Narrow(dialog->GetText()), "");
    EXPECT_EQ(Box(u"textBoxSkinName"), "Standard");
}

TEST_F(AddEditSkinDialog, AnEmptyNameReadsBackAsAFailureLeavingTheArgument)
{
    Type("", "x");
    AppSkinName read = SkinName("kept", {"k"});
    EXPECT_EQ(dialog->GetSkinName(read), E_FAIL);
    EXPECT_EQ(Narrow(read.mName), "kept");
    EXPECT_EQ(ToTexts(read.mSuffixes), (Texts{"k"}));
}

// Whether OK closes, and what the dialog says when it does not: never for an empty name, for the
// editor skin's name (with any suffixes, in any letter case: the export would take the skin for
// the editor's own), nor for the full name of another skin (the name, "--" and the suffixes
// joined by "_", ignoring case: the two would share their controls); the edited skin may keep
// its own.
struct ClosingCase
{
    const char* what;
    int32_t edited;
    const char* name;
    const char* suffixes;
    const char* reason; // "" when OK closes
};

const ClosingCase kClosingCases[] = {
    {"an empty name", -1, "", "x", "Type a name."},
    {"a new name", -1, "Night", "", ""},
    {"another skin's name", -1, "Standard", "", "Another skin's full name is Standard."},
    {"another skin's name in other letter case", -1, "standard", "", "Another skin's full name is Standard."},
    {"another skin's name and suffixes", -1, "LARGE", "S1.s2", "Another skin's full name is Large--s1_s2."},
    {"another skin's full name as a name", -1, "large--S1_s2", "", "Another skin's full name is Large--s1_s2."},
    {"another skin's suffixes joined as one", -1, "Dark", "a_b", "Another skin's full name is Dark--a_b."},
    {"another skin's name with other suffixes", -1, "Large", "s1", ""},
    {"another skin's suffixes in another order", -1, "Dark", "b.a", ""},
    {"the edited skin's own name", 1, "Large", "s1.s2", ""},
    {"the edited skin's own full name split otherwise", 1, "Large", "s1_s2", ""},
    {"the edited skin renamed as another", 1, "Dark", "a.b", "Another skin's full name is Dark--a_b."},
    {"an existing name given blanks", -1, " Standard", "", ""},
    {"the editor skin's name", -1, "Framework.Skinning", "", "\"Framework.Skinning\" is the editor's own skin."},
    {"the editor skin's name with a suffix", -1, "Framework.Skinning", "Large",
     "\"Framework.Skinning\" is the editor's own skin."},
    {"the editor skin's name in other letter case", 0, "framework.SKINNING", "x.y",
     "\"Framework.Skinning\" is the editor's own skin."},
};

TEST_F(AddEditSkinDialog, OkClosesOnlyForANameNoOtherSkinHasAndSaysWhyItDoesNot)
{
    for (const ClosingCase& c : kClosingCases)
    {
        dialog->SetSkinNames(names, c.edited);
        Type(c.name, c.suffixes);
        EXPECT_EQ(dialog->Close(1), *c.reason == 0) << c.what;
        EXPECT_EQ(Box(u"labelReason"), c.reason) << c.what;
        EXPECT_TRUE(dialog->Close(2)) << c.what << ": Cancel always closes";
    }
}

TEST_F(AddEditSkinDialog, RunModallyARefusedOkKeepsItOpenAndSaysWhy)
{
    dialog->SetSkinNames(names, -1);
    ModalDriver driver;
    bool open = false;
    std::string reason;
    driver.SetText("textBoxSkinName", "Framework.Skinning")
        .SetText("textBoxSkinSuffixes", "Large")
        .Click("buttonOK")
        .Then([&](const RCPtr<LDialog>& shown) {
            open = shown == RCPtr<LDialog>(dialog.Get());
            reason = TextAt(shown, u"labelReason");
            return true;
        })
        .SetText("textBoxSkinName", "Night")
        .SetText("textBoxSkinSuffixes", "a..b")
        .Click("buttonOK")
        .Start();
    EXPECT_EQ(dialog->DoModal(), 1);
    EXPECT_EQ(Lines(driver.Failures()), "");
    EXPECT_TRUE(open) << "still the modal dialog after the first OK";
    EXPECT_EQ(reason, "\"Framework.Skinning\" is the editor's own skin.");
    AppSkinName read;
    ASSERT_EQ(dialog->GetSkinName(read), S_OK);
    EXPECT_EQ(Narrow(read.mName), "Night");
    EXPECT_EQ(ToTexts(read.mSuffixes), (Texts{"a", "", "b"}));
}

class RenameDialog : public EditorDialogFixture
{
protected:
    void SetUp() override
    {
        EditorDialogFixture::SetUp();
        dialog = Make<LRenameSkinDlg>(u"dialogRenameSkin");
        ASSERT_TRUE(dialog);
    }
    RCPtr<LButton> Button(const char16_t* name) { return dialog->GetPart<LButton>(name); }
    void TypeNewName(const char* name) { dialog->GetPart<LTextBox>(u"textBoxNewSkinName")->SetText(StringW(name)); }
    bool OkEnabled() { return Button(u"buttonOK")->IsEnabled(false); }

    RCPtr<LRenameSkinDlg> dialog;
};

TEST_F(RenameDialog, AfterInitialisationTheCurrentNameIsReadOnlyRenameAllIsOnAndOkDisabled)
{
    EXPECT_TRUE(dialog->GetPart<LTextBox>(u"textBoxCurrentSkinName")->IsReadOnly());
    EXPECT_FALSE(dialog->GetPart<LTextBox>(u"textBoxNewSkinName")->IsReadOnly());
    EXPECT_TRUE(Button(u"buttonRenameAllInstances")->IsOn());
    EXPECT_FALSE(Button(u"buttonBranchToNewSkin")->IsOn());
    EXPECT_FALSE(OkEnabled());
    EXPECT_TRUE(Button(u"buttonBranchToNewSkin")->IsDisplayed(0)) << "the options as the skin has them";
    EXPECT_EQ(Narrow(dialog->GetTitle()), "Rename/Branch Skin");
}

TEST_F(RenameDialog, TheOptionsAreOneRadioGroup)
{
    Button(u"buttonBranchToNewSkin")->SetChecked(true);
    EXPECT_FALSE(Button(u"buttonRenameAllInstances")->IsOn());
    EXPECT_FALSE(Button(u"buttonBranchAndRevertAllOthers")->IsOn());
}

TEST_F(RenameDialog, SetCurrentSkinShowsTheNameAndHidesTheOptions)
{
    dialog->SetCurrentSkin(StringW(u"Skin"), StringW(u"Main"), ToArray({"Main"}));
    EXPECT_EQ(TextAt(dialog, u"textBoxCurrentSkinName"), "Main");
    for (const char16_t* option :
         {u"buttonRenameAllInstances", u"buttonBranchToNewSkin", u"buttonBranchAndRevertAllOthers"})
        EXPECT_FALSE(Button(option)->IsDisplayed(0)) << Narrow(StringW(option));
    dialog->SetOptionsVisible(true);
    EXPECT_TRUE(Button(u"buttonBranchToNewSkin")->IsDisplayed(0));
}

struct TitleCase
{
    const char* kind;
    bool options;
    const char* title;
};

const TitleCase kTitleCases[] = {
    {"Look", false, "Rename Look"},
    {"Visual Part", false, "Rename Visual Part"},
    {"NonClientList", false, "Rename NonClientList"},
    {"Control Class", false, "Rename Control Class"},
    {"Skin", true, "Rename/Branch Skin"},
};

TEST_F(RenameDialog, TheTitleNamesTheKindOrTheBranchingWhileTheOptionsShow)
{
    for (const TitleCase& c : kTitleCases)
    {
        dialog->SetCurrentSkin(StringW(c.kind), StringW(u"x"), StringArrayT());
        dialog->SetOptionsVisible(c.options);
        EXPECT_EQ(Narrow(dialog->GetTitle()), c.title);
    }
}

TEST_F(RenameDialog, RunModallyItsWindowTakesTheTitle)
{
    dialog->SetCurrentSkin(StringW(u"Visual Part"), StringW(u"Skinning.Fill"), StringArrayT());
    ModalDriver driver;
    std::string title;
    driver
        .Then([&](const RCPtr<LDialog>& shown) {
            title = Narrow(shown->GetText());
            return true;
        })
        .Click("buttonCancel")
        .Start();
    EXPECT_EQ(dialog->DoModal(), 2);
    EXPECT_EQ(Lines(driver.Failures()), "");
    EXPECT_EQ(title, "Rename Visual Part");
}

// OK on each change of the new name: enabled only for a name not empty and not in use, compared
// exactly; for a control class only for a class name as well, and for a control's skin only for
// a name that is its file's own (no variant's "--", nothing a file name cannot keep) and not in
// use in any letter case. While it is disabled, the dialog says why.
struct NewNameCase
{
    const char* kind;
    const char* typed;
    bool enabled;
};

const NewNameCase kNewNameCases[] = {
    {"Look", "", false},
    {"Look", "Alpha", false},
    {"Look", "alpha", true},
    {"Look", "Gamma", true},
    {"Look", "Alpha ", true},
    {"Look", "my look-2", true},
    {"Control Class", "My.Class_2", true},
    {"Control Class", "Alpha", false},
    {"Control Class", "my-class", false},
    {"Control Class", "2Class", false},
    {"Control Class", "_Class", false},
    {"Control Class", "My Class", false},
    {"Control Class", "Kl\xc3\xa4sse", false},
    // A new class's generated code: "alpha" would have Alpha's skeleton file where letter case is
    // ignored, "beta" takes the place of the renamed Beta's.
    {"Control Class", "alpha", false},
    {"Control Class", "ALPHA", false},
    {"Control Class", "beta", true},
    {"Control Class", "StringTables", false},
    {"Control Class", "Control", false},
    {"Control Class", "ONG_MAX", false},
    {"Control Class", "ONG", false}, // LONG, a type of the platform's headers
    {"Skin", "Knob-Large", true},
    {"Skin", "Knob.2x", true},
    {"Skin", "Knob--Large", false},
    {"Skin", "--Large", false},
    {"Skin", "a/b", false},
    {"Skin", "a\\b", false},
    {"Skin", "a:b", false},
    {"Skin", "*Knob", false},
    {"Skin", "Knob?", false},
    {"Skin", "..", false},
    {"Skin", "Alpha", false},
    {"Skin", "alpha", false},
};

TEST_F(RenameDialog, OkIsEnabledOnlyForANameNotInUse)
{
    for (const NewNameCase& c : kNewNameCases)
    {
        dialog->SetCurrentSkin(StringW(c.kind), StringW(u"Beta"), ToArray({"Alpha", "Beta"}));
        TypeNewName("seed");
        TypeNewName(c.typed);
        EXPECT_EQ(OkEnabled(), c.enabled) << c.kind << " \"" << c.typed << '"';
        EXPECT_EQ(TextAt(dialog, u"labelReason").empty(), c.enabled) << c.kind << " \"" << c.typed << '"';
    }
}

// A new class name is judged against the classes the export generates for the others: the one
// the program registered for a class (the panel's ControlPanel.MainControl is LMainControl) and
// the class list's hand-edited "C++ Class", not only "L" and the name made an identifier.
TEST_F(RenameDialog, ANewClassClashesWithTheClassesTheOthersAreGeneratedAs)
{
    ASSERT_EQ(app->factory->RegisterControlCreateFunction(StringW(u"Test.Registered"), &LControl::Create<LPanel>,
                                                          StringW(u"LMainControl")),
              S_OK);
    fs::create_directories(skinFolder / "AppSkins");
    std::ofstream(skinFolder / "AppSkins/Application.classes")
        << R"({"version": 1, "classes": [{"Name": "Test.Listed", "C++ Class": "LDevicePage", "C++ Base Class": "LPanel"}]})";
    const struct
    {
        const char* typed;
        const char* reason; // "" when OK is enabled
    } cases[] = {
        {"MainControl", "Its generated code is refused: class \"Test.Registered\" makes the same class LMainControl."},
        {"DevicePage", "Its generated code is refused: class \"Test.Listed\" makes the same class LDevicePage."},
        {"maincontrol", "Its generated code is refused: class \"Test.Registered\" makes a skeleton of the same file "
                        "name, letter case ignored."},
        // Neither is generated as "L" and its name made an identifier.
        {"Test_Registered", ""},
        {"Test_Listed", ""},
    };
    for (const auto& c : cases)
    {
        dialog->SetCurrentSkin(StringW(u"Control Class"), StringW(u"Beta"),
                               ToArray({"Test.Registered", "Test.Listed", "Beta"}));
        TypeNewName("seed");
        TypeNewName(c.typed);
        EXPECT_EQ(OkEnabled(), *c.reason == 0) << c.typed;
        EXPECT_EQ(TextAt(dialog, u"labelReason"), c.reason) << c.typed;
    }
}

struct ResultCase
{
    const char* what;
    std::vector<const char16_t*> on; // the option buttons with value 1
    int32_t option;
};

const ResultCase kResultCases[] = {
    {"none chosen", {}, 0},
    {"rename all", {u"buttonRenameAllInstances"}, 0},
    {"branch", {u"buttonBranchToNewSkin"}, 1},
    {"branch and revert", {u"buttonBranchAndRevertAllOthers"}, 2},
    {"both branch buttons", {u"buttonBranchToNewSkin", u"buttonBranchAndRevertAllOthers"}, 1},
};

TEST_F(RenameDialog, GetRenameResultReportsTheOptionAndANameNotInUse)
{
    dialog->SetCurrentSkin(StringW(u"Skin"), StringW(u"Beta"), ToArray({"Alpha", "Beta"}));
    dialog->SetOptionsVisible(true);
    for (const ResultCase& c : kResultCases)
    {
        // Out of their group, as a skin that does not group them leaves them.
        for (const char16_t* option :
             {u"buttonRenameAllInstances", u"buttonBranchToNewSkin", u"buttonBranchAndRevertAllOthers"})
        {
            Button(option)->SetRadio(false);
            Button(option)->SetValue(0);
        }
        for (const char16_t* option : c.on)
            Button(option)->SetValue(1);
        TypeNewName("Gamma");
        StringW name(u"unchanged");
        int32_t option = -1;
        EXPECT_EQ(dialog->GetRenameResult(name, option), S_OK) << c.what;
        EXPECT_EQ(option, c.option) << c.what;
        EXPECT_EQ(Narrow(name), "Gamma") << c.what;

        TypeNewName("Alpha");
        name = StringW(u"unchanged");
        option = -1;
        EXPECT_EQ(dialog->GetRenameResult(name, option), E_FAIL) << c.what;
        EXPECT_EQ(option, c.option) << c.what << ": written for a name in use too";
        EXPECT_EQ(Narrow(name), "unchanged") << c.what;
    }
}

TEST_F(RenameDialog, GetNewSkinNameWritesTheNameAndFailsForOneInUse)
{
    dialog->SetCurrentSkin(StringW(u"Look"), StringW(u"Beta"), ToArray({"Alpha", "Beta"}));
    StringW name;
    TypeNewName("alpha");
    EXPECT_EQ(dialog->GetNewSkinName(name), S_OK);
    EXPECT_EQ(Narrow(name), "alpha");
    TypeNewName("Beta");
    EXPECT_EQ(dialog->GetNewSkinName(name), E_FAIL);
    EXPECT_EQ(Narrow(name), "Beta");
    EXPECT_EQ(dialog->FindNameInUse(StringW(u"Beta")), 1);
    EXPECT_EQ(dialog->FindNameInUse(StringW(u"BETA")), -1);
}
}
