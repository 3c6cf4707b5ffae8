/*
 * Routes a property request to the driver's handler in an automation table, after checking the
 * lengths the matched item declares. KsDispatchProperty sends requests with the topology flag to
 * the named node's table and others to the filter's own, and both paths end in
 * KsDispatchTableProperty. Pin-set properties the filter's table leaves unanswered fall back to
 * KsHandlePinProperty.
 */
#include "Platform/Ks/KsRequestDispatch.h"

namespace
{
// A null table or a set entry without a GUID counts as no match, so the caller answers
// STATUS_PROPSET_NOT_FOUND.
const KSPROPERTY_SET* FindSet(const KSAUTOMATION_TABLE* table, const GUID& set)
{
    if (!table)
        return nullptr;
    for (ULONG i = 0; i < table->PropertySetsCount; ++i)
        if (table->PropertySets[i].Set && *table->PropertySets[i].Set == set)
            return &table->PropertySets[i];
    return nullptr;
}
}

NTSTATUS KsDispatchTableProperty(const KSAUTOMATION_TABLE* table, PKSFILTER control, PIRP irp, PVOID input,
                                 ULONG inputLength)
{
    if (inputLength < sizeof(KSPROPERTY))
        return STATUS_INVALID_BUFFER_SIZE;
    auto* property = static_cast<PKSPROPERTY>(input);
    const KSPROPERTY_SET* set = FindSet(table, property->Set);
    if (!set)
        return STATUS_PROPSET_NOT_FOUND;
    const KSPROPERTY_ITEM* item = KsFindAutomationItem(set->PropertyItem, set->PropertiesCount, table->PropertyItemSize,
                                                       property->Id, &KSPROPERTY_ITEM::PropertyId);
    if (!item)
        return STATUS_NOT_FOUND;
    PFNKSHANDLER handler;
    // The topology bit only selects the table, so it is masked off first: GET with TOPOLOGY
    // compares as plain GET. GET and SET combined match neither branch and are refused.
    ULONG type = property->Flags & ~KSPROPERTY_TYPE_TOPOLOGY;
    if (type == KSPROPERTY_TYPE_GET)
        handler = item->GetPropertyHandler;
    else if (type == KSPROPERTY_TYPE_SET)
        handler = item->SetPropertyHandler;
    else
        return STATUS_INVALID_PARAMETER;
    if (!handler)
        return STATUS_INVALID_DEVICE_REQUEST;

    // The sizes are the library's to check, so that no handler sees less than it declared.
    if (inputLength < item->MinProperty)
        return STATUS_INVALID_BUFFER_SIZE;
    ULONG dataLength = IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl.OutputBufferLength;
    // With MinData 8, an output length of 0 reports 8 as the size needed, 4 is too small, and 8 or
    // more reaches the handler.
    if (dataLength < item->MinData)
    {
        if (dataLength == 0)
        {
            irp->IoStatus.Information = item->MinData; // a caller asking for the size
            return STATUS_BUFFER_OVERFLOW;
        }
        return STATUS_BUFFER_TOO_SMALL;
    }
    // Set before the call, so this is only a default that a handler may replace when its answer is
    // longer.
    irp->IoStatus.Information = type == KSPROPERTY_TYPE_GET ? item->MinData : 0;
    KsFilterAcquireControl(control);
    NTSTATUS status = handler(irp, property, irp->AssociatedIrp.SystemBuffer);
    KsFilterReleaseControl(control);
    return status;
}

// A node's property: against the automation table of the node the request names.
static NTSTATUS DispatchNodeProperty(PKSFILTER filter, PIRP irp, PVOID input, ULONG inputLength)
{
    if (inputLength < sizeof(KSNODEPROPERTY))
        return STATUS_INVALID_BUFFER_SIZE;
    const KSFILTER_DESCRIPTOR* descriptor = filter->Descriptor;
    ULONG node = static_cast<KSNODEPROPERTY*>(input)->NodeId;
    if (node >= descriptor->NodeDescriptorsCount)
        return STATUS_INVALID_DEVICE_REQUEST;
    // Descriptors may be larger than KSNODE_DESCRIPTOR, so the table is walked in bytes: node 2
    // with a stride of 64 lies 128 bytes in.
    ULONG stride = descriptor->NodeDescriptorSize ? descriptor->NodeDescriptorSize : sizeof(KSNODE_DESCRIPTOR);
    const auto* at = reinterpret_cast<const KSNODE_DESCRIPTOR*>(
        reinterpret_cast<const BYTE*>(descriptor->NodeDescriptors) + static_cast<size_t>(node) * stride);
    return KsDispatchTableProperty(at->AutomationTable, filter, irp, input, inputLength);
}

NTSTATUS KsDispatchProperty(PKSFILTER filter, PIRP irp, PVOID input, ULONG inputLength)
{
    if (inputLength >= sizeof(KSPROPERTY) && (static_cast<PKSPROPERTY>(input)->Flags & KSPROPERTY_TYPE_TOPOLOGY))
        return DispatchNodeProperty(filter, irp, input, inputLength);
    // Input shorter than KSPROPERTY returns STATUS_INVALID_BUFFER_SIZE here, which keeps the
    // fallback below from reading its Set.
    NTSTATUS status = KsDispatchTableProperty(filter->Descriptor->AutomationTable, filter, irp, input, inputLength);
    // What the driver does not answer of the pin set, the library does from the descriptors.
    if ((status == STATUS_PROPSET_NOT_FOUND || status == STATUS_NOT_FOUND) &&
        static_cast<PKSPROPERTY>(input)->Set == KSPROPSETID_Pin)
        status = KsHandlePinProperty(filter, irp, input, inputLength);
    return status;
}
