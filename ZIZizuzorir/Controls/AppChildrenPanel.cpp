/*
 * Lists the child controls of an app skin, class and name per row, and edits that skin's
 * descriptor array directly. SetAppSkin supplies the skin and fills the rows; adding, editing and
 * removing change the descriptors, send the change notification and then call SetAppSkin again
 * with the same skin to refresh the list. Rows hold text alone, so an operation reads the selected
 * row's name and looks the child up again in the skin. The bound parts are used unchecked, so
 * Initialize must have succeeded before the other methods run.
 */
#include "ZIZizuzorir/Controls/AppChildrenPanel.h"

#include "Platform/Gui/MessageBox.h"
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/MenuDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"
#include "ZIZizuzorir/Controls/AddEditControlDlg.h"
#include "ZIZizuzorir/Controls/AppEditDlg.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ChildSkin.h"
#include "ZIZizuzorir/Controls/EditorErrors.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/MultiColumnListBox.h"
#include "ZIZizuzorir/Controls/PopupMenu.h"
#include "ZIZizuzorir/ObjectBase/Exception.h"

namespace VX
{
namespace
{
const WCHAR kChildrenValueChange[] = u"NID_VALUE_CHANGE";
// The context menu's commands: the child's control edit dialog, and the child shown in a window
// of its own with its dialog.
const WCHAR kEditChildCommand[] = u"NID_MENU_GOTO_CHILD";
const WCHAR kShowChildCommand[] = u"NID_MENU_GOTO_CONTROL";

// Gives an empty name both for a child without a skin descriptor and for one whose descriptor has
// no identifier.
StringW ChildSkinName(const LControlDescriptor& child)
{
    const RCPtr<LSkinDescriptor>& skin = child.GetSkinDescriptor();
    return skin && skin->GetSkinIdentifier() ? skin->GetSkinIdentifier()->GetSkinName() : StringW();
}
}

LAppChildrenPanel::LAppChildrenPanel(const RCPtr<LControl>& parent, const StringW& name)
    : LHandlingControl(parent, name)
{
}

LAppChildrenPanel::~LAppChildrenPanel() = default;

const SkinContract& LAppChildrenPanel::Contract()
{
    using Self = LAppChildrenPanel;
    static const SkinContract contract{
        "LAppChildrenPanel",
        {
            BoundPart<Self, LMultiColumnListBox, &Self::mList>(u"multiColumnListBox"),
            BoundPart<Self, LButton, &Self::mAddButton>(u"buttonAddChild"),
            BoundPart<Self, LButton, &Self::mEditButton>(u"buttonEditChild"),
            BoundPart<Self, LButton, &Self::mRemoveButton>(u"buttonRemoveChild"),
        },
        {
            {u"", u"CONTEXT_MENU.0.NID_MENU_GOTO_CHILD", nullptr},
            {u"", u"CONTEXT_MENU.1.NID_MENU_GOTO_CONTROL", nullptr},
        },
        {},
        {},
    };
    return contract;
}

HRESULT LAppChildrenPanel::Initialize()
{
    HRESULT result = LPanel::Initialize();
    if (result < 0)
        return result;
    // Exceptions of the library raised while binding, hooking handlers or building the menu end as
    // E_FAIL, so callers have just the result code to test.
    try
    {
        mNotificationHandler = new LNotificationHandler<LAppChildrenPanel>(this);
        if (BindSkinParts(*this, Contract()) < 0)
            return E_FAIL;
        mList->SetColumnHeaderText(0, StringW(u"Control Class"));
        mList->SetColumnHeaderText(1, StringW(u"Control Name"));
        using Self = LAppChildrenPanel;
        // The three buttons share one handler, which tells them apart by the sender.
        for (const RCPtr<LButton>& button : {mAddButton, mEditButton, mRemoveButton})
            mNotificationHandler->RegisterHandler(&Self::OnChildButton, 0, button, u"NID_LEFT_CLICK", 0);
        mNotificationHandler->RegisterHandler(&Self::OnSelectionChange, 0, mList, u"NID_SELECTION_CHANGE", 0);
        mNotificationHandler->RegisterHandler(&Self::OnItemRightClick, 0, mList, u"NID_ITEM_RIGHT_CLICK", 0);
        RCPtrArray<LMenuDescriptor> menus;
        BuildMenuDescriptor(menus);
        // The menu and its command handlers are set up together, and just when the skin yields
        // exactly one menu; with none or several, the panel goes on without either.
        if (menus.GetCount() == 1)
        {
            SetContextMenu(*menus.GetAt(0));
            // The menu, a child of the panel, hands its commands to the panel without a sender.
            for (const WCHAR* command : {kEditChildCommand, kShowChildCommand})
                mNotificationHandler->RegisterGlobalHandler(&Self::OnGotoMenu, 0, command);
        }
        UpdateButtons();
    }
    catch (const ExceptionBase&)
    {
        return E_FAIL;
    }
    return 0;
}

// Also serves as the refresh after a change, called with the skin already shown. A null skin is
// refused before anything is touched; Clear is the way to show none.
HRESULT LAppChildrenPanel::SetAppSkin(const RCPtr<LAppSkin>& skin)
{
    if (!skin)
        return E_INVALIDARG;
    // A child changed in place keeps its row selected; another skin starts at its first child.
    const int32_t selected = skin == mAppSkin ? mList->GetSelectedRow() : 0;
    mAppSkin = skin;
    mList->RemoveAllRows();
    const RCPtrArray<LControlDescriptor>& children = mAppSkin->GetControlDescriptors();
    for (uint32_t i = 0; i < children.GetCount(); ++i)
    {
        // A null descriptor still gets a row, with empty texts, so that row numbers stay in step
        // with positions in the descriptor array.
        const LControlDescriptor* child = children.GetAt(i)->Get();
        RCPtr<LTaggableArray> cells = LTaggableArray::Create(0, 2);
        cells->Add(LListBox::CreateTextItem(child ? child->GetClassName() : StringW()));
        cells->Add(LListBox::CreateTextItem(child ? child->GetControlName() : StringW()));
        mList->InsertRow(mList->GetRowCount(), cells);
    }
    const int32_t rows = mList->GetRowCount();
    // Acts when the refilled list has no selection yet. With three children and row 1 removed, row
    // 1 is selected again and now names the next child; with row 2 removed, 2 is past the two rows
    // left and the selection falls back to row 0.
    if (rows > 0 && mList->GetSelectedRow() < 0)
        mList->SetSelection(selected >= 0 && selected < rows ? selected : 0, -1, true);
    UpdateButtons();
    return 0;
}

// Dropping the skin is what disables the add button, and it makes the add, edit and remove paths
// return early.
void LAppChildrenPanel::Clear()
{
    mAppSkin = nullptr;
    mList->RemoveAllRows();
    UpdateButtons();
}

int32_t LAppChildrenPanel::OnChildButton(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>&,
                                         int32_t)
{
    // Both sides are compared as pointers to the same base class, since a button's own address may
    // differ from that of its base part.
    if (sender.Get() == static_cast<LNotificationDistributor*>(mRemoveButton.Get()))
    {
        AskToRemoveSelectedChild();
        return 1;
    }
    // True for the edit button; the add button, the one left, gives false.
    AddOrEditChild(sender.Get() == static_cast<LNotificationDistributor*>(mEditButton.Get()));
    return 1;
}

int32_t LAppChildrenPanel::OnSelectionChange(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&,
                                             int32_t)
{
    UpdateButtons();
    return 0;
}

int32_t LAppChildrenPanel::OnItemRightClick(const RCPtr<LNotificationDistributor>&,
                                            const RCPtr<LNotification>& notification, int32_t)
{
    const auto* cell = dynamic_cast<const LColumnRowPair*>(notification ? notification->GetParameter().Get() : nullptr);
    // The clicked row is selected before the menu opens because OnGotoMenu acts on the selected
    // row. A click outside the rows keeps the selection, and the menu opens all the same.
    if (cell && cell->second >= 0)
        mList->SetSelection(cell->second, -1, true);
    ShowContextMenu(GetContextMenu());
    return 1;
}

// Works just inside an LAppEditDlg as root control, since that dialog opens the child's editor;
// under another root the command is taken and nothing happens.
int32_t LAppChildrenPanel::OnGotoMenu(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification,
                                      int32_t)
{
    RCPtr<LMenuItemDescriptor> item = GetActivatedMenuItem(notification);
    const bool edit = item && item->commandId == StringW(kEditChildCommand);
    const bool show = item && item->commandId == StringW(kShowChildCommand);
    auto* editor = dynamic_cast<LAppEditDlg*>(GetRootControl().Get());
    if ((!edit && !show) || !editor)
        return 1;
    const int32_t row = mList->GetSelectedRow();
    // No row selected names no child: nothing opens.
    editor->OpenChildEditor(row < 0 ? StringW() : mList->GetItemText(1, row), show);
    return 1;
}

void LAppChildrenPanel::AskToRemoveSelectedChild()
{
    const int32_t row = mList->GetSelectedRow();
    if (row < 0 || !mAppSkin)
        return;
    const StringW name = mList->GetItemText(1, row);
    const StringW text = StringW::Format(u"Are you sure you want to remove Control: %s", name.GetString());
    if (GetControlEnvironment().MessageBox(text, StringW(u"Remove Control"), MB_YESNO) != IDYES)
        return;
    // Looked up after the question is answered, by name and not by row number, so a child that is
    // gone by then ends the removal without a change report.
    const int32_t index = mAppSkin->FindChildIndex(name);
    if (index < 0)
        return;
    RCPtr<LControlDescriptor> removed;
    mAppSkin->GetControlDescriptors().RemoveItem(uint32_t(index), removed);
    ReportChange();
    SetAppSkin(mAppSkin);
}

// Nothing in the skin changes until the dialog ends with OK and its entries pass the checks, so
// each early return before that leaves the skin as it was and reports nothing.
void LAppChildrenPanel::AddOrEditChild(bool edit)
{
    if (!mAppSkin)
        return;
    // None when the editor's skin names a dialog class nobody registered (the author was told):
    // the skin stays as it was.
    EditorDialog<LAddEditControlDlg> dialog(u"dialogAddEditChildControl");
    if (!dialog)
        return;
    // Holds the names of all children, the edited one's own included.
    StringArrayT namesInUse;
    const RCPtrArray<LControlDescriptor>& children = mAppSkin->GetControlDescriptors();
    for (uint32_t i = 0; i < children.GetCount(); ++i)
        namesInUse.AddString(children.GetAt(i)->Get() ? children.GetAt(i)->Get()->GetControlName() : StringW());
    StringW oldName, oldClass;
    if (edit)
    {
        const int32_t row = mList->GetSelectedRow();
        if (row < 0)
            return;
        oldClass = mList->GetItemText(0, row);
        oldName = mList->GetItemText(1, row);
        StringW oldSkin;
        // Runs from the last child to the first: with three children i takes 2, 1 and 0, and with
        // none the unsigned counter stops before it wraps. Name and class must both match, and the
        // later of two equal children wins. Without a match the dialog gets an empty skin name.
        for (uint32_t i = children.GetCount(); i-- > 0;)
        {
            const LControlDescriptor* child = children.GetAt(i)->Get();
            if (child && child->GetControlName() == oldName.GetString() &&
                child->GetClassName() == oldClass.GetString())
            {
                oldSkin = ChildSkinName(*child);
                break;
            }
        }
        dialog->SetControl(oldClass, oldName);
        dialog->SetSkinName(oldSkin);
    }
    dialog->SetSkinNames(namesInUse);
    if (dialog->DoModal() != 1)
        return;
    StringW newClass, newName, newSkin;
    // A class kept unchanged skips the SkinMayTakeClass test, so a child can still be renamed or
    // given another skin when its class can't be made here. For an added child oldClass is empty,
    // so its class is tested.
    if (dialog->GetControl(newClass, newName) < 0 || (newClass != oldClass && !SkinMayTakeClass(newClass)))
        return;
    dialog->GetSkinName(newSkin);
    // May be null: an added child then keeps what CreateInAppSkin gave it, while an edit is given
    // up before the child is touched.
    RCPtr<LSkinDescriptor> skin = MakeChildSkin(newClass, newName, newSkin);
    // An add never fills oldName, so an empty one leads to a new descriptor, placed behind the
    // existing children.
    if (oldName.IsEmpty())
    {
        RCPtr<LControlDescriptor> child = LControlDescriptor::CreateInAppSkin(newClass, newName, *mAppSkin);
        if (skin)
            child->SetSkinDescriptor(skin);
        child->mLayout = new LLayoutDescriptor;
        mAppSkin->GetControlDescriptors().Add(child);
    }
    else
    {
        // Changed in place: the child keeps its place in the draw order, and the change is
        // reported once. The new skin comes first: a new class re-identifies the child's skin,
        // which before may be one that another descriptor of the child shares.
        if (!skin)
            return;
        // The child may have left the skin while the dialog ran: then nothing changed.
        const int32_t index = mAppSkin->FindChildIndex(oldName);
        if (index < 0)
            return;
        LControlDescriptor& child = *mAppSkin->GetControlDescriptors().GetAt(uint32_t(index))->Get();
        child.SetSkinDescriptor(skin);
        child.SetClassName(newClass);
        child.SetName(newName);
    }
    // Reached by both branches after a real change. Listeners hear of it before the rows are
    // refilled.
    ReportChange();
    SetAppSkin(mAppSkin);
}

// Answers true without a test unless the edited skin is the application's current one, matched by
// name. For that skin the class must have a create function: the function found is thrown away,
// and the outcome of the guarded lookup is the answer.
bool LAppChildrenPanel::SkinMayTakeClass(const StringW& className) const
{
    // The running windows would keep a top-level control of its old name and make none of the
    // class: a class nothing can make would reach the description unnoticed.
    LControlFactory* factory = GetFactory();
    const RCPtr<LApplicationDescriptor> application = factory ? factory->GetApplicationDescriptor() : nullptr;
    // Stays -1 without a factory. The test for a negative index comes before the cast, where -1
    // would turn into 4294967295.
    const int32_t index = factory ? factory->GetCurrentSkinIndex() : -1;
    if (!application || !mAppSkin || index < 0 || uint32_t(index) >= application->GetSkins().GetCount() ||
        !((*application->GetSkins().GetAt(uint32_t(index)))->GetName() == mAppSkin->GetName()))
        return true;
    LControlFactory::CreateFunction create;
    return RunGuarded([&] { factory->GetControlCreateFunction(className, create); });
}

// Carries no parameter: listeners learn that the children changed, not which one or how.
void LAppChildrenPanel::ReportChange()
{
    Distribute(LNotification::Create(kChildrenValueChange, nullptr));
}

// Has to run after a change of the skin or of the selection. Adding needs just a skin, so it works
// on an empty list; editing and removing need a selected row.
void LAppChildrenPanel::UpdateButtons()
{
    const bool selected = mList->GetSelectedRow() >= 0;
    mAddButton->SetEnabled(bool(mAppSkin));
    mEditButton->SetEnabled(selected);
    mRemoveButton->SetEnabled(selected);
}
}
