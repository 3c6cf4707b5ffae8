/*
 * Creates and deletes filter factories, and opens and closes the filters made from them. The
 * device mutex guards the factory and filter lists, while a separate lock guards the count of
 * filters that still exist. Closing has two steps: KsTakeFilter unlinks the filter under the
 * device mutex, and KsCloseTakenFilter then does the slow work without it. A filter therefore
 * leaves its list before it leaves the count, and KsWaitFiltersGone waits on the count.
 */
#include "Platform/Ks/KsInternal.h"

#include <algorithm>

namespace
{
std::atomic<ULONG64> nextFactorySerial{1};

// An explicit string wins over the descriptor's GUID, and with neither the reference is empty. For
// example, Wave0 becomes wave0.
std::string ReferenceOf(const KSFILTER_DESCRIPTOR* descriptor, PCWSTR referenceString)
{
    std::string reference;
    if (referenceString)
    {
        // Reference strings are plain ASCII names; interface paths are compared in lower case.
        for (PCWSTR c = referenceString; *c; ++c)
            reference += static_cast<char>(*c >= u'A' && *c <= u'Z' ? *c - u'A' + u'a' : *c & 0x7F);
    }
    else if (descriptor->ReferenceGuid)
    {
        reference = KsGuidText(*descriptor->ReferenceGuid);
    }
    return reference;
}

void Unlink(std::vector<PKSFILTER>& filters, PKSFILTER filter)
{
    filters.erase(std::remove(filters.begin(), filters.end(), filter), filters.end());
}

// The last step of every filter's end: a removal waiting for its device's filters goes on.
void DeleteFilter(KsFilterState* state)
{
    // The device pointer is read before the filter's state is deleted. Notifying under the lock
    // keeps the waiter from going on to free the device while its condition variable is still in
    // use.
    KsDeviceState* device = state->Device;
    delete state;
    std::lock_guard<std::mutex> guard(device->FiltersLock);
    if (--device->LiveFilters == 0)
        device->FiltersGone.notify_all();
}

// For a filter whose Create failed: its bag is emptied, but the driver's Close is not called.
void FreeFilter(KsFilterState* state)
{
    state->Bag.FreeAll();
    DeleteFilter(state);
}
}

NTSTATUS KsCreateFilterFactory(PDEVICE_OBJECT deviceObject, const KSFILTER_DESCRIPTOR* descriptor,
                               PCWSTR referenceString, PVOID, ULONG, PVOID, PVOID, PKSFILTERFACTORY* factory)
{
    KernelAssertIrqlAtMost(PASSIVE_LEVEL, "KsCreateFilterFactory");
    PKSDEVICE device = KsGetDeviceForDeviceObject(deviceObject);
    if (!device || !descriptor)
        return STATUS_INVALID_PARAMETER;
    // The factory is filled in completely before it joins the device's list, where others can find
    // it.
    auto* state = new KsFactoryState;
    state->Device = StateOf(device);
    state->Reference = ReferenceOf(descriptor, referenceString);
    state->Serial = nextFactorySerial.fetch_add(1);
    state->Public.FilterDescriptor = descriptor;
    state->Public.Bag = &state->Bag;
    state->Public.KsPrivate = state;
    KsAcquireDevice(device);
    state->Device->Factories.push_back(state);
    KsUpdateDeviceInterfaces(state);
    KsReleaseDevice(device);
    if (factory)
        *factory = &state->Public;
    return STATUS_SUCCESS;
}

NTSTATUS KsDeleteFilterFactory(PKSFILTERFACTORY factory)
{
    KsFactoryState* state = StateOf(factory);
    PKSDEVICE device = &state->Device->Public;
    KsAcquireDevice(device);
    if (!state->Filters.empty())
    {
        KsReleaseDevice(device);
        DbgPrint("ks: a filter factory with open filters cannot be deleted\n");
        return STATUS_UNSUCCESSFUL;
    }
    // The interfaces are switched off while the factory is still on the list. Its bag is freed
    // after the mutex is released, when the factory can no longer be found through the device.
    state->ClassesOn = false;
    KsUpdateDeviceInterfaces(state);
    auto& factories = state->Device->Factories;
    factories.erase(std::remove(factories.begin(), factories.end(), state), factories.end());
    KsReleaseDevice(device);
    state->Bag.FreeAll();
    delete state;
    return STATUS_SUCCESS;
}

NTSTATUS KsFilterFactorySetDeviceClassesState(PKSFILTERFACTORY factory, BOOLEAN newState)
{
    KsFactoryState* state = StateOf(factory);
    KsAcquireDevice(&state->Device->Public);
    state->ClassesOn = newState != FALSE;
    KsUpdateDeviceInterfaces(state);
    KsReleaseDevice(&state->Device->Public);
    return STATUS_SUCCESS;
}

BOOLEAN KsFilterFactoryGetDeviceClassesState(PKSFILTERFACTORY factory)
{
    // This is the state asked for, not whether the interfaces have arrived, which also depends on
    // the device being started.
    return StateOf(factory)->ClassesOn ? TRUE : FALSE;
}

PKSFILTERFACTORY KsFilterFactoryGetNextSiblingFilterFactory(PKSFILTERFACTORY factory)
{
    const auto& factories = StateOf(factory)->Device->Factories;
    auto at = std::find(factories.begin(), factories.end(), StateOf(factory));
    // With factories A and B, A gives B and B gives null; a factory no longer on the list also
    // gives null. The caller holds the device mutex, as it is not taken here.
    return at == factories.end() || at + 1 == factories.end() ? nullptr : &(*(at + 1))->Public;
}

PKSDEVICE KsFilterFactoryGetParentDevice(PKSFILTERFACTORY factory)
{
    return &StateOf(factory)->Device->Public;
}

PKSFILTER KsFilterFactoryGetFirstChildFilter(PKSFILTERFACTORY factory)
{
    const auto& filters = StateOf(factory)->Filters;
    return filters.empty() ? nullptr : filters.front();
}

PKSFILTER KsFilterGetNextSiblingFilter(PKSFILTER filter)
{
    const auto& filters = StateOf(filter)->Factory->Filters;
    auto at = std::find(filters.begin(), filters.end(), filter);
    return at == filters.end() || at + 1 == filters.end() ? nullptr : *(at + 1);
}

PKSFILTERFACTORY KsFilterGetParentFilterFactory(PKSFILTER filter)
{
    return &StateOf(filter)->Factory->Public;
}

PKSDEVICE KsFilterGetDevice(PKSFILTER filter)
{
    return &StateOf(filter)->Device->Public;
}

void KsFilterAcquireControl(PKSFILTER filter)
{
    KeWaitForSingleObject(&StateOf(filter)->Control, Executive, KernelMode, FALSE, nullptr);
}

void KsFilterReleaseControl(PKSFILTER filter)
{
    KeReleaseMutex(&StateOf(filter)->Control, FALSE);
}

// The caller holds the device mutex exactly once, and holds it again on return. It is released
// while the driver's Create runs, and because it is recursive, a second hold would keep other
// threads out during that time.
NTSTATUS KsCreateFilter(KsFactoryState* owner, KsUserFile* file, PKSFILTER* filter)
{
    *filter = nullptr;
    auto* state = new KsFilterState;
    state->Factory = owner;
    state->Device = owner->Device;
    state->File = file;
    state->Public.Descriptor = owner->Public.FilterDescriptor;
    state->Public.Bag = &state->Bag;
    state->Public.KsPrivate = state;
    KeInitializeMutex(&state->Control, 0);
    KeInitializeSpinLock(&state->EventLock);
    PKSFILTER created = &state->Public;
    {
        // The filter is counted before it is listed, so a removal cannot take it from the list and
        // then miss it in the count.
        std::lock_guard<std::mutex> guard(owner->Device->FiltersLock);
        ++owner->Device->LiveFilters;
    }
    owner->Filters.push_back(created);
    if (file)
    {
        file->Filter = created;
        file->Object.FsContext = created;
    }
    // The filter is on the list now, so that a removal of its device closes it; it counts as
    // busy until Create has run, so that such a close waits for it.
    KsEnterFilter(state);
    PKSDEVICE device = &owner->Device->Public;
    KsReleaseDevice(device);

    const KSFILTER_DISPATCH* dispatch = created->Descriptor->Dispatch;
    NTSTATUS status = STATUS_SUCCESS;
    if (dispatch && dispatch->Create)
    {
        IRP irp{};
        KsFilterAcquireControl(created);
        status = dispatch->Create(created, &irp);
        KsFilterReleaseControl(created);
    }
    // The busy mark goes before the device mutex is taken again, so that a close waiting for this
    // filter can proceed.
    KsLeaveFilter(state);
    KsAcquireDevice(device);
    if (NT_SUCCESS(status))
    {
        *filter = created;
        return status;
    }
    // A failed Create has no Close; the filter goes unless a removal is closing it already.
    if (KsTakeFilter(created))
    {
        // The bag is emptied without the device mutex, which is then taken back because the caller
        // expects to hold it.
        KsReleaseDevice(device);
        FreeFilter(state);
        KsAcquireDevice(device);
    }
    return status;
}

// Called under the device mutex. Whoever gets true has unlinked the filter and must close it; a
// later caller gets false, so the filter's Close runs once.
bool KsTakeFilter(PKSFILTER filter)
{
    KsFilterState* state = StateOf(filter);
    auto& filters = state->Factory->Filters;
    if (std::find(filters.begin(), filters.end(), filter) == filters.end())
        return false;
    Unlink(filters, filter);
    // Requests already running on the filter still find it through the file object's
    // FsContext; the close waits for them. New ones see the handle without a filter.
    if (state->File)
    {
        state->File->Filter = nullptr;
        state->File = nullptr;
    }
    return true;
}

void KsCloseTakenFilter(PKSFILTER filter)
{
    KsFilterState* state = StateOf(filter);
    // The caller must not hold the device mutex here, as a request still running may need it to
    // finish.
    KsWaitFilterIdle(state);
    // The handle's cleanup first, as the I/O manager does: what the driver holds of it is
    // cancelled and its events go; then the filter's Close.
    KsCancelOutstanding(state);
    KsFreeFilterEvents(state);
    KsClosePinsOf(state);
    const KSFILTER_DISPATCH* dispatch = filter->Descriptor->Dispatch;
    if (dispatch && dispatch->Close)
    {
        IRP irp{};
        KsFilterAcquireControl(filter);
        dispatch->Close(filter, &irp);
        KsFilterReleaseControl(filter);
    }
    // The bag outlasts Close, which may use objects in it. DeleteFilter comes last because the
    // steps before it still use the state.
    state->Bag.FreeAll();
    KsForgetOutstanding(state);
    DeleteFilter(state);
}

void KsWaitFiltersGone(KsDeviceState* device)
{
    std::unique_lock<std::mutex> lock(device->FiltersLock);
    // The count includes filters already taken off their lists but still closing. The condition is
    // tested before sleeping and after each wake-up, so a count of 0 returns at once.
    device->FiltersGone.wait(lock, [device] { return device->LiveFilters == 0; });
}

NTSTATUS KsOpenFilter(PKSFILTERFACTORY factory, PKSFILTER* filter)
{
    PKSDEVICE device = &StateOf(factory)->Device->Public;
    KsAcquireDevice(device);
    // No file object is linked to a filter opened this way, so KsTakeFilter has none to detach
    // later.
    NTSTATUS status = KsCreateFilter(StateOf(factory), nullptr, filter);
    KsReleaseDevice(device);
    return status;
}

NTSTATUS KsCloseFilter(PKSFILTER filter)
{
    PKSDEVICE device = KsFilterGetDevice(filter);
    KsAcquireDevice(device);
    bool taken = KsTakeFilter(filter);
    KsReleaseDevice(device);
    // If someone else took the filter first, this returns success without waiting for that close
    // to end.
    if (taken)
        KsCloseTakenFilter(filter);
    return STATUS_SUCCESS;
}
