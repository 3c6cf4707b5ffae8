#pragma once
// VX::LTreeView ("Framework.TreeView"): a checked list box that shows a tree. The items live in
// one list in pre-order (each followed by all its descendants), each record holding its
// parent's index (-1 at the top level). An item's check box is its expander: checked is
// expanded, and an item below a collapsed one is hidden. The rows (VX::LTreeViewItem,
// "Framework.TreeViewItem") are moved right by one check-box width per level; the expander of
// an item without descendants is disabled.
//
// It sends "NID_ITEM_CHECK_CHANGE" when the user expanded or collapsed an item (1 or 0), as the
// checked list box does.
#include "ZIZizuzorir/Controls/CheckedListBox.h"

namespace VX
{
class LTreeViewItem : public LCheckedListBoxItem
{
public:
    using LCheckedListBoxItem::LCheckedListBoxItem;

    // The row's x offset becomes the depth times its check box's width: SetPlacement's result.
    HRESULT SetIndentLevel(uint32_t depth);
};

class LTreeView : public LCheckedListBox
{
public:
    // The record of one item: the checked list's, with the parent's index.
    struct TreeItemData : LCheckedListBox::ItemData
    {
        int32_t parent = -1;
    };

    using LCheckedListBox::LCheckedListBox;

    // Releases one idle request.
    void OnIdle() override;
    int32_t GetItemCount() const override { return int32_t(mTreeItems.size()); }
    // E_NOTIMPL: a tree keeps its order.
    bool SortItems() override { return false; }
    // The checked list's, then the expander enabled only for an item with descendants and the
    // row indented by the item's depth.
    HRESULT GetVisibleRow(int32_t index, int32_t& row) override;
    // Every field, the parent's index included; other items' parents are not changed.
    HRESULT SwapItems(int32_t a, int32_t b) override;
    // A new collapsed top-level item; the later items keep their parents.
    HRESULT InsertItemRecord(int32_t index) override;
    // The item with its descendants; the others keep their parents. E_INVALIDARG out of range.
    HRESULT RemoveItemRecord(int32_t index) override;
    ItemData* GetCheckedItemRecord(int32_t index) override { return GetTreeItemRecord(index); }

    // Moves the item with its descendants to be the last child of the parent (-1: the top level)
    // and expands the parent: the item's new index. The index unchanged for the first item, an
    // index out of range, a parent that is the item or one of its descendants, or the parent it
    // has already.
    virtual int32_t MoveItemToParent(int32_t index, int32_t parentIndex);
    // -1 out of range.
    virtual int32_t GetParentIndex(int32_t index);
    // The number of ancestors; 0 out of range.
    virtual uint32_t GetItemDepth(int32_t index);
    // The number of items right after it that are deeper; 0 out of range.
    int32_t GetDescendantCount(int32_t index) override;
    // Null out of range.
    virtual TreeItemData* GetTreeItemRecord(int32_t index);
    // Hides the descendants below a collapsed ancestor and shows the others.
    virtual void UpdateDescendantVisibility(int32_t index);

    // False when either index is out of range.
    bool IsAncestorOf(int32_t ancestor, int32_t index);
    // Expands the item: a shown one as if the user checked its expander.
    void ExpandItem(int32_t index);
    // Null out of range or for a row of another class.
    RCPtr<LTreeViewItem> GetTreeItemControl(int32_t row) const;

protected:
    // Ignored while a row is being bound.
    int32_t OnItemCheckClicked(int32_t index, double value, bool toggle) override;
    // The item's descendants shown or hidden and the rows bound again.
    void OnItemCheckStored(int32_t index) override;

private:
    std::vector<TreeItemData> mTreeItems;
    bool mBindingItem = false;
};
}
