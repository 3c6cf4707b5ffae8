// The application editor's skins panel and children panel made from the shipped editor skin,
// hosted by the test as the application editor hosts them (the factory's description, the
// running application's skin switch): rows, buttons, removal, adding and editing through the
// modal dialogs, and one report for each change.
#include "Platform/Gui/MessageBox.h"
#include "ZIZizuzorir/Application/FrameworkApp.h"
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/LookDescriptor.h"
#include "ZIZizuzorir/ControlBase/LookDescriptorBase.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinStorage.h"
#include "ZIZizuzorir/ControlBase/VisualPartDescriptor.h"
#include "ZIZizuzorir/Controls/AddEditControlDlg.h"
#include "ZIZizuzorir/Controls/AppChildrenPanel.h"
#include "ZIZizuzorir/Controls/AppSkinsPanel.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ChildSkin.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/MultiColumnListBox.h"
#include "ZIZizuzorir/ObjectBase/Exception.h"
#include "tests/ZIZizuzorir/Controls/AppEditorPanelFixture.h"
#include "tests/ZIZizuzorir/Controls/SharedChildSkin.h"
#include "tests/support/Gui/ModalDriver.h"

#include <filesystem>
#include <functional>

namespace AppEditorPanelTests
{
using namespace EditorTests;
using ScrollingTests::NotificationCounter;
using TestSupport::Gui::ModalDriver;

// Returns only when the panel's handler is done, a modal dialog included. Callers can check
// results on the next line, but must have started their driver before the click.
void Click(const RCPtr<LButton>& button)
{
    button->Distribute(LNotification::Create(u"NID_LEFT_CLICK", nullptr));
}

// Opens a dialog by the click and runs it by the steps `finish` queues after one that keeps a
// handle on it: the dialog's children once the click returned, none when the panel closed it
// and released its tree (each child holds its parent, so a tree left whole is never freed).
uint32_t DialogChildrenAfterItsRun(const RCPtr<LButton>& button, const std::function<void(ModalDriver&)>& finish)
{
    RCPtr<LDialog> held;
    ModalDriver driver;
    // Runs as the first step, while the dialog is open. It fails when the dialog has no children
    // then, so a count of 0 after the run means a released tree and not a dialog that was empty
    // from the start.
    driver.Then([&held](const RCPtr<LDialog>& dialog) {
        held = dialog;
        return held->GetChildren().GetCount() > 0;
    });
    finish(driver);
    // The click blocks until the dialog closes, so all steps are queued and the driver started
    // before it.
    driver.Start();
    Click(button);
    EXPECT_EQ(Lines(driver.Failures()), "");
    // Without a dialog the answer is 1, not 0: a click that opened nothing must not pass for a
    // released tree.
    return held ? held->GetChildren().GetCount() : 1;
}

// One row of the dialog release tests: `add` picks the panel's add button, otherwise its edit
// button is clicked, and `finish` queues the steps that close the dialog.
struct DialogRun
{
    const char* what;
    bool add;
    std::function<void(ModalDriver&)> finish;
};

// Hosts the skins panel with the test application as its skin switch. The panel gets its
// description only in Show, so a test first arranges skins and the current index, then calls Show,
// then acts. `reports` counts the panel's NID_VALUE_CHANGE notifications.
class SkinsPanel : public AppEditorPanels
{
protected:
    void SetUp() override
    {
        AppEditorPanels::SetUp();
        panel = Make<LAppSkinsPanel>(kSkinsPanelRecord);
        ASSERT_TRUE(panel);
        list = PartAt<LMultiColumnListBox>(panel, "multiColumnListBox");
        add = PartAt<LButton>(panel, "buttonAddSkin");
        edit = PartAt<LButton>(panel, "buttonEditSkin");
        remove = PartAt<LButton>(panel, "buttonRemoveSkin");
        load = PartAt<LButton>(panel, "buttonLoadSelectedSkin");
        ASSERT_TRUE(list && add && edit && remove && load);
        panel->SetSkinSwitch(app.Get());
        reports = NotificationCounter::Listen(panel, u"NID_VALUE_CHANGE");
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when an ASSERT ended SetUp early, so the counter may not
        // exist yet.
        if (reports)
            reports->UnregisterAll();
        AppEditorPanels::TearDown();
    }
    void Show() { panel->SetApplicationDescriptor(app->factory->GetApplicationDescriptor()); }
    // The order is edit, remove, load; the expected vectors in the tests rely on it.
    std::vector<bool> Enabled() { return {edit->IsEnabled(false), remove->IsEnabled(false), load->IsEnabled(false)}; }
    // The list shows skins in the order of the description, so this row is also the index of the
    // editor's skin there.
    int32_t EditorSkinRow() { return list->FindString(StringW(u"Framework.Skinning"), 0, true); }

    RCPtr<LAppSkinsPanel> panel;
    RCPtr<LMultiColumnListBox> list;
    RCPtr<LButton> add, edit, remove, load;
    RCPtr<NotificationCounter> reports;
};

TEST_F(SkinsPanel, ListsEverySkinWithItsSuffixesTheCurrentOneSelected)
{
    // The description starts with three skins, so this one lands at index 3, the last row.
    AppendSkin(u"Night", {u"s1", u"s2"});
    Show();
    ASSERT_EQ(int32_t(SkinCount()), list->GetRowCount());
    // Row n must show skin n, because the tests, and RemoveSkinAt, use one number for both.
    for (int32_t row = 0; row < list->GetRowCount(); ++row)
        EXPECT_TRUE(list->GetItemText(0, row) == Description().GetSkins().GetAt(uint32_t(row))->Get()->ToString());
    const int32_t night = list->GetRowCount() - 1;
    // The second column puts a dot before each suffix, so s1 and s2 give ".s1.s2" and a skin
    // without suffixes gives an empty text. The full name joins them in another way, as in
    // "Editor--a_b".
    EXPECT_EQ(std::string(".s1.s2"), list->GetItemText(1, night).ToNarrow().GetString());
    EXPECT_EQ(std::string(""), list->GetItemText(1, 0).ToNarrow().GetString());
    // SetUp cleared the factory's index, and the panel starts on row 0.
    EXPECT_EQ(0, panel->GetSelectedIndex());
    // The current skin can be neither edited nor removed.
    EXPECT_EQ((std::vector<bool>{false, false, true}), Enabled());
    list->SetSelection(night, -1, true);
    EXPECT_EQ((std::vector<bool>{true, true, true}), Enabled());
    EXPECT_TRUE(panel->GetSelectedSkinName() == AppSkinName(StringW(u"Night"), [] {
                    StringArrayT s;
                    s.AddString(StringW(u"s1"));
                    s.AddString(StringW(u"s2"));
                    return s;
                }()));
    // The editor's own skin can be neither edited, removed nor loaded.
    list->SetSelection(EditorSkinRow(), -1, true);
    EXPECT_EQ((std::vector<bool>{false, false, false}), Enabled());
    EXPECT_TRUE(add->IsEnabled(false));
    // Filling the list and moving the selection are not changes to the description, so nothing may
    // be reported.
    EXPECT_EQ(0, reports->count);
}

// Removing a skin shifts those after it, so the stored index has to follow the skin it meant. With
// skin 1 current, removing row 0 makes it skin 0, and that 0 is saved too. With skin 0 current,
// removing row 3 leaves the index right, so nothing is saved, and the selection goes to row 2, now
// the last. The current skin and rows outside 0 to 3 are refused with E_FAIL.
TEST_F(SkinsPanel, RemovingKeepsTheCurrentSkinCurrent)
{
    struct Case
    {
        const char* what;
        int32_t current;
        int32_t row;
        HRESULT result;
        int32_t currentAfter;
        int32_t savedAfter; // -100: not written
        int32_t selectedAfter;
    };
    // The shipped description's two skins, the editor's and "Night" after them.
    const Case cases[] = {
        {"before the current", 1, 0, 0, 0, 0, 0},      {"after the current", 0, 3, 0, 0, -100, 2},
        {"the current one", 1, 1, E_FAIL, 1, -100, 1}, {"past the end", 0, 4, E_FAIL, 0, -100, 0},
        {"a negative row", 0, -1, E_FAIL, 0, -100, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Every case needs four skins: the loop cuts the list down to three and the append adds
        // the fourth, whether or not the case before removed one.
        while (SkinCount() > 3)
            Description().GetSkins().RemoveItems(3, 1);
        AppendSkin(u"Night", {});
        // Overwrites what an earlier case saved. Finding -100 again afterwards shows that the
        // removal wrote nothing.
        app->settings.SetInt(1, u"CurrentSkinIndex", -100);
        SetCurrent(c.current);
        Show();
        // Cleared after Show, so that only what the removal itself reports is counted.
        reports->count = 0;
        const uint32_t before = SkinCount();
        EXPECT_EQ(c.result, panel->RemoveSkinAt(c.row));
        EXPECT_EQ(c.result == 0 ? before - 1 : before, SkinCount());
        EXPECT_EQ(int32_t(SkinCount()), list->GetRowCount());
        EXPECT_EQ(c.currentAfter, StoredCurrent());
        EXPECT_EQ(c.savedAfter, SavedSkinIndex());
        EXPECT_EQ(c.selectedAfter, panel->GetSelectedIndex());
        // A removal that also moves the current index still sends a single report, and a refused
        // one sends none.
        EXPECT_EQ(c.result == 0 ? 1 : 0, reports->count);
    }
}

TEST_F(SkinsPanel, TheOnlySkinCannotBeRemoved)
{
    while (SkinCount() > 1)
        Description().GetSkins().RemoveItems(SkinCount() - 1, 1);
    // With -1 no row is the current skin, so the refusal can only come from this being the last
    // skin left, not from the rule that protects the current one.
    SetCurrent(-1);
    Show();
    EXPECT_EQ(E_FAIL, panel->RemoveSkinAt(0));
    EXPECT_EQ(1u, SkinCount());
}

// The question names the skin in full, name and suffixes joined by "--", so that skins which
// differ only in their suffixes can be told apart. Only IDYES removes.
TEST_F(SkinsPanel, RemoveAsksByTheFullNameAndNoChangesNothing)
{
    AppendSkin(u"Night", {u"Dark"});
    Show();
    list->SetSelection(int32_t(SkinCount()) - 1, -1, true);
    {
        // Each answer has a scope of its own, because the hook must be given back before the next
        // object takes it.
        MessageBoxAnswers no(IDNO);
        Click(remove);
        ASSERT_EQ(1u, no.asked.size());
        EXPECT_EQ(std::string("Are you sure you want to remove Skin: Night--Dark"), no.asked[0].first);
        EXPECT_EQ(std::string("Remove Skin"), no.asked[0].second);
    }
    // Three skins from the description and "Night": the refused question left them all.
    EXPECT_EQ(4u, SkinCount());
    EXPECT_EQ(0, reports->count);
    {
        MessageBoxAnswers yes(IDYES);
        Click(remove);
    }
    EXPECT_EQ(3u, SkinCount());
    EXPECT_EQ(1, reports->count);
}

// A switch whose application refuses every skin.
class RefusingSkinSwitch : public IAppSkinSwitch
{
public:
    // The failing result must stop the panel before it moves the mark, saves an index or reports.
    HRESULT SetSkin(int32_t) override { return E_INVALIDARG; }
    void SaveSkinIndex(int32_t) override {}
};

// Loading has to change the factory's index, the saved index and the mark in the list together, or
// none of them. Going from skin 0 to row 1 gives 1 in both records, the mark on row 1 and one
// report. In the three failing cases the index stays 0, the setting stays -100 and the mark stays
// on row 0.
TEST_F(SkinsPanel, LoadSwitchesTheApplicationAndMovesTheMarkOnce)
{
    RefusingSkinSwitch refusing;
    struct Case
    {
        const char* what;
        IAppSkinSwitch* skinSwitch;
        // Takes the skin of the selected row out of the description before the click, while the
        // list still shows its row.
        bool skinLeftTheDescription;
        int32_t currentAfter;
        int32_t savedAfter; // -100: not written
        std::vector<bool> marked;
        int reports;
        std::vector<bool> enabled;
    };
    // Row 1 is loaded; the skin of row 0 is current before. Without a switch, the mark stays on
    // the skin the application is drawn with.
    const Case cases[] = {
        {"switched", app.Get(), false, 1, 1, {false, true, false}, 1, {false, false, true}},
        {"the application refuses", &refusing, false, 0, -100, {true, false, false}, 0, {true, true, true}},
        {"no switch", nullptr, false, 0, -100, {true, false, false}, 0, {true, true, true}},
        {"the row's skin left the description", app.Get(), true, 0, -100, {true, false, false}, 0, {true, true, true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        app->settings.SetInt(1, u"CurrentSkinIndex", -100);
        SetCurrent(0);
        Show();
        reports->count = 0;
        panel->SetSkinSwitch(c.skinSwitch);
        list->SetSelection(1, -1, true);
        RCPtr<LAppSkin> left;
        // `left` keeps the removed skin alive, so that the same object can be put back after the
        // click.
        if (c.skinLeftTheDescription)
            Description().GetSkins().RemoveItem(1, left);
        Click(load);
        // Back at index 1, the rows and the description agree again before the checks read them.
        if (left)
            Description().GetSkins().InsertAt(1, left);
        EXPECT_EQ(c.currentAfter, StoredCurrent());
        EXPECT_EQ(c.savedAfter, SavedSkinIndex());
        std::vector<bool> marked;
        // The mark is the alternate look of the item in the first column; each expected vector has
        // it on exactly one row.
        for (int32_t row = 0; row < list->GetRowCount(); ++row)
            marked.push_back(list->GetColumn(0)->GetItemAltLook(row));
        EXPECT_EQ(c.marked, marked);
        EXPECT_EQ(c.reports, reports->count);
        // Row 1 stays selected in every case. Once loaded it is the current skin, so edit and
        // remove go off. After a failure it is neither the current skin nor the editor's own, so
        // all three stay on.
        EXPECT_EQ(c.enabled, Enabled());
    }
}

TEST_F(SkinsPanel, AddCopiesTheSelectedSkinUnderANewNameThatIsNotInUse)
{
    Show();
    // The editor's own skin cannot be edited, removed or loaded, yet it may serve as the source of
    // a copy.
    list->SetSelection(EditorSkinRow(), -1, true);
    const uint32_t before = SkinCount();
    {
        // A name and suffixes in use: the dialog refuses OK, and the panel stores nothing.
        ModalDriver driver;
        // The refused OK leaves the dialog open, so EndWith(0) is needed to close it as cancelled;
        // otherwise the click would not return.
        driver.SetText("textBoxSkinName", "standard").SetText("textBoxSkinSuffixes", "").Click("buttonOK").EndWith(0);
        driver.Start();
        Click(add);
        EXPECT_EQ(Lines(driver.Failures()), "");
        EXPECT_EQ(before, SkinCount());
        EXPECT_EQ(0, reports->count);
    }
    // Taken before the click, so the comparison below does not depend on which row is selected
    // after the add.
    RCPtr<LAppSkin> source = panel->GetSelectedSkin();
    ModalDriver driver;
    // The dot separates suffixes in the text box: "a.b" becomes a and b, and the full name becomes
    // "Editor--a_b".
    driver.SetText("textBoxSkinName", "Editor").SetText("textBoxSkinSuffixes", "a.b").Click("buttonOK");
    driver.Start();
    Click(add);
    EXPECT_EQ(Lines(driver.Failures()), "");
    ASSERT_EQ(before + 1, SkinCount());
    // New skins go to the end, so the old count is the index of the added one.
    const LAppSkin& added = *Description().GetSkins().GetAt(before)->Get();
    EXPECT_EQ(std::string("Editor--a_b"), added.GetName().GetFullName().ToNarrow().GetString());
    EXPECT_EQ(source->GetControlDescriptors().GetCount(), added.GetControlDescriptors().GetCount());
    ASSERT_GT(added.GetControlDescriptors().GetCount(), 0u);
    // The copy must own its children. If both skins held the same descriptors, an edit in one
    // would show in the other, and giving them the new skin's name would change the source.
    EXPECT_NE(source->GetControlDescriptors().GetAt(0)->Get(), added.GetControlDescriptors().GetAt(0)->Get());
    // The copies are keyed under the new skin's name, the source's children under its own.
    const std::string sourceName = Narrow(source->GetName().GetFullName());
    for (uint32_t i = 0; i < added.GetControlDescriptors().GetCount(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string("Editor--a_b"), Narrow(added.GetControlDescriptors().GetAt(i)->Get()->GetSkinName()));
        EXPECT_EQ(sourceName, Narrow(source->GetControlDescriptors().GetAt(i)->Get()->GetSkinName()));
    }
    // One report covers the skin and all its copied children.
    EXPECT_EQ(1, reports->count);
}

// Add copies the selected skin, so without a selected row it has no source. The cases reach that
// state in three ways, and in each the click must open no dialog, add nothing and report nothing.
TEST_F(SkinsPanel, AddWithoutASelectedSkinDoesNothing)
{
    RCPtr<LApplicationDescriptor> empty;
    LApplicationDescriptor::Create(empty, StringW(u"Empty"), {});
    struct Case
    {
        const char* what;
        // Leaves the panel without a selected row.
        std::function<void()> arrange;
        // The description the panel shows in this case, whose skins are counted before and after;
        // in the first case it is the empty one and not the factory's.
        LApplicationDescriptor* description;
    };
    const Case cases[] = {
        // A description without skins leaves no row to select.
        {"no skins", [&] { panel->SetApplicationDescriptor(empty); }, empty.Get()},
        {"selection cleared",
         [&] {
             // Show selects a row, so the clearing has to come after it. Each column is cleared,
             // since a selection left in one of them could still count as a selected row.
             Show();
             for (int32_t column = 0; column < list->GetColumnCount(); ++column)
                 list->GetColumn(column)->ClearSelection();
         },
         &Description()},
        {"current index outside the list",
         [&] {
             // With three skins the index is 8, for which the list has no row, so Show ends
             // without a selection.
             SetCurrent(int32_t(SkinCount()) + 5);
             Show();
         },
         &Description()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.arrange();
        // Reset after the arrangement, so that only the click can raise the count.
        reports->count = 0;
        const uint32_t before = c.description->GetSkins().GetCount();
        // Were a dialog shown, it would be accepted, and the add would show.
        ModalDriver driver;
        driver.SetText("textBoxSkinName", "Unused").SetText("textBoxSkinSuffixes", "").Click("buttonOK");
        driver.Start();
        Click(add);
        // No step ran, so no dialog opened: a stricter check than the unchanged count, which a
        // cancelled dialog would pass as well.
        EXPECT_EQ(0u, driver.StepsRun());
        EXPECT_EQ(before, c.description->GetSkins().GetCount());
        EXPECT_EQ(0, reports->count);
        EXPECT_FALSE(panel->GetSelectedSkin());
        EXPECT_TRUE(panel->GetSelectedSkinName().mName.IsEmpty());
    }
}

// The dialog must be released after an accepted add, a cancelled add and an accepted edit alike,
// as each path leaves the handler in its own way.
TEST_F(SkinsPanel, TheSkinDialogIsReleasedAfterItsRunOnEveryPath)
{
    AppendSkin(u"Night", {});
    const DialogRun runs[] = {
        {"add", true,
         [](ModalDriver& d) {
             d.SetText("textBoxSkinName", "Copy").SetText("textBoxSkinSuffixes", "").Click("buttonOK");
         }},
        {"add cancelled", true, [](ModalDriver& d) { d.EndWith(0); }},
        {"edit", false,
         [](ModalDriver& d) {
             d.SetText("textBoxSkinName", "Day").SetText("textBoxSkinSuffixes", "").Click("buttonOK");
         }},
    };
    for (const DialogRun& run : runs)
    {
        SCOPED_TRACE(run.what);
        Show();
        // Row 3 is "Night", which is neither current nor the editor's, so edit is enabled. The
        // first run appends its copy at row 4, so row 3 is still "Night" when the edit run comes.
        list->SetSelection(3, -1, true);
        EXPECT_EQ(0u, DialogChildrenAfterItsRun(run.add ? add : edit, run.finish));
    }
}

// Children carry the name of the skin they belong to. Renaming "Night" to "Day" with suffix x must
// therefore give them "Day--x" as well, or they would stay filed under a skin name that is gone.
TEST_F(SkinsPanel, AnEditThatRenamesASkinReKeysItsChildren)
{
    AppendSkin(u"Night", {});
    Show();
    list->SetSelection(3, -1, true);
    ModalDriver driver;
    driver.SetText("textBoxSkinName", "Day").SetText("textBoxSkinSuffixes", "x").Click("buttonOK");
    driver.Start();
    Click(edit);
    EXPECT_EQ(Lines(driver.Failures()), "");
    // Read at the same index 3, so the edit must change the skin where it stands and not append a
    // renamed one.
    const LAppSkin& skin = *Description().GetSkins().GetAt(3)->Get();
    EXPECT_EQ(std::string("Day--x"), skin.GetName().GetFullName().ToNarrow().GetString());
    ASSERT_GT(skin.GetControlDescriptors().GetCount(), 0u);
    EXPECT_EQ(std::string("Day--x"),
              skin.GetControlDescriptors().GetAt(0)->Get()->GetSkinName().ToNarrow().GetString());
    // The new name and the new keys of the children count as one change.
    EXPECT_EQ(1, reports->count);
}

// Hosts the children panel on a skin "Night" made without children, so each test knows the whole
// list. Tests put children straight into that skin and then call SetAppSkin to have the panel list
// them.
class ChildrenPanel : public AppEditorPanels
{
protected:
    void SetUp() override
    {
        AppEditorPanels::SetUp();
        panel = Make<LAppChildrenPanel>(kChildrenPanelRecord);
        ASSERT_TRUE(panel);
        list = PartAt<LMultiColumnListBox>(panel, "multiColumnListBox");
        add = PartAt<LButton>(panel, "buttonAddChild");
        edit = PartAt<LButton>(panel, "buttonEditChild");
        remove = PartAt<LButton>(panel, "buttonRemoveChild");
        ASSERT_TRUE(list && add && edit && remove);
        reports = NotificationCounter::Listen(panel, u"NID_VALUE_CHANGE");
        RCPtr<LAppSkin> empty;
        LAppSkin::Create(empty, AppSkinName(StringW(u"Night"), StringArrayT()), nullptr, nullptr, {});
        skin = empty;
        // The description and the fixture hold the same object, so what the panel changes in the
        // skin can be read through `skin`.
        Description().GetSkins().Add(skin);
    }
    void TearDown() override
    {
        if (reports)
            reports->UnregisterAll();
        AppEditorPanels::TearDown();
    }
    void AddChild(const char16_t* className, const char16_t* name)
    {
        // Changes only the skin and does not tell the panel; a later SetAppSkin call fills the
        // list.
        AppEditorPanels::AddChild(*skin, className, name);
    }
    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        // Joins class and name with a space, so one comparison checks the order and both columns.
        for (int32_t row = 0; row < list->GetRowCount(); ++row)
            rows.push_back(list->GetItemText(0, row).ToNarrow().GetString() + std::string(" ") +
                           list->GetItemText(1, row).ToNarrow().GetString());
        return rows;
    }

    RCPtr<LAppChildrenPanel> panel;
    RCPtr<LMultiColumnListBox> list;
    RCPtr<LButton> add, edit, remove;
    RCPtr<NotificationCounter> reports;
    RCPtr<LAppSkin> skin;
};

TEST_F(ChildrenPanel, ListsTheChildrenEditAndRemoveOnlyWithARow)
{
    // A null skin is an argument error, while a skin without children is valid and gives an empty
    // list in which only add is enabled.
    EXPECT_EQ(E_INVALIDARG, panel->SetAppSkin(nullptr));
    EXPECT_EQ(0, panel->SetAppSkin(skin));
    EXPECT_EQ(0, list->GetRowCount());
    EXPECT_FALSE(edit->IsEnabled(false));
    EXPECT_FALSE(remove->IsEnabled(false));
    EXPECT_TRUE(add->IsEnabled(false));
    AddChild(u"Framework.Panel", u"first");
    AddChild(u"Framework.Button", u"second");
    // Passing the same skin again reads its children anew. The list was empty before, so there is
    // no selection to keep and row 0 is taken.
    panel->SetAppSkin(skin);
    EXPECT_EQ((std::vector<std::string>{"Framework.Panel first", "Framework.Button second"}), Rows());
    EXPECT_EQ(0, list->GetSelectedRow());
    EXPECT_TRUE(edit->IsEnabled(false));
    EXPECT_TRUE(remove->IsEnabled(false));
    EXPECT_EQ(0, reports->count);
}

// SetAppSkin also serves as a refresh, so the user's row must survive it when the skin is the
// same. For another skin the old row number means nothing, and the selection starts at 0.
TEST_F(ChildrenPanel, AnotherSkinStartsAtItsFirstChildTheSameOneKeepsTheSelection)
{
    AddChild(u"Framework.Panel", u"first");
    AddChild(u"Framework.Panel", u"second");
    // The clone has the same names and children, so only the identity of the object tells the two
    // apart. A panel that compared names would wrongly keep row 1.
    RCPtr<LAppSkin> other = LAppSkin::Clone(skin);
    struct Case
    {
        const char* what;
        RCPtr<LAppSkin> next;
        int32_t selected;
    };
    for (const Case& c : {Case{"the same skin again", skin, 1}, Case{"another skin", other, 0}})
    {
        SCOPED_TRACE(c.what);
        // Returns to the first skin with row 1 selected, so both cases start from the same place.
        panel->SetAppSkin(skin);
        list->SetSelection(1, -1, true);
        panel->SetAppSkin(c.next);
        EXPECT_EQ(c.selected, list->GetSelectedRow());
    }
}

// The child is looked up by its name, and the last one of that name goes. With the panel "twin"
// selected in row 0, yes removes the label "twin" from row 2 and leaves the selected row in place.
TEST_F(ChildrenPanel, RemoveAsksAndTakesTheLastChildOfTheName)
{
    struct Case
    {
        int answer;
        std::vector<std::string> rows;
        int reports;
    };
    for (const Case& c : {Case{IDNO, {"Framework.Panel twin", "Framework.Button other", "Framework.Label twin"}, 0},
                          Case{IDYES, {"Framework.Panel twin", "Framework.Button other"}, 1}})
    {
        // Both cases need the same three children, so whatever the case before left is dropped
        // first.
        while (skin->GetControlDescriptors().GetCount() > 0)
            skin->GetControlDescriptors().RemoveItems(0, 1);
        AddChild(u"Framework.Panel", u"twin");
        AddChild(u"Framework.Button", u"other");
        AddChild(u"Framework.Label", u"twin");
        panel->SetAppSkin(skin);
        list->SetSelection(0, -1, true);
        reports->count = 0;
        MessageBoxAnswers answers(c.answer);
        Click(remove);
        ASSERT_EQ(1u, answers.asked.size());
        EXPECT_EQ(std::string("Are you sure you want to remove Control: twin"), answers.asked[0].first);
        EXPECT_EQ(std::string("Remove Control"), answers.asked[0].second);
        EXPECT_EQ(c.rows, Rows());
        EXPECT_EQ(c.reports, reports->count);
    }
}

TEST_F(ChildrenPanel, AChildMadeWithoutASkinGetsAPrivateSkinOfOneLook)
{
    // With an empty skin name the child gets a skin of its own, named by class and child name with
    // a colon between them: "Framework.Panel:meter".
    RCPtr<LSkinDescriptor> own = MakeChildSkin(StringW(u"Framework.Panel"), StringW(u"meter"), StringW());
    ASSERT_TRUE(own);
    EXPECT_EQ(std::string("Framework.Panel:meter"), own->GetSkinIdentifier()->GetSkinName().ToNarrow().GetString());
    EXPECT_EQ(std::string("Framework.Panel"), own->GetSkinIdentifier()->GetClassName().ToNarrow().GetString());
    EXPECT_EQ(1u, own->GetLookDescriptors()->GetCount());
    // A chosen skin that is not registered gives none.
    EXPECT_FALSE(MakeChildSkin(StringW(u"Framework.Panel"), StringW(u"meter"), StringW(u"NoSuchSkin")));
}

// The skin a new child gets, with the editor's skin loaded: its looks and control skins are
// registered.
TEST_F(ChildrenPanel, AChildsSkinIsPrivateOrACopyOfTheChosenRegisteredOne)
{
    StringArrayT lookNames;
    LLookDescriptorBase::GetNames(lookNames, false);
    // With a single look registered, the later check that the first one was taken could not tell
    // it from any other choice.
    ASSERT_GT(lookNames.GetCount(), 1u);
    // Kept for comparison: the private skin must be based on this same look object.
    const RCPtr<LLookDescriptorBase> firstLook = LLookDescriptorBase::FindByName(*lookNames.GetAt(0), true);
    const RegisteredList<LSkinDescriptor>& registered = LSkinDescriptor::GetRegistered();
    ASSERT_GT(registered.GetCount(), 0u);
    const LSkinDescriptor* chosen = registered.GetAt(0);
    // Class and name are taken from the registered skin itself, so the test does not depend on
    // which skins the editor's skin files define.
    const StringW chosenClass = chosen->GetSkinIdentifier()->GetClassName();
    const StringW chosenName = chosen->GetSkinIdentifier()->GetSkinName();
    struct Case
    {
        const char* what;
        StringW className;
        StringW skinName;
        // Empty: no skin.
        std::string expectedName;
        // The result must be another object than the chosen skin, since editing the child's skin
        // must not alter the registered one. Where nothing is chosen this is null.
        const LSkinDescriptor* notThisObject;
    };
    const Case cases[] = {
        {"no skin chosen", StringW(u"Framework.Panel"), StringW(), "Framework.Panel:meter", nullptr},
        {"a registered skin chosen", chosenClass, chosenName, Narrow(chosenName), chosen},
        {"an unknown skin chosen", StringW(u"Framework.Panel"), StringW(u"NoSuchSkin"), "", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RCPtr<LSkinDescriptor> made = MakeChildSkin(c.className, StringW(u"meter"), c.skinName);
        if (c.expectedName.empty())
        {
            EXPECT_FALSE(made);
            // Nothing was made, so the checks below have no object to read.
            continue;
        }
        ASSERT_TRUE(made);
        EXPECT_EQ(c.expectedName, Narrow(made->GetSkinIdentifier()->GetSkinName()));
        // Holds for a copy too: it keeps the class of the skin it was made from.
        EXPECT_TRUE(made->GetSkinIdentifier()->GetClassName() == c.className);
        EXPECT_NE(c.notThisObject, made.Get());
        if (c.skinName.IsEmpty())
        {
            // One look: the first registered named look by name.
            ASSERT_EQ(1u, made->GetLookDescriptors()->GetCount());
            EXPECT_EQ(firstLook.Get(), made->GetLookDescriptors()->GetAt(0)->Get()->mBase.Get());
        }
    }
}

// Before any skin is read no look is registered: the private skin gets no look rather than one
// of a name that does not exist.
TEST(ChildSkinWithoutLooks, APrivateSkinHasAnEmptyLookListWhenNoLookIsRegistered)
{
    StringArrayT lookNames;
    LLookDescriptorBase::GetNames(lookNames, false);
    // Looks are registered for the whole process, so a test that left one behind would make this
    // one meaningless; the ASSERT stops it here.
    ASSERT_EQ(0u, lookNames.GetCount()) << "a look is registered before the test";
    RCPtr<LSkinDescriptor> made = MakeChildSkin(StringW(u"Framework.Panel"), StringW(u"meter"), StringW());
    ASSERT_TRUE(made);
    ASSERT_TRUE(made->GetLookDescriptors());
    EXPECT_EQ(0u, made->GetLookDescriptors()->GetCount());
}

// A skin storage that lists one look, "Stored", not read yet: it registers the look when asked
// for it, as the skin source folder's storage reads a look file when first asked for it.
class OneStoredLook : public ISkinStorage
{
public:
    // Installs itself as the storage for as long as it lives and takes itself out again in the
    // destructor, so a test only has to keep the object in scope.
    OneStoredLook() { SetSkinStorage(this); }
    ~OneStoredLook() override { SetSkinStorage(nullptr); }

    RCPtr<LVisualPartDescriptor> GetVisualPartDescriptor(const StringW&) override { return nullptr; }
    RCPtr<LNonClientList> GetNonClientList(const StringW&) override { return nullptr; }
    // Registers the look only when asked by its name, which lets a test see whether the lookup
    // reached the storage. Any other name gives null.
    RCPtr<LLookDescriptorBase> GetLookDescriptor(const StringW& name) override
    {
        if (name != StringW(u"Stored"))
            return nullptr;
        LDockedPart::Offsets fill;
        fill.mFlags = 15;
        // The look's part is made from a solid colour in code, so no image or skin file is needed.
        RCPtr<LVisualPartDescriptor> part = LVisualPartDescriptor::FindOrCreateColorPart(
            LColorizer::FindOrCreate({0.2f, 0.4f, 0.6f, 1}, LColorizer::Solid, {}, 0, 0, 0, 0), {4, 4}, 0, 1, {});
        // Kept in the member for two uses: non-null shows that the storage was asked, and the
        // pointer is what the new skin's look must be based on.
        stored = LLookDescriptorBase::RegisterNamed(name, LDockedPart::FindOrCreate(part, fill), nullptr, nullptr);
        return stored;
    }
    void GetVisualPartNames(StringArrayT&) override {}
    void GetNonClientListNames(StringArrayT&) override {}
    void GetLookNames(StringArrayT& names) override { names.AddString(StringW(u"Stored")); }

    RCPtr<LLookDescriptorBase> stored;
};

// The first look name listed may be one the storage holds but has not given yet: the private
// skin gets that look rather than none.
TEST(ChildSkinWithoutLooks, APrivateSkinTakesAListedLookTheStorageHasNotGivenYet)
{
    OneStoredLook storage;
    // Passing false must not reach the storage. If it did, this check would itself register the
    // look and spoil the case.
    ASSERT_FALSE(LLookDescriptorBase::FindByName(StringW(u"Stored"), false)) << "the look is read before the test";
    RCPtr<LSkinDescriptor> made = MakeChildSkin(StringW(u"Framework.Panel"), StringW(u"meter"), StringW());
    ASSERT_TRUE(made);
    // Set only by GetLookDescriptor, so this proves that making the skin asked the storage for the
    // listed name.
    ASSERT_TRUE(storage.stored);
    ASSERT_EQ(1u, made->GetLookDescriptors()->GetCount());
    EXPECT_EQ(storage.stored.Get(), made->GetLookDescriptors()->GetAt(0)->Get()->mBase.Get());
}

// Only the name is typed; the class stays as the dialog offers it. The new child has to take the
// name of the skin it is added to and a layout, as both are set by the panel's side of the work
// and not by the user here.
TEST_F(ChildrenPanel, AddAppendsAChildWithADefaultLayout)
{
    panel->SetAppSkin(skin);
    ModalDriver driver;
    driver.SetText("textBoxControlName", "meter").Click("buttonOK");
    driver.Start();
    Click(add);
    EXPECT_EQ(Lines(driver.Failures()), "");
    ASSERT_EQ(1u, skin->GetControlDescriptors().GetCount());
    const LControlDescriptor& child = *skin->GetControlDescriptors().GetAt(0)->Get();
    EXPECT_EQ(std::string("meter"), child.GetControlName().ToNarrow().GetString());
    EXPECT_EQ(std::string("Night"), child.GetSkinName().ToNarrow().GetString());
    EXPECT_TRUE(child.mLayout);
    EXPECT_EQ(1, reports->count);
}

// Children are drawn in list order, so an edit that removed the child and appended it again would
// change what covers what. The descriptor must stay the same object at index 1.
TEST_F(ChildrenPanel, AnEditedChildIsChangedInPlaceAndReportedOnce)
{
    AddChild(u"Framework.Panel", u"first");
    AddChild(u"Framework.Panel", u"second");
    AddChild(u"Framework.Panel", u"third");
    panel->SetAppSkin(skin);
    // The address is compared after the edit, and the name is then read through it, which shows
    // that this very object was changed.
    const LControlDescriptor* edited = skin->GetControlDescriptors().GetAt(1)->Get();
    list->SetSelection(1, -1, true);
    ModalDriver driver;
    driver.SetText("textBoxControlName", "renamed").Click("buttonOK");
    driver.Start();
    Click(edit);
    EXPECT_EQ(Lines(driver.Failures()), "");
    ASSERT_EQ(3u, skin->GetControlDescriptors().GetCount());
    // The same child at the same place: the draw order stays.
    EXPECT_EQ(edited, skin->GetControlDescriptors().GetAt(1)->Get());
    EXPECT_EQ(std::string("renamed"), edited->GetControlName().ToNarrow().GetString());
    EXPECT_EQ(1, reports->count);
    // The list shows the new name, yet the selection stays on the edited row.
    EXPECT_EQ(1, list->GetSelectedRow());
}

// A button's skin, owned by it, is shared with another descriptor of that button (as a copy of
// the description holds it); the button becomes a label with the label skin of that name.
TEST_F(ChildrenPanel, AChildsNewClassLeavesTheSkinItSharedAsItWas)
{
    AddChild(u"Framework.Button", u"buttonA");
    // Built from the child before the edit. It also supplies the dialog's answers and the check
    // afterwards, so it must outlive the click.
    const SharedChildSkin shared(*skin->GetControlDescriptors().GetAt(0));
    panel->SetAppSkin(skin);
    list->SetSelection(0, -1, true);
    ModalDriver driver;
    shared.Answer(driver);
    Click(edit);
    EXPECT_EQ(Lines(driver.Failures()), "");
    shared.ExpectLeftShared();
    EXPECT_EQ(1, reports->count);
}

// The skin chosen in the dialog is gone by the time it closes: no skin can be made, and the
// child keeps its class, name and skin.
TEST_F(ChildrenPanel, AnEditForWhichNoSkinCanBeMadeChangesNothing)
{
    AddChild(u"Framework.Panel", u"first");
    // Holds the child and its skin on their own, so the checks compare the very objects from
    // before the edit.
    const RCPtr<LControlDescriptor> child = *skin->GetControlDescriptors().GetAt(0);
    const RCPtr<LSkinDescriptor> childSkin = child->GetSkinDescriptor();
    // This handle is the last holder of the skin, so the skin stays registered only until the
    // handle is cleared.
    RCPtr<LSkinDescriptor> fleeting =
        LSkinDescriptor::Create(StringW(u"Fleeting"), StringW(u"Framework.Label"), StringW(), StringW(), StringW());
    panel->SetAppSkin(skin);
    list->SetSelection(0, -1, true);
    ModalDriver driver;
    driver
        .Then([&fleeting](const RCPtr<LDialog>& shown) {
            // A dialog of another type gives null, which makes the step fail instead of crashing.
            auto* dialog = dynamic_cast<LAddEditControlDlg*>(shown.Get());
            // The class is set first, because the skin chosen next is one for Framework.Label.
            // Both must succeed while the skin is still registered, or the test would not reach
            // the case it is about.
            const bool chosen = dialog &&
                                dialog->SetControl(StringW(u"Framework.Label"), StringW(u"renamed")) == S_OK &&
                                dialog->SetSkinName(StringW(u"Fleeting")) == S_OK;
            // Its last holder lets go: the skin leaves the registry.
            fleeting = nullptr;
            return chosen;
        })
        .EndWith(1)
        .Start();
    Click(edit);
    EXPECT_EQ(Lines(driver.Failures()), "");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Framework.Panel first"}));
    // The child must still hold the very same skin object, so the skin has to be made before
    // anything is written to the child.
    EXPECT_EQ(child->GetSkinDescriptor(), childSkin);
    EXPECT_EQ(std::string("Framework.Panel"), Narrow(childSkin->GetSkinIdentifier()->GetClassName()));
    EXPECT_EQ(0, reports->count);
}

// The child leaves the skin while its dialog runs (another editor took it away).
TEST_F(ChildrenPanel, AnEditOfAChildThatLeftDuringTheDialogChangesAndReportsNothing)
{
    AddChild(u"Framework.Panel", u"first");
    AddChild(u"Framework.Button", u"second");
    panel->SetAppSkin(skin);
    list->SetSelection(0, -1, true);
    ModalDriver driver;
    driver
        .Then([this](const RCPtr<LDialog>& shown) {
            auto* dialog = dynamic_cast<LAddEditControlDlg*>(shown.Get());
            RCPtr<LControlDescriptor> taken;
            // Takes away the child being edited while the dialog is open; the other child moves
            // from index 1 to index 0.
            skin->GetControlDescriptors().RemoveItem(0, taken);
            // The dialog is still answered with a valid change, so only the missing child can keep
            // the panel from applying it.
            return dialog && dialog->SetControl(StringW(u"Framework.Label"), StringW(u"renamed")) == S_OK;
        })
        .EndWith(1)
        .Start();
    Click(edit);
    EXPECT_EQ(Lines(driver.Failures()), "");
    ASSERT_EQ(1u, skin->GetControlDescriptors().GetCount());
    // An edit written back by row would now hit "second", which has taken index 0; its unchanged
    // name shows that the panel looked for the child itself.
    EXPECT_EQ("second", Narrow((*skin->GetControlDescriptors().GetAt(0))->GetControlName()));
    EXPECT_EQ(0, reports->count);
}

TEST_F(ChildrenPanel, TheChildDialogIsReleasedAfterItsRunOnEveryPath)
{
    // The add run appends "meter" after this child, so row 0 is still "first" when the edit run
    // selects it.
    AddChild(u"Framework.Panel", u"first");
    const DialogRun runs[] = {
        {"add", true, [](ModalDriver& d) { d.SetText("textBoxControlName", "meter").Click("buttonOK"); }},
        {"edit cancelled", false, [](ModalDriver& d) { d.EndWith(0); }},
    };
    for (const DialogRun& run : runs)
    {
        SCOPED_TRACE(run.what);
        panel->SetAppSkin(skin);
        // Edit is enabled only with a selected row, and without a dialog the helper would answer
        // 1.
        list->SetSelection(0, -1, true);
        EXPECT_EQ(0u, DialogChildrenAfterItsRun(run.add ? add : edit, run.finish));
    }
}

// The menu's commands act on the selected row, so a right click has to move the selection first.
// Row 0 is selected to begin with, and the click on row 1 must leave row 1 selected.
TEST_F(ChildrenPanel, ARightClickSelectsItsRowBeforeTheMenuShows)
{
    AddChild(u"Framework.Panel", u"first");
    AddChild(u"Framework.Panel", u"second");
    panel->SetAppSkin(skin);
    ASSERT_TRUE(panel->GetContextMenu());
    // An ASSERT, because the lines below read items 0 and 1.
    ASSERT_EQ(2u, panel->GetContextMenu()->GetItemCount());
    EXPECT_EQ(std::string("NID_MENU_GOTO_CHILD"),
              panel->GetContextMenu()->GetItem(0)->commandId.ToNarrow().GetString());
    EXPECT_EQ(std::string("NID_MENU_GOTO_CONTROL"),
              panel->GetContextMenu()->GetItem(1)->commandId.ToNarrow().GetString());
    // Sends the list's own notification with the clicked column and row, both 1 here, in place of
    // a real mouse click.
    list->Distribute(
        LNotification::Create(u"NID_ITEM_RIGHT_CLICK", RCPtr<LRefCountedObject>(LColumnRowPair::Create(1, 1).Get())));
    EXPECT_EQ(1, list->GetSelectedRow());
}

// Only the dialog's making is answered with the error box: an error raised later, here by a
// listener of the change, is not the dialog's and leaves the handler.
TEST_F(ChildrenPanel, AnErrorAfterTheDialogIsNotShownAsTheDialogsError)
{
    panel->SetAppSkin(skin);
    // The panel reports the added child while its click handler still runs, so this exception
    // passes through that handler.
    reports->onReceive = [](const RCPtr<LRefCountedObject>&) { VX_THROW_RUNTIME_ERROR("listener failed"); };
    // Nothing should be asked; the object is here to record an error box, if one came, and to
    // answer it so that the test does not hang.
    MessageBoxAnswers answers(IDOK);
    ModalDriver driver;
    driver.SetText("textBoxControlName", "meter").Click("buttonOK");
    driver.Start();
    // The exception has to reach the caller of the click, which would not happen if the handler
    // caught everything around the dialog and the report.
    EXPECT_THROW(Click(add), ExceptionBase);
    EXPECT_EQ(Lines(driver.Failures()), "");
    EXPECT_TRUE(answers.asked.empty());
    // Taken off again so that no later report throws.
    reports->onReceive = nullptr;
}

// An editor skin whose child control dialog is of a type nobody registered.
class ChildrenPanelWithUnknownDialog : public ChildrenPanel
{
protected:
    // Changes the fixture's editor skin file, so that the panel's attempt to make its dialog fails
    // on a class name without a registered type.
    void EditEditorSkin(const std::filesystem::path& file) override
    {
        UnregisterEditorSkinClass(file, "Framework.Skinning.DialogAddEditChildControl");
    }
};

// The failure to make the dialog is shown in one message box and goes no further: the click
// returns normally, the skin keeps its one child and no change is reported.
TEST_F(ChildrenPanelWithUnknownDialog, AddShowsTheErrorAndChangesNothing)
{
    AddChild(u"Framework.Panel", u"first");
    panel->SetAppSkin(skin);
    MessageBoxAnswers answers(IDOK);
    Click(add);
    ASSERT_EQ(1u, answers.asked.size());
    // Only a part of the text is compared, as the rest of the message is not fixed by this test;
    // on failure the whole text is printed.
    EXPECT_NE(answers.asked[0].first.find("Runtime Error"), std::string::npos) << answers.asked[0].first;
    EXPECT_EQ(1u, skin->GetControlDescriptors().GetCount());
    EXPECT_EQ(0, reports->count);
}
}
