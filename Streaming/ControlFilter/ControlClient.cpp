/*
 * Builds and tears down the state behind one open control filter handle, and signals its program's
 * event. Create gives the client to the filter's object bag, stores it in the filter's context and
 * then lists the filter with the device; close only undoes the listing, and the bag frees the
 * client later through FreeClient. Registration and signalling share the event slot under
 * mNotifyLock.
 */
#include "Streaming/ControlFilter/ControlClient.h"

#include "Streaming/ControlFilter/NotifyEventSlot.h"
#include "Streaming/Common/PoolObject.h"
#include "Streaming/Common/SpinLockGuard.h"
#include "Streaming/Device/DeviceContext.h"
#include "Streaming/Interface/PrivatePropertySets.h"

ControlClient::ControlClient(DeviceContext* device) : mDevice(device), mAsio(device), mMidi(device)
{
    KeInitializeSpinLock(&mNotifyLock);
}

ControlClient::~ControlClient()
{
    // Called explicitly because member destructors run only after this body, which would be too
    // late for the order needed here.
    mMidi.CloseAll();
    // The stream is halted and unmapped before the server is told.
    mAsio.Teardown();
    UnregisterNotifyEvent();
    // The server re-reads what this client may have changed.
    if (mDevice)
        mDevice->RaiseEvent(DevicePropertySet::Guid, DevicePropertySet::ChangedEvent);
}

NTSTATUS ControlClient::RegisterNotifyEvent(HANDLE event, PFILE_OBJECT fileObject)
{
    if (mNotifyHandle)
        return STATUS_UNSUCCESSFUL;
    PVOID object = nullptr;
    // Resolved before the lock is taken: a handle lookup needs PASSIVE_LEVEL, and the spin lock
    // raises the IRQL.
    NTSTATUS status = NotifyEventSlot::Reference(event, &object);
    if (!NT_SUCCESS(status))
        return status;
    SpinLockGuard guard(mNotifyLock);
    mNotifyHandle = event;
    mNotifyEvent = static_cast<PKEVENT>(object);
    mNotifyFile = fileObject;
    return STATUS_SUCCESS;
}

void ControlClient::UnregisterNotifyEvent()
{
    NotifyEventSlot::Release(mNotifyLock, mNotifyHandle, mNotifyEvent, [this] { mNotifyFile = nullptr; });
}

void ControlClient::SignalNotifyEvent()
{
    NotifyEventSlot::Signal(mNotifyLock, mNotifyEvent);
}

namespace
{
void FreeClient(PVOID client)
{
    PoolDelete(static_cast<ControlClient*>(client), ControlClient::kTag);
}

DeviceContext* ContextOf(PKSFILTER filter)
{
    PKSDEVICE device = KsFilterGetDevice(filter);
    return device ? static_cast<DeviceContext*>(device->Context) : nullptr;
}
}

NTSTATUS ControlFilterCreate(PKSFILTER filter, PIRP)
{
    DeviceContext* device = ContextOf(filter);
    auto* client = PoolNew<ControlClient>(ControlClient::kTag, device);
    if (!client)
        return STATUS_INSUFFICIENT_RESOURCES;
    // The library requires the filter's control mutex to be held while its bag is changed.
    KsFilterAcquireControl(filter);
    NTSTATUS status = KsAddItemToObjectBag(filter->Bag, client, FreeClient);
    KsFilterReleaseControl(filter);
    if (!NT_SUCCESS(status))
    {
        // The bag did not take the client, so it must be freed here.
        FreeClient(client);
        return status;
    }
    // The bag owns the client from here on, so the failures below return without freeing it.
    filter->Context = client;
    if (!device)
        return STATUS_INSUFFICIENT_RESOURCES;
    // Counted open only once it is listed, so that a failed create leaves no count behind.
    if (!device->AddControlFilter(filter))
        return STATUS_INSUFFICIENT_RESOURCES;
    device->OpenFilter();
    return STATUS_SUCCESS;
}

NTSTATUS ControlFilterClose(PKSFILTER filter, PIRP)
{
    if (DeviceContext* device = ContextOf(filter))
    {
        device->RemoveControlFilter(filter);
        device->CloseFilter();
    }
    return STATUS_SUCCESS;
}
