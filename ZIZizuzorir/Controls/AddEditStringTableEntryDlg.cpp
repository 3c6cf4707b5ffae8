/*
 * Carries one string-table entry into a modal dialog and back, and holds OK back while the id
 * can't be used. Initialize binds the skin parts and hooks the handlers, so it must succeed before
 * SetEntry, which uses the parts unchecked. The caller passes the value already escaped by
 * ShownEntryValue; GetEntry reverses that with EntryValueFromShown, while the help text goes both
 * ways as it is. On closing, the shared RefuseOkWithoutTableId runs first and the clash test
 * against the known ids second.
 */
#include "ZIZizuzorir/Controls/AddEditStringTableEntryDlg.h"

#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/SkinLimits.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/EditorNameRules.h"
#include "ZIZizuzorir/Controls/Label.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/TextBox.h"

#include <string>

namespace VX
{
LAddEditStringTableEntryDlg::LAddEditStringTableEntryDlg(const RCPtr<LControl>& parent, const StringW& name)
    : LHandlingControl(parent, name)
{
}

LAddEditStringTableEntryDlg::~LAddEditStringTableEntryDlg()
{
    mReasonLabel = nullptr;
    mHelpBox = nullptr;
    mValueBox = nullptr;
    mIdComboBox = nullptr;
    mNotificationHandler = nullptr;
}

const SkinContract& LAddEditStringTableEntryDlg::Contract()
{
    using Self = LAddEditStringTableEntryDlg;
    static const SkinContract contract{
        "LAddEditStringTableEntryDlg",
        {BoundPart<Self, LComboBox, &Self::mIdComboBox>(u"comboTextBoxStringTableEntryID"),
         CheckedPart<LTextBox>(u"comboTextBoxStringTableEntryID/textBox"),
         BoundPart<Self, LTextBox, &Self::mValueBox>(u"textBoxStringTableEntryValue"),
         BoundPart<Self, LTextBox, &Self::mHelpBox>(u"textBoxStringTableEntryHelp"), CheckedPart<LButton>(u"buttonOK"),
         CheckedPart<LButton>(u"buttonCancel"), BoundPart<Self, LLabel, &Self::mReasonLabel>(u"labelReason")},
        {{u"", u"LABEL_EDIT_STRING_TABLE_ENTRY", nullptr}},
        {},
        {}};
    return contract;
}

HRESULT LAddEditStringTableEntryDlg::Initialize()
{
    HRESULT result = LDialog::Initialize();
    if (result < 0)
        return result;
    if (BindSkinParts(*this, Contract()) < 0)
        return E_FAIL;
    mNotificationHandler = new LNotificationHandler<LAddEditStringTableEntryDlg>(this);
    mIdComboBox->SetAddsTypedText(true);
    // A copy of its own, apart from the combo box's list: ids typed into the box later don't enter
    // it, so the clash test at closing compares with the ids from before the dialog ran.
    mKnownIds = LStringTable::KnownStringIDs();
    mIdComboBox->SetItemTexts(mKnownIds);
    mHelpBox->SetMultiLine(true);
    mNotificationHandler->RegisterHandler(&LAddEditStringTableEntryDlg::OnIdValidating, 0,
                                          RCPtr<LNotificationDistributor>(mIdComboBox.Get()), u"NID_TEXTBOX_VALIDATING",
                                          0);
    mNotificationHandler->RegisterHandler(&LAddEditStringTableEntryDlg::OnDialogClosing, 0,
                                          RCPtr<LNotificationDistributor>(this), u"NID_DIALOG_CLOSING", 0);
    return S_OK;
}

// Doubling the backslash keeps two different values apart: a line feed shows as backslash-n, while
// a real backslash followed by n shows as two backslashes and n.
StringW ShownEntryValue(const StringW& value)
{
    std::u16string shown;
    const WCHAR* text = value.GetString();
    for (int32_t i = 0; i < value.GetLength(); ++i)
        switch (text[i])
        {
        case u'\\':
            shown += u"\\\\";
            break;
        case u'\n':
            shown += u"\\n";
            break;
        case u'\t':
            shown += u"\\t";
            break;
        default:
            shown += text[i];
        }
    return StringW(shown.c_str());
}

StringW EntryValueFromShown(const StringW& shown)
{
    std::u16string value;
    const WCHAR* text = shown.GetString();
    const int32_t length = shown.GetLength();
    for (int32_t i = 0; i < length; ++i)
    {
        // Zero behind the last character matches no escape, so a lone backslash at the end is
        // kept.
        const WCHAR next = i + 1 < length ? text[i + 1] : 0;
        const WCHAR* meant = nullptr;
        if (text[i] == u'\\')
            meant = next == u'\\' ? u"\\" : next == u'n' ? u"\n" : next == u't' ? u"\t" : nullptr;
        if (meant)
        {
            value += meant;
            // Skips the second character of the pair. In two backslashes and n, the second
            // backslash would otherwise pair with the n and give a line feed in place of a
            // backslash and n.
            ++i;
        }
        else
            value += text[i];
    }
    return StringW(value.c_str());
}

void SelectTableId(LComboBox& ids, const StringW& id)
{
    const RCPtr<LListBox>& list = ids.GetListBox();
    // Case counts, so an id that differs from a listed one in case alone gets an item of its own.
    int32_t found = list ? list->SelectString(id, -1, /*caseSensitive*/ true) : -1;
    if (found < 0)
        found = ids.InsertItem(list ? list->GetItemCount() : 0, LListBox::CreateTextItem(id));
    ids.SetSelectedIndex(found);
}

HRESULT LAddEditStringTableEntryDlg::SetEntry(const StringW& id, const StringW& text, const StringW& help)
{
    StringW title;
    if (mStringTable)
        mStringTable->GetString(u"LABEL_EDIT_STRING_TABLE_ENTRY", title);
    SetText(title);
    if (id.IsEmpty())
        return E_FAIL;
    SelectTableId(*mIdComboBox, id);
    mValueBox->SetText(text);
    mHelpBox->SetText(help);
    return S_OK;
}

HRESULT LAddEditStringTableEntryDlg::GetEntry(StringW& id, StringW& text, StringW& help) const
{
    // Tested before the first assignment, so a failure leaves the caller's three strings
    // untouched.
    if (!mIdComboBox || mIdComboBox->GetText().IsEmpty())
        return E_FAIL;
    id = mIdComboBox->GetText();
    text = EntryValueFromShown(mValueBox ? mValueBox->GetText() : StringW());
    help = mHelpBox ? mHelpBox->GetText() : StringW();
    return S_OK;
}

int32_t LAddEditStringTableEntryDlg::OnIdValidating(const RCPtr<LNotificationDistributor>&,
                                                    const RCPtr<LNotification>& notification, int32_t)
{
    UpperCaseProposedText(notification);
    return 1;
}

// The first reason found wins, in the order characters, length, taken. The length limit is
// inclusive: with maxLength 10, an id of 10 characters passes and one of 11 is refused.
void RefuseOkWithoutTableId(const LDialog& dialog, const LComboBox* ids, LLabel& reasonLabel,
                            const RCPtr<LNotification>& closing, const StringArrayT& taken, uint32_t maxLength)
{
    auto* args = closing ? dynamic_cast<LCancelArgs*>(closing->GetParameter().Get()) : nullptr;
    // Result 1 is OK; a dialog closed in another way passes unchecked, so a bad id can't trap the
    // user.
    if (!args || dialog.GetResult() != 1 || !ids)
        return;
    StringW reason = TableIdRefusal(ids->GetText());
    if (reason.IsEmpty() && static_cast<uint32_t>(ids->GetText().GetLength()) > maxLength)
        reason = StringW::Format(u"An id has at most %u characters.", maxLength);
    if (reason.IsEmpty())
        reason = TakenIdRefusal(ids->GetText(), taken);
    // Set even when empty, which wipes the reason left by an earlier refused OK.
    reasonLabel.SetText(reason);
    if (!reason.IsEmpty())
        args->mCancel = true;
}

int32_t LAddEditStringTableEntryDlg::OnDialogClosing(const RCPtr<LNotificationDistributor>&,
                                                     const RCPtr<LNotification>& notification, int32_t)
{
    RefuseOkWithoutTableId(*this, mIdComboBox.Get(), *mReasonLabel, notification, mTakenIds,
                           SkinLimits::kMaxStringIdLength);
    auto* closing = dynamic_cast<LCancelArgs*>(notification->GetParameter().Get());
    // A close already refused stops here. Going on would replace its reason with the clash text,
    // often empty, and the assignment to mCancel below could let the dialog close after all.
    if (!closing || closing->mCancel || GetResult() != 1)
        return 1;
    const StringW clash = StringIdClashRefusal(mIdComboBox->GetText(), mKnownIds);
    mReasonLabel->SetText(clash);
    closing->mCancel = !clash.IsEmpty();
    return 1;
}
}
