#pragma once
// VX::LComboView ("Framework.ComboView"): a drop-down control whose value is a number, shown
// as its text without decimals, and edited in its child "view", a scroll view (or a control
// derived from one) with a value of its own. The view opens where the skin places it, moved so
// that it stays inside the root control; "NID_DROPDOWN_OPENING" comes just before it opens.
// The view's value changes become the combo view's, and the combo view's are passed to the
// view.
//
// Looks: 0 closed, 1 closed focused, 2 closed hover, 3 closed hover focused, 4 open, 5 open
// hover, 6 disabled.
#include "ZIZizuzorir/ControlBase/HandlingControl.h"
#include "ZIZizuzorir/Controls/ComboValueParts.h"
#include "ZIZizuzorir/Controls/ScrollView.h"

namespace VX
{
class LComboView : public LHandlingControl<LComboView, LDropDownControl>
{
public:
    using LHandlingControl::LHandlingControl;

    // The view's value first, then the control's: the stored value.
    double SetValue(double value) override;
    void UpdateValueDisplay() override;
    void UpdateConditions(const RCPtr<LConditionsParam>& record) override;
    StringW GetLookName(uint32_t index) const override;
    // The drop-down control's, then the view hidden and its value changes heard. E_FAIL when
    // the base fails, else 0.
    HRESULT Initialize() override;
    bool IsDropDownOpen() const override;
    // E_FAIL without a view.
    HRESULT OpenDropDown(bool open) override;

    const RCPtr<LScrollView>& GetView() const { return mView; }

private:
    int32_t OnViewValueChange(const RCPtr<LNotificationDistributor>& sender, const RCPtr<LNotification>& notification,
                              int32_t extra);

    RCPtr<LScrollView> mView;
};
}
