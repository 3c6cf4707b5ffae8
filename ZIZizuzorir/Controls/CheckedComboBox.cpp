/*
 * Joins a combo box to a checked list box and mirrors the chosen item in a check box of its own.
 * Initialize finds the list and listens to it; after that, choosing an item copies its state and
 * icon to the check box, and a check change in the list may switch the look before it is passed
 * on. The list pointer is null after a failed Initialize, so the methods callable from outside
 * test it first.
 */
#include "ZIZizuzorir/Controls/CheckedComboBox.h"

#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Controls/CheckedListBox.h"
#include "ZIZizuzorir/Controls/ComboValueParts.h"
#include "ZIZizuzorir/Controls/TextBox.h"

namespace VX
{
namespace
{
// The looks shown while an item is checked follow the first seven.
constexpr uint32_t kCheckedLooks = 7;
}

HRESULT LCheckedComboBox::Initialize()
{
    mCheckedListBox = GetPart<LCheckedListBox>(u"listBox");
    if (LComboBox::Initialize() < 0 || !mCheckedListBox)
    {
        // Cleared even when the list was found but the base failed, so that later calls take their
        // path without a list.
        mCheckedListBox = nullptr;
        return E_FAIL;
    }
    RCPtr<LButton> checkBox = GetCheckBox();
    if (checkBox)
        checkBox->SetUseParentToolTip(true);
    mCheckedListBox->SetDropDownMode(true);
    // With an icon list the check box merely displays the icon; display-only takes it out of
    // pointer hits.
    if (mCheckedListBox->GetIconCount() > 0)
    {
        mCheckBoxClickThrough = true;
        if (checkBox)
            checkBox->SetDisplayOnly(true);
    }
    mNotificationHandler = new LNotificationHandler<LCheckedComboBox>(this);
    mNotificationHandler->RegisterHandler(&LCheckedComboBox::OnListCheckChange, 0, mCheckedListBox,
                                          u"NID_ITEM_CHECK_CHANGE", 0);
    return S_OK;
}

void LCheckedComboBox::PostInitialize()
{
    const int32_t selected = GetSelectedIndex();
    ShowIcon(mCheckedListBox && selected >= 0 ? mCheckedListBox->GetItemIcon(selected) : nullptr);
    LComboBox::PostInitialize();
}

int32_t LCheckedComboBox::SetItemCount(int32_t count)
{
    int32_t result = LComboBox::SetItemCount(count);
    UpdateLook();
    return result;
}

int32_t LCheckedComboBox::SetSelectedIndex(int32_t index)
{
    if (RCPtr<LButton> checkBox = GetCheckBox())
    {
        RCPtr<LBitmap> icon;
        // An index outside the list, such as -1 for no choice, leaves the icon null, and ShowIcon
        // then removes the old one.
        if (mCheckedListBox && index >= 0 && index < mCheckedListBox->GetItemCount())
        {
            checkBox->SetValue(mCheckedListBox->IsItemChecked(index) ? 1.0 : 0.0);
            icon = mCheckedListBox->GetItemIcon(index);
        }
        ShowIcon(icon);
    }
    return LComboBox::SetSelectedIndex(index);
}

void LCheckedComboBox::UpdateLook()
{
    uint32_t look = ComboLookIndex(*this, IsDropDownOpen());
    // One checked item is enough: look 2 becomes 2 + 7 = 9, the same condition in the second
    // block.
    if (mCheckedListBox && mCheckedListBox->GetCheckedCount() > 0)
        look += kCheckedLooks;
    SetLookIndex(look);
}

RCPtr<LButton> LCheckedComboBox::GetCheckBox() const
{
    return GetPart<LButton>(u"checkBox");
}

HRESULT LCheckedComboBox::GetCheckBoxSize(int32_t& width, int32_t& height) const
{
    if (mCheckedListBox)
        return mCheckedListBox->GetCheckBoxSize(width, height);
    width = height = 16;
    return E_FAIL;
}

HRESULT LCheckedComboBox::SetItemIcon(int32_t index, const RCPtr<LBitmap>& icon)
{
    return mCheckedListBox ? mCheckedListBox->SetItemIcon(index, icon) : E_FAIL;
}

int32_t LCheckedComboBox::OnListCheckChange(const RCPtr<LNotificationDistributor>&,
                                            const RCPtr<LNotification>& notification, int32_t)
{
    // Only a count of 0 or 1 can mean that the any-checked state flipped.
    if (mCheckedListBox->GetCheckedCount() <= 1)
        UpdateLook();
    // A new notification with the list's own payload, so listeners of the combo box get the item's
    // index and value without knowing the list.
    Distribute(LNotification::Create(u"NID_ITEM_CHECK_CHANGE", notification->GetParameter()));
    return 1;
}

void LCheckedComboBox::ShowIcon(const RCPtr<LBitmap>& icon)
{
    if (RCPtr<LButton> checkBox = GetCheckBox())
        checkBox->SetAllLooksBitmap(icon, 0, true);
}
}
