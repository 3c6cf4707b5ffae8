#include "ZIZizuzorir/Controls/ComboMenu.h"

#include "ZIZizuzorir/Controls/ComboValueParts.h"
#include "ZIZizuzorir/Controls/PopupMenu.h"

namespace VX
{
namespace
{
constexpr uint32_t kOpenLook = 2, kDisabledLook = 3;
}

LComboMenu::~LComboMenu()
{
    mNotificationHandler = nullptr;
}

RCPtr<LPopupMenu> LComboMenu::GetPopupMenu() const
{
    return GetPart<LPopupMenu>(u"popupMenu");
}

HRESULT LComboMenu::Initialize()
{
    if (LDropDownControl::Initialize() < 0)
        return E_FAIL;
    // A title without its menu has nothing to open.
    RCPtr<LPopupMenu> menu = GetPopupMenu();
    if (!menu)
        return E_FAIL;
    mNotificationHandler = new LNotificationHandler<LComboMenu>(this);
    RCPtr<LNotificationDistributor> source(menu.Get());
    mNotificationHandler->RegisterHandler(&LComboMenu::OnMenuVisibilityChange, 0, source,
                                          u"NID_VISIBLITY_CONDITION_CHANGE", 0);
    mNotificationHandler->RegisterHandler(&LComboMenu::OnItemActivated, 0, source, u"NID_ITEM_ACTIVATED", 0);
    // The title hides and keeps its menu.
    menu->SetAutoClose(false);
    return S_OK;
}

void LComboMenu::UpdateConditions(const RCPtr<LConditionsParam>& record)
{
    if (!record)
        return;
    RCPtr<LControl> self(this);
    if (IsEnabled(/*withAncestors*/ true))
    {
        SetLookIndex(IsDropDownOpen() ? kOpenLook : ClosedLook());
        // Moving along a menu bar while one of its menus is open opens the menu under the
        // pointer instead.
        if (((record->previous ^ record->current) & kHover) && IsHovered() && mParent)
        {
            ChildControlList& siblings = mParent->GetChildren();
            for (uint32_t i = siblings.GetCount(); i-- > 0;)
            {
                RCPtr<LComboMenu> open(dynamic_cast<LComboMenu*>(siblings.GetAt(i).Get()));
                if (!open || !open->IsDropDownOpen())
                    continue;
                if (open != self)
                {
                    open->OpenDropDown(false);
                    OpenDropDown(true);
                }
                break;
            }
        }
    }
    else
        SetLookIndex(kDisabledLook);
    LDropDownControl::UpdateConditions(record);
}

bool LComboMenu::IsDropDownOpen() const
{
    RCPtr<LPopupMenu> menu = GetPopupMenu();
    return menu && menu->GetLayout() && menu->GetLayout()->mVisible && menu->GetRect().width > 0 &&
           menu->GetRect().height > 0;
}

HRESULT LComboMenu::OpenDropDown(bool open)
{
    RCPtr<LPopupMenu> menu = GetPopupMenu();
    if (!menu)
        return E_FAIL;
    RCPtr<LControl> self(this);
    if (!open)
    {
        menu->SetVisible(false);
        SetLookIndex(ClosedLook());
        return S_OK;
    }
    PlaceInsideRoot(*this, *menu, 0, /*keepStart*/ false);
    menu->SetVisible(true);
    menu->SetFocus(true);
    SetLookIndex(kOpenLook);
    // A press that opened the menu goes on in it: dragging onto an item and releasing there
    // activates it, and the menu hands the press on to other titles of the row.
    if (GetConditions() & kLeftPressed)
    {
        PointT<double> press = GetPressPoint();
        PointT<int32_t> at = menu->MapPointFromControl(this, {press.x - mRect.x, press.y - mRect.y}).Round();
        menu->BeginCapture(1, at.x, at.y);
    }
    return S_OK;
}

int32_t LComboMenu::OnItemActivated(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&, int32_t)
{
    if (RCPtr<LPopupMenu> menu = GetPopupMenu())
        menu->SetVisible(false);
    SetLookIndex(ClosedLook());
    return 1;
}

int32_t LComboMenu::OnMenuVisibilityChange(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&, int32_t)
{
    SetLookIndex(IsDropDownOpen() ? kOpenLook : ClosedLook());
    return 0;
}
}
