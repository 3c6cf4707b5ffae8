/*
 * Carries an application skin's name and suffix list into two text boxes and back, and keeps OK
 * from closing the dialog on a refused name. Initialize binds the boxes and subscribes to the
 * dialog's own closing notification, so it has to succeed before SetSkinNames writes to them.
 * SetSkinNames leaves the names in use and the edited index behind for OnDialogClosing, which
 * judges the typed name against them. The caller then fetches the result through GetSkinName.
 */
#include "ZIZizuzorir/Controls/AddEditAppSkinDlg.h"

#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/EditorNameRules.h"
#include "ZIZizuzorir/Controls/Label.h"
#include "ZIZizuzorir/Controls/TextBox.h"

namespace VX
{
LAddEditAppSkinDlg::LAddEditAppSkinDlg(const RCPtr<LControl>& parent, const StringW& name)
    : LHandlingControl(parent, name)
{
}

LAddEditAppSkinDlg::~LAddEditAppSkinDlg()
{
    mReasonLabel = nullptr;
    mSuffixBox = nullptr;
    mNameBox = nullptr;
    mNotificationHandler = nullptr;
}

const SkinContract& LAddEditAppSkinDlg::Contract()
{
    // Built once and shared by every dialog of this class: a bound entry names a member, not an
    // object, so BindSkinParts can fill whichever dialog it is given.
    static const SkinContract contract{
        "LAddEditAppSkinDlg",
        {BoundPart<LAddEditAppSkinDlg, LTextBox, &LAddEditAppSkinDlg::mNameBox>(u"textBoxSkinName"),
         BoundPart<LAddEditAppSkinDlg, LTextBox, &LAddEditAppSkinDlg::mSuffixBox>(u"textBoxSkinSuffixes"),
         BoundPart<LAddEditAppSkinDlg, LLabel, &LAddEditAppSkinDlg::mReasonLabel>(u"labelReason"),
         CheckedPart<LButton>(u"buttonOK"), CheckedPart<LButton>(u"buttonCancel")},
        {{u"", u"LABEL_EDIT_SKIN_DIALOG", nullptr}},
        {},
        {}};
    return contract;
}

HRESULT LAddEditAppSkinDlg::Initialize()
{
    HRESULT result = LDialog::Initialize();
    if (result < 0)
        return result;
    if (BindSkinParts(*this, Contract()) < 0)
        return E_FAIL;
    mNotificationHandler = new LNotificationHandler<LAddEditAppSkinDlg>(this);
    mNotificationHandler->RegisterHandler(&LAddEditAppSkinDlg::OnDialogClosing, 0,
                                          RCPtr<LNotificationDistributor>(this), u"NID_DIALOG_CLOSING", 0);
    return S_OK;
}

HRESULT LAddEditAppSkinDlg::SetSkinNames(const Array<AppSkinName>& names, int32_t index)
{
    // Stored before the first return, so that a new skin, which leaves here with E_FAIL, is still
    // checked against the names in use on OK.
    mNamesInUse = names;
    mEditedIndex = -1;
    if (index < 0)
        return E_FAIL;
    StringW title;
    if (mStringTable)
        mStringTable->GetString(u"LABEL_EDIT_SKIN_DIALOG", title);
    SetText(title);
    if (uint32_t(index) >= names.GetCount())
        return E_FAIL;
    mEditedIndex = index;
    const AppSkinName& edited = *names.GetAt(uint32_t(index));
    mNameBox->SetText(edited.mName);
    mSuffixBox->SetText(JoinSuffixes(edited.mSuffixes));
    return S_OK;
}

HRESULT LAddEditAppSkinDlg::GetSkinName(AppSkinName& name) const
{
    if (!mNameBox || !mSuffixBox || mNameBox->GetText().IsEmpty())
        return E_FAIL;
    StringArrayT suffixes;
    ParseSuffixes(mSuffixBox->GetText(), suffixes);
    name.mName = mNameBox->GetText();
    name.mSuffixes = suffixes;
    return S_OK;
}

HRESULT LAddEditAppSkinDlg::ParseSuffixes(const StringW& text, StringArrayT& suffixes)
{
    suffixes.Clear();
    const WCHAR* characters = text.GetString();
    int32_t start = 0;
    // For "a..b" the dots at 1 and 2 add Mid(0, 1) and Mid(2, 0), that is "a" and an empty suffix,
    // and the rest from 3 adds "b".
    for (int32_t i = 0; i < text.GetLength(); ++i)
        if (characters[i] == u'.')
        {
            suffixes.Add(text.Mid(start, i - start));
            start = i + 1;
        }
    if (start < text.GetLength())
        suffixes.Add(text.Mid(start));
    return S_OK;
}

StringW LAddEditAppSkinDlg::JoinSuffixes(const StringArrayT& suffixes)
{
    StringW text;
    for (uint32_t i = 0; i < suffixes.GetCount(); ++i)
    {
        if (i > 0)
            text += StringW(u".");
        text += *suffixes.GetAt(i);
    }
    return text;
}

int32_t LAddEditAppSkinDlg::OnDialogClosing(const RCPtr<LNotificationDistributor>&,
                                            const RCPtr<LNotification>& notification, int32_t)
{
    auto* closing = dynamic_cast<LCancelArgs*>(notification->GetParameter().Get());
    if (!closing || GetResult() != 1)
        return 1;
    AppSkinName typed;
    // The result can be ignored: for an empty name `typed` stays empty, and the name rules refuse
    // that.
    GetSkinName(typed);
    const StringW reason = AppSkinNameRefusal(typed, mNamesInUse, mEditedIndex);
    // Set on acceptance too, which clears the reason of an earlier refusal.
    mReasonLabel->SetText(reason);
    if (!reason.IsEmpty())
        closing->mCancel = true;
    return 1;
}
}
