#pragma once
// VX::LComboMenu ("Framework.ComboMenu"): a menu title that drops down its child "popupMenu", a
// popup menu that never closes itself: the title shows and hides it. The menu opens where the
// skin places it, moved left when it would pass the root control's right edge, never past its
// left edge. A press on the title goes on in the menu, so that pressing, dragging onto an item
// and releasing activates it. While one title of a row is open, the pointer entering another
// title of the same row opens that one instead.
//
// Looks: 0 closed, 1 closed with the pointer over it, 2 open, 3 disabled.
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Controls/DropDownControl.h"

namespace VX
{
class LPopupMenu;

class LComboMenu : public LHandlingControl<LComboMenu, LDropDownControl>
{
public:
    using LHandlingControl::LHandlingControl;
    ~LComboMenu() override;

    // The look of the state; the pointer entering the title switches the row's open menu here.
    void UpdateConditions(const RCPtr<LConditionsParam>& record) override;
    // E_FAIL when the drop-down control fails or there is no "popupMenu".
    HRESULT Initialize() override;
    bool IsDropDownOpen() const override;
    // E_FAIL without a popup menu.
    HRESULT OpenDropDown(bool open) override;

    // The child "popupMenu"; null when absent or of another class.
    RCPtr<LPopupMenu> GetPopupMenu() const;

private:
    // The look while closed: 1 with the pointer over the title, else 0.
    uint32_t ClosedLook() const { return IsHovered() ? 1 : 0; }
    int32_t OnItemActivated(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                            int32_t extra);
    int32_t OnMenuVisibilityChange(const RCPtr<LNotificationDistributor>& sender,
                                   const RCPtr<LNotification>& notification, int32_t extra);
};
}
