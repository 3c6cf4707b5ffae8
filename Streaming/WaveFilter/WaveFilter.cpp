/*
 * Connects wave filters to KS: opening and closing a filter, its properties and its event. Create
 * attaches a FilterInstance, lists the filter with its device and only then counts it open; Close
 * takes the filter off the list and lowers the count. The two tables at the end are what
 * WaveFilterFactory puts into each filter descriptor. IsWaveFilterRunning reaches the pins through
 * the attached instance.
 */
#include "Streaming/WaveFilter/WaveFilter.h"

#include "Streaming/Device/ComponentId.h"
#include "Streaming/Device/DeviceContext.h"
#include "Streaming/Device/EventSets.h"
#include "Streaming/WaveFilter/FilterInstance.h"
#include "Streaming/WaveFilter/WaveFormats.h"
#include "Streaming/WaveFilter/WavePin.h"

#include <cstring>

namespace
{
NTSTATUS Create(PKSFILTER filter, PIRP)
{
    FilterInstance* instance;
    NTSTATUS status = FilterInstance::Attach(filter, &instance);
    if (!NT_SUCCESS(status))
        return status;
    DeviceContext* device = DeviceOfFilter(filter);
    if (!device)
        return STATUS_INSUFFICIENT_RESOURCES;
    // Counted open only once it is listed, so that a failed create leaves no count behind.
    if (!device->AddStreamingFilter(filter))
        return STATUS_INSUFFICIENT_RESOURCES;
    device->OpenFilter();
    return STATUS_SUCCESS;
}

NTSTATUS Close(PKSFILTER filter, PIRP)
{
    // Nothing is listed or counted without a device context, so there is nothing to undo and the
    // close still succeeds.
    if (DeviceContext* device = DeviceOfFilter(filter))
    {
        device->RemoveStreamingFilter(filter);
        device->CloseFilter();
    }
    return STATUS_SUCCESS;
}

NTSTATUS GetComponentId(PIRP, PKSIDENTIFIER, PVOID data)
{
    // MinData in kGeneralItems makes KS refuse smaller buffers, so the copy fits.
    std::memcpy(data, &TolvarComponentId, sizeof TolvarComponentId);
    return STATUS_SUCCESS;
}

const KSPROPERTY_ITEM kGeneralItems[] = {
    {.PropertyId = KSPROPERTY_GENERAL_COMPONENTID,
     .GetPropertyHandler = GetComponentId,
     .MinProperty = sizeof(KSPROPERTY),
     .MinData = sizeof(KSCOMPONENTID)},
};
// No get handler, so a data format can only be proposed, not read back.
const KSPROPERTY_ITEM kPinItems[] = {
    {.PropertyId = KSPROPERTY_PIN_PROPOSEDATAFORMAT,
     .MinProperty = sizeof(KSP_PIN),
     .MinData = kWaveFormatBytes,
     .SetPropertyHandler = ProposeDataFormat},
};
const KSPROPERTY_SET kPropertySets[] = {
    {&KSPROPSETID_General, 1, kGeneralItems},
    {&KSPROPSETID_Pin, 1, kPinItems},
};
const KSEVENT_ITEM kFormatChange[] = {{KSEVENT_PINCAPS_FORMATCHANGE, sizeof(KSEVENTDATA)}};
const KSEVENT_SET kEventSets[] = {{&PinCapsChangeEventSetId, 1, kFormatChange}};

bool PinStreams(PVOID pin, PVOID)
{
    return static_cast<WavePin*>(pin)->IsStreaming();
}
}

const KSFILTER_DISPATCH WaveFilterDispatch = {Create, Close, nullptr, nullptr};

const KSAUTOMATION_TABLE WaveFilterAutomation = {
    .PropertySetsCount = sizeof kPropertySets / sizeof kPropertySets[0],
    .PropertyItemSize = sizeof(KSPROPERTY_ITEM),
    .PropertySets = kPropertySets,
    .EventSetsCount = 1,
    .EventItemSize = sizeof(KSEVENT_ITEM),
    .EventSets = kEventSets,
};

bool IsWaveFilterRunning(PKSFILTER filter)
{
    // A filter without an instance counts as not running.
    FilterInstance* instance = FilterInstance::FromFilter(filter);
    return instance && instance->AnyPin(PinStreams, nullptr);
}
