#pragma once
// Automation tables: the property and event sets a filter answers. A program's request reaches
// the filter through its handle (DeviceIoControl); the library finds the set and the item,
// checks the request against the item's minimum sizes and only then calls the handler, under
// the filter's control mutex, at PASSIVE_LEVEL, in the requesting program's context
// (UserProcess.h), so that the handler can reference the program's events and lock its memory.
#include "Platform/Base/KsCommon.h"
#include "Platform/Ks/KsFilter.h"

struct KSEVENT_ENTRY;
using PKSEVENT_ENTRY = KSEVENT_ENTRY*;

// A property handler: `request` is the library's copy of the caller's property (at least
// MinProperty bytes), `data` its copy of the caller's data (at least MinData bytes; null when
// the item takes none). For a GET the bytes answered are Irp->IoStatus.Information, which
// starts at MinData; a SET answers none unless the handler says so. A handler that keeps the
// request marks it pending (IoMarkIrpPending), queues it (KsQueue.h) and returns
// STATUS_PENDING; it completes it later with IoCompleteRequest.
using PFNKSHANDLER = NTSTATUS (*)(PIRP irp, PKSIDENTIFIER request, PVOID data);
// Adds an enabled event to the object's list in place of the library (KsAddEvent).
using PFNKSADDEVENT = NTSTATUS (*)(PIRP irp, PKSEVENTDATA eventData, PKSEVENT_ENTRY eventEntry);
// Takes an enabled event off the object's list in place of the library (KsRemoveEvent).
using PFNKSREMOVEEVENT = void (*)(PFILE_OBJECT fileObject, PKSEVENT_ENTRY eventEntry);

struct KSPROPERTY_VALUES; // value ranges and defaults: no item here has them
struct KSFASTPROPERTY_ITEM;
struct KSMETHOD_SET;

// Members default to none, so that tables can name only what an item has.
struct KSPROPERTY_ITEM
{
    ULONG PropertyId = 0;
    PFNKSHANDLER GetPropertyHandler = nullptr; // null: the property cannot be read
    ULONG MinProperty = 0;                     // bytes of request, at least sizeof(KSPROPERTY)
    ULONG MinData = 0;                         // bytes of data
    PFNKSHANDLER SetPropertyHandler = nullptr; // null: the property cannot be written
    const KSPROPERTY_VALUES* Values = nullptr;
    ULONG RelationsCount = 0;
    const KSPROPERTY* Relations = nullptr;
    PFNKSHANDLER SupportHandler = nullptr;
    ULONG SerializedSize = 0;
};

struct KSPROPERTY_SET
{
    const GUID* Set = nullptr;
    ULONG PropertiesCount = 0;
    const KSPROPERTY_ITEM* PropertyItem = nullptr;
    ULONG FastIoCount = 0;
    const KSFASTPROPERTY_ITEM* FastIoTable = nullptr;
};

struct KSEVENT_ITEM
{
    ULONG EventId = 0;
    ULONG DataInput = 0;      // bytes of event data the enabling request brings, at least sizeof(KSEVENTDATA)
    ULONG ExtraEntryData = 0; // bytes the library allocates behind each KSEVENT_ENTRY for the driver
    PFNKSADDEVENT AddHandler = nullptr;
    PFNKSREMOVEEVENT RemoveHandler = nullptr;
    PFNKSHANDLER SupportHandler = nullptr;
};

struct KSEVENT_SET
{
    const GUID* Set = nullptr;
    ULONG EventsCount = 0;
    const KSEVENT_ITEM* EventItem = nullptr;
};

struct KSAUTOMATION_TABLE
{
    ULONG PropertySetsCount = 0;
    ULONG PropertyItemSize = 0; // 0 or sizeof(KSPROPERTY_ITEM); a larger size steps over driver data
    const KSPROPERTY_SET* PropertySets = nullptr;
    ULONG MethodSetsCount = 0;
    ULONG MethodItemSize = 0;
    const KSMETHOD_SET* MethodSets = nullptr;
    ULONG EventSetsCount = 0;
    ULONG EventItemSize = 0; // 0 or sizeof(KSEVENT_ITEM), likewise
    const KSEVENT_SET* EventSets = nullptr;
    PVOID Alignment = nullptr;
};

// The filter a program's request came to, for the handlers.
PKSFILTER KsGetFilterFromIrp(PIRP irp);
