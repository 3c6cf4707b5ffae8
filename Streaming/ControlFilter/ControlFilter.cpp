/*
 * Describes the control filter to the kernel streaming library through static tables. The
 * descriptor at the end ties together the create and close dispatch, the automation table, a
 * single pin and the category. The library matches a request's set GUID and id against the
 * automation table and calls the handler found there, which can reach the handle's state through
 * the filter's context.
 */
#include "Streaming/ControlFilter/ControlFilter.h"

#include "Streaming/ControlFilter/ControlClient.h"
#include "Streaming/ControlFilter/ControlProperties.h"
#include "Streaming/Device/ComponentId.h"
#include "Streaming/Interface/PrivatePropertySets.h"
#include "Platform/Base/KsAudioFormats.h"
#include "Platform/Ks/KsPin.h"

namespace
{
constexpr GUID kTopologyCategory = {0xDDA54A40, 0x1E4C, 0x11D1, {0xA0, 0x50, 0x40, 0x57, 0x05, 0xC1, 0x00, 0x00}};
// Used as the descriptor's reference GUID, from which the library can derive the name the filter
// is opened by, so a change here can alter that name.
constexpr GUID kReference = {0xBA5441A1, 0x713D, 0x47BD, {0x9A, 0xC1, 0x0D, 0xCE, 0xC9, 0xAF, 0x10, 0x00}};

// Each event is a bare KSEVENTDATA naming the program's event; the library adds and removes.
constexpr KSEVENT_ITEM kChangedEvent[] = {{DevicePropertySet::ChangedEvent, PrivateEventDataSize}};
constexpr KSEVENT_ITEM kRequestEvent[] = {{DeviceRequestPropertySet::RequestEvent, PrivateEventDataSize}};
constexpr KSEVENT_ITEM kUnusedEvent[] = {{AuxStreamingPropertySet::UnusedEvent, PrivateEventDataSize}};

// The item counts come from beside the item tables, since sizeof cannot measure an array whose
// length is not visible here.
const KSPROPERTY_SET kPropertySets[] = {
    {&DevicePropertySet::Guid, DevicePropertyItemCount, DevicePropertyItems},
    {&StreamingPropertySet::Guid, StreamingPropertyItemCount, StreamingPropertyItems},
    {&DeviceRequestPropertySet::Guid, DeviceRequestPropertyItemCount, DeviceRequestPropertyItems},
    {&AuxStreamingPropertySet::Guid, AuxStreamingPropertyItemCount, AuxStreamingPropertyItems},
};

// The 1 in each row is written by hand and must grow with its event array, or the library will not
// see the added events.
constexpr KSEVENT_SET kEventSets[] = {
    {&DevicePropertySet::Guid, 1, kChangedEvent},
    {&DeviceRequestPropertySet::Guid, 1, kRequestEvent},
    {&AuxStreamingPropertySet::Guid, 1, kUnusedEvent},
};

// The set counts follow the arrays, now 4 property sets and 3 event sets. The item sizes give the
// library its stride through the item tables.
const KSAUTOMATION_TABLE kAutomation = {
    .PropertySetsCount = sizeof kPropertySets / sizeof kPropertySets[0],
    .PropertyItemSize = sizeof(KSPROPERTY_ITEM),
    .PropertySets = kPropertySets,
    .EventSetsCount = sizeof kEventSets / sizeof kEventSets[0],
    .EventItemSize = sizeof(KSEVENT_ITEM),
    .EventSets = kEventSets,
};

// One bridge pin: it gives the filter an audio face in the topology and is never opened.
constexpr KSIDENTIFIER kStandardInterface = {KSINTERFACESETID_Standard, 0, 0};
constexpr KSIDENTIFIER kStandardMedium = {KSMEDIUMSETID_Standard, 0, 0};
// Not const, because PKSDATARANGE in the list below points to a mutable range.
KSDATARANGE kAnalogRange = {sizeof(KSDATARANGE),        0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_ANALOG,
                            KSDATAFORMAT_SPECIFIER_NONE};
const PKSDATARANGE kBridgeRanges[] = {&kAnalogRange};

// No communication and no possible instances mean that no pin is ever created, so the null
// dispatch is never needed.
const KSPIN_DESCRIPTOR_EX kBridgePin[] = {{
    .Dispatch = nullptr,
    .AutomationTable = nullptr,
    .PinDescriptor = {1, &kStandardInterface, 1, &kStandardMedium, 1, kBridgeRanges, KSPIN_DATAFLOW_OUT,
                      KSPIN_COMMUNICATION_NONE, &KSCATEGORY_AUDIO, nullptr, 0, nullptr},
    .Flags = 0,
    .InstancesPossible = 0,
    .InstancesNecessary = 0,
    .AllocatorFraming = nullptr,
    .IntersectHandler = nullptr,
}};

// The two null entries are process and reset: no data flows through this filter.
constexpr KSFILTER_DISPATCH kDispatch = {ControlFilterCreate, ControlFilterClose, nullptr, nullptr};
}

// The fields are positional, so their order must match KSFILTER_DESCRIPTOR. The pin and category
// counts are literal ones, and the zeros after the category stand for no nodes and no connections.
const KSFILTER_DESCRIPTOR ControlFilterDescriptor = {&kDispatch,
                                                     &kAutomation,
                                                     KSFILTER_DESCRIPTOR_VERSION,
                                                     0,
                                                     &kReference,
                                                     1,
                                                     sizeof(KSPIN_DESCRIPTOR_EX),
                                                     kBridgePin,
                                                     1,
                                                     &kTopologyCategory,
                                                     0,
                                                     0,
                                                     nullptr,
                                                     0,
                                                     nullptr,
                                                     &TolvarComponentId};
