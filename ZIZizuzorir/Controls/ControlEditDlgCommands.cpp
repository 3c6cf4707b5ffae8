// The control edit dialog's looks page and class page commands: filling the looks page, switching
// or copying the control's skin, choosing the look of a slot, editing the skin's look list,
// renaming the skin, a look or the control class, and copying a text descriptor into every look
// of the skin. Each hands its change on through RequestUpdate.
#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/BusyScope.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/LookDescriptorBase.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"
#include "ZIZizuzorir/Controls/AppEditDlg.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/ControlEditDlg.h"
#include "ZIZizuzorir/Controls/EditLookListDlg.h"
#include "ZIZizuzorir/Controls/EditorNameRules.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "ZIZizuzorir/Controls/Label.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/LookEditPanel.h"
#include "ZIZizuzorir/Controls/RenameCommand.h"
#include "ZIZizuzorir/Controls/RenameSkinDlg.h"
#include "ZIZizuzorir/Controls/SkinTextFormat.h"
#include "ZIZizuzorir/Controls/TabControl.h"
#include "ZIZizuzorir/Controls/TextBox.h"
#include "ZIZizuzorir/Controls/UpdatingScope.h"

namespace VX
{
namespace
{
const WCHAR kSelectionChange[] = u"NID_SELECTION_CHANGE";
const WCHAR kLeftClick[] = u"NID_LEFT_CLICK";

StringW SkinNameOf(const LControlDescriptor& descriptor)
{
    const RCPtr<LSkinDescriptor>& skin = descriptor.GetSkinDescriptor();
    return skin && skin->GetSkinIdentifier() ? skin->GetSkinIdentifier()->GetSkinName() : StringW();
}

bool StoredExternally(const LControlDescriptor& descriptor)
{
    const RCPtr<LSkinDescriptor>& skin = descriptor.GetSkinDescriptor();
    return skin && skin->mStoredExternally;
}

bool IsFrom(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LControl>& control)
{
    return control && sender.Get() == static_cast<LNotificationDistributor*>(control.Get());
}
}

HRESULT LControlEditDlg::RegisterLooksPageHandlers()
{
    using Self = LControlEditDlg;
    mNotificationHandler->RegisterHandler(&Self::OnCommand, 0, mSkinComboBox, u"NID_TEXTBOX_VALIDATED", 0);
    mNotificationHandler->RegisterHandler(&Self::OnCommand, 0, mSkinComboBox, kSelectionChange, 0);
    for (const RCPtr<LButton>& button : {mExternalFileButton, mEditLookListButton, mRenameSkinButton})
        mNotificationHandler->RegisterHandler(&Self::OnCommand, 0, button, kLeftClick, 0);
    mNotificationHandler->RegisterHandler(&Self::OnCommand, 0, mLookSlotComboBox, kSelectionChange, 0);
    for (const RCPtr<LLookEditPanel>& panel : {mBaseLookPanel, mOverrideLookPanel})
        mNotificationHandler->RegisterHandler(&Self::OnCopyTextDescriptor, 0, panel, u"NID_COPY_TEXT_DESCRIPTOR_REQ",
                                              0);
    mNotificationHandler->RegisterHandler(&Self::OnCommand, 0, mRenameClassButton, kLeftClick, 0);
    mNotificationHandler->RegisterHandler(&Self::OnLooksTabSelected, 0, mLooksTabControl, u"NID_TAB_SELECTED", 0);

    mLookNameComboBox->SetContextMenu(MakeRenameMenu(u"Rename Look..."));
    mLookNameComboBox->SetMenuReceiver(RCPtr<LNotificationReceiver>(this));
    // The combo box holds the dialog now.
    AddInternalReference();
    mLookNameMenuReceiver = true;
    return mNotificationHandler->RegisterGlobalHandler(&Self::OnRenameLook, 0, kRenameCommand);
}

void LControlEditDlg::ReleaseLookNameMenu()
{
    if (!mLookNameMenuReceiver)
        return;
    mLookNameMenuReceiver = false;
    mLookNameComboBox->SetMenuReceiver(nullptr);
    DropInternalReference();
}

StringArrayT LControlEditDlg::LookSlotNames(uint32_t count) const
{
    StringArrayT names;
    for (uint32_t i = 0; i < count; ++i)
        names.Add(mEditedControl ? mEditedControl->GetLookName(i) : StringW::Format(u"Look Index %02u:", i));
    return names;
}

void LControlEditDlg::ShowSkinNames(const StringW& selected)
{
    StringArrayT skins;
    SkinUtils::GetSkinNames(mWorking->GetClassName(), skins);
    LeaveOutSkinEditorSkins(skins);
    mSkinComboBox->SetItemTexts(skins);
    mSkinComboBox->SetText(selected);
}

void LControlEditDlg::RefreshLooksTab()
{
    if (!mWorking)
        return;
    UpdatingScope updating(mUpdating);
    ShowSkinNames(SkinNameOf(*mWorking));
    mExternalFileButton->SetChecked(StoredExternally(*mWorking));
    ShowSuffixes();

    const RCPtr<LookDescriptorList> looks = LooksOf(*mWorking);
    const uint32_t count = looks ? looks->GetCount() : 0;
    ShowLookCount(count);
    const int32_t kept = mLookSlotComboBox->GetSelectedIndex();
    mLookSlotComboBox->SetSelectedIndex(-1);
    mLookSlotComboBox->SetItemTexts(LookSlotNames(count));
    StringArrayT names;
    LLookDescriptorBase::GetNames(names, /*includeAnonymous*/ false);
    LeaveOutSkinEditorRecords(names);
    mLookNameComboBox->SetItemTexts(names);
    // Selecting anew reports the change, which shows the slot's look; without slots the panels
    // show no look.
    mLookSlotComboBox->SetSelectedIndex(kept >= 0 && uint32_t(kept) < count ? kept : 0);
    if (count == 0)
        ShowLookSlot(-1);
}

void LControlEditDlg::ShowLookCount(uint32_t count)
{
    mLookCountLabel->SetText(FormatSkinText(SkinString(mLookCountLabel, u"LABEL"), "u", {count}));
}

void LControlEditDlg::ShowSuffixes()
{
    StringArrayT suffixes;
    LControlFactory* factory = GetFactory();
    const RCPtr<LApplicationDescriptor> application = factory ? factory->GetApplicationDescriptor() : nullptr;
    const int32_t current = factory ? factory->GetCurrentSkinIndex() : -1;
    if (application && current >= 0 && uint32_t(current) < application->GetSkins().GetCount())
        if (const RCPtr<LAppSkin>& appSkin = *application->GetSkins().GetAt(uint32_t(current)))
            suffixes = appSkin->GetName().mSuffixes;
    mSuffixComboBox->SetItemCount(0);
    if (suffixes.GetCount() == 0)
    {
        mSuffixComboBox->SetText(StringW(u"No Active Suffixes"));
        mSuffixComboBox->SetEnabled(false);
        return;
    }
    mSuffixComboBox->SetEnabled(true);
    mSuffixComboBox->SetText(FormatSkinText(SkinString(mSuffixComboBox, u"LABEL"), "", {}));
    for (uint32_t i = 0; i < suffixes.GetCount(); ++i)
        mSuffixComboBox->AddString(*suffixes.GetAt(i));
}

int32_t LControlEditDlg::OnCommand(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>&, int32_t)
{
    if (!mWorking)
        return 0;
    if (IsFrom(sender, mSkinComboBox))
    {
        if (!mUpdating)
            OnSkinChosen();
    }
    else if (IsFrom(sender, mEditLookListButton))
        EditLookList();
    else if (IsFrom(sender, mLookSlotComboBox))
        OnLookSlotChosen();
    else if (IsFrom(sender, mRenameSkinButton))
        RenameSkin();
    else if (IsFrom(sender, mRenameClassButton))
        RenameClass();
    // The external file button only shows the skin's flag: its click changes nothing, and the
    // button, which the click toggled, shows the flag again.
    else if (IsFrom(sender, mExternalFileButton))
        mExternalFileButton->SetChecked(StoredExternally(*mWorking));
    return 1;
}

void LControlEditDlg::OnSkinChosen()
{
    const StringW name = ShownText(*mSkinComboBox);
    const RCPtr<LSkinDescriptor>& working = mWorking->GetSkinDescriptor();
    if (!working || name == SkinNameOf(*mWorking))
        return;
    if (RCPtr<LSkinDescriptor> found = LSkinDescriptor::FindAndClone(mWorking->GetClassName(), name))
    {
        mLookSlotComboBox->SetSelectedIndex(-1);
        if (working->GetLookDescriptors())
            found->CopyLooksFrom(working->GetLookDescriptors());
        mWorking->SetSkinDescriptor(found);
        RefreshLooksTab();
    }
    // A name a skin file cannot hold alone (a variant's, say) would overwrite another skin.
    else if (IsControlSkinName(name))
        mCopySkins.Add(working->Clone(name, false));
    RequestUpdate(true);
}

void LControlEditDlg::OnLookSlotChosen()
{
    const int32_t slot = mLookSlotComboBox->GetSelectedIndex();
    if (slot < 0)
        return;
    const RCPtr<LookDescriptorList> looks = LooksOf(*mWorking);
    if (!looks || uint32_t(slot) >= looks->GetCount() || !*looks->GetAt(uint32_t(slot)))
    {
        mLookSlotComboBox->SetSelectedIndex(slot - 1);
        return;
    }
    ShowLookSlot(slot);
}

void LControlEditDlg::ShowLookSlot(int32_t slot)
{
    const RCPtr<LookDescriptorList> looks = LooksOf(*mWorking);
    const bool exists = looks && slot >= 0 && uint32_t(slot) < looks->GetCount();
    // A slot that does not exist, or holds no look, shows none: nothing of the look shown before.
    // An apply writes the look back only into the slot shown.
    const RCPtr<LLookDescriptor> look = exists ? *looks->GetAt(uint32_t(slot)) : nullptr;
    mShownLookSlot = exists ? slot : -1;
    mLookChosen = false;
    const RCPtr<LFontDescriptor> font = GetEffectiveFont();
    mBaseLookPanel->SetLookDescriptor(look, false, font);
    mOverrideLookPanel->SetLookDescriptor(look, true, font);
    ShowLookName(look && look->mBase ? look->mBase->GetName() : StringW());
}

void LControlEditDlg::EditLookList()
{
    // Held by value: the modal run delivers the queued notifications, and another dialog's
    // announced edit makes this one reload, which replaces the working descriptor and its skin.
    const RCPtr<LSkinDescriptor> skin = mWorking->GetSkinDescriptor();
    if (!skin)
        return;
    EditorDialog<LEditLookListDlg> dialog(u"dialogEditLookList");
    if (!dialog)
        return;
    dialog->SetTitle(SkinNameOf(*mWorking), mWorking->GetControlName());
    RCPtr<LookDescriptorList> looks = skin->GetLookDescriptors();
    if (!looks)
        looks = LookDescriptorList::Create(0, 0);
    {
        LBusyScope busy(StringW(u"Loading LookList Edit Dialog..."));
        dialog->SetLookList(looks, mEditedControl);
    }
    if (dialog->DoModal() != 1)
        return;
    RCPtr<LookDescriptorList> edited;
    dialog->GetLookList(edited);
    // The author's list goes into the skin the working descriptor has now, reloaded or not.
    const RCPtr<LSkinDescriptor> current = mWorking ? mWorking->GetSkinDescriptor() : nullptr;
    if (!edited || !current || edited == current->GetLookDescriptors())
        return;
    current->SetLookDescriptors(edited);
    const uint32_t count = edited->GetCount();
    int32_t slot = mLookSlotComboBox->GetSelectedIndex();
    if (slot >= 0 && uint32_t(slot) >= count)
        slot = int32_t(count) - 1;
    ShowLookCount(count);
    mLookSlotComboBox->SetSelectedIndex(-1);
    mLookSlotComboBox->SetItemTexts(LookSlotNames(count));
    mLookSlotComboBox->SetSelectedIndex(slot);
    RequestUpdate(false);
}

void LControlEditDlg::RenameSkin()
{
    const RCPtr<LSkinDescriptor> skin = mWorking->GetSkinDescriptor();
    if (!skin || !skin->GetSkinIdentifier())
        return;
    StringW newName;
    int32_t option = 0;
    {
        EditorDialog<LRenameSkinDlg> dialog(u"dialogRenameSkin");
        if (!dialog)
            return;
        StringArrayT skins;
        SkinUtils::GetSkinNames(mWorking->GetClassName(), skins);
        LeaveOutSkinEditorSkins(skins);
        dialog->SetCurrentSkin(StringW(LRenameSkinDlg::kControlSkinKind), SkinNameOf(*mWorking), skins);
        dialog->SetOptionsVisible(true);
        // A name that would take another skin's file must not rename either.
        if (dialog->DoModal() != 1 || dialog->GetRenameResult(newName, option) < 0 || !IsControlSkinName(newName))
            return;
    }
    RCPtrArray<LControlDescriptor> excluded;
    if (mSnapshot)
        excluded.Add(mSnapshot);
    if (option == 0)
    {
        // Every instance, the working copy too, so that the control stays on its skin, now
        // renamed; the snapshot keeps the old name and the dialog counts as changed.
        // A copy: the walk renames the working skin's own identifier part-way.
        const RCPtr<LSkinIdentifier> identifier = skin->GetSkinIdentifier();
        const int32_t count = LControlDescriptor::RenameSkin(identifier, newName, excluded);
        UpdateTitle(uint32_t(std::max(count, 0)));
    }
    else
    {
        const RCPtr<LSkinDescriptor> branch = skin->Clone(newName, false);
        mCopySkins.Add(branch);
        if (option == 2 && mSnapshot && mSnapshot->GetSkinDescriptor())
        {
            // The other instances go back to the snapshot's looks; the control then moves onto
            // the branch with the looks it had, overrides too (choosing the branch by name would
            // take the reverted overrides).
            mWorking->SetSkinDescriptor(mSnapshot->GetSkinDescriptor()->Clone(StringW(), false));
            RefreshLooksTab();
            RequestUpdate(true);
            mWorking->SetSkinDescriptor(branch->Clone(StringW(), false));
            RefreshLooksTab();
            RequestUpdate(true);
        }
        mLookSlotComboBox->SetSelectedIndex(-1);
    }
    // Choosing the new name moves the working copy onto the skin of that name when it is not
    // on it yet (a skin command).
    ShowSkinNames(newName);
}

void LControlEditDlg::RenameClass()
{
    const StringW oldName = mClassNameBox->GetText();
    StringArrayT classes;
    LControlDescriptor::GetAllClassNames(classes);
    StringW newName;
    // A name that is no class name must not rename either, or the generated code would break.
    if (!AskNewName(StringW(LRenameSkinDlg::kControlClassKind), oldName, classes, newName) ||
        !IsControlClassName(newName))
        return;
    // The author's controls only: the editor's own keep their classes, or the editor could not
    // be made again from its skin.
    LControlDescriptor::RenameClass(oldName, newName, GetSkinEditorDescriptors());
    mClassNameBox->SetText(newName);
    LoadDescriptor(mWorking);
    // The class name is in generated code too: the export brings it up to date.
    LAppEditDlg::ExportAppEdits();
}

int32_t LControlEditDlg::OnExportMenu(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&, int32_t)
{
    // The skin files are the application editor's to write; nothing without one open.
    LAppEditDlg::ExportAppEdits();
    return 0;
}

int32_t LControlEditDlg::OnCopyTextDescriptor(const RCPtr<LNotificationDistributor>& sender,
                                              const RCPtr<LNotification>&, int32_t)
{
    const bool fromBase = IsFrom(sender, mBaseLookPanel);
    if (!mWorking || (!fromBase && !IsFrom(sender, mOverrideLookPanel)))
        return 0;
    const RCPtr<LookDescriptorList> looks = LooksOf(*mWorking);
    if (!looks)
        return 0;
    // The look the sending panel shows: the base panel builds one; the override panel writes its
    // overrides into a copy of the selected slot's look.
    RCPtr<LLookDescriptor> shown;
    if (fromBase)
        mBaseLookPanel->GetLookDescriptor(shown);
    else
    {
        const int32_t slot = mLookSlotComboBox->GetSelectedIndex();
        const RCPtr<LLookDescriptor> selected =
            slot >= 0 && uint32_t(slot) < looks->GetCount() ? *looks->GetAt(uint32_t(slot)) : nullptr;
        shown = selected ? selected->Clone(false) : nullptr;
        if (shown)
            mOverrideLookPanel->UpdateLookDescriptor(shown);
    }
    if (!shown)
        return 0;
    // The base panel's text as it shows it: the look it builds keeps the loaded look over a text
    // whose font alone was edited.
    RCPtr<LLookTextDescriptor> text = fromBase ? mBaseLookPanel->GetShownText() : shown->mTextDescriptor;
    if (!text && !fromBase)
    {
        RCPtr<LDockedPart> client;
        RCPtr<LNonClientList> list;
        shown->GetBaseParts(client, list, text);
    }
    // A base without text has none; as an override, null would clear each look's own text
    // override and bring the base's text back, so there the shared empty descriptor stays: no text.
    if (fromBase && text == LLookTextDescriptor::GetNoText())
        text = nullptr;

    for (uint32_t i = 0; i < looks->GetCount(); ++i)
    {
        const RCPtr<LLookDescriptor> look = *looks->GetAt(i);
        if (!look || !look->mBase)
            continue;
        RCPtr<LLookDescriptor> copy;
        if (fromBase)
        {
            RCPtr<LDockedPart> client;
            RCPtr<LNonClientList> list;
            RCPtr<LLookTextDescriptor> baseText;
            look->GetBaseParts(client, list, baseText);
            const RCPtr<LNonClientList>& empty = LNonClientList::GetEmpty();
            if (look->mNonClientList && look->mNonClientList != empty)
                list = look->mNonClientList;
            else if (list == empty)
                list = nullptr;
            const RCPtr<LDockedPart>& copiedClient = look->mClientPart ? look->mClientPart : client;
            // A look that draws with the text already, its font aside, which a skin file does not
            // keep, keeps its base: the registry may hold others of its values under other names.
            RCPtr<LLookDescriptorBase> base = look->mBase->DrawsAs(copiedClient, list, text)
                                                  ? look->mBase
                                                  : LLookDescriptorBase::FindOrCreate(copiedClient, list, text);
            copy = base ? LLookDescriptor::Create(base) : nullptr;
            if (copy)
                copy->SetParts(look->mClientPart, look->mNonClientList, look->mTextDescriptor);
        }
        else
        {
            copy = look->Clone(false);
            if (copy)
                copy->SetParts(look->mClientPart, look->mNonClientList, text);
        }
        if (copy)
            *looks->GetAt(i) = copy;
    }
    // Applied as every other edit, after the panels show the copied text: the apply reads them.
    ShowLookSlot(mLookSlotComboBox->GetSelectedIndex());
    RequestUpdate(false);
    return 0;
}

int32_t LControlEditDlg::OnRenameLook(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>& notification,
                                      int32_t)
{
    if (!mWorking || !IsRenameCommand(notification))
        return 0;
    StringW shown;
    if (!RenameRegistryEntry<LLookDescriptorBase>(u"Look", mLookNameComboBox->GetText(), shown))
        return 0;
    UpdatingScope updating(mUpdating);
    StringArrayT names;
    LLookDescriptorBase::GetNames(names, /*includeAnonymous*/ false);
    LeaveOutSkinEditorRecords(names);
    mLookNameComboBox->SetItemTexts(names);
    SelectRegistryName(*mLookNameComboBox, shown);
    return 0;
}

int32_t LControlEditDlg::OnLooksTabSelected(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&,
                                            int32_t)
{
    const bool basePage = mLooksTabControl->GetSelectedIndex() == 0;
    mLookListHeader->SetText(SkinString(mLookListHeader, basePage ? u"LABEL" : u"LABEL_OVERRIDES"));
    mLookNameComboBox->SetEnabled(basePage);
    mEditLookListButton->SetEnabled(basePage);
    return 0;
}
}
