// Clicks: a release that completes a press calls the button's click operation, which runs the
// control's action hook first and then tells the listeners.
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/ControlRecords.h"

namespace VX
{
int32_t LControl::OnClick(const RCPtr<LMouseButtonParam>& param)
{
    if (!param)
        return E_INVALIDARG;
    switch (param->button)
    {
    case 1:
        return OnLeftClick(param);
    case 2:
        return OnMiddleClick(param);
    case 4:
        return OnRightClick(param);
    default:
        return E_INVALIDARG;
    }
}

int32_t LControl::OnLeftClick(const RCPtr<LMouseButtonParam>& param)
{
    if (!param)
        return E_INVALIDARG;
    LeftClickAction(param);
    Distribute(LNotification::Create(u"NID_LEFT_CLICK", param));
    return 0;
}

int32_t LControl::OnMiddleClick(const RCPtr<LMouseButtonParam>& param)
{
    if (!param)
        return E_INVALIDARG;
    MiddleClickAction(param);
    Distribute(LNotification::Create(u"NID_MIDDLE_CLICK", param));
    return 0;
}

int32_t LControl::OnRightClick(const RCPtr<LMouseButtonParam>& param)
{
    if (!param)
        return E_INVALIDARG;
    RightClickAction(param);
    if (mContextMenu)
        ShowContextMenu(mContextMenu);
    Distribute(LNotification::Create(u"NID_RIGHT_CLICK", param));
    return 0;
}
}
