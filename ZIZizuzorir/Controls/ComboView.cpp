/*
 * Keeps one number in step between the combo view and the scroll view it drops down. Initialize
 * finds and hides that child and registers for its value changes; from then on OnViewValueChange
 * carries its value up, while SetValue and UpdateValueDisplay carry the combo view's value down.
 * Opening sends its notification, places the child on both axes, then shows and focuses it.
 */
#include "ZIZizuzorir/Controls/ComboView.h"

namespace VX
{
namespace
{
const WCHAR* const kLookNames[] = {u"COMBO_VIEW_CLOSED",       u"COMBO_VIEW_CLOSED_FOCUSED",
                                   u"COMBO_VIEW_CLOSED_HOVER", u"COMBO_VIEW_CLOSED_HOVER_FOCUSED",
                                   u"COMBO_VIEW_OPEN_FOCUSED", u"COMBO_VIEW_OPEN_HOVER_FOCUSED",
                                   u"BUTTON_OFF_DISABLED"};
}

double LComboView::SetValue(double value)
{
    if (mView)
        mView->SetValue(value);
    return LDropDownControl::SetValue(value);
}

void LComboView::UpdateValueDisplay()
{
    if (mView)
        mView->SetValue(GetValue());
    SetText(ComboValueText(*this));
}

void LComboView::UpdateConditions(const RCPtr<LConditionsParam>& record)
{
    LDropDownControl::UpdateConditions(record);
    SetLookIndex(ComboLookIndex(*this, IsDropDownOpen()));
}

StringW LComboView::GetLookName(uint32_t index) const
{
    // Looks 0 to 6 are named here in the order ComboLookIndex numbers them; index 7 and up go to
    // the base class.
    if (index < std::size(kLookNames))
        return StringW(kLookNames[index]);
    return LDropDownControl::GetLookName(index);
}

HRESULT LComboView::Initialize()
{
    if (LDropDownControl::Initialize() < 0)
        return E_FAIL;
    mView = GetPart<LScrollView>(u"view");
    // A missing view is no failure: the control still shows its value, but IsDropDownOpen stays
    // false and OpenDropDown fails.
    if (!mView)
        return S_OK;
    mView->SetVisible(false);
    mNotificationHandler = new LNotificationHandler<LComboView>(this);
    mNotificationHandler->RegisterHandler(&LComboView::OnViewValueChange, 0, mView, u"NID_VALUE_CHANGE", 0);
    return S_OK;
}

bool LComboView::IsDropDownOpen() const
{
    return mView && mView->IsDisplayed(0);
}

HRESULT LComboView::OpenDropDown(bool open)
{
    if (!mView)
        return E_FAIL;
    if (!open)
    {
        mView->SetVisible(false);
        return S_OK;
    }
    Distribute(LNotification::Create(u"NID_DROPDOWN_OPENING", nullptr));
    // Placed before it is shown, so that the view does not first appear at its old place.
    PlaceInsideRoot(*this, *mView, 0, true);
    PlaceInsideRoot(*this, *mView, 1, true);
    mView->SetVisible(true);
    mView->SetFocus(true);
    return S_OK;
}

int32_t LComboView::OnViewValueChange(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&, int32_t)
{
    SetValue(mView->GetValue());
    return 1;
}
}
