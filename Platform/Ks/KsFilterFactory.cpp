#include "Platform/Ks/KsInternal.h"

#include <algorithm>

namespace
{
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
}

NTSTATUS KsCreateFilterFactory(PDEVICE_OBJECT deviceObject, const KSFILTER_DESCRIPTOR* descriptor,
                               PCWSTR referenceString, PVOID, ULONG, PVOID, PVOID, PKSFILTERFACTORY* factory)
{
    KernelAssertIrqlAtMost(PASSIVE_LEVEL, "KsCreateFilterFactory");
    PKSDEVICE device = KsGetDeviceForDeviceObject(deviceObject);
    if (!device || !descriptor)
        return STATUS_INVALID_PARAMETER;
    auto* state = new KsFactoryState;
    state->Device = StateOf(device);
    state->Reference = ReferenceOf(descriptor, referenceString);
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
    return StateOf(factory)->ClassesOn ? TRUE : FALSE;
}

PKSFILTERFACTORY KsFilterFactoryGetNextSiblingFilterFactory(PKSFILTERFACTORY factory)
{
    const auto& factories = StateOf(factory)->Device->Factories;
    auto at = std::find(factories.begin(), factories.end(), StateOf(factory));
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
    return &StateOf(filter)->Factory->Device->Public;
}

void KsFilterAcquireControl(PKSFILTER filter)
{
    KeWaitForSingleObject(&StateOf(filter)->Control, Executive, KernelMode, FALSE, nullptr);
}

void KsFilterReleaseControl(PKSFILTER filter)
{
    KeReleaseMutex(&StateOf(filter)->Control, FALSE);
}

NTSTATUS KsOpenFilter(PKSFILTERFACTORY factory, PKSFILTER* filter)
{
    *filter = nullptr;
    KsFactoryState* owner = StateOf(factory);
    auto* state = new KsFilterState;
    state->Factory = owner;
    state->Public.Descriptor = factory->FilterDescriptor;
    state->Public.Bag = &state->Bag;
    state->Public.KsPrivate = state;
    KeInitializeMutex(&state->Control, 0);
    KeInitializeSpinLock(&state->EventLock);
    PKSFILTER created = &state->Public;

    PKSDEVICE device = &owner->Device->Public;
    KsAcquireDevice(device);
    owner->Filters.push_back(created);
    KsReleaseDevice(device);

    const KSFILTER_DISPATCH* dispatch = factory->FilterDescriptor->Dispatch;
    NTSTATUS status = STATUS_SUCCESS;
    if (dispatch && dispatch->Create)
    {
        IRP irp{};
        KsFilterAcquireControl(created);
        status = dispatch->Create(created, &irp);
        KsFilterReleaseControl(created);
    }
    if (!NT_SUCCESS(status))
    {
        KsAcquireDevice(device);
        owner->Filters.erase(std::remove(owner->Filters.begin(), owner->Filters.end(), created), owner->Filters.end());
        KsReleaseDevice(device);
        state->Bag.FreeAll();
        delete state;
        return status;
    }
    *filter = created;
    return status;
}

NTSTATUS KsCloseFilter(PKSFILTER filter)
{
    KsFilterState* state = StateOf(filter);
    const KSFILTER_DISPATCH* dispatch = filter->Descriptor->Dispatch;
    NTSTATUS status = STATUS_SUCCESS;
    if (dispatch && dispatch->Close)
    {
        IRP irp{};
        KsFilterAcquireControl(filter);
        status = dispatch->Close(filter, &irp);
        KsFilterReleaseControl(filter);
    }
    PKSDEVICE device = &state->Factory->Device->Public;
    KsAcquireDevice(device);
    auto& filters = state->Factory->Filters;
    filters.erase(std::remove(filters.begin(), filters.end(), filter), filters.end());
    KsReleaseDevice(device);
    state->Bag.FreeAll();
    delete state;
    return status;
}
