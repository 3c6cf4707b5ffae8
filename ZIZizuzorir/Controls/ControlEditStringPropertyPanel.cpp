/*
 * Runs one list with add, edit and remove buttons over three kinds of data: a control's children,
 * a string table or create parameters. Initialize finds the mode from the skin's buttons, binds
 * that mode's parts and registers the handlers; a loader then sets the subject and fills the rows.
 * The buttons lead to the mode's own method, which runs a dialog or a confirmation, changes the
 * subject in place and signals the change. Loaders work under mLoading, which holds that signal
 * back. After an add or edit dialog the subject is compared with the one held before, since the
 * panel may have been loaded anew.
 */
#include "ZIZizuzorir/Controls/ControlEditStringPropertyPanel.h"

#include "Platform/Text/NumberText.h"
#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/ControlBase/CreateParamTable.h"
#include "ZIZizuzorir/ControlBase/MenuDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"
#include "ZIZizuzorir/Controls/AddEditControlDlg.h"
#include "ZIZizuzorir/Controls/AddEditCreateParamEntryDlg.h"
#include "ZIZizuzorir/Controls/AddEditStringTableEntryDlg.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/CheckedComboBox.h"
#include "ZIZizuzorir/Controls/CheckedListBox.h"
#include "ZIZizuzorir/Controls/ChildSkin.h"
#include "ZIZizuzorir/Controls/ControlEditDlg.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/ListBoxItem.h"
#include "ZIZizuzorir/Controls/MultiColumnListBox.h"
#include "ZIZizuzorir/Controls/NumericUpDown.h"
#include "ZIZizuzorir/Controls/PopupMenu.h"
#include "ZIZizuzorir/Controls/UpdatingScope.h"
#include "ZIZizuzorir/ObjectBase/CountedPair.h"
#include "ZIZizuzorir/ObjectBase/WrapperStringable.h"

#include <algorithm>
#include <stdexcept>

namespace VX
{
namespace
{
constexpr uint32_t kPanelYesNo = 4; // MB_YESNO
constexpr int32_t kPanelYes = 6;    // IDYES
// The DoModal result that RunDialog takes as a confirmation; with another result the dialog is not
// read.
constexpr int32_t kPanelDialogOk = 1;
// The id of English in kLanguages, used where no application names a language or none is selected
// in the box.
constexpr int32_t kPanelEnglish = 9;
// Columns 0 and 1 show class and name; 2, 3 and 4 hold the z-order, tab and layout numbers.
constexpr int32_t kPanelChildColumns = 5;
constexpr int32_t kPanelZOrderColumn = 2;

// A language item: its name shown, its id carried.
using PanelLanguageItem = LPair<StringW, int32_t>;
// A create-parameter value cell: its value text shown, its type name carried.
using PanelValueCell = LPair<StringW, StringW>;

// Cells go in column order: the first one given is what CellText(0, row) reads back later.
RCPtr<LTaggableArray> PanelRow(std::initializer_list<RCPtr<LTaggableObject>> cells)
{
    RCPtr<LTaggableArray> row = LTaggableArray::Create(0, 0);
    for (const RCPtr<LTaggableObject>& cell : cells)
        row->Add(cell);
    return row;
}

bool OffersLanguage(const Array<uint32_t>& languages, int32_t id)
{
    for (uint32_t language : languages)
        if (int32_t(language) == id)
            return true;
    return false;
}

RCPtr<LTaggableObject> TextCell(const StringW& text)
{
    return LWrapperStringable::Create(text);
}

// The number is stored as text, which OnItemEdited turns back into a number with _wtoi.
RCPtr<LTaggableObject> NumberCell(int32_t value)
{
    return LWrapperStringable::Create(StringW::Format(u"%d", value));
}

// The row of a table notification's {column, row} payload; -1 without one.
int32_t NotifiedRow(const RCPtr<LNotification>& notification)
{
    // The cast gives null both for an absent payload and for one of another type, so the two cases
    // end in -1 alike.
    auto* cell = dynamic_cast<LColumnRowPair*>(notification->GetParameter().Get());
    return cell ? cell->second : -1;
}
}

// The names shown in the language box, each with the id that is compared with the application's
// locales. The ids have to match exactly: a locale of 22 checks the plain Portuguese entry and
// leaves the Brazilian one, 1046, unchecked.
const LControlEditStringPropertyPanel::Language LControlEditStringPropertyPanel::kLanguages[kLanguageCount] = {
    {u"English", 9},
    {u"French", 12},
    {u"Italian", 16},
    {u"German", 7},
    {u"Spanish", 10},
    {u"Simplified Chinese", 4},
    {u"Traditional Chinese", 31748},
    {u"Japanese", 17},
    {u"Korean", 18},
    {u"Portugese", 22},
    {u"Brazilian Portugese", 1046},
    {u"Russian", 25},
    {u"Turkish", 31},
    {u"Polish", 21},
    {u"Swedish", 29},
};

LControlEditStringPropertyPanel::LControlEditStringPropertyPanel(const RCPtr<LControl>& parent, const StringW& name)
    : LHandlingControl(parent, name)
{
}

// Lets go of the subjects first, then the bound parts and last the handler, an order that does not
// depend on how the members are declared.
LControlEditStringPropertyPanel::~LControlEditStringPropertyPanel()
{
    mAppSkin = nullptr;
    mApplication = nullptr;
    mCreateParams = nullptr;
    mEditedTable = nullptr;
    mControlDescriptor = nullptr;
    mLanguageBox = nullptr;
    mList = nullptr;
    mRemoveButton = nullptr;
    mEditButton = nullptr;
    mAddButton = nullptr;
    mNotificationHandler = nullptr;
}

// The three factories make the same class in the same way. No mode is passed on: Initialize reads
// it from the buttons present, so the skin of the descriptor decides what the panel edits.
RCPtr<LControl> LControlEditStringPropertyPanel::CreateChildViewPanel(const RCPtr<LControl>& parent,
                                                                      const RCPtr<LControlDescriptor>& descriptor)
{
    return CreateBound<LControlEditStringPropertyPanel>(parent, descriptor);
}

RCPtr<LControl> LControlEditStringPropertyPanel::CreateStringEditPanel(const RCPtr<LControl>& parent,
                                                                       const RCPtr<LControlDescriptor>& descriptor)
{
    return CreateBound<LControlEditStringPropertyPanel>(parent, descriptor);
}

RCPtr<LControl> LControlEditStringPropertyPanel::CreateCreateParamsEditPanel(
    const RCPtr<LControl>& parent, const RCPtr<LControlDescriptor>& descriptor)
{
    return CreateBound<LControlEditStringPropertyPanel>(parent, descriptor);
}

const SkinContract& LControlEditStringPropertyPanel::ChildContract()
{
    using Self = LControlEditStringPropertyPanel;
    // Built at the first call and shared by the panels after that. It holds pointers to members,
    // not to parts, so nothing in it belongs to one panel. Bound parts fill a member; checked ones
    // have no member and just have to be present with the given type.
    static const SkinContract contract{
        "LControlEditStringPropertyPanel (child controls)",
        {BoundPart<Self, LButton, &Self::mAddButton>(u"buttonAddChild"),
         BoundPart<Self, LButton, &Self::mEditButton>(u"buttonEditChild"),
         BoundPart<Self, LButton, &Self::mRemoveButton>(u"buttonRemoveChild"),
         BoundPart<Self, LMultiColumnListBox, &Self::mList>(u"childViewMultiColumnListBox"),
         // The list shows five columns, the last three edited with number boxes.
         CheckedPart<LListBox>(u"childViewMultiColumnListBox/listboxNoScroll5")},
        {{u"", u"CONTEXT_MENU.0.NID_MENU_GOTO_CHILD", nullptr}},
        {},
        {}};
    return contract;
}

const SkinContract& LControlEditStringPropertyPanel::StringTableContract()
{
    using Self = LControlEditStringPropertyPanel;
    // The one contract that binds mLanguageBox. In the other two modes the member stays null,
    // which is why Clear tests it first.
    static const SkinContract contract{
        "LControlEditStringPropertyPanel (string table)",
        {BoundPart<Self, LButton, &Self::mAddButton>(u"buttonAddStringTableEntry"),
         BoundPart<Self, LButton, &Self::mEditButton>(u"buttonEditStringTableEntry"),
         BoundPart<Self, LButton, &Self::mRemoveButton>(u"buttonRemoveStringTableEntry"),
         BoundPart<Self, LMultiColumnListBox, &Self::mList>(u"listBox2ColumnSortableStringTable"),
         CheckedPart<LListBox>(u"listBox2ColumnSortableStringTable/listboxNoScroll2"),
         BoundPart<Self, LCheckedComboBox, &Self::mLanguageBox>(u"checkedComboBoxLanguage"),
         CheckedPart<LCheckedListBox>(u"checkedComboBoxLanguage/listBox")},
        {},
        {},
        {}};
    return contract;
}

const SkinContract& LControlEditStringPropertyPanel::CreateParamContract()
{
    using Self = LControlEditStringPropertyPanel;
    // Two columns, name and value. The type of a parameter has no column of its own; it travels
    // inside the value cell.
    static const SkinContract contract{
        "LControlEditStringPropertyPanel (create parameters)",
        {BoundPart<Self, LButton, &Self::mAddButton>(u"buttonAddCreateParam"),
         BoundPart<Self, LButton, &Self::mEditButton>(u"buttonEditCreateParam"),
         BoundPart<Self, LButton, &Self::mRemoveButton>(u"buttonRemoveCreateParam"),
         BoundPart<Self, LMultiColumnListBox, &Self::mList>(u"listBox2ColumnSortableCreateParams"),
         CheckedPart<LListBox>(u"listBox2ColumnSortableCreateParams/listboxNoScroll2")},
        {},
        {},
        {}};
    return contract;
}

// The default case stands for child controls, in line with Initialize, which falls back to that
// mode when it finds neither of the other two add buttons.
const SkinContract& LControlEditStringPropertyPanel::ContractOf(Mode mode)
{
    switch (mode)
    {
    case kCreateParamMode:
        return CreateParamContract();
    case kStringTableMode:
        return StringTableContract();
    default:
        return ChildContract();
    }
}

// The steps build on each other: the base comes up first, then the mode is found, then the parts
// of that mode are bound, and after that headers are set and handlers registered on those parts.
HRESULT LControlEditStringPropertyPanel::Initialize()
{
    HRESULT result = LPanel::Initialize();
    if (result < 0)
        return result;
    try
    {
        // Made before the mode's own setup, because InitializeChildMode and InitializeStringMode
        // register their handlers through it.
        mNotificationHandler = new LNotificationHandler<LControlEditStringPropertyPanel>(this);
        // The create-parameter button is looked for first and wins if a skin has both. A skin with
        // neither is taken for a child-control page, and the binding below then fails if it lacks
        // that page's parts.
        if (GetChildControl(StringW(u"buttonAddCreateParam")))
            mMode = kCreateParamMode;
        else if (GetChildControl(StringW(u"buttonAddStringTableEntry")))
            mMode = kStringTableMode;
        else
            mMode = kChildControlMode;
        if (BindSkinParts(*this, ContractOf(mMode)) < 0)
            return E_FAIL;

        switch (mMode)
        {
        case kChildControlMode:
            if (InitializeChildMode() < 0)
                return E_FAIL;
            SetHeaders(u"CHILD CLASS", u"CHILD NAME");
            break;
        case kStringTableMode:
            InitializeStringMode();
            SetHeaders(u"STRING ID", u"VALUE");
            break;
        case kCreateParamMode:
            SetHeaders(u"CREATE PARAM ID", u"VALUE");
            break;
        }
        Listen(&LControlEditStringPropertyPanel::OnAdd, mAddButton.Get(), u"NID_LEFT_CLICK");
        Listen(&LControlEditStringPropertyPanel::OnEdit, mEditButton.Get(), u"NID_LEFT_CLICK");
        Listen(&LControlEditStringPropertyPanel::OnRemove, mRemoveButton.Get(), u"NID_LEFT_CLICK");
        Listen(&LControlEditStringPropertyPanel::OnItemEdited, mList.Get(), u"NID_ITEM_EDITED");
        Listen(&LControlEditStringPropertyPanel::OnSelectionChange, mList.Get(), u"NID_SELECTION_CHANGE");
        // No subject is loaded yet, so this leaves Add disabled except on the create-parameter
        // page.
        UpdateButtons();
    }
    catch (const std::exception&) // the framework's failed results are no runtime errors
    {
        return E_FAIL;
    }
    return S_OK;
}

// Sets up what the child list has beyond the other pages: a context menu with its commands, and
// number editors in the three order columns. The parts must be bound already.
HRESULT LControlEditStringPropertyPanel::InitializeChildMode()
{
    Listen(&LControlEditStringPropertyPanel::OnRowRightClick, mList.Get(), u"NID_ITEM_RIGHT_CLICK");
    RCPtrArray<LMenuDescriptor> menus;
    BuildMenuDescriptor(menus);
    // A menu is installed only when the skin gives exactly one; with none or several this step is
    // passed over.
    if (menus.GetCount() == 1)
    {
        const RCPtr<LMenuDescriptor>& menu = *menus.GetAt(0);
        SetContextMenu(menu);
        for (uint32_t i = 0; i < menu->GetItemCount(); ++i)
        {
            RCPtr<LMenuItemDescriptor> item = menu->GetItem(i);
            const uint32_t subItems = item->GetItemCount();
            // The max gives an item without a submenu one pass, in which it stands for itself:
            // with 0 sub-items, s is 0 and the command is the item. With 3 sub-items the loop
            // visits those three and not the item that holds them.
            for (uint32_t s = 0; s < std::max(subItems, 1u); ++s)
            {
                RCPtr<LMenuItemDescriptor> command = subItems ? item->GetItem(s) : item;
                if (command->commandId.IsEmpty())
                    continue;
                // A global handler names no sender, so OnMenuCommand has to check for itself which
                // command it was given.
                if (mNotificationHandler->RegisterGlobalHandler(&LControlEditStringPropertyPanel::OnMenuCommand, 0,
                                                                command->commandId.GetString()) < 0)
                    return E_FAIL;
            }
        }
    }
    // The min keeps a list with fewer columns from being asked for one it lacks. Rows that exist
    // already get their editors set up here; the ones made later are announced by the column's
    // list and reach OnOrderEditorCreated.
    for (int32_t column = kPanelZOrderColumn; column < std::min(kPanelChildColumns, mList->GetColumnCount()); ++column)
    {
        RCPtr<LListBox> list = mList->GetColumn(column);
        for (int32_t row = 0; row < list->GetRowCount(); ++row)
            if (RCPtr<LListBoxItem> item = list->GetItemControl(row))
                SetUpOrderEditor(*item, column);
        Listen(&LControlEditStringPropertyPanel::OnOrderEditorCreated, list.Get(), u"NID_ITEM_CONTROL_CREATED");
    }
    return S_OK;
}

void LControlEditStringPropertyPanel::InitializeStringMode()
{
    // Inserting at the current count appends, so the languages go in as kLanguages lists them. The
    // handlers are registered after the loop, so that filling the box does not call them.
    for (const Language& language : kLanguages)
        mLanguageBox->InsertItem(
            mLanguageBox->GetListBox()->GetItemCount(),
            RCPtr<LTaggableObject>(PanelLanguageItem::Create(StringW(language.name), language.id)));
    Listen(&LControlEditStringPropertyPanel::OnLanguageSelected, mLanguageBox.Get(), u"NID_SELECTION_CHANGE");
    Listen(&LControlEditStringPropertyPanel::OnLanguageChecks, mLanguageBox.Get(), u"NID_ITEM_CHECK_CHANGE");
}

void LControlEditStringPropertyPanel::SetHeaders(const WCHAR* left, const WCHAR* right)
{
    StringW text;
    // A text from the panel's string table wins over the one passed in, which serves when there is
    // no table or the table gives an empty text.
    if (mStringTable)
        mStringTable->GetString(u"COLUMN_LEFT_HEADER", text);
    mList->SetColumnHeaderText(0, text.IsEmpty() ? StringW(left) : text);
    // Emptied between the two lookups, so that a failed second one cannot put the left header's
    // text over the right column.
    text = StringW();
    if (mStringTable)
        mStringTable->GetString(u"COLUMN_RIGHT_HEADER", text);
    mList->SetColumnHeaderText(1, text.IsEmpty() ? StringW(right) : text);
}

// Throws on a failed registration instead of returning a result, so the calls in a row need no
// checks in between. SetControlDescriptor uses it outside Initialize's try block, and there the
// exception goes on to the caller.
void LControlEditStringPropertyPanel::Listen(Handler handler, LNotificationDistributor* sender, const WCHAR* name)
{
    VX_THROW_IF_FAILED(
        mNotificationHandler->RegisterHandler(handler, 0, RCPtr<LNotificationDistributor>(sender), name, 0));
}

// Loaders.

HRESULT LControlEditStringPropertyPanel::SetControlDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    if (!descriptor)
        return E_INVALIDARG;
    if (mMode != kChildControlMode)
        return E_FAIL;
    // While this scope lives SignalChange stays silent, so that selection events and edits caused
    // by the refill do not reach the host as the user's changes.
    UpdatingScope loading(mLoading);
    mControlDescriptor = descriptor;
    // One kind of subject at a time: the others are dropped so that UpdateButtons and the editing
    // methods see just this one.
    mEditedTable = nullptr;
    mCreateParams = nullptr;
    // Registered again at each load, still heard once: the handler keeps its first entry and
    // the list its first registration of the panel.
    Listen(&LControlEditStringPropertyPanel::OnRowRightClick, mList.Get(), u"NID_RIGHT_CLICK");

    // Selection and sort are read before the rows go, as both are put back on the refilled list.
    // The child's name is kept besides the row number, because sorting or a change of the children
    // may move it to another row.
    const int32_t selected = mList->GetSelectedRow();
    const StringW selectedName = selected >= 0 ? CellText(1, selected) : StringW();
    const ListSort sort = ShownSort();

    mList->RemoveAllRows();
    const RCPtr<LSkinDescriptor>& skin = descriptor->GetSkinDescriptor();
    // A descriptor without a skin, or a skin without a list of sub-controls, gives null here and
    // an empty list on the panel.
    const ControlDescriptorList* children = skin ? skin->GetSubControls().Get() : nullptr;
    for (uint32_t i = 0; children && i < children->GetCount(); ++i)
    {
        const RCPtr<LControlDescriptor>& child = *children->GetAt(i);
        const LLayoutDescriptor* layout = child->mLayout.Get();
        // A child without a layout shows 0 in the three order columns; an attempt to edit those
        // numbers is refused later, in OnItemEdited.
        mList->InsertRow(mList->GetRowCount(),
                         PanelRow({TextCell(child->GetClassName()), TextCell(child->GetControlName()),
                                   NumberCell(layout ? layout->mZOrder : 0), NumberCell(layout ? layout->mTabStop : 0),
                                   NumberCell(layout ? layout->mLayoutOrder : 0)}));
    }
    if (mList->GetRowCount() > 0)
    {
        // With no earlier selection the first row is taken. Otherwise the child is looked for by
        // name, and if it is gone the old row number is used, cut to the last row: row 4 of five,
        // once removed, becomes row 3 of four.
        if (selected < 0)
            mList->SetSelection(0, 0, true);
        else
        {
            Resort(sort);
            int32_t row = selectedName.IsEmpty() ? -1 : mList->FindString(selectedName, 1, true);
            SelectRowOrLast(row >= 0 ? row : selected);
        }
    }
    UpdateButtons();
    return S_OK;
}

HRESULT LControlEditStringPropertyPanel::SetStringTable(const RCPtr<LStringTable>& table)
{
    if (!table)
        return E_INVALIDARG;
    mEditedTable = table;
    mControlDescriptor = nullptr;
    mCreateParams = nullptr;
    if (mMode != kStringTableMode)
        return E_FAIL;
    UpdatingScope loading(mLoading);
    RCPtr<LApplicationDescriptor> application = GetFactoryApplication();
    // Without an application English stands in, both as the current language and as the single one
    // offered.
    const int32_t current = application ? int32_t(application->GetLanguage()) : kPanelEnglish;
    Array<uint32_t> offered;
    if (application)
        offered = application->GetLocales();
    else
        offered.Add(uint32_t(kPanelEnglish));
    // A control's table only shows the application's languages: its check marks ignore clicks.
    ShowLanguages(offered, current, /*forApplication*/ false);
    return S_OK;
}

HRESULT LControlEditStringPropertyPanel::SetAppSkin(const RCPtr<LApplicationDescriptor>& application,
                                                    const AppSkinName& skinName)
{
    if (!application)
        return E_INVALIDARG;
    // The name comes from a list the host showed; one that names no skin loads nothing.
    const RCPtr<LAppSkin>& skin = application->FindSkin(skinName);
    if (!skin)
        return E_INVALIDARG;
    // Both are kept beyond the load: OnLanguageChecks writes the checked languages to the
    // application, and RefreshStrings finds the skin again by its name.
    mApplication = application;
    mAppSkin = skin;
    mEditedTable = skin->GetStringTable();
    mControlDescriptor = nullptr;
    mCreateParams = nullptr;
    if (mMode != kStringTableMode)
        return E_FAIL;
    UpdatingScope loading(mLoading);
    // The application editor's check marks are the application's languages: clicks change them.
    ShowLanguages(application->GetLocales(), int32_t(application->GetLanguage()), /*forApplication*/ true);
    return S_OK;
}

HRESULT LControlEditStringPropertyPanel::SetCreateParamTable(const RCPtr<LCreateParamTable>& table)
{
    if (!table)
        return E_INVALIDARG;
    // The panel shares the caller's table and takes no copy, so adding and removing parameters
    // changes that table directly.
    mCreateParams = table;
    mEditedTable = nullptr;
    mControlDescriptor = nullptr;
    if (mMode != kCreateParamMode)
        return E_FAIL;
    UpdatingScope loading(mLoading);
    FillCreateParamRows();
    return S_OK;
}

// Brings the panel back to having no subject. It uses mList without a test, so it may be called
// only after Initialize has succeeded.
void LControlEditStringPropertyPanel::Clear()
{
    UpdatingScope loading(mLoading);
    mControlDescriptor = nullptr;
    mEditedTable = nullptr;
    mCreateParams = nullptr;
    mApplication = nullptr;
    mAppSkin = nullptr;
    if (mLanguageBox)
    {
        // No language chosen, none checked, and the check marks take no click: there is no
        // application whose languages they would be.
        mLanguageBox->SetSelectedIndex(-1);
        for (int32_t i = mLanguageBox->GetListBox()->GetItemCount() - 1; i >= 0; --i)
            Checks().SetItemChecked(i, false);
        Checks().SetCheckBoxesClickThrough(true);
    }
    mList->RemoveAllRows();
    UpdateButtons();
}

// Notifications.

int32_t LControlEditStringPropertyPanel::OnAdd(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&,
                                               int32_t)
{
    EditInMode(/*add*/ true);
    return 1;
}

int32_t LControlEditStringPropertyPanel::OnEdit(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&,
                                                int32_t)
{
    EditInMode(/*add*/ false);
    return 1;
}

void LControlEditStringPropertyPanel::EditInMode(bool add)
{
    if (mMode == kChildControlMode)
        EditChild(add);
    else if (mMode == kStringTableMode)
        EditString(add);
    else
        EditCreateParam(add);
}

int32_t LControlEditStringPropertyPanel::OnRemove(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&,
                                                  int32_t)
{
    if (mMode == kChildControlMode)
        RemoveChild();
    else if (mMode == kStringTableMode)
        RemoveString();
    else
        RemoveCreateParam();
    return 1;
}

int32_t LControlEditStringPropertyPanel::OnItemEdited(const RCPtr<LNotificationDistributor>&,
                                                      const RCPtr<LNotification>& notification, int32_t)
{
    const int32_t row = NotifiedRow(notification);
    if (mMode == kChildControlMode && mControlDescriptor && row >= 0 && row < mList->GetRowCount())
    {
        // The numbers go to the descriptor together, whichever was edited. The columns run
        // z-order, tab, layout, while SetSubControlOrder takes layout, tab, z-order, so the
        // arguments are turned round. The child is named by the text in column 1.
        const int32_t zOrder = _wtoi(CellText(2, row).GetString());
        const int32_t tabOrder = _wtoi(CellText(3, row).GetString());
        const int32_t layoutOrder = _wtoi(CellText(4, row).GetString());
        if (mControlDescriptor->SetSubControlOrder(CellText(1, row), layoutOrder, tabOrder, zOrder) < 0)
        {
            // Refused (a child without a layout has no orders): the cells show again what is
            // stored, and nothing changed.
            SetControlDescriptor(mControlDescriptor);
            return 0;
        }
    }
    SignalChange();
    return 0;
}

int32_t LControlEditStringPropertyPanel::OnSelectionChange(const RCPtr<LNotificationDistributor>&,
                                                           const RCPtr<LNotification>&, int32_t)
{
    UpdateButtons();
    return 0;
}

int32_t LControlEditStringPropertyPanel::OnRowRightClick(const RCPtr<LNotificationDistributor>&,
                                                         const RCPtr<LNotification>& notification, int32_t)
{
    // The row under the pointer is selected before the menu opens, because OnMenuCommand acts on
    // the selected row. A click outside the rows leaves the selection as it was.
    const int32_t row = NotifiedRow(notification);
    if (row >= 0 && row < mList->GetRowCount())
        mList->SetSelection(row, row, true);
    if (GetContextMenu())
        ShowContextMenu(GetContextMenu());
    return 1;
}

int32_t LControlEditStringPropertyPanel::OnOrderEditorCreated(const RCPtr<LNotificationDistributor>& sender,
                                                              const RCPtr<LNotification>& notification, int32_t)
{
    // The sender is the list of one column, so comparing it with each order column's list tells
    // which column the new row belongs to, and with that its range. A payload that is no control
    // gives a null row, and the loop does not run.
    auto* row = dynamic_cast<LControl*>(notification->GetParameter().Get());
    for (int32_t column = kPanelZOrderColumn; row && column < mList->GetColumnCount(); ++column)
        if (mList->GetColumn(column).Get() == sender.Get())
            SetUpOrderEditor(*row, column);
    UpdateButtons();
    return 0;
}

int32_t LControlEditStringPropertyPanel::OnMenuCommand(const RCPtr<LNotificationDistributor>&,
                                                       const RCPtr<LNotification>& notification, int32_t)
{
    // Each command registered from the menu arrives here; just Go To Child with a row selected is
    // carried on.
    RCPtr<LMenuItemDescriptor> item = GetActivatedMenuItem(notification);
    const int32_t row = mList->GetSelectedRow();
    if (!item || !(item->commandId == StringW(LControlEditDlg::kGotoChildCommand)) || row < 0)
        return 1;
    // Only a control edit dialog opens a child's dialog; the panel anywhere else does nothing.
    if (auto* dialog = dynamic_cast<LControlEditDlg*>(GetRootControl().Get()))
        dialog->OpenChildEditDlg(CellText(1, row));
    return 1;
}

int32_t LControlEditStringPropertyPanel::OnLanguageSelected(const RCPtr<LNotificationDistributor>&,
                                                            const RCPtr<LNotification>&, int32_t)
{
    // ShowLanguages sets the index to -1 before the real choice. That passing state is skipped
    // here, so the rows are filled for a chosen language and not for the gap before it.
    if (mLanguageBox->GetSelectedIndex() >= 0)
        FillStringRows();
    return 1;
}

int32_t LControlEditStringPropertyPanel::OnLanguageChecks(const RCPtr<LNotificationDistributor>&,
                                                          const RCPtr<LNotification>&, int32_t)
{
    if (!mApplication)
        return 1;
    // The checked languages are gathered from the last item to the first and handed over as a
    // whole, with the current language left as it is. With English and French checked in the order
    // of kLanguages, ids is {12, 9}.
    Array<uint32_t> ids;
    for (int32_t i = mLanguageBox->GetListBox()->GetItemCount() - 1; i >= 0; --i)
        if (Checks().IsItemChecked(i))
            ids.Add(uint32_t(LanguageIdAt(i)));
    mApplication->SetLocales(ids, mApplication->GetLanguage());
    return 1;
}

// Child-control page.

void LControlEditStringPropertyPanel::EditChild(bool add)
{
    // The skin descriptor holds the list of children, so a control without one can neither gain a
    // child nor have one edited.
    if (!mControlDescriptor || !mControlDescriptor->GetSkinDescriptor())
        return;
    const int32_t row = mList->GetSelectedRow();
    if (!add && row < 0)
        return;
    RCPtr<LAddEditControlDlg> dialog = MakeDialog<LAddEditControlDlg>(u"dialogAddEditChildControl");
    if (!dialog)
        return;
    // Held across the dialog, whose loop may let the host load the panel anew.
    const RCPtr<LControlDescriptor> edited = mControlDescriptor;
    const RCPtr<LSkinDescriptor> skin = edited->GetSkinDescriptor();
    RCPtr<LControlDescriptor> child;
    if (!add)
    {
        const StringW oldClass = CellText(0, row), oldName = CellText(1, row);
        dialog->SetControl(oldClass, oldName);
        // The row carries texts, not the descriptor, so the child is searched by name and class
        // together. The loop does not stop at a match: of several equal ones the last is taken.
        const ControlDescriptorList* children = skin->GetSubControls().Get();
        for (uint32_t i = 0; children && i < children->GetCount(); ++i)
        {
            const RCPtr<LControlDescriptor>& candidate = *children->GetAt(i);
            if (candidate->GetControlName() == oldName && candidate->GetClassName() == oldClass)
                child = candidate;
        }
        if (child && child->GetSkinDescriptor() && child->GetSkinDescriptor()->GetSkinIdentifier())
            dialog->SetSkinName(child->GetSkinDescriptor()->GetSkinIdentifier()->GetSkinName());
    }
    StringArrayT taken;
    const ControlDescriptorList* children = skin->GetSubControls().Get();
    for (uint32_t i = 0; children && i < children->GetCount(); ++i)
        taken.Add((*children->GetAt(i))->GetControlName());
    dialog->SetSkinNames(taken);
    StringW className, controlName, skinName;
    const bool read = RunDialog(
        *dialog, [&] { return dialog->GetControl(className, controlName) >= 0 && dialog->GetSkinName(skinName) >= 0; });
    // An edit begun on a control the panel no longer shows is dropped.
    if (!read || mControlDescriptor != edited || edited->GetSkinDescriptor() != skin)
        return;
    // May be null. An add then goes on and leaves the skin the child was created with, while an
    // edit returns with nothing changed and nothing signalled.
    RCPtr<LSkinDescriptor> childSkin = MakeChildSkin(className, controlName, skinName);
    if (add)
    {
        if (LControlDescriptor::Create(className, controlName, edited.Get(), child) < 0 || !child)
            return;
        int32_t layoutOrder = 0, tabOrder = 0, zOrder = 0;
        // A new child comes after its siblings in all three orders: with highest values of layout
        // 3, tab 5 and z-order 2 it gets 4, 6 and 3.
        skin->GetMaxOrders(layoutOrder, tabOrder, zOrder);
        RCPtr<LLayoutDescriptor> layout(new LLayoutDescriptor);
        layout->mLayoutOrder = layoutOrder + 1;
        layout->mTabStop = tabOrder + 1;
        layout->mZOrder = zOrder + 1;
        child->SetLayoutDescriptor(layout);
        if (childSkin)
            child->SetSkinDescriptor(childSkin);
        // The child joins its parent last, with layout and skin already set, so that whoever hears
        // of the addition finds it complete.
        edited->AddSubControl(child.Get());
    }
    else if (child)
    {
        // The child changes where it is: the host hears of it once, never of a list without it.
        // The new skin comes first: a new class re-identifies the child's skin, which before
        // may be one that other children share.
        if (!childSkin)
            return;
        // The child itself, not one that has its name now; gone meanwhile, it is not put back.
        const int32_t index = IndexOfChild(*skin, *child);
        if (index >= 0)
        {
            // Holds the descriptor, as child does too, so that it lives on while it has no place
            // in the parent's list.
            RCPtr<LControlDescriptor> takenOut;
            edited->RemoveSubControl(uint32_t(index), takenOut);
            child->SetSkinDescriptor(childSkin);
            child->SetClassName(className);
            child->SetName(controlName);
            edited->AddSubControl(child.Get());
        }
    }
    SignalChange();
    // The host may have given the panel another descriptor while it took the change (its fresh
    // copy, or the one it had before a change it could not apply): the rows show that one.
    SetControlDescriptor(mControlDescriptor);
    // The refill looked for the old name: an edited child stays selected under its new one.
    if (!add)
        SelectRowOrLast(mList->FindString(controlName, 1, true));
}

// Compares addresses, so siblings with equal names stay distinct. The result is -1 when the child
// has gone or the skin has no list.
int32_t LControlEditStringPropertyPanel::IndexOfChild(const LSkinDescriptor& skin, const LControlDescriptor& child)
{
    const ControlDescriptorList* children = skin.GetSubControls().Get();
    for (uint32_t i = 0; children && i < children->GetCount(); ++i)
        if (children->GetAt(i)->Get() == &child)
            return int32_t(i);
    return -1;
}

void LControlEditStringPropertyPanel::RemoveChild()
{
    const int32_t row = mList->GetSelectedRow();
    if (row < 0 || !mControlDescriptor || !mControlDescriptor->GetSkinDescriptor())
        return;
    const StringW name = CellText(1, row);
    if (!Confirm(u"Are you sure you want to remove Control: %s", name, u"Remove Control"))
        return;
    // Looked up by name after the confirmation, so that a change to the children while the message
    // box was open cannot make an old row number or index remove the wrong one.
    const int32_t index = mControlDescriptor->GetSkinDescriptor()->FindSubControlIndex(name);
    if (index < 0)
        return;
    RCPtr<LControlDescriptor> removed;
    mControlDescriptor->RemoveSubControl(uint32_t(index), removed);
    // Signalled before the refill, as in EditChild: the host may answer with another descriptor,
    // and the next line shows whichever the panel then holds.
    SignalChange();
    SetControlDescriptor(mControlDescriptor);
}

void LControlEditStringPropertyPanel::SetUpOrderEditor(LControl& row, int32_t column)
{
    // An item without a number editor is left as it is; for such a row this method just updates
    // the buttons.
    auto* item = dynamic_cast<LListBoxItem*>(&row);
    auto* editor = item ? dynamic_cast<LNumericUpDown*>(item->GetEditor().Get()) : nullptr;
    if (editor)
    {
        // Without auto-repeat an arrow held down does not send a stream of edits through
        // OnItemEdited, which would write and signal every step.
        for (const WCHAR* button : {u"buttonUp", u"buttonDown"})
            if (RCPtr<LButton> part = editor->GetPart<LButton>(StringW(button)))
                part->SetAutoRepeat(false);
        // The z-order starts at 0, while the tab and layout orders may be negative, down to
        // -kMaxOrder.
        editor->SetValueRange(column == kPanelZOrderColumn ? 0 : -kMaxOrder, kMaxOrder, 0);
        // A row made while items exist took its number before it had this range, which
        // clipped it: the editor shows the cell's number again.
        item->SetEditorValue(item->GetItemText());
    }
    UpdateButtons();
}

// String-table page.

LCheckedListBox& LControlEditStringPropertyPanel::Checks() const
{
    // Usable in string-table mode alone, since the language box is dereferenced without a test;
    // that mode's contract requires the box and its checked list.
    return *mLanguageBox->GetCheckedListBox();
}

// Brings the language box into line with the offered ids, then selects the current one. For a
// control's table the languages not offered are removed; for an application they stay and lose
// their check mark, so that the user can add them.
void LControlEditStringPropertyPanel::ShowLanguages(const Array<uint32_t>& offered, int32_t current,
                                                    bool forApplication)
{
    int32_t currentItem = -1;
    RCPtr<LListBox> items = mLanguageBox->GetListBox();
    // Runs from the last item to the first, so that removing item i does not move the ones still
    // to be visited.
    for (int32_t i = items->GetItemCount() - 1; i >= 0; --i)
    {
        const int32_t id = LanguageIdAt(i);
        const bool isOffered = OffersLanguage(offered, id);
        if (!isOffered && !forApplication)
        {
            // The selection is given up before its item is removed, so that it does not end up on
            // the neighbour that moves into the place.
            if (mLanguageBox->GetSelectedIndex() == i)
                mLanguageBox->SetSelectedIndex(-1);
            items->RemoveItemAt(i);
            // An item removed above the current language moves that language up by one: found at
            // 4, it is at 3 once item 2 has gone.
            if (currentItem > i)
                --currentItem;
            continue;
        }
        Checks().SetItemChecked(i, isOffered);
        if (id == current)
            currentItem = i;
    }
    // The box's own check box mirrors the chosen language; only the list's rows take clicks.
    if (RCPtr<LButton> checkBox = mLanguageBox->GetCheckBox())
        checkBox->SetDisplayOnly(true);
    Checks().SetCheckBoxesClickThrough(!forApplication);
    // Going through -1 makes the next call a change even when the same language was selected
    // before, so the rows are read again from the table just loaded.
    mLanguageBox->SetSelectedIndex(-1);
    mLanguageBox->SetSelectedIndex(currentItem);
    // A language selected filled the list; without one it is emptied here.
    if (currentItem < 0)
        FillStringRows();
}

// Gives -1 for an item that carries no language; FillStringRows and RefreshStrings treat a
// negative id as no language at all.
int32_t LControlEditStringPropertyPanel::LanguageIdAt(int32_t item) const
{
    auto* language = dynamic_cast<PanelLanguageItem*>(mLanguageBox->GetItem(item).Get());
    return language ? language->second : -1;
}

// Rebuilds the rows from the table in the language selected in the box, then restores the sort
// shown before and makes sure that some row is selected if there are any.
void LControlEditStringPropertyPanel::FillStringRows()
{
    const ListSort sort = ShownSort();
    // Without a language the table shows nothing, rather than rows of the table before.
    mList->RemoveAllRows();
    const int32_t item = mLanguageBox->GetSelectedIndex();
    if (item >= 0 && LanguageIdAt(item) >= 0 && mEditedTable)
    {
        // The language shown is the panel's: the table's own, which the running application may
        // read its texts in, is the table's again once its texts are read.
        LStringTable::StringPairs strings;
        const int32_t tableLanguage = mEditedTable->locale;
        mEditedTable->locale = LanguageIdAt(item);
        mEditedTable->GetAllStrings(strings);
        mEditedTable->locale = tableLanguage;
        // The value cell holds what ShownEntryValue makes of the text, and EditString later gives
        // the dialog that cell's text.
        for (const Pair<StringW, StringW>& entry : strings)
            mList->InsertRow(mList->GetRowCount(),
                             PanelRow({TextCell(entry.first), TextCell(ShownEntryValue(entry.second))}));
        Resort(sort);
    }
    if (mList->GetRowCount() > 0 && mList->GetSelectedRow() < 0)
        mList->SetSelection(0, 0, true);
    UpdateButtons();
}

// Adds an entry or edits the selected one in the language shown. What the dialog returns is
// compared with what it showed at first, and the differences are merged into the stored entry.
void LControlEditStringPropertyPanel::EditString(bool add)
{
    if (!mEditedTable)
        return;
    const int32_t row = mList->GetSelectedRow();
    if (!add && row < 0)
        return;
    RCPtr<LAddEditStringTableEntryDlg> dialog =
        MakeDialog<LAddEditStringTableEntryDlg>(u"dialogAddEditStringTableEntry");
    if (!dialog)
        return;
    const RCPtr<LStringTable> table = mEditedTable; // held across the dialog's loop
    StringW shownId, shownHelp;
    if (!add)
    {
        shownId = CellText(0, row);
        table->GetHelp(shownId.GetString(), shownHelp);
        dialog->SetEntry(shownId, CellText(1, row), shownHelp);
    }
    // The entry may not take another entry's id: its text and help would be written over.
    StringArrayT taken;
    // In an edit the entry's own id is left out of the taken ones, so that the user can keep it.
    for (const auto& [other, unused] : table->entries)
        if (!(other == shownId))
            taken.Add(other);
    dialog->SetTakenIds(taken);
    // What the dialog showed, to tell an edit from a text the user only looked at.
    StringW shownText;
    // Read back from the dialog instead of reusing the values passed in: both sides of the later
    // comparison have then gone through the dialog, and a form it may give a text does not count
    // as an edit.
    if (!add)
        dialog->GetEntry(shownId, shownText, shownHelp);
    StringW id, text, help;
    const bool read = RunDialog(*dialog, [&] { return dialog->GetEntry(id, text, help) >= 0; });
    // Compares the tables by identity. If another one was loaded while the dialog ran, the input
    // is dropped rather than written to a table that the panel no longer shows.
    if (!read || mEditedTable != table)
        return;
    const int32_t item = mLanguageBox->GetSelectedIndex();
    const int32_t language = item >= 0 ? LanguageIdAt(item) : kPanelEnglish;
    LStringTable::Entry entry;
    // Starts from the entry stored under this id, so that its texts in other languages are still
    // there when the whole entry is written back.
    table->GetEntry(id.GetString(), entry);
    // Only what changed is set: a language without its own text (which shows none) keeps
    // falling back, rather than getting an empty text the user never typed.
    const bool sameEntry = !add && id == shownId;
    if (sameEntry && text == shownText && help == shownHelp)
        return;
    // A new or changed id takes help and text as entered; a kept id takes just the part that
    // differs. After an edit of the help alone, texts gets no value for this language.
    if (!sameEntry || help != shownHelp)
        entry.help = help;
    if (!sameEntry || text != shownText)
        entry.texts[language] = text;
    table->SetEntry(id.GetString(), entry);
    SignalChange();
    RefreshStrings();
}

// Removes the entry as a whole, with its texts in every language and its help, not just the text
// in the language shown.
void LControlEditStringPropertyPanel::RemoveString()
{
    const int32_t row = mList->GetSelectedRow();
    if (row < 0 || !mEditedTable)
        return;
    const StringW id = CellText(0, row);
    if (!Confirm(u"Are you sure you want to remove String ID: %s", id, u"Remove String Table Entry"))
        return;
    LStringTable::Entry removed;
    mEditedTable->RemoveEntry(id.GetString(), removed);
    // The refill selects the first row when none is left selected, so the old place is chosen
    // again afterwards. With row 2 of five removed, the entry that moved up into row 2 is
    // selected, and RefreshStrings then keeps that row.
    FillStringRows();
    SelectRowOrLast(row);
    SignalChange();
    RefreshStrings();
}

// Loads the same subject once more after a change. Row and language are noted first and put back
// last, because the loaders choose both anew.
void LControlEditStringPropertyPanel::RefreshStrings()
{
    const int32_t row = mList->GetSelectedRow();
    const int32_t item = mLanguageBox->GetSelectedIndex();
    const int32_t language = item >= 0 ? LanguageIdAt(item) : -1;
    // The skin is tested first, because SetAppSkin sets mEditedTable too. Taking the table's
    // branch for a skin would drop the languages not offered and make the check marks ignore
    // clicks.
    if (mApplication && mAppSkin)
        SetAppSkin(mApplication, mAppSkin->GetName());
    else if (mEditedTable)
        SetStringTable(mEditedTable);
    // The loaders choose the application's language; the user's choice stays while offered.
    for (int32_t i = 0; language >= 0 && i < mLanguageBox->GetListBox()->GetItemCount(); ++i)
        if (LanguageIdAt(i) == language && i != mLanguageBox->GetSelectedIndex())
            mLanguageBox->SetSelectedIndex(i);
    // Comes after the language is restored, since a change of language fills the rows again and
    // would undo a selection made earlier.
    SelectRowOrLast(row);
    UpdateButtons();
}

// Create-parameter page.

void LControlEditStringPropertyPanel::FillCreateParamRows()
{
    const ListSort sort = ShownSort();
    // Without a table the loop runs over an empty temporary map, so the list is simply left empty.
    mList->RemoveAllRows();
    // The table's map holds its names in the order string tables list their ids.
    for (const auto& [name, entry] : mCreateParams ? mCreateParams->GetParams() : LCreateParamTable::ParamMap())
        mList->InsertRow(
            mList->GetRowCount(),
            PanelRow({TextCell(name), RCPtr<LTaggableObject>(PanelValueCell::Create(entry.mValue, entry.mTypeName))}));
    Resort(sort);
    if (mList->GetRowCount() > 0 && mList->GetSelectedRow() < 0)
        mList->SetSelection(0, 0, true);
    UpdateButtons();
}

// An edit needs exactly one selected row. An add needs no table: if there is none, it is made once
// the dialog has been confirmed.
void LControlEditStringPropertyPanel::EditCreateParam(bool add)
{
    if (!add && mList->GetSelectedRows().GetCount() != 1)
        return;
    RCPtr<LAddEditCreateParamEntryDlg> dialog = MakeDialog<LAddEditCreateParamEntryDlg>(u"dialogAddEditCreateParam");
    if (!dialog)
        return;
    const RCPtr<LCreateParamTable> table = mCreateParams; // held across the dialog's loop
    if (!add)
    {
        const int32_t row = mList->GetSelectedRow();
        // The value cell carries the type name as its second half. If that name cannot be parsed,
        // the dialog is opened without the entry's values.
        auto* value = dynamic_cast<PanelValueCell*>(mList->GetItem(1, row).Get());
        int32_t typeCode = 0;
        if (value && LCreateParamTable::ParseTypeName(value->second, typeCode) >= 0)
            dialog->SetEntry(CellText(0, row), value->first, typeCode);
    }
    // The parameter may not take another one's id, whose value it would replace.
    StringArrayT taken;
    const StringW shownName = add ? StringW() : CellText(0, mList->GetSelectedRow());
    for (const auto& [other, unused] : table ? table->GetParams() : LCreateParamTable::ParamMap())
        if (!(other == shownName))
            taken.Add(other);
    dialog->SetTakenIds(taken);
    StringW name, value;
    int32_t typeCode = 0;
    const bool read = RunDialog(*dialog, [&] { return dialog->GetEntry(name, value, typeCode) >= 0; });
    // When an add began without a table both sides are null, which counts as unchanged and goes
    // on. A table loaded in the meantime makes them differ, and the input is dropped.
    if (!read || mCreateParams != table)
        return;
    // Made this late so that a cancelled dialog leaves no empty table behind.
    if (!mCreateParams)
        mCreateParams = LCreateParamTable::Create({});
    mCreateParams->AddParam(name.GetString(), value, typeCode);
    {
        // The block ends the scope before SignalChange below; inside it mLoading would hold the
        // signal back.
        UpdatingScope loading(mLoading);
        FillCreateParamRows();
    }
    // Found by name, because the sort decides which row the parameter has after the refill.
    const int32_t row = mList->FindString(name, 0, true);
    if (row >= 0)
        mList->SetSelection(row, row, true);
    UpdateButtons();
    SignalChange();
}

void LControlEditStringPropertyPanel::RemoveCreateParam()
{
    const int32_t row = mList->GetSelectedRow();
    if (row < 0 || !mCreateParams)
        return;
    const StringW name = CellText(0, row);
    if (!Confirm(u"Are you sure you want to remove Create Param ID: %s", name, u"Remove Create Param Entry"))
        return;
    StringW value;
    int32_t typeCode = 0;
    // The removed value and type are handed back through the two locals, which serve no further
    // purpose here.
    mCreateParams->RemoveParam(name.GetString(), value, typeCode);
    {
        UpdatingScope loading(mLoading);
        FillCreateParamRows();
    }
    // The refill may have selected the first row; this moves the selection to the row that took
    // the removed one's place, or to the new last row.
    SelectRowOrLast(row);
    UpdateButtons();
    SignalChange();
}

// Shared.

template <class T>
RCPtr<T> LControlEditStringPropertyPanel::MakeDialog(const WCHAR* name) const
{
    // The result is null when no control is made under this name and also when the one made has
    // another class. In the second case it is told to release its internal references before the
    // last pointer to it here goes.
    RCPtr<LControl> made = MakeEditorControl(name);
    RCPtr<T> dialog(dynamic_cast<T*>(made.Get()));
    if (made && !dialog)
        made->ReleaseInternalReferences();
    return dialog;
}

// The read function runs only after a confirmation, and before Close and the release of the
// dialog's references, while its fields can still be asked. Those two steps follow in every
// outcome, so callers must take what they need inside read and not use the dialog afterwards.
bool LControlEditStringPropertyPanel::RunDialog(LDialog& dialog, const std::function<bool()>& read)
{
    const bool confirmed = dialog.DoModal() == kPanelDialogOk && read();
    dialog.Close();
    dialog.ReleaseInternalReferences();
    return confirmed;
}

// The format must hold exactly one %s, which takes the name. Any answer but Yes counts as a
// refusal.
bool LControlEditStringPropertyPanel::Confirm(const WCHAR* format, const StringW& name, const WCHAR* caption) const
{
    const StringW text = StringW::Format(format, name.GetString());
    return GetControlEnvironment().MessageBox(text, StringW(caption), kPanelYesNo) == kPanelYes;
}

LControlEditStringPropertyPanel::ListSort LControlEditStringPropertyPanel::ShownSort() const
{
    // A negative column means that the list is not sorted. After an ascending sort by column 1,
    // GetSortAscending(1) gives false for the next click, so the result here is {1, true}.
    const int32_t column = mList->GetSortColumn();
    // The direction of the sort shown is the opposite of the one its next click takes.
    return {column, column >= 0 && !mList->GetSortAscending(column)};
}

void LControlEditStringPropertyPanel::Resort(const ListSort& sort)
{
    // With no sort to restore the rows stay in the order they were inserted.
    if (sort.column >= 0 && mList->GetRowCount() > 0)
        mList->SortByColumn(sort.column, sort.ascending);
}

// A negative row, such as a failed FindString gives, leaves the selection alone. A row past the
// end becomes the last one: 7 in a list of five rows selects row 4.
void LControlEditStringPropertyPanel::SelectRowOrLast(int32_t row)
{
    const int32_t count = mList->GetRowCount();
    if (count == 0 || row < 0)
        return;
    row = std::min(row, count - 1);
    mList->SetSelection(row, row, true);
}

// Column first, then row, as the list's GetItemText takes them. Both are plain integers, so a call
// with the two swapped would still compile.
StringW LControlEditStringPropertyPanel::CellText(int32_t column, int32_t row) const
{
    return mList->GetItemText(column, row);
}

// Brings the buttons into line with subject and selection: Edit and Remove need a selected row,
// Add does not. The parts are tested for null, so a call before they are bound does no harm.
void LControlEditStringPropertyPanel::UpdateButtons()
{
    // An add without a subject has nowhere to go; the create-parameter page makes its own table.
    const bool hasSubject = mControlDescriptor || mEditedTable || mAppSkin || mMode == kCreateParamMode;
    if (mAddButton)
        mAddButton->SetEnabled(hasSubject);
    const bool selected = mList && mList->GetSelectedRow() >= 0;
    if (mEditButton)
        mEditButton->SetEnabled(selected);
    if (mRemoveButton)
        mRemoveButton->SetEnabled(selected);
}

void LControlEditStringPropertyPanel::SignalChange()
{
    // The notification carries no payload, so a listener learns that something changed but not
    // what.
    if (!mLoading)
        Distribute(LNotification::Create(u"NID_VALUE_CHANGE", nullptr));
}
}
