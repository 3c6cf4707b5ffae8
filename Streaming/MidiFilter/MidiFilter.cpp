#include "Streaming/MidiFilter/MidiFilter.h"

#include "Streaming/Common/PoolObject.h"
#include "Streaming/Common/SpinLockGuard.h"
#include "Streaming/Device/DeviceContext.h"
#include "Streaming/MidiFilter/MidiPin.h"

MidiFilter::MidiFilter(PKSFILTER filter) : mFilter(filter)
{
    KeInitializeSpinLock(&mLock);
}

void MidiFilter::AddPin(MidiPin* pin)
{
    SpinLockGuard guard(mLock);
    MidiPin** head = pin->IsCapture() ? &mCapturePins : &mRenderPins;
    pin->Next = *head;
    *head = pin;
    ++mOpenPins;
}

void MidiFilter::Unlink(MidiPin** head, MidiPin* pin)
{
    for (MidiPin** link = head; *link; link = &(*link)->Next)
        if (*link == pin)
        {
            *link = pin->Next;
            --mOpenPins;
            return;
        }
}

void MidiFilter::RemovePin(MidiPin* pin)
{
    SpinLockGuard guard(mLock);
    Unlink(pin->IsCapture() ? &mCapturePins : &mRenderPins, pin);
}

bool MidiFilter::IsBusy(ULONG portIndex)
{
    SpinLockGuard guard(mLock);
    for (MidiPin* list : {mCapturePins, mRenderPins})
        for (MidiPin* pin = list; pin; pin = pin->Next)
            if (pin->HoldsPort(portIndex))
                return true;
    return false;
}

ULONG MidiFilter::OpenPins()
{
    SpinLockGuard guard(mLock);
    return mOpenPins;
}

namespace
{
void FreeFilter(PVOID filter)
{
    PoolDelete(static_cast<MidiFilter*>(filter), MidiFilter::kTag);
}

DeviceContext* ContextOf(PKSFILTER filter)
{
    PKSDEVICE device = KsFilterGetDevice(filter);
    return device ? static_cast<DeviceContext*>(device->Context) : nullptr;
}
}

NTSTATUS MidiFilterCreate(PKSFILTER filter, PIRP)
{
    auto* made = PoolNew<MidiFilter>(MidiFilter::kTag, filter);
    if (!made)
        return STATUS_INSUFFICIENT_RESOURCES;
    NTSTATUS status = KsAddItemToObjectBag(filter->Bag, made, FreeFilter);
    if (!NT_SUCCESS(status))
    {
        FreeFilter(made);
        return status;
    }
    filter->Context = made;
    DeviceContext* device = ContextOf(filter);
    // Counted open only once it is listed, so that a failed create leaves no count behind.
    if (!device || !device->AddMidiObject(made))
        return STATUS_INSUFFICIENT_RESOURCES;
    device->OpenFilter();
    return STATUS_SUCCESS;
}

NTSTATUS MidiFilterClose(PKSFILTER filter, PIRP)
{
    DeviceContext* device = ContextOf(filter);
    if (device && filter->Context)
    {
        device->RemoveMidiObject(filter->Context);
        device->CloseFilter();
    }
    return STATUS_SUCCESS;
}
