/*
 * Edits one create parameter as an id, a type and a value, with a separate value editor for each
 * of the four types. The type box's selected index is the type code that ties the methods
 * together: OnTypeSelected shows the matching editor, SetEntry fills it and ShownValue reads it.
 * SetEntry also remembers the loaded text and how the editor renders it, so GetEntry can return
 * the original spelling of an untouched value. Initialize must come first, since it binds the
 * editors and sets the number ranges. Id checks on typing and closing go to shared helpers.
 */
#include "ZIZizuzorir/Controls/AddEditCreateParamEntryDlg.h"

#include "Platform/Text/NumberText.h"
#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/CreateParamTable.h"
#include "ZIZizuzorir/Controls/AddEditStringTableEntryDlg.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/EditorNameRules.h"
#include "ZIZizuzorir/Controls/Label.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/NumericUpDown.h"
#include "ZIZizuzorir/Controls/TextBox.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace VX
{
namespace
{
// The codes run from 0 to 3 and serve as indices of the type box; a further type needs its case in
// ValueEditor, ShownValue and SetEntry as well.
constexpr int32_t kTypeCount = 4;
// The int32_t limits are exact in a double, so a value clamped to them converts back without
// overflow.
constexpr double kLowest = std::numeric_limits<int32_t>::min(), kHighest = std::numeric_limits<int32_t>::max();
constexpr int32_t kRealDecimalPlaces = 4;

StringW Widened(const char* text, const char* end)
{
    StringW wide;
    // std::to_chars writes no terminating zero, so the length comes from the end pointer.
    wide.AssignNarrow(text, int32_t(end - text));
    return wide;
}
}

LAddEditCreateParamEntryDlg::LAddEditCreateParamEntryDlg(const RCPtr<LControl>& parent, const StringW& name)
    : LHandlingControl(parent, name)
{
}

LAddEditCreateParamEntryDlg::~LAddEditCreateParamEntryDlg()
{
    mReasonLabel = nullptr;
    mTypeComboBox = nullptr;
    mRealBox = nullptr;
    mIntegerBox = nullptr;
    mBooleanBox = nullptr;
    mTextBox = nullptr;
    mIdComboBox = nullptr;
    mNotificationHandler = nullptr;
}

const SkinContract& LAddEditCreateParamEntryDlg::Contract()
{
    using Self = LAddEditCreateParamEntryDlg;
    static const SkinContract contract{
        "LAddEditCreateParamEntryDlg",
        {BoundPart<Self, LComboBox, &Self::mIdComboBox>(u"comboTextBoxParamID"),
         CheckedPart<LTextBox>(u"comboTextBoxParamID/textBox"),
         BoundPart<Self, LComboBox, &Self::mTypeComboBox>(u"comboBoxCreateParamType"),
         BoundPart<Self, LComboBox, &Self::mBooleanBox>(u"comboBoxParamValue"),
         BoundPart<Self, LNumericUpDown, &Self::mIntegerBox>(u"numericUpDownParamValueInt"),
         BoundPart<Self, LNumericUpDown, &Self::mRealBox>(u"numericUpDownParamValueReal"),
         BoundPart<Self, LTextBox, &Self::mTextBox>(u"textBoxParamValue"), CheckedPart<LButton>(u"buttonOK"),
         CheckedPart<LButton>(u"buttonCancel"), BoundPart<Self, LLabel, &Self::mReasonLabel>(u"labelReason")},
        {{u"", u"LABEL_EDIT_CREATE_PARAM", nullptr},
         {u"comboBoxParamValue", u"ITEM.0", nullptr},
         {u"comboBoxParamValue", u"ITEM.1", nullptr}},
        {},
        {}};
    return contract;
}

HRESULT LAddEditCreateParamEntryDlg::Initialize()
{
    HRESULT result = LDialog::Initialize();
    if (result < 0)
        return result;
    if (BindSkinParts(*this, Contract()) < 0)
        return E_FAIL;
    mNotificationHandler = new LNotificationHandler<LAddEditCreateParamEntryDlg>(this);
    mIdComboBox->SetAddsTypedText(true);
    mIdComboBox->SetItemTexts(LCreateParamTable::GetKnownNames());
    mTypeComboBox->SetItemCount(kTypeCount);
    for (int32_t type = 0; type < kTypeCount; ++type)
    {
        StringW typeName;
        LCreateParamTable::GetTypeName(type, typeName);
        mTypeComboBox->SetItemText(type, typeName);
    }
    mRealBox->SetValueRange(kLowest, kHighest, 0);
    mRealBox->SetDecimalPlaces(kRealDecimalPlaces);
    // SetValue is given the normalized form, so the number passes through the box's own
    // ValueToNormalized first; ShownValue reads it back with GetMappedValue.
    mRealBox->SetValue(mRealBox->ValueToNormalized(0));
    mIntegerBox->SetValueRange(kLowest, kHighest, 0);
    mIntegerBox->SetValue(mIntegerBox->ValueToNormalized(0));
    RCPtr<LNotificationDistributor> self(this);
    mNotificationHandler->RegisterHandler(&LAddEditCreateParamEntryDlg::OnTypeSelected, 0,
                                          RCPtr<LNotificationDistributor>(mTypeComboBox.Get()), u"NID_SELECTION_CHANGE",
                                          0);
    mNotificationHandler->RegisterHandler(&LAddEditCreateParamEntryDlg::OnIdValidating, 0,
                                          RCPtr<LNotificationDistributor>(mIdComboBox.Get()), u"NID_TEXTBOX_VALIDATING",
                                          0);
    mNotificationHandler->RegisterHandler(&LAddEditCreateParamEntryDlg::OnDialogClosing, 0, self, u"NID_DIALOG_CLOSING",
                                          0);
    // Not yet created, the dialog hears no selection change: the editor is shown here.
    mTypeComboBox->SetSelectedIndex(0);
    OnTypeSelected(RCPtr<LNotificationDistributor>(mTypeComboBox.Get()), nullptr, 0);
    return S_OK;
}

// The null for other codes is what lets OnTypeSelected leave the editors alone when no type is
// selected.
RCPtr<LControl> LAddEditCreateParamEntryDlg::ValueEditor(int32_t typeCode) const
{
    switch (typeCode)
    {
    case 0:
        return mBooleanBox;
    case 1:
        return mIntegerBox;
    case 2:
        return mRealBox;
    case 3:
        return mTextBox;
    default:
        return nullptr;
    }
}

HRESULT LAddEditCreateParamEntryDlg::SetEntry(const StringW& id, const StringW& value, const int32_t& typeCode)
{
    StringW title;
    if (mStringTable)
        mStringTable->GetString(u"LABEL_EDIT_CREATE_PARAM", title);
    SetText(title);
    // The unsigned comparison covers both ends: -1 becomes 4294967295 and fails just as 4 does.
    if (id.IsEmpty() || uint32_t(typeCode) >= uint32_t(kTypeCount))
        return E_FAIL;
    switch (typeCode)
    {
    case 0:
        // "true" and "True" select item 1; all other text, such as "1" or an empty value, selects
        // item 0, which reads back as "False".
        mBooleanBox->SetSelectedIndex(value.ToUpper() == StringW(u"TRUE") ? 1 : 0);
        break;
    case 1:
        // _wtoi reads the leading number and gives 0 when there is none, so "12px" counts as 12.
        mIntegerBox->SetValue(mIntegerBox->ValueToNormalized(_wtoi(value.GetString())));
        break;
    case 2:
        mRealBox->SetValue(mRealBox->ValueToNormalized(_wtof(value.GetString())));
        break;
    default:
        mTextBox->SetText(value);
        break;
    }
    mTypeComboBox->SetSelectedIndex(typeCode);
    mTypeComboBox->SetEnabled(false);
    SelectTableId(*mIdComboBox, id);
    mLoadedValue = value;
    mLoadedType = typeCode;
    // Taken after the editor is filled, since it has to be the text GetEntry will see if nothing
    // is touched: a loaded "TRUE" shows as "True", and on finding "True" again GetEntry returns
    // "TRUE".
    mLoadedShown = ShownValue(typeCode);
    return S_OK;
}

StringW LAddEditCreateParamEntryDlg::IntegerText(double value)
{
    char text[16];
    // NaN is replaced first because converting it to int32_t is undefined. Truncation goes towards
    // zero and the clamp follows: -2.7 gives -2 and 3000000000 gives 2147483647. The longest
    // result, -2147483648, has 11 characters and fits the buffer.
    double whole = std::isnan(value) ? 0 : std::clamp(std::trunc(value), kLowest, kHighest);
    auto [end, error] = std::to_chars(text, text + sizeof text, int32_t(whole));
    return Widened(text, end);
}

StringW LAddEditCreateParamEntryDlg::RealText(double value)
{
    // Room for the largest double in fixed notation: a sign, 309 digits, the point and 6 decimals
    // make 317 characters. 1.5 becomes "1.500000".
    char text[400];
    auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    return error == std::errc() ? Widened(text, end) : StringW();
}

HRESULT LAddEditCreateParamEntryDlg::GetEntry(StringW& id, StringW& value, int32_t& typeCode) const
{
    int32_t type = mTypeComboBox ? mTypeComboBox->GetSelectedIndex() : -1;
    // All checks come before the first assignment, so a failure leaves the three outputs as they
    // were.
    if (!mIdComboBox || mIdComboBox->GetText().IsEmpty() || type < 0 || type >= kTypeCount)
        return E_FAIL;
    id = mIdComboBox->GetText();
    typeCode = type;
    value = ShownValue(type);
    // Untouched, the value stays as the description spells it.
    if (type == mLoadedType && value == mLoadedShown)
        value = mLoadedValue;
    return S_OK;
}

StringW LAddEditCreateParamEntryDlg::ShownValue(int32_t typeCode) const
{
    switch (typeCode)
    {
    case 0:
        return StringW(mBooleanBox->GetSelectedIndex() == 0 ? u"False" : u"True");
    case 1:
        return IntegerText(mIntegerBox->GetMappedValue());
    case 2:
        return RealText(mRealBox->GetMappedValue());
    default:
        return mTextBox->GetText();
    }
}

int32_t LAddEditCreateParamEntryDlg::OnTypeSelected(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&,
                                                    int32_t)
{
    RCPtr<LControl> shown = ValueEditor(mTypeComboBox->GetSelectedIndex());
    if (!shown)
        return 1;
    // The others are hidden before the chosen one is shown, so the switch does not show two
    // editors at once.
    for (int32_t type = 0; type < kTypeCount; ++type)
        if (RCPtr<LControl> editor = ValueEditor(type); editor != shown)
            editor->SetVisible(false);
    shown->SetVisible(true);
    return 1;
}

int32_t LAddEditCreateParamEntryDlg::OnIdValidating(const RCPtr<LNotificationDistributor>&,
                                                    const RCPtr<LNotification>& notification, int32_t)
{
    UpperCaseProposedText(notification);
    return 1;
}

int32_t LAddEditCreateParamEntryDlg::OnDialogClosing(const RCPtr<LNotificationDistributor>&,
                                                     const RCPtr<LNotification>& notification, int32_t)
{
    // The return value is 1 whatever the helper decides, so a refusal has to reach the dialog
    // through the notification handed over here.
    RefuseOkWithoutTableId(*this, mIdComboBox.Get(), *mReasonLabel, notification, mTakenIds);
    return 1;
}
}
