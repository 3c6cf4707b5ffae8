// The control edit dialog's skin, look and class commands on the fixture's live label: the skin
// combo box moves the label to the other label skin and back and makes a copy skin of a typed
// name (the label's right end compared with reviewed reference images); the look slot index
// through refreshes, the look list dialog and empty slots; rename look and rename class through
// the rename dialog; copying the override panel's text into every look; the override page.
#include "Platform/Gui/MessageBox.h"
#include "ZIZizuzorir/ControlBase/AppSkin.h"
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/LookDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"
#include "ZIZizuzorir/ControlBase/VisualPartDescriptor.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "ZIZizuzorir/Controls/Label.h"
#include "ZIZizuzorir/Controls/LookEditPanel.h"
#include "ZIZizuzorir/Controls/PopupMenu.h"
#include "ZIZizuzorir/Controls/TabControl.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "ZIZizuzorir/Utilities/Graphics/Colorizer.h"
#include "tests/ZIZizuzorir/Controls/AppEditorPanelFixture.h"
#include "tests/ZIZizuzorir/Controls/ControlEditFixture.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/Image.h"
#include "tests/support/Gui/ImageComparison.h"
#include "tests/support/Gui/MessagePump.h"
#include "tests/support/Gui/ModalDriver.h"

#include <algorithm>
#include <filesystem>
#include <functional>

namespace
{
using namespace EditorTests;
using namespace TestSupport::Gui;

const char kLooksPage[] = "tabControl/pageHolder/looklist/";
const char kLookSelection[] = "tabControl/pageHolder/looklist/panelAddRemoveSelectLook/";

RCPtr<LColorizer> Red()
{
    return LColorizer::FindOrCreate(ColorRGBA{1, 0, 0, 1}, LColorizer::Solid, ColorRGBA{0, 0, 0, 0}, 0, 0, 0, 0);
}

bool IsRed(const LLookTextDescriptor* text)
{
    return text && text->mForegroundPart && text->mForegroundPart->GetColorizer() == Red();
}

class ControlEditCommands : public ControlEditDialogs
{
protected:
    void SetUp() override
    {
        ControlEditDialogs::SetUp();
        if (HasFatalFailure())
            return;
        caption = Live("caption");
        ASSERT_TRUE(caption);
        dialog = OpenForControl(caption);
        ASSERT_TRUE(dialog);
        skinBox = Part<LComboBox>(std::string(kLooksPage) + "comboTextBoxSkin");
        slotBox = Part<LComboBox>(std::string(kLookSelection) + "comboBoxSelectedLook");
        nameBox = Part<LComboBox>(std::string(kLookSelection) + "comboBoxLookName");
        ASSERT_TRUE(skinBox && slotBox && nameBox);
    }
    void TearDown() override
    {
        skinBox = slotBox = nameBox = nullptr;
        dialog = nullptr;
        caption = nullptr;
        ControlEditDialogs::TearDown();
    }

    template <class T>
    RCPtr<T> Part(const std::string& path) const
    {
        return PartAt<T>(RCPtr<LControl>(dialog.Get()), path);
    }

    // The button at the path reports a click to those that listen to it (the dialog, or a page
    // it hosts), as the button's own input would.
    void Click(const std::string& path) const
    {
        Part<LButton>(path)->Distribute(LNotification::Create(u"NID_LEFT_CLICK", nullptr));
    }
    // The control reports the notification to the dialog, as its own input would.
    void Report(const RCPtr<LControl>& from, const char16_t* id, const RCPtr<LRefCountedObject>& parameter = nullptr)
    {
        dialog->ReceiveNotification(RCPtr<LNotificationDistributor>(from.Get()), LNotification::Create(id, parameter));
    }

    StringW WorkingSkin() const
    {
        return dialog->GetWorkingDescriptor()->GetSkinDescriptor()->GetSkinIdentifier()->GetSkinName();
    }
    RCPtr<LookDescriptorList> WorkingLooks() const
    {
        return dialog->GetWorkingDescriptor()->GetSkinDescriptor()->GetLookDescriptors();
    }
    // The working skin holds `count` slots: copies of its first look, or nothing where `empty`.
    void SetSlots(uint32_t count, std::initializer_list<uint32_t> empty = {})
    {
        RCPtr<LLookDescriptor> first = *WorkingLooks()->GetAt(0);
        RCPtr<LookDescriptorList> looks = LookDescriptorList::Create(0, count);
        for (uint32_t i = 0; i < count; ++i)
            looks->Add(std::find(empty.begin(), empty.end(), i) == empty.end() ? first->Clone(false) : nullptr);
        dialog->GetWorkingDescriptor()->GetSkinDescriptor()->SetLookDescriptors(looks);
    }

    // The base text of the working skin's first look in red.
    RCPtr<LLookTextDescriptor> RedText() const
    {
        RCPtr<LDockedPart> client;
        RCPtr<LNonClientList> list;
        RCPtr<LLookTextDescriptor> text;
        (*WorkingLooks()->GetAt(0))->GetBaseParts(client, list, text);
        if (!text)
            return nullptr;
        RCPtr<LVisualPartDescriptor> ink =
            LVisualPartDescriptor::FindOrCreateColorPart(Red(), {1, 1}, /*stretch*/ 0, 1.0f, ImageRegion());
        return new LLookTextDescriptor(text->mPlacement, ink, text->mFont.Get());
    }

    // The label's right end, clear of its text, as the main window shows it.
    Image LabelEnd()
    {
        AdvanceClock(50, 10);
        const Image shot = CaptureWindow(main->m_hWnd);
        const PointT<double> origin = caption->GetWindowOrigin();
        const RectT<double>& rect = caption->GetRect();
        const int right = int(origin.x + rect.width), top = int(origin.y);
        Image end = Image::Filled(30, int(rect.height), 0);
        for (int y = 0; y < end.Height; ++y)
            for (int x = 0; x < end.Width; ++x)
                end.At(x, y) = shot.At(right - end.Width + x, top + y);
        return end;
    }
    void ExpectLabelEndAs(const char* reference)
    {
        const std::string path =
            TestSupport::SourcePath(std::string("tests/ZIZizuzorir/Controls/ControlEditScreens/") + reference);
        const Image end = LabelEnd();
        EXPECT_TRUE(ImagesEqual(end, GoldenImage(path, end))) << reference;
    }

    // Every descriptor that exists, as a predicate sees it: those it refuses, by index.
    template <class P>
    std::string Refused(P accepts) const
    {
        std::string refused;
        const RegisteredList<LControlDescriptor>& all = LControlDescriptor::GetRegistered();
        for (uint32_t i = 0; i < all.GetCount(); ++i)
            if (!accepts(*all.GetAt(i)))
                refused += std::to_string(i) + " ";
        return refused;
    }

    RCPtr<LControl> caption;
    RCPtr<LControlEditDlg> dialog;
    RCPtr<LComboBox> skinBox, slotBox, nameBox;
};

TEST_F(ControlEditCommands, TheLooksPageShowsTheSkinsOfTheClassTheLookCountAndNoSuffixes)
{
    ASSERT_TRUE(skinBox->GetListBox());
    EXPECT_GE(skinBox->GetListBox()->FindString(u"CeNote", true), 0);
    EXPECT_EQ(Narrow(skinBox->GetText()), "CeCaption");
    RCPtr<LComboBox> suffixes = Part<LComboBox>(std::string(kLooksPage) + "comboBoxShowActiveSuffixes");
    EXPECT_EQ(Narrow(suffixes->GetText()), "No Active Suffixes");
    EXPECT_FALSE(suffixes->IsEnabled(false));
    EXPECT_EQ(Narrow(Part<LLabel>(std::string(kLookSelection) + "labelNumLooks")->GetText()), "Looks: 1");
    EXPECT_EQ(slotBox->GetSelectedIndex(), 0);
    EXPECT_EQ(Narrow(nameBox->GetText()), "Ce.Caption");
}

TEST_F(ControlEditCommands, TheSkinComboBoxSwitchesTheLabelToTheOtherSkinAndBackAndCopiesATypedName)
{
    ExpectLabelEndAs("label-caption-skin.png");
    skinBox->SetSelectedIndex(skinBox->GetListBox()->FindString(u"CeNote", true));
    EXPECT_EQ(Narrow(WorkingSkin()), "CeNote");
    EXPECT_EQ(Narrow(caption->GetDescriptor()->GetSkinDescriptor()->GetSkinIdentifier()->GetSkinName()), "CeNote")
        << "the live label took the skin";
    ExpectLabelEndAs("label-note-skin.png");
    EXPECT_NE(Narrow(dialog->GetTitle()).rfind("(*", 0), std::string::npos);

    skinBox->SetSelectedIndex(skinBox->GetListBox()->FindString(u"CeCaption", true));
    EXPECT_EQ(Narrow(WorkingSkin()), "CeCaption");
    ExpectLabelEndAs("label-caption-skin.png");

    // A name the class has no skin of: a copy of the current skin under it; the label stays.
    StringArrayT skins;
    const uint32_t before = uint32_t(SkinUtils::GetSkinNames(StringW(u"Framework.Label"), skins));
    ASSERT_TRUE(skinBox->GetTextBox());
    skinBox->GetTextBox()->SetText(StringW(u"CeCopy"));
    Report(skinBox, u"NID_TEXTBOX_VALIDATED");
    EXPECT_EQ(Narrow(WorkingSkin()), "CeCaption");
    ExpectLabelEndAs("label-caption-skin.png");
    EXPECT_EQ(uint32_t(SkinUtils::GetSkinNames(StringW(u"Framework.Label"), skins)), before + 1);
    EXPECT_GE(skinBox->GetListBox()->FindString(u"CeCopy", true), 0) << "the copy can be chosen";

    // A variant's name would be saved over another skin's file: no copy.
    skinBox->GetTextBox()->SetText(StringW(u"CeCaption--Large"));
    Report(skinBox, u"NID_TEXTBOX_VALIDATED");
    EXPECT_EQ(uint32_t(SkinUtils::GetSkinNames(StringW(u"Framework.Label"), skins)), before + 1);
    EXPECT_LT(skinBox->GetListBox()->FindString(u"CeCaption--Large", true), 0);
}

// The selected look slot through a refresh of the looks page, the look list dialog, and slots
// without a look.
struct SlotCase
{
    const char* what;
    uint32_t slots;
    std::initializer_list<uint32_t> empty;
    int32_t selected;
    enum Action
    {
        Refresh,
        ShrinkToTwoAndRefresh,
        LookListRemovingTwo,
        Select
    } action;
    int32_t expected;
};

TEST_F(ControlEditCommands, TheLookSlotIndexIsKeptWhileThereIsSuchASlot)
{
    const SlotCase cases[] = {
        {"kept by a refresh", 4, {}, 2, SlotCase::Refresh, 2},
        // Ten registered look names but two slots: the bound is the slots'.
        {"past the slots after a refresh", 2, {}, 1, SlotCase::Refresh, 1},
        // Still below the number of look names, but past the slots: back to the first.
        {"past the slots left by a refresh", 4, {}, 3, SlotCase::ShrinkToTwoAndRefresh, 0},
        {"kept through the look list dialog", 4, {}, 1, SlotCase::LookListRemovingTwo, 1},
        {"lowered to the last slot by the look list dialog", 4, {}, 3, SlotCase::LookListRemovingTwo, 1},
        {"a slot without a look steps back one", 3, {1}, 1, SlotCase::Select, 0},
        {"and again while the slot before has none", 4, {1, 2}, 2, SlotCase::Select, 0},
    };
    for (const SlotCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetSlots(c.slots, c.empty);
        dialog->RefreshLooksTab();
        switch (c.action)
        {
        case SlotCase::Refresh:
            slotBox->SetSelectedIndex(c.selected);
            dialog->RefreshLooksTab();
            break;
        case SlotCase::ShrinkToTwoAndRefresh:
            slotBox->SetSelectedIndex(c.selected);
            SetSlots(2);
            dialog->RefreshLooksTab();
            break;
        case SlotCase::LookListRemovingTwo:
        {
            slotBox->SetSelectedIndex(c.selected);
            ModalDriver driver;
            // Two clicks in a row would be one double click: the button's report instead.
            const auto remove = [](const RCPtr<LDialog>& shown) {
                RCPtr<LControl> button = PartAt<LControl>(RCPtr<LControl>(shown.Get()), "buttonRemoveLook");
                if (!button)
                    return false;
                shown->ReceiveNotification(RCPtr<LNotificationDistributor>(button.Get()),
                                           LNotification::Create(u"NID_LEFT_CLICK", nullptr));
                return true;
            };
            driver.Then(remove).Then(remove).EndWith(1).Start();
            Report(Part<LButton>(std::string(kLookSelection) + "buttonEditLookList"), u"NID_LEFT_CLICK");
            EXPECT_EQ(Lines(driver.Failures()), "");
            EXPECT_EQ(WorkingLooks()->GetCount(), c.slots - 2);
            EXPECT_EQ(Narrow(Part<LLabel>(std::string(kLookSelection) + "labelNumLooks")->GetText()),
                      "Looks: " + std::to_string(c.slots - 2));
            break;
        }
        case SlotCase::Select:
            slotBox->SetSelectedIndex(c.selected);
            break;
        }
        EXPECT_EQ(slotBox->GetSelectedIndex(), c.expected);
    }
}

TEST_F(ControlEditCommands, TheLookListDialogTakesItsTitleFromTheSkinAndItsCancelChangesNothing)
{
    const RCPtr<LookDescriptorList> before = WorkingLooks();
    std::string title;
    ModalDriver driver;
    driver
        .Then([&](const RCPtr<LDialog>& shown) {
            title = Narrow(shown->GetText());
            return true;
        })
        .EndWith(2)
        .Start();
    Report(Part<LButton>(std::string(kLookSelection) + "buttonEditLookList"), u"NID_LEFT_CLICK");
    EXPECT_EQ(Lines(driver.Failures()), "");
    EXPECT_NE(title.find("CeCaption"), std::string::npos) << title;
    EXPECT_NE(title.find("caption"), std::string::npos) << title;
    EXPECT_EQ(WorkingLooks(), before);
    EXPECT_EQ(Narrow(dialog->GetTitle()).rfind("(*", 0), std::string::npos);
}

// Another dialog's announced edit, delivered while the look list dialog runs, reloads this
// dialog: the edited list still reaches the working descriptor it has then, and the other
// dialog's edit is kept.
TEST_F(ControlEditCommands, TheLookListGoesIntoTheWorkingDescriptorReloadedDuringItsDialog)
{
    RCPtr<LControlEditDlg> other = OpenForDescriptor(Stored(caption), Names({u"Main", u"mainControl"}));
    ASSERT_TRUE(other);
    SetSlots(3);
    dialog->RefreshLooksTab();
    const LControlDescriptor* before = dialog->GetWorkingDescriptor().Get();
    ModalDriver driver;
    driver
        .Then([&](const RCPtr<LDialog>& shown) {
            RCPtr<LControl> button = PartAt<LControl>(RCPtr<LControl>(shown.Get()), "buttonRemoveLook");
            if (!button)
                return false;
            shown->ReceiveNotification(RCPtr<LNotificationDistributor>(button.Get()),
                                       LNotification::Create(u"NID_LEFT_CLICK", nullptr));
            MoveX(other, 60);
            Deliver();
            return dialog->GetWorkingDescriptor().Get() != before;
        })
        .EndWith(1)
        .Start();
    Report(Part<LButton>(std::string(kLookSelection) + "buttonEditLookList"), u"NID_LEFT_CLICK");
    EXPECT_EQ(Lines(driver.Failures()), "") << "the dialog reloaded during the run";
    EXPECT_EQ(WorkingLooks()->GetCount(), 2u);
    EXPECT_EQ(caption->GetRect().x, 60) << "the other dialog's edit stays";
}

// Rename skin's three options on a skin whose looks carry an applied text override that the
// snapshot has not: renaming every instance (the working copy too; the snapshot keeps the old
// name), a branch, and a branch whose old skin goes back to the snapshot's looks. The branch
// carries the working copy's looks as they were, overrides too.
struct RenameSkinCase
{
    const char* what;
    const char* optionButton; // null: the dialog's default, rename every instance
    int32_t option;
};

class ControlEditRenameSkin : public ControlEditCommands, public testing::WithParamInterface<RenameSkinCase>
{};

// The first look's own text is red.
bool HasRedText(const LControlDescriptor& d)
{
    const RCPtr<LookDescriptorList>& looks = d.GetSkinDescriptor()->GetLookDescriptors();
    const LLookDescriptor* look = looks && looks->GetCount() ? looks->GetAt(0)->Get() : nullptr;
    return look && IsRed(look->mTextDescriptor.Get());
}

TEST_P(ControlEditRenameSkin, RenamesOrBranchesTheSkin)
{
    const RenameSkinCase& c = GetParam();
    // Its copies come after this dialog's working copy among the descriptors.
    RCPtr<LControlEditDlg> other = OpenForDescriptor(Stored(caption), Names({u"Main", u"mainControl"}));
    ASSERT_TRUE(other);
    RCPtr<LLookDescriptor> look = (*WorkingLooks()->GetAt(0))->Clone(false);
    look->mTextDescriptor = RedText();
    ASSERT_TRUE(look->mTextDescriptor);
    *WorkingLooks()->GetAt(0) = look;
    dialog->RefreshLooksTab();
    dialog->RequestUpdate(true);
    ASSERT_TRUE(HasRedText(*dialog->GetWorkingDescriptor()));

    ModalDriver driver;
    driver.SetText("textBoxNewSkinName", "CeRenamed");
    if (c.optionButton)
        driver.Then([&](const RCPtr<LDialog>& shown) {
            RCPtr<LButton> button = PartAt<LButton>(RCPtr<LControl>(shown.Get()), c.optionButton);
            if (button)
                button->SetChecked(true);
            return bool(button);
        });
    driver.EndWith(1).Start();
    Report(Part<LButton>(std::string(kLooksPage) + "buttonRenameSkin"), u"NID_LEFT_CLICK");
    EXPECT_EQ(Lines(driver.Failures()), "");

    EXPECT_EQ(Narrow(WorkingSkin()), "CeRenamed");
    EXPECT_EQ(Narrow(skinBox->GetText()), "CeRenamed");
    EXPECT_TRUE(HasRedText(*dialog->GetWorkingDescriptor())) << "the working copy's looks, overrides too";
    EXPECT_EQ(Narrow(dialog->GetSnapshot()->GetSkinDescriptor()->GetSkinIdentifier()->GetSkinName()), "CeCaption");
    EXPECT_NE(Narrow(dialog->GetTitle()).rfind("(*", 0), std::string::npos);
    const LControlDescriptor* snapshot = dialog->GetSnapshot().Get();
    const auto onOldSkin = [](const LControlDescriptor& d) {
        const RCPtr<LSkinDescriptor>& skin = d.GetSkinDescriptor();
        return skin && d.GetClassName() == StringW(u"Framework.Label") &&
               skin->GetSkinIdentifier()->GetSkinName() == StringW(u"CeCaption");
    };
    size_t old = 0;
    const RegisteredList<LControlDescriptor>& all = LControlDescriptor::GetRegistered();
    for (uint32_t i = 0; i < all.GetCount(); ++i)
        old += all.GetAt(i) != snapshot && onOldSkin(*all.GetAt(i));
    if (c.option == 0)
    {
        EXPECT_EQ(old, 0u) << "every descriptor but the snapshot renamed";
        return;
    }
    // The stored control follows the working copy onto the branch, its looks with it; the old
    // skin stays.
    EXPECT_EQ(Narrow(Stored(caption)->GetSkinDescriptor()->GetSkinIdentifier()->GetSkinName()), "CeRenamed");
    EXPECT_TRUE(HasRedText(*Stored(caption)));
    StringArrayT skins;
    SkinUtils::GetSkinNames(StringW(u"Framework.Label"), skins);
    bool kept = false;
    for (uint32_t i = 0; i < skins.GetCount(); ++i)
        kept = kept || *skins.GetAt(i) == StringW(u"CeCaption");
    EXPECT_TRUE(kept);
}

const RenameSkinCase kRenameSkinCases[] = {
    {"RenameAll", nullptr, 0},
    {"Branch", "buttonBranchToNewSkin", 1},
    {"BranchAndRevert", "buttonBranchAndRevertAllOthers", 2},
};
INSTANTIATE_TEST_SUITE_P(Options, ControlEditRenameSkin, testing::ValuesIn(kRenameSkinCases),
                         [](const testing::TestParamInfo<RenameSkinCase>& info) { return info.param.what; });

TEST_F(ControlEditCommands, RenameSkinIgnoresEmptyAndAnonymousNames)
{
    for (const char* typed : {"", "*Anonymous"})
    {
        SCOPED_TRACE(typed);
        ModalDriver driver;
        driver.SetText("textBoxNewSkinName", typed).EndWith(1).Start();
        Report(Part<LButton>(std::string(kLooksPage) + "buttonRenameSkin"), u"NID_LEFT_CLICK");
        EXPECT_EQ(Lines(driver.Failures()), "");
        EXPECT_EQ(Narrow(WorkingSkin()), "CeCaption");
        EXPECT_EQ(Narrow(skinBox->GetText()), "CeCaption");
        EXPECT_FALSE(dialog->IsChanged());
    }
}

// The suffix box lists the current application skin's suffixes, and none once it has none.
TEST_F(ControlEditCommands, TheSuffixBoxListsTheSuffixesOfTheCurrentApplicationSkin)
{
    RCPtr<LComboBox> suffixes = Part<LComboBox>(std::string(kLooksPage) + "comboBoxShowActiveSuffixes");
    ASSERT_TRUE(suffixes->GetListBox());
    const RCPtr<LApplicationDescriptor> application = GetFactoryApplication();
    ASSERT_TRUE(application);
    RCPtr<LAppSkin> current;
    for (uint32_t i = 0; i < application->GetSkins().GetCount(); ++i)
        if ((*application->GetSkins().GetAt(i))->GetName().mName == StringW(u"Main"))
            current = *application->GetSkins().GetAt(i);
    ASSERT_TRUE(current);
    const AppSkinName plain = current->GetName();
    StringArrayT two;
    two.Add(StringW(u"Large"));
    two.Add(StringW(u"Dark"));
    current->SetName(AppSkinName(plain.mName, two));
    dialog->RefreshLooksTab();
    EXPECT_TRUE(suffixes->IsEnabled(false));
    EXPECT_EQ(suffixes->GetListBox()->GetItemCount(), 2);

    current->SetName(plain);
    dialog->RefreshLooksTab();
    EXPECT_FALSE(suffixes->IsEnabled(false));
    EXPECT_EQ(Narrow(suffixes->GetText()), "No Active Suffixes");
    EXPECT_EQ(suffixes->GetListBox()->GetItemCount(), 0) << "no items left from before";
}

// A rename through the look name box's context menu: empty and anonymous names change nothing.
struct RenameLookCase
{
    const char* typed;
    const char* expected;
};

TEST_F(ControlEditCommands, RenameLookRenamesTheRegisteredLookForEveryDescriptor)
{
    const RenameLookCase cases[] = {{"", "Ce.Caption"}, {"*Anonymous", "Ce.Caption"}, {"Ce.Heading", "Ce.Heading"}};
    for (const RenameLookCase& c : cases)
    {
        SCOPED_TRACE(c.typed);
        ModalDriver driver;
        driver.SetText("textBoxNewSkinName", c.typed).EndWith(1).Start();
        Report(nameBox, u"NID_RENAME_COMPONENT", LMenuActivationParam::Create(nameBox->GetContextMenu(), 0));
        EXPECT_EQ(Lines(driver.Failures()), "");
        EXPECT_EQ(driver.StepsRun(), 2u) << "the dialog ran";
        EXPECT_EQ(Narrow(nameBox->GetText()), c.expected);
        EXPECT_EQ(Refused([&](const LControlDescriptor& d) {
                      const RCPtr<LSkinDescriptor>& skin = d.GetSkinDescriptor();
                      if (!skin || d.GetClassName() != StringW(u"Framework.Label") ||
                          skin->GetSkinIdentifier()->GetSkinName() != StringW(u"CeCaption"))
                          return true;
                      const LLookDescriptor* look = skin->GetLookDescriptors()->GetAt(0)->Get();
                      return look && look->mBase && Narrow(look->mBase->GetName()) == c.expected;
                  }),
                  "");
    }
}

// A rename of the class through the rename dialog; a refused name changes nothing even when the
// dialog ends with 1. The rename is the author's: the editor's own labels keep their class, and
// its dialogs are made again from its skin.
struct RenameClassCase
{
    const char16_t* typed;
    bool renamed;
};

TEST_F(ControlEditCommands, RenameClassRenamesTheClassInEveryDescriptorAndReloads)
{
    const RenameClassCase cases[] = {
        {u"my-label", false},        // no class name
        {u"Framework.Panel", false}, // in use
        {u"*Label", false},          // anonymous
        {u"Framework.Caption", true},
    };
    RCPtr<LTextBox> classBox = Part<LTextBox>("tabControl/pageHolder/class/textBoxClassName");
    for (const RenameClassCase& c : cases)
    {
        const std::string typed = Narrow(StringW(c.typed));
        SCOPED_TRACE(typed);
        ModalDriver driver;
        driver.SetText("textBoxNewSkinName", typed).EndWith(1).Start();
        Report(Part<LButton>("tabControl/pageHolder/class/renameClassButton"), u"NID_LEFT_CLICK");
        EXPECT_EQ(Lines(driver.Failures()), "");
        const std::string expected = c.renamed ? typed : "Framework.Label";
        EXPECT_EQ(Narrow(classBox->GetText()), expected);
        EXPECT_EQ(Narrow(dialog->GetWorkingDescriptor()->GetClassName()), expected);
        EXPECT_EQ(Narrow(caption->GetDescriptor()->GetClassName()), expected);
        // Renamed: no descriptor of the author's keeps the old class; refused: none took the
        // typed one.
        const StringW gone = c.renamed ? StringW(u"Framework.Label") : StringW(c.typed);
        const RCPtrArray<LControlDescriptor> editors = GetSkinEditorDescriptors();
        auto isEditors = [&](const LControlDescriptor& d) { return editors.FindItem(&d) >= 0; };
        if (StringW(c.typed) != StringW(u"Framework.Panel"))
        {
            EXPECT_EQ(Refused([&](const LControlDescriptor& d) { return d.GetClassName() != gone || isEditors(d); }),
                      "");
        }
        int32_t editorLabels = 0;
        for (uint32_t i = 0; i < editors.GetCount(); ++i)
        {
            const StringW& className = (*editors.GetAt(i))->GetClassName();
            if (c.renamed)
            {
                EXPECT_NE(Narrow(className), typed) << "an editor control renamed";
            }
            editorLabels += className == StringW(u"Framework.Label");
        }
        EXPECT_GT(editorLabels, 0);
    }
    MessageBoxAnswers errors(IDOK);
    RCPtr<LControl> again = MakeEditorControl(u"dialogControlEditor");
    EXPECT_TRUE(dynamic_cast<LControlEditDlg*>(again.Get())) << "the editor's dialog made again";
    EXPECT_EQ(errors.asked.size(), 0u);
    if (again)
        DiscardUnopened(again);
}

TEST_F(ControlEditCommands, CopyTextFromTheOverridePanelTurnsEveryLooksTextToItsColour)
{
    // Three slots, and the override panel shows a red text override of the first that is not
    // applied yet.
    SetSlots(3);
    dialog->RefreshLooksTab();
    RCPtr<LLookEditPanel> overridePanel =
        Part<LLookEditPanel>(std::string(kLooksPage) + "tabControl/pageHolder/overrideLook");
    RCPtr<LLookDescriptor> shown = (*WorkingLooks()->GetAt(0))->Clone(false);
    shown->mTextDescriptor = RedText();
    ASSERT_TRUE(shown->mTextDescriptor);
    ASSERT_EQ(overridePanel->SetLookDescriptor(shown, true, nullptr), S_OK);
    Report(overridePanel, u"NID_COPY_TEXT_DESCRIPTOR_REQ");

    const PointT<double> origin = caption->GetWindowOrigin();
    const RectT<double>& area = caption->GetRect();
    AdvanceClock(50, 10);
    const Image shot = CaptureWindow(main->m_hWnd);
    bool redInk = false;
    for (int y = int(origin.y); y < int(origin.y + area.height); ++y)
        for (int x = int(origin.x); x < int(origin.x + area.width); ++x)
            redInk = redInk || shot.At(x, y) == 0xFFFF0000u;
    EXPECT_TRUE(redInk) << "no red pixel in the label";
    EXPECT_NE(Narrow(dialog->GetTitle()).rfind("(*", 0), std::string::npos);
    const RCPtr<LControlIdentifier>& identity = caption->GetDescriptor()->GetIdentifier();
    EXPECT_EQ(Refused([&](const LControlDescriptor& d) {
                  if (d.GetIdentifier() != identity || &d == dialog->GetSnapshot().Get())
                      return true;
                  const RCPtr<LookDescriptorList>& looks = d.GetSkinDescriptor()->GetLookDescriptors();
                  for (uint32_t i = 0; i < looks->GetCount(); ++i)
                      if (!IsRed((*looks->GetAt(i))->mTextDescriptor.Get()))
                          return false;
                  return looks->GetCount() == 3;
              }),
              "");
}

// Copying from the base panel gives every look a base with the panel's text, each keeping its
// own parts; with no look loaded the panel has nothing to copy.
TEST_F(ControlEditCommands, CopyTextFromTheBasePanelGivesEveryLookABaseWithThatText)
{
    RCPtr<LLookEditPanel> basePanel =
        Part<LLookEditPanel>(std::string(kLooksPage) + "tabControl/pageHolder/originalLook");
    ASSERT_TRUE(basePanel);
    SetSlots(3);
    dialog->RefreshLooksTab();
    const std::vector<RCPtr<LLookDescriptor>> before = {*WorkingLooks()->GetAt(0), *WorkingLooks()->GetAt(1),
                                                        *WorkingLooks()->GetAt(2)};
    ASSERT_EQ(basePanel->SetLookDescriptor(nullptr, false, nullptr), S_OK);
    Report(basePanel, u"NID_COPY_TEXT_DESCRIPTOR_REQ");
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(*WorkingLooks()->GetAt(i), before[i]) << "no look loaded: slot " << i << " kept";

    dialog->RefreshLooksTab();
    RCPtr<LDockedPart> client;
    RCPtr<LNonClientList> list;
    RCPtr<LLookTextDescriptor> text;
    (*WorkingLooks()->GetAt(0))->GetBaseParts(client, list, text);
    RCPtr<LLookDescriptorBase> redBase = LLookDescriptorBase::FindOrCreate(client, list, RedText());
    ASSERT_TRUE(redBase);
    ASSERT_EQ(basePanel->SetLookDescriptor(LLookDescriptor::Create(redBase), false, nullptr), S_OK);
    Report(basePanel, u"NID_COPY_TEXT_DESCRIPTOR_REQ");
    const RCPtr<LookDescriptorList> looks = WorkingLooks();
    ASSERT_EQ(looks->GetCount(), 3u);
    for (uint32_t i = 0; i < looks->GetCount(); ++i)
    {
        const LLookDescriptor* look = looks->GetAt(i)->Get();
        EXPECT_TRUE(look->mBase && IsRed(look->mBase->GetTextDescriptor().Get())) << "slot " << i;
    }
}

TEST_F(ControlEditCommands, CopyingNoTextFromTheOverridePanelTurnsEveryLooksTextOff)
{
    SetSlots(3);
    dialog->RefreshLooksTab();
    RCPtr<LLookEditPanel> overridePanel =
        Part<LLookEditPanel>(std::string(kLooksPage) + "tabControl/pageHolder/overrideLook");
    RCPtr<LLookDescriptor> shown = (*WorkingLooks()->GetAt(0))->Clone(false);
    shown->mTextDescriptor = LLookTextDescriptor::GetNoText();
    ASSERT_EQ(overridePanel->SetLookDescriptor(shown, true, nullptr), S_OK);
    Report(overridePanel, u"NID_COPY_TEXT_DESCRIPTOR_REQ");
    const RCPtr<LookDescriptorList> looks = WorkingLooks();
    ASSERT_EQ(looks->GetCount(), 3u);
    for (uint32_t i = 0; i < looks->GetCount(); ++i)
        EXPECT_EQ((*looks->GetAt(i))->mTextDescriptor, LLookTextDescriptor::GetNoText()) << "slot " << i;
}

TEST_F(ControlEditCommands, TheOverridePageDisablesTheLookNameAndTheLookListButton)
{
    RCPtr<LTabControl> tabs = Part<LTabControl>(std::string(kLooksPage) + "tabControl");
    RCPtr<LLabel> header = Part<LLabel>(std::string(kLookSelection) + "labelEditLookListHeader");
    RCPtr<LButton> lookList = Part<LButton>(std::string(kLookSelection) + "buttonEditLookList");
    const auto select = [&](int32_t page) {
        tabs->SelectTabAt(page);
        Report(tabs, u"NID_TAB_SELECTED");
    };
    select(1);
    EXPECT_FALSE(nameBox->IsEnabled(false));
    EXPECT_FALSE(lookList->IsEnabled(false));
    const std::string overrides = Narrow(header->GetText());
    select(0);
    EXPECT_TRUE(nameBox->IsEnabled(false));
    EXPECT_TRUE(lookList->IsEnabled(false));
    EXPECT_NE(Narrow(header->GetText()), overrides);

    // The external file button only shows the skin's flag: its click changes neither.
    RCPtr<LButton> externalFile = Part<LButton>(std::string(kLooksPage) + "buttonIsExternalFile");
    const bool stored = dialog->GetWorkingDescriptor()->GetSkinDescriptor()->mStoredExternally;
    EXPECT_EQ(externalFile->IsOn(), stored);
    Report(externalFile, u"NID_LEFT_CLICK");
    EXPECT_EQ(dialog->GetWorkingDescriptor()->GetSkinDescriptor()->mStoredExternally, stored);
    EXPECT_EQ(externalFile->IsOn(), stored);
    EXPECT_FALSE(dialog->IsChanged());
}

// An editor skin whose small dialogs are of a class nobody registered: every command of the
// dialog that makes one (its own, and those of the pages it hosts) shows the factory's error in
// the error box, and changes nothing; the program goes on.
class ControlEditCommandsWithUnknownDialogs : public ControlEditCommands
{
protected:
    void EditEditorSkin(const std::filesystem::path& file) override
    {
        for (const char* dialogClass : {"DialogAddEditChildControl", "DialogAddEditCreateParam",
                                        "DialogAddEditStringTableEntry", "DialogEditLookList", "DialogRenameSkin"})
            UnregisterEditorSkinClass(file, std::string("Framework.Skinning.") + dialogClass);
    }
};

TEST_F(ControlEditCommandsWithUnknownDialogs, EveryCommandThatMakesADialogShowsTheErrorAndChangesNothing)
{
    const std::string classPage = "tabControl/pageHolder/class/";
    const struct
    {
        std::string what;
        std::function<void()> run;
    } commands[] = {
        {"the strings page's Add", [&] { Click(classPage + "strings/buttonAddStringTableEntry"); }},
        {"the create parameters page's Add", [&] { Click(classPage + "createParamsEditPanel/buttonAddCreateParam"); }},
        {"the children page's Add", [&] { Click(classPage + "panelViewChildren/buttonAddChild"); }},
        {"Edit Look List", [&] { Click(std::string(kLookSelection) + "buttonEditLookList"); }},
        {"Rename Skin", [&] { Click(std::string(kLooksPage) + "buttonRenameSkin"); }},
        {"Rename Class", [&] { Click(classPage + "renameClassButton"); }},
        {"Rename Look",
         [&] { Report(nameBox, u"NID_RENAME_COMPONENT", LMenuActivationParam::Create(nameBox->GetContextMenu(), 0)); }},
    };
    const std::string title = Narrow(dialog->GetTitle());
    for (const auto& command : commands)
    {
        SCOPED_TRACE(command.what);
        MessageBoxAnswers errors(IDOK);
        command.run();
        ASSERT_EQ(errors.asked.size(), 1u);
        EXPECT_EQ(errors.asked[0].second, "Runtime Error");
        EXPECT_NE(errors.asked[0].first.find("\"Framework.Skinning.NoSuchDialog\""), std::string::npos)
            << errors.asked[0].first;
        EXPECT_FALSE(dialog->IsChanged());
        EXPECT_EQ(Narrow(dialog->GetTitle()), title);
        EXPECT_EQ(Narrow(caption->GetDescriptor()->GetClassName()), "Framework.Label");
        EXPECT_EQ(Narrow(WorkingSkin()), "CeCaption");
        EXPECT_EQ(Narrow(nameBox->GetText()), "Ce.Caption");
    }
}
}
