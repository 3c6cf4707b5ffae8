#pragma once
// VX::LCheckedListBoxItem ("Framework.CheckedListBoxItem", "Framework.ListBoxItemWithIcons"):
// the row of a checked list box. Its button "checkBox" shows the item's check state (value 1 or
// 0) and its icon (the client part of every look of the button); while the pointer is over the
// button the row shows its hover look. A row without that button is a plain list row.
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Controls/ListBoxItem.h"

namespace VX
{
class LBitmap;
class LButton;

class LCheckedListBoxItem : public LHandlingControl<LCheckedListBoxItem, LListBoxItem>
{
public:
    using LHandlingControl::LHandlingControl;

    // The check box's hover lights the row; the check box never takes the focus and shows the
    // row's tool tip. The base's result.
    HRESULT Initialize() override;
    // An empty record (a row past the last item) hides the check box and its icon.
    HRESULT SetItemData(const ListItemData& record, bool relayout) override;

    // Shows the row's look of that index alone; the flag is not used.
    virtual bool SetLookIndexChecked(int32_t lookIndex, int32_t flag);

    // Null without a "checkBox" button.
    RCPtr<LButton> GetCheckBox() const;
    void SetCheckBoxValue(bool checked);
    void SetCheckBoxVisible(bool visible);
    // The bitmap (null removes it) as the client part of every look of the check box. 0.
    HRESULT SetCheckBoxBitmap(const RCPtr<LBitmap>& bitmap);
    // The check box's look, once the row is created: its result; 1 before.
    HRESULT SetCheckBoxLookIndex(int32_t lookIndex, int32_t flag);

private:
    int32_t OnCheckBoxHoverChange(const RCPtr<LNotificationDistributor>& sender,
                                  const RCPtr<LNotification>& notification, int32_t extra);
};
}
