// AuxStreamingPropertySet of the control filter: a program's raw access to the MIDI ports the
// layout offers to such clients, through the handle's MidiPortClient.
#include "Streaming/ControlFilter/ControlClient.h"
#include "Streaming/ControlFilter/ControlProperties.h"
#include "Streaming/Device/DeviceContext.h"

namespace
{
using namespace AuxStreamingPropertySet;

// The reference serves both directions: a get handler stores its result through it, a set handler
// reads its argument. No length is checked here, so it relies on the item's MinData of 4 in the
// table below, which the library enforces before it calls a handler.
ULONG& U32(PVOID data)
{
    return *static_cast<ULONG*>(data);
}

// A client can be built with a null device, hence the pointer test before the hardware is asked.
// The closing and unregistering handlers skip this check, so a program can still let go of its
// ports and event when the hardware is not ready.
bool IsReady(ControlClient* client)
{
    return client->Device() && client->Device()->IsHardwareReady();
}

// Declares a handler whose body runs with `midi`, the handle's MIDI side, and `client`.
#define MIDI_HANDLER(name)                                                                                             \
    NTSTATUS name##Body(PIRP irp, PKSIDENTIFIER property, PVOID data, ControlClient* client, MidiPortClient& midi);    \
    NTSTATUS name(PIRP irp, PKSIDENTIFIER property, PVOID data)                                                        \
    {                                                                                                                  \
        ControlClient* client = ControlClient::FromFilter(KsGetFilterFromIrp(irp));                                    \
        if (!client)                                                                                                   \
            return STATUS_INVALID_PARAMETER_1;                                                                         \
        return name##Body(irp, property, data, client, client->Midi());                                                \
    }                                                                                                                  \
    NTSTATUS name##Body([[maybe_unused]] PIRP irp, [[maybe_unused]] PKSIDENTIFIER property,                            \
                        [[maybe_unused]] PVOID data, [[maybe_unused]] ControlClient* client,                           \
                        [[maybe_unused]] MidiPortClient& midi)

// The macro makes two functions here: GetOutPortCount, which the table points at and which fetches
// the client from the request's filter, and GetOutPortCountBody, which owns the braces below. A
// filter without a client ends in STATUS_INVALID_PARAMETER_1 before the body runs.
MIDI_HANDLER(GetOutPortCount)
{
    if (!IsReady(client))
        return STATUS_UNSUCCESSFUL;
    // The flag picks the direction, false for output and true for input, here as in OpenMask and
    // GetPortInfo.
    U32(data) = midi.PortCount(false);
    return STATUS_SUCCESS;
}

MIDI_HANDLER(GetInPortCount)
{
    if (!IsReady(client))
        return STATUS_UNSUCCESSFUL;
    U32(data) = midi.PortCount(true);
    return STATUS_SUCCESS;
}

MIDI_HANDLER(SetNotifyRegister)
{
    if (!IsReady(client))
        return STATUS_UNSUCCESSFUL;
    // The table demands a whole EventRegistrationData, so the cast stays inside the caller's
    // buffer.
    return midi.RegisterNotifyEvent(static_cast<EventRegistrationData*>(data)->Event);
}

// The table still asks for 4 bytes of data, so the program must pass a ULONG, but its value is
// ignored.
MIDI_HANDLER(SetNotifyUnregister)
{
    midi.UnregisterNotifyEvent();
    return STATUS_SUCCESS;
}

MIDI_HANDLER(SetOutPortOpen)
{
    // The port number goes on just as the program gave it, and the status that comes back is the
    // answer to the request.
    return midi.OpenOutPort(U32(data));
}

MIDI_HANDLER(SetInPortOpen)
{
    return midi.OpenInPort(U32(data));
}

// The close yields no status to pass on, so the request succeeds whatever port number it names.
MIDI_HANDLER(SetOutPortClose)
{
    midi.CloseOutPort(U32(data));
    return STATUS_SUCCESS;
}

MIDI_HANDLER(SetInPortClose)
{
    midi.CloseInPort(U32(data));
    return STATUS_SUCCESS;
}

// The client's destructor makes the same call, so ports left open are also closed when the
// handle's client is freed.
MIDI_HANDLER(SetCloseAll)
{
    midi.CloseAll();
    return STATUS_SUCCESS;
}

MIDI_HANDLER(GetOutOpenMask)
{
    if (!IsReady(client))
        return STATUS_UNSUCCESSFUL;
    U32(data) = midi.OpenMask(false);
    return STATUS_SUCCESS;
}

MIDI_HANDLER(GetInOpenMask)
{
    if (!IsReady(client))
        return STATUS_UNSUCCESSFUL;
    U32(data) = midi.OpenMask(true);
    return STATUS_SUCCESS;
}

MIDI_HANDLER(GetPendingMask)
{
    if (!IsReady(client))
        return STATUS_UNSUCCESSFUL;
    // No direction flag here: only input ports have something pending to read.
    U32(data) = midi.PendingMask();
    return STATUS_SUCCESS;
}

MIDI_HANDLER(GetRead)
{
    // In a get request the data buffer is for the result, so the arguments travel behind the
    // KSPROPERTY header in a larger structure. The table's MinProperty of sizeof(MidiReadProperty)
    // keeps these fields inside what the caller sent.
    auto* read = reinterpret_cast<MidiReadProperty*>(property);
    return midi.Read(irp, read->Port, read->Buffer, read->BufferLength, data);
}

MIDI_HANDLER(SetWrite)
{
    // A set request carries its arguments in the data buffer, so the property stays a bare header,
    // unlike in GetRead.
    auto* write = static_cast<MidiWriteData*>(data);
    return midi.Write(write->Port, write->Buffer, write->BufferLength);
}

MIDI_HANDLER(GetOutPortInfo)
{
    // The index comes from the extended property, because the data buffer is where the port's
    // MidiPortInfoData goes.
    return midi.GetPortInfo(/*input*/ false, reinterpret_cast<IndexedProperty*>(property)->Index, data);
}

MIDI_HANDLER(GetInPortInfo)
{
    return midi.GetPortInfo(/*input*/ true, reinterpret_cast<IndexedProperty*>(property)->Index, data);
}

// Least property size for items that take no arguments there: a 16-byte set GUID, a 4-byte id and
// 4 bytes of flags, 24 in all. Items whose handler casts the property to a larger type must state
// that type's size instead.
constexpr ULONG kProperty = sizeof(KSPROPERTY);
}

// clang-format off
const KSPROPERTY_ITEM AuxStreamingPropertyItems[] = {
    {.PropertyId = MidiOutPortCount, .GetPropertyHandler = GetOutPortCount, .MinProperty = kProperty, .MinData = 4},
    {.PropertyId = MidiInPortCount, .GetPropertyHandler = GetInPortCount, .MinProperty = kProperty, .MinData = 4},
    {.PropertyId = MidiNotifyEventRegister, .MinProperty = kProperty, .MinData = sizeof(EventRegistrationData), .SetPropertyHandler = SetNotifyRegister},
    {.PropertyId = MidiNotifyEventUnregister, .MinProperty = kProperty, .MinData = 4, .SetPropertyHandler = SetNotifyUnregister},
    {.PropertyId = MidiOutPortOpen, .MinProperty = kProperty, .MinData = 4, .SetPropertyHandler = SetOutPortOpen},
    {.PropertyId = MidiInPortOpen, .MinProperty = kProperty, .MinData = 4, .SetPropertyHandler = SetInPortOpen},
    {.PropertyId = MidiOutPortClose, .MinProperty = kProperty, .MinData = 4, .SetPropertyHandler = SetOutPortClose},
    {.PropertyId = MidiInPortClose, .MinProperty = kProperty, .MinData = 4, .SetPropertyHandler = SetInPortClose},
    {.PropertyId = MidiPortsCloseAll, .MinProperty = kProperty, .MinData = 4, .SetPropertyHandler = SetCloseAll},
    {.PropertyId = MidiOutPortsOpenMask, .GetPropertyHandler = GetOutOpenMask, .MinProperty = kProperty, .MinData = 4},
    {.PropertyId = MidiInPortsOpenMask, .GetPropertyHandler = GetInOpenMask, .MinProperty = kProperty, .MinData = 4},
    {.PropertyId = MidiInPortsPendingMask, .GetPropertyHandler = GetPendingMask, .MinProperty = kProperty, .MinData = 4},
    {.PropertyId = MidiRead, .GetPropertyHandler = GetRead, .MinProperty = sizeof(MidiReadProperty), .MinData = sizeof(MidiReadData)},
    {.PropertyId = MidiWrite, .MinProperty = kProperty, .MinData = sizeof(MidiWriteData), .SetPropertyHandler = SetWrite},
    {.PropertyId = MidiOutPortInfo, .GetPropertyHandler = GetOutPortInfo, .MinProperty = sizeof(IndexedProperty), .MinData = sizeof(MidiPortInfoData)},
    {.PropertyId = MidiInPortInfo, .GetPropertyHandler = GetInPortInfo, .MinProperty = sizeof(IndexedProperty), .MinData = sizeof(MidiPortInfoData)},
};
// clang-format on
const ULONG AuxStreamingPropertyItemCount = sizeof AuxStreamingPropertyItems / sizeof AuxStreamingPropertyItems[0];
