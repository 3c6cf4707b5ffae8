#include "Panel/Panel/UI/Common/BufferSizePanel.h"

#include "ZIZizuzorir/Controls/ComboBox.h"
#include "ZIZizuzorir/Controls/Label.h"
#include "ZIZizuzorir/Controls/Slider.h"
#include "ZIZizuzorir/Utilities/Storage/Variant.h"

namespace VX
{
LBufferSizePanel::LBufferSizePanel(const RCPtr<LControl>& parent, const StringW& name) : LPanel(parent, name) {}

LBufferSizePanel::~LBufferSizePanel() = default;

void LBufferSizePanel::ReceiveNotification(const RCPtr<LNotificationDistributor>& sender,
                                           const RCPtr<LNotification>& notification)
{
    if (mHandlers && mCreated && mHandlers->HandleNotification(sender, notification))
        return;
    LPanel::ReceiveNotification(sender, notification);
}

HRESULT LBufferSizePanel::UnregisterNotification(const RCPtr<LNotificationDistributor>& sender, NotificationID id)
{
    if (mHandlers)
        mHandlers->UnregisterHandler(sender.Get(), id);
    return LPanel::UnregisterNotification(sender, id);
}

HRESULT LBufferSizePanel::Initialize()
{
    return LPanel::Initialize();
}

void LBufferSizePanel::PostInitialize() {}

HRESULT LBufferSizePanel::SetRange(const Variant&)
{
    return E_INVALIDARG;
}

HRESULT LBufferSizePanel::SetBufferSize(uint32_t)
{
    return 1;
}

HRESULT LBufferSizePanel::SetPosition(uint32_t)
{
    return S_OK;
}

HRESULT LBufferSizePanel::SetChoiceCount(uint32_t)
{
    return S_OK;
}

uint32_t LBufferSizePanel::ValueAt(uint32_t) const
{
    return mMinimum;
}

uint32_t LBufferSizePanel::PositionOf(uint32_t) const
{
    return 0;
}

uint32_t LBufferSizePanel::GetChoiceCount() const
{
    return 1;
}

HRESULT LBufferSizePanel::SendBufferSizeChange(uint32_t)
{
    return 1;
}

int32_t LBufferSizePanel::OnSelectionChange(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&,
                                            int32_t)
{
    return 1;
}

int32_t LBufferSizePanel::OnButtonAutoRepeat(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&,
                                             int32_t)
{
    return 1;
}

int32_t LBufferSizePanel::OnSliderValueChange(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&,
                                              int32_t)
{
    return 1;
}

void LBufferSizePanel::ShowPresentation() {}
}
