#include "Panel/Panel/UI/Common/SampleRatePanel.h"

#include "ZIZizuzorir/Controls/ComboBox.h"

namespace VX
{
LSampleRatePanel::LSampleRatePanel(const RCPtr<LControl>& parent, const StringW& name) : LPanel(parent, name) {}

LSampleRatePanel::~LSampleRatePanel() = default;

void LSampleRatePanel::ReceiveNotification(const RCPtr<LNotificationDistributor>& sender,
                                           const RCPtr<LNotification>& notification)
{
    if (mHandlers && mCreated && mHandlers->HandleNotification(sender, notification))
        return;
    LPanel::ReceiveNotification(sender, notification);
}

HRESULT LSampleRatePanel::UnregisterNotification(const RCPtr<LNotificationDistributor>& sender, NotificationID id)
{
    if (mHandlers)
        mHandlers->UnregisterHandler(sender.Get(), id);
    return LPanel::UnregisterNotification(sender, id);
}

HRESULT LSampleRatePanel::Initialize()
{
    return LPanel::Initialize();
}

HRESULT LSampleRatePanel::SetRateList(const Array<double>&, uint32_t, bool)
{
    return E_NOTIMPL;
}

HRESULT LSampleRatePanel::SetSampleRate(double rate)
{
    mCurrentRate = rate;
    return E_NOTIMPL;
}

void LSampleRatePanel::SetExternalClock(bool external)
{
    mExternalClock = external;
}

void LSampleRatePanel::UpdateRateButtons(bool) {}

void LSampleRatePanel::ShowRateNotSupported(double) {}

bool LSampleRatePanel::HasRateButtons() const
{
    return false;
}

int32_t LSampleRatePanel::OnSelectionChange(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&,
                                            int32_t)
{
    return 1;
}

int32_t LSampleRatePanel::OnRateButtonClick(const RCPtr<LNotificationDistributor>&, const RCPtr<LNotification>&,
                                            int32_t)
{
    return 1;
}
}
