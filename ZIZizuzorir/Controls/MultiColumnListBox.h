#pragma once
// VX::LMultiColumnListBox ("Framework.listbox2ColumnSortable"): a table shown as one list box
// per column ("listboxNoScroll1", "listboxNoScroll2", ...) side by side in a panel, each with an
// optional header button above it ("buttonColumnHeader1", ...). Row r of the table is item r of
// every column. The control keeps the columns in step: one vertical position (the panel's bar
// scrolls them; columns and headers are docked vertically), one selection and one hovered row
// across them, and one order: a header click sorts every column by the texts of its own, ignoring
// case, ascending and descending in turn. The sort is not stable: rows of equal texts may change
// their order.
//
// It passes the columns' "NID_ITEM_ACTIVATED", "NID_ITEM_DOUBLE_CLICKED", "NID_ITEM_EDITED" and
// "NID_ITEM_RIGHT_CLICK" on with the pair {column, row} (row -1 when the column's notification
// names none), and sends "NID_SELECTION_CHANGE" (no payload) when a column's selection changed.
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Controls/Panel.h"
#include "ZIZizuzorir/ObjectBase/CountedPair.h"
#include "ZIZizuzorir/ObjectBase/StringableArray.h"

#include <vector>

namespace VX
{
class LButton;
class LListBox;

class LMultiColumnListBox : public LHandlingControl<LMultiColumnListBox, LPanel>
{
public:
    using LHandlingControl::LHandlingControl;

    // The text of an item notification's {column, row} pair: the column's decimal text.
    static StringW SIndexToString(const int& index);

    // Every column follows the panel's vertical offset.
    int32_t UpdateClipRegion() override;
    // The last column's changes update the client extent; nothing else.
    void UpdateDirtyRegion(const RCPtr<LControl>& child) override;
    // The first column's place, this control's client width less the vertical bar, the first
    // column's client height; empty without columns.
    RectT<double> GetClientRect() const override;
    // Collects the columns and headers. The panel's result, or with headers 1 when there is one
    // per column and 0 when not.
    HRESULT Initialize() override;
    void PostInitialize() override;

    // Rows and cells. Out of range: E_INVALIDARG, -1, a null item or an empty text; nothing
    // changes then.
    int32_t GetRowCount() const;
    const RCPtr<LTaggableObject>& GetItem(int32_t column, int32_t row) const;
    StringW GetItemText(int32_t column, int32_t row) const;
    int32_t FindString(const StringW& text, int32_t column, bool caseSensitive) const;
    // One item per column; the row may be the row count (appended).
    HRESULT InsertRow(int32_t row, const RCPtr<LTaggableArray>& items);
    HRESULT SetRow(int32_t row, const RCPtr<LTaggableArray>& items);
    // The new row count.
    int32_t RemoveRow(int32_t row);
    bool RemoveAllRows();
    int32_t SetRowCount(int32_t count);
    int32_t SetRowAltLook(int32_t row, bool altLook);

    // Selection.
    int32_t GetSelectedRow() const;
    Array<uint32_t> GetSelectedRows() const;
    int32_t SetSelection(int32_t anchor, int32_t end, bool replace);

    // Headers and sorting.
    HRESULT SetColumnHeaderText(int32_t column, const StringW& text);
    // Sorts every row by the column's texts in the column's next direction, then flips it.
    // Nothing for a column out of range.
    void PerformSort(int32_t column);
    // The column sorted in that direction. E_INVALIDARG for a column out of range.
    HRESULT SortByColumn(int32_t column, bool ascending);
    int32_t GetSortColumn() const { return mSortColumn; }
    // The direction the column's next sort uses; false out of range.
    bool GetSortAscending(int32_t column) const;

    int32_t GetColumnCount() const { return int32_t(mColumns.size()); }
    RCPtr<LListBox> GetColumn(int32_t column) const;

private:
    // Content width to the last column's far edge, height the first column's content: 0 when
    // it changed (and was distributed), 1 when not.
    int32_t UpdateClientExtent();
    int32_t ColumnIndexOf(const LNotificationDistributor* sender) const;
    // Registers (or withdraws) the selection handler of every column.
    void HearSelections(bool hear);

    int32_t OnColumnSelectionChange(const RCPtr<LNotificationDistributor>& sender,
                                    const RCPtr<LNotification>& notification, int32_t extra);
    int32_t OnColumnHoverChange(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                                int32_t extra);
    int32_t OnColumnItemNotification(const RCPtr<LNotificationDistributor>& sender,
                                     const RCPtr<LNotification>& notification, int32_t extra);
    int32_t OnFirstColumnScroll(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                                int32_t extra);
    int32_t OnFirstColumnExtentChange(const RCPtr<LNotificationDistributor>& sender,
                                      const RCPtr<LNotification>& notification, int32_t extra);
    int32_t OnHeaderClick(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                          int32_t extra);

    std::vector<RCPtr<LListBox>> mColumns;
    std::vector<RCPtr<LButton>> mColumnHeaders;
    std::vector<bool> mSortAscending;
    int32_t mSortColumn = -1;
};

// The {column, row} payload of the table's item notifications; -1 where unknown.
using LColumnRowPair = LPair<int, int, &LMultiColumnListBox::SIndexToString, LTaggableObject>;
}
