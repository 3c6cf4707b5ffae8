#pragma once
// VX::LListBox ("Framework.ListBox" and its variants): a scroll view showing an ordered list of
// items, one per row. Items are data objects (most often string wrappers); rows are list box
// items cloned from the skin's child "templateItem". The list is virtual: it makes only as many
// row controls as fill its visible client area, and scrolling rebinds those rows to other
// items. Vertical scrolling moves in whole rows.
//
// One item is selected at a time by clicks and keys ("NID_SELECTION_CHANGE"); Return activates
// the current item ("NID_ITEM_ACTIVATED"). In drop-down mode (the list of a combo box) the list
// behaves as a menu: the item under the pointer is selected as it moves, a release over an item
// activates it and hides the list, and no selection change is reported.
//
// Every operation reaches the records through the virtual record operations, which derived
// lists with larger records override.
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Controls/ListBoxItem.h"
#include "ZIZizuzorir/Controls/ScrollView.h"

#include <vector>

namespace VX
{
// The payload of "NID_ITEM_HOVER_CONDITION_CHANGE" and "NID_ITEM_LEFT_DRAG_CONDITION_CHANGE":
// the row's condition change, with the item it shows.
class LItemConditionsParam : public LConditionsParam
{
public:
    LItemConditionsParam(const LConditionsParam& row, int32_t itemIndex, int32_t lookIndex, bool pointerOverRow)
        : LConditionsParam(row.previous, row.current, row.point), itemIndex(itemIndex), lookIndex(lookIndex),
          pointerOverRow(pointerOverRow)
    {
    }

    int32_t itemIndex;
    int32_t lookIndex;
    bool pointerOverRow;
};

class LListBox : public LHandlingControl<LListBox, LScrollView>
{
public:
    using ItemData = ListItemData;
    using ItemRecord = ListItemData;

    LListBox(const RCPtr<LControl>& parent, const StringW& name);
    ~LListBox() override;

    void CheckClientRectChanged() override;
    // The top row follows the vertical offset.
    int32_t UpdateClipRegion() override;
    void UpdateDirtyRegion(const RCPtr<LControl>& child) override;
    // Look 1 disabled, 2 focused, else 0.
    void UpdateConditions(const RCPtr<LConditionsParam>& record) override;
    void OnChildRemoved(const RCPtr<LControl>& child, int32_t position) override;
    HRESULT ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor) override;
    void OnLeftMouseUp(const RCPtr<LMouseButtonParam>& param) override;
    void OnMouseMove(const RCPtr<LPointWithModifiersParam>& param) override;
    int32_t OnKeyDown(const RCPtr<LKeyParam>& key) override;
    HRESULT Initialize() override;
    HRESULT ApplyChildDescriptor(const RCPtr<LControl>& child, const RCPtr<LControlDescriptor>& descriptor) override;
    void OnScrollBarShown(int32_t axis) override;

    virtual int32_t GetItemCount() const;
    // The count, or minus the count held when it could not be reached.
    virtual int32_t SetItemCount(int32_t count);
    virtual HRESULT SetItemTexts(const IIterable<StringW>& strings);
    virtual HRESULT SetItems(const RCPtr<LTaggableArray>& items);
    virtual bool AreItemsEditable() const { return mEditableItems; }
    // The new count; E_INVALIDARG out of range.
    virtual int32_t RemoveItemAt(int32_t index);
    virtual HRESULT RemoveAllItems();
    virtual bool SortItems();
    // Measures the row design (text margin and row height) from the control.
    virtual HRESULT SetItemTemplate(const RCPtr<LControl>& control);
    virtual void OnSelectionChanged() {}
    virtual bool CanCloseOnSelect() { return true; }
    // The item the row shows; -1 when the control is not one of the rows.
    virtual int32_t FindItemIndex(const LControl* row) const;
    virtual HRESULT SetItemHidden(int32_t index, bool hidden);
    virtual HRESULT CreateItemControl();
    // Binds the item to its row when it has one (`row` then its row, else -1): 0; 1 without a row.
    virtual HRESULT GetVisibleRow(int32_t index, int32_t& row);
    virtual int32_t ItemToRow(int32_t index) const;
    virtual int32_t GetItemWidth(int32_t index);
    virtual int32_t GetContentHeight() const;
    // The number of items right after the item that belong to it and go with it when it is
    // removed: none in a flat list, a tree item's descendants.
    virtual int32_t GetDescendantCount(int32_t) { return 0; }
    virtual bool IsItemSelectable(int32_t index) const { return true; }
    virtual HRESULT SwapItems(int32_t a, int32_t b);
    virtual HRESULT SortItemRange(int32_t first, int32_t count);
    // Selects items first .. first + count - 1 and no others: 0; 1 for no items; E_INVALIDARG
    // for a range past the items.
    virtual HRESULT SelectItems(int32_t first, int32_t count);
    // Selects every item: false when the selection failed.
    virtual bool SelectAll();
    // Null out of range.
    virtual ItemData* GetItemRecord(int32_t index);
    virtual HRESULT InsertItemRecord(int32_t index);
    virtual HRESULT RemoveItemRecord(int32_t index);

    // Item operations.

    // The index; E_INVALIDARG past the count.
    int32_t InsertItem(int32_t index, const RCPtr<LTaggableObject>& data);
    HRESULT SetItem(int32_t index, const RCPtr<LTaggableObject>& data);
    // A shared null out of range.
    const RCPtr<LTaggableObject>& GetItem(int32_t index);
    static RCPtr<LTaggableObject> CreateTextItem(const StringW& text);
    StringW GetItemText(int32_t index);
    // The highest index of an item of that text; -1 when none.
    int32_t FindString(const StringW& text, bool caseSensitive);
    RCPtr<LListBoxItem> GetItemControl(int32_t row) const;
    int32_t GetRowCount() const { return int32_t(mRowControls.size()); }
    int32_t GetRowItemIndex(const RCPtr<LListBoxItem>& row) const;
    RectT<double> GetItemRect(int32_t index);
    bool GetItemAltLook(int32_t index);
    int32_t SetItemAltLook(int32_t index, bool altLook);
    int32_t SetItemSeparator(int32_t index, bool separator);
    HRESULT SetItemRecord(int32_t index, const ItemData& record);
    int32_t SetItemChildHover(int32_t index, bool hover);
    int32_t SetItemLookIndex(int32_t index, int32_t look);
    HRESULT RefreshItem(int32_t index);
    HRESULT EnsureVisible(int32_t index);
    HRESULT SetDropDownMode(bool dropDown);
    bool IsDropDownMode() const { return mDropDownMode; }
    void SnapHeightToRows();
    int32_t GetFullyVisibleRowCount() const;
    // Items from the table's "ITEM." entries. E_INVALIDARG without a table.
    HRESULT LoadItemsFromStrings(const RCPtr<LStringTable>& table);
    // Binds the rows again from the item on (the rows after the last item are emptied): after
    // items were shown again.
    HRESULT RebindRows(int32_t from);
    int32_t GetTopIndex() const { return mTopIndex; }
    int32_t GetRowHeight() const { return mRowHeight; }
    int32_t GetWidestItemWidth() const { return mWidestItemWidth; }

    // Selection.

    // The anchor; E_INVALIDARG for an anchor out of range.
    int32_t SetSelection(int32_t anchor, int32_t end, bool replace);
    HRESULT Deselect(int32_t index);
    void ClearSelection();
    HRESULT SetItemSelection(int32_t index, double value);
    double GetItemSelection(int32_t index);
    bool IsItemSelected(int32_t index);
    const Array<uint32_t>& GetSelectedIndices();
    int32_t GetSelectedCount() const { return mSelectedCount; }
    // The item selected; -1 when none matched.
    int32_t SelectString(const StringW& text, int32_t after, bool caseSensitive);
    int32_t GetItemIndexAtPoint(int32_t x, int32_t y);
    HRESULT ActivateItem(int32_t index);
    void SignalSelectionChange();
    int32_t GetCaretIndex() const { return mCaretIndex; }
    int32_t GetAnchorIndex() const { return mAnchorIndex; }

protected:
    // The row controls' handlers.
    int32_t OnRowMouseDown(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                           int32_t extra);
    int32_t OnRowMouseUp(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                         int32_t extra);
    int32_t OnRowHoverChange(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                             int32_t extra);
    int32_t OnRowLeftDragChange(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                                int32_t extra);
    int32_t OnRowItemEdited(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                            int32_t extra);

    // Registers the row notifications and hands the list's row settings to the row.
    void AdoptRow(const RCPtr<LListBoxItem>& row);
    void FillRows();
    HRESULT UpdateClientExtent();
    HRESULT SetWidestItemWidth(int32_t width);
    HRESULT UpdateWidestItemWidth();
    void SetClientWidth(double width);
    HRESULT ResizeToContent(int32_t height);
    // The row control of the row; null when none.
    RCPtr<LListBoxItem> RowControl(int32_t row) const;
    // Sets the record's flag and binds the item's row: 1; 0 out of range.
    int32_t SetItemFlag(int32_t index, bool ItemData::*flag, bool value);
    // The first item shown at the vertical offset (the last shown item past the end); -1 when
    // no item is shown.
    int32_t TopAtScrollOffset();
    // Rebinds the rows from the new top item.
    void MoveTopTo(int32_t top);
    // The number of shown items before the index.
    int32_t ShownItemsBefore(int32_t index);
    // The list's height less its current look's client height.
    double NonClientHeight() const;
    // The press on a row handed to the row that shows the item now, the pointer following it.
    void HandPressToRow(int32_t item, const RCPtr<LListBoxItem>& pressed, const RCPtr<LMouseButtonParam>& press);
    // Sends the item-condition notification of the row.
    void DistributeItemConditions(const RCPtr<LListBoxItem>& row, const RCPtr<LConditionsParam>& record,
                                  const WCHAR* name);

    int32_t mTextMargin = 0;
    int32_t mWidestItemWidth = 0;
    RCPtr<LControlDescriptor> mTemplateDescriptor;
    std::vector<ItemData> mItems;
    std::vector<uint32_t> mRowControls;
    int32_t mAnchorIndex = -1;
    int32_t mCaretIndex = -1;
    bool mDropDownMode = false;
    int32_t mRowHeight = 14;
    Array<uint32_t> mSelectedIndices;
    int32_t mSelectedCount = 0;
    // Hidden items, kept so that a list without any finds its rows and extent without counting.
    int32_t mHiddenCount = 0;
    int32_t mItemDragThreshold = 1;
    int32_t mTopIndex = 0;
    bool mFillingRows = false;
    bool mApplyingListDescriptor = false;
    bool mLaidOut = false;
    bool mBulkUpdate = false;
    bool mEditableItems = false;
    bool mDeferItemLayout = false;
};
}
