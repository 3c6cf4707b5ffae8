/*
 * Lets the author pick a control's class, name and skin, judging the choice while it is edited and
 * again when the dialog closes. Initialize binds the parts, fills the class list and subscribes to
 * the class box, the name box and the dialog itself; the other methods rely on those parts. Each
 * change notification ends in UpdateOkButton, which turns the first refusal found into the state
 * of OK and the text of the reason label. OnDialogClosing adds the check for a chosen skin.
 * SetSkinName searches the list filled for the current class, so it belongs after SetControl.
 */
#include "ZIZizuzorir/Controls/AddEditControlDlg.h"

#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/EditorNameRules.h"
#include "ZIZizuzorir/Controls/EditorSkin.h"
#include "ZIZizuzorir/Controls/Label.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/TextBox.h"

namespace VX
{
namespace
{
const WCHAR kNameCharacters[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";
const WCHAR kNoName[] = u"Type the control's name.";
}

LAddEditControlDlg::LAddEditControlDlg(const RCPtr<LControl>& parent, const StringW& name)
    : LHandlingControl(parent, name)
{
}

LAddEditControlDlg::~LAddEditControlDlg()
{
    mReasonLabel = nullptr;
    mOkButton = nullptr;
    mSkinList = nullptr;
    mNameBox = nullptr;
    mClassComboBox = nullptr;
    mNotificationHandler = nullptr;
}

const SkinContract& LAddEditControlDlg::Contract()
{
    using Self = LAddEditControlDlg;
    static const SkinContract contract{
        "LAddEditControlDlg",
        {BoundPart<Self, LComboBox, &Self::mClassComboBox>(u"comboTextBoxControlClassName"),
         CheckedPart<LTextBox>(u"comboTextBoxControlClassName/textBox"),
         BoundPart<Self, LTextBox, &Self::mNameBox>(u"textBoxControlName"),
         BoundPart<Self, LListBox, &Self::mSkinList>(u"listBoxSkinName"),
         BoundPart<Self, LButton, &Self::mOkButton>(u"buttonOK"), CheckedPart<LButton>(u"buttonCancel"),
         BoundPart<Self, LLabel, &Self::mReasonLabel>(u"labelReason")},
        {{u"", u"LABEL_EDIT_CHILD_DIALOG", nullptr}},
        {},
        {}};
    return contract;
}

HRESULT LAddEditControlDlg::Initialize()
{
    HRESULT result = LDialog::Initialize();
    if (result < 0)
        return result;
    // Everything below uses the bound parts without a null check, so a missing one has to end the
    // call here.
    if (BindSkinParts(*this, Contract()) < 0)
        return E_FAIL;
    mNotificationHandler = new LNotificationHandler<LAddEditControlDlg>(this);
    mClassComboBox->SetAddsTypedText(true);
    // With other characters kept out here, OnNameChanged has only emptiness and duplicates to
    // test.
    mNameBox->SetCharacterFilter(StringW(kNameCharacters), /*accept*/ true);
    // The classes are kept as well as shown: ClassRefusal later passes them to the name rules, so
    // a class appended to the box by typing does not become one of the description's.
    LControlDescriptor::GetAllClassNames(mDescriptionClasses);
    for (uint32_t i = 0; i < mDescriptionClasses.GetCount(); ++i)
        mClassComboBox->AddString(*mDescriptionClasses.GetAt(i));
    mNotificationHandler->RegisterHandler(&LAddEditControlDlg::OnDialogClosing, 0,
                                          RCPtr<LNotificationDistributor>(this), u"NID_DIALOG_CLOSING", 0);
    mNotificationHandler->RegisterHandler(&LAddEditControlDlg::OnClassSelected, 0,
                                          RCPtr<LNotificationDistributor>(mClassComboBox.Get()),
                                          u"NID_SELECTION_CHANGE", 0);
    mNotificationHandler->RegisterHandler(&LAddEditControlDlg::OnNameChanged, 0,
                                          RCPtr<LNotificationDistributor>(mNameBox.Get()), u"NID_TEXTBOX_TEXT_CHANGE",
                                          0);
    mNotificationHandler->RegisterHandler(&LAddEditControlDlg::OnClassTyped, 0,
                                          RCPtr<LNotificationDistributor>(mClassComboBox.Get()),
                                          u"NID_TEXTBOX_TEXT_CHANGE", 0);
    mClassComboBox->SetSelectedIndex(0);
    FillSkinList(mClassComboBox->GetText());
    // Nothing typed yet: OK waits for a name, with nothing to say.
    mOkButton->SetEnabled(false);
    mReasonLabel->SetText(StringW());
    return S_OK;
}

HRESULT LAddEditControlDlg::SetControl(const StringW& className, const StringW& controlName)
{
    StringW title;
    if (mStringTable)
        mStringTable->GetString(u"LABEL_EDIT_CHILD_DIALOG", title);
    SetText(title);
    if (className.IsEmpty() || controlName.IsEmpty())
        return E_FAIL;
    const RCPtr<LListBox>& classes = mClassComboBox->GetListBox();
    // Case counts for a class, so one that differs only in case is appended as its own item, and
    // the index AddString returns is then the one selected.
    int32_t found = classes ? classes->FindString(className, /*caseSensitive*/ true) : -1;
    if (found < 0)
        found = mClassComboBox->AddString(className);
    mClassComboBox->SetSelectedIndex(found);
    mNameBox->SetText(controlName);
    return S_OK;
}

HRESULT LAddEditControlDlg::SetSkinName(const StringW& skinName)
{
    // 1 is not negative, so a caller testing for < 0 does not take an empty name for a failure.
    if (skinName.IsEmpty())
        return 1;
    if (mSkinList->SelectString(skinName, -1, /*caseSensitive*/ true) >= 0)
        return S_OK;
    mSkinList->SetSelection(0, -1, true);
    return E_FAIL;
}

// Only stores the names and does not judge the shown name again; mNameAccepted keeps its value
// until the name next changes.
HRESULT LAddEditControlDlg::SetSkinNames(const StringArrayT& namesInUse)
{
    if (&namesInUse != &mNamesInUse)
        mNamesInUse = namesInUse;
    return S_OK;
}

HRESULT LAddEditControlDlg::GetControl(StringW& className, StringW& controlName) const
{
    if (!mClassComboBox || !mNameBox || mClassComboBox->GetText().IsEmpty() || mNameBox->GetText().IsEmpty())
        return E_FAIL;
    className = mClassComboBox->GetText();
    controlName = mNameBox->GetText();
    return S_OK;
}

// Unlike GetControl, this clears its output first, so the caller does not keep an old skin name
// when nothing is selected.
HRESULT LAddEditControlDlg::GetSkinName(StringW& skinName) const
{
    skinName = StringW();
    if (mSkinList)
    {
        const Array<uint32_t>& selected = mSkinList->GetSelectedIndices();
        if (selected.GetCount() > 0 && int32_t(*selected.GetAt(0)) < mSkinList->GetItemCount())
            skinName = mSkinList->GetItemText(int32_t(*selected.GetAt(0)));
    }
    return skinName.IsEmpty() ? 1 : S_OK;
}

int32_t LAddEditControlDlg::FillSkinList(const StringW& className)
{
    mSkinList->RemoveAllItems();
    StringArrayT skins;
    SkinUtils::GetSkinNames(className, skins);
    // Filtered before the list is filled and counted, so the shown items and the returned number
    // both leave these skins out.
    LeaveOutSkinEditorSkins(skins);
    mSkinList->SetItemTexts(skins);
    if (mSkinList->GetItemCount() > 0)
        mSkinList->SetSelection(0, -1, true);
    return int32_t(skins.GetCount());
}

StringW LAddEditControlDlg::ShownClass() const
{
    const RCPtr<LTextBox> typed = mClassComboBox->GetTextBox();
    return typed ? typed->GetText() : mClassComboBox->GetText();
}

StringW LAddEditControlDlg::Refusal() const
{
    // Tested first because mNameAccepted is false for an empty name too, and the next test would
    // then call it a duplicate.
    if (mNameBox->GetText().IsEmpty())
        return StringW(kNoName);
    if (!mNameAccepted)
        return StringW(u"Another control has that name.");
    return ClassRefusal(ShownClass());
}

StringW LAddEditControlDlg::ClassRefusal(const StringW& className) const
{
    return NewControlClassNameRefusal(className, mDescriptionClasses, StringW());
}

// Button and label come from one Refusal result, so this leaves OK disabled exactly when a reason
// is shown.
void LAddEditControlDlg::UpdateOkButton()
{
    const StringW reason = Refusal();
    mOkButton->SetEnabled(reason.IsEmpty());
    mReasonLabel->SetText(reason);
}

int32_t LAddEditControlDlg::OnDialogClosing(const RCPtr<LNotificationDistributor>&,
                                            const RCPtr<LNotification>& notification, int32_t)
{
    auto* closing = dynamic_cast<LCancelArgs*>(notification->GetParameter().Get());
    if (!closing || GetResult() != 1 || !mNameBox || !mClassComboBox)
        return 1;
    StringW skin;
    StringW reason = mNameBox->GetText().IsEmpty() ? StringW(kNoName) : ClassRefusal(mClassComboBox->GetText());
    // A skin is demanded only where there is one to choose: two listed and none selected is
    // refused, while an empty skin list passes without a selection.
    if (reason.IsEmpty() && GetSkinName(skin) == 1 && mSkinList->GetItemCount() > 0)
        reason = StringW(u"Choose a skin.");
    if (reason.IsEmpty())
        return 1;
    closing->mCancel = true;
    mReasonLabel->SetText(reason);
    return 1;
}

int32_t LAddEditControlDlg::OnClassSelected(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&,
                                            int32_t)
{
    FillSkinList(mClassComboBox->GetText());
    UpdateOkButton();
    return 1;
}

int32_t LAddEditControlDlg::OnClassTyped(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&, int32_t)
{
    UpdateOkButton();
    return 1;
}

int32_t LAddEditControlDlg::OnNameChanged(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&, int32_t)
{
    // The name is judged when it changes only: an edited child's own name is among the names in
    // use, and it keeps that name when only its class changes.
    const StringW& name = mNameBox->GetText();
    // With "Button1" the only name in use, "button1" is found at index 0 and refused; Find gives a
    // negative number when nothing matches.
    mNameAccepted = !name.IsEmpty() && mNamesInUse.Find(name, /*caseSensitive*/ false) < 0;
    UpdateOkButton();
    return 1;
}
}
