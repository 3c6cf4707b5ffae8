/*
 * Fills a list with the skins of an application description, one row per skin, and turns button
 * clicks into changes of that description or of the running application. The first cell of a row
 * holds the skin object itself, and the rows are traced back to the description through it, so a
 * row number and a skin index are kept apart. The current skin's index is not stored here but
 * asked of the control factory each time. Initialize has to bind the parts before a description is
 * set, because the list and buttons are used without a null check from then on. Selection changes
 * reach the host through OnListSelectionChanged, except while the updating flag is held.
 */
#include "ZIZizuzorir/Controls/AppSkinsPanel.h"

#include "Platform/Gui/MessageBox.h"
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/Controls/AddEditAppSkinDlg.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/EditorErrors.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "ZIZizuzorir/Controls/MultiColumnListBox.h"
#include "ZIZizuzorir/ObjectBase/Exception.h"
#include "ZIZizuzorir/ObjectBase/WrapperStringable.h"

namespace VX
{
namespace
{
const WCHAR kSkinsValueChange[] = u"NID_VALUE_CHANGE";
const WCHAR kSkinsSelectionChange[] = u"NID_SELECTION_CHANGE";

// Null when the environment's control creator is not an LControlFactory; the callers check for it.
LControlFactory* SkinsFactory()
{
    return dynamic_cast<LControlFactory*>(GetControlEnvironment().GetControlCreator());
}

// Puts a dot before every suffix, the first included: "s1" and "s2" give ".s1.s2", and a name
// without suffixes gives an empty text.
StringW SkinSuffixText(const AppSkinName& name)
{
    StringW text;
    for (uint32_t i = 0; i < name.mSuffixes.GetCount(); ++i)
    {
        text += StringW(u".");
        text += *name.mSuffixes.GetAt(i);
    }
    return text;
}

// Holds the panel's updating flag for a scope, so that an error on the way leaves the handlers
// listening.
class SkinsListUpdating
{
public:
    // The value found is kept and put back, not simply cleared, so a scope nested in another
    // leaves the flag raised for the outer one.
    explicit SkinsListUpdating(bool& updating) : mUpdating(updating), mWas(updating) { mUpdating = true; }
    ~SkinsListUpdating() { mUpdating = mWas; }
    SkinsListUpdating(const SkinsListUpdating&) = delete;
    SkinsListUpdating& operator=(const SkinsListUpdating&) = delete;

private:
    bool& mUpdating;
    const bool mWas;
};
}

LAppSkinsPanel::LAppSkinsPanel(const RCPtr<LControl>& parent, const StringW& name) : LHandlingControl(parent, name) {}

LAppSkinsPanel::~LAppSkinsPanel() = default;

// Ties the name of each part in the skin to the member that receives it and the class it must
// have. The table is built on the first call and shared by all panels; BindSkinParts fills the
// members from it in Initialize.
const SkinContract& LAppSkinsPanel::Contract()
{
    using Self = LAppSkinsPanel;
    static const SkinContract contract{
        "LAppSkinsPanel",
        {
            BoundPart<Self, LMultiColumnListBox, &Self::mList>(u"multiColumnListBox"),
            BoundPart<Self, LButton, &Self::mAddButton>(u"buttonAddSkin"),
            BoundPart<Self, LButton, &Self::mEditButton>(u"buttonEditSkin"),
            BoundPart<Self, LButton, &Self::mRemoveButton>(u"buttonRemoveSkin"),
            BoundPart<Self, LButton, &Self::mLoadButton>(u"buttonLoadSelectedSkin"),
        },
        {},
        {},
        {},
    };
    return contract;
}

HRESULT LAppSkinsPanel::Initialize()
{
    HRESULT result = LPanel::Initialize();
    if (result < 0)
        return result;
    try
    {
        // The handler object comes first and the parts next: the registrations below need both,
        // and the headers need the bound list.
        mNotificationHandler = new LNotificationHandler<LAppSkinsPanel>(this);
        SkinsListUpdating updating(mUpdating);
        if (BindSkinParts(*this, Contract()) < 0)
            return E_FAIL;
        mList->SetColumnHeaderText(0, StringW(u"Skin Name"));
        mList->SetColumnHeaderText(1, StringW(u"Skin Suffixes"));
        for (const RCPtr<LButton>& button : {mAddButton, mEditButton, mRemoveButton, mLoadButton})
            mNotificationHandler->RegisterHandler(&LAppSkinsPanel::OnButtonClick, 0, button, u"NID_LEFT_CLICK", 0);
        mNotificationHandler->RegisterHandler(&LAppSkinsPanel::OnListSelectionChanged, 0, mList, kSkinsSelectionChange,
                                              0);
    }
    catch (const ExceptionBase&)
    {
        return E_FAIL;
    }
    return result;
}

void LAppSkinsPanel::SetApplicationDescriptor(const RCPtr<LApplicationDescriptor>& description)
{
    // The selection changes made while refilling are not passed on to the host, but
    // OnListSelectionChanged still sets the buttons for them.
    SkinsListUpdating updating(mUpdating);
    mDescription = description;
    mList->RemoveAllRows();
    const int32_t current = CurrentSkinIndex();
    const uint32_t count = mDescription ? mDescription->GetSkins().GetCount() : 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const RCPtr<LAppSkin>& skin = *mDescription->GetSkins().GetAt(i);
        RCPtr<LTaggableArray> cells = LTaggableArray::Create(0, 2);
        // The skin itself is the cell, not its name as text: GetSelectedSkin and SkinIndexOfRow
        // read it back from column 0.
        cells->Add(RCPtr<LTaggableObject>(skin.Get()));
        cells->Add(LWrapperStringable::Create(SkinSuffixText(skin->GetName())));
        mList->InsertRow(mList->GetRowCount(), cells);
        mList->SetRowAltLook(int32_t(i), int32_t(i) == current);
    }
    if (count > 0)
    {
        // The selection is cleared before the current skin's row is selected, so the old row
        // number, which may now belong to another skin, does not carry over.
        mList->SetSelection(-1, -1, true);
        mList->SetSelection(current, -1, true);
    }
    else
    {
        // With no skins no row gets selected, so the buttons are not left to the selection
        // handler.
        mEditButton->SetEnabled(false);
        mRemoveButton->SetEnabled(false);
    }
}

RCPtr<LAppSkin> LAppSkinsPanel::GetSelectedSkin() const
{
    const int32_t row = GetSelectedIndex();
    return row < 0 ? nullptr : RCPtr<LAppSkin>(dynamic_cast<LAppSkin*>(mList->GetItem(0, row).Get()));
}

int32_t LAppSkinsPanel::GetSelectedIndex() const
{
    return mList ? mList->GetSelectedRow() : -1;
}

const AppSkinName& LAppSkinsPanel::GetSelectedSkinName() const
{
    // The function returns a reference, so the empty name has to outlive the call.
    static const AppSkinName none;
    const RCPtr<LAppSkin> skin = GetSelectedSkin();
    return skin ? skin->GetName() : none;
}

// Takes a row of the list, not an index in the description; the two can differ once the list is
// sorted. The description changes first, then the current index, then the list.
HRESULT LAppSkinsPanel::RemoveSkinAt(int32_t row)
{
    const int32_t index = SkinIndexOfRow(row);
    const int32_t current = CurrentSkinIndex();
    // The current skin is what the running application is drawn with.
    if (index < 0 || index == current || mDescription->GetSkins().GetCount() <= 1)
        return E_FAIL;
    RCPtr<LAppSkin> removed;
    mDescription->GetSkins().RemoveItem(uint32_t(index), removed);
    // The current skin moved up one place: it is so before the row above is selected, whose
    // buttons follow from the current skin.
    if (index < current)
    {
        if (LControlFactory* factory = SkinsFactory())
            factory->SetCurrentSkinIndex(current - 1);
        if (mSkinSwitch)
            mSkinSwitch->SaveSkinIndex(current - 1);
    }
    mList->RemoveRow(row);
    // Removing row 3 selects row 2; removing row 0 selects row 0 again, which is now the row that
    // followed it. The updating flag is not held here, so the host hears of the new selection.
    mList->SetSelection(row > 0 ? row - 1 : 0, -1, true);
    ReportChange(nullptr);
    return 0;
}

int32_t LAppSkinsPanel::OnButtonClick(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>&,
                                      int32_t)
{
    // Both sides are compared as LNotificationDistributor pointers, the type in which the sender
    // arrives.
    if (sender.Get() == static_cast<LNotificationDistributor*>(mLoadButton.Get()))
        LoadSelectedSkin();
    else if (sender.Get() == static_cast<LNotificationDistributor*>(mRemoveButton.Get()))
        AskToRemoveSelectedSkin();
    else if (sender.Get() == static_cast<LNotificationDistributor*>(mAddButton.Get()))
        AddOrEditSkin(true);
    else if (sender.Get() == static_cast<LNotificationDistributor*>(mEditButton.Get()))
        AddOrEditSkin(false);
    return 1;
}

int32_t LAppSkinsPanel::OnListSelectionChanged(const RCPtr<LNotificationDistributor>&,
                                               const RCPtr<LNotification>& notification, int32_t)
{
    // A selection of no row is passed on too: the host shows no skin then.
    if (!mUpdating)
        Distribute(LNotification::Create(kSkinsSelectionChange, notification ? notification->GetParameter() : nullptr));
    const int32_t row = mList->GetSelectedRow();
    if (row < 0)
    {
        // None of these three has a skin to work on without a selected row.
        for (const RCPtr<LButton>& button : {mEditButton, mRemoveButton, mLoadButton})
            button->SetEnabled(false);
        return 0;
    }
    UpdateButtons(row);
    return 0;
}

// Reads the current skin anew, so it has to run after that has changed, as LoadSelectedSkin and
// RemoveSkinAt arrange it.
void LAppSkinsPanel::UpdateButtons(int32_t row)
{
    const bool editorSkin = mList->GetItemText(0, row) == kSkinEditorSkinName;
    const bool current = SkinIndexOfRow(row) == CurrentSkinIndex();
    mEditButton->SetEnabled(!current && !editorSkin);
    mRemoveButton->SetEnabled(!current && !editorSkin);
    mLoadButton->SetEnabled(!editorSkin);
}

// Switches the running application to the selected skin. Without a selected skin or a skin switch
// it does nothing.
void LAppSkinsPanel::LoadSelectedSkin()
{
    const int32_t row = mList->GetSelectedRow();
    const int32_t index = row < 0 ? -1 : SkinIndexOfRow(row);
    if (index < 0 || !mSkinSwitch)
        return;
    // Taken before the switch, since it is the skin to go back to if the switch throws.
    const int32_t previous = CurrentSkinIndex();
    // Starts as a failure and is overwritten only when SetSkin returns.
    HRESULT switched = E_FAIL;
    if (!RunGuarded([&] { switched = mSkinSwitch->SetSkin(index); }))
    {
        // A skin the windows cannot take (a class the program cannot create) left them half
        // re-skinned: they take the skin they had again, unless that is the one that failed.
        if (previous != index)
            RunGuarded([&] { mSkinSwitch->SetSkin(previous); });
        return;
    }
    // The mark shows the skin the application is drawn with: it moves only when the switch did.
    if (switched < 0)
        return;
    // The loop compares rows with rows, so the mark lands on the loaded skin in a sorted list too.
    for (int32_t i = 0; i < mList->GetRowCount(); ++i)
        mList->SetRowAltLook(i, i == row);
    // The loaded skin is the current one now, which can be neither edited nor removed.
    UpdateButtons(row);
    ReportChange(nullptr);
}

void LAppSkinsPanel::AskToRemoveSelectedSkin()
{
    const int32_t row = mList->GetSelectedRow();
    if (row < 0)
        return;
    const StringW text =
        StringW::Format(u"Are you sure you want to remove Skin: %s", GetSelectedSkinName().GetFullName().GetString());
    // Any answer but Yes leaves the skin in place.
    if (GetControlEnvironment().MessageBox(text, StringW(u"Remove Skin"), MB_YESNO) == IDYES)
        RemoveSkinAt(row);
}

// Adding clones the selected skin and appends the clone; editing renames the selected skin object
// in place. Both then refill the list, as the rows do not follow the description by themselves.
void LAppSkinsPanel::AddOrEditSkin(bool add)
{
    const int32_t row = mList->GetSelectedRow();
    // An add copies the selected skin: without one there is nothing to copy.
    if (row < 0 || !mDescription)
        return;
    EditorDialog<LAddEditAppSkinDlg> dialog(u"dialogAddEditSkin");
    if (!dialog)
        return;
    Array<AppSkinName> names;
    for (uint32_t i = 0; i < mDescription->GetSkins().GetCount(); ++i)
        names.Add(mDescription->GetSkins().GetAt(i)->Get()->GetName());
    // The dialog refuses a name and suffixes another skin has, so the panel stores only names
    // that stay unique.
    dialog->SetSkinNames(names, add ? -1 : SkinIndexOfRow(row));
    AppSkinName name;
    // A cancelled dialog, or one that yields no name, ends here with the description untouched.
    if (dialog->DoModal() != 1 || dialog->GetSkinName(name) < 0)
        return;
    RCPtr<LAppSkin> source(dynamic_cast<LAppSkin*>(mList->GetItem(0, row).Get()));
    if (!source)
        return;
    RCPtr<LAppSkin> skin = add ? LAppSkin::Clone(source) : source;
    skin->SetName(name);
    // The clone goes to the end, so the indexes of the other skins, the current one among them,
    // stay valid.
    if (add)
        mDescription->GetSkins().Add(skin);
    SetApplicationDescriptor(mDescription);
    // The refilled list selects the current skin: the host shows and edits what the list selects,
    // or its pages would go on editing the skin selected before.
    if (GetSelectedSkin() != source)
        Distribute(LNotification::Create(kSkinsSelectionChange, nullptr));
    ReportChange(RCPtr<LRefCountedObject>(skin.Get()));
}

// Looks for the same object, not the same name, so the answer does not depend on sorting or
// renaming.
int32_t LAppSkinsPanel::SkinIndexOfRow(int32_t row) const
{
    const LAppSkin* skin = dynamic_cast<const LAppSkin*>(mList->GetItem(0, row).Get());
    if (!skin || !mDescription)
        return -1;
    const RCPtrArray<LAppSkin>& skins = mDescription->GetSkins();
    for (uint32_t i = 0; i < skins.GetCount(); ++i)
        if (skins.GetAt(i)->Get() == skin)
            return int32_t(i);
    return -1;
}

int32_t LAppSkinsPanel::CurrentSkinIndex() const
{
    const LControlFactory* factory = SkinsFactory();
    return factory ? factory->GetCurrentSkinIndex() : -1;
}

// Tells the host that the description or the current skin changed; a null skin means that no
// single skin was added or edited.
void LAppSkinsPanel::ReportChange(const RCPtr<LRefCountedObject>& skin)
{
    Distribute(LNotification::Create(kSkinsValueChange, skin));
}
}
