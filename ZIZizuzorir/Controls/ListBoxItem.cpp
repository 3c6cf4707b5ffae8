/*
 * Binds one item record at a time to a row control and lets an optional child control edit it in
 * place. SetItemData is the way in: it stores the record, then derives the text, the look and the
 * editor's content from it. Focus drives the editor: UpdateConditions shows it when the row gains
 * the focus and hides it when the focus returns or leaves, which OnKeyUp and MoveFocus bring
 * about. EndEdit distributes the edited text but leaves mRecord alone, so a listener has to bind
 * the result. PostInitialize must run before any editing, since it finds the editor and registers
 * for its report.
 */
#include "ZIZizuzorir/Controls/ListBoxItem.h"

#include "ZIZizuzorir/ControlBase/BusyScope.h"
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/ControlBase/CreateParamTable.h"
#include "ZIZizuzorir/ControlBase/KeyParam.h"
#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Controls/NumericUpDown.h"
#include "ZIZizuzorir/Controls/TextBox.h"

#include "Platform/Text/NumberText.h"

#include <cmath>

namespace VX
{
namespace
{
const WCHAR kItemEdited[] = u"NID_ITEM_EDITED";
// A text as tall as any line of the row's font.
const WCHAR kTallText[] = u"{WXyg|}";
constexpr int32_t kDefaultRowHeight = 14;
constexpr uint8_t kReturnKey = 0x0D, kEscapeKey = 0x1B, kTabKey = 0x09;
const WCHAR kListItemPrefix[] = u"LIST_ITEM_";

// Indexed by the result of GetLookState, so the order is fixed: 0 or 7 for the selection, plus 3
// for the alternate look, plus 0, 1 or 2 for plain, hover and pressed; 6 and 13 are the disabled
// looks.
const WCHAR* const kLookNames[] = {
    u"LB_ITEM_UNSELECTED",           u"LB_ITEM_UNSELECTED_HOVER",
    u"LB_ITEM_UNSELECTED_PRESSED",   u"LB_ITEM_UNSELECTED_ALT",
    u"LB_ITEM_UNSELECTED_ALT_HOVER", u"LB_ITEM_UNSELECTED_ALT_PRESSED",
    u"LB_ITEM_UNSELECTED_DISABLED",  u"LB_ITEM_SELECTED",
    u"LB_ITEM_SELECTED_HOVER",       u"LB_ITEM_SELECTED_PRESSED",
    u"LB_ITEM_SELECTED_ALT",         u"LB_ITEM_SELECTED_ALT_HOVER",
    u"LB_ITEM_SELECTED_ALT_PRESSED", u"LB_ITEM_SELECTED_DISABLED",
};
constexpr int32_t kSeparatorLook = 13;

int32_t RoundHalfAway(double value)
{
    return int32_t(std::lround(value));
}

// A plain Escape or Return, pressed.
bool EndsEditing(const KeyCode& key)
{
    // The whole code is compared, so a modifier bit such as Shift makes the test fail; the key
    // stands from bit 16 up, Escape being 0x1B0000 next to the pressed flag.
    return key.code == (KeyCode::kPressed | (uint32_t(kEscapeKey) << 16)) ||
           key.code == (KeyCode::kPressed | (uint32_t(kReturnKey) << 16));
}
}

StringW ListItemText(const RCPtr<LTaggableObject>& data)
{
    if (!data)
        return StringW();
    if (AsChoices(data))
        return data->GetTag() ? data->GetTag()->ToString() : StringW();
    return data->ToString();
}

RCPtr<LTaggableArray> AsChoices(const RCPtr<LTaggableObject>& data)
{
    return RCPtr<LTaggableArray>(dynamic_cast<LTaggableArray*>(data.Get()));
}

LListBoxItem::LListBoxItem(const RCPtr<LControl>& parent, const StringW& name) : LHandlingControl(parent, name) {}

LListBoxItem::~LListBoxItem()
{
    mEditor = nullptr;
    mNotificationHandler = nullptr;
}

HRESULT LListBoxItem::SetText(const StringW&)
{
    return E_FAIL;
}

StringW LListBoxItem::GetItemText() const
{
    return mRecord.separator ? StringW() : ListItemText(mRecord.data);
}

void LListBoxItem::UpdateValueDisplay()
{
    // Enabling comes first because GetLookState asks IsEnabled to choose the disabled look.
    SetEnabled(mRecord.data && !mRecord.separator);
    SetLookIndex(uint32_t(GetLookState()));
    InvalidateAll();
}

int32_t LListBoxItem::GetLookState() const
{
    if (mRecord.separator)
        return kSeparatorLook;
    bool selected = GetValue() >= 0.5;
    if (!IsEnabled(/*withAncestors*/ true))
        return selected ? 13 : 6;
    uint32_t conditions = GetConditions();
    bool hover = (conditions & kHoverOrHighlighted) != 0;
    bool captured = (conditions & kCaptured) != 0;
    bool dragging = (conditions & kLeftDragging) != 0;
    int32_t alt = mRecord.altLook ? 3 : 0;
    int32_t base = selected ? 7 : 0;
    // Pressed shows only while the pointer is over the captured row; dragged off it, the row falls
    // back to hover. Selected, alternate and pressed gives 7 + 3 + 2 = 12, and the same dragged
    // off gives 11. A capture without a left drag shows the plain look.
    if (captured && dragging)
        return base + alt + (hover ? 2 : 1);
    if (!hover || captured)
        return base + alt;
    return base + alt + 1;
}

void LListBoxItem::UpdateConditions(const RCPtr<LConditionsParam>& record)
{
    UpdateValueDisplay();
    if (!mEditor || !record)
        return;
    uint32_t changed = record->previous ^ record->current;
    if (!(changed & (kHasFocus | kContainsFocus)))
        return;
    bool gainedFocus = (changed & kHasFocus) && (record->current & kHasFocus);
    bool focusEnteredEditor = (changed & kContainsFocus) && (record->current & kContainsFocus);
    // A focus gain opens the editor only if it is hidden. With the editor shown, the same gain
    // reaches the last branch and closes it, which is how Escape and Return end the editing. Focus
    // moving into the editor leaves it open.
    if (gainedFocus && !IsEditorShown())
    {
        ShowEditor(true);
        RCPtr<LComboBox> combo(dynamic_cast<LComboBox*>(mEditor.Get()));
        RCPtr<LTaggableArray> choices = AsChoices(mRecord.data);
        // The choices are loaded on opening, not on binding, so rebinding a row stays cheap; the
        // flag stops a second load for the same data.
        if (combo && mChoicesPending && choices)
        {
            LBusyScope busy(u"Loading Editable List Item...");
            combo->SetItems(choices);
            mChoicesPending = false;
        }
    }
    else if (!focusEnteredEditor)
        ShowEditor(false);
}

bool LListBoxItem::IsEditorShown() const
{
    const RCPtr<LLayoutDescriptor>& layout = mEditor->GetLayout();
    const RectT<double>& rect = mEditor->GetRect();
    return layout && layout->mVisible && rect.width > 0 && rect.height > 0;
}

void LListBoxItem::ShowEditor(bool show)
{
    if (show)
        mEditor->SetNotFocusable(false);
    mEditor->SetVisible(show);
}

StringW LListBoxItem::GetLookName(uint32_t index) const
{
    if (index < std::size(kLookNames))
        return StringW(kLookNames[index]);
    return LControl::GetLookName(index);
}

void LListBoxItem::OnKeyUp(const RCPtr<LKeyParam>& key)
{
    if (key && mEditor && EndsEditing(key->key))
    {
        // Holds the row through whatever handlers the focus change runs. The editor is made
        // unfocusable first so that the focus can rest on the row; ShowEditor lifts this again.
        RCPtr<LControl> self(this);
        mEditor->SetNotFocusable(true);
        SetFocus(true);
        return;
    }
    LControl::OnKeyUp(key);
}

void LListBoxItem::MoveFocus(const RCPtr<LKeyParam>& key)
{
    RCPtr<LControl> self(this);
    if (mEditor)
        mEditor->SetNotFocusable(true);
    SetFocus(true);
    RCPtr<LKeyParam> copy(new LKeyParam(key->key, key->stayInside));
    bool backwards = (key->key.code & KeyCode::kShiftBit) != 0;
    if (!(key->key.code & KeyCode::kCtrlBit) && mParent)
    {
        RCPtr<LControl> next = mParent->FindChild(self, backwards);
        int32_t here = mParent->GetChildIndex(this, kTabOrder);
        int32_t there = next ? mParent->GetChildIndex(next.Get(), kTabOrder) : here;
        // A next control that is not further on in tab order means the search wrapped round: from
        // position 4 forward to 0, say. Tab then becomes Ctrl+Tab, with Shift kept when going
        // backwards.
        if (!next || (backwards ? there >= here : there <= here))
            copy->key = KeyCode(kTabKey, KeyCode::kCtrlBit >> 24 | (backwards ? KeyModifierFlags::kShift : 0u));
    }
    if (HasFocus())
        KeyDown(copy);
}

HRESULT LListBoxItem::ApplyCreateParams()
{
    RCPtr<LCreateParamTable> listParams =
        mParent && mParent->GetDescriptor() ? mParent->GetDescriptor()->mCreateParams : nullptr;
    RCPtr<LNumericUpDown> upDown = GetPart<LNumericUpDown>(u"editable");
    if (!listParams || !upDown)
        return S_FALSE;
    StringW text;
    StringW prefix(kListItemPrefix);
    auto param = [&](const WCHAR* name) { return listParams->Lookup((prefix + StringW(name)).GetString(), text); };
    if (param(u"DECIMAL_PLACES"))
        upDown->SetDecimalPlaces(_wtoi(text.GetString()));
    if (param(u"INCREMENT"))
        upDown->SetIncrement(_wtof(text.GetString()));
    // The range the control has now is the default: normalized 0 and 1 map to its ends, so a list
    // that gives only RANGE_MAX keeps the old minimum.
    double minimum = upDown->NormalizedToValue(0), maximum = upDown->NormalizedToValue(1);
    int32_t rangeType = upDown->GetRangeType();
    if (param(u"RANGE_MIN"))
        minimum = _wtof(text.GetString());
    if (param(u"RANGE_MAX"))
        maximum = _wtof(text.GetString());
    if (param(u"RANGE_TYPE") && _wtoi(text.GetString()) < 2)
        rangeType = _wtoi(text.GetString());
    upDown->SetValueRange(minimum, maximum, rangeType);
    return S_OK;
}

void LListBoxItem::PostInitialize()
{
    mNotificationHandler = new LNotificationHandler<LListBoxItem>(this);
    mEditor = GetChildControl(u"editable");
    for (uint32_t i = 0; i < mChildren.GetCount(); ++i)
    {
        const RCPtr<LControl>& child = mChildren.GetAt(i, kInsertionOrder);
        if (child != mEditor)
            child->SetNotFocusable(true);
    }
    if (mEditor)
    {
        // SetEditorValue mutes the reports by these same names, so a change here needs the same
        // change there. An editor of another class gets no handler, and its edits are not
        // reported.
        const WCHAR* report = dynamic_cast<LTextBox*>(mEditor.Get())         ? u"NID_TEXTBOX_VALIDATED"
                              : dynamic_cast<LComboBox*>(mEditor.Get())      ? u"NID_SELECTION_CHANGE"
                              : dynamic_cast<LNumericUpDown*>(mEditor.Get()) ? u"NID_VALUE_CHANGE"
                                                                             : nullptr;
        if (report)
            mNotificationHandler->RegisterHandler(&LListBoxItem::EndEdit, 0, mEditor, report, 0);
        mEditor->SetVisible(false);
    }
    SetNotFocusable(!mEditor);
}

StringW LListBoxItem::GetToolTipText() const
{
    // Measuring lays the text out, which changes no state that the caller sees.
    if (const_cast<LListBoxItem*>(this)->IsTextClipped())
        return mText;
    return LControl::GetToolTipText();
}

int32_t LListBoxItem::BeginCapture(int32_t button, int32_t x, int32_t y)
{
    if (mForgoCapture)
    {
        mForgoCapture = false;
        return S_FALSE;
    }
    // The parent counts from its own origin, so the row's offset is added: x 5 in a row at 10.5
    // gives 15.5, passed as 16.
    if (mDropDownMode && mParent)
        return mParent->BeginCapture(button, RoundHalfAway(x + mRect.x), RoundHalfAway(y + mRect.y));
    if (mEditor && mHasFocus && button == 1)
    {
        // The editor closed while the row kept the focus: taking it again opens the editor.
        RCPtr<LControl> self(this);
        // UpdateConditions reacts to a change of focus, so the row has to lose it before SetFocus
        // can count as a gain.
        SetNotFocusable(true);
        SetNotFocusable(false);
        SetFocus(true);
    }
    return LControl::BeginCapture(button, x, y);
}

HRESULT LListBoxItem::SetItemData(const ListItemData& record, bool relayout)
{
    // Data is compared by identity, so an array of choices whose tag alone changed counts as equal
    // and its new text is not shown; the caller then has to call UpdateText itself.
    if (record == mRecord)
        return S_FALSE;
    RCPtr<LControl> self(this);
    bool lookChanged = record.altLook != mRecord.altLook || record.separator != mRecord.separator;
    bool dataChanged = record.data.Get() != mRecord.data.Get();
    StringW before = GetItemText();
    mRecord = record;
    SetValue(record.selection);
    StringW text = GetItemText();
    if (lookChanged)
    {
        UpdateValueDisplay();
        if (text == before && relayout)
            UpdateLayoutRect();
    }
    if (dataChanged && mEditor)
    {
        if (RCPtr<LComboBox> combo = RCPtr<LComboBox>(dynamic_cast<LComboBox*>(mEditor.Get())))
        {
            if (AsChoices(record.data))
                mChoicesPending = true;
            else if (const RCPtr<LListBox>& list = combo->GetListBox())
            {
                // A plain item offers no choices, so those of the last record are cleared and the
                // item's text is set through LControl directly, past any override in the combo
                // box.
                combo->SetSelectedIndex(-1);
                list->RemoveAllItems();
                combo->LControl::UpdateText(text, /*autoSize*/ true);
            }
        }
        SetEditorValue(text);
    }
    UpdateText(text, relayout);
    return S_OK;
}

HRESULT LListBoxItem::SetEditorValue(const StringW& text)
{
    if (!mEditor)
        return E_FAIL;
    LTextBox* box = dynamic_cast<LTextBox*>(mEditor.Get());
    LComboBox* combo = dynamic_cast<LComboBox*>(mEditor.Get());
    LNumericUpDown* upDown = dynamic_cast<LNumericUpDown*>(mEditor.Get());
    const WCHAR* report = box ? u"NID_TEXTBOX_VALIDATED" : combo ? u"NID_SELECTION_CHANGE" : u"NID_VALUE_CHANGE";
    if (!box && !combo && !upDown)
        return E_FAIL;
    CAutoNotificationDisabler<LListBoxItem> quiet(mNotificationHandler, mEditor, report);
    if (box)
        box->SetText(text);
    else if (combo)
        combo->SetSelectedIndex(combo->GetListBox() ? combo->GetListBox()->SelectString(text, -1, true) : -1);
    else if (!text.IsEmpty())
        upDown->SetValue(upDown->ValueToNormalized(_wtof(text.GetString())));
    return S_OK;
}

int32_t LListBoxItem::EndEdit(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&, int32_t)
{
    RCPtr<LTaggableObject> edited;
    if (LTextBox* box = dynamic_cast<LTextBox*>(mEditor.Get()))
        edited = LWrapperStringable::Create(box->GetText());
    else if (LComboBox* combo = dynamic_cast<LComboBox*>(mEditor.Get()))
        edited = LWrapperStringable::Create(ListItemText(combo->GetItem(combo->GetSelectedIndex())));
    else if (LNumericUpDown* upDown = dynamic_cast<LNumericUpDown*>(mEditor.Get()))
        edited = LWrapperStringable::Create(StringW::FromDouble(upDown->GetMappedValue(), 0));
    // The editor also reports when the focus merely passes through it: nothing was edited then.
    if (edited && edited->ToString() == GetItemText())
        return 1;
    Distribute(LNotification::Create(kItemEdited, edited));
    return 1;
}

HRESULT LListBoxItem::MeasureRow(int32_t& textMargin, int32_t& rowHeight)
{
    // Measuring goes through the row's own text, so it is saved and put back. With no text the
    // automatic width is just what surrounds a text; the tall sample gives the height.
    StringW own = GetItemText();
    UpdateText(StringW(), /*autoSize*/ true);
    textMargin = RoundHalfAway(mRect.width);
    UpdateText(StringW(kTallText), /*autoSize*/ true);
    rowHeight = RoundHalfAway(mRect.height);
    UpdateText(own, /*autoSize*/ true);
    if (rowHeight > 0)
        return S_OK;
    rowHeight = kDefaultRowHeight;
    return E_FAIL;
}

HRESULT LListBoxItem::SetSeparator(bool separator)
{
    if (mRecord.separator == separator)
        return S_FALSE;
    // SetItemData compares against mRecord, so the flag is changed in a copy; set directly, the
    // records would match and nothing would be updated. The data stays in the record, so the text
    // returns when the flag is cleared.
    ListItemData record = mRecord;
    record.separator = separator;
    return SetItemData(record, /*relayout*/ true);
}

int32_t LListBoxItem::GetSeparatorHeight()
{
    // The row is turned into a separator just long enough to read its height and then set back; a
    // fraction is cut off, 5.8 giving 5.
    bool previous = mRecord.separator;
    SetSeparator(true);
    int32_t height = int32_t(mRect.height);
    SetSeparator(previous);
    return height;
}

bool LListBoxItem::HasComboEditor() const
{
    return dynamic_cast<LComboBox*>(mEditor.Get()) != nullptr;
}
}
