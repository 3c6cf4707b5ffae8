#include "Streaming/MidiFilter/MidiPin.h"

#include "Streaming/Common/PoolObject.h"
#include "Streaming/Common/SpinLockGuard.h"
#include "Streaming/Device/DeviceContext.h"
#include "Streaming/Midi/MidiPortHub.h"
#include "Streaming/MidiFilter/MidiCapturePin.h"
#include "Streaming/MidiFilter/MidiFilter.h"
#include "Streaming/MidiFilter/MidiFilterFactory.h"
#include "Streaming/MidiFilter/MidiRenderPin.h"

MidiPin::MidiPin(PKSPIN pin, MidiFilter* filter, DeviceContext* device, ULONG portIndex, MidiFormatKind format)
    : mPin(pin), mFilter(filter), mDevice(device), mPortIndex(portIndex), mFormat(format)
{
    KeInitializeSpinLock(&mStreamLock);
    KeInitializeSpinLock(&mStateLock);
}

MidiPortHub* MidiPin::Hub() const
{
    return mDevice ? static_cast<MidiPortHub*>(mDevice->MidiPorts()) : nullptr;
}

bool MidiPin::IsDeviceGone() const
{
    return !mDevice || mDevice->State() > Started;
}

void MidiPin::StoreState(KSSTATE state)
{
    SpinLockGuard guard(mStateLock);
    __atomic_store_n(&mState, static_cast<ULONG>(state), __ATOMIC_RELEASE);
}

void MidiPin::DeleteClonesLocked(NTSTATUS status)
{
    while (PKSSTREAM_POINTER clone = KsPinGetFirstCloneStreamPointer(mPin))
    {
        if (!NT_SUCCESS(status))
            KsStreamPointerSetStatusCode(clone, status);
        KsStreamPointerDelete(clone);
    }
}

bool MidiFormatOf(const KSDATAFORMAT& format, MidiFormatKind* kind)
{
    if (format.SubFormat == KSDATAFORMAT_SUBTYPE_MIDI)
        *kind = MidiFormatMidi;
    else if (format.SubFormat == KSDATAFORMAT_SUBTYPE_DIRECTMUSIC)
        *kind = MidiFormatDirectMusic;
    else
        return false;
    return true;
}

namespace
{
void FreePin(PVOID pin)
{
    PoolDelete(static_cast<MidiPin*>(pin), MidiPin::kTag);
}

NTSTATUS PinCreate(PKSPIN pin, PIRP)
{
    PKSFILTER filter = KsPinGetParentFilter(pin);
    MidiFilter* owner = MidiFilter::FromFilter(filter);
    MidiFilterFactory* factory = MidiFilterFactory::FromFilter(filter);
    PKSDEVICE device = KsFilterGetDevice(filter);
    auto* context = device ? static_cast<DeviceContext*>(device->Context) : nullptr;
    MidiFormatKind format = MidiFormatMidi;
    if (!owner || !factory || !MidiFormatOf(*pin->ConnectionFormat, &format))
        return STATUS_INSUFFICIENT_RESOURCES;
    MidiPin* made;
    if (pin->DataFlow == KSPIN_DATAFLOW_OUT)
        made = PoolNew<MidiCapturePin>(MidiPin::kTag, pin, owner, context, static_cast<ULONG>(factory->InputIndex),
                                       format);
    else
        made = PoolNew<MidiRenderPin>(MidiPin::kTag, pin, owner, context, static_cast<ULONG>(factory->OutputIndex),
                                      format);
    if (!made)
        return STATUS_INSUFFICIENT_RESOURCES;
    NTSTATUS status = KsAddItemToObjectBag(pin->Bag, made, FreePin);
    if (!NT_SUCCESS(status))
    {
        FreePin(made);
        return status;
    }
    pin->Context = made;
    owner->AddPin(made);
    return STATUS_SUCCESS;
}

NTSTATUS PinClose(PKSPIN pin, PIRP)
{
    if (MidiPin* made = MidiPin::FromPin(pin))
        MidiFilter::FromFilter(KsPinGetParentFilter(pin))->RemovePin(made);
    return STATUS_SUCCESS;
}

NTSTATUS PinProcess(PKSPIN pin)
{
    MidiPin* made = MidiPin::FromPin(pin);
    return made ? made->Process() : STATUS_PENDING;
}

// Only the two MIDI sub formats; a pin already open takes the new one for its next frames.
NTSTATUS PinSetDataFormat(PKSPIN pin, PKSDATAFORMAT, KSMULTIPLE_ITEM*, const KSDATARANGE*, const KSATTRIBUTE_LIST*)
{
    MidiFormatKind format;
    if (!MidiFormatOf(*pin->ConnectionFormat, &format))
        return STATUS_NO_MATCH;
    if (MidiPin* made = MidiPin::FromPin(pin))
        made->SetFormat(format);
    return STATUS_SUCCESS;
}

NTSTATUS PinSetDeviceState(PKSPIN pin, KSSTATE to, KSSTATE from)
{
    MidiPin* made = MidiPin::FromPin(pin);
    return made ? made->SetDeviceState(to, from) : STATUS_SUCCESS;
}
}

const KSPIN_DISPATCH MidiPinDispatch = {PinCreate, PinClose, PinProcess, nullptr, PinSetDataFormat,
                                        PinSetDeviceState, nullptr, nullptr, nullptr, nullptr};
