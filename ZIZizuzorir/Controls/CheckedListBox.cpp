/*
 * Stores a check state and an icon per item and shows them through the check boxes of a limited
 * set of rows. GetVisibleRow binds a row to an item, and the setters call it again to refresh what
 * is shown. In the other direction a check box notification reaches OnCheckBoxChange, which finds
 * the item, and OnItemCheckClicked then stores the state, selects the item and tells listeners.
 * The checked count is kept beside the records, so flags should change through StoreChecked or be
 * followed by CountCheckedItems. The notification handler must exist before the first row is
 * created.
 */
#include "ZIZizuzorir/Controls/CheckedListBox.h"

#include "ZIZizuzorir/ControlBase/Look.h"
#include "ZIZizuzorir/Controls/Button.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <typeinfo>

namespace VX
{
namespace
{
const WCHAR kValueChange[] = u"NID_VALUE_CHANGE";
const WCHAR kLeftClick[] = u"NID_LEFT_CLICK";

// What the check boxes are heard for in each mode.
const WCHAR* CheckBoxNotification(bool toggle)
{
    return toggle ? kValueChange : kLeftClick;
}

// Rounded half away from zero, held within the 32-bit range.
int32_t RoundedSize(double size)
{
    const double rounded = std::round(size);
    // Written as a negation so that NaN, which fails every comparison, also ends here instead of
    // reaching the cast. In range, 15.5 gives 16 and -2.5 gives -3.
    if (!(rounded > INT_MIN))
        return INT_MIN;
    return rounded < INT_MAX ? int32_t(rounded) : INT_MAX;
}
}

StringW LIndexedDataParam::ToString() const
{
    StringW text = StringW::Format(u"LIndexedDataParam: Index = %d, Data = ", index);
    // Null data adds no text, so index 3 with null data ends right after "Data = ".
    if (data)
        text += data->ToString();
    return text;
}

StringW LIndexedDataWithValueParam::ToString() const
{
    return LIndexedDataParam::ToString() + StringW::Format(u" Value = %lf", value);
}

HRESULT LCheckedListBox::Initialize()
{
    // Rows the list box's own initialisation makes (items of its string table) register their
    // check boxes here: the table exists before them.
    mNotificationHandler = new LNotificationHandler<LCheckedListBox>(this);
    HRESULT result = LListBox::Initialize();
    // Only a plain checked list turns its fourth look's non-client parts into item icons.
    if (typeid(*this) != typeid(LCheckedListBox) || GetLookCount() < 4)
        return result;
    // From the skin look, not the laid-out parts: a list still 0 × 0 here (a drop-down's list
    // the skin leaves unsized) has no laid-out parts yet.
    auto* look = dynamic_cast<LLook*>(GetLook(3).Get());
    const LNonClientList* icons = look ? look->ResolvedNonClientList() : nullptr;
    if (!icons)
        return result;
    // An icon is shown stretched over an item's check box: a gradient icon is filled at the size
    // the list docks it at (its own where the list sets none), never larger than that box.
    int32_t boxWidth = 0, boxHeight = 0;
    // The result can be ignored: on failure the size is still set, to 16 by 16.
    GetCheckBoxSize(boxWidth, boxHeight);
    for (const ConstRCPtr<LDockedPart>& docked : icons->GetDockedParts())
    {
        RCPtr<LVisualPart> part = docked->GetDescriptor() ? docked->GetDescriptor()->GetVisualPart() : nullptr;
        if (!part)
            continue;
        const LDockedPart::Offsets& offsets = docked->GetOffsets();
        // Each side is limited separately: a part 32 wide docked at width 24 over a box 16 wide is
        // drawn 16 wide.
        const PointT<int32_t> size{std::min(offsets.mHasWidth ? offsets.mWidth : part->GetSize().x, boxWidth),
                                   std::min(offsets.mHasHeight ? offsets.mHeight : part->GetSize().y, boxHeight)};
        // A part that yields no bitmap is left out, so the later icons move up and the modulo in
        // GetItemIcon counts just the drawn ones.
        if (RCPtr<LBitmap> icon = part->GetDrawnBitmap(size))
            mItemIcons.push_back(icon);
    }
    SetCheckBoxesClickThrough(true);
    return result;
}

int32_t LCheckedListBox::SetItemCount(int32_t count)
{
    int32_t result = LListBox::SetItemCount(count);
    // Counted afresh from the records, so the total is right whichever records the base added or
    // dropped.
    CountCheckedItems();
    return result;
}

HRESULT LCheckedListBox::CreateItemControl()
{
    HRESULT result = LListBox::CreateItemControl();
    if (result < 0)
        return result;
    // A row of another class, or one without a check box, is a plain row.
    RCPtr<LCheckedListBoxItem> row = GetCheckedItemControl(GetRowCount() - 1);
    RCPtr<LButton> checkBox = row ? row->GetCheckBox() : nullptr;
    if (!checkBox)
        return result;
    checkBox->SetDisplayOnly(mCheckBoxClickThrough);
    checkBox->SetToggle(mCheckBoxToggle);
    // The extra value 1 or 0 comes back in OnCheckBoxChange and tells it which mode the box was
    // registered for. SetCheckBoxToggle has to register in the same way.
    mNotificationHandler->RegisterHandler(&LCheckedListBox::OnCheckBoxChange, mCheckBoxToggle ? 1 : 0, checkBox,
                                          CheckBoxNotification(mCheckBoxToggle), 0);
    return result;
}

HRESULT LCheckedListBox::GetVisibleRow(int32_t index, int32_t& row)
{
    HRESULT result = LListBox::GetVisibleRow(index, row);
    // A negative row means the item has no row at present, so there is nothing to bind.
    if (result < 0 || row < 0)
        return result;
    RCPtr<LCheckedListBoxItem> control = GetCheckedItemControl(row);
    RCPtr<LButton> checkBox = control ? control->GetCheckBox() : nullptr;
    if (!checkBox)
        return result;
    // A row can be asked for past the last item; testing this first also keeps the null record
    // from being read below.
    const bool shown = index >= 0 && index < GetItemCount();
    // Set quietly because binding a row to another item is no user action: heard, it would select
    // the item and send a check change.
    SetCheckBoxQuietly(checkBox, shown && GetCheckedItemRecord(index)->checked);
    control->SetCheckBoxBitmap(shown ? GetItemIcon(index) : nullptr);
    checkBox->SetVisible(shown);
    return result;
}

HRESULT LCheckedListBox::SwapItems(int32_t a, int32_t b)
{
    ItemData* first = GetCheckedItemRecord(a);
    ItemData* second = GetCheckedItemRecord(b);
    if (!first || !second)
        return E_INVALIDARG;
    // The whole records change places, check state and icon included, so the checked count stays
    // valid. Rows are not rebound here.
    std::swap(*first, *second);
    return S_OK;
}

HRESULT LCheckedListBox::InsertItemRecord(int32_t index)
{
    // An index equal to the count is allowed and appends. The new record is unchecked, so the
    // count needs no change.
    if (index < 0 || index > GetItemCount())
        return E_INVALIDARG;
    mCheckedItems.insert(mCheckedItems.begin() + index, ItemData());
    return S_OK;
}

HRESULT LCheckedListBox::RemoveItemRecord(int32_t index)
{
    if (!GetCheckedItemRecord(index))
        return E_INVALIDARG;
    // Unchecking before the erase lets StoreChecked lower the count; once the record is gone its
    // flag could not be consulted.
    StoreChecked(index, false);
    mCheckedItems.erase(mCheckedItems.begin() + index);
    return S_OK;
}

void LCheckedListBox::SetCheckBoxToggle(bool toggle)
{
    if (toggle == mCheckBoxToggle)
        return;
    mCheckBoxToggle = toggle;
    for (int32_t r = GetRowCount(); r-- > 0;)
    {
        RCPtr<LCheckedListBoxItem> row = GetCheckedItemControl(r);
        RCPtr<LButton> checkBox = row ? row->GetCheckBox() : nullptr;
        if (!checkBox)
            continue;
        checkBox->SetToggle(toggle);
        // The opposite mode names the notification registered until now. Left in place, the list
        // would react to both clicks and value changes.
        UnregisterNotification(checkBox, InternNotificationID(CheckBoxNotification(!toggle)));
        mNotificationHandler->RegisterHandler(&LCheckedListBox::OnCheckBoxChange, toggle ? 1 : 0, checkBox,
                                              CheckBoxNotification(toggle), 0);
    }
}

void LCheckedListBox::CountCheckedItems()
{
    mCheckedCount = 0;
    for (int32_t i = GetItemCount(); i-- > 0;)
        if (GetCheckedItemRecord(i)->checked)
            ++mCheckedCount;
}

LCheckedListBox::ItemData* LCheckedListBox::GetCheckedItemRecord(int32_t index)
{
    // The pointer goes into the vector, so it must not be kept across an insertion or removal of
    // records.
    if (index < 0 || index >= int32_t(mCheckedItems.size()))
        return nullptr;
    return &mCheckedItems[size_t(index)];
}

bool LCheckedListBox::IsItemChecked(int32_t index)
{
    const ItemData* record = GetCheckedItemRecord(index);
    return record && record->checked;
}

void LCheckedListBox::SetItemChecked(int32_t index, bool checked)
{
    // An unchanged state stops here and costs no refresh.
    if (!StoreChecked(index, checked))
        return;
    int32_t row;
    // Called for its effect of rebinding the row; the row number it returns is not used.
    GetVisibleRow(index, row);
}

RCPtr<LBitmap> LCheckedListBox::GetItemIcon(int32_t index)
{
    const ItemData* record = GetCheckedItemRecord(index);
    // The range test comes before the icon list, since the modulo would otherwise give an icon to
    // any index.
    if (!record)
        return nullptr;
    if (!mItemIcons.empty())
        return mItemIcons[size_t(index) % mItemIcons.size()];
    return record->icon;
}

HRESULT LCheckedListBox::SetItemIcon(int32_t index, const RCPtr<LBitmap>& icon)
{
    ItemData* record = GetCheckedItemRecord(index);
    if (!record)
        return E_FAIL;
    if (GetRowCount() == 0)
        return S_OK;
    record->icon = icon;
    int32_t row;
    GetVisibleRow(index, row);
    return S_OK;
}

HRESULT LCheckedListBox::GetCheckBoxSize(int32_t& width, int32_t& height) const
{
    // The first row stands for all of them.
    RCPtr<LCheckedListBoxItem> row = GetCheckedItemControl(0);
    RCPtr<LButton> checkBox = row ? row->GetCheckBox() : nullptr;
    if (!checkBox)
    {
        width = height = 16;
        return E_FAIL;
    }
    width = RoundedSize(checkBox->GetRect().width);
    height = RoundedSize(checkBox->GetRect().height);
    return S_OK;
}

void LCheckedListBox::SetCheckBoxesClickThrough(bool clickThrough)
{
    // Kept as well as applied, because CreateItemControl gives the same setting to rows made
    // later.
    mCheckBoxClickThrough = clickThrough;
    for (int32_t r = GetRowCount(); r-- > 0;)
        if (RCPtr<LCheckedListBoxItem> row = GetCheckedItemControl(r))
            if (RCPtr<LButton> checkBox = row->GetCheckBox())
                checkBox->SetDisplayOnly(clickThrough);
}

RCPtr<LCheckedListBoxItem> LCheckedListBox::GetCheckedItemControl(int32_t row) const
{
    return RCPtr<LCheckedListBoxItem>(dynamic_cast<LCheckedListBoxItem*>(GetItemControl(row).Get()));
}

int32_t LCheckedListBox::OnItemCheckClicked(int32_t index, double value, bool toggle)
{
    RCPtr<LIndexedDataWithValueParam> param(new LIndexedDataWithValueParam(nullptr, index, value));
    // A click that does not toggle leaves the box, and so the item, as they were.
    if (toggle)
        StoreChecked(index, value >= 0.5);
    OnItemCheckStored(index);
    SetSelection(index, index, true);
    Distribute(LNotification::Create(toggle ? u"NID_ITEM_CHECK_CHANGE" : u"NID_ITEM_CHECKBOX_CLICKED", param));
    return 1;
}

int32_t LCheckedListBox::OnCheckBoxChange(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>&,
                                          int32_t extra)
{
    auto* checkBox = dynamic_cast<LControl*>(sender.Get());
    if (!checkBox)
        return 1;
    // The check box's parent is its row, which leads to the item the row shows now; a row showing
    // no item is ignored.
    const int32_t index = FindItemIndex(checkBox->GetParent().Get());
    if (index < 0 || index >= GetItemCount())
        return 1;
    return OnItemCheckClicked(index, checkBox->GetValue(), extra != 0);
}

void LCheckedListBox::SetCheckBoxQuietly(const RCPtr<LButton>& checkBox, bool checked)
{
    const double value = checked ? 1.0 : 0.0;
    LNotificationHandler<LCheckedListBox>::Entry entry;
    // Muting is needed only where the list hears value changes: in click mode, or before the box
    // is registered, the value is set directly.
    if (!mCheckBoxToggle || !mNotificationHandler ||
        !mNotificationHandler->FindHandler(checkBox.Get(), InternNotificationID(kValueChange), entry))
    {
        checkBox->SetValue(value);
        return;
    }
    // Holds the handler off until the end of the scope, so the value must be set while this object
    // lives.
    CAutoNotificationDisabler<LCheckedListBox> quiet(mNotificationHandler, checkBox, kValueChange);
    checkBox->SetValue(value);
}

bool LCheckedListBox::StoreChecked(int32_t index, bool checked)
{
    ItemData* record = GetCheckedItemRecord(index);
    // The false result for an equal state also protects the count: unchecking the same item twice
    // takes a count of 2 to 1, not to 0.
    if (!record || record->checked == checked)
        return false;
    record->checked = checked;
    mCheckedCount += checked ? 1 : -1;
    return true;
}
}
