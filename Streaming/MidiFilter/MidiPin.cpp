/*
 * Connects the KS pin dispatch to the MIDI pin objects and holds the helpers both directions
 * share. PinCreate picks the capture or render class by data flow, stores the object in the pin's
 * context and enters it in the filter's pin list. The later callbacks fetch it from that context
 * and forward to it, and PinClose takes it off the list again.
 */
#include "Streaming/MidiFilter/MidiPin.h"

#include "Streaming/Device/DeviceContext.h"
#include "Streaming/Midi/MidiPortHub.h"
#include "Streaming/MidiFilter/MidiCapturePin.h"
#include "Streaming/MidiFilter/MidiFilterFactory.h"
#include "Streaming/MidiFilter/MidiRenderPin.h"

MidiPin::MidiPin(PKSPIN pin, FilterInstance* filter, DeviceContext* device, ULONG portIndex, MidiFormatKind format)
    : PinBase(pin, filter, device), mPortIndex(portIndex), mFormat(format)
{
}

MidiPortHub* MidiPin::Hub() const
{
    return mDevice ? static_cast<MidiPortHub*>(mDevice->MidiPorts()) : nullptr;
}

bool MidiPin::IsDeviceGone() const
{
    // Relies on the order of the device states: whatever compares greater than Started counts as
    // gone.
    return !mDevice || mDevice->State() > Started;
}

void MidiPin::DeleteClonesLocked(NTSTATUS status)
{
    // Deleting a clone takes it off the pin's list, so the loop asks for the first one again until
    // none is left. The status is set beforehand, because the delete may complete the frame.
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
NTSTATUS PinCreate(PKSPIN pin, PIRP)
{
    PKSFILTER filter = KsPinGetParentFilter(pin);
    FilterInstance* owner = FilterInstance::FromFilter(filter);
    MidiFilterFactory* factory = MidiFilterFactory::FromFilter(filter);
    MidiFormatKind format = MidiFormatMidi;
    if (!owner || !factory || !MidiFormatOf(*pin->ConnectionFormat, &format))
        return STATUS_INSUFFICIENT_RESOURCES;
    DeviceContext* device = DeviceOfFilter(filter);
    bool capture = pin->DataFlow == KSPIN_DATAFLOW_OUT;
    NTSTATUS status;
    MidiPin* made;
    if (capture)
    {
        MidiCapturePin* object;
        // The index is not -1 here: only the input and both shapes have a capture pin, and their
        // plans carry an input position. The same holds for render pins and OutputIndex.
        status = AttachPinObject(pin, &object, pin, owner, device, static_cast<ULONG>(factory->InputIndex), format);
        made = object;
    }
    else
    {
        MidiRenderPin* object;
        status = AttachPinObject(pin, &object, pin, owner, device, static_cast<ULONG>(factory->OutputIndex), format);
        made = object;
    }
    if (!NT_SUCCESS(status))
        return status;
    // FromPin casts the raw pointer straight back to MidiPin, so it has to be stored as one; a
    // derived object's address may differ.
    pin->Context = made; // the pin's context is always the MidiPin
    // The lists hold the pin as a MidiPin, which the filter's busy check asks.
    if (!owner->AddPin(made, capture))
    {
        pin->Context = nullptr; // the bag still frees it
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    return STATUS_SUCCESS;
}

NTSTATUS PinClose(PKSPIN pin, PIRP)
{
    // IsCapture reads the same data flow PinCreate used, so the pin leaves the list it was added
    // to.
    if (MidiPin* made = MidiPin::FromPin(pin))
        made->Filter()->RemovePin(made, made->IsCapture());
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
    // KS has already put the proposed format in ConnectionFormat. Without an object in the context
    // it is only checked here, and PinCreate reads it for itself.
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

const KSPIN_DISPATCH MidiPinDispatch = {PinCreate,         PinClose, PinProcess, nullptr, PinSetDataFormat,
                                        PinSetDeviceState, nullptr,  nullptr,    nullptr, nullptr};
