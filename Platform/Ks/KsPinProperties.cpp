// What the library answers about pins from their descriptors (KSPROPSETID_Pin on a filter:
// counts, data flow, ranges and the intersection of a program's ranges with them), and the
// property requests on a pin's own handle.
#include "Platform/Ks/KsPinInternal.h"
#include "Platform/Ks/KsRequestDispatch.h"

#include <cstring>

namespace
{
// A zero GUID on either side fits anything. The wildcard counts in `format` too because Intersect
// passes a caller's range there, and a range may leave a GUID open.
bool Fits(const GUID& range, const GUID& format)
{
    return range == GUID{} || format == GUID{} || range == format;
}

// Rounds up to the next multiple of 8: 90 becomes 96, while 96 stays 96. Ranges in a
// KSMULTIPLE_ITEM list start at such offsets, both when a list is built here and when a caller's
// list is read.
ULONG Aligned8(ULONG size)
{
    return (size + 7) & ~7u;
}

// Answers `size` bytes from `answer`, or the size alone to a caller that gave no room.
NTSTATUS Answer(PIRP irp, const void* answer, ULONG size)
{
    ULONG room = IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl.OutputBufferLength;
    // Set before the room is checked, so that STATUS_BUFFER_OVERFLOW carries the size to a caller
    // that is only asking for it.
    irp->IoStatus.Information = size;
    if (room == 0)
        return STATUS_BUFFER_OVERFLOW;
    if (room < size)
    {
        // Some room, but too little, is an error rather than a size query: nothing is copied and
        // no size is reported.
        irp->IoStatus.Information = 0;
        return STATUS_BUFFER_TOO_SMALL;
    }
    std::memcpy(irp->AssociatedIrp.SystemBuffer, answer, size);
    return STATUS_SUCCESS;
}

// Two passes over the ranges, one for the size and one to copy; both must step in the same way or
// the copy would leave the buffer. With ranges of 82 and 64 bytes after the 8-byte head, the
// second starts at 96 (90 rounded up) and the size is 160. The gaps stay zero from the vector, and
// the last range gets no padding.
NTSTATUS AnswerRanges(PIRP irp, const KSPIN_DESCRIPTOR& pin)
{
    ULONG size = sizeof(KSMULTIPLE_ITEM);
    for (ULONG i = 0; i < pin.DataRangesCount; ++i)
        size = Aligned8(size) + pin.DataRanges[i]->FormatSize;
    std::vector<BYTE> list(size);
    auto* head = reinterpret_cast<KSMULTIPLE_ITEM*>(list.data());
    head->Size = size;
    head->Count = pin.DataRangesCount;
    ULONG at = sizeof(KSMULTIPLE_ITEM);
    for (ULONG i = 0; i < pin.DataRangesCount; ++i)
    {
        at = Aligned8(at);
        std::memcpy(list.data() + at, pin.DataRanges[i], pin.DataRanges[i]->FormatSize);
        at += pin.DataRanges[i]->FormatSize;
    }
    return Answer(irp, list.data(), size);
}

// The caller's ranges, in its order, against the pin's ranges: the first pair the pin's
// intersect handler answers decides. Without a handler the caller's range head is the format.
NTSTATUS Intersect(PKSFILTER filter, PIRP irp, KSP_PIN* request, ULONG inputLength,
                   const KSPIN_DESCRIPTOR_EX& descriptor)
{
    if (inputLength < sizeof(KSP_PIN) + sizeof(KSMULTIPLE_ITEM))
        return STATUS_INVALID_BUFFER_SIZE;
    auto* list = reinterpret_cast<KSMULTIPLE_ITEM*>(request + 1);
    ULONG listBytes = inputLength - sizeof(KSP_PIN);
    // The list states its own size, so it is held against the bytes that really came after the
    // KSP_PIN; from here on list->Size is the bound for every range.
    if (list->Size < sizeof(KSMULTIPLE_ITEM) || list->Size > listBytes)
        return STATUS_INVALID_BUFFER_SIZE;
    ULONG room = IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl.OutputBufferLength;
    PVOID data = irp->AssociatedIrp.SystemBuffer;
    auto* bytes = reinterpret_cast<BYTE*>(list);
    ULONG at = sizeof(KSMULTIPLE_ITEM);
    const KSPIN_DESCRIPTOR& pin = descriptor.PinDescriptor;
    // Count needs no check of its own: one larger than the list has room for runs into the bounds
    // checks below and fails the request.
    for (ULONG n = 0; n < list->Count; ++n)
    {
        at = Aligned8(at);
        // The fixed head must lie within the list before its FormatSize may be read.
        if (at + sizeof(KSDATARANGE) > list->Size)
            return STATUS_INVALID_BUFFER_SIZE;
        auto* callerRange = reinterpret_cast<PKSDATARANGE>(bytes + at);
        // Compared with the bytes left instead of being added to `at`, so that a huge FormatSize
        // cannot wrap the sum.
        if (callerRange->FormatSize < sizeof(KSDATARANGE) || callerRange->FormatSize > list->Size - at)
            return STATUS_INVALID_BUFFER_SIZE;
        at += callerRange->FormatSize;
        for (ULONG i = 0; i < pin.DataRangesCount; ++i)
        {
            PKSDATARANGE pinRange = pin.DataRanges[i];
            if (!KsDataRangeMatches(*pinRange, *callerRange))
                continue;
            if (!descriptor.IntersectHandler)
                return Answer(irp, callerRange, sizeof(KSDATAFORMAT));
            ULONG size = 0;
            NTSTATUS status =
                descriptor.IntersectHandler(filter, irp, request, callerRange, pinRange, room, data, &size);
            // Only STATUS_NO_MATCH lets the search go on; any other status, a failure included, is
            // the final answer.
            if (status == STATUS_NO_MATCH)
                continue;
            // A handler asked with no room reports the size through STATUS_BUFFER_OVERFLOW, so
            // `size` counts for that status as well as for success.
            irp->IoStatus.Information = NT_SUCCESS(status) || status == STATUS_BUFFER_OVERFLOW ? size : 0;
            return status;
        }
    }
    // Also the answer for an empty list or a pin without ranges.
    return STATUS_NO_MATCH;
}

// The pin's name: the "Name" of its name GUID (else its category) under the media categories.
NTSTATUS AnswerName(PIRP irp, const KSPIN_DESCRIPTOR& pin)
{
    const GUID* named = pin.Name ? pin.Name : pin.Category;
    if (!named)
        return STATUS_NOT_FOUND;
    std::string guid = KsGuidText(*named);
    std::u16string path = u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\MediaCategories\\" +
                          std::u16string(guid.begin(), guid.end());
    // UNICODE_STRING lengths are in bytes, two for each character. The string points into `path`,
    // which therefore has to outlive the open.
    UNICODE_STRING keyName = {static_cast<USHORT>(path.size() * sizeof(WCHAR)),
                              static_cast<USHORT>(path.size() * sizeof(WCHAR)), path.data()};
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &keyName, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
    HANDLE key;
    if (!NT_SUCCESS(ZwOpenKey(&key, KEY_READ, &attributes)))
        return STATUS_NOT_FOUND;
    char16_t value[] = u"Name";
    // "Name" is 4 characters, so 8 bytes, and 10 with its terminator.
    UNICODE_STRING valueName = {8, 10, value};
    ULONG needed = 0;
    // Asks for the size alone; its status is ignored because the second query decides.
    ZwQueryValueKey(key, &valueName, KeyValuePartialInformation, nullptr, 0, &needed);
    // When the first query gave no size, the buffer still has the length of the fixed structure,
    // so the second query gets a valid one.
    std::vector<BYTE> record(needed ? needed : sizeof(KEY_VALUE_PARTIAL_INFORMATION));
    NTSTATUS status = ZwQueryValueKey(key, &valueName, KeyValuePartialInformation, record.data(),
                                      static_cast<ULONG>(record.size()), &needed);
    // Closed before the result is looked at, so that the failure return below does not leak the
    // handle.
    ZwClose(key);
    auto* info = reinterpret_cast<KEY_VALUE_PARTIAL_INFORMATION*>(record.data());
    if (!NT_SUCCESS(status) || info->Type != REG_SZ)
        return STATUS_NOT_FOUND;
    // Answered with its terminator, whether or not the stored text had one.
    std::u16string name(reinterpret_cast<const char16_t*>(info->Data), info->DataLength / sizeof(WCHAR));
    // Stored text "Mic" with or without terminators comes out as 3 characters, answered as 8 bytes
    // with the one added below.
    while (!name.empty() && name.back() == 0)
        name.pop_back();
    return Answer(irp, name.c_str(), static_cast<ULONG>((name.size() + 1) * sizeof(WCHAR)));
}

// For a SET the same buffer and length carry the new value in, so `room` is then the size of the
// caller's input. Flags is compared as a whole: a request with further bits set is refused.
NTSTATUS ConnectionProperty(KsPinState* pin, PIRP irp, const KSPROPERTY& property)
{
    PKSPIN made = &pin->Public;
    ULONG room = IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl.OutputBufferLength;
    PVOID data = irp->AssociatedIrp.SystemBuffer;
    switch (property.Id)
    {
    case KSPROPERTY_CONNECTION_STATE:
        if (property.Flags == KSPROPERTY_TYPE_GET)
        {
            // The state the driver last accepted, which can differ from the ClientState the
            // program asked for.
            KSSTATE state = made->DeviceState;
            return Answer(irp, &state, sizeof state);
        }
        if (property.Flags != KSPROPERTY_TYPE_SET)
            return STATUS_INVALID_PARAMETER;
        if (room < sizeof(KSSTATE))
            return STATUS_BUFFER_TOO_SMALL;
        return KsPinSetState(made, *static_cast<KSSTATE*>(data));
    case KSPROPERTY_CONNECTION_DATAFORMAT:
        if (property.Flags == KSPROPERTY_TYPE_GET)
            return Answer(irp, made->ConnectionFormat, made->ConnectionFormat->FormatSize);
        if (property.Flags != KSPROPERTY_TYPE_SET)
            return STATUS_INVALID_PARAMETER;
        return KsPinChangeFormat(made, static_cast<const KSDATAFORMAT*>(data), room);
    // This status ends the request: KsPinProperty turns to the driver's automation table only on
    // STATUS_PROPSET_NOT_FOUND.
    default:
        return STATUS_NOT_FOUND;
    }
}
}

// All three GUIDs have to fit: a range with a zero SubFormat takes any sub format, but still only
// its own major format and specifier.
bool KsDataRangeMatches(const KSDATARANGE& range, const KSDATAFORMAT& format)
{
    return Fits(range.MajorFormat, format.MajorFormat) && Fits(range.SubFormat, format.SubFormat) &&
           Fits(range.Specifier, format.Specifier);
}

// Reads the KSPROPERTY head before looking at `inputLength`, so the caller must pass at least that
// much. Everything here is read-only, hence GET alone is taken.
NTSTATUS KsHandlePinProperty(PKSFILTER filter, PIRP irp, PVOID input, ULONG inputLength)
{
    auto* property = static_cast<PKSPROPERTY>(input);
    if (property->Flags != KSPROPERTY_TYPE_GET)
        return STATUS_INVALID_DEVICE_REQUEST;
    const KSFILTER_DESCRIPTOR* filterDescriptor = filter->Descriptor;
    // Answered before the KSP_PIN size check because the count of pins names no pin, and a plain
    // KSPROPERTY is enough for it.
    if (property->Id == KSPROPERTY_PIN_CTYPES)
        return Answer(irp, &filterDescriptor->PinDescriptorsCount, sizeof(ULONG));
    if (inputLength < sizeof(KSP_PIN))
        return STATUS_INVALID_BUFFER_SIZE;
    auto* request = static_cast<KSP_PIN*>(input);
    const KSPIN_DESCRIPTOR_EX* descriptor = KsPinDescriptorOf(filterDescriptor, request->PinId);
    if (!descriptor)
        return STATUS_INVALID_PARAMETER;
    const KSPIN_DESCRIPTOR& pin = descriptor->PinDescriptor;
    switch (property->Id)
    {
    case KSPROPERTY_PIN_CINSTANCES:
    {
        // The child pins may only be walked under the filter's control mutex; the count is copied
        // into `counts`, so the answer itself needs no lock.
        KsFilterAcquireControl(filter);
        KSPIN_CINSTANCES counts = {descriptor->InstancesPossible, KsFilterGetChildPinCount(filter, request->PinId)};
        KsFilterReleaseControl(filter);
        return Answer(irp, &counts, sizeof counts);
    }
    case KSPROPERTY_PIN_DATAFLOW:
        return Answer(irp, &pin.DataFlow, sizeof pin.DataFlow);
    case KSPROPERTY_PIN_COMMUNICATION:
        return Answer(irp, &pin.Communication, sizeof pin.Communication);
    case KSPROPERTY_PIN_CATEGORY:
        return pin.Category ? Answer(irp, pin.Category, sizeof(GUID)) : STATUS_NOT_FOUND;
    case KSPROPERTY_PIN_DATARANGES:
        return AnswerRanges(irp, pin);
    case KSPROPERTY_PIN_NAME:
        return AnswerName(irp, pin);
    case KSPROPERTY_PIN_DATAINTERSECTION:
    {
        // The driver's intersect handler runs with the control mutex held. Intersect has many
        // returns, so the mutex is taken and released around it here.
        KsFilterAcquireControl(filter);
        NTSTATUS status = Intersect(filter, irp, request, inputLength, *descriptor);
        KsFilterReleaseControl(filter);
        return status;
    }
    default:
        return STATUS_NOT_FOUND;
    }
}

// Wraps the request in an IRP of its own, so that the handlers see it as a device control on the
// pin's handle. The connection set is handled by the library first; other sets go to the pin's
// automation table. `data` serves both directions: the answer of a GET, the value of a SET.
NTSTATUS KsPinProperty(PKSPIN pin, const void* property, ULONG propertyLength, void* data, ULONG dataLength,
                       ULONG_PTR* information)
{
    KernelAssertIrqlAtMost(PASSIVE_LEVEL, "KsPinProperty");
    *information = 0;
    if (propertyLength < sizeof(KSPROPERTY))
        return STATUS_INVALID_BUFFER_SIZE;
    KsPinState* state = StateOf(pin);
    PIRP irp = IoAllocateIrp(1, FALSE);
    if (!irp)
        return STATUS_INSUFFICIENT_RESOURCES;
    // A newly allocated IRP has no current stack location; this step makes its only one current,
    // so it must come before the fields are filled in.
    IoSetNextIrpStackLocation(irp);
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    stack->MajorFunction = IRP_MJ_DEVICE_CONTROL;
    stack->DeviceObject = state->Handle.DeviceObject;
    // The handle's contexts lead from the IRP back to the filter and the pin.
    stack->FileObject = &state->Handle;
    stack->Parameters.DeviceIoControl.IoControlCode = IOCTL_KS_PROPERTY;
    stack->Parameters.DeviceIoControl.InputBufferLength = propertyLength;
    stack->Parameters.DeviceIoControl.OutputBufferLength = dataLength;
    // The caller's buffer itself, not a copy: answers land in it directly, and it stays the
    // caller's when the IRP is freed.
    irp->AssociatedIrp.SystemBuffer = data;
    // The library's copy of the request, so that no handler can change the caller's.
    std::vector<BYTE> input(static_cast<const BYTE*>(property), static_cast<const BYTE*>(property) + propertyLength);
    auto* asked = reinterpret_cast<PKSPROPERTY>(input.data());
    NTSTATUS status =
        asked->Set == KSPROPSETID_Connection ? ConnectionProperty(state, irp, *asked) : STATUS_PROPSET_NOT_FOUND;
    // Any other result of the connection set stands, errors included, and the driver's table is
    // not asked.
    if (status == STATUS_PROPSET_NOT_FOUND)
        status = KsDispatchTableProperty(pin->Descriptor->AutomationTable, &state->Filter->Public, irp, input.data(),
                                         propertyLength);
    *information = NT_SUCCESS(status) || status == STATUS_BUFFER_OVERFLOW ? irp->IoStatus.Information : 0;
    // Freed last, since the information is read out of the IRP just above.
    IoFreeIrp(irp);
    return status;
}
