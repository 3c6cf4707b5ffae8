// The skin editor's small dialogs as the shipped editor skin draws them: each run modally in a
// window of its own on the test's Xvfb and compared, outside its texts, with its reviewed
// reference image; then driven with real input (XTest): a name in use typed into the rename
// dialog shows OK disabled and a new one enables it, a typed string id shows upper-cased, the
// create parameter's type chooses its editor, and the child dialog's name box refuses a minus
// while its class box takes a typed class; a refused OK says why in the dialog, a reason wider than
// the dialog wrapped whole inside it. Their skin meets their contracts, and a skin lacking one of
// their parts makes no dialog.
#include "Platform/Gui/VirtualKeys.h"
#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/ControlBase/LookDescriptor.h"
#include "ZIZizuzorir/Controls/AddEditAppSkinDlg.h"
#include "ZIZizuzorir/Controls/AddEditControlDlg.h"
#include "ZIZizuzorir/Controls/AddEditCreateParamEntryDlg.h"
#include "ZIZizuzorir/Controls/AddEditStringTableEntryDlg.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/EditLookListDlg.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/RenameSkinDlg.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "ZIZizuzorir/Renderer/FontText.h"
#include "tests/ZIZizuzorir/Controls/EditorDialogFixture.h"
#include "tests/ZIZizuzorir/Controls/EditorSkinChecks.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/ControlInput.h"
#include "tests/support/Gui/ImageComparison.h"
#include "tests/support/Gui/MessagePump.h"
#include "tests/support/Gui/ModalDriver.h"

#include <cstdlib>
#include <fstream>
#include <optional>

// A namespace of its own: the test files of one program are compiled together.
namespace EditorDialogScreenTests
{
using namespace EditorTests;
using namespace TestSupport::Gui;
using Json = EditorSkinChecks::Json;

// The dialogs' records with the type names of their classes.
struct DialogRecord
{
    const char16_t* record;
    const char16_t* type;
    const SkinContract& (*contract)();
};

const DialogRecord kDialogs[] = {
    {u"dialogAddEditSkin", u"Framework.Skinning.DialogAddEditSkin", &LAddEditAppSkinDlg::Contract},
    {u"dialogRenameSkin", u"Framework.Skinning.DialogRenameSkin", &LRenameSkinDlg::Contract},
    {u"dialogAddEditChildControl", u"Framework.Skinning.DialogAddEditChildControl", &LAddEditControlDlg::Contract},
    {u"dialogAddEditStringTableEntry", u"Framework.Skinning.DialogAddEditStringTableEntry",
     &LAddEditStringTableEntryDlg::Contract},
    {u"dialogAddEditCreateParam", u"Framework.Skinning.DialogAddEditCreateParam",
     &LAddEditCreateParamEntryDlg::Contract},
};

// The dialogs' contracts registered under their create functions while the object lives.
class DialogContracts
{
public:
    explicit DialogContracts(LControlFactory& factory)
    {
        for (const DialogRecord& dialog : kDialogs)
        {
            ControlCreateFunction create = nullptr;
            factory.GetControlCreateFunction(StringW(dialog.type), create);
            RegisterSkinContract(create, dialog.contract());
            mCreates.push_back(create);
        }
    }
    ~DialogContracts()
    {
        for (ControlCreateFunction create : mCreates)
            UnregisterSkinContract(create);
    }

private:
    std::vector<ControlCreateFunction> mCreates;
};

using DialogSkin = EditorDialogFixture;

TEST_F(DialogSkin, TheShippedSkinMeetsTheDialogsContracts)
{
    DialogContracts contracts(*app->factory);
    EXPECT_EQ(Lines(EditorSkinChecks::CheckAll(*app->factory, skinFolder.string())), "");
}

// A copy of the skin whose dialog lacks one part of its contract: the part taken out of the
// control skins whose `key` ("class" or "skin") is `owner`.
struct MissingPart
{
    const char* record;
    const char* key;
    const char* owner;
    const char* part; // its path from the dialog, as the check names it
};
void PrintTo(const MissingPart& c, std::ostream* out)
{
    *out << c.record << " without " << c.part;
}

const MissingPart kMissingParts[] = {
    {"dialogAddEditSkin", "class", "Framework.Skinning.DialogAddEditSkin", "textBoxSkinSuffixes"},
    {"dialogAddEditSkin", "class", "Framework.Skinning.DialogAddEditSkin", "labelReason"},
    {"dialogRenameSkin", "class", "Framework.Skinning.DialogRenameSkin", "buttonBranchAndRevertAllOthers"},
    {"dialogRenameSkin", "class", "Framework.Skinning.DialogRenameSkin", "buttonOK"},
    {"dialogAddEditChildControl", "class", "Framework.Skinning.DialogAddEditChildControl", "listBoxSkinName"},
    {"dialogAddEditStringTableEntry", "class", "Framework.Skinning.DialogAddEditStringTableEntry",
     "textBoxStringTableEntryHelp"},
    {"dialogAddEditCreateParam", "class", "Framework.Skinning.DialogAddEditCreateParam", "numericUpDownParamValueReal"},
    {"dialogEditLookList", "class", "Framework.Skinning.DialogEditLookList", "buttonAddLook"},
    {"dialogEditLookList", "class", "Framework.Skinning.DialogEditLookList", "buttonRemoveLook"},
    {"dialogEditLookList", "class", "Framework.Skinning.DialogEditLookList", "multiColumnListBoxLooksLookNames"},
    {"dialogEditLookList", "skin", "SkinningLookListTable", "multiColumnListBoxLooksLookNames/listboxNoScroll2"},
};

class DialogSkinLackingAPart : public EditorDialogFixture, public testing::WithParamInterface<MissingPart>
{
protected:
    void EditEditorSkin(const std::filesystem::path& file) override
    {
        Json skin = Json::parse(std::ifstream(file));
        const std::string path = GetParam().part;
        EditorSkinChecks::RemoveControlSkinPart(skin, GetParam().key, GetParam().owner,
                                                path.substr(path.rfind('/') + 1));
        std::ofstream(file) << skin.dump(1, '\t');
    }
};

TEST_P(DialogSkinLackingAPart, MakesNoDialogAndTheCheckNamesThePart)
{
    EXPECT_FALSE(CreateEditorControl(Wide(GetParam().record).GetString())) << "no dialog without its part";
    DialogContracts contracts(*app->factory);
    std::string faults = Lines(EditorSkinChecks::CheckAll(*app->factory, skinFolder.string()));
    EXPECT_NE(faults.find(std::string("no part \"") + GetParam().part + "\""), std::string::npos) << faults;
}

INSTANTIATE_TEST_SUITE_P(Parts, DialogSkinLackingAPart, testing::ValuesIn(kMissingParts));

// The dialog's window as a picture, once it has drawn what it shows now.
Image Shot(const RCPtr<LDialog>& dialog)
{
    PumpMessages();
    AdvanceClock(50);
    PumpMessages();
    RCPtr<LRootWindow> window = LRootWindow::Of(*dialog);
    if (!window || !window->GetWindowServices())
        return {};
    return CaptureWindow(window->GetWindowServices()->GetNativeHandle());
}

// The control's rectangle in its window's client area, less `inset` on each side (`left` on the
// left).
RECT Area(const RCPtr<LControl>& control, int inset, int left)
{
    PointT<double> origin = control->GetWindowOrigin();
    const RectT<double>& rect = control->GetRect();
    return {LONG(origin.x) + left, LONG(origin.y) + inset, LONG(origin.x + rect.width) - inset,
            LONG(origin.y + rect.height) - inset};
}

// Blanks the texts of the dialog's displayed controls in both pictures: inside their frames, and
// right of an option button's box. Rendered text is checked by reading it back, never by pixels.
void BlankTexts(const RCPtr<LDialog>& dialog, Image& shot, Image& reference)
{
    RCPtrArray<LControl> all;
    dialog->GetDescendants(all);
    for (uint32_t i = 0; i < all.GetCount(); ++i)
    {
        const RCPtr<LControl>& control = *all.GetAt(i);
        if (!control->IsDisplayed(1) || control->GetText().IsEmpty())
            continue;
        auto* button = dynamic_cast<LButton*>(control.Get());
        RECT area = Area(control, 2, button && button->IsRadio() ? 18 : 2);
        shot.Fill(area, 0);
        reference.Fill(area, 0);
    }
}

// A dialog made from the shipped skin, run modally in a window of its size: `during` runs inside
// its loop; it is then ended with Cancel.
class DialogScreens : public EditorDialogFixture
{
protected:
    void Run(const RCPtr<LDialog>& dialog, const std::function<void(const RCPtr<LDialog>&)>& during)
    {
        ModalDriver driver;
        driver
            .Then([&](const RCPtr<LDialog>& shown) {
                EXPECT_EQ(shown, dialog);
                FitWindowToDialog(shown);
                during(shown);
                return true;
            })
            .EndWith(2)
            .Start();
        EXPECT_EQ(dialog->DoModal(), 2);
        EXPECT_EQ(Lines(driver.Failures()), "");
    }
    // Compares the shot of the running dialog with the reference image of that name, outside
    // the texts.
    static void ExpectLooksAsReviewed(const RCPtr<LDialog>& dialog, const std::string& name)
    {
        Image shot = Shot(dialog);
        ASSERT_FALSE(shot.Pixels.empty());
        Image reference = GoldenImage(
            TestSupport::SourcePath("tests/ZIZizuzorir/Controls/EditorDialogScreens/" + name + ".png"), shot);
        ASSERT_FALSE(reference.Pixels.empty());
        BlankTexts(dialog, shot, reference);
        EXPECT_TRUE(ImagesEqual(shot, reference)) << name;
    }
    // The caption of each button lies centred inside its frame: its ink's margins left and
    // right differ by two pixels at most (the glyphs' side bearings and the rounding of the
    // line's place), above and below by no more than a font's descent (the line, not the ink,
    // is centred). The reference comparison blanks the captions.
    static void ExpectCaptionsCentred(const RCPtr<LDialog>& dialog, std::initializer_list<const char16_t*> paths)
    {
        Image shot = Shot(dialog);
        ASSERT_FALSE(shot.Pixels.empty());
        for (const char16_t* path : paths)
        {
            const std::string name = Narrow(StringW(path));
            RCPtr<LControl> button = ControlInput(nullptr, dialog, InputRoute::Posted).Find(name);
            ASSERT_TRUE(button) << name;
            const RECT inside = Area(button, 2, 2);
            std::optional<RECT> ink = InkBox(shot, inside, shot.At(inside.left, inside.top));
            ASSERT_TRUE(ink) << name << ": no caption drawn";
            const LONG left = ink->left - inside.left, right = inside.right - ink->right;
            const LONG top = ink->top - inside.top, bottom = inside.bottom - ink->bottom;
            EXPECT_LE(std::abs(left - right), 2) << name << ": margins left " << left << ", right " << right;
            EXPECT_LE(std::abs(top - bottom), 4) << name << ": margins above " << top << ", below " << bottom;
        }
    }
    // The colour at the middle of the control's left edge, inside its frame: its look's face.
    static uint32_t Face(const RCPtr<LDialog>& dialog, const char16_t* path)
    {
        Image shot = Shot(dialog);
        RCPtr<LControl> control = ControlInput(nullptr, dialog, InputRoute::Posted).Find(Narrow(StringW(path)));
        if (shot.Pixels.empty() || !control)
            return 0;
        RECT area = Area(control, 0, 0);
        return shot.At(area.left + 3, (area.top + area.bottom) / 2);
    }
    // The reason the dialog shows for a refusal, once it is drawn: its text, or "(not drawn)"
    // when its label shows no ink.
    static std::string ShownReason(const RCPtr<LDialog>& dialog)
    {
        Image shot = Shot(dialog);
        RCPtr<LControl> label = dialog->GetChildControl(u"labelReason");
        if (shot.Pixels.empty() || !label)
            return "(no label)";
        if (!InkBox(shot, Area(label, 0, 0), kWindowFace))
            return "(not drawn)";
        return Narrow(label->GetText());
    }
    // OK clicked on a refused entry: the dialog stays open, and the reason it shows.
    static std::string ReasonOkShows(const RCPtr<LDialog>& dialog, ControlInput& input)
    {
        if (!input.Click("buttonOK"))
            return "(no OK button)";
        EXPECT_EQ(ModalDriver::ModalDialog(), dialog) << "still open";
        return ShownReason(dialog);
    }

    static constexpr uint32_t kWindowFace = 0xFFF3F4F6u;
};

constexpr uint32_t kFieldFace = 0xFFFFFFFFu;

TEST_F(DialogScreens, TheAddEditSkinDialogLooksAsReviewed)
{
    RCPtr<LAddEditAppSkinDlg> dialog = Make<LAddEditAppSkinDlg>(u"dialogAddEditSkin");
    ASSERT_TRUE(dialog);
    Array<AppSkinName> names;
    StringArrayT suffixes;
    suffixes.Add(StringW(u"2x"));
    names.Add(AppSkinName(StringW(u"Standard"), suffixes));
    dialog->SetSkinNames(names, 0);
    Run(dialog, [&](const RCPtr<LDialog>& shown) {
        ExpectLooksAsReviewed(shown, "add-edit-skin");
        EXPECT_EQ(Narrow(shown->GetText()), "Edit Skin");
    });
}

TEST_F(DialogScreens, TheRenameDialogLooksAsReviewedAndItsOkFollowsTheTypedName)
{
    RCPtr<LRenameSkinDlg> dialog = Make<LRenameSkinDlg>(u"dialogRenameSkin");
    ASSERT_TRUE(dialog);
    StringArrayT inUse;
    inUse.Add(StringW(u"main"));
    inUse.Add(StringW(u"beta"));
    dialog->SetCurrentSkin(StringW(u"Skin"), StringW(u"main"), inUse);
    dialog->SetOptionsVisible(true);
    Run(dialog, [&](const RCPtr<LDialog>& shown) {
        ExpectLooksAsReviewed(shown, "rename-skin");
        ExpectCaptionsCentred(shown, {u"buttonOK", u"buttonCancel"});
        EXPECT_EQ(Narrow(shown->GetText()), "Rename/Branch Skin");
        ControlInput input = RealInput(shown);
        ASSERT_TRUE(input.Click("textBoxNewSkinName"));
        ASSERT_TRUE(input.Type("beta"));
        EXPECT_EQ(TextAt(shown, u"textBoxNewSkinName"), "beta");
        EXPECT_FALSE(shown->GetChildControl(u"buttonOK")->IsEnabled(false));
        EXPECT_EQ(Face(shown, u"buttonOK"), kWindowFace) << "OK in its disabled look";
        EXPECT_EQ(ShownReason(shown), "That name is in use.");
        ASSERT_TRUE(input.Type("--large"));
        EXPECT_FALSE(shown->GetChildControl(u"buttonOK")->IsEnabled(false)) << "a variant's file name";
        EXPECT_EQ(ShownReason(shown), "No \"--\" in a skin name, nor < > : \" / \\ | ? *");
        for (int i = 0; i < 7; ++i)
        {
            ASSERT_TRUE(input.Key(VK_BACK, true));
            ASSERT_TRUE(input.Key(VK_BACK, false));
        }
        ASSERT_TRUE(input.Type("2"));
        EXPECT_TRUE(shown->GetChildControl(u"buttonOK")->IsEnabled(false));
        EXPECT_EQ(Face(shown, u"buttonOK"), kFieldFace) << "OK in its enabled look";
        EXPECT_EQ(ShownReason(shown), "(not drawn)");
        ASSERT_TRUE(input.Click("buttonBranchToNewSkin"));
        EXPECT_TRUE(dialog->GetPart<LButton>(u"buttonBranchToNewSkin")->IsOn());
        EXPECT_FALSE(dialog->GetPart<LButton>(u"buttonRenameAllInstances")->IsOn()) << "one option group";
    });
    StringW name;
    int32_t option = -1;
    EXPECT_EQ(dialog->GetRenameResult(name, option), S_OK);
    EXPECT_EQ(Narrow(name), "beta2");
    EXPECT_EQ(option, 1);
}

TEST_F(DialogScreens, TheChildControlDialogLooksAsReviewedRefusesAMinusAndTakesATypedClass)
{
    RCPtr<LAddEditControlDlg> dialog = Make<LAddEditControlDlg>(u"dialogAddEditChildControl");
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->SetControl(StringW(u"Framework.Button"), StringW(u"buttonNext")), S_OK);
    RCPtr<LComboBox> classes = dialog->GetPart<LComboBox>(u"comboTextBoxControlClassName");
    const int32_t count = classes->GetListBox()->GetItemCount();
    Run(dialog, [&](const RCPtr<LDialog>& shown) {
        ExpectLooksAsReviewed(shown, "add-edit-child-control");
        ControlInput input = RealInput(shown);
        ASSERT_TRUE(input.Click("textBoxControlName"));
        ASSERT_TRUE(input.Key(VK_END, true));
        ASSERT_TRUE(input.Key(VK_END, false));
        ASSERT_TRUE(input.Key(VK_OEM_MINUS, true));
        ASSERT_TRUE(input.Key(VK_OEM_MINUS, false));
        ASSERT_TRUE(input.Type("2"));
        EXPECT_EQ(TextAt(shown, u"textBoxControlName"), "buttonNext2") << "the minus refused";

        ASSERT_TRUE(input.Click("comboTextBoxControlClassName/textBox"));
        classes->GetTextBox()->SelectRange(0, -1);
        ASSERT_TRUE(input.Type("mypanel"));
        ASSERT_TRUE(input.Key(VK_RETURN, true));
        ASSERT_TRUE(input.Key(VK_RETURN, false));
        if (classes->IsDropDownOpen())
            classes->OpenDropDown(false);
    });
    EXPECT_EQ(classes->GetListBox()->GetItemCount(), count + 1) << "the typed class added";
    EXPECT_EQ(classes->GetSelectedIndex(), count) << "and chosen";
    EXPECT_EQ(Narrow(classes->GetText()), "mypanel");
    StringW className, name;
    ASSERT_EQ(dialog->GetControl(className, name), S_OK);
    EXPECT_EQ(Narrow(className), "mypanel");
    EXPECT_EQ(Narrow(name), "buttonNext2");
}

// A refused OK says why in the dialog, as typed: the skin dialog's OK on the editor skin's name
// with a suffix and on another skin's full name, the string entry dialog's on an id of other
// characters (the dialog stays open for both), and the child dialog's OK, disabled for a name in
// use and for a class typed (not yet taken into its list) that is no class name.
TEST_F(DialogScreens, ARefusedOkSaysWhyInTheDialog)
{
    RCPtr<LAddEditAppSkinDlg> skinDialog = Make<LAddEditAppSkinDlg>(u"dialogAddEditSkin");
    ASSERT_TRUE(skinDialog);
    Array<AppSkinName> names;
    StringArrayT large;
    large.Add(StringW(u"large"));
    names.Add(AppSkinName(StringW(u"standard"), StringArrayT()));
    names.Add(AppSkinName(StringW(u"standard"), large));
    names.Add(AppSkinName(StringW(u"Framework.Skinning"), StringArrayT()));
    skinDialog->SetSkinNames(names, -1);
    Run(skinDialog, [&](const RCPtr<LDialog>& shown) {
        ControlInput input = RealInput(shown);
        ASSERT_TRUE(input.Click("textBoxSkinName"));
        ASSERT_TRUE(input.Type("framework.skinning"));
        ASSERT_TRUE(input.Click("textBoxSkinSuffixes"));
        ASSERT_TRUE(input.Type("night"));
        EXPECT_EQ(ShownReason(shown), "(not drawn)");
        EXPECT_EQ(ReasonOkShows(shown, input), "\"Framework.Skinning\" is the editor's own skin.");
        ASSERT_TRUE(input.Click("textBoxSkinName"));
        shown->GetPart<LTextBox>(u"textBoxSkinName")->SelectRange(0, -1);
        ASSERT_TRUE(input.Type("standard--large"));
        ASSERT_TRUE(input.Click("textBoxSkinSuffixes"));
        shown->GetPart<LTextBox>(u"textBoxSkinSuffixes")->SelectRange(0, -1);
        ASSERT_TRUE(input.Key(VK_BACK, true));
        ASSERT_TRUE(input.Key(VK_BACK, false));
        EXPECT_EQ(ReasonOkShows(shown, input), "Another skin's full name is standard--large.");
    });

    RCPtr<LAddEditStringTableEntryDlg> entryDialog =
        Make<LAddEditStringTableEntryDlg>(u"dialogAddEditStringTableEntry");
    ASSERT_TRUE(entryDialog);
    Run(entryDialog, [&](const RCPtr<LDialog>& shown) {
        ControlInput input = RealInput(shown);
        ASSERT_TRUE(input.Click("comboTextBoxStringTableEntryID/textBox"));
        ASSERT_TRUE(input.Type("label x"));
        EXPECT_EQ(ReasonOkShows(shown, input), "Only letters, digits, \"_\", \".\" and \"-\".");
    });

    RCPtr<LAddEditControlDlg> childDialog = Make<LAddEditControlDlg>(u"dialogAddEditChildControl");
    ASSERT_TRUE(childDialog);
    StringArrayT inUse;
    inUse.Add(StringW(u"knob"));
    childDialog->SetSkinNames(inUse);
    Run(childDialog, [&](const RCPtr<LDialog>& shown) {
        ControlInput input = RealInput(shown);
        RCPtr<LControl> ok = shown->GetChildControl(u"buttonOK");
        ASSERT_TRUE(input.Click("textBoxControlName"));
        ASSERT_TRUE(input.Type("knob"));
        EXPECT_FALSE(ok->IsEnabled(false));
        EXPECT_EQ(ShownReason(shown), "Another control has that name.");
        ASSERT_TRUE(input.Type("2"));
        EXPECT_TRUE(ok->IsEnabled(false));
        EXPECT_EQ(ShownReason(shown), "(not drawn)");
        ASSERT_TRUE(input.Click("comboTextBoxControlClassName/textBox"));
        shown->GetPart<LComboBox>(u"comboTextBoxControlClassName")->GetTextBox()->SelectRange(0, -1);
        ASSERT_TRUE(input.Type("my-panel"));
        EXPECT_FALSE(ok->IsEnabled(false)) << "judged as typed";
        EXPECT_EQ(ShownReason(shown), "Only letters, digits, \"_\" and \".\"; a letter first.");
        ASSERT_TRUE(input.Key(VK_BACK, true));
        ASSERT_TRUE(input.Key(VK_BACK, false));
        shown->GetPart<LComboBox>(u"comboTextBoxControlClassName")->GetTextBox()->SelectRange(0, -1);
        ASSERT_TRUE(input.Type("my.panel"));
        EXPECT_TRUE(ok->IsEnabled(false)) << "judged as typed";
        EXPECT_EQ(ShownReason(shown), "(not drawn)");
    });
}

// A reason longer than the dialog is wide shows whole: the label wraps it into lines that all lie
// inside its box, their words the reason's, and the ink on screen stays clear of the box's edges.
// The child dialog's refusal of a class whose generated name is a platform type, and the string
// entry dialog's of an id that makes a known id's identifier.
TEST_F(DialogScreens, ALongReasonWrapsWholeInsideTheDialog)
{
    const auto expectShownWhole = [](const RCPtr<LDialog>& shown, size_t minLines) {
        Image shot = Shot(shown);
        RCPtr<LControl> label = shown->GetChildControl(u"labelReason");
        ASSERT_TRUE(label);
        ASSERT_FALSE(shot.Pixels.empty());
        RCPtr<IControlLook> look = label->GetCurrentLook();
        RCPtr<LFontText> text = look ? look->GetTextObject() : nullptr;
        ASSERT_TRUE(text);
        text->Layout();
        const std::string reason = Narrow(label->GetText());
        std::string joined;
        for (uint32_t i = 0; i < text->mLines.GetCount(); ++i)
        {
            const RectT<float>& line = *text->mLineRects.GetAt(i);
            EXPECT_LE(line.x + line.width, float(text->mBoxWidth)) << "line " << i << " of \"" << reason << '"';
            EXPECT_LE(line.y + line.height, float(text->mBoxHeight)) << "line " << i << " of \"" << reason << '"';
            joined += (i ? " " : "") + Narrow(*text->mLines.GetAt(i));
        }
        EXPECT_GE(text->mLines.GetCount(), minLines) << reason;
        EXPECT_EQ(joined, reason);
        const RECT area = Area(label, 0, 0);
        std::optional<RECT> ink = InkBox(shot, area, kWindowFace);
        ASSERT_TRUE(ink) << "not drawn: " << reason;
        EXPECT_LT(ink->right, area.right - 1) << reason;
        EXPECT_LT(ink->bottom, area.bottom - 1) << reason;
    };

    RCPtr<LAddEditControlDlg> childDialog = Make<LAddEditControlDlg>(u"dialogAddEditChildControl");
    ASSERT_TRUE(childDialog);
    Run(childDialog, [&](const RCPtr<LDialog>& shown) {
        ControlInput input = RealInput(shown);
        ASSERT_TRUE(input.Click("textBoxControlName"));
        ASSERT_TRUE(input.Type("child"));
        ASSERT_TRUE(input.Click("comboTextBoxControlClassName/textBox"));
        shown->GetPart<LComboBox>(u"comboTextBoxControlClassName")->GetTextBox()->SelectRange(0, -1);
        ASSERT_TRUE(input.Type("ONG"));
        EXPECT_NE(ShownReason(shown).find("\"LONG\" reads as the name of a type"), std::string::npos);
        expectShownWhole(shown, 3);
    });

    RCPtr<LAddEditStringTableEntryDlg> entryDialog =
        Make<LAddEditStringTableEntryDlg>(u"dialogAddEditStringTableEntry");
    ASSERT_TRUE(entryDialog);
    Run(entryDialog, [&](const RCPtr<LDialog>& shown) {
        ControlInput input = RealInput(shown);
        ASSERT_TRUE(input.Click("comboTextBoxStringTableEntryID/textBox"));
        ASSERT_TRUE(input.Type("label.edit.string.table.entry"));
        EXPECT_EQ(ReasonOkShows(shown, input),
                  "The id would be SID_LABEL_EDIT_STRING_TABLE_ENTRY in StringTables.h, as "
                  "LABEL_EDIT_STRING_TABLE_ENTRY is.");
        expectShownWhole(shown, 2);
    });
}

TEST_F(DialogScreens, TheStringEntryDialogLooksAsReviewedAndShowsATypedIdUpperCased)
{
    RCPtr<LAddEditStringTableEntryDlg> dialog = Make<LAddEditStringTableEntryDlg>(u"dialogAddEditStringTableEntry");
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->SetEntry(StringW(u"LABEL"), StringW(u"Rename"), StringW(u"The dialog's title")), S_OK);
    RCPtr<LComboBox> ids = dialog->GetPart<LComboBox>(u"comboTextBoxStringTableEntryID");
    Run(dialog, [&](const RCPtr<LDialog>& shown) {
        ExpectLooksAsReviewed(shown, "add-edit-string-table-entry");
        ControlInput input = RealInput(shown);
        ASSERT_TRUE(input.Click("comboTextBoxStringTableEntryID/textBox"));
        ids->GetTextBox()->SelectRange(0, -1);
        ASSERT_TRUE(input.Type("label x"));
        EXPECT_EQ(Narrow(ids->GetTextBox()->GetText()), "label x") << "as typed until validated";
        ASSERT_TRUE(input.Key(VK_RETURN, true));
        ASSERT_TRUE(input.Key(VK_RETURN, false));
        EXPECT_EQ(Narrow(ids->GetTextBox()->GetText()), "LABEL X") << "shown upper-cased";
        if (ids->IsDropDownOpen())
            ids->OpenDropDown(false);
    });
    EXPECT_EQ(Narrow(ids->GetText()), "LABEL X");
}

TEST_F(DialogScreens, TheCreateParamDialogLooksAsReviewedAndItsTypeChoosesTheEditor)
{
    RCPtr<LAddEditCreateParamEntryDlg> dialog = Make<LAddEditCreateParamEntryDlg>(u"dialogAddEditCreateParam");
    ASSERT_TRUE(dialog);
    RCPtr<LComboBox> types = dialog->GetPart<LComboBox>(u"comboBoxCreateParamType");
    Run(dialog, [&](const RCPtr<LDialog>& shown) {
        ExpectLooksAsReviewed(shown, "add-edit-create-param");
        ControlInput input = RealInput(shown);
        const Image boolean = Shot(shown);
        const RECT value = Area(shown->GetChildControl(u"comboBoxParamValue"), 0, 0);
        for (auto [item, editor] :
             {std::pair{"ItemControl2", u"numericUpDownParamValueInt"}, std::pair{"ItemControl4", u"textBoxParamValue"},
              std::pair{"ItemControl1", u"comboBoxParamValue"}})
        {
            ASSERT_TRUE(input.Click("comboBoxCreateParamType"));
            ASSERT_TRUE(types->IsDropDownOpen());
            ASSERT_TRUE(input.Click(std::string("comboBoxCreateParamType/listBox/") + item));
            EXPECT_TRUE(shown->GetChildControl(editor)->IsDisplayed(0)) << item;
            int shownEditors = 0;
            for (const char16_t* each : {u"comboBoxParamValue", u"numericUpDownParamValueInt",
                                         u"numericUpDownParamValueReal", u"textBoxParamValue"})
                shownEditors += shown->GetChildControl(each)->IsDisplayed(0) ? 1 : 0;
            EXPECT_EQ(shownEditors, 1) << item;
            Image now = Shot(shown);
            if (std::u16string(editor) == u"comboBoxParamValue")
                EXPECT_TRUE(RegionsEqual(now, boolean, value)) << "the Boolean box again";
            else
                EXPECT_TRUE(RegionChanged(boolean, now, value)) << item;
        }
    });
}

// Three slots without a run-time control: labelled by their index, the middle one empty.
TEST_F(DialogScreens, TheLookListDialogLooksAsReviewed)
{
    RCPtr<LEditLookListDlg> dialog = Make<LEditLookListDlg>(u"dialogEditLookList");
    ASSERT_TRUE(dialog);
    StringArrayT names;
    LLookDescriptorBase::GetNames(names, /*includeAnonymous*/ false);
    ASSERT_GE(names.GetCount(), 2u);
    RCPtr<LookDescriptorList> looks = LookDescriptorList::Create(0, 0);
    looks->Add(LLookDescriptor::Create(LLookDescriptorBase::FindByName(*names.GetAt(0), false)));
    looks->Add(RCPtr<LLookDescriptor>());
    looks->Add(LLookDescriptor::Create(LLookDescriptorBase::FindByName(*names.GetAt(1), false)));
    ASSERT_EQ(dialog->SetLookList(looks, nullptr), S_OK);
    dialog->SetTitle(StringW(u"Main"), StringW(u"labelTitle"));
    Run(dialog, [&](const RCPtr<LDialog>& shown) {
        ExpectLooksAsReviewed(shown, "edit-look-list");
        ExpectCaptionsCentred(shown, {u"buttonAddLook", u"buttonRemoveLook", u"buttonClose", u"buttonCancel"});
        EXPECT_EQ(Narrow(shown->GetText()), "Edit Look List of Main : labelTitle");
    });
}
}
