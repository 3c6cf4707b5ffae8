/*
 * Puts each new MIDI filter instance on the device's list and counts it open, and undoes both at
 * close. The device later hands a listed object back to ask whether its pins hold a port.
 */
#include "Streaming/MidiFilter/MidiFilter.h"

#include "Streaming/Device/DeviceContext.h"
#include "Streaming/MidiFilter/MidiFilterFactory.h"
#include "Streaming/MidiFilter/MidiPin.h"
#include "Streaming/WaveFilter/FilterInstance.h"

NTSTATUS MidiFilterCreate(PKSFILTER filter, PIRP)
{
    FilterInstance* made;
    NTSTATUS status = FilterInstance::Attach(filter, &made);
    if (!NT_SUCCESS(status))
        return status;
    DeviceContext* device = DeviceOfFilter(filter);
    // Counted open only once it is listed, so that a failed create leaves no count behind.
    if (!device || !device->AddMidiObject(made))
        return STATUS_INSUFFICIENT_RESOURCES;
    device->OpenFilter();
    return STATUS_SUCCESS;
}

NTSTATUS MidiFilterClose(PKSFILTER filter, PIRP)
{
    DeviceContext* device = DeviceOfFilter(filter);
    // A filter without a device or an instance has nothing to take off the list or the count.
    if (device && filter->Context)
    {
        device->RemoveMidiObject(filter->Context);
        device->CloseFilter();
    }
    return STATUS_SUCCESS;
}

bool IsMidiFilterBusy(PVOID midiObject, ULONG portIndex)
{
    // AnyPin passes plain pointers, so the port index travels by address; it lives on this stack
    // frame for the length of the call.
    auto holdsPort = [](PVOID pin, PVOID index) {
        return static_cast<MidiPin*>(pin)->HoldsPort(*static_cast<ULONG*>(index));
    };
    return static_cast<FilterInstance*>(midiObject)->AnyPin(holdsPort, &portIndex);
}
