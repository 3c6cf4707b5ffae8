/*
 * Runs a row of list boxes as one table, where an index means the same row in every column.
 * Initialize finds the columns and headers by their numbered names and registers the handlers;
 * PostInitialize then settles focus, size limits and extents once the columns have their row
 * heights. Row calls check their arguments, then go through the columns from the last to the
 * first, and the first column answers for the whole table when rows, caret or selection are read.
 * Handlers carry scrolling, selection and hover from the column that reports them to the rest.
 * Code that writes to a column silences or withdraws the matching handler first, since the write
 * would otherwise come back as a user's action.
 */
#include "ZIZizuzorir/Controls/MultiColumnListBox.h"

#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/ObjectBase/Wrapper.h"

#include <cstdlib>

namespace VX
{
namespace
{
const WCHAR kSelectionChange[] = u"NID_SELECTION_CHANGE";
const WCHAR kScrollOffsetChange[] = u"NID_SCROLL_OFFSET_CHANGE";
const WCHAR* const kForwarded[] = {u"NID_ITEM_ACTIVATED", u"NID_ITEM_DOUBLE_CLICKED", u"NID_ITEM_RIGHT_CLICK",
                                   u"NID_ITEM_EDITED"};

// One row to be sorted: where it stood, its text, the direction.
struct SortEntry
{
    int32_t row;
    // Points into the text vector of PerformSort, which must not grow while entries exist.
    const StringW* text;
    bool ascending;
};

// The qsort callback. Equal pointers mean an entry compared with itself, as each row has its own
// string. A descending sort negates the order: "apple" against "Pear" is negative ascending and
// positive descending.
int CompareSortEntries(const void* a, const void* b)
{
    const auto* left = static_cast<const SortEntry*>(a);
    const auto* right = static_cast<const SortEntry*>(b);
    if (left->text == right->text)
        return 0;
    const int order = left->text->Compare(*right->text, /*caseSensitive*/ false);
    return left->ascending ? order : -order;
}

// Docks the control's y position, so that vertical scrolling leaves it in place.
void DockVertically(LControl& control)
{
    LayoutPosition position;
    LayoutSize size;
    if (control.GetPlacement(1, position, size) < 0)
        return;
    position.docked = true;
    control.SetPlacement(1, position, size);
}

// The numbered children "<prefix>1", "<prefix>2", ... of class T, up to the first missing one.
template <class T>
std::vector<RCPtr<T>> NumberedChildren(const LControl& parent, const char16_t* format)
{
    std::vector<RCPtr<T>> found;
    // Child n lands at index n - 1, so "listboxNoScroll3" is column 2. A gap in the numbers hides
    // the children after it.
    for (int32_t n = 1;; ++n)
    {
        RCPtr<T> child = parent.GetPart<T>(StringW::Format(format, n));
        if (!child)
            return found;
        found.push_back(child);
    }
}
}

StringW LMultiColumnListBox::SIndexToString(const int& index)
{
    return StringW::Format(u"%d", index);
}

// Pushes the panel's y offset down to the columns and leaves each column's own x as it is. Moving
// the first column would make it report a scroll, and OnFirstColumnScroll would set the panel's
// offset again from inside this update, so that handler is silenced meanwhile.
int32_t LMultiColumnListBox::UpdateClipRegion()
{
    if (!mColumns.empty())
    {
        LNotificationHandler<LMultiColumnListBox>::Entry entry;
        const RCPtr<LNotificationDistributor> first(mColumns.front().Get());
        auto follow = [this]() {
            for (const RCPtr<LListBox>& column : mColumns)
                column->SetScrollOffset({column->GetScrollOffset().x, mScrollOffset.y});
        };
        // Initialize fills mColumns before it registers the scroll handler, so a call in between
        // finds no entry to disable and moves the columns directly.
        if (mNotificationHandler &&
            mNotificationHandler->FindHandler(first.Get(), InternNotificationID(kScrollOffsetChange), entry))
        {
            CAutoNotificationDisabler<LMultiColumnListBox> quiet(mNotificationHandler, first, kScrollOffsetChange);
            follow();
        }
        else
        {
            follow();
        }
    }
    return LPanel::UpdateClipRegion();
}

void LMultiColumnListBox::UpdateDirtyRegion(const RCPtr<LControl>& child)
{
    // Names count from 1, so the column count is also the number of the last column: with three
    // columns only "listboxNoScroll3" passes.
    if (child && !mColumns.empty() && child->GetName() == StringW::Format(u"listboxNoScroll%d", GetColumnCount()))
        UpdateClientExtent();
}

RectT<double> LMultiColumnListBox::GetClientRect() const
{
    if (mColumns.empty())
        return {};
    const RCPtr<LListBox>& first = mColumns.front();
    const RectT<double> own = GetLookClientRect(-1);
    const RectT<double> column = first->GetLookClientRect(-1);
    // With a look client width of 300 and a vertical bar 17 wide, the result is 283 wide.
    return {first->GetRect().x, first->GetRect().y, own.width - GetScrollBarThickness().x, column.height};
}

HRESULT LMultiColumnListBox::Initialize()
{
    HRESULT result = LPanel::Initialize();
    // Has to exist before the loops below, which register every handler through it.
    mNotificationHandler = new LNotificationHandler<LMultiColumnListBox>(this);
    mColumns = NumberedChildren<LListBox>(*this, u"listboxNoScroll%d");
    for (size_t c = 0; c < mColumns.size(); ++c)
    {
        const RCPtr<LListBox>& column = mColumns[c];
        mNotificationHandler->RegisterHandler(&LMultiColumnListBox::OnColumnHoverChange, 0, column,
                                              u"NID_ITEM_HOVER_CONDITION_CHANGE", 0);
        mNotificationHandler->RegisterHandler(&LMultiColumnListBox::OnColumnSelectionChange, 0, column,
                                              kSelectionChange, 0);
        for (const WCHAR* name : kForwarded)
            mNotificationHandler->RegisterHandler(&LMultiColumnListBox::OnColumnItemNotification, 0, column, name, 0);
        // Only the first column drives the panel's scrolling and extent: UpdateClientExtent takes
        // its height from there, and UpdateClipRegion brings the other columns along.
        if (c == 0)
        {
            mNotificationHandler->RegisterHandler(&LMultiColumnListBox::OnFirstColumnScroll, 0, column,
                                                  kScrollOffsetChange, 0);
            mNotificationHandler->RegisterHandler(&LMultiColumnListBox::OnFirstColumnExtentChange, 0, column,
                                                  u"NID_CLIENT_EXTENT_CHANGE", 0);
        }
        DockVertically(*column);
    }
    mColumnHeaders = NumberedChildren<LButton>(*this, u"buttonColumnHeader%d");
    for (const RCPtr<LButton>& header : mColumnHeaders)
    {
        mNotificationHandler->RegisterHandler(&LMultiColumnListBox::OnHeaderClick, 0, header, u"NID_LEFT_CLICK", 0);
        DockVertically(*header);
    }
    if (!mColumnHeaders.empty())
        result = mColumnHeaders.size() == mColumns.size() ? 1 : 0;
    // One direction per column, starting ascending; PerformSort flips the entry after use, so a
    // second click on the same header sorts the other way.
    mSortAscending.assign(mColumns.size(), true);
    SetAutoClientExtent(0, 0, 0);
    SetStepScrolling(1, true, mColumns.empty() ? 0 : mColumns.front()->GetRowHeight());
    return result;
}

void LMultiColumnListBox::PostInitialize()
{
    LPanel::PostInitialize();
    if (mColumns.empty())
        return;
    bool anyEditable = false;
    // Runs from the last column down to index 1 and leaves out the first. A column that cannot be
    // edited gives up the focus; as soon as one of these can be edited, the first column is made
    // focusable as well.
    for (size_t c = mColumns.size(); c-- > 1;)
    {
        const bool editable = mColumns[c]->AreItemsEditable();
        mColumns[c]->SetNotFocusable(!editable);
        anyEditable = anyEditable || editable;
    }
    if (anyEditable)
        mColumns.front()->SetNotFocusable(false);
    SetStepScrolling(1, true, mColumns.front()->GetRowHeight());
    UpdateScrollBarRanges();
    for (const RCPtr<LListBox>& column : mColumns)
    {
        const RCPtr<LControlDescriptor>& descriptor = column->GetDescriptor();
        if (!descriptor || !descriptor->mLayout)
            continue;
        // The tests read the skin's own limits, not the column's current ones, so a limit the skin
        // states is kept and only one with an absolute offset of 0 is replaced. Each axis is read
        // before it is written, which carries the untouched limit through unchanged.
        const LayoutAxis* skin = descriptor->mLayout->mAxes;
        LayoutLimit minimum, maximum;
        if (skin[0].maximum.absOffset == 0 && column->GetMinMaxSize(0, minimum, maximum) >= 0)
        {
            maximum.relOffset = 0;
            maximum.absOffset = 0;
            column->SetMinMaxSize(0, minimum, maximum);
        }
        if (column->GetMinMaxSize(1, minimum, maximum) < 0)
            continue;
        // Without a minimum height from the skin, a column keeps room for one row: a row height of
        // 18 gives a minimum of 18.
        if (skin[1].minimum.absOffset == 0)
        {
            minimum.relOffset = 0;
            minimum.absOffset = column->GetRowHeight();
        }
        if (skin[1].maximum.absOffset == 0)
        {
            maximum.relOffset = 0;
            maximum.absOffset = 0;
        }
        column->SetMinMaxSize(1, minimum, maximum);
    }
    // Comes after the size limits, because they can move the last column's far edge, from which
    // the extent is computed.
    UpdateClientExtent();
}

int32_t LMultiColumnListBox::GetRowCount() const
{
    return mColumns.empty() ? 0 : mColumns.front()->GetItemCount();
}

const RCPtr<LTaggableObject>& LMultiColumnListBox::GetItem(int32_t column, int32_t row) const
{
    // The function returns a reference, so the null result needs an object that outlives the call.
    static const RCPtr<LTaggableObject> none;
    if (column < 0 || column >= GetColumnCount() || row < 0 || row >= GetRowCount())
        return none;
    return mColumns[size_t(column)]->GetItem(row);
}

StringW LMultiColumnListBox::GetItemText(int32_t column, int32_t row) const
{
    // The text the column shows: a cell of choices shows the one chosen.
    return ListItemText(GetItem(column, row));
}

int32_t LMultiColumnListBox::FindString(const StringW& text, int32_t column, bool caseSensitive) const
{
    if (column < 0 || column >= GetColumnCount())
        return -1;
    return mColumns[size_t(column)]->FindString(text, caseSensitive);
}

HRESULT LMultiColumnListBox::InsertRow(int32_t row, const RCPtr<LTaggableArray>& items)
{
    // A row equal to the row count is accepted and appends. The item count must match the column
    // count, since item c goes to column c.
    if (row < 0 || row > GetRowCount() || !items || items->GetCount() != mColumns.size() || mColumns.empty())
        return E_INVALIDARG;
    int32_t result = S_OK;
    // The first column comes last, so GetRowCount and the extent notification of that column
    // change only after the other columns have the row. The first negative result ends the loop
    // and is returned.
    for (size_t c = mColumns.size(); c-- > 0;)
        if ((result = mColumns[c]->InsertItem(row, *items->GetAt(uint32_t(c)))) < 0)
            break;
    UpdateClientExtent();
    return result;
}

HRESULT LMultiColumnListBox::SetRow(int32_t row, const RCPtr<LTaggableArray>& items)
{
    // Unlike InsertRow, the row must exist already. A table without columns has no rows, so the
    // range test rejects it too.
    if (row < 0 || row >= GetRowCount() || !items || items->GetCount() != mColumns.size())
        return E_INVALIDARG;
    HRESULT result = S_OK;
    for (size_t c = mColumns.size(); c-- > 0;)
        if ((result = mColumns[c]->SetItem(row, *items->GetAt(uint32_t(c)))) < 0)
            break;
    return result;
}

int32_t LMultiColumnListBox::RemoveRow(int32_t row)
{
    if (row < 0 || row >= GetRowCount())
        return E_INVALIDARG;
    // Returns the column's failure as it is, so a negative result is an error and any other is the
    // count of rows left.
    for (size_t c = mColumns.size(); c-- > 0;)
        if (int32_t result = mColumns[c]->RemoveItemAt(row); result < 0)
            return result;
    UpdateClientExtent();
    return GetRowCount();
}

bool LMultiColumnListBox::RemoveAllRows()
{
    for (size_t c = mColumns.size(); c-- > 0;)
        if (mColumns[c]->RemoveAllItems() < 0)
            return false;
    return true;
}

int32_t LMultiColumnListBox::SetRowCount(int32_t count)
{
    int32_t result = S_OK;
    for (size_t c = mColumns.size(); c-- > 0;)
        if ((result = mColumns[c]->SetItemCount(count)) < 0)
            break;
    UpdateClientExtent();
    return result;
}

int32_t LMultiColumnListBox::SetRowAltLook(int32_t row, bool altLook)
{
    int32_t result = S_OK;
    for (size_t c = mColumns.size(); c-- > 0;)
        if ((result = mColumns[c]->SetItemAltLook(row, altLook)) < 0)
            break;
    return result;
}

int32_t LMultiColumnListBox::GetSelectedRow() const
{
    if (mColumns.empty())
        return -1;
    // Reads the caret, not the selection flags; a caret at or past the row count gives -1.
    const int32_t caret = mColumns.front()->GetCaretIndex();
    return caret < GetRowCount() ? caret : -1;
}

Array<uint32_t> LMultiColumnListBox::GetSelectedRows() const
{
    return mColumns.empty() ? Array<uint32_t>() : mColumns.front()->GetSelectedIndices();
}

int32_t LMultiColumnListBox::SetSelection(int32_t anchor, int32_t end, bool replace)
{
    int32_t result = S_OK;
    for (size_t c = mColumns.size(); c-- > 0;)
        if ((result = mColumns[c]->SetSelection(anchor, end, replace)) < 0)
            break;
    return result;
}

HRESULT LMultiColumnListBox::SetColumnHeaderText(int32_t column, const StringW& text)
{
    if (column < 0 || column >= int32_t(mColumnHeaders.size()))
        return E_INVALIDARG;
    mColumnHeaders[size_t(column)]->SetText(text);
    return S_OK;
}

// Works on snapshots: texts, alternate looks and selected rows are taken first, the selection is
// cleared, the items are written back in the new order, and looks and selection then follow their
// rows to the new places.
void LMultiColumnListBox::PerformSort(int32_t column)
{
    if (column < 0 || column >= GetColumnCount())
        return;
    const int32_t rows = GetRowCount();
    std::vector<StringW> texts;
    std::vector<SortEntry> entries;
    std::vector<bool> altLooks, selected(size_t(rows), false);
    for (int32_t r = 0; r < rows; ++r)
    {
        texts.push_back(GetItemText(column, r));
        altLooks.push_back(mColumns.front()->GetItemAltLook(r));
    }
    // A loop of its own, because the entries keep addresses of strings and the text vector may
    // move them while it is still growing.
    for (int32_t r = 0; r < rows; ++r)
        entries.push_back({r, &texts[size_t(r)], mSortAscending[size_t(column)]});
    // Copied into flags by row before ClearSelection below empties the columns' selections.
    const Array<uint32_t>& chosen = mColumns[size_t(column)]->GetSelectedIndices();
    for (uint32_t i = 0; i < chosen.GetCount(); ++i)
        if (*chosen.GetAt(i) < uint32_t(rows))
            selected[*chosen.GetAt(i)] = true;

    // Clearing and selecting again would otherwise run OnColumnSelectionChange for steps in
    // between and send out selection changes.
    HearSelections(false);
    for (const RCPtr<LListBox>& each : mColumns)
        each->ClearSelection();
    std::qsort(entries.data(), entries.size(), sizeof(SortEntry), CompareSortEntries);
    // Safe to flip only now, since the entries have already taken the direction of this sort.
    mSortAscending[size_t(column)] = !mSortAscending[size_t(column)];
    for (const RCPtr<LListBox>& each : mColumns)
    {
        std::vector<RCPtr<LTaggableObject>> items;
        for (int32_t r = 0; r < rows; ++r)
            items.push_back(each->GetItem(r));
        // Entry r names the former row that belongs at r. The texts "b", "C", "a" sort ascending
        // to the former rows 2, 0, 1, so new row 0 gets the item of row 2. The items were
        // collected first because SetItem overwrites rows that are still needed.
        for (int32_t r = rows; r-- > 0;)
            each->SetItem(r, items[size_t(entries[size_t(r)].row)]);
    }
    for (int32_t r = rows; r-- > 0;)
    {
        const int32_t former = entries[size_t(r)].row;
        for (const RCPtr<LListBox>& each : mColumns)
        {
            each->SetItemAltLook(r, altLooks[size_t(former)]);
            // Adds the row without replacing, so the rows selected earlier in this loop stay
            // selected.
            if (selected[size_t(former)])
                each->SetSelection(r, -1, false);
        }
    }
    HearSelections(true);
    mSortColumn = column;
}

HRESULT LMultiColumnListBox::SortByColumn(int32_t column, bool ascending)
{
    if (column < 0 || column >= GetColumnCount())
        return E_INVALIDARG;
    // PerformSort uses this direction and then flips it: after SortByColumn(2, true),
    // GetSortAscending(2) returns false, the direction of the next sort.
    mSortAscending[size_t(column)] = ascending;
    PerformSort(column);
    return S_OK;
}

bool LMultiColumnListBox::GetSortAscending(int32_t column) const
{
    return column >= 0 && column < GetColumnCount() && mSortAscending[size_t(column)];
}

RCPtr<LListBox> LMultiColumnListBox::GetColumn(int32_t column) const
{
    return column >= 0 && column < GetColumnCount() ? mColumns[size_t(column)] : nullptr;
}

int32_t LMultiColumnListBox::UpdateClientExtent()
{
    if (mColumns.empty())
        return 1;
    // A last column at x 200 with a width of 100 makes the content 300 wide. The height is the
    // first column's whole content, not its visible part.
    const RectT<double>& last = mColumns.back()->GetRect();
    return SetClientExtent({last.x + last.width, mColumns.front()->GetClientExtent().y});
}

int32_t LMultiColumnListBox::ColumnIndexOf(const LNotificationDistributor* sender) const
{
    // The cast compares both pointers as the distributor base. A sender that is not a column gives
    // -1, which the handlers test for or pass on.
    for (size_t c = mColumns.size(); c-- > 0;)
        if (static_cast<const LNotificationDistributor*>(mColumns[c].Get()) == sender)
            return int32_t(c);
    return -1;
}

// PerformSort calls this in pairs, off and then on. A failed registration is raised instead of
// returned, as the columns would otherwise stay unheard unnoticed.
void LMultiColumnListBox::HearSelections(bool hear)
{
    for (const RCPtr<LListBox>& column : mColumns)
    {
        HRESULT result = hear ? mNotificationHandler->RegisterHandler(&LMultiColumnListBox::OnColumnSelectionChange, 0,
                                                                      column, kSelectionChange, 0)
                              : UnregisterNotification(column, InternNotificationID(kSelectionChange));
        if (result < 0)
            Detail::RaiseFailedResult(result, VX_RAISING_SITE);
    }
}

int32_t LMultiColumnListBox::OnColumnSelectionChange(const RCPtr<LNotificationDistributor>& sender,
                                                     const RCPtr<LNotification>&, int32_t)
{
    const int32_t source = ColumnIndexOf(sender.Get());
    if (source < 0)
        return 1;
    const RCPtr<LListBox>& from = mColumns[size_t(source)];
    for (int32_t r = GetRowCount(); r-- > 0;)
    {
        // Selection is a number here, and 0.5 or more counts as selected. Columns that already
        // agree with the sender are left alone.
        const bool selected = from->GetItemSelection(r) >= 0.5;
        for (int32_t c = GetColumnCount(); c-- > 0;)
        {
            const RCPtr<LListBox>& column = mColumns[size_t(c)];
            if (c == source || (column->GetItemSelection(r) >= 0.5) == selected)
                continue;
            CAutoNotificationDisabler<LMultiColumnListBox> quiet(mNotificationHandler, column, kSelectionChange);
            if (selected)
                column->SetSelection(r, -1, true);
            else
                column->Deselect(r);
        }
    }
    // Sent once for the sender's notification, after the loop over the columns, whose own changes
    // are silenced.
    Distribute(LNotification::Create(kSelectionChange, nullptr));
    return 1;
}

int32_t LMultiColumnListBox::OnColumnHoverChange(const RCPtr<LNotificationDistributor>& sender,
                                                 const RCPtr<LNotification>& notification, int32_t)
{
    const int32_t source = ColumnIndexOf(sender.Get());
    auto* param = dynamic_cast<LItemConditionsParam*>(notification->GetParameter().Get());
    if (source < 0 || !param)
        return 1;
    // Hover and highlight count as one state: a row that goes from hovered to highlighted is
    // unchanged and stops here. A row that becomes lit without the pointer over it is not passed
    // on, while one that goes dark is.
    const bool before = param->previous & kHoverOrHighlighted, now = param->current & kHoverOrHighlighted;
    if (now == before || (now && !param->pointerOverRow))
        return 1;
    for (int32_t c = GetColumnCount(); c-- > 0;)
        if (c != source)
            mColumns[size_t(c)]->SetItemChildHover(param->itemIndex, now);
    return 1;
}

int32_t LMultiColumnListBox::OnColumnItemNotification(const RCPtr<LNotificationDistributor>& sender,
                                                      const RCPtr<LNotification>& notification, int32_t)
{
    const int32_t column = ColumnIndexOf(sender.Get());
    // A missing payload or one of another type makes the cast null, and the pair then carries row
    // -1. The notification keeps its name but now comes from this control.
    auto* row = dynamic_cast<LHolder<int32_t>*>(notification->GetParameter().Get());
    RCPtr<LColumnRowPair> payload = LColumnRowPair::Create(column, row ? row->Value() : -1);
    Distribute(LNotification::Create(notification->GetName().GetString(), payload));
    return 1;
}

int32_t LMultiColumnListBox::OnFirstColumnScroll(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&,
                                                 int32_t)
{
    // The way back from UpdateClipRegion: a scroll that starts in the first column reaches the
    // panel, and through the panel the other columns.
    SetScrollOffset(mColumns.front()->GetScrollOffset());
    return 1;
}

int32_t LMultiColumnListBox::OnFirstColumnExtentChange(const RCPtr<LNotificationDistributor>&,
                                                       const RCPtr<LNotification>&, int32_t)
{
    // The row height may have changed with the content, so the scroll step is set again before the
    // bar ranges and the extent.
    SetStepScrolling(1, true, mColumns.front()->GetRowHeight());
    UpdateScrollBarRanges();
    UpdateClientExtent();
    return 1;
}

int32_t LMultiColumnListBox::OnHeaderClick(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>&,
                                           int32_t)
{
    for (size_t h = mColumnHeaders.size(); h-- > 0;)
        if (static_cast<const LNotificationDistributor*>(mColumnHeaders[h].Get()) == sender.Get())
        {
            // Header h sorts column h; PerformSort's range check ignores a header that has no
            // column.
            PerformSort(int32_t(h));
            break;
        }
    return 1;
}
}
