#pragma once
// VX::LCheckedListBox ("Framework.CheckedListBox", "Framework.ListBoxWithIcons"): a list box
// whose items carry a check state and an optional icon, both shown by the "checkBox" button of
// each row (VX::LCheckedListBoxItem). A skin makes it a list with icons by giving it a fourth
// look whose non-client parts are the icons: item i then shows icon i modulo their number, and
// the check boxes only display it.
//
// Notifications it sends, synchronously: "NID_ITEM_CHECK_CHANGE" when the user toggled an
// item's check box, and, with toggling off, "NID_ITEM_CHECKBOX_CLICKED" when the user clicked
// one (LIndexedDataWithValueParam: the item and the check box's value). Checking by program
// (SetItemChecked) is silent.
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Controls/CheckedListBoxItem.h"
#include "ZIZizuzorir/Controls/ListBox.h"
#include "ZIZizuzorir/Utilities/Graphics/Bitmap.h"

#include <vector>

namespace VX
{
// A notification payload naming one item.
class LIndexedDataParam : public virtual LRefCountedObject
{
public:
    LIndexedDataParam(const RCPtr<LRefCountedObject>& data, int32_t index) : data(data), index(index) {}
    // "LIndexedDataParam: Index = %d, Data = " and the data's text.
    StringW ToString() const override;

    RCPtr<LRefCountedObject> data;
    int32_t index;
};

// The same with the value of the item's check box: 1 checked, 0 not.
class LIndexedDataWithValueParam : public LIndexedDataParam
{
public:
    LIndexedDataWithValueParam(const RCPtr<LRefCountedObject>& data, int32_t index, double value)
        : LIndexedDataParam(data, index), value(value)
    {
    }
    // The base's text, " Value = " and the value.
    StringW ToString() const override;

    double value;
};

class LCheckedListBox : public LHandlingControl<LCheckedListBox, LListBox>
{
public:
    // The record of one item: the list's, with the check state and the item's own icon.
    struct ItemData : ListItemData
    {
        bool checked = false;
        RCPtr<LBitmap> icon;
    };

    using LHandlingControl::LHandlingControl;

    // The list box's, then the icon list of a plain checked list. The list box's result.
    HRESULT Initialize() override;
    int32_t GetItemCount() const override { return int32_t(mCheckedItems.size()); }
    // The list box's, then the checked items counted again.
    int32_t SetItemCount(int32_t count) override;
    // The list box's, then the new row's check box set up and heard.
    HRESULT CreateItemControl() override;
    // The list box's, then the row's check box bound to the item (or hidden past the last).
    HRESULT GetVisibleRow(int32_t index, int32_t& row) override;
    HRESULT SwapItems(int32_t a, int32_t b) override;
    LListBox::ItemData* GetItemRecord(int32_t index) override { return GetCheckedItemRecord(index); }
    HRESULT InsertItemRecord(int32_t index) override;
    // A checked record removed lowers the checked count.
    HRESULT RemoveItemRecord(int32_t index) override;

    // Whether the check boxes toggle on a click (the list then hears their value changes) or
    // only report the click.
    virtual void SetCheckBoxToggle(bool toggle);
    virtual void CountCheckedItems();
    // Null out of range.
    virtual ItemData* GetCheckedItemRecord(int32_t index);

    // False out of range.
    bool IsItemChecked(int32_t index);
    // Silent; nothing out of range or for an unchanged state.
    void SetItemChecked(int32_t index, bool checked);
    int32_t GetCheckedCount() const { return mCheckedCount; }
    // The icon list's entry for the item when there is an icon list, else the item's own; null
    // out of range.
    RCPtr<LBitmap> GetItemIcon(int32_t index);
    // Stored only while the list has rows. 0; E_FAIL out of range.
    HRESULT SetItemIcon(int32_t index, const RCPtr<LBitmap>& icon);
    // The first row's check box size, rounded: 0; 16 by 16 and E_FAIL without a row or check
    // box.
    HRESULT GetCheckBoxSize(int32_t& width, int32_t& height) const;
    void SetCheckBoxesClickThrough(bool clickThrough);
    // Null out of range or for a row of another class.
    RCPtr<LCheckedListBoxItem> GetCheckedItemControl(int32_t row) const;
    bool IsCheckBoxToggle() const { return mCheckBoxToggle; }
    uint32_t GetIconCount() const { return uint32_t(mItemIcons.size()); }

protected:
    // The user toggled (`toggle`) or clicked the check box of the item, now of that value: the
    // item's state follows, it is selected alone and the notification goes out. 1.
    virtual int32_t OnItemCheckClicked(int32_t index, double value, bool toggle);
    // The item's state was just taken from its check box, before the item is selected.
    virtual void OnItemCheckStored(int32_t index) {}
    // The handler of the check boxes' value changes (`extra` 1) or clicks (0).
    int32_t OnCheckBoxChange(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                             int32_t extra);
    // The check box's value, without the list hearing it as the user's.
    void SetCheckBoxQuietly(const RCPtr<LButton>& checkBox, bool checked);
    // Sets the checked flag, the count following: false when it had that value.
    bool StoreChecked(int32_t index, bool checked);

    bool mCheckBoxClickThrough = false;
    bool mCheckBoxToggle = true;
    int32_t mCheckedCount = 0;

private:
    std::vector<ItemData> mCheckedItems;
    std::vector<RCPtr<LBitmap>> mItemIcons;
};
}
