// The list box's items: the records, inserting, replacing and removing items one at a time or
// in bulk, hiding them, sorting a range, items from a string table and items edited in place.
#include "ZIZizuzorir/Controls/ListBox.h"

#include "ZIZizuzorir/ObjectBase/Wrapper.h"

#include "Platform/Text/NumberText.h"

#include <algorithm>
#include <cstdlib>

namespace VX
{
namespace
{
const WCHAR kItemPrefix[] = u"ITEM.";
// String-table item ids beyond this many per entry, or this many at all, size no list.
constexpr int32_t kItemIdsPerEntry = 4;
constexpr int32_t kMaxItemId = 10000;

struct SortEntry
{
    int32_t index;
    StringW text;
};

// Case is ignored, so texts that differ only in case count as equal, and qsort promises no order
// among equals.
int CompareSortEntries(const void* a, const void* b)
{
    const StringW& left = static_cast<const SortEntry*>(a)->text;
    const StringW& right = static_cast<const SortEntry*>(b)->text;
    return left.Compare(right, /*caseSensitive*/ false);
}
}

int32_t LListBox::GetItemCount() const
{
    return int32_t(mItems.size());
}

// Null for an index out of range. The pointer goes into mItems and is good only until items are
// inserted or removed.
LListBox::ItemData* LListBox::GetItemRecord(int32_t index)
{
    return index >= 0 && index < int32_t(mItems.size()) ? &mItems[size_t(index)] : nullptr;
}

HRESULT LListBox::InsertItemRecord(int32_t index)
{
    mItems.insert(mItems.begin() + index, ItemData());
    return S_OK;
}

HRESULT LListBox::RemoveItemRecord(int32_t index)
{
    mItems.erase(mItems.begin() + index);
    return S_OK;
}

// Both indices must exist, as the records are used without a test. The whole record moves, so
// selection and flags stay with their item.
HRESULT LListBox::SwapItems(int32_t a, int32_t b)
{
    std::swap(*GetItemRecord(a), *GetItemRecord(b));
    return S_OK;
}

RCPtr<LTaggableObject> LListBox::CreateTextItem(const StringW& text)
{
    return LWrapperStringable::Create(text);
}

const RCPtr<LTaggableObject>& LListBox::GetItem(int32_t index)
{
    static const RCPtr<LTaggableObject> none;
    ItemData* record = GetItemRecord(index);
    return record ? record->data : none;
}

StringW LListBox::GetItemText(int32_t index)
{
    return ListItemText(GetItem(index));
}

int32_t LListBox::InsertItem(int32_t index, const RCPtr<LTaggableObject>& data)
{
    // An index equal to the count appends. Success returns the index and failure a negative code,
    // so callers test for less than 0.
    if (index < 0 || index > GetItemCount())
        return E_INVALIDARG;
    InsertItemRecord(index);
    GetItemRecord(index)->data = data;
    FillRows();
    RebindRows(index);
    UpdateClientExtent();
    int32_t width = GetItemWidth(index);
    if (width > mWidestItemWidth)
        SetWidestItemWidth(width);
    if (mDropDownMode)
        ResizeToContent(GetContentHeight());
    return index;
}

HRESULT LListBox::SetItem(int32_t index, const RCPtr<LTaggableObject>& data)
{
    ItemData* record = GetItemRecord(index);
    if (!record)
        return S_OK;
    // A bulk change measures the items once, when it ends.
    int32_t oldWidth = mBulkUpdate ? 0 : GetItemWidth(index);
    record->data = data;
    int32_t row;
    GetVisibleRow(index, row);
    if (mBulkUpdate)
        return S_OK;
    if (mDropDownMode)
    {
        UpdateClientExtent();
        ResizeToContent(GetContentHeight());
    }
    // If the old item set the widest width, the new one may be narrower and the widest has to be
    // found anew; otherwise one comparison will do. With a widest of 120, an item going from 60 to
    // 150 raises it, and one going from 120 to 80 needs the full search.
    if (oldWidth == mWidestItemWidth)
        UpdateWidestItemWidth();
    else if (GetItemWidth(index) > mWidestItemWidth)
        SetWidestItemWidth(GetItemWidth(index));
    return S_OK;
}

int32_t LListBox::RemoveItemAt(int32_t index)
{
    if (index < 0 || index >= GetItemCount())
        return E_INVALIDARG;
    // The item goes with the items that belong to it (a tree item's descendants): the selection
    // count, the hidden count, the caret and the anchor follow all of them.
    const int32_t end = std::min(index + 1 + std::max(GetDescendantCount(index), 0), GetItemCount());
    const int32_t removed = end - index;
    bool widestGoes = false;
    for (int32_t i = index; i < end; ++i)
    {
        widestGoes = widestGoes || (!mBulkUpdate && GetItemWidth(i) == mWidestItemWidth);
        if (GetItemRecord(i)->hidden)
            --mHiddenCount;
        Deselect(i);
    }
    RemoveItemRecord(index);
    // A position past the removed items moves up by their number; one among them comes to
    // where they began.
    auto moved = [&](int32_t position) { return position < end ? index : position - removed; };
    // Removing item 3 with two descendants gives end 6 and removed 3, so a position of 8 becomes 5
    // and one of 4 becomes 3. Caret and anchor move only when both lie after index; if just one
    // does, the range between them is broken and both become -1.
    if (index < mCaretIndex)
    {
        if (index < mAnchorIndex)
        {
            mCaretIndex = moved(mCaretIndex);
            mAnchorIndex = moved(mAnchorIndex);
        }
        else
            mCaretIndex = mAnchorIndex = -1;
    }
    else if (index < mAnchorIndex)
        mCaretIndex = mAnchorIndex = -1;
    FillRows();
    RebindRows(index);
    UpdateClientExtent();
    if (widestGoes)
        UpdateWidestItemWidth();
    if (mDropDownMode)
        ResizeToContent(GetContentHeight());
    if (GetItemCount() > 0)
        EnsureVisible(std::min(mTopIndex, GetItemCount() - 1));
    return GetItemCount();
}

HRESULT LListBox::RemoveAllItems()
{
    if (GetItemCount() == 0)
        return S_FALSE;
    EnsureVisible(0);
    ClearSelection();
    HRESULT result = S_OK;
    // From the last to the first, so that the indices still to come stay valid. A failing step
    // ends the loop, and the hidden items are then counted anew among what is left.
    for (int32_t i = GetItemCount() - 1; i >= 0 && result >= 0; --i)
        result = RemoveItemRecord(i);
    mHiddenCount = 0;
    for (int32_t i = 0; i < GetItemCount(); ++i)
        if (GetItemRecord(i)->hidden)
            ++mHiddenCount;
    FillRows();
    RebindRows(0);
    UpdateClientExtent();
    UpdateWidestItemWidth();
    if (mDropDownMode)
        ResizeToContent(GetContentHeight());
    return result < 0 ? E_FAIL : S_OK;
}

int32_t LListBox::SetItemCount(int32_t count)
{
    if (count == GetItemCount())
        return count;
    // The flag is saved because a caller may already be in a bulk change, as LoadItemsFromStrings
    // is; clearing it here would end that one early.
    bool bulk = mBulkUpdate;
    mBulkUpdate = true;
    while (GetItemCount() < count)
        if (InsertItem(GetItemCount(), nullptr) < 0)
            break;
    while (GetItemCount() > std::max(count, 0))
        RemoveItemAt(GetItemCount() - 1);
    mBulkUpdate = bulk;
    UpdateClientExtent();
    UpdateWidestItemWidth();
    if (mDropDownMode)
        ResizeToContent(GetContentHeight());
    // A count not reached comes back as a negative number: 7 items where 10 were wanted gives -7.
    return GetItemCount() == count ? count : -GetItemCount();
}

HRESULT LListBox::SetItemTexts(const IIterable<StringW>& strings)
{
    return SetItems(MakeStringableArray(strings));
}

HRESULT LListBox::SetItems(const RCPtr<LTaggableArray>& items)
{
    if (!items)
        return E_INVALIDARG;
    SetItemCount(int32_t(items->GetCount()));
    // A list that is not shown takes the texts without laying its rows out for each.
    mDeferItemLayout = !IsDisplayed(1);
    HRESULT result = S_OK;
    for (int32_t i = int32_t(items->GetCount()) - 1; i >= 0 && result >= 0; --i)
        result = SetItem(i, *items->GetAt(uint32_t(i)));
    mDeferItemLayout = false;
    return result;
}

HRESULT LListBox::SetItemHidden(int32_t index, bool hidden)
{
    ItemData* record = GetItemRecord(index);
    if (!record)
        return E_INVALIDARG;
    if (record->hidden == hidden)
        return S_FALSE;
    record->hidden = hidden;
    mHiddenCount += hidden ? 1 : -1;
    if (hidden)
    {
        Deselect(index);
        if (index == mTopIndex)
        {
            // The top is set past the end as a marker: if it still equals the count after
            // EnsureVisible, no scroll chose a new top and the scroll offset has to supply it.
            mTopIndex = GetItemCount();
            EnsureVisible(index);
            // When the new top stands at the offset the list already has, no scroll moves it.
            int32_t top = TopAtScrollOffset();
            if (mTopIndex == GetItemCount() && top >= 0)
                MoveTopTo(top);
        }
    }
    return S_OK;
}

bool LListBox::SortItems()
{
    return SortItemRange(0, GetItemCount()) >= 0;
}

HRESULT LListBox::SortItemRange(int32_t first, int32_t count)
{
    if (count == 0)
        return S_FALSE;
    if (first < 0 || count < 0 || first + count > GetItemCount())
        return E_INVALIDARG;
    std::vector<SortEntry> entries;
    for (int32_t i = first; i < first + count; ++i)
        entries.push_back({i, GetItemText(i)});
    std::qsort(entries.data(), entries.size(), sizeof(SortEntry), CompareSortEntries);
    auto newPosition = [&](int32_t index) {
        for (int32_t p = 0; p < count; ++p)
            if (entries[size_t(p)].index == index)
                return first + p;
        return index;
    };
    // Caret and anchor are mapped before the swaps, since the loop below rewrites the indices in
    // entries. A position outside the range, -1 included, maps to itself.
    mAnchorIndex = newPosition(mAnchorIndex);
    mCaretIndex = newPosition(mCaretIndex);
    // Puts the records in order by swapping in place. For c, a, b the sorted indices are 1, 2, 0:
    // position 0 swaps with 1, which gives a, c, b and turns the entry for c from 0 into 1;
    // position 1 swaps with 2 and gives a, b, c. Without that update the last step would swap
    // positions 2 and 0 and undo the order.
    for (int32_t p = 0; p < count; ++p)
    {
        int32_t wanted = entries[size_t(p)].index;
        SwapItems(first + p, wanted);
        // The item that stood at this position now stands where the wanted one was.
        for (int32_t q = p + 1; q < count; ++q)
            if (entries[size_t(q)].index == first + p)
                entries[size_t(q)].index = wanted;
    }
    RebindRows(mTopIndex);
    if (mCaretIndex >= 0)
        EnsureVisible(mCaretIndex);
    return S_OK;
}

int32_t LListBox::FindString(const StringW& text, bool caseSensitive)
{
    // Searches from the end, so of several equal texts the last one is found. Items without data
    // are passed over, so an empty text does not match them.
    for (int32_t i = GetItemCount() - 1; i >= 0; --i)
        if (GetItem(i) && GetItemText(i).Compare(text, caseSensitive) == 0)
            return i;
    return -1;
}

RectT<double> LListBox::GetItemRect(int32_t index)
{
    RCPtr<LListBoxItem> row = RowControl(ItemToRow(index));
    return row ? row->GetRect() : RectT<double>{};
}

bool LListBox::GetItemAltLook(int32_t index)
{
    ItemData* record = GetItemRecord(index);
    return record && record->altLook;
}

// Shared by the flag setters. Returns 1 when the item exists and 0 when not, the reverse of
// SetItemChildHover and SetItemLookIndex, where 0 is success.
int32_t LListBox::SetItemFlag(int32_t index, bool ItemData::*flag, bool value)
{
    ItemData* record = GetItemRecord(index);
    if (!record)
        return 0;
    record->*flag = value;
    int32_t row;
    GetVisibleRow(index, row);
    return 1;
}

int32_t LListBox::SetItemAltLook(int32_t index, bool altLook)
{
    return SetItemFlag(index, &ItemData::altLook, altLook);
}

int32_t LListBox::SetItemSeparator(int32_t index, bool separator)
{
    return SetItemFlag(index, &ItemData::separator, separator);
}

HRESULT LListBox::SetItemRecord(int32_t index, const ItemData& replacement)
{
    ItemData* record = GetItemRecord(index);
    if (!record)
        return S_OK;
    // The item keeps its own hidden flag: taking over the replacement's would change it without
    // mHiddenCount, which SetItemHidden keeps in step.
    bool hidden = record->hidden;
    double selection = record->selection;
    *record = replacement;
    record->hidden = hidden;
    // The selection goes through its setter, which keeps the selected count.
    record->selection = selection;
    SetItemSelection(index, replacement.selection);
    return RefreshItem(index);
}

int32_t LListBox::SetItemChildHover(int32_t index, bool hover)
{
    RCPtr<LListBoxItem> row = RowControl(ItemToRow(index));
    if (!row)
        return 1;
    row->SetHighlighted(hover);
    return 0;
}

int32_t LListBox::SetItemLookIndex(int32_t index, int32_t look)
{
    RCPtr<LListBoxItem> row = RowControl(ItemToRow(index));
    if (!row || look < 0 || uint32_t(look) >= row->GetLookCount())
        return 1;
    // The look is set on the row and not in the record, so it lasts until the row's next
    // UpdateValueDisplay picks a look from its state again.
    row->SetLookIndex(uint32_t(look));
    return 0;
}

HRESULT LListBox::RefreshItem(int32_t index)
{
    int32_t row;
    if (ItemToRow(index) >= 0)
        GetVisibleRow(index, row);
    if (mDropDownMode)
    {
        UpdateClientExtent();
        ResizeToContent(GetContentHeight());
    }
    return S_OK;
}

HRESULT LListBox::LoadItemsFromStrings(const RCPtr<LStringTable>& table)
{
    if (!table)
        return E_INVALIDARG;
    RemoveAllItems();
    LStringTable::StringPairs strings;
    table->GetAllStrings(strings);
    std::vector<std::pair<int32_t, StringW>> items;
    StringW prefix(kItemPrefix);
    for (uint32_t i = 0; i < strings.GetCount(); ++i)
    {
        const Pair<StringW, StringW>& entry = *strings.GetAt(i);
        if (entry.first.StartsWith(prefix))
            items.emplace_back(_wtoi(entry.first.Mid(prefix.GetLength()).GetString()), entry.second);
    }
    // The ids size the list: one far beyond the entries would only make empty items.
    int32_t bound = int32_t(std::min<size_t>(items.size() * kItemIdsPerEntry, kMaxItemId));
    std::vector<StringW> texts;
    for (const auto& [id, text] : items)
    {
        // Three entries allow ids 0 to 11, and 5000 allow 0 to 9999, since the cap of 10000 comes
        // before 20000.
        if (id < 0 || id >= bound)
            continue;
        if (texts.size() <= size_t(id))
            texts.resize(size_t(id) + 1);
        // Ids left out become items with an empty text, so 0 and 2 make three items; of two
        // entries with the same id the later one wins.
        texts[size_t(id)] = text;
    }
    mBulkUpdate = true;
    SetItemCount(int32_t(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i)
        SetItem(int32_t(i), CreateTextItem(texts[i]));
    mBulkUpdate = false;
    UpdateClientExtent();
    UpdateWidestItemWidth();
    if (mDropDownMode)
        ResizeToContent(GetContentHeight());
    return S_OK;
}

int32_t LListBox::OnRowItemEdited(const RCPtr<LNotificationDistributor>& sender,
                                  const RCPtr<LNotification>& notification, int32_t)
{
    RCPtr<LListBoxItem> row(dynamic_cast<LListBoxItem*>(sender.Get()));
    int32_t index = row ? GetRowItemIndex(row) : -1;
    auto* edited = dynamic_cast<LWrapperStringable*>(notification->GetParameter().Get());
    if (index < 0 || !edited)
        return 1;
    ItemData record = *GetItemRecord(index);
    RCPtr<LTaggableArray> choices = AsChoices(record.data);
    // With a combo box the choices have to survive the edit, so the chosen text goes into the tag
    // of the array, which the list's record shares; otherwise the text wrapper replaces the data.
    bool keepsChoices = row->HasComboEditor() && choices;
    if (keepsChoices)
        choices->SetTag(RCPtr<LRefCountedObject>(edited));
    else
        record.data = RCPtr<LTaggableObject>(edited);
    row->SetItemData(record, /*relayout*/ true);
    // SetItemData finds the same array, takes the record for unchanged and returns early, so the
    // text is set here by hand.
    if (keepsChoices)
        row->UpdateText(row->GetItemText(), /*autoSize*/ true); // the same choices, a new text
    GetItemRecord(index)->data = record.data;
    RefreshItem(index);
    RCPtr<LHolder<int>> holder = LHolder<int>::Create();
    // Listeners get the item's index, not the text; the record is already updated by then, so
    // GetItemText returns the edited text.
    holder->Value() = index;
    Distribute(LNotification::Create(u"NID_ITEM_EDITED", holder));
    return 1;
}
}
