/*
 * Carries a kernel-streaming device from driver load through add, start, stop, power change and
 * removal, calling the driver's dispatch and keeping the library's state in step. The driver's
 * entry registers a descriptor through KsInitializeDriver, and AddDevice later looks it up by
 * driver object. One KsDeviceState holds the physical and functional device objects, the public
 * KSDEVICE, the bag and the factory list. A device must be added before the other Plug and Play
 * calls and removed last, since removal closes its filters, deletes its factories and drops a
 * reference to the state.
 */
#include "Platform/Ks/KsInternal.h"

#include <cstdio>
#include <map>

namespace
{
struct DriverRegistration
{
    const KSDEVICE_DESCRIPTOR* Descriptor;
};

// Guards the table below, and is held just for the lookup or change itself, not while a driver's
// Add runs.
std::mutex driversLock;
std::map<PDRIVER_OBJECT, DriverRegistration> drivers;

// An absent descriptor or dispatch table yields a static table of null entries, so callers test
// the one entry they want and not the table.
const KSDEVICE_DISPATCH* DispatchOf(PKSDEVICE device)
{
    static const KSDEVICE_DISPATCH none{};
    return device->Descriptor && device->Descriptor->Dispatch ? device->Descriptor->Dispatch : &none;
}

// Filters still open are closed first, one at a time and without the device mutex, so that
// a program's request still running on one can finish (it may need the mutex itself).
void DeleteFactories(KsDeviceState* state)
{
    // The search starts at the first factory again in each round, because the lists may change
    // while the mutex is free. With filters A and B opened in that order on one factory, B is
    // closed first, then A, and a third round finds none and leaves the loop.
    for (;;)
    {
        PKSFILTER filter = nullptr;
        KsAcquireDevice(&state->Public);
        for (KsFactoryState* factory : state->Factories)
            if (!factory->Filters.empty())
            {
                filter = factory->Filters.back();
                KsTakeFilter(filter);
                break;
            }
        KsReleaseDevice(&state->Public);
        if (!filter)
            break;
        KsCloseTakenFilter(filter);
    }
    // A program closing its handle took its filter off the list and may still be running its
    // Close, which may use the device's context and the factory.
    KsWaitFiltersGone(state);
    KsAcquireDevice(&state->Public);
    // KsDeleteFilterFactory takes the factory off this list, which is what ends the loop. It
    // acquires the device mutex again, which works because the mutex is recursive.
    while (!state->Factories.empty())
        KsDeleteFilterFactory(&state->Factories.back()->Public);
    KsReleaseDevice(&state->Public);
}

// The library's AddDevice: the physical device object is the one KsPnpAddDevice prepared.
NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT physicalDevice)
{
    auto* state = static_cast<KsDeviceState*>(physicalDevice->DeviceExtension);
    {
        std::lock_guard<std::mutex> guard(driversLock);
        auto found = drivers.find(driver);
        if (found == drivers.end())
            return STATUS_INVALID_DEVICE_REQUEST;
        state->Public.Descriptor = found->second.Descriptor;
    }
    state->Functional.DriverObject = driver;
    state->Functional.DeviceExtension = state;
    // The functional object sits on the bus device when there is one, otherwise on the physical
    // object. It needs one stack location more than the object below: over a physical object of
    // size 1 it gets 2.
    PDEVICE_OBJECT lower = state->Bus ? state->Bus : physicalDevice;
    state->Functional.StackSize = static_cast<CHAR>(lower->StackSize + 1);
    lower->AttachedDevice = &state->Functional;
    PKSDEVICE device = &state->Public;
    device->Bag = &state->Bag;
    device->FunctionalDeviceObject = &state->Functional;
    device->PhysicalDeviceObject = physicalDevice;
    device->NextDeviceObject = lower;
    device->SystemPowerState = PowerSystemWorking;
    device->DevicePowerState = PowerDeviceD0;

    const KSDEVICE_DISPATCH* dispatch = DispatchOf(device);
    // Add runs before the static filters get their factories. A failure here or in the loop below
    // undoes nothing on the spot; KsPnpAddDevice then deletes the state with the factories made so
    // far.
    NTSTATUS status = dispatch->Add ? dispatch->Add(device) : STATUS_SUCCESS;
    if (!NT_SUCCESS(status))
        return status;
    for (ULONG i = 0; i < device->Descriptor->FilterDescriptorsCount && NT_SUCCESS(status); ++i)
    {
        PKSFILTERFACTORY factory;
        status = KsCreateFilterFactory(&state->Functional, device->Descriptor->FilterDescriptors[i], nullptr, nullptr,
                                       0, nullptr, nullptr, &factory);
    }
    return status;
}

// Erasing a missing key does nothing, so KsHostUnloadDriver can call this again after
// DriverUnload.
void UnloadDriver(PDRIVER_OBJECT driver)
{
    std::lock_guard<std::mutex> guard(driversLock);
    drivers.erase(driver);
}

// Factories go before the device's bag, because a filter's Close may still use objects in it. The
// state's memory stays if someone else holds a reference.
void DeleteDevice(KsDeviceState* state)
{
    DeleteFactories(state);
    state->Bag.FreeAll();
    KsReleaseDeviceState(state);
}
}

void KsReferenceDeviceState(KsDeviceState* device)
{
    device->References.fetch_add(1, std::memory_order_relaxed);
}

void KsReleaseDeviceState(KsDeviceState* device)
{
    // The acquire and release order makes the other holders' writes visible to the last one before
    // it deletes the state. Taking a reference needs no such order, since its caller must already
    // have one.
    if (device->References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete device;
}

NTSTATUS KsInitializeDriver(PDRIVER_OBJECT driver, PCUNICODE_STRING, const KSDEVICE_DESCRIPTOR* descriptor)
{
    if (!driver || !driver->DriverExtension || !descriptor)
        return STATUS_INVALID_PARAMETER;
    {
        std::lock_guard<std::mutex> guard(driversLock);
        // The descriptor is stored by pointer, so it must outlive the registration. Registering
        // the same driver again replaces it.
        drivers[driver] = {descriptor};
    }
    driver->DriverExtension->AddDevice = AddDevice;
    driver->DriverUnload = UnloadDriver;
    return STATUS_SUCCESS;
}

void KsAcquireDevice(PKSDEVICE device)
{
    KeWaitForSingleObject(&StateOf(device)->Mutex, Executive, KernelMode, FALSE, nullptr);
}

void KsReleaseDevice(PKSDEVICE device)
{
    KeReleaseMutex(&StateOf(device)->Mutex, FALSE);
}

PKSFILTERFACTORY KsDeviceGetFirstChildFilterFactory(PKSDEVICE device)
{
    KsDeviceState* state = StateOf(device);
    return state->Factories.empty() ? nullptr : &state->Factories.front()->Public;
}

PKSDEVICE KsGetDeviceForDeviceObject(PDEVICE_OBJECT functionalDeviceObject)
{
    if (!functionalDeviceObject || !functionalDeviceObject->DeviceExtension)
        return nullptr;
    auto* state = static_cast<KsDeviceState*>(functionalDeviceObject->DeviceExtension);
    // The physical object carries the same extension, so the extension alone does not tell the two
    // apart; comparing the address does.
    return &state->Functional == functionalDeviceObject ? &state->Public : nullptr;
}

std::string KsDeviceInstancePath(const KsDeviceIdentity& identity)
{
    // Vendor 0x1234, product 0xABCD, interface 2 and serial AB1 give
    // usb#vid_1234&pid_abcd&mi_02#ab1; a negative interface number drops the mi part.
    char ids[48];
    if (identity.InterfaceNumber >= 0)
        std::snprintf(ids, sizeof ids, "usb#vid_%04x&pid_%04x&mi_%02x#", identity.VendorId, identity.ProductId,
                      identity.InterfaceNumber & 0xFF);
    else
        std::snprintf(ids, sizeof ids, "usb#vid_%04x&pid_%04x#", identity.VendorId, identity.ProductId);
    std::string path = ids;
    for (char c : identity.Serial)
        path += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return path;
}

NTSTATUS KsHostLoadDriver(PDRIVER_INITIALIZE entry, const std::u16string& registryPath, PDRIVER_OBJECT* driver)
{
    auto* object = new DRIVER_OBJECT{};
    object->DriverExtension = new DRIVER_EXTENSION{object, nullptr};
    std::u16string path = registryPath;
    // The length counts bytes without a terminator, so 10 characters give 20. The buffer is a
    // local copy, valid just while the driver's entry runs.
    UNICODE_STRING counted;
    counted.Buffer = path.data();
    counted.Length = static_cast<USHORT>(path.size() * sizeof(WCHAR));
    counted.MaximumLength = counted.Length;
    NTSTATUS status = entry(object, &counted);
    if (!NT_SUCCESS(status))
    {
        // The entry may have registered before it failed, which would leave the table keyed by a
        // freed object.
        UnloadDriver(object);
        delete object->DriverExtension;
        delete object;
        *driver = nullptr;
        return status;
    }
    *driver = object;
    return status;
}

void KsHostUnloadDriver(PDRIVER_OBJECT driver)
{
    if (!driver)
        return;
    if (driver->DriverUnload)
        driver->DriverUnload(driver);
    // A driver may have put its own routine in DriverUnload, so the registration is erased here as
    // well.
    UnloadDriver(driver);
    delete driver->DriverExtension;
    delete driver;
}

NTSTATUS KsPnpAddDevice(PDRIVER_OBJECT driver, const KsDeviceIdentity& identity, PKSDEVICE* device)
{
    *device = nullptr;
    if (!driver->DriverExtension->AddDevice)
        return STATUS_INVALID_DEVICE_REQUEST;
    auto* state = new KsDeviceState;
    state->InstancePath = KsDeviceInstancePath(identity);
    state->Physical.DeviceExtension = state;
    state->Physical.StackSize = 1;
    state->Bus = identity.BusDevice;
    state->Public.KsPrivate = state;
    // The mutex must be ready before AddDevice runs, because creating the static factories
    // acquires it.
    KeInitializeMutex(&state->Mutex, 0);
    NTSTATUS status = driver->DriverExtension->AddDevice(driver, &state->Physical);
    if (!NT_SUCCESS(status))
    {
        DeleteDevice(state);
        return status;
    }
    *device = &state->Public;
    return status;
}

NTSTATUS KsPnpStartDevice(PKSDEVICE device)
{
    const KSDEVICE_DISPATCH* dispatch = DispatchOf(device);
    IRP irp{};
    CM_RESOURCE_LIST none{};
    NTSTATUS status = dispatch->Start ? dispatch->Start(device, &irp, &none, &none) : STATUS_SUCCESS;
    if (!NT_SUCCESS(status))
        return status;
    KsDeviceState* state = StateOf(device);
    KsAcquireDevice(device);
    // Reached once Start has succeeded or is absent. The flags change before the interfaces are
    // updated, under the mutex that guards the factory list.
    device->Started = TRUE;
    state->SurpriseRemoved = false;
    for (KsFactoryState* factory : state->Factories)
        KsUpdateDeviceInterfaces(factory);
    KsReleaseDevice(device);
    // PostStart runs without the device mutex, and its result does not affect the start.
    if (dispatch->PostStart)
        dispatch->PostStart(device);
    return status;
}

NTSTATUS KsPnpQueryStopDevice(PKSDEVICE device)
{
    IRP irp{};
    const KSDEVICE_DISPATCH* dispatch = DispatchOf(device);
    // A driver without this entry agrees to the stop; the device's state does not change until the
    // stop itself.
    return dispatch->QueryStop ? dispatch->QueryStop(device, &irp) : STATUS_SUCCESS;
}

void KsPnpCancelStopDevice(PKSDEVICE device)
{
    IRP irp{};
    if (const auto* dispatch = DispatchOf(device); dispatch->CancelStop)
        dispatch->CancelStop(device, &irp);
}

void KsPnpStopDevice(PKSDEVICE device)
{
    IRP irp{};
    if (const auto* dispatch = DispatchOf(device); dispatch->Stop)
        dispatch->Stop(device, &irp);
    KsAcquireDevice(device);
    device->Started = FALSE;
    for (KsFactoryState* factory : StateOf(device)->Factories)
        KsUpdateDeviceInterfaces(factory);
    KsReleaseDevice(device);
}

NTSTATUS KsPnpQueryRemoveDevice(PKSDEVICE device)
{
    IRP irp{};
    const KSDEVICE_DISPATCH* dispatch = DispatchOf(device);
    return dispatch->QueryRemove ? dispatch->QueryRemove(device, &irp) : STATUS_SUCCESS;
}

void KsPnpCancelRemoveDevice(PKSDEVICE device)
{
    IRP irp{};
    if (const auto* dispatch = DispatchOf(device); dispatch->CancelRemove)
        dispatch->CancelRemove(device, &irp);
}

void KsPnpSurpriseRemoval(PKSDEVICE device)
{
    KsDeviceState* state = StateOf(device);
    KsAcquireDevice(device);
    // Interfaces are updated before the driver is told, the reverse of an ordinary stop. Started
    // stays set, so KsPnpRemoveDevice still runs Stop later.
    state->SurpriseRemoved = true;
    for (KsFactoryState* factory : state->Factories)
        KsUpdateDeviceInterfaces(factory);
    KsReleaseDevice(device);
    IRP irp{};
    if (const auto* dispatch = DispatchOf(device); dispatch->SurpriseRemoval)
        dispatch->SurpriseRemoval(device, &irp);
}

void KsPnpRemoveDevice(PKSDEVICE device)
{
    if (device->Started)
        KsPnpStopDevice(device);
    IRP irp{};
    if (const auto* dispatch = DispatchOf(device); dispatch->Remove)
        dispatch->Remove(device, &irp);
    // Filters still open are closed here, so their Close runs after the driver's Remove. The
    // caller must not use the device pointer afterwards unless it holds a reference to the state.
    DeleteDevice(StateOf(device));
}

NTSTATUS KsPnpQueryCapabilities(PKSDEVICE device, PDEVICE_CAPABILITIES capabilities)
{
    IRP irp{};
    const KSDEVICE_DISPATCH* dispatch = DispatchOf(device);
    return dispatch->QueryCapabilities ? dispatch->QueryCapabilities(device, &irp, capabilities) : STATUS_SUCCESS;
}

NTSTATUS KsPnpSetDevicePower(PKSDEVICE device, DEVICE_POWER_STATE state)
{
    IRP irp{};
    const KSDEVICE_DISPATCH* dispatch = DispatchOf(device);
    DEVICE_POWER_STATE from = device->DevicePowerState;
    // The system state is derived from the device state: going from D0 to D3 reports
    // PowerSystemSleeping3 with PowerActionSleep, and going back reports PowerSystemWorking with
    // PowerActionNone. A refusal from QueryPower returns before SetPower and leaves both recorded
    // states as they were.
    SYSTEM_POWER_STATE systemTo = state == PowerDeviceD0 ? PowerSystemWorking : PowerSystemSleeping3;
    if (dispatch->QueryPower)
    {
        NTSTATUS status = dispatch->QueryPower(device, &irp, state, from, systemTo, device->SystemPowerState,
                                               state == PowerDeviceD0 ? PowerActionNone : PowerActionSleep);
        if (!NT_SUCCESS(status))
            return status;
    }
    if (dispatch->SetPower)
        dispatch->SetPower(device, &irp, state, from);
    device->DevicePowerState = state;
    device->SystemPowerState = systemTo;
    return STATUS_SUCCESS;
}
