/*
 * Gives a list row its check box and offers the owning list small operations on it. Each operation
 * looks the part up anew and does nothing when the skin has none, so callers need no test of their
 * own. The row does not decide whether its item is checked: it shows what it is told, clears
 * itself for an empty record, and turns the box's hover changes into its own highlight.
 */
#include "ZIZizuzorir/Controls/CheckedListBoxItem.h"

#include "ZIZizuzorir/Controls/Button.h"
#include "ZIZizuzorir/Utilities/Graphics/Bitmap.h"

namespace VX
{
namespace
{
// The resize type of an icon laid over a look's client part.
constexpr int32_t kIconResizeType = 3;
}

HRESULT LCheckedListBoxItem::Initialize()
{
    HRESULT result = LListBoxItem::Initialize();
    mNotificationHandler = new LNotificationHandler<LCheckedListBoxItem>(this);
    if (RCPtr<LButton> checkBox = GetCheckBox())
    {
        mNotificationHandler->RegisterHandler(&LCheckedListBoxItem::OnCheckBoxHoverChange, 0, checkBox,
                                              u"NID_HOVER_CONDITION_CHANGE", 0);
        // The box takes no focus of its own, and it shows the row's tool tip.
        checkBox->SetNotFocusable(true);
        checkBox->SetUseParentToolTip(true);
    }
    return result;
}

HRESULT LCheckedListBoxItem::SetItemData(const ListItemData& record, bool relayout)
{
    // A record equal to a default one means the row shows no item, so the icon is dropped and the
    // box hidden. For other records the box is left alone here.
    if (record == ListItemData())
    {
        SetCheckBoxBitmap(nullptr);
        SetCheckBoxVisible(false);
    }
    return LListBoxItem::SetItemData(record, relayout);
}

bool LCheckedListBoxItem::SetLookIndexChecked(int32_t lookIndex, int32_t)
{
    // Negative indices are refused before the cast, which would turn -1 into 4294967295.
    return lookIndex >= 0 && SetLookWeight(static_cast<uint32_t>(lookIndex), 1.0f, true) >= 0;
}

RCPtr<LButton> LCheckedListBoxItem::GetCheckBox() const
{
    return GetPart<LButton>(u"checkBox");
}

void LCheckedListBoxItem::SetCheckBoxValue(bool checked)
{
    if (RCPtr<LButton> checkBox = GetCheckBox())
        checkBox->SetValue(checked ? 1.0 : 0.0);
}

void LCheckedListBoxItem::SetCheckBoxVisible(bool visible)
{
    if (RCPtr<LButton> checkBox = GetCheckBox())
        checkBox->SetVisible(visible);
}

HRESULT LCheckedListBoxItem::SetCheckBoxBitmap(const RCPtr<LBitmap>& bitmap)
{
    if (RCPtr<LButton> checkBox = GetCheckBox())
        checkBox->SetAllLooksBitmap(bitmap, kIconResizeType, true);
    return S_OK;
}

HRESULT LCheckedListBoxItem::SetCheckBoxLookIndex(int32_t lookIndex, int32_t)
{
    RCPtr<LButton> checkBox = GetCheckBox();
    // Until the control is created, S_FALSE reports that nothing was changed.
    if (!mCreated || !checkBox || lookIndex < 0)
        return S_FALSE;
    return checkBox->SetLookIndex(static_cast<uint32_t>(lookIndex));
}

int32_t LCheckedListBoxItem::OnCheckBoxHoverChange(const RCPtr<LNotificationDistributor>&,
                                                   const RCPtr<LNotification>& notification, int32_t)
{
    auto* conditions = dynamic_cast<LConditionsParam*>(notification->GetParameter().Get());
    if (conditions)
        SetHighlighted((conditions->current & kHover) && !(conditions->previous & kHover));
    return 0;
}
}
