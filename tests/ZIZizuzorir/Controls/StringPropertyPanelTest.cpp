// The skin editor's child, string-table and create-parameter panel made from the shipped editor
// skin in each of its modes: the mode its parts choose and its headers, the loaders' refusals, the
// child list with its orders, sort and removal, children added and edited through the child
// dialog, the fifteen languages and the application's language list, string entries and create
// parameters added through their dialogs, each run by the modal-dialog driver, and one report per
// change, none while loading.
#include "Platform/Gui/MessageBox.h"
#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/CreateParamTable.h"
#include "ZIZizuzorir/ControlBase/LookDescriptor.h"
#include "ZIZizuzorir/ControlBase/LookDescriptorBase.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"
#include "ZIZizuzorir/Controls/AddEditControlDlg.h"
#include "ZIZizuzorir/Controls/AddEditCreateParamEntryDlg.h"
#include "ZIZizuzorir/Controls/AddEditStringTableEntryDlg.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/CheckedComboBox.h"
#include "ZIZizuzorir/Controls/CheckedListBox.h"
#include "ZIZizuzorir/Controls/ChildSkin.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/Label.h"
#include "ZIZizuzorir/Controls/ControlEditStringPropertyPanel.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/ListBoxItem.h"
#include "ZIZizuzorir/Controls/MultiColumnListBox.h"
#include "ZIZizuzorir/Controls/NumericUpDown.h"
#include "ZIZizuzorir/Controls/PopupMenu.h"
#include "ZIZizuzorir/ObjectBase/WrapperStringable.h"
#include "tests/ZIZizuzorir/Controls/EditorSkinChecks.h"
#include "tests/ZIZizuzorir/Controls/EditorSkinFixture.h"
#include "tests/ZIZizuzorir/Controls/StringPanelFixture.h"
#include "tests/ZIZizuzorir/Controls/SharedChildSkin.h"
#include "tests/support/Gui/ModalDriver.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// A namespace of its own: the test files of one program are compiled together.
namespace StringPanelTests
{
using namespace EditorTests;
using ScrollingTests::NotificationCounter;
using TestSupport::Gui::ModalDriver;
using Panel = LControlEditStringPropertyPanel;
using Texts = std::vector<std::string>;

// Narrows a wide string so that an expectation compares plain text and a failed one prints
// readable names instead of code units.
std::string Text(const StringW& text)
{
    return text.ToNarrow().GetString();
}

// Puts a line feed after each entry, so an empty list gives exactly "". The tests compare the
// driver's failures with "" through this: a dialog step that went wrong then shows its own message
// in the test output.
std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Answers every message box with `answer`, keeping what it was asked.
class MessageBoxAnswer
{
public:
    // The hook holds `this`, so the object must stay where it was built until its destructor has
    // run. The answer is copied into the hook and returned for each box shown in that time.
    explicit MessageBoxAnswer(int answer)
    {
        Platform::SetMessageBoxHook([this, answer](const Platform::MessageBoxRequest& request) {
            // Text, caption and type are joined into one string, such as "Are you sure you want to
            // remove String ID: ONLY | Remove String Table Entry | 4", so one comparison covers
            // the whole request.
            asked.push_back(Text(StringW(request.Text.c_str())) + " | " + Text(StringW(request.Caption.c_str())) +
                            " | " + std::to_string(request.Type));
            return answer;
        });
    }
    // Clears the hook and does not put an earlier one back. Two of these must not overlap: the end
    // of the first would take the hook away from the second. The removal test ends its "no" in a
    // block of its own before it makes "yes" for this reason.
    ~MessageBoxAnswer() { Platform::SetMessageBoxHook(nullptr); }

    // One string per box, in the order shown. Comparing it with a list of one also proves that the
    // box came up exactly once.
    Texts asked;
};

// Base of the panel tests. Make() creates a panel from a record of the editor skin and Reports()
// counts its change reports; both keep what they made so that TearDown() can take it apart in
// order. The static helpers read the panel as a user sees it (rows, headers, enabled buttons),
// while ChildNames() reads the descriptor behind it, so a test can check that the two agree.
class StringPanels : public EditorSkinFixture
{
protected:
    // Takes things down from the outside in: listeners, then panels, then the application of the
    // base fixture that made them.
    void TearDown() override
    {
        // The counters stop listening first, so that closing a panel cannot call into a counter or
        // a callback whose captured locals are gone with the test body.
        for (const RCPtr<NotificationCounter>& counter : mCounters)
            counter->UnregisterAll();
        for (const RCPtr<LControl>& made : mMade)
        {
            // A control is closed and gives up its internal references while the fixture still
            // holds it; the reference in mMade is dropped after that.
            made->Close();
            made->ReleaseInternalReferences();
        }
        mCounters.clear();
        mMade.clear();
        // Runs last because the controls came from the application the base fixture holds.
        EditorSkinFixture::TearDown();
    }

    // Creates the control of a record and returns it as a panel. On failure it records a test
    // failure and returns null, so callers still check with ASSERT_TRUE before they use the
    // result.
    RCPtr<Panel> Make(const char16_t* record)
    {
        RCPtr<LControl> made = CreateEditorControl(record);
        // Kept before the cast is tried: a control that turns out to be no panel is closed at
        // teardown too.
        if (made)
            mMade.push_back(made);
        // The cast gives null both for a control of another class and for no control at all, so
        // one check covers both.
        RCPtr<Panel> panel(dynamic_cast<Panel*>(made.Get()));
        if (!panel)
            ADD_FAILURE() << "the editor's skin makes no panel of " << Text(StringW(record));
        return panel;
    }
    // Counts NID_VALUE_CHANGE from this call on. A test that makes the counter before loading
    // proves that the load is silent; one that makes it afterwards counts just the user's change.
    RCPtr<NotificationCounter> Reports(const RCPtr<Panel>& panel)
    {
        mCounters.push_back(NotificationCounter::Listen(panel, u"NID_VALUE_CHANGE"));
        return mCounters.back();
    }

    // Finds the list whatever the panel's mode, by trying the three part names in turn and taking
    // the first one there. The helpers below use the result without a check, so they need a panel
    // that has one of these lists.
    static RCPtr<LMultiColumnListBox> ListOf(const RCPtr<Panel>& panel)
    {
        for (const char16_t* name : {u"childViewMultiColumnListBox", u"listBox2ColumnSortableStringTable",
                                     u"listBox2ColumnSortableCreateParams"})
            if (RCPtr<LMultiColumnListBox> list = panel->GetPart<LMultiColumnListBox>(StringW(name)))
                return list;
        return nullptr;
    }
    // The texts of one column from the top row down, as shown, so the result checks sorting as
    // well as content. Columns count from 0: in the child list 0 is the class, 1 the name, then z
    // order, tab stop and layout order.
    static Texts Column(const RCPtr<Panel>& panel, int32_t column)
    {
        Texts texts;
        RCPtr<LMultiColumnListBox> list = ListOf(panel);
        for (int32_t row = 0; row < list->GetRowCount(); ++row)
            texts.push_back(Text(list->GetItemText(column, row)));
        return texts;
    }
    // The header parts are numbered from 1 while columns count from 0: column 0 is
    // "buttonColumnHeader1". A missing header gives a text that no expected header has, so the
    // comparison fails with a clear message instead of a crash.
    static std::string HeaderText(const RCPtr<Panel>& panel, int32_t column)
    {
        RCPtr<LButton> header =
            ListOf(panel)->GetPart<LButton>(StringW::Format(u"buttonColumnHeader%d", column + 1).GetString());
        return header ? Text(header->GetText()) : "<no header>";
    }
    // Sends the click notification straight to the button's listeners, without mouse input. Where
    // the click opens a modal dialog, the call returns once that dialog has ended, so a
    // ModalDriver has to be started before it.
    static void Click(const RCPtr<Panel>& panel, const char16_t* button)
    {
        panel->GetPart<LButton>(StringW(button))->Distribute(LNotification::Create(u"NID_LEFT_CLICK", nullptr));
    }
    static bool Enabled(const RCPtr<Panel>& panel, const char16_t* button)
    {
        return panel->GetPart<LButton>(StringW(button))->IsEnabled(false);
    }

    // Child names in the order of the control's own list, read from the descriptor and not from
    // the panel. The control must have a skin descriptor with a child list.
    static Texts ChildNames(const RCPtr<LControlDescriptor>& control)
    {
        Texts names;
        const ControlDescriptorList& list = *control->GetSkinDescriptor()->GetSubControls();
        for (uint32_t i = 0; i < list.GetCount(); ++i)
            names.push_back(Text((*list.GetAt(i))->GetControlName()));
        return names;
    }

    // The application of the fixture, which the panels also use when they are given a bare string
    // table. Tests that change its languages and then pass an application to SetAppSkin mostly
    // work on a clone of it.
    const RCPtr<LApplicationDescriptor>& Application() const { return app->factory->GetApplicationDescriptor(); }

    // Clicks the button; in the dialog's loop fills the dialog, has the host load the panel
    // anew, then confirms.
    static void EditWhileReloaded(const RCPtr<Panel>& panel, const char16_t* button, ModalDriver::Step fill,
                                  std::function<void()> reload)
    {
        // The steps run in the order they were added, inside the dialog's loop: fill, reload, then
        // an end with result 1. The reload therefore falls between what the user typed and the
        // confirmation.
        ModalDriver driver;
        driver.Then(std::move(fill))
            .Then([reload](const RCPtr<LDialog>&) {
                reload();
                return true;
            })
            .EndWith(1)
            .Start();
        // The driver is already waiting at this point. When Click returns the dialog has ended,
        // and the failures can be read.
        Click(panel, button);
        EXPECT_EQ(Lines(driver.Failures()), "");
    }

private:
    // Everything Make() created, held until TearDown() has closed it.
    std::vector<RCPtr<LControl>> mMade;
    // Everything Reports() created. Holding the counters here lets a test drop its own pointer and
    // still have the listener unregistered.
    std::vector<RCPtr<NotificationCounter>> mCounters;
};

// Panel frame.

struct ModeCase
{
    // Name of the record in the editor skin; the remaining fields are what a panel made from it
    // must show before anything is loaded.
    const char16_t* record;
    Panel::Mode mode;
    int32_t columns;
    const char* leftHeader;
    const char* rightHeader;
};

// One row per mode. The child list has five columns, the three order columns after class and name;
// the two table modes have an id and a value.
const ModeCase kModeCases[] = {
    {u"childViewPanel", Panel::kChildControlMode, 5, "CHILD CLASS", "CHILD NAME"},
    {u"stringEditPanel", Panel::kStringTableMode, 2, "STRING ID", "VALUE"},
    {u"createParamsEditPanel", Panel::kCreateParamMode, 2, "CREATE PARAM ID", "VALUE"},
};

// The mode is not passed to the panel but follows from the parts of its record, so each record is
// made and asked for its mode. Nothing is loaded here: the headers must be in place and the list
// empty before the first load.
TEST_F(StringPanels, EachRecordMakesItsModeWithItsColumnsAndDefaultHeadersAndNothingToEdit)
{
    for (const ModeCase& c : kModeCases)
    {
        SCOPED_TRACE(Text(StringW(c.record)));
        RCPtr<Panel> panel = Make(c.record);
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->GetMode(), c.mode);
        EXPECT_EQ(ListOf(panel)->GetColumnCount(), c.columns);
        EXPECT_EQ(HeaderText(panel, 0), c.leftHeader);
        EXPECT_EQ(HeaderText(panel, 1), c.rightHeader);
        EXPECT_EQ(ListOf(panel)->GetRowCount(), 0);
    }
}

// The result each of the four loaders must give on a panel of this record, when called with a
// valid argument.
struct LoaderCase
{
    const char16_t* record;
    HRESULT control, strings, appSkin, params;
};

// The string-table panel takes two loaders, a bare table and a skin of an application; the other
// two modes take one each.
const LoaderCase kLoaderCases[] = {
    {u"childViewPanel", S_OK, E_FAIL, E_FAIL, E_FAIL},
    {u"stringEditPanel", E_FAIL, S_OK, S_OK, E_FAIL},
    {u"createParamsEditPanel", E_FAIL, E_FAIL, E_FAIL, S_OK},
};

// The null calls come first and must give E_INVALIDARG in all three modes, also where the loader
// does not belong to the mode: the argument is judged before the mode. The valid calls then give
// S_OK or E_FAIL by the table above.
TEST_F(StringPanels, LoadersRefuseNullWithInvalidArgAndAnotherModeWithFailReportingNothing)
{
    const AppSkinName standard(StringW(u"Standard"), StringArrayT());
    for (const LoaderCase& c : kLoaderCases)
    {
        SCOPED_TRACE(Text(StringW(c.record)));
        RCPtr<Panel> panel = Make(c.record);
        ASSERT_TRUE(panel);
        // Made before the loaders run, so the count of 0 at the end covers refused and successful
        // loads alike.
        RCPtr<NotificationCounter> reports = Reports(panel);
        EXPECT_EQ(panel->SetControlDescriptor(nullptr), E_INVALIDARG);
        EXPECT_EQ(panel->SetStringTable(nullptr), E_INVALIDARG);
        EXPECT_EQ(panel->SetAppSkin(nullptr, standard), E_INVALIDARG);
        EXPECT_EQ(panel->SetCreateParamTable(nullptr), E_INVALIDARG);

        RCPtr<LControlDescriptor> control = FixtureControl(kThreeChildren);
        EXPECT_EQ(panel->SetControlDescriptor(control), c.control);
        // Both sides are true in child mode and false in the others. A loader that stored the
        // control and then returned E_FAIL would fail here.
        EXPECT_EQ(panel->GetControlDescriptor() == control, c.control == S_OK) << "stored only in its mode";
        EXPECT_EQ(panel->SetStringTable(LStringTable::Create({{StringW(u"A"), {}}})), c.strings);
        EXPECT_EQ(panel->SetAppSkin(Application(), standard), c.appSkin);
        EXPECT_EQ(panel->SetCreateParamTable(LCreateParamTable::Create({})), c.params);
        EXPECT_EQ(reports->count, 0);
    }
}

// A failed load must leave the panel as it was. The table loaded first stays the edited one and
// its row stays in the list, so the skin is looked up before anything shown is cleared.
TEST_F(StringPanels, AnAppSkinNameOfNoSkinLoadsNothing)
{
    RCPtr<Panel> panel = Make(u"stringEditPanel");
    ASSERT_TRUE(panel);
    RCPtr<LStringTable> table = LStringTable::Create({{StringW(u"KEPT"), {}}});
    ASSERT_EQ(panel->SetStringTable(table), S_OK);
    EXPECT_EQ(panel->SetAppSkin(Application(), AppSkinName(StringW(u"NoSuchSkin"), StringArrayT())), E_INVALIDARG);
    EXPECT_EQ(panel->GetEditedStringTable(), table);
    EXPECT_EQ(Column(panel, 0), Texts{"KEPT"});
}

// Copies of the editor skin with one change each.

using Json = EditorSkinChecks::Json;

// Finds the record whose `key` holds `name` and returns a reference into the document, so that
// writing through it changes the skin. The reference does not survive a push_back on the same
// array. A missing record throws: an edit that finds nothing to change must not pass for a changed
// skin.
Json& Named(Json& records, const char* key, const std::string& name)
{
    for (Json& record : records)
        if (record.value(key, std::string()) == name)
            return record;
    throw std::runtime_error("no record " + name);
}

// The same search among the control skins, which are listed under "controls" and told apart by
// their "skin" field.
Json& ControlSkin(Json& skin, const std::string& name)
{
    return Named(skin.at("controls"), "skin", name);
}

// Builds a string table in the skin's JSON form, with one text under language 9 per entry.
// {"COLUMN_LEFT_HEADER", "TYPE"} becomes an object with that id, an empty help and a "strings"
// list holding {lcid 9, text "TYPE"}.
Json Strings(const std::vector<std::pair<std::string, std::string>>& entries)
{
    Json table = Json::array();
    for (const auto& [id, text] : entries)
        table.push_back({{"id", id}, {"help", ""}, {"strings", Json::array({{{"lcid", 9}, {"text", text}}})}});
    return table;
}

// One change to the editor skin and what must follow from it, both for the panel made from
// `record` and for the skin check.
struct SkinCase
{
    const char* what;
    // Changes the parsed skin in place.
    std::function<void(Json&)> edit;
    const char16_t* record;
    // The panel made: its mode and headers; no panel for a negative mode.
    int32_t mode;
    // Compared when a panel is expected. In the cases with a negative mode the headers are left
    // empty and not looked at.
    const char* leftHeader;
    const char* rightHeader;
    // A fault of the skin check holds this text; empty for none.
    const char* fault;
};
// Found by the test framework through the argument's type; it makes a failing case print its
// description instead of the bytes of the struct.
void PrintTo(const SkinCase& c, std::ostream* out)
{
    *out << c.what;
}

// The first two cases still give a panel without a fault. The others each take one needed part
// away: then no panel may be made, and the skin check must name the record or the part.
const SkinCase kSkinCases[] = {
    {"the create-parameter parts beside the string-table ones",
     [](Json& skin) {
         // The button is copied before it is renamed and appended, so the create-parameter button
         // stays in place. The panel then has an add button of both modes and must still come out
         // in create-parameter mode.
         Json& parts = ControlSkin(skin, "SkinningStringPanelCreateParams").at("subControls");
         Json button = Named(parts, "name", "buttonAddCreateParam");
         button["name"] = "buttonAddStringTableEntry";
         parts.push_back(button);
     },
     u"createParamsEditPanel", Panel::kCreateParamMode, "CREATE PARAM ID", "VALUE", ""},
    {"headers of the host's own, the right one empty",
     [](Json& skin) {
         // Replaces the whole string table of the record, so the menu text is given again beside
         // the headers. "TYPE" takes the place of the default left header, while the empty right
         // one leaves the default "CHILD NAME".
         Named(skin.at("subControls"), "name", "childViewPanel")["stringTable"] =
             Strings({{"CONTEXT_MENU.0.NID_MENU_GOTO_CHILD", "Go to Child"},
                      {"COLUMN_LEFT_HEADER", "TYPE"},
                      {"COLUMN_RIGHT_HEADER", ""}});
     },
     u"childViewPanel", Panel::kChildControlMode, "TYPE", "CHILD NAME", ""},
    {"a child list without its edit button",
     [](Json& skin) {
         Json& parts = ControlSkin(skin, "SkinningStringPanelChildren").at("subControls");
         // The part is taken out by its position, so this index has to follow if the parts of this
         // skin are put in another order.
         parts.erase(parts.begin() + 2);
     },
     u"childViewPanel", -1, "", "", "childViewPanel (LControlEditStringPropertyPanel (child controls)): no part"},
    {"a child list without its fifth column",
     [](Json& skin) {
         Json& parts = ControlSkin(skin, "SkinningStringPanelChildList").at("subControls");
         // Index 9 is the column list that the fault text calls listboxNoScroll5; like the index
         // above, it depends on the order of the parts in the skin.
         parts.erase(parts.begin() + 9);
     },
     u"childViewPanel", -1, "", "", "\"childViewMultiColumnListBox/listboxNoScroll5\""},
    {"a string table without its language box",
     [](Json& skin) {
         Json& parts = ControlSkin(skin, "SkinningStringPanelStrings").at("subControls");
         parts.erase(parts.begin());
     },
     u"stringEditPanel", -1, "", "", "no part \"checkedComboBoxLanguage\""},
};

// Runs each SkinCase with its own changed editor skin. It keeps the helpers of StringPanels and
// replaces just the step that edits the skin file.
class EditedStringPanels : public StringPanels, public testing::WithParamInterface<SkinCase>
{
protected:
    // Applies the case's edit to the skin file it is handed. The change must be in the file before
    // the test body asks for a control.
    void EditEditorSkin(const std::filesystem::path& file) override
    {
        EditorSkinChecks::EditJsonFile(file.string(), GetParam().edit);
    }
};

TEST_P(EditedStringPanels, MakeTheModeOfTheirPartsWithTheirHeadersOrNoPanelAndTheCheckNamesTheFault)
{
    const SkinCase& c = GetParam();
    // Created directly and not by Make(), which would record a failure for a missing panel, while
    // that is the expected result in some cases. The test therefore closes the control itself
    // further down.
    RCPtr<LControl> made = CreateEditorControl(c.record);
    RCPtr<Panel> panel(dynamic_cast<Panel*>(made.Get()));
    if (c.mode < 0)
        EXPECT_FALSE(panel) << "no panel without its parts";
    else
    {
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->GetMode(), c.mode);
        EXPECT_EQ(HeaderText(panel, 0), c.leftHeader);
        EXPECT_EQ(HeaderText(panel, 1), c.rightHeader);
    }
    if (made)
    {
        made->Close();
        made->ReleaseInternalReferences();
    }
    // Checks the loaded skin as a whole and not just the record of the case. In a case without an
    // expected fault the joined text must be empty, so a side effect of the edit on another record
    // shows up too.
    const EditorSkinChecks::Faults faults = EditorSkinChecks::CheckContracts(*app->factory);
    std::string all;
    for (const std::string& fault : faults)
        all += fault + "\n";
    // Tests the first character: an empty string means that no fault is expected.
    if (*c.fault)
        EXPECT_NE(all.find(c.fault), std::string::npos) << all;
    else
        EXPECT_EQ(all, "");
}

INSTANTIATE_TEST_SUITE_P(OneChange, EditedStringPanels, testing::ValuesIn(kSkinCases));

// Child list.

TEST_F(StringPanels, TheChildListShowsEachChildsClassNameAndOrdersAndSelectsTheFirst)
{
    // Rows stand in layout order, 0, 1, 2, and not in z order, which reads 3, 1, 2 here. The tab
    // stop of -1 on buttonC has to appear as it is.
    RCPtr<Panel> panel = Make(u"childViewPanel");
    ASSERT_TRUE(panel);
    // Listening starts before the load, so the count at the end shows that neither filling the
    // list nor selecting its first row is reported.
    RCPtr<NotificationCounter> reports = Reports(panel);
    EXPECT_FALSE(Enabled(panel, u"buttonEditChild"));
    ASSERT_EQ(panel->SetControlDescriptor(FixtureControl(kThreeChildren)), S_OK);
    EXPECT_EQ(Column(panel, 0), (Texts{"Framework.Button", "Framework.Label", "Framework.Button"}));
    EXPECT_EQ(Column(panel, 1), (Texts{"buttonA", "labelB", "buttonC"}));
    EXPECT_EQ(Column(panel, 2), (Texts{"3", "1", "2"}));
    EXPECT_EQ(Column(panel, 3), (Texts{"1", "2", "-1"}));
    EXPECT_EQ(Column(panel, 4), (Texts{"0", "1", "2"}));
    EXPECT_EQ(ListOf(panel)->GetSelectedRow(), 0);
    EXPECT_TRUE(Enabled(panel, u"buttonEditChild"));
    EXPECT_TRUE(Enabled(panel, u"buttonRemoveChild"));
    EXPECT_EQ(reports->count, 0);
}

// The user edits buttonA's cells {z, tab, layout}; a child without a layout has no orders to
// store, which the panel shows by its cells again, reporting nothing.
struct OrderEditCase
{
    const char* what;
    bool withLayout;
    std::vector<const char16_t*> cells;
    Texts namesAfter;
    std::vector<int32_t> ordersAfter; // buttonA's z, tab and layout order; none without a layout
    Texts cellsAfter;                 // buttonA's row after
    int32_t reports;
};

// Layout order 5 is past labelB's 1 and buttonC's 2, so buttonA moves to the end. Layout order 1
// ties with labelB; the name decides and buttonA stays in front. Without a layout the child is
// last from the start, the typed numbers go nowhere and the row shows 0, 0, 0 again.
const OrderEditCase kOrderEditCases[] = {
    {"a layout order past the others",
     true,
     {u"3", u"1", u"5"},
     {"labelB", "buttonC", "buttonA"},
     {3, 1, 5},
     {"3", "1", "5"},
     1},
    {"all three orders", true, {u"7", u"-4", u"1"}, {"buttonA", "labelB", "buttonC"}, {7, -4, 1}, {"7", "-4", "1"}, 1},
    {"no layout to store them in", false, {u"3", u"1", u"5"}, {"labelB", "buttonC", "buttonA"}, {}, {"0", "0", "0"}, 0},
};

// Plays the end of a cell edit for each case and then follows the numbers through the layout, the
// child order, the row shown and the report.
TEST_F(StringPanels, AnOrderEditedInACellReordersTheChildrenAndReportsOnce)
{
    for (const OrderEditCase& c : kOrderEditCases)
    {
        SCOPED_TRACE(c.what);
        RCPtr<Panel> panel = Make(u"childViewPanel");
        ASSERT_TRUE(panel);
        RCPtr<LControlDescriptor> control = FixtureControl(kThreeChildren);
        const ControlDescriptorList& children = *control->GetSkinDescriptor()->GetSubControls();
        // A copy of the pointer and not a reference into the list: it keeps the child alive and
        // reachable while it is taken out, added again or moved by the edit.
        const RCPtr<LControlDescriptor> buttonA =
            *children.GetAt(uint32_t(control->GetSkinDescriptor()->FindSubControlIndex(StringW(u"buttonA"))));
        if (!c.withLayout)
        {
            // Without a layout a child sorts last.
            RCPtr<LControlDescriptor> taken;
            // The child leaves the list before it loses its layout and is added again afterwards,
            // so that it gets its place by the state it then has. The index is looked up by name
            // and must be found, since -1 would become a huge unsigned number.
            control->RemoveSubControl(uint32_t(control->GetSkinDescriptor()->FindSubControlIndex(StringW(u"buttonA"))),
                                      taken);
            buttonA->mLayout = nullptr;
            control->AddSubControl(buttonA.Get());
        }
        ASSERT_EQ(panel->SetControlDescriptor(control), S_OK);
        RCPtr<NotificationCounter> reports = Reports(panel);
        RCPtr<LMultiColumnListBox> list = ListOf(panel);
        // Looked up by name in column 1 because the start row differs: buttonA is in row 0 with a
        // layout and in the last row without one.
        const int32_t row = list->FindString(StringW(u"buttonA"), 1, true);
        // SetRow takes the cells of a whole row, so class and name come first, unchanged, and the
        // three orders after them.
        RCPtr<LTaggableArray> cells = LTaggableArray::Create(0, 0);
        for (const char16_t* cell : {u"Framework.Button", u"buttonA"})
            cells->Add(LWrapperStringable::Create(StringW(cell)));
        for (const char16_t* cell : c.cells)
            cells->Add(LWrapperStringable::Create(StringW(cell)));
        ASSERT_EQ(list->SetRow(row, cells), S_OK);
        // SetRow changed the cells; this notification is what tells the panel that the user
        // finished an edit. It names column 4 alone, yet the case with 7, -4, 1 expects all three
        // orders to be stored, so the panel has to read the whole row.
        list->Distribute(
            LNotification::Create(u"NID_ITEM_EDITED", RCPtr<LRefCountedObject>(LColumnRowPair::Create(4, row))));
        EXPECT_EQ(ChildNames(control), c.namesAfter);
        std::vector<int32_t> orders;
        // Without a layout the vector stays empty, which is what that case expects. It also shows
        // that the edit gave the child no layout.
        if (const LLayoutDescriptor* layout = buttonA->mLayout.Get())
            orders = {layout->mZOrder, layout->mTabStop, layout->mLayoutOrder};
        EXPECT_EQ(orders, c.ordersAfter);
        // The edit may have moved the row, so it is looked up again. With layout order 5, buttonA
        // goes from row 0 to row 2.
        const int32_t shown = list->FindString(StringW(u"buttonA"), 1, true);
        EXPECT_EQ((Texts{Text(list->GetItemText(2, shown)), Text(list->GetItemText(3, shown)),
                         Text(list->GetItemText(4, shown))}),
                  c.cellsAfter);
        EXPECT_EQ(reports->count, c.reports);
    }
}

// Text typed into an order editor is held to the editor's range. 1000 comes back as 999 in all
// three columns; -999 is kept for tab stop and layout order but becomes 0 for the z order, whose
// range starts at 0.
TEST_F(StringPanels, TheOrderEditorsTakeTheirRanges)
{
    RCPtr<Panel> panel = Make(u"childViewPanel");
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->SetControlDescriptor(FixtureControl(kThreeChildren)), S_OK);
    RCPtr<LMultiColumnListBox> list = ListOf(panel);
    for (int32_t column = 2; column < 5; ++column)
    {
        SCOPED_TRACE(column);
        RCPtr<LListBoxItem> item = list->GetColumn(column)->GetItemControl(0);
        ASSERT_TRUE(item);
        // The item hands out its editor by a general type. The cast also checks that the order
        // columns edit with a number box.
        auto* editor = dynamic_cast<LNumericUpDown*>(item->GetEditor().Get());
        ASSERT_TRUE(editor);
        editor->SetText(StringW(u"1000"));
        EXPECT_DOUBLE_EQ(editor->GetMappedValue(), 999);
        editor->SetText(StringW(u"-999"));
        EXPECT_DOUBLE_EQ(editor->GetMappedValue(), column == 2 ? 0 : -999);
    }
}

// Rows made while the list holds items take their numbers before the panel gives their editors
// a range; each editor still shows its cell, so that leaving it writes back what was there.
TEST_F(StringPanels, EveryOrderEditorShowsItsCellAlsoOnRowsMadeAfterLoading)
{
    RCPtr<Panel> panel = Make(u"childViewPanel");
    ASSERT_TRUE(panel);
    // More children than the list has rows at first; the names live as long as the test.
    std::vector<std::u16string> names;
    // All names are built before the next loop takes their character pointers. A vector that grows
    // moves its strings, and a short string can carry its characters inside itself, so pointers
    // taken earlier could dangle. 'A' + 39 is 'h', so the forty names differ from each other.
    for (int32_t i = 0; i < 40; ++i)
        names.push_back(u"button" + std::u16string(1, char16_t(u'A' + i)));
    std::vector<Child> children;
    for (int32_t i = 0; i < 40; ++i)
        children.push_back({u"Framework.Button", names[size_t(i)].c_str(), 40 - i, i - 20, i + 100});
    // The orders run from 40 down to 1, from -20 to 19 and from 100 to 139. They lie inside the
    // ranges of the editors and differ from row to row, so an editor showing another row's number
    // or a default is noticed.
    ASSERT_EQ(panel->SetControlDescriptor(FixtureControl(children)), S_OK);
    RCPtr<LMultiColumnListBox> list = ListOf(panel);
    // The row count of a column is the number of row controls it has made, not the number of
    // children. It is kept to prove below that resizing made new ones.
    const int32_t rowsAtLoad = list->GetColumn(2)->GetRowCount();
    LayoutPosition position;
    LayoutSize size;
    list->GetPlacement(1, position, size);
    // Three times the size gives room for more rows, which the list makes while it already holds
    // its items. That is the order of events this test is about.
    size.absOffset *= 3;
    list->SetPlacement(1, position, size);
    for (int32_t column = 2; column < 5; ++column)
    {
        RCPtr<LListBox> rows = list->GetColumn(column);
        // Two guards for the test itself. Without new rows it would repeat the plain load, and
        // with 40 rows or more some might show no child and have no number to compare.
        ASSERT_GT(rows->GetRowCount(), rowsAtLoad) << "rows made after loading";
        ASSERT_LT(rows->GetRowCount(), 40) << "each row shows a child";
        for (int32_t row = 0; row < rows->GetRowCount(); ++row)
        {
            SCOPED_TRACE(std::to_string(column) + "/" + std::to_string(row));
            RCPtr<LListBoxItem> item = rows->GetItemControl(row);
            ASSERT_TRUE(item);
            auto* editor = dynamic_cast<LNumericUpDown*>(item->GetEditor().Get());
            ASSERT_TRUE(editor);
            // The number is turned back into text without decimals and compared with the text of
            // the cell, because that text is what leaving the editor would write back.
            EXPECT_EQ(Text(StringW::FromDouble(editor->GetMappedValue(), 0)), Text(item->GetItemText()));
        }
    }
}

// The row selected before the removal, the names left, and the row selected afterwards.
struct RemoveCase
{
    int32_t selected;
    Texts left;
    int32_t selectedAfter;
};

// Removing row 0 or 1 leaves the selection at the same index, which now holds the child from
// below. Removing row 2 of three leaves nothing there, so the selection falls back to row 1.
const RemoveCase kRemoveCases[] = {
    {0, {"labelB", "buttonC"}, 0},
    {1, {"buttonA", "buttonC"}, 1},
    {2, {"buttonA", "labelB"}, 1},
};

// Each case clicks Remove twice, answering first No and then Yes. The single report at the end
// thus also shows that the refused removal was silent.
TEST_F(StringPanels, RemovingAChildAsksAndOnYesSelectsTheRowBelowOrTheNewLast)
{
    for (const RemoveCase& c : kRemoveCases)
    {
        SCOPED_TRACE(c.selected);
        RCPtr<Panel> panel = Make(u"childViewPanel");
        ASSERT_TRUE(panel);
        RCPtr<LControlDescriptor> control = FixtureControl(kThreeChildren);
        ASSERT_EQ(panel->SetControlDescriptor(control), S_OK);
        RCPtr<NotificationCounter> reports = Reports(panel);
        ListOf(panel)->SetSelection(c.selected, c.selected, true);
        // Read before the click, since the question must name this child and its row is gone
        // afterwards.
        const std::string name = Column(panel, 1)[size_t(c.selected)];
        {
            // Answers No. The block ends this hook before the next answer installs its own.
            MessageBoxAnswer no(7);
            Click(panel, u"buttonRemoveChild");
            EXPECT_EQ(no.asked, Texts{"Are you sure you want to remove Control: " + name + " | Remove Control | 4"});
        }
        EXPECT_EQ(ChildNames(control).size(), 3u) << "No keeps the child";
        MessageBoxAnswer yes(6);
        Click(panel, u"buttonRemoveChild");
        EXPECT_EQ(ChildNames(control), c.left);
        EXPECT_EQ(Column(panel, 1), c.left);
        EXPECT_EQ(ListOf(panel)->GetSelectedRow(), c.selectedAfter);
        EXPECT_EQ(reports->count, 1);
    }
}

// A sort by one column and the child names it must give. With equal keys the order is open, so the
// test does not compare the names for column 0.
struct SortCase
{
    int32_t column;
    bool ascending;
    Texts names;
};

// By name ascending the two buttons come before the label. By z order the numbers 1, 2, 3 belong
// to labelB, buttonC and buttonA. By class descending the label is first and the two buttons tie.
const SortCase kSortCases[] = {
    {1, true, {"buttonA", "buttonC", "labelB"}},
    {1, false, {"labelB", "buttonC", "buttonA"}},
    {2, true, {"labelB", "buttonC", "buttonA"}},
    {0, false, {"labelB", "buttonA", "buttonC"}},
};

// Loading the same control a second time fills the list anew. The sort column and direction must
// outlast that, and the selection must follow the child by its identity, since labelB is in
// another row under each sort.
TEST_F(StringPanels, ASortTheUserChoseSurvivesARefillWithTheSelectedChild)
{
    for (const SortCase& c : kSortCases)
    {
        SCOPED_TRACE(std::to_string(c.column) + (c.ascending ? " ascending" : " descending"));
        RCPtr<Panel> panel = Make(u"childViewPanel");
        ASSERT_TRUE(panel);
        RCPtr<LControlDescriptor> control = FixtureControl(kThreeChildren);
        ASSERT_EQ(panel->SetControlDescriptor(control), S_OK);
        RCPtr<LMultiColumnListBox> list = ListOf(panel);
        ASSERT_EQ(list->SortByColumn(c.column, c.ascending), S_OK);
        const int32_t labelRow = list->FindString(StringW(u"labelB"), 1, true);
        // labelB is selected and not the first row by rule: the default selection after a plain
        // load is row 0, so under the sorts that put labelB elsewhere a lost selection would be
        // noticed.
        list->SetSelection(labelRow, labelRow, true);
        if (c.column != 0)
        {
            EXPECT_EQ(Column(panel, 1), c.names);
        }
        ASSERT_EQ(panel->SetControlDescriptor(control), S_OK);
        EXPECT_EQ(list->GetSortColumn(), c.column);
        if (c.column != 0) // equal classes may change their order
        {
            EXPECT_EQ(Column(panel, 1), c.names);
        }
        EXPECT_EQ(Text(list->GetItemText(1, list->GetSelectedRow())), "labelB");
    }
}

// The dialog gives just a class and a name; the panel has to supply the rest. The test follows the
// new child through its skin, the look in that skin and its layout.
TEST_F(StringPanels, AChildAddedWithoutASkinGetsAPrivateSkinWithOneLookAndOrdersAboveTheOthers)
{
    RCPtr<Panel> panel = Make(u"childViewPanel");
    ASSERT_TRUE(panel);
    RCPtr<LControlDescriptor> control = FixtureControl(kThreeChildren);
    ASSERT_EQ(panel->SetControlDescriptor(control), S_OK);
    RCPtr<NotificationCounter> reports = Reports(panel);
    ModalDriver driver;
    driver
        .Then([](const RCPtr<LDialog>& shown) {
            auto* dialog = dynamic_cast<LAddEditControlDlg*>(shown.Get());
            // A step returns whether it worked. A dialog of another class or a refused entry
            // counts as a failed step and appears in the driver's failures, so the checks after
            // the click do not have to guess what went wrong.
            return dialog && dialog->SetControl(StringW(u"MyButton"), StringW(u"okButton")) == S_OK;
        })
        .EndWith(1)
        .Start();
    Click(panel, u"buttonAddChild");
    EXPECT_EQ(Lines(driver.Failures()), "");
    const RCPtr<LSkinDescriptor>& skin = control->GetSkinDescriptor();
    const int32_t index = skin->FindSubControlIndex(StringW(u"okButton"));
    // FindSubControlIndex gives a negative number for a missing name. This has to stop the test
    // before the index is used as unsigned.
    ASSERT_GE(index, 0);
    const RCPtr<LControlDescriptor>& child = *skin->GetSubControls()->GetAt(uint32_t(index));
    EXPECT_EQ(Text(child->GetClassName()), "MyButton");
    ASSERT_TRUE(child->GetSkinDescriptor());
    // The private skin is named from class and child name with a colon between them, so two
    // children of one class get skins of different names.
    EXPECT_EQ(Text(child->GetSkinDescriptor()->GetSkinIdentifier()->GetSkinName()), "MyButton:okButton");
    ASSERT_TRUE(child->GetSkinDescriptor()->GetLookDescriptors());
    ASSERT_EQ(child->GetSkinDescriptor()->GetLookDescriptors()->GetCount(), 1u);
    // Over the first registered look name in sorted order.
    StringArrayT lookNames;
    // The registered look names must not be empty, or there would be no first name to compare the
    // look's base with.
    ASSERT_GT(LLookDescriptorBase::GetNames(lookNames, false), 0);
    const RCPtr<LLookDescriptor>& look = *child->GetSkinDescriptor()->GetLookDescriptors()->GetAt(0);
    ASSERT_TRUE(look && look->mBase);
    EXPECT_EQ(Text(look->mBase->GetName()), Text(*lookNames.GetAt(0)));
    // Checks that the list returned is really sorted: its first name must be smaller than each of
    // the others, so that "the first in sorted order" does not rest on the order in which the
    // looks were registered.
    for (uint32_t i = 1; i < lookNames.GetCount(); ++i)
        EXPECT_LT(Text(*lookNames.GetAt(0)), Text(*lookNames.GetAt(i))) << "the first in sorted order";
    ASSERT_TRUE(child->mLayout);
    // Each order is one above the highest among the other children: z orders 3, 1, 2 give 4, tab
    // stops 1, 2, -1 give 3, and layout orders 0, 1, 2 give 3. The layout order then puts the
    // child in the last row.
    EXPECT_EQ(child->mLayout->mZOrder, 4);
    EXPECT_EQ(child->mLayout->mTabStop, 3);
    EXPECT_EQ(child->mLayout->mLayoutOrder, 3);
    EXPECT_EQ(Column(panel, 1), (Texts{"buttonA", "labelB", "buttonC", "okButton"}));
    EXPECT_EQ(reports->count, 1);
}

// The children to start from, the rename done in the dialog, and the names in list order
// afterwards.
struct ChildEditCase
{
    const char* what;
    std::vector<Child> children;
    const char16_t* oldName;
    const char16_t* newName;
    Texts namesAfter;
};

// In the second case both children have layout order 0, so the name decides between them. buttonA
// stands before labelB, but as zButton it belongs after it.
const ChildEditCase kChildEditCases[] = {
    {"a rename that keeps the place",
     kThreeChildren,
     u"labelB",
     u"labelRenamed",
     {"buttonA", "labelRenamed", "buttonC"}},
    // Children of one layout order go by name: the renamed one passes the other.
    {"a rename past a child of the same layout order",
     {{u"Framework.Button", u"buttonA", 1, 1, 0}, {u"Framework.Label", u"labelB", 2, 2, 0}},
     u"buttonA",
     u"zButton",
     {"labelB", "zButton"}},
};

// Renames a child through the dialog and looks at the control from inside the report, as a host
// would that reacts by reading it.
TEST_F(StringPanels, AChildEditedChangesInPlaceAndTheHostHearsOnceWithTheChildThere)
{
    for (const ChildEditCase& c : kChildEditCases)
    {
        SCOPED_TRACE(c.what);
        RCPtr<Panel> panel = Make(u"childViewPanel");
        ASSERT_TRUE(panel);
        RCPtr<LControlDescriptor> control = FixtureControl(c.children);
        ASSERT_EQ(panel->SetControlDescriptor(control), S_OK);
        RCPtr<NotificationCounter> reports = Reports(panel);
        Texts seen;
        // Copies the child names at the moment of the report. `seen` equals the expected names
        // only if the child was already renamed and in its place by then, and if there was one
        // report: a second would append the names again.
        reports->onReceive = [&](const RCPtr<LRefCountedObject>&) {
            for (const std::string& name : ChildNames(control))
                seen.push_back(name);
        };
        const int32_t row = ListOf(panel)->FindString(StringW(c.oldName), 1, true);
        ListOf(panel)->SetSelection(row, row, true);
        ModalDriver driver;
        driver
            .Then([&c](const RCPtr<LDialog>& shown) {
                auto* dialog = dynamic_cast<LAddEditControlDlg*>(shown.Get());
                StringW className, name;
                // The dialog must open with the selected child's name in it. The class read from
                // it is handed back unchanged, so just the name differs.
                return dialog && dialog->GetControl(className, name) == S_OK && name == StringW(c.oldName) &&
                       dialog->SetControl(className, StringW(c.newName)) == S_OK;
            })
            .EndWith(1)
            .Start();
        Click(panel, u"buttonEditChild");
        EXPECT_EQ(Lines(driver.Failures()), "");
        EXPECT_EQ(ChildNames(control), c.namesAfter);
        EXPECT_EQ(reports->count, 1);
        EXPECT_EQ(seen, c.namesAfter);
        // In the second case the row moves from 0 to 1, so the selection has to go with the child
        // and not stay at its row number.
        EXPECT_EQ(Text(ListOf(panel)->GetItemText(1, ListOf(panel)->GetSelectedRow())), Text(StringW(c.newName)));
    }
}

// A button's skin, owned by it, is shared with another descriptor of that button (as a host's
// copy holds it); the button becomes a label with the label skin of that name.
TEST_F(StringPanels, AChildsNewClassLeavesTheSkinItSharedAsItWas)
{
    RCPtr<Panel> panel = Make(u"childViewPanel");
    ASSERT_TRUE(panel);
    RCPtr<LControlDescriptor> control = FixtureControl(kThreeChildren);
    const ControlDescriptorList& children = *control->GetSkinDescriptor()->GetSubControls();
    // Set up on buttonA before the panel loads the control. It supplies the dialog's answer below
    // and afterwards checks the skin that both descriptors share.
    const SharedChildSkin shared(
        *children.GetAt(uint32_t(control->GetSkinDescriptor()->FindSubControlIndex(StringW(u"buttonA")))));
    ASSERT_EQ(panel->SetControlDescriptor(control), S_OK);
    // Row 0 is buttonA, the child whose skin is shared; its layout order 0 puts it first.
    ListOf(panel)->SetSelection(0, 0, true);
    ModalDriver driver;
    shared.Answer(driver);
    Click(panel, u"buttonEditChild");
    EXPECT_EQ(Lines(driver.Failures()), "");
    shared.ExpectLeftShared();
}

// The child dialog itself, closed by its OK button: a child edited without a new name keeps
// its name, which is among the names in use.
TEST_F(StringPanels, AChildWhoseClassAloneChangesIsAcceptedByTheDialogsOk)
{
    RCPtr<Panel> panel = Make(u"childViewPanel");
    ASSERT_TRUE(panel);
    RCPtr<LControlDescriptor> control = FixtureControl(kThreeChildren);
    ASSERT_EQ(panel->SetControlDescriptor(control), S_OK);
    RCPtr<NotificationCounter> reports = Reports(panel);
    ListOf(panel)->SetSelection(1, 1, true);
    ModalDriver driver;
    // Closes with a click on the real OK button and not with EndWith, so the dialog's own check of
    // the name against those in use is part of the test.
    driver
        .Then([](const RCPtr<LDialog>& shown) {
            auto* dialog = dynamic_cast<LAddEditControlDlg*>(shown.Get());
            return dialog && dialog->SetControl(StringW(u"Framework.Button"), StringW(u"labelB")) == S_OK;
        })
        .Click("buttonOK")
        .Start();
    Click(panel, u"buttonEditChild");
    EXPECT_EQ(Lines(driver.Failures()), "");
    // A refused OK would leave the dialog open, so a modal dialog still present here would mean
    // that labelB was taken for a duplicate of itself.
    EXPECT_FALSE(ModalDriver::ModalDialog()) << "OK closed the dialog";
    EXPECT_EQ(Column(panel, 0), (Texts{"Framework.Button", "Framework.Button", "Framework.Button"}));
    EXPECT_EQ(ChildNames(control), (Texts{"buttonA", "labelB", "buttonC"}));
    EXPECT_EQ(reports->count, 1);
}

// Nothing is typed and the dialog ends with result 2 instead of 1, so the add must stop without a
// new child and without a report.
TEST_F(StringPanels, ACancelledChildDialogChangesNothing)
{
    RCPtr<Panel> panel = Make(u"childViewPanel");
    ASSERT_TRUE(panel);
    RCPtr<LControlDescriptor> control = FixtureControl(kThreeChildren);
    ASSERT_EQ(panel->SetControlDescriptor(control), S_OK);
    RCPtr<NotificationCounter> reports = Reports(panel);
    ModalDriver driver;
    driver.EndWith(2).Start();
    Click(panel, u"buttonAddChild");
    EXPECT_EQ(Lines(driver.Failures()), "");
    EXPECT_EQ(ChildNames(control), (Texts{"buttonA", "labelB", "buttonC"}));
    EXPECT_EQ(reports->count, 0);
}

// Sends the menu command to the panel directly, with the panel as its source. This panel stands
// alone and not inside a control editor, so there is nowhere to go to; the command must end
// quietly, without a dialog, a change or a report.
TEST_F(StringPanels, GoingToAChildOutsideTheControlEditorDoesNothing)
{
    RCPtr<Panel> panel = Make(u"childViewPanel");
    ASSERT_TRUE(panel);
    RCPtr<LControlDescriptor> control = FixtureControl(kThreeChildren);
    ASSERT_EQ(panel->SetControlDescriptor(control), S_OK);
    RCPtr<NotificationCounter> reports = Reports(panel);
    // The activation parameter is made with the menu, so the menu has to exist before the
    // notification is built.
    ASSERT_TRUE(panel->GetContextMenu());
    panel->ReceiveNotification(
        RCPtr<LNotificationDistributor>(panel.Get()),
        LNotification::Create(u"NID_MENU_GOTO_CHILD",
                              RCPtr<LRefCountedObject>(LMenuActivationParam::Create(panel->GetContextMenu(), 0))));
    EXPECT_FALSE(ModalDriver::ModalDialog());
    EXPECT_EQ(ChildNames(control), (Texts{"buttonA", "labelB", "buttonC"}));
    EXPECT_EQ(reports->count, 0);
}

// Uses no fixture, because the case needs a process with no look registered, and loading the
// editor skin would register some. It calls MakeChildSkin directly, as no panel exists without a
// skin.
TEST(StringPanelPrivateSkin, WithoutARegisteredLookHasAnEmptyLookList)
{
    StringArrayT names;
    // The registry is static and shared by the tests of the program. This stops the case when
    // looks of an earlier one are still registered, since the rest would then test something else.
    ASSERT_EQ(LLookDescriptorBase::GetNames(names, false), 0) << "no skin loaded in this case";
    RCPtr<LSkinDescriptor> skin = MakeChildSkin(StringW(u"MyButton"), StringW(u"okButton"), StringW());
    ASSERT_TRUE(skin);
    EXPECT_EQ(Text(skin->GetSkinIdentifier()->GetSkinName()), "MyButton:okButton");
    EXPECT_FALSE(skin->GetControlIdentifier()) << "owned by none";
    // The list has to exist although it is empty, so code that counts or walks the looks of such a
    // skin needs no null check of its own for it.
    ASSERT_TRUE(skin->GetLookDescriptors());
    EXPECT_EQ(skin->GetLookDescriptors()->GetCount(), 0u);
}

// String-table mode.

TEST_F(StringPanels, TheLanguageBoxOffersTheFifteenLanguagesInOrder)
{
    // The expected box items in their order, text and language id. Texts are compared exactly as
    // the box shows them. Other tests rely on this order when they select by index: 0 is English,
    // 1 French and 3 German.
    const std::vector<std::pair<std::string, int32_t>> expected = {{"English", 9},
                                                                   {"French", 12},
                                                                   {"Italian", 16},
                                                                   {"German", 7},
                                                                   {"Spanish", 10},
                                                                   {"Simplified Chinese", 4},
                                                                   {"Traditional Chinese", 31748},
                                                                   {"Japanese", 17},
                                                                   {"Korean", 18},
                                                                   {"Portugese", 22},
                                                                   {"Brazilian Portugese", 1046},
                                                                   {"Russian", 25},
                                                                   {"Turkish", 31},
                                                                   {"Polish", 21},
                                                                   {"Swedish", 29}};
    RCPtr<Panel> panel = Make(u"stringEditPanel");
    ASSERT_TRUE(panel);
    RCPtr<LCheckedComboBox> box = panel->GetPart<LCheckedComboBox>(StringW(u"checkedComboBoxLanguage"));
    ASSERT_EQ(box->GetListBox()->GetItemCount(), int32_t(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // Each box item is a pair of text and language id. A failed cast stops here with the
        // index, before the item is used.
        auto* item = dynamic_cast<LPair<StringW, int32_t>*>(box->GetItem(int32_t(i)).Get());
        ASSERT_TRUE(item) << i;
        EXPECT_EQ(Text(item->ToString()), expected[i].first);
        EXPECT_EQ(item->second, expected[i].second);
        // The panel's own language table must have the same order as the box, so an index means
        // the same language in both.
        EXPECT_EQ(Panel::kLanguages[i].id, expected[i].second);
    }
}

// Loading a bare string table narrows the box from fifteen languages to those of the application,
// here two, each one checked. A later SetAppSkin with the same application must leave that list as
// it is.
TEST_F(StringPanels, AStringTableLeavesOnlyTheApplicationsLanguagesChecked)
{
    Array<uint32_t> languages;
    languages.Add(9);
    languages.Add(7);
    // The first argument is the list of languages, the second the current one, which the box then
    // has selected after the load.
    ASSERT_EQ(Application()->SetLocales(languages, 9), S_OK);
    RCPtr<Panel> panel = Make(u"stringEditPanel");
    ASSERT_TRUE(panel);
    RCPtr<LCheckedComboBox> box = panel->GetPart<LCheckedComboBox>(StringW(u"checkedComboBoxLanguage"));
    // Lists the box's items with " checked" behind those that are, so one comparison covers which
    // languages are offered, their order and their marks.
    auto shown = [&] {
        Texts names;
        for (int32_t i = 0; i < box->GetListBox()->GetItemCount(); ++i)
            names.push_back(Text(box->GetItem(i)->ToString()) +
                            (box->GetCheckedListBox()->IsItemChecked(i) ? " checked" : ""));
        return names;
    };
    LStringTable::Entry entry;
    entry.texts[9] = StringW(u"Hello");
    entry.texts[7] = StringW(u"Hallo");
    ASSERT_EQ(panel->SetStringTable(LStringTable::Create({{StringW(u"GREETING"), entry}})), S_OK);
    EXPECT_EQ(shown(), (Texts{"English checked", "German checked"}));
    EXPECT_EQ(Text(box->GetItem(box->GetSelectedIndex())->ToString()), "English");
    EXPECT_EQ(Column(panel, 1), Texts{"Hello"});
    // Index 1 is German here because the box holds just two items by now; in the full list it
    // would be French. Changing the language must refill the value column from the other text of
    // the entry.
    box->SetSelectedIndex(1);
    EXPECT_EQ(Column(panel, 1), Texts{"Hallo"});
    ASSERT_EQ(panel->SetAppSkin(Application(), AppSkinName(StringW(u"Standard"), StringArrayT())), S_OK);
    EXPECT_EQ(shown(), (Texts{"English checked", "German checked"}));
}

// Works on a clone, so that the languages taken away stay in the application the rest of the
// fixture uses.
TEST_F(StringPanels, UncheckingALanguageTakesItOutOfTheApplicationsListEvenTheCurrentOne)
{
    RCPtr<LApplicationDescriptor> application = LApplicationDescriptor::Clone(Application());
    Array<uint32_t> languages;
    for (uint32_t id : {9u, 12u, 7u})
        languages.Add(id);
    ASSERT_EQ(application->SetLocales(languages, 9), S_OK);
    RCPtr<Panel> panel = Make(u"stringEditPanel");
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->SetAppSkin(application, AppSkinName(StringW(u"Standard"), StringArrayT())), S_OK);
    RCPtr<LCheckedComboBox> box = panel->GetPart<LCheckedComboBox>(StringW(u"checkedComboBoxLanguage"));
    // The ids are sorted because the test is about which languages remain and not about how the
    // application orders them.
    auto locales = [&] {
        std::vector<uint32_t> ids;
        for (uint32_t id : application->GetLocales())
            ids.push_back(id);
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    // SetItemChecked changes the mark; the notification sent by hand then tells the panel about
    // it, as after a click by the user.
    auto uncheck = [&](int32_t item) {
        box->GetCheckedListBox()->SetItemChecked(item, false);
        box->Distribute(LNotification::Create(u"NID_ITEM_CHECK_CHANGE", nullptr));
    };
    // The indexes are those of the full language list. Taking French out must leave the item at
    // index 0 where it was, since the next call relies on it.
    uncheck(1); // French
    EXPECT_EQ(locales(), (std::vector<uint32_t>{7, 9}));
    EXPECT_EQ(application->GetLanguage(), 9u);
    // English leaves the list of languages but stays the current language: GetLanguage still gives
    // 9 while the list holds just 7. The two are kept apart.
    uncheck(0); // English, the current language
    EXPECT_EQ(locales(), (std::vector<uint32_t>{7}));
    EXPECT_EQ(application->GetLanguage(), 9u);
}

TEST_F(StringPanels, ANewEntryWithNoLanguageChosenGoesUnderEnglishWithItsLineFeedAndIsReportedOnce)
{
    RCPtr<Panel> panel = Make(u"stringEditPanel");
    ASSERT_TRUE(panel);
    RCPtr<LStringTable> table = LStringTable::Create({});
    ASSERT_EQ(panel->SetStringTable(table), S_OK);
    // Done after the load, which selects a language itself. With no language selected the panel
    // has no id to store the text under and must fall back to 9.
    panel->GetPart<LCheckedComboBox>(StringW(u"checkedComboBoxLanguage"))->SetSelectedIndex(-1);
    RCPtr<NotificationCounter> reports = Reports(panel);
    ModalDriver driver;
    driver
        .Then([](const RCPtr<LDialog>& shown) {
            auto* dialog = dynamic_cast<LAddEditStringTableEntryDlg*>(shown.Get());
            // The text is typed as a, backslash, n, b: two characters stand for the line break.
            // The table must hold a real line feed, which the comparison with "a\nb" further down
            // proves.
            return dialog && dialog->SetEntry(StringW(u"LABEL_X"), StringW(u"a\\nb"), StringW(u"help")) == S_OK;
        })
        .EndWith(1)
        .Start();
    Click(panel, u"buttonAddStringTableEntry");
    EXPECT_EQ(Lines(driver.Failures()), "");
    LStringTable::Entry entry;
    ASSERT_TRUE(table->GetEntry(u"LABEL_X", entry));
    // One text means that the entry was not written under a second language as well.
    EXPECT_EQ(entry.texts.size(), 1u);
    EXPECT_EQ(Text(entry.texts[9]), "a\nb");
    EXPECT_EQ(Text(entry.help), "help");
    EXPECT_EQ(reports->count, 1);
}

// Changing the id in an edit makes a second entry and leaves the first with its old text. The rows
// are sorted by id, so LABEL_NEW stands before LABEL_OLD. No row is selected by hand, because the
// load has selected the single one.
TEST_F(StringPanels, AnEditThatChangesTheIdAddsTheNewIdAndKeepsTheOld)
{
    RCPtr<Panel> panel = Make(u"stringEditPanel");
    ASSERT_TRUE(panel);
    LStringTable::Entry entry;
    entry.texts[9] = StringW(u"old");
    RCPtr<LStringTable> table = LStringTable::Create({{StringW(u"LABEL_OLD"), entry}});
    ASSERT_EQ(panel->SetStringTable(table), S_OK);
    ModalDriver driver;
    driver
        .Then([](const RCPtr<LDialog>& shown) {
            auto* dialog = dynamic_cast<LAddEditStringTableEntryDlg*>(shown.Get());
            StringW id, text, help;
            // The dialog must come up with the id and text of the selected entry. If either
            // differs the step fails, and nothing new is typed.
            return dialog && dialog->GetEntry(id, text, help) == S_OK && Text(id) == "LABEL_OLD" &&
                   Text(text) == "old" && dialog->SetEntry(StringW(u"LABEL_NEW"), StringW(u"new"), help) == S_OK;
        })
        .EndWith(1)
        .Start();
    Click(panel, u"buttonEditStringTableEntry");
    EXPECT_EQ(Lines(driver.Failures()), "");
    EXPECT_EQ(Column(panel, 0), (Texts{"LABEL_NEW", "LABEL_OLD"}));
    EXPECT_EQ(Column(panel, 1), (Texts{"new", "old"}));
}

// OK on an entry shown in a language it has no text in, nothing typed, adds no empty text there
// (which would end the fallback to English) and reports nothing; a text or help typed is set
// alone. The languages: one the table lists and one it does not.
TEST_F(StringPanels, AnEditChangesOnlyWhatWasTypedInTheLanguageShown)
{
    // The language to show and what the user types. A null pointer means that the field goes back
    // as the dialog showed it, which differs from typing an empty text.
    struct Case
    {
        const char* what;
        int32_t language;
        const char16_t* text; // null: as shown
        const char16_t* help; // null: as shown
    };
    for (const Case& c :
         {Case{"German, nothing typed", 7, nullptr, nullptr}, Case{"French, nothing typed", 12, nullptr, nullptr},
          Case{"German, help typed", 7, nullptr, u"new help"}, Case{"German, text typed", 7, u"Hallo", nullptr}})
    {
        SCOPED_TRACE(c.what);
        RCPtr<Panel> panel = Make(u"stringEditPanel");
        ASSERT_TRUE(panel);
        RCPtr<LApplicationDescriptor> application = LApplicationDescriptor::Clone(Application());
        Array<uint32_t> languages;
        languages.Add(9);
        languages.Add(7);
        ASSERT_EQ(application->SetLocales(languages, 9), S_OK);
        const AppSkinName standard(StringW(u"Standard"), StringArrayT());
        ASSERT_TRUE(application->FindSkin(standard));
        // The table inside the cloned application, which is the one SetAppSkin makes the panel
        // edit. The entry is added to it before the load, so the list already has its row, and the
        // result is read from the same table later.
        const RCPtr<LStringTable> table = application->FindSkin(standard)->GetStringTable();
        ASSERT_TRUE(table);
        LStringTable::Entry entry;
        entry.texts[9] = StringW(u"Hello");
        entry.help = StringW(u"help");
        table->SetEntry(u"LABEL_ENGLISH_ONLY", entry);
        ASSERT_EQ(panel->SetAppSkin(application, standard), S_OK);
        RCPtr<LCheckedComboBox> box = panel->GetPart<LCheckedComboBox>(StringW(u"checkedComboBoxLanguage"));
        // Picks the item by language id and not by index, so the loop works whichever languages
        // the box offers.
        for (int32_t i = 0; i < box->GetListBox()->GetItemCount(); ++i)
            if (auto* language = dynamic_cast<LPair<StringW, int32_t>*>(box->GetItem(i).Get());
                language && language->second == c.language)
                box->SetSelectedIndex(i);
        const Texts ids = Column(panel, 0);
        const auto row = std::find(ids.begin(), ids.end(), "LABEL_ENGLISH_ONLY");
        // The row is searched for because the skin's own strings are in the list too and decide
        // where the new id sorts.
        ASSERT_NE(row, ids.end());
        ListOf(panel)->SetSelection(int32_t(row - ids.begin()), int32_t(row - ids.begin()), true);
        // The list shows an empty cell and not the English text, though English is what the entry
        // falls back to. This is the state from which an unchanged OK must not create a text.
        ASSERT_EQ(Column(panel, 1)[size_t(row - ids.begin())], "") << "no text of its own in that language";
        RCPtr<NotificationCounter> reports = Reports(panel);
        ModalDriver driver;
        driver
            .Then([&c](const RCPtr<LDialog>& shown) {
                auto* dialog = dynamic_cast<LAddEditStringTableEntryDlg*>(shown.Get());
                StringW id, text, help;
                // Reads what the dialog shows and hands the same values back, replaced only where
                // the case types something.
                return dialog && dialog->GetEntry(id, text, help) == S_OK &&
                       dialog->SetEntry(id, c.text ? StringW(c.text) : text, c.help ? StringW(c.help) : help) == S_OK;
            })
            .EndWith(1)
            .Start();
        Click(panel, u"buttonEditStringTableEntry");
        EXPECT_EQ(Lines(driver.Failures()), "");
        LStringTable::Entry after;
        ASSERT_TRUE(table->GetEntry(u"LABEL_ENGLISH_ONLY", after));
        // Counting the key tells an absent text from an empty one. Without a typed text the
        // language must not be in the map at all.
        EXPECT_EQ(after.texts.count(c.language), c.text ? 1u : 0u);
        if (c.text)
        {
            EXPECT_EQ(Text(after.texts[c.language]), Text(StringW(c.text)));
        }
        EXPECT_EQ(Text(after.texts[9]), "Hello");
        EXPECT_EQ(Text(after.help), c.help ? Text(StringW(c.help)) : "help");
        // One report when text or help was typed, none when OK was pressed with everything as
        // shown.
        EXPECT_EQ(reports->count, c.text || c.help ? 1 : 0);
    }
}

// An entry added in German stays in view: the refill keeps the language the user chose, and a
// sort the user chose by a header.
TEST_F(StringPanels, AnAddedEntryShowsInTheChosenLanguageAndTheChosenSort)
{
    RCPtr<LApplicationDescriptor> application = LApplicationDescriptor::Clone(Application());
    Array<uint32_t> languages;
    languages.Add(9);
    languages.Add(7);
    ASSERT_EQ(application->SetLocales(languages, 9), S_OK);
    RCPtr<Panel> panel = Make(u"stringEditPanel");
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->SetAppSkin(application, AppSkinName(StringW(u"Standard"), StringArrayT())), S_OK);
    RCPtr<LCheckedComboBox> box = panel->GetPart<LCheckedComboBox>(StringW(u"checkedComboBoxLanguage"));
    // Index 3 is German in the full list of fifteen, although the application has two languages:
    // here the skin was loaded by SetAppSkin alone, which leaves the others on offer.
    box->SetSelectedIndex(3); // German
    ASSERT_EQ(ListOf(panel)->SortByColumn(0, false), S_OK);
    ModalDriver driver;
    driver
        .Then([](const RCPtr<LDialog>& shown) {
            auto* dialog = dynamic_cast<LAddEditStringTableEntryDlg*>(shown.Get());
            return dialog && dialog->SetEntry(StringW(u"AAA_GREETING"), StringW(u"Hallo"), StringW()) == S_OK;
        })
        .EndWith(1)
        .Start();
    Click(panel, u"buttonAddStringTableEntry");
    EXPECT_EQ(Lines(driver.Failures()), "");
    EXPECT_EQ(Text(box->GetItem(box->GetSelectedIndex())->ToString()), "German");
    const Texts ids = Column(panel, 0);
    ASSERT_FALSE(ids.empty());
    // In a descending sort this id comes last, behind the strings of the skin. Under the default
    // ascending sort it would not be in the last row, so a lost sort fails here.
    EXPECT_EQ(ids.back(), "AAA_GREETING") << "descending by id";
    EXPECT_EQ(Column(panel, 1).back(), "Hallo");
}

// The application offers German alone while English stays current, so the new table has no
// language to be shown in. The list must then be empty; leaving the row "BEFORE" would show an
// entry that the panel no longer edits.
TEST_F(StringPanels, ATableLoadedWithoutItsLanguageOfferedShowsNoRowsOfTheTableBefore)
{
    RCPtr<Panel> panel = Make(u"stringEditPanel");
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->SetStringTable(LStringTable::Create({{StringW(u"BEFORE"), {}}})), S_OK);
    ASSERT_EQ(Column(panel, 0), Texts{"BEFORE"});
    Array<uint32_t> german;
    german.Add(7);
    // The call returns E_FAIL because language 9 is not in the list it is given. The test
    // continues from the state that leaves.
    EXPECT_EQ(Application()->SetLocales(german, 9), E_FAIL) << "English stays current, no longer offered";
    ASSERT_EQ(panel->SetStringTable(LStringTable::Create({{StringW(u"AFTER"), {}}})), S_OK);
    EXPECT_EQ(Column(panel, 0), Texts{});
    EXPECT_FALSE(Enabled(panel, u"buttonEditStringTableEntry"));
}

// The load selects the single row, so Remove is enabled at first. Once the row is gone there is no
// neighbour to select: the selected row becomes -1, and both buttons that need a selection are
// disabled.
TEST_F(StringPanels, RemovingTheLastEntryLeavesNothingSelectedAndEditAndRemoveDisabled)
{
    RCPtr<Panel> panel = Make(u"stringEditPanel");
    ASSERT_TRUE(panel);
    RCPtr<LStringTable> table = LStringTable::Create({{StringW(u"ONLY"), {}}});
    ASSERT_EQ(panel->SetStringTable(table), S_OK);
    RCPtr<NotificationCounter> reports = Reports(panel);
    EXPECT_TRUE(Enabled(panel, u"buttonRemoveStringTableEntry"));
    MessageBoxAnswer yes(6);
    Click(panel, u"buttonRemoveStringTableEntry");
    EXPECT_EQ(yes.asked, Texts{"Are you sure you want to remove String ID: ONLY | Remove String Table Entry | 4"});
    EXPECT_TRUE(table->entries.empty());
    EXPECT_EQ(ListOf(panel)->GetRowCount(), 0);
    EXPECT_EQ(ListOf(panel)->GetSelectedRow(), -1);
    EXPECT_FALSE(Enabled(panel, u"buttonEditStringTableEntry"));
    EXPECT_FALSE(Enabled(panel, u"buttonRemoveStringTableEntry"));
    EXPECT_EQ(reports->count, 1);
}

// Create-parameter mode.

RCPtr<LCreateParamTable> ParamFixture()
{
    return LCreateParamTable::Create({{StringW(u"RANGE_MAX"), {StringW(u"10"), StringW(u"Integer")}},
                                      {StringW(u"INITIAL_VALUE"), {StringW(u"2.5"), StringW(u"Real")}}});
}

// The rows are ordered by name, INITIAL_VALUE first, and each value must stay with its name:
// "2.5", then "10". The counter listens before the load, which has to be silent.
TEST_F(StringPanels, CreateParametersShowSortedByNameWithTheirValueTexts)
{
    RCPtr<Panel> panel = Make(u"createParamsEditPanel");
    ASSERT_TRUE(panel);
    RCPtr<NotificationCounter> reports = Reports(panel);
    ASSERT_EQ(panel->SetCreateParamTable(ParamFixture()), S_OK);
    EXPECT_EQ(Column(panel, 0), (Texts{"INITIAL_VALUE", "RANGE_MAX"}));
    EXPECT_EQ(Column(panel, 1), (Texts{"2.5", "10"}));
    EXPECT_EQ(ListOf(panel)->GetSelectedRow(), 0);
    EXPECT_EQ(reports->count, 0);
}

// What is put into the dialog and what must come out. The dialog takes the type as a number, while
// the table stores its name, so both are given.
struct ParamAddCase
{
    const char* name;
    const char* value;
    int32_t type;
    Texts names;
    const char* storedType;
};

// Both names sort between the two of the fixture, so the new row lands in the middle and the
// selection has to find it there.
const ParamAddCase kParamAddCases[] = {
    {"NOT_FOCUSABLE", "True", kCreateParamBoolean, {"INITIAL_VALUE", "NOT_FOCUSABLE", "RANGE_MAX"}, "Boolean"},
    {"MAX_TEXT", "abc", kCreateParamString, {"INITIAL_VALUE", "MAX_TEXT", "RANGE_MAX"}, "String"},
};

// Checks the table itself as well as the list: value text, type name and row order. The new row
// must be the selected one, and the whole add gives one report.
TEST_F(StringPanels, AnAddedParameterEndsInTheTableReportedOnce)
{
    for (const ParamAddCase& c : kParamAddCases)
    {
        SCOPED_TRACE(c.name);
        RCPtr<Panel> panel = Make(u"createParamsEditPanel");
        ASSERT_TRUE(panel);
        RCPtr<LCreateParamTable> table = ParamFixture();
        ASSERT_EQ(panel->SetCreateParamTable(table), S_OK);
        RCPtr<NotificationCounter> reports = Reports(panel);
        ModalDriver driver;
        driver
            .Then([&c](const RCPtr<LDialog>& shown) {
                auto* dialog = dynamic_cast<LAddEditCreateParamEntryDlg*>(shown.Get());
                return dialog && dialog->SetEntry(StringW(c.name), StringW(c.value), c.type) == S_OK;
            })
            .EndWith(1)
            .Start();
        Click(panel, u"buttonAddCreateParam");
        EXPECT_EQ(Lines(driver.Failures()), "");
        EXPECT_EQ(Column(panel, 0), c.names);
        const auto found = table->GetParams().find(StringW(c.name));
        // Stops before the iterator is used when the parameter did not reach the table.
        ASSERT_NE(found, table->GetParams().end());
        EXPECT_EQ(Text(found->second.mValue), c.value);
        EXPECT_EQ(Text(found->second.mTypeName), c.storedType);
        EXPECT_EQ(Text(ListOf(panel)->GetItemText(0, ListOf(panel)->GetSelectedRow())), c.name);
        EXPECT_EQ(reports->count, 1);
    }
}

// An entry given the id of another entry of its table, added or by an edit of its id, would write
// over that entry's text and help (or value): OK is refused with the reason, and nothing changes.
TEST_F(StringPanels, AnEntryCannotTakeTheIdOfAnotherEntryOfItsTable)
{
    // Each entry has its own text and help, so an overwrite of either field by the other entry's
    // values would show in the comparison.
    LStringTable::Entry a, b;
    a.texts[9] = StringW(u"a");
    a.help = StringW(u"help a");
    b.texts[9] = StringW(u"b");
    b.help = StringW(u"help b");
    const LStringTable::Entries strings{{StringW(u"LABEL_A"), a}, {StringW(u"LABEL_B"), b}};
    // Add and edit for both table modes. A fill step only enters the values, and that must succeed
    // even with a taken id: the refusal belongs to OK.
    const struct
    {
        const char* what;
        const char16_t* record;
        const char16_t* button;
        ModalDriver::Step fill;
    } cases[] = {
        {"Add String onto an id there", u"stringEditPanel", u"buttonAddStringTableEntry",
         [](const RCPtr<LDialog>& shown) {
             auto* dialog = dynamic_cast<LAddEditStringTableEntryDlg*>(shown.Get());
             return dialog && dialog->SetEntry(StringW(u"LABEL_B"), StringW(u"new"), StringW()) == S_OK;
         }},
        {"Edit String with its id changed to one there", u"stringEditPanel", u"buttonEditStringTableEntry",
         [](const RCPtr<LDialog>& shown) {
             auto* dialog = dynamic_cast<LAddEditStringTableEntryDlg*>(shown.Get());
             return dialog && dialog->SetEntry(StringW(u"LABEL_B"), StringW(u"a"), StringW(u"help a")) == S_OK;
         }},
        {"Add Parameter onto a name there", u"createParamsEditPanel", u"buttonAddCreateParam",
         [](const RCPtr<LDialog>& shown) {
             auto* dialog = dynamic_cast<LAddEditCreateParamEntryDlg*>(shown.Get());
             return dialog && dialog->SetEntry(StringW(u"RANGE_MAX"), StringW(u"abc"), kCreateParamString) == S_OK;
         }},
        {"Edit Parameter with its name changed to one there", u"createParamsEditPanel", u"buttonEditCreateParam",
         [](const RCPtr<LDialog>& shown) {
             auto* dialog = dynamic_cast<LAddEditCreateParamEntryDlg*>(shown.Get());
             return dialog && dialog->SetEntry(StringW(u"RANGE_MAX"), StringW(u"2.5"), kCreateParamReal) == S_OK;
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        RCPtr<Panel> panel = Make(c.record);
        ASSERT_TRUE(panel);
        // Both tables are made for each case, though the panel loads just one of them; the checks
        // at the end can then be the same for all cases, and the other table is trivially
        // unchanged.
        const RCPtr<LStringTable> table = LStringTable::Create(strings);
        const RCPtr<LCreateParamTable> params = ParamFixture();
        const bool stringMode = std::u16string(c.record) == u"stringEditPanel";
        ASSERT_EQ(stringMode ? panel->SetStringTable(table) : panel->SetCreateParamTable(params), S_OK);
        // The edit cases need the row whose id is not the one typed. Row 0 is LABEL_A or
        // INITIAL_VALUE, while the fills use LABEL_B and RANGE_MAX.
        ListOf(panel)->SetSelection(0, 0, true); // LABEL_A, INITIAL_VALUE
        // A copy of the map taken before the click, to compare the whole content afterwards.
        const LCreateParamTable::ParamMap paramsBefore = params->GetParams();
        RCPtr<NotificationCounter> reports = Reports(panel);
        std::string reason;
        ModalDriver driver;
        driver.Then(c.fill)
            .Then([&reason](const RCPtr<LDialog>& dialog) {
                // Close(1) is what OK does and returns whether the dialog closed. The step
                // succeeds only when it did not. The reason is kept in a local of the test because
                // the dialog is gone when the expectations run.
                const bool closed = dialog->Close(1);
                reason = Text(dialog->GetPart<LLabel>(u"labelReason")->GetText());
                return !closed;
            })
            .EndWith(2)
            .Start();
        Click(panel, c.button);
        EXPECT_EQ(Lines(driver.Failures()), "");
        EXPECT_EQ(reason, "Another entry has that id.");
        EXPECT_TRUE(LStringTable::EntriesEqual(table->entries, strings)) << "the strings changed";
        EXPECT_TRUE(params->GetParams() == paramsBefore) << "the parameters changed";
        EXPECT_EQ(reports->count, 0);
    }
}

// Descending by name the new parameter belongs between RANGE_MAX and INITIAL_VALUE. After the
// refill the sort must still be the user's, and the selection must be on the new row.
TEST_F(StringPanels, AnAddedParameterKeepsTheSortTheUserChose)
{
    RCPtr<Panel> panel = Make(u"createParamsEditPanel");
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->SetCreateParamTable(ParamFixture()), S_OK);
    ASSERT_EQ(ListOf(panel)->SortByColumn(0, false), S_OK);
    ModalDriver driver;
    driver
        .Then([](const RCPtr<LDialog>& shown) {
            auto* dialog = dynamic_cast<LAddEditCreateParamEntryDlg*>(shown.Get());
            return dialog && dialog->SetEntry(StringW(u"NOT_FOCUSABLE"), StringW(u"True"), 0) == S_OK;
        })
        .EndWith(1)
        .Start();
    Click(panel, u"buttonAddCreateParam");
    EXPECT_EQ(Lines(driver.Failures()), "");
    EXPECT_EQ(Column(panel, 0), (Texts{"RANGE_MAX", "NOT_FOCUSABLE", "INITIAL_VALUE"}));
    EXPECT_EQ(Text(ListOf(panel)->GetItemText(0, ListOf(panel)->GetSelectedRow())), "NOT_FOCUSABLE");
}

// No table is loaded before the click. The add must create one and keep it in the panel, where
// GetCreateParamTable hands it out, so that a parameter added first is not lost.
TEST_F(StringPanels, AnAddWithoutATableMakesOneThePanelHolds)
{
    RCPtr<Panel> panel = Make(u"createParamsEditPanel");
    ASSERT_TRUE(panel);
    ModalDriver driver;
    driver
        .Then([](const RCPtr<LDialog>& shown) {
            auto* dialog = dynamic_cast<LAddEditCreateParamEntryDlg*>(shown.Get());
            return dialog && dialog->SetEntry(StringW(u"NOT_FOCUSABLE"), StringW(u"True"), 0) == S_OK;
        })
        .EndWith(1)
        .Start();
    Click(panel, u"buttonAddCreateParam");
    EXPECT_EQ(Lines(driver.Failures()), "");
    ASSERT_TRUE(panel->GetCreateParamTable());
    StringW value;
    EXPECT_TRUE(panel->GetCreateParamTable()->Lookup(u"NOT_FOCUSABLE", value));
    EXPECT_EQ(Text(value), "True");
}

// Two questions about Edit: with one row selected the dialog opens with that parameter's name,
// value and type as a number; with two rows selected there is no single parameter to edit and no
// dialog may open.
TEST_F(StringPanels, AnEditHandsTheDialogTheValueAndTypeAndTwoSelectedRowsEditNothing)
{
    RCPtr<Panel> panel = Make(u"createParamsEditPanel");
    ASSERT_TRUE(panel);
    RCPtr<LCreateParamTable> table = ParamFixture();
    ASSERT_EQ(panel->SetCreateParamTable(table), S_OK);
    RCPtr<NotificationCounter> reports = Reports(panel);
    ListOf(panel)->SetSelection(1, 1, true);
    ModalDriver driver;
    driver
        .Then([](const RCPtr<LDialog>& shown) {
            auto* dialog = dynamic_cast<LAddEditCreateParamEntryDlg*>(shown.Get());
            StringW id, value;
            int32_t type = -1;
            // The table stores the type as the text "Integer", and the dialog has to return the
            // matching constant. `type` starts at -1, so a GetEntry that does not set it cannot
            // pass by chance.
            return dialog && dialog->GetEntry(id, value, type) == S_OK && Text(id) == "RANGE_MAX" &&
                   Text(value) == "10" && type == kCreateParamInteger;
        })
        .EndWith(2)
        .Start();
    Click(panel, u"buttonEditCreateParam");
    EXPECT_EQ(Lines(driver.Failures()), "");
    // The check of the contents and the end of the dialog are two steps. The count proves that the
    // dialog really opened; without it a click that did nothing would pass, as the expectations
    // within the step would not have run.
    EXPECT_EQ(driver.StepsRun(), 2u);

    // Selects the rows 0 to 1 as a range. The count is asserted first, because with one row
    // selected the click below would open a dialog that no driver is there to end.
    ListOf(panel)->SetSelection(0, 1, true);
    ASSERT_EQ(ListOf(panel)->GetSelectedRows().GetCount(), 2u);
    Click(panel, u"buttonEditCreateParam");
    EXPECT_FALSE(ModalDriver::ModalDialog());
    EXPECT_EQ(table->GetParams().size(), 2u);
    EXPECT_EQ(reports->count, 0);
}

// Row 1 is RANGE_MAX, and the question must name it. It was the last row, so after the removal the
// selection moves up to row 0, the one parameter left.
TEST_F(StringPanels, RemovingAParameterAsksAndTakesItOut)
{
    RCPtr<Panel> panel = Make(u"createParamsEditPanel");
    ASSERT_TRUE(panel);
    RCPtr<LCreateParamTable> table = ParamFixture();
    ASSERT_EQ(panel->SetCreateParamTable(table), S_OK);
    RCPtr<NotificationCounter> reports = Reports(panel);
    ListOf(panel)->SetSelection(1, 1, true);
    MessageBoxAnswer yes(6);
    Click(panel, u"buttonRemoveCreateParam");
    EXPECT_EQ(yes.asked,
              Texts{"Are you sure you want to remove Create Param ID: RANGE_MAX | Remove Create Param Entry | 4"});
    EXPECT_EQ(Column(panel, 0), Texts{"INITIAL_VALUE"});
    EXPECT_EQ(table->GetParams().size(), 1u);
    EXPECT_EQ(ListOf(panel)->GetSelectedRow(), 0);
    EXPECT_EQ(reports->count, 1);
}

// The host loads the panel anew while an add dialog runs: the add, confirmed after, belongs to
// what the panel showed before and is dropped, in each mode.
TEST_F(StringPanels, AnAddWhoseHostReloadsThePanelMeanwhileIsDropped)
{
    {
        SCOPED_TRACE("child controls");
        RCPtr<Panel> panel = Make(u"childViewPanel");
        ASSERT_TRUE(panel);
        // The second control has no children at all, so a child added to the wrong one could not
        // hide among others.
        RCPtr<LControlDescriptor> first = FixtureControl(kThreeChildren), second = FixtureControl({});
        ASSERT_EQ(panel->SetControlDescriptor(first), S_OK);
        RCPtr<NotificationCounter> reports = Reports(panel);
        EditWhileReloaded(
            panel, u"buttonAddChild",
            [](const RCPtr<LDialog>& shown) {
                auto* dialog = dynamic_cast<LAddEditControlDlg*>(shown.Get());
                return dialog && dialog->SetControl(StringW(u"MyButton"), StringW(u"okButton")) == S_OK;
            },
            [&] { panel->SetControlDescriptor(second); });
        // The child must be in neither control: not in the first, which the panel no longer shows,
        // nor in the second, for which the user did not enter it. No report may come from the
        // reload or from the dropped add.
        EXPECT_EQ(ChildNames(first), (Texts{"buttonA", "labelB", "buttonC"}));
        EXPECT_EQ(ChildNames(second), Texts{});
        EXPECT_EQ(reports->count, 0);
    }
    {
        SCOPED_TRACE("string table");
        RCPtr<Panel> panel = Make(u"stringEditPanel");
        ASSERT_TRUE(panel);
        // Two empty tables that differ just by identity. Comparing contents would not tell them
        // apart, so the panel has to notice that it was loaded anew.
        RCPtr<LStringTable> first = LStringTable::Create({}), second = LStringTable::Create({});
        ASSERT_EQ(panel->SetStringTable(first), S_OK);
        RCPtr<NotificationCounter> reports = Reports(panel);
        EditWhileReloaded(
            panel, u"buttonAddStringTableEntry",
            [](const RCPtr<LDialog>& shown) {
                auto* dialog = dynamic_cast<LAddEditStringTableEntryDlg*>(shown.Get());
                return dialog && dialog->SetEntry(StringW(u"LABEL_X"), StringW(u"x"), StringW()) == S_OK;
            },
            [&] { panel->SetStringTable(second); });
        EXPECT_TRUE(first->entries.empty());
        EXPECT_TRUE(second->entries.empty());
        EXPECT_EQ(reports->count, 0);
    }
    {
        SCOPED_TRACE("create parameters");
        RCPtr<Panel> panel = Make(u"createParamsEditPanel");
        ASSERT_TRUE(panel);
        RCPtr<LCreateParamTable> first = ParamFixture(), second = LCreateParamTable::Create({});
        ASSERT_EQ(panel->SetCreateParamTable(first), S_OK);
        RCPtr<NotificationCounter> reports = Reports(panel);
        EditWhileReloaded(
            panel, u"buttonAddCreateParam",
            [](const RCPtr<LDialog>& shown) {
                auto* dialog = dynamic_cast<LAddEditCreateParamEntryDlg*>(shown.Get());
                return dialog && dialog->SetEntry(StringW(u"NOT_FOCUSABLE"), StringW(u"True"), 0) == S_OK;
            },
            [&] { panel->SetCreateParamTable(second); });
        // The first table keeps the two parameters of the fixture and the second stays empty, so
        // the confirmed parameter reached neither.
        EXPECT_EQ(first->GetParams().size(), 2u);
        EXPECT_TRUE(second->GetParams().empty());
        EXPECT_EQ(reports->count, 0);
    }
}
}
