// The skin editor's look list dialog made from the shipped editor skin: one row per slot with its
// label and its look's name to pick among the application's registered looks (an anonymous look
// shown by its name, though not offered; the editor's own looks never); the first row never offering no look; remove enabled from two rows
// on; add and remove on the selected row; a look picked by real input in the row's combo box; and
// the list read back keeping every slot the author did not touch, overrides and all, a duplicated
// slot as a copy and a re-picked one as a new look. A skin with a part of another type or a look
// list of three columns makes no dialog (a missing part: EditorDialogScreensTest), and without
// any registered look the first row keeps showing no look.
#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/LookDescriptor.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/EditLookListDlg.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/ListBoxItem.h"
#include "ZIZizuzorir/Controls/MultiColumnListBox.h"
#include "tests/ZIZizuzorir/Controls/EditorDialogFixture.h"
#include "tests/ZIZizuzorir/Controls/EditorSkinChecks.h"
#include "tests/ZIZizuzorir/Controls/ScrollingParts.h"
#include "tests/support/Gui/ControlInput.h"
#include "tests/support/Gui/GuiTest.h"
#include "tests/support/Gui/ModalDriver.h"

#include <algorithm>
#include <fstream>

// A namespace of its own: the test files of one program are compiled together.
namespace LookListDialogTests
{
using namespace EditorTests;
using TestSupport::Gui::ModalDriver;
using Texts = std::vector<std::string>;
using Json = EditorSkinChecks::Json;

const std::string kNoLook = "< No Look Defined >";

Texts ToTexts(const StringArrayT& array)
{
    Texts texts;
    for (uint32_t i = 0; i < array.GetCount(); ++i)
        texts.push_back(array.GetAt(i)->ToNarrow().GetString());
    return texts;
}

// Every registered look's name, the editor's own ("Skinning.") among them.
Texts AllRegisteredNames()
{
    StringArrayT names;
    LLookDescriptorBase::GetNames(names, /*includeAnonymous*/ false);
    return ToTexts(names);
}

// The registered looks an author may pick: the application's, never the editor's own.
Texts RegisteredNames()
{
    Texts names = AllRegisteredNames();
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& name) { return name.rfind("Skinning.", 0) == 0; }),
                names.end());
    return names;
}

RCPtr<LookDescriptorList> ListOf(const std::vector<RCPtr<LLookDescriptor>>& looks)
{
    RCPtr<LookDescriptorList> list = LookDescriptorList::Create(0, 0);
    for (const RCPtr<LLookDescriptor>& look : looks)
        list->Add(look);
    return list;
}

using EditorTests::Narrow;

std::string BaseName(const RCPtr<LLookDescriptor>& look)
{
    return look && look->mBase ? look->mBase->GetName().ToNarrow().GetString() : kNoLook;
}

class LookListDialog : public EditorDialogFixture
{
protected:
    void SetUp() override
    {
        EditorDialogFixture::SetUp();
        registered = RegisteredNames();
        ASSERT_GE(registered.size(), 4u);
        ASSERT_TRUE(MakeDialog());
    }
    bool MakeDialog()
    {
        dialog = Make<LEditLookListDlg>(u"dialogEditLookList");
        table = dialog ? dialog->GetPart<LMultiColumnListBox>(u"multiColumnListBoxLooksLookNames")
                       : RCPtr<LMultiColumnListBox>();
        return dialog && table;
    }
    // A look over the registered look of the name; with `overrides`, all three set.
    RCPtr<LLookDescriptor> Look(const std::string& name, bool overrides = false) const
    {
        RCPtr<LLookDescriptor> look = LLookDescriptor::Create(LLookDescriptorBase::FindByName(Wide(name), true));
        EXPECT_TRUE(look) << name;
        if (look && overrides)
            look->SetParts(LLookDescriptorBase::FindByName(Wide(registered.back()), false)->GetClientPart(),
                           LNonClientList::GetEmpty(), LLookTextDescriptor::GetNoText());
        return look;
    }
    Texts Column(int32_t column) const
    {
        Texts texts;
        for (int32_t row = 0; row < table->GetRowCount(); ++row)
            texts.push_back(Narrow(table->GetItemText(column, row)));
        return texts;
    }
    Texts Choices(int32_t row) const
    {
        Texts texts;
        RCPtr<LTaggableArray> choices = AsChoices(table->GetItem(1, row));
        for (uint32_t i = 0; choices && i < choices->GetCount(); ++i)
            texts.push_back(Narrow((*choices->GetAt(i))->ToString()));
        return texts;
    }
    bool RemoveEnabled() const { return dialog->GetPart<LButton>(u"buttonRemoveLook")->IsEnabled(false); }
    RCPtr<LookDescriptorList> ReadBack() const
    {
        RCPtr<LookDescriptorList> looks;
        EXPECT_EQ(dialog->GetLookList(looks), S_OK);
        return looks;
    }
    // The author's pick of the name in the row's look box by real input on the running dialog,
    // in a window of its size: a click on the row's look cell shows its combo box, a click on
    // that opens its list and a click on the name's row picks it.
    bool Pick(const RCPtr<LDialog>& shown, int32_t row, const std::string& name) const
    {
        const Texts choices = Choices(row);
        const int32_t index = int32_t(std::find(choices.begin(), choices.end(), name) - choices.begin());
        RCPtr<LListBoxItem> item = table->GetColumn(1)->GetItemControl(row);
        auto* box = item ? dynamic_cast<LComboBox*>(item->GetEditor().Get()) : nullptr;
        if (index == int32_t(choices.size()) || !box)
            return false;
        FitWindowToDialog(shown);
        TestSupport::Gui::ControlInput input = RealInput(shown);
        const std::string cell = "multiColumnListBoxLooksLookNames/listboxNoScroll2/" + Narrow(item->GetName());
        if (!input.Click(cell) || !input.Click(cell + "/editable") || !box->IsDropDownOpen())
            return false;
        box->GetListBox()->EnsureVisible(index);
        input.Step(50);
        int32_t visible = -1;
        box->GetListBox()->GetVisibleRow(index, visible);
        RCPtr<LControl> choice = visible < 0 ? nullptr : box->GetListBox()->GetItemControl(visible);
        return choice && input.Click(cell + "/editable/listBox/" + Narrow(choice->GetName())) &&
               Narrow(table->GetItemText(1, row)) == name;
    }
    // The entries of the list, to tell that it is left as it was.
    static std::vector<const LLookDescriptor*> Entries(const RCPtr<LookDescriptorList>& looks)
    {
        std::vector<const LLookDescriptor*> entries;
        for (uint32_t i = 0; i < looks->GetCount(); ++i)
            entries.push_back(looks->GetAt(i)->Get());
        return entries;
    }

    Texts registered;
    RCPtr<LEditLookListDlg> dialog;
    RCPtr<LMultiColumnListBox> table;
};

TEST_F(LookListDialog, ShowsOneRowPerSlotLabelledByIndexWithTheRegisteredLooksToChoose)
{
    const std::string& a = registered[0];
    const std::string& b = registered[1];
    RCPtr<LookDescriptorList> looks =
        ListOf({Look(b), nullptr, Look(a, true), Look(b), nullptr, Look(a), Look(b), Look(a)});
    const auto entries = Entries(looks);
    ASSERT_EQ(dialog->SetLookList(looks, nullptr), S_OK);
    EXPECT_EQ(Column(0), (Texts{"Look Index 00:", "Look Index 01:", "Look Index 02:", "Look Index 03:",
                                "Look Index 04:", "Look Index 05:", "Look Index 06:", "Look Index 07:"}));
    EXPECT_EQ(Column(1), (Texts{b, kNoLook, a, b, kNoLook, a, b, a}));
    EXPECT_EQ(Choices(0), registered) << "the first row offers no empty look";
    EXPECT_GT(AllRegisteredNames().size(), registered.size()) << "the editor's own looks are registered beside";
    Texts withNone = registered;
    withNone.insert(withNone.begin(), kNoLook);
    for (int32_t row = 1; row < 8; ++row)
        EXPECT_EQ(Choices(row), withNone) << row;
    EXPECT_EQ(table->GetSelectedRow(), 0);
    EXPECT_EQ(Entries(looks), entries) << "the host's list unchanged";
}

TEST_F(LookListDialog, WithARunTimeControlTheRowsAreLabelledByItsLookNames)
{
    RCPtr<LControl> control = dialog->GetPart<LButton>(u"buttonAddLook");
    ASSERT_EQ(dialog->SetLookList(ListOf({Look(registered[0]), Look(registered[1]), nullptr}), control), S_OK);
    Texts expected;
    for (uint32_t i = 0; i < 3; ++i)
        expected.push_back(Narrow(control->GetLookName(i)));
    EXPECT_EQ(Column(0), expected);
    EXPECT_NE(expected[0], "Look Index 00:") << "a button names its looks by state";
}

TEST_F(LookListDialog, AnEmptyFirstSlotShowsTheFirstRegisteredLookAndReadsBackAsIt)
{
    ASSERT_EQ(dialog->SetLookList(ListOf({nullptr, nullptr}), nullptr), S_OK);
    EXPECT_EQ(Column(1), (Texts{registered[0], kNoLook}));
    RCPtr<LookDescriptorList> back = ReadBack();
    ASSERT_EQ(back->GetCount(), 2u);
    EXPECT_EQ(BaseName(*back->GetAt(0)), registered[0]);
    EXPECT_FALSE(*back->GetAt(1));
}

struct RowCountCase
{
    uint32_t slots;
    int32_t selected;
    bool removeEnabled;
};

TEST_F(LookListDialog, RemoveIsEnabledFromTwoRowsOnAndTheFirstRowIsSelected)
{
    const RowCountCase cases[] = {{3, 0, true}, {2, 0, true}, {1, 0, false}, {0, -1, false}};
    for (const RowCountCase& c : cases)
    {
        std::vector<RCPtr<LLookDescriptor>> looks(c.slots, Look(registered[1]));
        ASSERT_EQ(dialog->SetLookList(ListOf(looks), nullptr), S_OK);
        EXPECT_EQ(table->GetRowCount(), int32_t(c.slots));
        EXPECT_EQ(table->GetSelectedRow(), c.selected) << c.slots;
        EXPECT_EQ(RemoveEnabled(), c.removeEnabled) << c.slots;
    }
}

TEST_F(LookListDialog, ReadingBackUntouchedRowsGivesTheirOwnLooksIntoAnEmptiedList)
{
    RCPtr<LookDescriptorList> given = ListOf({Look(registered[1], true), nullptr, Look(registered[2], true)});
    ASSERT_EQ(dialog->SetLookList(given, nullptr), S_OK);
    RCPtr<LookDescriptorList> back =
        ListOf({Look(registered[3]), Look(registered[3]), Look(registered[3]), Look(registered[3])});
    ASSERT_EQ(dialog->GetLookList(back), S_OK);
    ASSERT_EQ(back->GetCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(back->GetAt(i)->Get(), given->GetAt(i)->Get()) << i;
    EXPECT_EQ(dialog->SetLookList(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(table->GetRowCount(), 3) << "a null list changes nothing";
}

// Run modally, the author re-picks the look of slot 1 and duplicates it, then duplicates slot 2,
// and closes: the slots not touched keep their looks, overrides and all; the re-picked slot and
// its duplicate are two new looks over the picked one; the duplicate of slot 2 is a copy of its
// look.
TEST_F(LookListDialog, RunModallyDuplicatesAndRepicksSlotsAndKeepsTheOverridesOfTheOthers)
{
    RCPtr<LookDescriptorList> given =
        ListOf({Look(registered[0], true), Look(registered[1], true), Look(registered[2], true), Look(registered[0])});
    const auto entries = Entries(given);
    ASSERT_EQ(dialog->SetLookList(given, nullptr), S_OK);
    const std::string picked = registered[3];
    ModalDriver driver;
    driver.Then([&](const RCPtr<LDialog>& shown) { return Pick(shown, 1, picked); })
        .Then([&](const RCPtr<LDialog>&) { return table->GetSelectedRow() == 1; })
        .Click("buttonAddLook")
        .Then([&](const RCPtr<LDialog>&) { return table->SetSelection(3, -1, true) >= 0; })
        .Click("buttonAddLook")
        .Click("buttonClose")
        .Start();
    EXPECT_EQ(dialog->DoModal(), 1);
    EXPECT_EQ(Lines(driver.Failures()), "");
    EXPECT_EQ(Column(1), (Texts{registered[0], picked, picked, registered[2], registered[2], registered[0]}));
    EXPECT_EQ(table->GetSelectedRow(), 3);

    RCPtr<LookDescriptorList> back = ReadBack();
    ASSERT_EQ(back->GetCount(), 6u);
    auto at = [&](const RCPtr<LookDescriptorList>& list, uint32_t i) { return *list->GetAt(i); };
    EXPECT_EQ(at(back, 0).Get(), at(given, 0).Get()) << "untouched";
    EXPECT_EQ(at(back, 3).Get(), at(given, 2).Get()) << "the duplicated slot itself";
    EXPECT_EQ(at(back, 5).Get(), at(given, 3).Get()) << "untouched, two slots on";

    for (uint32_t i : {1u, 2u})
    {
        const RCPtr<LLookDescriptor>& repicked = at(back, i);
        ASSERT_TRUE(repicked) << i;
        EXPECT_EQ(BaseName(repicked), picked) << i;
        EXPECT_FALSE(repicked->mClientPart || repicked->mNonClientList || repicked->mTextDescriptor)
            << "a new look without overrides: " << i;
    }
    EXPECT_NE(at(back, 1).Get(), at(back, 2).Get()) << "the re-picked slot and its duplicate, two looks";

    const RCPtr<LLookDescriptor>& copy = at(back, 4);
    const RCPtr<LLookDescriptor>& source = at(given, 2);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.Get(), source.Get()) << "a slot of its own";
    EXPECT_EQ(copy->mBase, source->mBase);
    EXPECT_EQ(copy->mClientPart, source->mClientPart);
    EXPECT_EQ(copy->mNonClientList, source->mNonClientList);
    EXPECT_EQ(copy->mTextDescriptor, source->mTextDescriptor);
    ASSERT_TRUE(source->mClientPart && source->mNonClientList && source->mTextDescriptor);

    EXPECT_EQ(Entries(given), entries) << "the host's list unchanged";
    EXPECT_EQ(at(given, 1)->mBase->GetName(), Wide(registered[1]));
}

// A look built from parts alone has an anonymous name, which no row offers: its slot shows the
// name all the same and, untouched, reads back as its own look.
TEST_F(LookListDialog, AnAnonymousLookShowsItsNameAndReadsBackAsItself)
{
    const RCPtr<LLookDescriptorBase> anonymous = LLookDescriptorBase::FindOrCreate(
        LLookDescriptorBase::FindByName(Wide(registered.back()), false)->GetClientPart(), LNonClientList::GetEmpty(),
        LLookTextDescriptor::GetNoText());
    ASSERT_TRUE(anonymous);
    const std::string name = Narrow(anonymous->GetName());
    ASSERT_EQ(name.substr(0, 1), "*") << name;
    RCPtr<LookDescriptorList> given = ListOf({Look(registered[0]), LLookDescriptor::Create(anonymous)});
    ASSERT_EQ(dialog->SetLookList(given, nullptr), S_OK);
    EXPECT_EQ(Column(1), (Texts{registered[0], name}));
    const Texts choices = Choices(1);
    EXPECT_EQ(std::find(choices.begin(), choices.end(), name), choices.end()) << "not offered";
    RCPtr<LookDescriptorList> back = ReadBack();
    ASSERT_EQ(back->GetCount(), 2u);
    EXPECT_EQ(back->GetAt(1)->Get(), given->GetAt(1)->Get());
}

// The buttons act on the selected row; the rows are rebuilt and the row selected again.
struct ButtonCase
{
    const char* what;
    uint32_t slots; // slots of looks 0, 1, 2, ... of the registered ones
    int32_t selected;
    const char* button;
    std::vector<int> looks; // the rows after, by registered look
    int32_t selectedAfter;
};
void PrintTo(const ButtonCase& c, std::ostream* out)
{
    *out << c.what;
}

const ButtonCase kButtonCases[] = {
    {"add with no rows does nothing", 0, -1, "buttonAddLook", {}, -1},
    {"add with row 2 of 4 duplicates it", 4, 2, "buttonAddLook", {0, 1, 2, 2, 3}, 2},
    {"add with the last row", 2, 1, "buttonAddLook", {0, 1, 1}, 1},
    {"remove with row 1 of 3", 3, 1, "buttonRemoveLook", {0, 2}, 1},
    {"remove with the last row selected leaves row 0 selected", 3, 2, "buttonRemoveLook", {0, 1}, 0},
    {"remove with one row is disabled", 1, 0, "buttonRemoveLook", {0}, 0},
};

class LookListButtons : public LookListDialog, public testing::WithParamInterface<ButtonCase>
{};

TEST_P(LookListButtons, ActOnTheSelectedRow)
{
    const ButtonCase& c = GetParam();
    std::vector<RCPtr<LLookDescriptor>> looks;
    for (uint32_t i = 0; i < c.slots; ++i)
        looks.push_back(Look(registered[i], /*overrides*/ true));
    ASSERT_EQ(dialog->SetLookList(ListOf(looks), nullptr), S_OK);
    ModalDriver driver;
    driver.Then([&](const RCPtr<LDialog>&) { return c.selected < 0 || table->SetSelection(c.selected, -1, true) >= 0; })
        .Click(c.button)
        .Click("buttonClose")
        .Start();
    EXPECT_EQ(dialog->DoModal(), 1);
    EXPECT_EQ(Lines(driver.Failures()), "");
    Texts expected;
    for (int look : c.looks)
        expected.push_back(registered[size_t(look)]);
    EXPECT_EQ(Column(1), expected);
    EXPECT_EQ(table->GetSelectedRow(), c.selectedAfter);
    EXPECT_EQ(RemoveEnabled(), c.looks.size() > 1);
    RCPtr<LookDescriptorList> back = ReadBack();
    ASSERT_EQ(back->GetCount(), c.looks.size()) << "one entry per row";
    // Every row gives back its slot's own look, overrides and all; a duplicate a copy of it.
    const bool added = std::string(c.button) == "buttonAddLook";
    for (uint32_t r = 0; r < back->GetCount(); ++r)
    {
        const RCPtr<LLookDescriptor>& look = *back->GetAt(r);
        const RCPtr<LLookDescriptor>& source = looks[size_t(c.looks[r])];
        ASSERT_TRUE(look) << r;
        EXPECT_EQ(look.Get() == source.Get(), !(added && int32_t(r) == c.selected + 1)) << r;
        EXPECT_EQ(look->mBase, source->mBase) << r;
        EXPECT_TRUE(look->mClientPart && look->mClientPart == source->mClientPart) << r;
        EXPECT_TRUE(look->mNonClientList && look->mNonClientList == source->mNonClientList) << r;
        EXPECT_TRUE(look->mTextDescriptor && look->mTextDescriptor == source->mTextDescriptor) << r;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LookListButtons, testing::ValuesIn(kButtonCases));

TEST_F(LookListDialog, CloseEndsWithOneAndCancelWithTwo)
{
    for (auto [button, result] : {std::pair{"buttonClose", 1}, std::pair{"buttonCancel", 2}})
    {
        ASSERT_TRUE(MakeDialog());
        ASSERT_EQ(dialog->SetLookList(ListOf({Look(registered[0])}), nullptr), S_OK);
        ModalDriver driver;
        driver.Click(button).Start();
        EXPECT_EQ(dialog->DoModal(), result) << button;
        EXPECT_EQ(Lines(driver.Failures()), "") << button;
    }
}

TEST_F(LookListDialog, TheTitleIsItsFormatWithTheSkinAndControlNames)
{
    dialog->SetTitle(StringW(u"Main"), StringW(u"labelTitle"));
    EXPECT_EQ(Narrow(dialog->GetText()), "Edit Look List of Main : labelTitle");
    // A format its author got wrong shows the names alone.
    LStringTable::Entry entry;
    ASSERT_TRUE(dialog->GetStringTable()->GetEntry(u"LABEL", entry));
    entry.texts[kLcidEnglish] = StringW(u"Looks %u");
    dialog->GetStringTable()->SetEntry(u"LABEL", entry);
    dialog->SetTitle(StringW(u"Main"), StringW(u"labelTitle"));
    EXPECT_EQ(Narrow(dialog->GetText()), "Main labelTitle");
}

// A copy of the skin whose dialog has a part of another type, or a look list box of another width
// (the missing parts are among the other dialogs' in EditorDialogScreensTest).
struct PartFault
{
    const char* what;
    std::function<void(Json&)> edit;
    const char* named; // what the skin check names; null when only the dialog knows the fault
};
void PrintTo(const PartFault& c, std::ostream* out)
{
    *out << c.what;
}

Json& ControlSkin(Json& skin, const std::string& name)
{
    for (Json& control : skin.at("controls"))
        if (control.at("skin") == name)
            return control;
    throw std::runtime_error("no control skin " + name);
}

Json& Part(Json& control, const std::string& name)
{
    for (Json& part : control.at("subControls"))
        if (part.at("name") == name)
            return part;
    throw std::runtime_error("no part " + name);
}

const PartFault kPartFaults[] = {
    {"an add button that is a label",
     [](Json& skin) {
         Json& part = Part(ControlSkin(skin, "SkinningEditLookListDialog"), "buttonAddLook");
         part["class"] = "Framework.Label";
         part["skin"] = "SkinningDialogLabel";
     },
     "part \"buttonAddLook\" of type \"Framework.Label\""},
    {"a look list box of three columns",
     [](Json& skin) {
         Json& table = ControlSkin(skin, "SkinningLookListTable");
         Json third = Part(table, "listboxNoScroll2");
         third["name"] = "listboxNoScroll3";
         table.at("subControls").push_back(third);
     },
     nullptr},
};

class LookListSkinFault : public EditorDialogFixture, public testing::WithParamInterface<PartFault>
{
protected:
    void EditEditorSkin(const std::filesystem::path& file) override
    {
        EditorSkinChecks::EditJsonFile(file.string(), GetParam().edit);
    }
};

TEST_P(LookListSkinFault, MakesNoDialog)
{
    EXPECT_FALSE(CreateEditorControl(u"dialogEditLookList"));
    std::string faults = Lines(EditorSkinChecks::CheckAll(*app->factory, skinFolder.string()));
    if (GetParam().named)
        EXPECT_NE(faults.find(GetParam().named), std::string::npos) << faults;
    else
        EXPECT_EQ(faults, "") << "a skin sound otherwise: the column count alone stops the dialog";
}

INSTANTIATE_TEST_SUITE_P(Faults, LookListSkinFault, testing::ValuesIn(kPartFaults));
}

namespace LookListDialogTests
{
// The dialog made from descriptors of its own, in an application whose skin registers no named
// look: the first row has nothing else to show than no look, and reads back as an empty slot.
using SkinnedTests::AddChild;

class LookListWithoutLooks : public TestSupport::Gui::GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        app = new ScrollingTests::ControlsApplication;
        app->Start();
    }
    void TearDown() override
    {
        if (dialog)
        {
            dialog->Close();
            dialog->ReleaseInternalReferences();
        }
        dialog = nullptr;
        app->top->ReleaseInternalReferences();
        app = nullptr;
    }
    static RCPtr<LControlDescriptor> Column(const char16_t* name, double x)
    {
        RCPtr<LControlDescriptor> column = ScrollingTests::DescribeAs(u"Framework.ListBox", name, {x, 0, 100, 100});
        AddChild(column, ScrollingTests::DescribeAs(u"Framework.ListBoxItem", u"templateItem", {0, 0, 100, 18}));
        return column;
    }
    RCPtr<LEditLookListDlg> MakeDialog()
    {
        RCPtr<LControlDescriptor> record = ScrollingTests::DescribeAs(u"Framework.Skinning.DialogEditLookList",
                                                                      u"dialogEditLookList", {0, 0, 300, 200});
        for (const char16_t* button : {u"buttonAddLook", u"buttonRemoveLook", u"buttonClose", u"buttonCancel"})
            AddChild(record, ScrollingTests::DescribeAs(u"Framework.Button", button, {0, 150, 60, 20}));
        RCPtr<LControlDescriptor> table = ScrollingTests::DescribeAs(
            u"Framework.listbox2ColumnSortable", u"multiColumnListBoxLooksLookNames", {0, 0, 200, 100});
        AddChild(table, Column(u"listboxNoScroll1", 0));
        AddChild(table, Column(u"listboxNoScroll2", 100));
        AddChild(record, table);
        dialog = RCPtr<LEditLookListDlg>(dynamic_cast<LEditLookListDlg*>(app->Make(record).Get()));
        return dialog;
    }

    RCPtr<ScrollingTests::ControlsApplication> app;
    RCPtr<LEditLookListDlg> dialog;
};

TEST_F(LookListWithoutLooks, TheFirstRowKeepsShowingNoLook)
{
    ASSERT_EQ(RegisteredNames(), Texts{}) << "no named look registered";
    ASSERT_TRUE(MakeDialog());
    ASSERT_EQ(dialog->SetLookList(ListOf({nullptr, nullptr}), nullptr), S_OK);
    RCPtr<LMultiColumnListBox> table = dialog->GetPart<LMultiColumnListBox>(u"multiColumnListBoxLooksLookNames");
    ASSERT_TRUE(table);
    EXPECT_EQ(Narrow(table->GetItemText(1, 0)), kNoLook);
    EXPECT_EQ(Narrow(table->GetItemText(1, 1)), kNoLook);
    RCPtr<LookDescriptorList> back;
    ASSERT_EQ(dialog->GetLookList(back), S_OK);
    ASSERT_EQ(back->GetCount(), 2u);
    EXPECT_FALSE(*back->GetAt(0));
    EXPECT_FALSE(*back->GetAt(1));
}
}
