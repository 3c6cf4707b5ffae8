#pragma once
// VX::LCheckedComboBox ("Framework.CheckedComboBox", "Framework.ComboBoxWithIcons"): a combo box
// whose list is a checked list box. Its own button "checkBox" mirrors the chosen item's check
// state and icon when the choice is set; while any item of the list is checked it shows the
// second block of seven looks (7 to 13) in place of the first. It passes the list's
// "NID_ITEM_CHECK_CHANGE" on with the list's payload.
//
// A skin whose "listBox" is no checked list box leaves the control without a list: it then
// shows the first block of looks and its list operations do nothing.
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Controls/ComboBox.h"

namespace VX
{
class LButton;
class LCheckedListBox;

class LCheckedComboBox : public LHandlingControl<LCheckedComboBox, LComboBox>
{
public:
    using LHandlingControl::LHandlingControl;

    // E_FAIL without a checked list box.
    HRESULT Initialize() override;
    // The chosen item's icon on the check box, then the combo box's.
    void PostInitialize() override;
    // The combo box's, then the look.
    int32_t SetItemCount(int32_t count) override;
    // The check box shows the item's state and icon (no icon for none), then the combo box's.
    int32_t SetSelectedIndex(int32_t index) override;
    void UpdateLook() override;

    // Null without one.
    RCPtr<LButton> GetCheckBox() const;
    // The list's check box size; 16 by 16 and E_FAIL without a checked list.
    HRESULT GetCheckBoxSize(int32_t& width, int32_t& height) const;
    const RCPtr<LCheckedListBox>& GetCheckedListBox() const { return mCheckedListBox; }
    // The list's SetItemIcon; E_FAIL without a checked list.
    HRESULT SetItemIcon(int32_t index, const RCPtr<LBitmap>& icon);

private:
    int32_t OnListCheckChange(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                              int32_t extra);
    // The icon (null removes it) on every look of the check box.
    void ShowIcon(const RCPtr<LBitmap>& icon);

    RCPtr<LCheckedListBox> mCheckedListBox;
    bool mCheckBoxClickThrough = false;
};
}
