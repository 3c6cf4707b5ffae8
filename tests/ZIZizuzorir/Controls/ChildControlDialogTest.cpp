// The skin editor's child control dialog made from the shipped editor skin: its class list (every
// class of the description once, sorted, a typed or given class added), its skin list following
// the class (the application's skins, never the editor's own), the name box taking only letters and digits, OK judged on each change of the name or
// class, the set-up for an edit, the closing check and the read-back.
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"
#include "ZIZizuzorir/Controls/AddEditControlDlg.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "tests/ZIZizuzorir/Controls/EditorDialogFixture.h"

#include <algorithm>
#include "tests/support/Gui/ControlInput.h"
#include "tests/support/Gui/ModalDriver.h"

#include "ZIZizuzorir/Application/RootWindow.h"

// A namespace of its own: the test files of one program are compiled together.
namespace ChildControlDialogTests
{
using namespace EditorTests;
using TestSupport::Gui::ModalDriver;
using Texts = std::vector<std::string>;

Texts ToTexts(const StringArrayT& array)
{
    Texts texts;
    for (uint32_t i = 0; i < array.GetCount(); ++i)
        texts.push_back(array.GetAt(i)->ToNarrow().GetString());
    return texts;
}

StringArrayT ToArray(const Texts& texts)
{
    StringArrayT array;
    for (const std::string& text : texts)
        array.Add(StringW(text.c_str()));
    return array;
}

Texts Items(const RCPtr<LListBox>& list)
{
    Texts texts;
    for (int32_t i = 0; list && i < list->GetItemCount(); ++i)
        texts.push_back(list->GetItemText(i).ToNarrow().GetString());
    return texts;
}

// Every registered skin of the class, the editor's own ("Skinning...") among them.
Texts AllSkinsOf(const char* className)
{
    StringArrayT skins;
    SkinUtils::GetSkinNames(StringW(className), skins);
    return ToTexts(skins);
}

// The skins of the class an author may pick: the application's, never the editor's own.
Texts SkinsOf(const char* className)
{
    Texts skins = AllSkinsOf(className);
    skins.erase(std::remove_if(skins.begin(), skins.end(),
                               [](const std::string& skin) { return skin.rfind("Skinning", 0) == 0; }),
                skins.end());
    return skins;
}

class ChildControlDialog : public EditorDialogFixture
{
protected:
    void SetUp() override
    {
        EditorDialogFixture::SetUp();
        dialog = Make<LAddEditControlDlg>(u"dialogAddEditChildControl");
        ASSERT_TRUE(dialog);
        classes = dialog->GetPart<LComboBox>(u"comboTextBoxControlClassName");
        skins = dialog->GetPart<LListBox>(u"listBoxSkinName");
        nameBox = dialog->GetPart<LTextBox>(u"textBoxControlName");
        ASSERT_TRUE(classes && skins && nameBox);
    }
    bool OkEnabled() { return dialog->GetPart<LButton>(u"buttonOK")->IsEnabled(false); }
    std::string SkinName()
    {
        StringW skin;
        dialog->GetSkinName(skin);
        return Narrow(skin);
    }
    // The class of the list at its index, chosen as a click in the list would.
    void ChooseClass(const char* className)
    {
        int32_t index = classes->GetListBox()->FindString(StringW(className), true);
        ASSERT_GE(index, 0) << className;
        classes->SetSelectedIndex(index);
    }

    RCPtr<LAddEditControlDlg> dialog;
    RCPtr<LComboBox> classes;
    RCPtr<LListBox> skins;
    RCPtr<LTextBox> nameBox;
};

TEST_F(ChildControlDialog, ListsEveryClassOnceSortedWithTheFirstChosenAndItsSkins)
{
    StringArrayT known;
    LControlDescriptor::GetAllClassNames(known);
    Texts expected = ToTexts(known);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(std::is_sorted(expected.begin(), expected.end()));
    EXPECT_EQ(std::adjacent_find(expected.begin(), expected.end()), expected.end()) << "each once";
    EXPECT_NE(std::find(expected.begin(), expected.end(), "ControlPanel.MainControl"), expected.end())
        << "the application's classes among them";
    EXPECT_EQ(Items(classes->GetListBox()), expected);
    EXPECT_TRUE(classes->AddsTypedText());
    EXPECT_EQ(classes->GetSelectedIndex(), 0);
    EXPECT_EQ(Narrow(classes->GetText()), expected.front());
    EXPECT_EQ(Items(skins), SkinsOf(expected.front().c_str()));
    EXPECT_EQ(SkinName(), SkinsOf(expected.front().c_str()).empty() ? "" : SkinsOf(expected.front().c_str()).front());
    EXPECT_EQ(Narrow(nameBox->GetText()), "");
    EXPECT_FALSE(OkEnabled());
}

TEST_F(ChildControlDialog, AnotherClassRefillsTheSkinListWithItsFirstSkinChosen)
{
    for (const char* className : {"Framework.Button", "Framework.Label", "ControlPanel.MainControl"})
    {
        ChooseClass(className);
        Texts expected = SkinsOf(className);
        ASSERT_FALSE(expected.empty()) << className;
        EXPECT_EQ(Items(skins), expected) << className;
        EXPECT_EQ(SkinName(), expected.front()) << className;
    }
}

// OK on each change of the name: a name no control in use has, ignoring case, under a class that
// is a class name; while it is disabled, the dialog says why.
struct OkCase
{
    const char* className;
    const char* name;
    const char* reason; // "" when OK is enabled
};

const char kClassRule[] = "Only letters, digits, \"_\" and \".\"; a letter first.";

const OkCase kOkCases[] = {
    {"Framework.Button", "", "Type the control's name."},
    {"Framework.Button", "buttonNext", ""},
    {"Framework.Button", "buttonMain", "Another control has that name."},
    {"Framework.Button", "BUTTONMAIN", "Another control has that name."},
    {"Framework.Button", "buttonMain2", ""},
    {"My.Class_1", "child", ""},
    {"my-class", "child", kClassRule},
    {"1Class", "child", kClassRule},
    {"My Class", "child", kClassRule},
    {".Class", "child", kClassRule},
};

TEST_F(ChildControlDialog, OkIsEnabledOnlyForANewNameUnderAClassNameAndSaysWhyItIsNot)
{
    for (const OkCase& c : kOkCases)
    {
        ASSERT_EQ(dialog->SetControl(StringW(c.className), StringW(u"seed")), S_OK) << c.className;
        dialog->SetSkinNames(ToArray({"buttonMain", "labelTitle"}));
        nameBox->SetText(StringW(c.name));
        EXPECT_EQ(OkEnabled(), *c.reason == 0) << c.className << " \"" << c.name << '"';
        EXPECT_EQ(TextAt(dialog, u"labelReason"), c.reason) << c.className << " \"" << c.name << '"';
    }
}

// A class typed into the class box, not yet taken into its list, is judged as it is typed, as a
// name is.
TEST_F(ChildControlDialog, OkFollowsAClassAsItIsTyped)
{
    nameBox->SetText(StringW(u"child"));
    ASSERT_TRUE(OkEnabled());
    const RCPtr<LTextBox> typed = classes->GetTextBox();
    const struct
    {
        const char* typed;
        const char* reason;
    } cases[] = {{"2Panel", kClassRule},
                 {"My.Panel", ""},
                 {"", "Type a class name."},
                 {"My-Panel", kClassRule},
                 // A class of the description is taken as it is; a new one must not make its code.
                 {"ControlPanel.MainControl", ""},
                 {"ControlPanel_MainControl", "Its generated code is refused: class \"ControlPanel.MainControl\" makes "
                                              "the same class LControlPanel_MainControl."},
                 {"controlpanel.maincontrol", "Its generated code is refused: class \"ControlPanel.MainControl\" makes "
                                              "a skeleton of the same file name, letter case ignored."},
                 {"StringTables", "Its generated code is refused: its header \"StringTables.h\" would stand in for "
                                  "the generated code's own, letter case ignored."},
                 {"Control", "Its generated code is refused: \"LControl\" is a class of the framework's."},
                 // "LONG" and "LPARAM" are types of the headers generated code includes.
                 {"ONG", "Its generated code is refused: \"LONG\" reads as the name of a type or macro of the "
                         "headers generated code includes (upper case throughout, as LONG and LPARAM, or \"_\" after "
                         "the L)."},
                 {"PARAM", "Its generated code is refused: \"LPARAM\" reads as the name of a type or macro of the "
                           "headers generated code includes (upper case throughout, as LONG and LPARAM, or \"_\" "
                           "after the L)."}};
    for (const auto& c : cases)
    {
        typed->SetText(StringW(c.typed));
        EXPECT_EQ(OkEnabled(), *c.reason == 0) << c.typed;
        EXPECT_EQ(TextAt(dialog, u"labelReason"), c.reason) << c.typed;
    }
}

// An edited child's own name is among the names in use: OK stays as its name left it while only
// the class changes.
TEST_F(ChildControlDialog, AnEditedChildKeepsItsNameUnderAnotherClass)
{
    ASSERT_EQ(dialog->SetControl(StringW(u"Framework.Button"), StringW(u"buttonMain")), S_OK);
    dialog->SetSkinNames(ToArray({"buttonMain", "labelTitle"}));
    ASSERT_TRUE(OkEnabled());
    ChooseClass("Framework.TextBox");
    EXPECT_TRUE(OkEnabled());
    ChooseClass("Framework.Button");
    EXPECT_TRUE(OkEnabled());
}

TEST_F(ChildControlDialog, SetControlSetsTheEditTitleFirstAndChoosesTheClassAddingAnUnknownOne)
{
    size_t count = Items(classes->GetListBox()).size();
    EXPECT_EQ(dialog->SetControl(StringW(), StringW(u"child")), E_FAIL);
    EXPECT_EQ(Narrow(dialog->GetText()), "Edit Child Control");
    EXPECT_EQ(dialog->SetControl(StringW(u"Framework.Button"), StringW()), E_FAIL);
    EXPECT_EQ(Narrow(nameBox->GetText()), "") << "nothing filled";

    EXPECT_EQ(dialog->SetControl(StringW(u"Framework.Button"), StringW(u"buttonNext")), S_OK);
    EXPECT_EQ(Narrow(classes->GetText()), "Framework.Button");
    EXPECT_EQ(Items(classes->GetListBox()).size(), count);
    EXPECT_EQ(Narrow(nameBox->GetText()), "buttonNext");
    EXPECT_EQ(Items(skins), SkinsOf("Framework.Button"));
    EXPECT_GT(AllSkinsOf("Framework.Button").size(), SkinsOf("Framework.Button").size())
        << "the editor's own skins of the class are registered beside";
    EXPECT_TRUE(OkEnabled());

    EXPECT_EQ(dialog->SetControl(StringW(u"My.NewClass"), StringW(u"child")), S_OK);
    EXPECT_EQ(Items(classes->GetListBox()).size(), count + 1);
    EXPECT_EQ(Items(classes->GetListBox()).back(), "My.NewClass");
    EXPECT_EQ(classes->GetSelectedIndex(), int32_t(count));
    EXPECT_EQ(Items(skins), Texts{}) << "a class without skins";
    StringW skin(u"unchanged");
    EXPECT_EQ(dialog->GetSkinName(skin), 1);
    EXPECT_EQ(Narrow(skin), "");
}

struct SkinNameCase
{
    const char* skin;
    HRESULT result;
    const char* chosen;
};

TEST_F(ChildControlDialog, SetSkinNameChoosesTheSkinOrTheFirst)
{
    ASSERT_EQ(dialog->SetControl(StringW(u"Framework.Button"), StringW(u"buttonNext")), S_OK);
    Texts all = SkinsOf("Framework.Button");
    ASSERT_GE(all.size(), 2u);
    const std::string second = all[1];
    const SkinNameCase cases[] = {
        {second.c_str(), S_OK, second.c_str()},
        {"", 1, second.c_str()},
        {"NoSuchSkin", E_FAIL, all[0].c_str()},
    };
    for (const SkinNameCase& c : cases)
    {
        EXPECT_EQ(dialog->SetSkinName(StringW(c.skin)), c.result) << c.skin;
        EXPECT_EQ(SkinName(), c.chosen) << c.skin;
    }
}

// The closing check of an OK: the class a class name, a name, and a skin chosen when the class
// has skins; a refused OK says why.
struct ClosingCase
{
    const char* what;
    const char* className;
    const char* name;
    bool clearSkin;
    const char* reason; // "" when OK closes
};

const ClosingCase kClosingCases[] = {
    {"everything chosen", "Framework.Button", "buttonNext", false, ""},
    {"no skin chosen for a class with skins", "Framework.Button", "buttonNext", true, "Choose a skin."},
    {"a class without skins", "My.NewClass", "child", true, ""},
    {"no name", "Framework.Button", "", false, "Type the control's name."},
    {"a class that is no class name", "my-class", "child", true, kClassRule},
};

TEST_F(ChildControlDialog, OkClosesOnlyWithAClassANameAndASkinWhereThereAreSkins)
{
    for (const ClosingCase& c : kClosingCases)
    {
        dialog->SetControl(StringW(c.className), StringW(u"seed"));
        nameBox->SetText(StringW(c.name));
        if (c.clearSkin)
            skins->ClearSelection();
        EXPECT_EQ(dialog->Close(1), *c.reason == 0) << c.what;
        if (*c.reason)
        {
            EXPECT_EQ(TextAt(dialog, u"labelReason"), c.reason) << c.what;
        }
        EXPECT_TRUE(dialog->Close(2)) << c.what;
    }
}

TEST_F(ChildControlDialog, GetControlReadsTheClassAndName)
{
    StringW className(u"old"), name(u"old");
    EXPECT_EQ(dialog->GetControl(className, name), E_FAIL) << "no name yet";
    EXPECT_EQ(Narrow(className) + Narrow(name), "oldold");
    dialog->SetControl(StringW(u"Framework.Label"), StringW(u"labelTitle"));
    EXPECT_EQ(dialog->GetControl(className, name), S_OK);
    EXPECT_EQ(Narrow(className), "Framework.Label");
    EXPECT_EQ(Narrow(name), "labelTitle");
}

TEST_F(ChildControlDialog, RunModallyTheNameBoxTakesOnlyLettersAndDigits)
{
    ModalDriver driver;
    driver
        .Then([&](const RCPtr<LDialog>& shown) {
            RCPtr<LRootWindow> window = LRootWindow::Of(*shown);
            nameBox->SetFocus(true);
            TestSupport::Gui::ControlInput input(window->GetWindowServices()->GetNativeHandle(), shown,
                                                 TestSupport::Gui::InputRoute::Posted);
            return input.Type("ab-_.1 Z");
        })
        .Click("buttonOK")
        .Start();
    EXPECT_EQ(dialog->DoModal(), 1);
    EXPECT_EQ(Lines(driver.Failures()), "");
    EXPECT_EQ(Narrow(nameBox->GetText()), "ab1Z");
    StringW className, name, skin;
    EXPECT_EQ(dialog->GetControl(className, name), S_OK);
    EXPECT_EQ(Narrow(name), "ab1Z");
    EXPECT_EQ(Narrow(className), Items(classes->GetListBox()).front());
}
}
