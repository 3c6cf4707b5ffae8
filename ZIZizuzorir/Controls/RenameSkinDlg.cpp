/*
 * Runs the dialog that takes a new name and refuses unsuitable ones while the user types.
 * Initialize binds the parts listed by Contract, and SetCurrentSkin then supplies the kind, the
 * current name and the names in use. Each text change passes through Refusal, whose answer sets
 * both the OK button and the reason label. After the dialog closes, GetNewSkinName or
 * GetRenameResult reads the name back and checks it against the names in use once more.
 */
#include "ZIZizuzorir/Controls/RenameSkinDlg.h"

#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/EditorNameRules.h"
#include "ZIZizuzorir/Controls/Label.h"
#include "ZIZizuzorir/Controls/TextBox.h"

namespace VX
{
const WCHAR LRenameSkinDlg::kControlClassKind[] = u"Control Class";
const WCHAR LRenameSkinDlg::kControlSkinKind[] = u"Skin";

LRenameSkinDlg::LRenameSkinDlg(const RCPtr<LControl>& parent, const StringW& name) : LHandlingControl(parent, name) {}

LRenameSkinDlg::~LRenameSkinDlg()
{
    mReasonLabel = nullptr;
    mOkButton = nullptr;
    mBranchAndRevertButton = nullptr;
    mBranchButton = nullptr;
    mRenameAllButton = nullptr;
    mNewNameBox = nullptr;
    mCurrentNameBox = nullptr;
    mNotificationHandler = nullptr;
}

const SkinContract& LRenameSkinDlg::Contract()
{
    using Self = LRenameSkinDlg;
    // Built once, on the first call. Each BoundPart names the member that receives the part; the
    // cancel button is checked for but not kept.
    static const SkinContract contract{
        "LRenameSkinDlg",
        {BoundPart<Self, LTextBox, &Self::mCurrentNameBox>(u"textBoxCurrentSkinName"),
         BoundPart<Self, LTextBox, &Self::mNewNameBox>(u"textBoxNewSkinName"),
         BoundPart<Self, LButton, &Self::mRenameAllButton>(u"buttonRenameAllInstances"),
         BoundPart<Self, LButton, &Self::mBranchButton>(u"buttonBranchToNewSkin"),
         BoundPart<Self, LButton, &Self::mBranchAndRevertButton>(u"buttonBranchAndRevertAllOthers"),
         BoundPart<Self, LButton, &Self::mOkButton>(u"buttonOK"), CheckedPart<LButton>(u"buttonCancel"),
         BoundPart<Self, LLabel, &Self::mReasonLabel>(u"labelReason")},
        {},
        {},
        {}};
    return contract;
}

HRESULT LRenameSkinDlg::Initialize()
{
    HRESULT result = LDialog::Initialize();
    if (result < 0)
        return result;
    // From here on the part pointers are used without tests, so a failed binding has to end the
    // initialization.
    if (BindSkinParts(*this, Contract()) < 0)
        return E_FAIL;
    mNotificationHandler = new LNotificationHandler<LRenameSkinDlg>(this);
    mCurrentNameBox->SetReadOnly(true);
    mNotificationHandler->RegisterHandler(&LRenameSkinDlg::OnNewNameChanged, 0,
                                          RCPtr<LNotificationDistributor>(mNewNameBox.Get()),
                                          u"NID_TEXTBOX_TEXT_CHANGE", 0);
    mRenameAllButton->SetChecked(true);
    // No name has been typed yet; OnNewNameChanged enables the button once Refusal has no
    // objection.
    mOkButton->SetEnabled(false);
    return S_OK;
}

void LRenameSkinDlg::SetCurrentSkin(const StringW& kind, const StringW& current, const StringArrayT& namesInUse)
{
    // A caller that wants the three options calls SetOptionsVisible(true) after this.
    SetOptionsVisible(false);
    mKind = kind;
    mNamesInUse = namesInUse;
    mCurrentNameBox->SetText(current);
}

void LRenameSkinDlg::SetOptionsVisible(bool visible)
{
    for (const RCPtr<LButton>& option : {mRenameAllButton, mBranchButton, mBranchAndRevertButton})
        if (option)
            option->SetVisible(visible);
}

StringW LRenameSkinDlg::GetTitle() const
{
    // The visible branch button stands for the whole option group. Without it the kind decides:
    // "Skin" gives "Rename Skin".
    if (mBranchButton && mBranchButton->IsDisplayed(0))
        return StringW(u"Rename/Branch Skin");
    return StringW(u"Rename ") + mKind;
}

void LRenameSkinDlg::RegisterNotifications()
{
    // The title depends on the kind and on the options being shown, so both have to be set before
    // this runs. A dialog inside a parent control sets no window title.
    if (!GetParent() && GetControlWindow())
        SetText(GetTitle());
    LHandlingControl::RegisterNotifications();
}

int32_t LRenameSkinDlg::FindNameInUse(const StringW& text) const
{
    return mNamesInUse.Find(text, /*caseSensitive*/ true);
}

StringW LRenameSkinDlg::Refusal(const StringW& name) const
{
    // The general reasons come first, then those of the kind. With "Knob" in use, "Knob" is
    // refused for every kind, while "knob" is refused here for a "Skin" but accepted for a kind
    // other than the two known ones.
    if (name.IsEmpty())
        return StringW(u"Type the new name.");
    if (FindNameInUse(name) >= 0)
        return StringW(u"That name is in use.");
    if (mKind == kControlClassKind)
        return NewControlClassNameRefusal(name, mNamesInUse, mCurrentNameBox->GetText());
    if (mKind != kControlSkinKind)
        return StringW();
    // Skin files are found by their name in any letter case: "knob" would read as "Knob".
    if (mNamesInUse.Find(name, /*caseSensitive*/ false) >= 0)
        return StringW(u"A skin's name differs from it only in letter case.");
    return ControlSkinNameRefusal(name);
}

HRESULT LRenameSkinDlg::GetNewSkinName(StringW& name) const
{
    // An empty name passes unless it is in the list, so the caller has to test for it, as
    // AskNewName does.
    name = mNewNameBox ? mNewNameBox->GetText() : StringW();
    return FindNameInUse(name) < 0 ? S_OK : E_FAIL;
}

HRESULT LRenameSkinDlg::GetRenameResult(StringW& name, int32_t& option) const
{
    // Set even when the name is then refused; 0 also covers the case of no option being on.
    option = mBranchButton && mBranchButton->IsOn()                     ? 1
             : mBranchAndRevertButton && mBranchAndRevertButton->IsOn() ? 2
                                                                        : 0;
    StringW text = mNewNameBox ? mNewNameBox->GetText() : StringW();
    if (FindNameInUse(text) >= 0)
        return E_FAIL;
    name = text;
    return S_OK;
}

int32_t LRenameSkinDlg::OnNewNameChanged(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&, int32_t)
{
    // One reason drives both parts: an empty one enables OK and clears the label.
    const StringW reason = Refusal(mNewNameBox->GetText());
    mOkButton->SetEnabled(reason.IsEmpty());
    mReasonLabel->SetText(reason);
    return 1;
}
}
