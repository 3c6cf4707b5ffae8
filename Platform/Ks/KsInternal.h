#pragma once
// Internal to the kernel-streaming substitute: the library's own state behind its objects.
#include "Platform/Ks/KsHost.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

// Entries are pool blocks (tag "KsBg"), so a bag that cannot grow fails like the kernel's.
struct KsBag
{
    struct Entry
    {
        Entry* Next;
        PVOID Item;
        PFNKSFREE Free;
    };
    std::mutex Lock;
    Entry* Head = nullptr; // newest first

    void FreeAll();
};
constexpr ULONG kKsBagPoolTag = 0x6742734B; // "KsBg"

struct KsDeviceState;
struct KsOutstandingRequest;
struct KsPinState;

struct KsFactoryState
{
    KSFILTERFACTORY Public{};
    KsDeviceState* Device = nullptr;
    KsBag Bag;
    std::string Reference; // reference string of its interfaces ("" for none)
    ULONG64 Serial = 0;    // tells factories apart even when one reuses another's memory
    bool ClassesOn = true;
    std::vector<std::string> Registered; // interface paths now present
    std::vector<PKSFILTER> Filters;      // open and not yet being closed; under the device mutex
    std::u16string SymbolicLink;         // KsFilterFactoryGetSymbolicLink's text, made on first use
    UNICODE_STRING SymbolicLinkString{};
};

struct KsFilterState
{
    KSFILTER Public{};
    KsFactoryState* Factory = nullptr;
    KsDeviceState* Device = nullptr;
    KsBag Bag;
    KMUTEX Control;
    KSPIN_LOCK EventLock;
    PKSEVENT_ENTRY Events = nullptr;
    KsUserFile* File = nullptr; // the program's handle it was opened through; under the device mutex
    // Under the library's request lock (KsRequests.cpp): dispatches running on the filter,
    // which its close waits for, and the programs' requests the driver holds.
    int Active = 0;
    std::vector<KsOutstandingRequest*> Outstanding;
    std::vector<KsPinState*> Pins; // open pins, oldest first; under the control mutex
};

// Counted: a program's handle keeps its device's state (and its mutex) alive after removal.
struct KsDeviceState
{
    KSDEVICE Public{};
    DEVICE_OBJECT Functional{};
    DEVICE_OBJECT Physical{};
    PDEVICE_OBJECT Bus = nullptr; // the bus's device object below the function, if any
    KsBag Bag;
    KMUTEX Mutex;
    std::string InstancePath;
    std::atomic<bool> SurpriseRemoved{false}; // read by pins without the device mutex
    std::vector<KsFactoryState*> Factories;
    std::atomic<LONG> References{1};
    // Filters not yet freed, whether listed or being closed by a program's handle: a removal
    // waits until none is left, so that no Close runs on a device whose context has gone.
    std::mutex FiltersLock;
    std::condition_variable FiltersGone;
    int LiveFilters = 0;
};

// A program's open handle (FILE_OBJECT) on a filter.
struct KsUserFile
{
    FILE_OBJECT Object{};
    KsDeviceState* Device = nullptr; // counted
    PKSFILTER Filter = nullptr;      // null once closed; under the device mutex
};

inline KsDeviceState* StateOf(PKSDEVICE device)
{
    return static_cast<KsDeviceState*>(device->KsPrivate);
}
inline KsFactoryState* StateOf(PKSFILTERFACTORY factory)
{
    return static_cast<KsFactoryState*>(factory->KsPrivate);
}
inline KsFilterState* StateOf(PKSFILTER filter)
{
    return static_cast<KsFilterState*>(filter->KsPrivate);
}

inline KsPinState* StateOf(PKSPIN pin)
{
    return static_cast<KsPinState*>(pin->KsPrivate);
}

void KsReferenceDeviceState(KsDeviceState* device);
void KsReleaseDeviceState(KsDeviceState* device);

// The path of the factory's device interface under `category`.
std::string KsInterfacePath(const KsFactoryState* factory, const GUID& category);

// Registers or withdraws the factory's device interfaces to match its state and its device's.
void KsUpdateDeviceInterfaces(KsFactoryState* factory);

// Makes a filter of the factory, linked into its list (and bound to `file` when given), and runs
// the Create dispatch. The caller holds the device mutex and has checked the factory; the mutex
// is released before Create runs and taken again before returning.
NTSTATUS KsCreateFilter(KsFactoryState* factory, KsUserFile* file, PKSFILTER* filter);
// Closes a filter the caller took off its factory's list (under the device mutex): waits for its
// running dispatches, cancels what the driver holds of it, disables its events, runs the Close
// dispatch and frees it.
void KsCloseTakenFilter(PKSFILTER filter);
// Takes the filter off its factory's list and unbinds its handle; the caller holds the device
// mutex. False when it is off the list already (someone else closes it).
bool KsTakeFilter(PKSFILTER filter);
// Waits until every filter of the device has been freed.
void KsWaitFiltersGone(KsDeviceState* device);

// Requests (KsRequests.cpp).
// Counts a dispatch running on the filter; KsCloseTakenFilter waits until none runs.
void KsEnterFilter(KsFilterState* filter);
void KsLeaveFilter(KsFilterState* filter);
void KsWaitFilterIdle(KsFilterState* filter);
// Cancels the programs' requests the driver holds of the filter; after its Close, forgets those
// it never completed.
void KsCancelOutstanding(KsFilterState* filter);
void KsForgetOutstanding(KsFilterState* filter);
// Disables every event enabled on the filter (its handle is going).
void KsFreeFilterEvents(KsFilterState* filter);

// Pins (KsPin.cpp): closes every pin still open on a filter that is closing (state stepped down
// to STOP, Close dispatch, what the driver still holds completed).
void KsClosePinsOf(KsFilterState* filter);
// The library's own answers of KSPROPSETID_Pin on a filter (KsPinProperties.cpp), for items
// the filter's automation table does not have.
NTSTATUS KsHandlePinProperty(PKSFILTER filter, PIRP irp, PVOID input, ULONG inputLength);
