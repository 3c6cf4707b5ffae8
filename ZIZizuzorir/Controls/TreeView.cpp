/*
 * Keeps a tree in a flat pre-order list in which a record stores no more of the structure than its
 * parent's index; depth and subtree size are worked out from those indices on demand. Inserting,
 * removing and moving therefore have to renumber parents along with the records. An expander click
 * ends in OnItemCheckStored, which recomputes the hidden flags below the item, binds the rows
 * again and updates the extent. Binding a row sets its check box too, so mBindingItem keeps such
 * changes from being handled as clicks.
 */
#include "ZIZizuzorir/Controls/TreeView.h"

#include "ZIZizuzorir/Controls/Button.h"

#include <numeric>

namespace VX
{
HRESULT LTreeViewItem::SetIndentLevel(uint32_t depth)
{
    RCPtr<LButton> checkBox = GetCheckBox();
    LayoutPosition position;
    LayoutSize size;
    if (!checkBox || GetPlacement(0, position, size) < 0)
        return E_FAIL;
    // The rest of the placement is kept as read. With a check box 16 wide, depth 2 gives an offset
    // of 32 and depth 0 puts the row back at 0.
    position.absOffset = depth * checkBox->GetRect().width;
    return SetPlacement(0, position, size);
}

void LTreeView::OnIdle()
{
    DisableIdleNotification();
}

HRESULT LTreeView::GetVisibleRow(int32_t index, int32_t& row)
{
    // While this is set, OnItemCheckClicked returns 1 without reaching the checked list box, so a
    // check box value set by the binding is not stored as the user's choice.
    mBindingItem = true;
    HRESULT result = LCheckedListBox::GetVisibleRow(index, row);
    if (result >= 0 && row >= 0)
        if (RCPtr<LTreeViewItem> control = GetTreeItemControl(row))
        {
            if (RCPtr<LButton> checkBox = control->GetCheckBox())
                checkBox->SetEnabled(GetDescendantCount(index) != 0);
            control->SetIndentLevel(GetItemDepth(index));
        }
    mBindingItem = false;
    return result;
}

HRESULT LTreeView::SwapItems(int32_t a, int32_t b)
{
    TreeItemData* first = GetTreeItemRecord(a);
    TreeItemData* second = GetTreeItemRecord(b);
    if (!first || !second)
        return E_INVALIDARG;
    std::swap(*first, *second);
    return S_OK;
}

HRESULT LTreeView::InsertItemRecord(int32_t index)
{
    // An index equal to the count appends. Otherwise parents at or after the index move up by one
    // before the record goes in: inserting at 2 turns parent 2 into 3 and leaves parent 1.
    if (index < 0 || index > GetItemCount())
        return E_INVALIDARG;
    // Parents come before their children: an item added at the end moves no parent.
    if (index < GetItemCount())
        for (TreeItemData& record : mTreeItems)
            if (record.parent >= index)
                ++record.parent;
    mTreeItems.insert(mTreeItems.begin() + index, TreeItemData());
    return S_OK;
}

HRESULT LTreeView::RemoveItemRecord(int32_t index)
{
    if (!GetTreeItemRecord(index))
        return E_INVALIDARG;
    // Done before the erase, while the index still names this item and not the one after it.
    StoreChecked(index, false);
    mTreeItems.erase(mTreeItems.begin() + index);
    // Runs from the end so that a recursive removal renumbers items this loop has already
    // adjusted. Take A, B under A, C under B, then D, and remove A: C's parent goes from 1 to 0,
    // then B, now at 0 with parent 0, is removed by recursion, which finds C at 0 with parent 0
    // and removes it as well. D is left.
    for (int32_t i = GetItemCount(); i-- > index;)
    {
        if (i >= GetItemCount())
            continue; // removed with a sibling's subtree
        int32_t& parent = mTreeItems[size_t(i)].parent;
        if (parent == index)
            RemoveItemRecord(i);
        else if (parent > index)
            --parent;
    }
    return S_OK;
}

int32_t LTreeView::MoveItemToParent(int32_t index, int32_t parentIndex)
{
    const int32_t count = GetItemCount();
    // Every negative parent becomes -1, the value top-level records hold, so the test for an
    // unchanged parent works for the top level too.
    const int32_t target = parentIndex < 0 ? -1 : parentIndex;
    if (index <= 0 || index >= count || target >= count || target == index || GetParentIndex(index) == target ||
        (target >= 0 && IsAncestorOf(index, target)))
        return index;
    // The new order: the other items, the moved subtree after the new parent's last descendant
    // (at the end for the top level).
    const int32_t subtree = GetDescendantCount(index) + 1;
    std::vector<int32_t> others;
    for (int32_t i = 0; i < count; ++i)
        if (i < index || i >= index + subtree)
            others.push_back(i);
    size_t insertAt = others.size();
    if (target >= 0)
    {
        // The target is found, because the checks above rule out the item itself and its
        // descendants. The loop then passes the target's present descendants, which makes the
        // moved item its last child.
        insertAt = size_t(std::find(others.begin(), others.end(), target) - others.begin()) + 1;
        while (insertAt < others.size() && IsAncestorOf(target, others[insertAt]))
            ++insertAt;
    }
    std::vector<int32_t> order(others.begin(), others.begin() + std::ptrdiff_t(insertAt));
    for (int32_t i = index; i < index + subtree; ++i)
        order.push_back(i);
    order.insert(order.end(), others.begin() + std::ptrdiff_t(insertAt), others.end());
    // The inverse of order, from old index to new. For A, B under A, C, D under C, moving B (1)
    // below C (2) gives order 0, 2, 3, 1 and newIndex 0, 3, 1, 2; B and D both end with parent 1,
    // and the result is 3.
    std::vector<int32_t> newIndex(static_cast<size_t>(count));
    for (size_t position = 0; position < order.size(); ++position)
        newIndex[size_t(order[position])] = int32_t(position);

    // Built as a copy because parents are translated from old indices, so the old list must stay
    // whole until the swap.
    std::vector<TreeItemData> moved;
    for (int32_t old : order)
    {
        TreeItemData record = mTreeItems[size_t(old)];
        if (old == index)
            record.parent = target < 0 ? -1 : newIndex[size_t(target)];
        else if (record.parent >= 0)
            record.parent = newIndex[size_t(record.parent)];
        moved.push_back(record);
    }
    mTreeItems.swap(moved);

    const int32_t movedTo = newIndex[size_t(index)];
    // The rows show the new order before an expander is set.
    const int32_t rebindFrom = std::max(0, std::min(index, movedTo) - 1);
    // Starts one item before the first changed place: that item may have gained its first
    // descendant or lost its last, which decides whether its expander is enabled.
    RebindRows(rebindFrom);
    if (target < 0)
    {
        // UpdateDescendantVisibility leaves the item itself alone, and at the top level no
        // ancestor can hide it.
        SetItemHidden(movedTo, false);
        UpdateDescendantVisibility(movedTo);
    }
    else
    {
        const int32_t parent = newIndex[size_t(target)];
        if (GetDescendantCount(parent) > 0)
            ExpandItem(parent);
        UpdateDescendantVisibility(parent);
    }
    // Bound a second time because the hidden flags have changed since the first.
    RebindRows(rebindFrom);
    UpdateClientExtent();
    return movedTo;
}

int32_t LTreeView::GetParentIndex(int32_t index)
{
    const TreeItemData* record = GetTreeItemRecord(index);
    return record ? record->parent : -1;
}

uint32_t LTreeView::GetItemDepth(int32_t index)
{
    uint32_t depth = 0;
    // A parent index that does not lead up (a record swapped out of order) ends the walk.
    for (int32_t parent = GetParentIndex(index); parent >= 0 && depth < uint32_t(GetItemCount());
         parent = GetParentIndex(parent))
        ++depth;
    return depth;
}

// In pre-order the descendants are the unbroken run of deeper items after the index. With depths
// 0, 1, 2, 1, 0, item 0 has 3 and item 1 has 1.
int32_t LTreeView::GetDescendantCount(int32_t index)
{
    if (!GetTreeItemRecord(index))
        return 0;
    const uint32_t depth = GetItemDepth(index);
    int32_t end = index + 1;
    while (end < GetItemCount() && GetItemDepth(end) > depth)
        ++end;
    return end - index - 1;
}

// The pointer leads into mTreeItems, so do not keep it across an insertion, removal or move.
LTreeView::TreeItemData* LTreeView::GetTreeItemRecord(int32_t index)
{
    if (index < 0 || index >= GetItemCount())
        return nullptr;
    return &mTreeItems[size_t(index)];
}

void LTreeView::UpdateDescendantVisibility(int32_t index)
{
    for (int32_t i = index + 1; i < GetItemCount() && IsAncestorOf(index, i); ++i)
    {
        bool collapsed = false;
        // The walk goes on above index up to the top level, so expanding an item inside a
        // collapsed branch leaves its descendants hidden.
        for (int32_t parent = GetParentIndex(i); parent >= 0 && !collapsed; parent = GetParentIndex(parent))
            collapsed = !IsItemChecked(parent);
        SetItemHidden(i, collapsed);
    }
}

bool LTreeView::IsAncestorOf(int32_t ancestor, int32_t index)
{
    if (!GetTreeItemRecord(ancestor) || !GetTreeItemRecord(index))
        return false;
    // Limits the walk to the item count, so parents that form a loop cannot keep it running.
    int32_t steps = GetItemCount();
    for (int32_t parent = GetParentIndex(index); parent >= 0 && steps-- > 0; parent = GetParentIndex(parent))
        if (parent == ancestor)
            return true;
    return false;
}

void LTreeView::ExpandItem(int32_t index)
{
    // An item without a row has no check box to set, so its check is stored directly and its
    // descendants are updated here.
    if (ItemToRow(index) < 0)
    {
        SetItemChecked(index, true);
        UpdateDescendantVisibility(index);
        return;
    }
    if (RCPtr<LTreeViewItem> row = GetTreeItemControl(ItemToRow(index)))
        if (RCPtr<LButton> checkBox = row->GetCheckBox())
            checkBox->SetValue(1.0);
}

RCPtr<LTreeViewItem> LTreeView::GetTreeItemControl(int32_t row) const
{
    return RCPtr<LTreeViewItem>(dynamic_cast<LTreeViewItem*>(GetItemControl(row).Get()));
}

int32_t LTreeView::OnItemCheckClicked(int32_t index, double value, bool toggle)
{
    if (mBindingItem)
        return 1;
    return LCheckedListBox::OnItemCheckClicked(index, value, toggle);
}

void LTreeView::OnItemCheckStored(int32_t index)
{
    // The hidden flags come first, since the rows and the extent depend on which items are shown.
    UpdateDescendantVisibility(index);
    RebindRows(index);
    UpdateClientExtent();
}
}
