// Power transitions of the device: between D0 and a low-power state only.
#include "Streaming/Device/DeferredCall.h"
#include "Streaming/Device/DeviceContext.h"
#include "Streaming/Device/DeviceParts.h"
#include "Streaming/Device/EventSets.h"

namespace
{
struct PowerRequest
{
    BOOLEAN PowerUp;
};
}

void DeviceContext::SetPower(DEVICE_POWER_STATE to, DEVICE_POWER_STATE from)
{
    bool fromWorking = from == PowerDeviceD0;
    bool toWorking = to == PowerDeviceD0;
    if (fromWorking == toWorking)
        return;
    bool powerUp = !fromWorking;
    if (KeGetCurrentIrql() == PASSIVE_LEVEL && __atomic_load_n(&mPendingPowerWork, __ATOMIC_ACQUIRE) == 0)
    {
        RunPowerTransition(powerUp);
        return;
    }
    // Counted before it is queued, so that a transition asked for meanwhile queues behind it.
    InterlockedIncrement(&mPendingPowerWork);
    PowerRequest request = {static_cast<BOOLEAN>(powerUp)};
    if (!QueueDeferredCall(this, kWorkTag, DeferredPowerTransition, &request, sizeof request,
                           /*onlyWhenStarted*/ false))
        InterlockedDecrement(&mPendingPowerWork);
}

void DeviceContext::DeferredPowerTransition(DeviceContext* context, PVOID arguments)
{
    context->RunPowerTransition(static_cast<PowerRequest*>(arguments)->PowerUp != FALSE);
    InterlockedDecrement(&context->mPendingPowerWork);
}

void DeviceContext::RunPowerTransition(bool powerUp)
{
    KeWaitForSingleObject(&mPowerMutex, Executive, KernelMode, FALSE, nullptr);
    bool started = false;
    if (powerUp)
    {
        SetState(Started);
        started = mHardware && NT_SUCCESS(mHardware->Start(nullptr)) && NT_SUCCESS(mHardware->Run());
    }
    else
    {
        if (mHardware)
            mHardware->Stop(StopPowerDown);
        SetState(PoweredDown);
    }
    KeReleaseMutex(&mPowerMutex, FALSE);
    if (powerUp)
        RunOwedRebuild();
    // What the start changed (the clock selected again) it told before the device was ready to
    // be read: every client reads the device again now.
    if (started)
        RaiseEvent(DevicePropertySetId, 0);
}
