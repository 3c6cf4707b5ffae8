// The device descriptor and its dispatch table: the library calls these for each device's
// Plug and Play and power requests, and they forward to the device's context.
#include "Streaming/Device/DeviceDispatch.h"

#include "Streaming/Device/DeviceContext.h"
#include "Streaming/Device/DeviceParts.h"

namespace
{
// Relies on DispatchAdd having succeeded, since Add is what fills device->Context. A cast from
// void* adjusts nothing, so the stored pointer has to be a DeviceContext* and not a pointer to one
// of its base interfaces.
DeviceContext* ContextOf(PKSDEVICE device)
{
    return static_cast<DeviceContext*>(device->Context);
}

NTSTATUS DispatchAdd(PKSDEVICE device)
{
    return DeviceContext::Add(device);
}

// The context takes the translated resource list; the untranslated one that follows it is not
// used.
NTSTATUS DispatchStart(PKSDEVICE device, PIRP, PCM_RESOURCE_LIST translated, PCM_RESOURCE_LIST)
{
    return ContextOf(device)->Start(translated);
}

NTSTATUS DispatchPostStart(PKSDEVICE)
{
    return STATUS_SUCCESS;
}

NTSTATUS DispatchQueryStop(PKSDEVICE device, PIRP)
{
    return ContextOf(device)->QueryStop();
}

void DispatchCancelStop(PKSDEVICE device, PIRP)
{
    ContextOf(device)->CancelStop();
}

void DispatchStop(PKSDEVICE device, PIRP)
{
    ContextOf(device)->Stop();
}

NTSTATUS DispatchQueryRemove(PKSDEVICE device, PIRP)
{
    return ContextOf(device)->QueryRemove();
}

void DispatchCancelRemove(PKSDEVICE device, PIRP)
{
    ContextOf(device)->CancelRemove();
}

// The library's callback returns nothing, so the status of Remove is dropped here. The call blocks
// while another holder keeps the remove lock.
void DispatchRemove(PKSDEVICE device, PIRP)
{
    ContextOf(device)->Remove();
}

NTSTATUS DispatchQueryCapabilities(PKSDEVICE device, PIRP, PDEVICE_CAPABILITIES capabilities)
{
    return ContextOf(device)->QueryCapabilities(capabilities);
}

void DispatchSurpriseRemoval(PKSDEVICE device, PIRP)
{
    ContextOf(device)->SurpriseRemoval();
}

NTSTATUS DispatchQueryPower(PKSDEVICE, PIRP, DEVICE_POWER_STATE, DEVICE_POWER_STATE, SYSTEM_POWER_STATE,
                            SYSTEM_POWER_STATE, POWER_ACTION)
{
    return STATUS_SUCCESS; // every power request is accepted
}

// A move between two low-power states, such as D2 to D3, also arrives here, and the context
// returns from it without action.
void DispatchSetPower(PKSDEVICE device, PIRP, DEVICE_POWER_STATE to, DEVICE_POWER_STATE from)
{
    ContextOf(device)->SetPower(to, from);
}

// The initialisers are positional, so their order must stay that of KSDEVICE_DISPATCH. The closing
// null is the QueryInterface slot, which this driver does not handle.
const KSDEVICE_DISPATCH kDeviceDispatch = {
    DispatchAdd,
    DispatchStart,
    DispatchPostStart,
    DispatchQueryStop,
    DispatchCancelStop,
    DispatchStop,
    DispatchQueryRemove,
    DispatchCancelRemove,
    DispatchRemove,
    DispatchQueryCapabilities,
    DispatchSurpriseRemoval,
    DispatchQueryPower,
    DispatchSetPower,
    nullptr,
};

// Has static storage because its address leaves DeviceDescriptor and must outlive the call.
KSDEVICE_DESCRIPTOR deviceDescriptor;
}

const KSDEVICE_DESCRIPTOR* DeviceDescriptor()
{
    IDeviceParts* parts = DeviceParts();
    // Filled at call time, so the filter table is that of the parts registered at this moment.
    // Parts registered later show up only if the function is called again.
    deviceDescriptor = {&kDeviceDispatch, parts->StaticFilterCount(), parts->StaticFilters(),
                        KSDEVICE_DESCRIPTOR_VERSION, 0};
    return &deviceDescriptor;
}
