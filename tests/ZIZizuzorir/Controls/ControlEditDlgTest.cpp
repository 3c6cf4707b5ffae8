// The control edit dialog made from the shipped editor skin and opened on the fixture's live
// controls or their descriptors: what loading puts into its panels, what an apply changes in the
// live control, the descriptors and the other open dialogs, its title and change mark, the fonts
// it shows a font over, and a skin that lacks one of its parts.
#include "Platform/Gui/MessageBox.h"
#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/ControlBase/ControlDescriptorCopy.h"
#include "ZIZizuzorir/ControlBase/LookTextDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"
#include "ZIZizuzorir/Controls/CheckedComboBox.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/ControlEditChanges.h"
#include "ZIZizuzorir/Controls/ControlEditFonts.h"
#include "ZIZizuzorir/Controls/ControlEditStringPropertyPanel.h"
#include "ZIZizuzorir/Controls/ControlEditTexts.h"
#include "ZIZizuzorir/Controls/FontSelectionPanel.h"
#include "ZIZizuzorir/Controls/Label.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/LookEditPanel.h"
#include "ZIZizuzorir/Controls/MainMenu.h"
#include "ZIZizuzorir/Controls/MultiColumnListBox.h"
#include "ZIZizuzorir/Controls/SizeOrPositionPanel.h"
#include "ZIZizuzorir/Controls/TabControl.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "ZIZizuzorir/Controls/UpdatingScope.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"
#include "ZIZizuzorir/Renderer/Font.h"
#include "ZIZizuzorir/Controls/AddEditControlDlg.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "tests/ZIZizuzorir/Controls/AppEditorPanelFixture.h"
#include "tests/ZIZizuzorir/Controls/ControlEditFixture.h"
#include "tests/support/Gui/ModalDriver.h"
#include "tests/ZIZizuzorir/Controls/EditorSkinChecks.h"
#include "tests/support/Gui/MessagePump.h"

#include <fstream>

namespace
{
using namespace EditorTests;
using ScrollingTests::NotificationCounter;
using TestSupport::Gui::ModalDriver;

// Ends in a slash so that LayoutPanel can append a bare panel name: "xPosition" becomes the path
// "tabControl/pageHolder/layout/xPosition".
const char kLayoutPage[] = "tabControl/pageHolder/layout/";
const char kLookName[] = "tabControl/pageHolder/looklist/panelAddRemoveSelectLook/comboBoxLookName";
const char kBaseLookPanel[] = "tabControl/pageHolder/looklist/tabControl/pageHolder/originalLook";
const char kLookSlot[] = "tabControl/pageHolder/looklist/panelAddRemoveSelectLook/comboBoxSelectedLook";
const WCHAR kUpdated[] = u"NID_CONTROL_EDIT_DLG_DESCRIPTOR_UPDATED";

RCPtr<LSizeOrPositionPanel> LayoutPanel(const RCPtr<LControlEditDlg>& dialog, const char* name)
{
    return PartAt<LSizeOrPositionPanel>(dialog, std::string(kLayoutPage) + name);
}

std::string Caption(const RCPtr<LControlEditDlg>& dialog, const char* panel)
{
    RCPtr<LSizeOrPositionPanel> at = LayoutPanel(dialog, panel);
    RCPtr<LControl> label =
        at ? (at->GetChildControl(u"labelSizeToControl") ? at->GetChildControl(u"labelSizeToControl")
                                                         : at->GetChildControl(u"labelPositionToControl"))
           : nullptr;
    return label ? Narrow(label->GetText()) : "<none>";
}

// Axis 0 is the horizontal one. The descriptor must have a layout, since nothing here checks for
// null, and a docked axis is read by its offset all the same.
double StoredX(const RCPtr<LControlDescriptor>& descriptor)
{
    return descriptor->mLayout->mAxes[0].position.absOffset;
}

// One level of a menu, in item order. A null menu gives an empty list, so a missing submenu shows
// up as a failed comparison with the expected labels.
std::vector<std::string> Labels(const RCPtr<LMenuDescriptor>& menu)
{
    std::vector<std::string> labels;
    for (uint32_t i = 0; menu && i < menu->GetItemCount(); ++i)
        labels.push_back(Narrow(menu->GetItem(i)->label));
    return labels;
}

bool GotoChildEnabled(const RCPtr<LControlEditDlg>& dialog)
{
    MenuItemState state;
    // Starts as true, so a false result can come from nothing but the dialog's command handler. A
    // handler that leaves the state alone therefore reads as enabled.
    state.enabled = true;
    dialog->GetMenuCommandState(GotoChildItem(dialog), 0, StringW(u"NID_MENU_GOTO_CHILD"), state);
    return state.enabled;
}

TEST_F(ControlEditDialogs, LoadsAPrivateCopyOfTheStoredDefinitionIntoItsPanels)
{
    // Registered before the dialog opens, so that an announcement posted during loading is counted
    // too.
    RCPtr<NotificationCounter> updates = NotificationCounter::Listen(GetApplicationNotificationCenter(), kUpdated);
    RCPtr<LControl> caption = Live("caption");
    RCPtr<LControlEditDlg> dialog = OpenForControl(caption);
    ASSERT_TRUE(dialog);
    const RCPtr<LControlDescriptor>& working = dialog->GetWorkingDescriptor();
    RCPtr<LControlDescriptor> stored = Stored(caption);
    ASSERT_TRUE(working && stored);
    // The three pointer checks and SameEdits belong together: the descriptor, its layout and its
    // string table must be separate objects with equal content. With a shared layout, an edit of
    // the working copy would change the stored definition before any apply.
    EXPECT_NE(working.Get(), stored.Get());
    EXPECT_NE(working->mLayout.Get(), stored->mLayout.Get());
    EXPECT_NE(working->mStringTable.Get(), stored->mStringTable.Get());
    EXPECT_TRUE(SameEdits(*working, *stored));

    LayoutPosition x;
    ASSERT_EQ(LayoutPanel(dialog, "xPosition")->GetPosition(&x), S_OK);
    EXPECT_NEAR(x.absOffset, 20, 1e-9);
    EXPECT_EQ(Narrow(PartAt<LLabel>(dialog, "controlInfoLabel")->GetText()),
              "Editing caption : Framework.Label  {VX::LLabel}");
    EXPECT_EQ(Caption(dialog, "xMaxSizeToControl"), "X Max Size To Control");
    EXPECT_EQ(Caption(dialog, "yPosition"), "Y Position");
    EXPECT_EQ(Caption(dialog, "ySizeToControl"), "Y Size To Control");
    EXPECT_EQ(Caption(dialog, "yMinSizeToControl"), "Y Min Size To Control");
    EXPECT_EQ(Caption(dialog, "yMaxSizeToControl"), "Y Max Size To Control");
    EXPECT_EQ(Narrow(dialog->GetTitle()), "Framework.Panel:CeMain : Framework.Label : caption");
    EXPECT_FALSE(dialog->IsChanged());

    // A control without sub-controls: nothing to go to.
    EXPECT_EQ(dialog->GetChildNames().GetCount(), 0u);
    // The menu item has to exist even without children: it stays in the menu, empty and disabled.
    ASSERT_TRUE(GotoChildItem(dialog));
    EXPECT_EQ(GotoChildItem(dialog)->GetItemCount(), 0u);
    EXPECT_FALSE(GotoChildEnabled(dialog));

    // Announcements are posted to a queue, so the count is meaningful only after the queue has
    // run. Without this call the zero below would hold even if loading had posted something.
    Deliver();
    EXPECT_EQ(updates->count, 0) << "loading reports nothing";
    updates->UnregisterAll();
}

TEST_F(ControlEditDialogs, KeepsWhatItHasForNoDescriptorOrOneWithoutStoredDefinition)
{
    RCPtr<LControlEditDlg> dialog = OpenForControl(Live("caption"));
    ASSERT_TRUE(dialog);
    // A pointer of its own, not a reference to the dialog's: it keeps the first working copy
    // alive, so a replacement could not take the same address and pass the comparison after the
    // two failed loads.
    const RCPtr<LControlDescriptor> before = dialog->GetWorkingDescriptor();
    RCPtr<LControlDescriptor> nowhere;
    // Has a valid class and a real parent, but a name the parent's stored skin does not define.
    // This separates the missing definition from the null case, and both must fail before the
    // dialog gives up its descriptor or title.
    ASSERT_EQ(LControlDescriptor::Create(u"Framework.Label", u"nowhere", Stored(mainControl).Get(), nowhere), S_OK);
    EXPECT_EQ(dialog->LoadDescriptor(nullptr), E_FAIL);
    EXPECT_EQ(dialog->LoadDescriptor(nowhere), E_FAIL);
    EXPECT_EQ(dialog->GetWorkingDescriptor().Get(), before.Get());
    EXPECT_EQ(Narrow(dialog->GetTitle()), "Framework.Panel:CeMain : Framework.Label : caption");
}

TEST_F(ControlEditDialogs, ATopLevelControlLoadsUndockedWithItsChildrenToGoTo)
{
    // A precondition of the test: were the fixture's control not docked, the panel would show
    // undocked anyway and the checks below would prove nothing.
    ASSERT_TRUE(Stored(mainControl)->mLayout->mAxes[0].position.docked) << "the fixture docks it";
    RCPtr<LControlEditDlg> dialog = OpenForControl(mainControl);
    ASSERT_TRUE(dialog);
    LayoutPosition x;
    ASSERT_EQ(LayoutPanel(dialog, "xPosition")->GetPosition(&x), S_OK);
    EXPECT_FALSE(x.docked);
    // The panel shows no docking, which the window ignores; the description keeps its flag.
    EXPECT_TRUE(dialog->GetWorkingDescriptor()->mLayout->mAxes[0].position.docked);
    // An apply without an edit. The panel reads as undocked here, so writing its value back as it
    // stands would clear the stored flag; the next check catches that.
    dialog->RequestUpdate(false);
    EXPECT_TRUE(Stored(mainControl)->mLayout->mAxes[0].position.docked);
    EXPECT_EQ(Narrow(dialog->GetTitle()), "ROOT : Framework.Panel : mainControl");

    // Names and menu items follow the order of the sub-controls: index 0 is caption, index 1 is
    // inner. The index 1 used on the menu below relies on that order.
    ASSERT_EQ(dialog->GetChildNames().GetCount(), 2u);
    EXPECT_EQ(Narrow(*dialog->GetChildNames().GetAt(1)), "inner");
    RCPtr<LMenuItemDescriptor> children = GotoChildItem(dialog);
    EXPECT_EQ(Labels(children), (std::vector<std::string>{"caption", "inner"}));
    EXPECT_EQ(Labels(children->GetItem(1)), (std::vector<std::string>{"button"}));
    // A grandchild's item carries the same command as the items above it, so one handler serves
    // every depth checked here.
    EXPECT_EQ(Narrow(children->GetItem(1)->GetItem(0)->commandId), "NID_MENU_GOTO_CHILD");
    EXPECT_TRUE(GotoChildEnabled(dialog));
}

TEST_F(ControlEditDialogs, AControlOfAClassSkinIsPlacedAmongTheSubControlsBeforeIt)
{
    RCPtr<LControlEditDlg> dialog = OpenForControl(Live("inner"));
    ASSERT_TRUE(dialog);
    // The list offers the controls a position may refer to. Inner comes second, after caption, so
    // caption must be found (index 0 or more) and inner itself must not (a negative index).
    RCPtr<LComboBox> references = PartAt<LComboBox>(LayoutPanel(dialog, "xPosition"), "comboBoxPositionToControl");
    ASSERT_TRUE(references && references->GetListBox());
    EXPECT_GE(references->GetListBox()->FindString(u"caption", true), 0);
    EXPECT_LT(references->GetListBox()->FindString(u"inner", true), 0) << "not itself, nor what comes after";
}

// Needs no fixture, as the title is computed from a descriptor, the change flag and the count
// alone.
TEST(ControlEditTitle, NamesTheSkinTheClassAndTheControlMarkedWhileChanged)
{
    struct Case
    {
        const char16_t* skinClass;
        const char16_t* skin;
        bool changed;
        uint32_t count;
        const char* title;
    };
    // The rows cover three rules. An empty skin class gives "ROOT" and leaves the skin name out,
    // even "Main--Large". The count appears only with the change flag, so 5 with no change shows
    // no mark. A changed dialog with a count of 0 still shows "(*0)", as the flag and not the
    // count decides.
    const Case cases[] = {
        {u"", u"Main", false, 0, "ROOT : Framework.Label : caption"},
        {u"", u"Main--Large", true, 2, "(*2) ROOT : Framework.Label : caption"},
        {u"Framework.Panel", u"CeMain", false, 5, "Framework.Panel:CeMain : Framework.Label : caption"},
        {u"Framework.Panel", u"CeMain", true, 0, "(*0) Framework.Panel:CeMain : Framework.Label : caption"},
    };
    for (const Case& c : cases)
    {
        RCPtr<LControlDescriptor> descriptor(
            new LControlDescriptor(u"Framework.Label", u"caption", c.skinClass, c.skin));
        EXPECT_EQ(Narrow(ControlEditTitle(*descriptor, c.changed, c.count)), c.title);
    }
}

// Family, size and style.
std::string FontText(const RCPtr<LFontDescriptor>& font)
{
    // std::to_string writes a float with six decimals, so size 9 reads "9.000000" in the expected
    // texts. A null font gives "none", which lets a row expect the absence of a font.
    return font ? Narrow(font->mFamily) + " " + std::to_string(font->mSize) + " " + std::to_string(font->mStyle)
                : std::string("none");
}

// Fonts a descriptor's font is shown over, resolved along its owners' path.
TEST_F(ControlEditDialogs, ResolvesTheFontsAlongThePath)
{
    LApplicationDescriptor& application = *app->factory->GetApplicationDescriptor();
    RCPtr<LControlDescriptor> top = Stored(mainControl);
    RCPtr<LControlDescriptor> inner = Stored(Live("inner"));
    // The top control sets only a relative size of 1.5 and inner only a family and a style, so
    // each step of the path has something to inherit. Inner's size stays unset and must come from
    // its owner.
    top->mFont = LFontDescriptor::Create();
    top->mFont->mSize = 1.5f;
    top->mFont->mSizeIsRelative = true;
    inner->mFont = LFontDescriptor::Create();
    inner->mFont->mFamily = u"Courier New";
    inner->mFont->mStyle = 1;
    struct Case
    {
        StringArrayT path;
        bool found;
        const char* base; // family, size, style
        const char* parent;
    };
    // Traced: the skin's font is DejaVu Sans 9. At mainControl the relative size gives 9 * 1.5 =
    // 13.5 and the family stays. At inner the family and style change while 13.5 is carried on.
    // The base stays the skin's font in each of these rows; only the parent moves along the path.
    const Case cases[] = {
        {Names({u"Main"}), true, "DejaVu Sans 9.000000 0", "DejaVu Sans 9.000000 0"},
        {Names({u"Main", u"mainControl"}), true, "DejaVu Sans 9.000000 0", "DejaVu Sans 13.500000 0"},
        {Names({u"Main", u"mainControl", u"inner"}), true, "DejaVu Sans 9.000000 0", "Courier New 13.500000 1"},
        // A path with a name not found leaves the parent the skin's font: the owner found before
        // that name counts no more than the name.
        {Names({u"Main", u"mainControl", u"nobody"}), true, "DejaVu Sans 9.000000 0", "DejaVu Sans 9.000000 0"},
        {Names({u"Nowhere", u"mainControl"}), false, "none", "none"},
        {StringArrayT(), false, "none", "none"},
    };
    for (const Case& c : cases)
    {
        const InheritedFonts fonts = InheritedFontsForPath(application, c.path);
        SCOPED_TRACE(c.parent);
        EXPECT_EQ(FontText(fonts.base), c.base);
        EXPECT_EQ(FontText(fonts.parent), c.parent);
    }

    // A run-time control: the desktop's font, and its parent's font.
    StringW family;
    float size = 0;
    int32_t style = 0;
    ASSERT_EQ(app->GetSystemFont(family, size, style), S_OK);
    // Read from the system at run time, because the desktop's font differs between machines and
    // cannot be written as a constant.
    const std::string desktop = Narrow(family) + " " + std::to_string(size) + " " + std::to_string(style);
    const InheritedFonts live = InheritedFontsForControl(*Live("caption"));
    EXPECT_EQ(FontText(live.base), desktop);
    EXPECT_EQ(FontText(live.parent), FontText(FontFromControl(*mainControl)));
    // The top-level control has no parent control, so the desktop's font stands in as its parent's
    // font.
    EXPECT_EQ(FontText(InheritedFontsForControl(*mainControl).parent), desktop);
}

// The system font is the desktop's whatever skin is current: a skin's font that sets only a
// family takes its size and style from it.
TEST_F(ControlEditDialogs, TheSystemFontIsTheDesktopsNotTheCurrentSkins)
{
    StringW family;
    float size = 0;
    int32_t style = 0;
    ASSERT_EQ(app->GetSystemFont(family, size, style), S_OK);
    // The test tells the two fonts apart by family, so a desktop that already uses this one would
    // make it meaningless. It stops here in that case.
    ASSERT_NE(Narrow(family), "Courier New");
    LApplicationDescriptor& application = *app->factory->GetApplicationDescriptor();
    const RCPtr<LFontDescriptor>& skinFont = (*application.GetSkins().GetAt(0))->GetFont();
    ASSERT_TRUE(skinFont);
    skinFont->mFamily = u"Courier New";
    // Size 0 and style -1 stand for "not set": the expected text at the end has the family from
    // the skin, but the size and style of the system font.
    skinFont->mSize = 0;
    skinFont->mStyle = -1;
    // Makes the edited font current. The check of the default font after it proves that the skin's
    // font is really in use; otherwise the system font would be reported correctly for a trivial
    // reason.
    ASSERT_EQ(app->SetSkin(0), S_OK);
    ASSERT_EQ(Narrow(GetControlEnvironment().GetDefaultFont()->GetFamily()), "Courier New");

    const std::string desktop = Narrow(family) + " " + std::to_string(size) + " " + std::to_string(style);
    EXPECT_EQ(FontText(SystemFontDescriptor()), desktop);
    EXPECT_EQ(FontText(InheritedFontsForControl(*Live("caption")).base), desktop);
    EXPECT_EQ(FontText(InheritedFontsForPath(application, Names({u"Main"})).base),
              "Courier New " + std::to_string(size) + " " + std::to_string(style));
}

// The mark counts an edit of a look's overrides or of a child, which the descriptors' own
// comparison passes over.
TEST_F(ControlEditDialogs, AnOverrideOrAChildEditMarksTheDialogChanged)
{
    RCPtr<LControlEditDlg> dialog = OpenForControl(mainControl);
    ASSERT_TRUE(dialog);
    const RCPtr<LControlDescriptor>& working = dialog->GetWorkingDescriptor();
    EXPECT_FALSE(dialog->IsChanged());

    // The look is changed inside the working copy itself, without the panels or an apply, so the
    // mark below can come only from comparing the working copy with the snapshot.
    const RCPtr<LLookDescriptor>& look = *working->GetSkinDescriptor()->GetLookDescriptors()->GetAt(0);
    look->SetParts(nullptr, nullptr, LLookTextDescriptor::GetNoText());
    EXPECT_TRUE(dialog->IsChanged()) << "an override";
    // The clone takes the override over and the next line clears it there, so the two descriptors
    // now differ in that override alone. They still compare equal, which is why the change mark
    // cannot rest on this operator.
    RCPtr<LControlDescriptor> sameBases = working->Clone(StringW());
    sameBases->GetSkinDescriptor()->GetLookDescriptors()->GetAt(0)->Get()->SetParts(nullptr, nullptr, nullptr);
    EXPECT_TRUE(*sameBases == *working) << "the descriptors' comparison sees the bases only";
    // Undoing the edit removes the mark again: the dialog compares states and does not remember
    // that something was once edited.
    look->SetParts(nullptr, nullptr, nullptr);
    EXPECT_FALSE(dialog->IsChanged());

    LControlDescriptor& child = **working->GetSkinDescriptor()->GetSubControls()->GetAt(0);
    // The child gets a changed clone instead of an edit in place, so the test does not depend on
    // whether the snapshot shares the child's layout object. Edited in place, a shared layout
    // would change on both sides and no difference would show.
    RCPtr<LLayoutDescriptor> layout = child.mLayout->Clone();
    layout->mAxes[1].size.absOffset += 3;
    child.mLayout = layout;
    EXPECT_TRUE(dialog->IsChanged()) << "a child";
    // Makes the present state the one to compare with, so the mark goes away although the child
    // keeps its new size.
    dialog->TakeSnapshot();
    EXPECT_FALSE(dialog->IsChanged());
}

TEST_F(ControlEditDialogs, ALayoutEditMovesTheControlReachesItsIdentityAndTheOtherDialogsAfterTheQueue)
{
    RCPtr<NotificationCounter> updates = NotificationCounter::Listen(GetApplicationNotificationCenter(), kUpdated);
    RCPtr<LControl> caption = Live("caption");
    RCPtr<LControlEditDlg> dialog = OpenForControl(caption);
    // The second dialog works on the same stored definition but is opened by descriptor and path,
    // not on the live control. Any change it shows must therefore come through the announcement.
    RCPtr<LControlEditDlg> other = OpenForDescriptor(Stored(caption), Names({u"Main", u"mainControl"}));
    ASSERT_TRUE(dialog && other);
    RCPtr<LRootWindow> window = LRootWindow::Of(*caption);
    ASSERT_TRUE(window);
    RectList dirty;
    // Empties the region left over from opening, so that what is taken after the move was marked
    // dirty by the apply alone.
    window->TakeDirtyRegion(dirty);

    // One apply moves the live control from 20 to 60 and writes the same value to its stored
    // definition, both before the call returns.
    MoveX(dialog, 60);
    EXPECT_EQ(caption->GetRect().x, 60);
    EXPECT_EQ(StoredX(Stored(caption)), 60);
    window->TakeDirtyRegion(dirty);
    const PointT<int32_t> size = window->GetClientSize();
    EdgeRect bounds;
    // Fails when nothing is dirty, so an apply that repaints nothing is caught before the bounds
    // are compared with the client area.
    ASSERT_TRUE(dirty.GetBounds(&bounds));
    const bool whole = bounds.left == 0 && bounds.top == 0 && bounds.right == size.x && bounds.bottom == size.y;
    EXPECT_TRUE(whole) << "the whole client area of the control's window";
    // The stored caption alone: the other dialog's working copy and snapshot are its own.
    EXPECT_EQ(Narrow(dialog->GetTitle()), "(*1) Framework.Panel:CeMain : Framework.Label : caption");
    // The snapshot still holds the 20 from when this dialog was opened. After the reload further
    // down the working copy holds 60, and that difference is what marks this dialog as changed
    // without an edit of its own.
    EXPECT_NEAR(StoredX(other->GetSnapshot()), 20, 1e-9);
    // The other dialog shows the edit only once it reloads, when the queue is delivered after
    // the apply.
    LayoutPosition shown;
    ASSERT_EQ(LayoutPanel(other, "xPosition")->GetPosition(&shown), S_OK);
    EXPECT_NEAR(shown.absOffset, 20, 1e-9) << "no other dialog reloads inside the apply";
    // Zero here and one after the delivery: the apply posts its announcement and does not send it
    // directly, and it posts it once.
    EXPECT_EQ(updates->count, 0);

    Deliver();
    EXPECT_EQ(updates->count, 1);
    ASSERT_EQ(LayoutPanel(other, "xPosition")->GetPosition(&shown), S_OK);
    EXPECT_NEAR(shown.absOffset, 60, 1e-9);
    EXPECT_TRUE(other->IsChanged()) << "its copy differs from its snapshot";
    updates->UnregisterAll();
}

TEST_F(ControlEditDialogs, AControlWithoutWindowIsDroppedAndTheEditsStillReachTheDescriptors)
{
    RCPtr<LControl> caption = Live("caption");
    RCPtr<LControlEditDlg> dialog = OpenForControl(caption);
    ASSERT_TRUE(dialog);
    // Fetched while the control is still open, because the last check reads the definition after
    // the control is closed.
    RCPtr<LControlDescriptor> stored = Stored(caption);
    caption->Close();
    // The apply finds that the control has no window any more. It drops the control, which changes
    // the info label, and goes on to write 70 to the descriptor instead of giving up.
    MoveX(dialog, 70);
    EXPECT_FALSE(dialog->GetEditedControl());
    EXPECT_EQ(Narrow(PartAt<LLabel>(dialog, "controlInfoLabel")->GetText()),
              "Editing caption : Framework.Label  {<No Runtime Control Being Edited>}");
    EXPECT_EQ(StoredX(stored), 70);
}

// The base panel without a client part builds no look: an apply keeps the slot's look and the
// look name shown.
TEST_F(ControlEditDialogs, AnApplyWithoutALookFromTheBasePanelKeepsTheSlotAndItsName)
{
    RCPtr<LControlEditDlg> dialog = OpenForControl(Live("caption"));
    ASSERT_TRUE(dialog);
    RCPtr<LLookEditPanel> base = PartAt<LLookEditPanel>(dialog, kBaseLookPanel);
    RCPtr<LComboBox> names = PartAt<LComboBox>(dialog, kLookName);
    ASSERT_TRUE(base && names);
    const RCPtr<LookDescriptorList>& looks = dialog->GetWorkingDescriptor()->GetSkinDescriptor()->GetLookDescriptors();
    const RCPtr<LLookDescriptor> before = *looks->GetAt(0);
    // A copy of the text, taken before the apply, so that it can be compared with what the box
    // shows afterwards.
    const StringW shown = names->GetText();
    EXPECT_EQ(Narrow(shown), "Ce.Caption");
    // Leaves the base panel with no look to hand over. The apply must read this as "nothing to
    // write": the slot keeps the very same look object, not just an equal one.
    ASSERT_EQ(base->SetLookDescriptor(nullptr, false, nullptr), S_OK);
    dialog->RequestUpdate(false);
    EXPECT_EQ(looks->GetAt(0)->Get(), before.Get());
    EXPECT_EQ(names->GetText(), shown);
}

std::string BaseName(const RCPtr<LControlDescriptor>& descriptor, uint32_t slot)
{
    const LLookDescriptor* look = descriptor->GetSkinDescriptor()->GetLookDescriptors()->GetAt(slot)->Get();
    return look && look->mBase ? Narrow(look->mBase->GetName()) : "<none>";
}

// Another slot picked in the slot box does not make the look the panels show that slot's.
TEST_F(ControlEditDialogs, AnApplyWritesOnlyTheLookSlotThePanelsWereLoadedFrom)
{
    RCPtr<LControl> inner = Live("inner");
    RCPtr<LControlEditDlg> dialog = OpenForControl(inner);
    ASSERT_TRUE(dialog);
    RCPtr<LComboBox> slots = PartAt<LComboBox>(dialog, kLookSlot);
    ASSERT_TRUE(slots);
    ASSERT_EQ(dialog->GetWorkingDescriptor()->GetSkinDescriptor()->GetLookDescriptors()->GetCount(), 2u);
    // The panels still show the look of slot 0, Ce.Inner. An apply that took its target from this
    // box would write Ce.Inner over Ce.Back in slot 1, which the check of slot 1 would catch.
    slots->SetSelectedIndex(1);
    MoveX(dialog, 30);
    // Both copies are looked at, since a wrong slot could be written in the working copy, in the
    // stored definition or in both.
    for (const RCPtr<LControlDescriptor>& descriptor : {dialog->GetWorkingDescriptor(), Stored(inner)})
    {
        EXPECT_EQ(BaseName(descriptor, 0), "Ce.Inner");
        EXPECT_EQ(BaseName(descriptor, 1), "Ce.Back");
    }
}

// A font appears in the descriptors only once the font panel sets something; the working copy
// holds a font of its own.
TEST_F(ControlEditDialogs, ADefinitionWithoutAFontKeepsNoneUntilTheFontPanelSetsOne)
{
    RCPtr<LControl> caption = Live("caption");
    // As a control made in the editor has it (the skin reader gives each control a font).
    Stored(caption)->mFont = nullptr;
    RCPtr<LControlEditDlg> dialog = OpenForControl(caption);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->GetWorkingDescriptor()->mFont);
    // An edit of something else: the apply reads the font panel as well, and must not turn its
    // untouched state into a default font in either descriptor.
    MoveX(dialog, 40);
    EXPECT_FALSE(dialog->GetWorkingDescriptor()->mFont);
    EXPECT_FALSE(Stored(caption)->mFont);

    RCPtr<LFontSelectionPanel> panel = PartAt<LFontSelectionPanel>(dialog, std::string(kLayoutPage) + "font");
    ASSERT_TRUE(panel);
    RCPtr<LFontDescriptor> larger = LFontDescriptor::Create();
    // Twice the inherited size, with family and style left unset. That is enough for the
    // descriptor not to count as default, so the apply has to store it.
    larger->mSize = 2;
    larger->mSizeIsRelative = true;
    ASSERT_EQ(panel->SetFontDescriptor(larger, SystemFontDescriptor(), SystemFontDescriptor(), true), S_OK);
    dialog->RequestUpdate(true);
    const RCPtr<LFontDescriptor>& stored = Stored(caption)->mFont;
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->IsDefault());
    ASSERT_TRUE(dialog->GetWorkingDescriptor()->mFont);
    // Were the object shared, the next font edit in the working copy would reach the stored
    // definition without an apply.
    EXPECT_NE(dialog->GetWorkingDescriptor()->mFont.Get(), stored.Get()) << "a copy of its own";
}

// A top-level control has no parent to inherit a font from, so its dialog offers no choice of it:
// an apply, of no edit or of another one, leaves the flag as the description has it (a
// description without a font reads as inheriting, and is written without one again).
TEST_F(ControlEditDialogs, AnApplyLeavesATopLevelControlsInheritFlagAsItWas)
{
    // Both values are needed: an apply that wrote a fixed value would pass for one of them and
    // fail for the other.
    for (bool inherits : {true, false})
    {
        SCOPED_TRACE(inherits ? "inherits" : "does not inherit");
        // Set before the dialog opens, because opening copies the stored definition and a later
        // change would not be in the working copy.
        Stored(mainControl)->mFontInheritsFromParent = inherits;
        RCPtr<LControlEditDlg> dialog = OpenForControl(mainControl);
        ASSERT_TRUE(dialog);
        dialog->RequestUpdate(false);
        EXPECT_EQ(Stored(mainControl)->mFontInheritsFromParent, inherits);
        MoveX(dialog, 5);
        EXPECT_EQ(Stored(mainControl)->mFontInheritsFromParent, inherits);
        EXPECT_EQ(dialog->GetWorkingDescriptor()->mFontInheritsFromParent, inherits);
        // Ends this pass's dialog, so the second pass loads a new one with the other value and no
        // dialog of the first pass reacts to its apply.
        Destroy(dialog);
    }
}

// The dialog loads its look panels inside the scope of loading a descriptor.
TEST(UpdatingScope, AnInnerScopeLeavesTheOuterOneHoldingTheFlag)
{
    // Traced: the outer scope sets the flag, the inner one finds it set and must put back true
    // when it ends, and the outer one then puts back false. A scope that simply cleared the flag
    // would let panel notifications through while the outer load is still running.
    bool updating = false;
    {
        UpdatingScope outer(updating);
        {
            UpdatingScope inner(updating);
            EXPECT_TRUE(updating);
        }
        EXPECT_TRUE(updating);
    }
    EXPECT_FALSE(updating);
}

// What the look panels and the look name box show is what the descriptor holds: no look of the
// one loaded before.
TEST_F(ControlEditDialogs, ADescriptorWithoutLookSlotsShowsNoLook)
{
    RCPtr<LControlEditDlg> dialog = OpenForControl(Live("caption"));
    ASSERT_TRUE(dialog);
    RCPtr<LLookEditPanel> base = PartAt<LLookEditPanel>(dialog, kBaseLookPanel);
    RCPtr<LComboBox> names = PartAt<LComboBox>(dialog, kLookName);
    ASSERT_TRUE(base && names);
    RCPtr<LLookDescriptor> shown;
    base->GetLookDescriptor(shown);
    // Shows that the panel did hold a look before the load, so the empty result below is due to
    // the second descriptor.
    ASSERT_TRUE(shown) << "the caption's look";

    RCPtr<LControlDescriptor> button = Stored(Live("inner/button"));
    // An empty list, not a null one. Loading has no slot 0 to read, and the apply at the end must
    // not create one.
    button->GetSkinDescriptor()->SetLookDescriptors(LookDescriptorList::Create(0, 0));
    ASSERT_EQ(dialog->LoadDescriptor(button), S_OK);
    // The variable still holds the caption's look, so the check also needs the getter to reset it
    // when the panel has none.
    base->GetLookDescriptor(shown);
    EXPECT_FALSE(shown);
    EXPECT_EQ(Narrow(names->GetText()), "");
    dialog->RequestUpdate(false);
    EXPECT_EQ(button->GetSkinDescriptor()->GetLookDescriptors()->GetCount(), 0u);
}

// A label that refuses a new skin while asked to.
class RefusingLabel : public LLabel
{
public:
    using LLabel::LLabel;
    // Fails before the base class sees the descriptor, so a refused re-skin leaves the label as it
    // was.
    HRESULT ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor) override
    {
        return refuse ? E_FAIL : LLabel::ApplyDescriptor(descriptor);
    }
    // False at first, because the label has to be made and the dialog opened normally; the test
    // turns it on just before the edit.
    bool refuse = false;
};

TEST_F(ControlEditDialogs, AFailedReskinReachesNoDescriptor)
{
    RCPtr<LControlDescriptor> stored = Stored(Live("caption"));
    TestSupport::Gui::TestWindow* window =
        TestSupport::Gui::TestWindow::Create({500, 40, 700, 140}, u"refusing", WS_POPUP | WS_VISIBLE, nullptr);
    ASSERT_TRUE(window);
    // Made by its C++ type, as the class name in the stored definition stands for the plain label.
    // It still carries the caption's definition, so an apply would write to the same place as for
    // the real caption.
    RCPtr<LControl> made = LControl::Create<RefusingLabel>(nullptr, stored);
    RCPtr<RefusingLabel> refusing(dynamic_cast<RefusingLabel*>(made.Get()));
    ASSERT_TRUE(refusing);
    window->SetRootControl(made);
    RCPtr<LControlEditDlg> dialog = OpenForControl(made);
    ASSERT_TRUE(dialog);
    refusing->refuse = true;
    MoveX(dialog, 80);
    // The live control is re-skinned before any descriptor is written, so a refusal stops the
    // apply while the stored value is still 20.
    EXPECT_EQ(StoredX(stored), 20);
    // The working copy holds 80 and its snapshot 20, hence the mark; no stored definition took the
    // edit, hence the count 0. A successful apply to the caption gives "(*1)".
    EXPECT_EQ(Narrow(dialog->GetTitle()), "(*0) Framework.Panel:CeMain : Framework.Label : caption");
    // The dialog goes before the window of the control it edits, and the messages are pumped last
    // so that both windows are gone before the fixture ends.
    Destroy(dialog);
    window->DestroyWindow();
    TestSupport::Gui::PumpMessages();
}

// In stored order, which the tests compare as well. A skin without a list of sub-controls gives an
// empty result.
std::vector<std::string> ChildNames(const RCPtr<LControlDescriptor>& descriptor)
{
    std::vector<std::string> names;
    const ControlDescriptorList* children = descriptor->GetSkinDescriptor()->GetSubControls().Get();
    for (uint32_t i = 0; children && i < children->GetCount(); ++i)
        names.push_back(Narrow((*children->GetAt(i))->GetControlName()));
    return names;
}

// The children page's rows, by name.
std::vector<std::string> RowNames(const RCPtr<LControlEditDlg>& dialog)
{
    // Column 1 holds the name. If the list box is not found the result is empty, which differs
    // from each expected list.
    RCPtr<LMultiColumnListBox> rows = PartAt<LMultiColumnListBox>(
        dialog, "tabControl/pageHolder/class/panelViewChildren/childViewMultiColumnListBox");
    std::vector<std::string> names;
    for (int32_t row = 0; rows && row < rows->GetRowCount(); ++row)
        names.push_back(Narrow(rows->GetItemText(1, row)));
    return names;
}

// Children added on the children page of a live control's dialog, one after another, after an
// edit applied there (which handed the working copy's children to the stored definitions). One
// of a class the program cannot create, added or given to a child as its class (renamed or under
// its own name, which the re-skin keeps without making a control), is shown in the error box
// naming the class and taken back: the stored definitions, the working copy, the page's rows and
// the live control (its very children) stay as they were, the earlier edits stay, and the dialog
// goes on taking children.
TEST_F(ControlEditDialogs, AChildOfAClassTheProgramCannotCreateIsShownAndTakenBack)
{
    const RCPtr<LControl> inner = Live("inner");
    RCPtr<LControlEditDlg> dialog = OpenForControl(inner);
    ASSERT_TRUE(dialog);
    // The earlier edit that the failures must not take back: the offset 7 is checked again after
    // each of them.
    MoveX(dialog, 7);
    const std::string page = "tabControl/pageHolder/class/panelViewChildren/";
    const RCPtr<LButton> add = PartAt<LButton>(dialog, page + "buttonAddChild");
    const RCPtr<LButton> edit = PartAt<LButton>(dialog, page + "buttonEditChild");
    ASSERT_TRUE(add && edit);
    // The child dialog opened by the button ends with the class and name; the error boxes shown.
    auto run = [&](const RCPtr<LButton>& button, const char16_t* className, const char16_t* name) {
        // Must exist before the click, because the error box opens and has to be answered while
        // the click is still being handled. It answers with OK and records each box as a pair of
        // text and title.
        MessageBoxAnswers errors(IDOK);
        ModalDriver driver;
        driver
            .Then([=](const RCPtr<LDialog>& shown) {
                // Gives null for any other dialog, which makes the step fail and appear among the
                // driver's failures instead of filling in the wrong dialog.
                auto* child = dynamic_cast<LAddEditControlDlg*>(shown.Get());
                return child && child->SetControl(StringW(className), StringW(name)) == S_OK;
            })
            .EndWith(1)
            .Start();
        // The click runs the modal dialog to its end, so when this returns the child has been
        // added or refused and the boxes shown have been recorded.
        button->Distribute(LNotification::Create(u"NID_LEFT_CLICK", nullptr));
        EXPECT_EQ(Lines(driver.Failures()), "");
        return errors.asked;
    };
    EXPECT_TRUE(run(add, u"Framework.Button", u"first").empty());
    const std::vector<std::string> children{"button", "first"};
    ASSERT_EQ(ChildNames(Stored(inner)), children);

    // Holding the live child keeps its address from being used again, so the pointer comparison
    // below proves that the same control survived and was not made anew.
    const RCPtr<LControl> first = inner->GetChildControl(u"first");
    struct Case
    {
        const char* what;
        RCPtr<LButton> button;
        const char16_t* name;
    };
    // The third case is the one that names cannot reveal: the child stays "first" and only its
    // class changes. It is the reason why the class names of the live and the stored children are
    // checked too.
    for (const Case& c : {Case{"added", add, u"gauge"}, Case{"edited, renamed", edit, u"gauge"},
                          Case{"edited, its name kept", edit, u"first"}})
    {
        SCOPED_TRACE(c.what);
        // Picks "first" again in each pass, since the edit button works on the selected row and
        // the take-back may have refilled the rows.
        PartAt<LMultiColumnListBox>(dialog, page + "childViewMultiColumnListBox")->SetSelection(1, -1, true);
        const auto errors = run(c.button, u"Ce.NewGauge", c.name);
        // Exactly one box. This stops the test when there is none, before the first entry is read.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].second, "Runtime Error");
        EXPECT_NE(errors[0].first.find("\"Ce.NewGauge\""), std::string::npos) << errors[0].first;
        EXPECT_EQ(ChildNames(Stored(inner)), children);
        EXPECT_EQ(ChildNames(dialog->GetWorkingDescriptor()), children);
        EXPECT_EQ(RowNames(dialog), children);
        for (const char16_t* name : {u"button", u"first"})
        {
            ASSERT_TRUE(inner->GetChildControl(name));
            EXPECT_EQ(Narrow(inner->GetChildControl(name)->GetDescriptor()->GetClassName()), "Framework.Button");
        }
        EXPECT_FALSE(inner->GetChildControl(u"gauge"));
        // Same object as before the failed change, so taking the child back did not destroy and
        // rebuild it.
        EXPECT_EQ(inner->GetChildControl(u"first"), first) << "the live child kept";
        const RCPtr<LSkinDescriptor>& storedSkin = Stored(inner)->GetSkinDescriptor();
        EXPECT_EQ(Narrow((*storedSkin->GetSubControls()->GetAt(1))->GetClassName()), "Framework.Button");
        EXPECT_EQ(StoredX(Stored(inner)), 7) << "the edit before";
        EXPECT_TRUE(dialog->IsChanged());
    }
    // After three refusals the dialog still adds a child of a known class, so no busy flag or
    // half-made state is left behind.
    EXPECT_TRUE(run(add, u"Framework.Button", u"second").empty());
    EXPECT_EQ(ChildNames(Stored(inner)), (std::vector<std::string>{"button", "first", "second"}));
    EXPECT_TRUE(inner->GetChildControl(u"second"));
}

TEST_F(ControlEditDialogs, ATypedLookNameThatIsNotRegisteredFallsBackToTheFirstName)
{
    RCPtr<LControlEditDlg> dialog = OpenForControl(Live("caption"));
    ASSERT_TRUE(dialog);
    RCPtr<LComboBox> names = PartAt<LComboBox>(dialog, kLookName);
    ASSERT_TRUE(names && names->GetListBox() && names->GetListBox()->GetItemCount() > 1);
    ASSERT_TRUE(names->GetTextBox());
    // Item 1 is chosen first so that the result 0 means a real fallback; starting from item 0, a
    // dialog that ignored the typed name would pass.
    names->SetSelectedIndex(1);
    // Typed, and the selection reported while the list's item 1 stays selected.
    names->GetTextBox()->SetText(u"No Such Look");
    names->Distribute(LNotification::Create(u"NID_SELECTION_CHANGE", nullptr));
    EXPECT_EQ(names->GetSelectedIndex(), 0);
    // The typed text must go as well. Otherwise the box would show a name that no look has while
    // the list has item 0 selected.
    EXPECT_EQ(names->GetTextBox()->GetText(), names->GetListBox()->GetItemText(0));
}

TEST_F(ControlEditDialogs, AnExportLeavesEveryOpenDialogUnmarked)
{
    RCPtr<LControlEditDlg> first = OpenForControl(Live("caption"));
    RCPtr<LControlEditDlg> second = OpenForControl(Live("inner/button"));
    ASSERT_TRUE(first && second);
    // Posts an announcement that is still in the queue when the second dialog applies its own
    // edit.
    MoveX(first, 30);
    // The first dialog's announcement is delivered inside this apply's busy scope: its reload
    // waits, and this edit stays.
    MoveX(second, 15);
    // A reload in the middle of the apply would take the old stored value back into the second
    // dialog's panels and lose the 15.
    EXPECT_EQ(StoredX(Stored(Live("inner/button"))), 15);
    EXPECT_EQ(StoredX(second->GetWorkingDescriptor()), 15);
    EXPECT_TRUE(first->IsChanged());
    EXPECT_TRUE(second->IsChanged());
    // Now the waiting reloads run. They bring in the stored values but leave the snapshots alone,
    // so both dialogs stay marked.
    Deliver();
    EXPECT_TRUE(first->IsChanged());
    EXPECT_TRUE(second->IsChanged());
    // The export announcement is what ends the mark, for both dialogs and not just for one that
    // took part in the export.
    GetApplicationNotificationCenter()->Post(LNotification::Create(u"NID_APP_EDITS_EXPORTED", nullptr));
    Deliver();
    for (const RCPtr<LControlEditDlg>& dialog : {first, second})
    {
        EXPECT_FALSE(dialog->IsChanged());
        // With a start position of 0, rfind looks for the mark at the very beginning of the title
        // only, so the same characters further on would not count.
        EXPECT_EQ(Narrow(dialog->GetTitle()).rfind("(*", 0), std::string::npos);
    }
}

TEST_F(ControlEditDialogs, AClosedOrReleasedDialogLeavesTheListOfOpenDialogs)
{
    RCPtr<LControlEditDlg> closed = OpenForControl(Live("caption"));
    RCPtr<LControlEditDlg> released = OpenForControl(Live("inner"));
    ASSERT_TRUE(closed && released);
    // A reference to the list itself, so the later checks see dialogs leave it without asking for
    // it again.
    const RCPtrArray<LControlEditDlg>& open = LControlEditDlg::GetOpenDialogs();
    EXPECT_EQ(open.GetCount(), 2u);
    // The test still holds a pointer to this dialog, so it must leave the list because it was
    // closed and not because its last reference went.
    EXPECT_TRUE(closed->Close(2));
    EXPECT_LT(open.FindItem(closed.Get()), 0);
    EXPECT_GE(open.FindItem(released.Get()), 0);
    // The other way out: this dialog is never closed by its own call, and the list must still end
    // up empty.
    Destroy(released);
    EXPECT_EQ(open.GetCount(), 0u);
}

// A skin switch rebuilds the application's windows and leaves the dialog's as it was, even
// named as a control the new skin has.
TEST_F(ControlEditDialogs, ASkinSwitchLeavesTheDialogsWindowAsItWas)
{
    RCPtr<LControlEditDlg> dialog = OpenForControl(Live("caption"));
    ASSERT_TRUE(dialog);
    // Takes the name of the application's top-level control, so a rebuild that picked windows by
    // control name would replace the dialog as well.
    dialog->SetDialogName(u"mainControl");
    RCPtr<IControlWindow> window = dialog->GetControlWindow();
    ASSERT_TRUE(window);
    // Taken before the switch, for comparing identity: a rebuilt dialog would have an equal tab
    // control, but not this one.
    RCPtr<LControl> tabs = dialog->GetChildControl(u"tabControl");
    const StringW title = dialog->GetTitle();
    ASSERT_EQ(app->SetSkin(1), S_OK);
    TestSupport::Gui::PumpMessages();
    // Proves that the switch reached the main window. Without it the unchanged dialog below could
    // mean that nothing was switched at all.
    EXPECT_EQ(Narrow(main->GetRootWindow()
                         ->GetRootControl()
                         ->GetDescriptor()
                         ->GetSkinDescriptor()
                         ->GetSkinIdentifier()
                         ->GetSkinName()),
              "CeAlt");
    EXPECT_EQ(window->GetRootControl().Get(), static_cast<LControl*>(dialog.Get()));
    EXPECT_EQ(dialog->GetChildControl(u"tabControl").Get(), tabs.Get());
    EXPECT_EQ(dialog->GetText(), title);
}

// The info label's text comes from the editor's skin: a format of other conversions than the
// dialog's two texts shows the texts alone.
class ControlEditDialogOfAnOddInfoFormat : public ControlEditDialogs
{
protected:
    void EditEditorSkin(const std::filesystem::path& file) override
    {
        // The file lies three levels below the folder the reader expects, so the three parent_path
        // calls lead from the file back to it.
        EditorSkinChecks::Json skin = EditorSkinChecks::ReadEditorSkin(file.parent_path().parent_path().parent_path());
        // Stays false if the skin or the label is not found under these names. The assertion then
        // stops the test, which would otherwise run on an unchanged skin.
        bool edited = false;
        for (EditorSkinChecks::Json& control : skin.at("controls"))
            if (control.at("skin") == "SkinningDialogControlEditor")
                for (EditorSkinChecks::Json& part : control.at("subControls"))
                    if (part.at("name") == "controlInfoLabel")
                    {
                        // The dialog has two texts to insert, and "%d" would take the first of
                        // them for a number. The format must therefore not be used, and the texts
                        // appear joined by a space.
                        part["stringTable"][0]["strings"][0]["text"] = "Editing %d of %s";
                        edited = true;
                    }
        ASSERT_TRUE(edited);
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before anything loads it.
        std::ofstream(file) << skin.dump(1, '\t');
    }
};

TEST_F(ControlEditDialogOfAnOddInfoFormat, ShowsTheTextsAlone)
{
    RCPtr<LControlEditDlg> dialog = OpenForControl(Live("caption"));
    ASSERT_TRUE(dialog);
    // Name, class and run-time class in the usual order, without the word "Editing" that both the
    // normal and the odd format begin with.
    EXPECT_EQ(Narrow(PartAt<LLabel>(dialog, "controlInfoLabel")->GetText()), "caption Framework.Label  {VX::LLabel}");
}

// An application in English and German.
class ControlEditDialogsInTwoLanguages : public ControlEditDialogs
{
protected:
    void EditApplication(const std::filesystem::path& file) override { OfferGerman(file); }
};

// The language the string page shows is the page's own: the control's table, which the control
// is made from, keeps the application's language, and so does the control after an apply.
TEST_F(ControlEditDialogsInTwoLanguages, TheStringPagesLanguageIsNotTheControls)
{
    RCPtr<LControl> caption = Live("caption");
    ASSERT_EQ(Narrow(caption->GetText()), "Caption");
    RCPtr<LControlEditDlg> dialog = OpenForControl(caption);
    ASSERT_TRUE(dialog);
    RCPtr<LControlEditStringPropertyPanel> strings =
        PartAt<LControlEditStringPropertyPanel>(dialog, "tabControl/pageHolder/class/strings");
    ASSERT_TRUE(strings);
    RCPtr<LCheckedComboBox> languages = strings->GetPart<LCheckedComboBox>(u"checkedComboBoxLanguage");
    ASSERT_TRUE(languages && languages->GetListBox());
    const int32_t german = languages->GetListBox()->FindString(u"German", true);
    ASSERT_GE(german, 0);
    // Changes what the page shows and nothing else. The German text in the row proves that the
    // switch took effect, so the unchanged locale below is not just a selection that failed.
    languages->SetSelectedIndex(german);
    RCPtr<LMultiColumnListBox> rows = strings->GetPart<LMultiColumnListBox>(u"listBox2ColumnSortableStringTable");
    ASSERT_EQ(rows->GetRowCount(), 1);
    EXPECT_EQ(Narrow(rows->GetItemText(1, 0)), "Beschriftung") << "the page shows German";
    // The same value is expected in the stored table after the apply: the page's language must not
    // slip into either table.
    EXPECT_EQ(strings->GetEditedStringTable()->locale, 9);

    // Any apply will do; a move is used because its result, 50, shows that the whole working copy
    // was written to the stored definition.
    MoveX(dialog, 50);
    ASSERT_EQ(Stored(caption)->mLayout->mAxes[0].position.absOffset, 50);
    EXPECT_EQ(Stored(caption)->mStringTable->locale, 9);
    // Makes a second control from the stored description. The text of the live caption could be
    // right for another reason, such as a table it loaded earlier.
    RCPtr<LControl> madeAnew = app->CreateControl(u"mainControl", main->GetRootWindow());
    ASSERT_TRUE(madeAnew);
    EXPECT_EQ(Narrow(PartAt<LControl>(madeAnew, "caption")->GetText()), "Caption")
        << "a control made from the stored description shows the application's language";
    madeAnew->ReleaseInternalReferences();
}

// A part of the dialog taken out of a control skin of the editor's skin, or made a label there.
struct LackingPart
{
    const char* skin;
    const char* part;
    // True keeps the part under its name but gives it the wrong class: looking it up by name
    // succeeds and only the check of its type can fail. False removes the part, so the lookup
    // itself finds nothing.
    bool madeALabel;
};

// GoogleTest finds this by its name and the parameter's namespace, and uses it to describe a
// failing case; without it the parameter would be printed as raw bytes.
void PrintTo(const LackingPart& lacking, std::ostream* out)
{
    *out << lacking.skin << "/" << lacking.part << (lacking.madeALabel ? " made a label" : "");
}

// A copy of the editor's skin without one part of the dialog.
class ControlEditDialogLackingAPart : public ControlEditDialogs, public testing::WithParamInterface<LackingPart>
{
protected:
    void EditEditorSkin(const std::filesystem::path& file) override
    {
        EditorSkinChecks::Json skin = EditorSkinChecks::ReadEditorSkin(file.parent_path().parent_path().parent_path());
        const LackingPart& lacking = GetParam();
        if (!lacking.madeALabel)
            EditorSkinChecks::RemoveControlSkinPart(skin, "skin", lacking.skin, lacking.part);
        // True from the start for a removed part, as the helper has done the work and the loop
        // below changes nothing. For a part made a label it becomes true only when the part is
        // found.
        bool edited = !lacking.madeALabel;
        for (EditorSkinChecks::Json& control : skin.at("controls"))
            if (lacking.madeALabel && control.at("skin") == lacking.skin)
                for (EditorSkinChecks::Json& part : control.at("subControls"))
                    if (part.at("name") == lacking.part)
                    {
                        // The skin is changed along with the class, so that the part is a complete
                        // label and the dialog fails because of its type, not because the label
                        // cannot be made.
                        part["class"] = "Framework.Label";
                        part["skin"] = "SkinningLabel";
                        edited = true;
                    }
        ASSERT_TRUE(edited);
        std::ofstream(file) << skin.dump(1, '\t');
    }
};

TEST_P(ControlEditDialogLackingAPart, MakesNoDialog)
{
    // Tried directly first, then through both ways of opening, as each of them has to report the
    // failure with a null result.
    EXPECT_FALSE(CreateEditorControl(u"dialogControlEditor"));
    EXPECT_FALSE(LControlEditDlg::OpenForControl(Live("caption")));
    EXPECT_FALSE(LControlEditDlg::OpenForDescriptor(Stored(Live("caption")), Names({u"Main", u"mainControl"})));
    // No second root window may be left over from the failed attempts, and no half-made dialog may
    // stay in the list of open ones.
    EXPECT_FALSE(app->GetRootWindow(1));
    EXPECT_EQ(LControlEditDlg::GetOpenDialogs().GetCount(), 0u);
}

// The missing parts are spread over the dialog's own skin and the skins of its nested pages, so a
// gap deep inside must stop the dialog as surely as one at the top. The main menu appears twice,
// once removed and once with the wrong class.
INSTANTIATE_TEST_SUITE_P(Parts, ControlEditDialogLackingAPart,
                         testing::Values(LackingPart{"SkinningDialogControlEditor", "mainMenu", false},
                                         LackingPart{"SkinningDialogControlEditor", "mainMenu", true},
                                         LackingPart{"SkinningDialogControlEditor", "controlInfoLabel", false},
                                         LackingPart{"SkinningControlEditorPages", "layout", false},
                                         LackingPart{"SkinningControlEditorAppearance", "buttonIsVisible", false},
                                         LackingPart{"SkinningControlEditorLookSelection", "labelNumLooks", false},
                                         LackingPart{"SkinningControlEditorLookPages", "overrideLook", false}));
}
