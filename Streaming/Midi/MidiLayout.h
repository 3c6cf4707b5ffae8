#pragma once
// The MIDI layout of a device: its input and output ports with their names and ids, as
// the device object builds it and the MIDI engine, the ports and the MIDI filters share it.
#include "Platform/Base/WinDef.h"

constexpr ULONG kNoMidiLayout = 0xFFFFFFFF;
// A port id with this bit set marks a port offered to raw port clients instead of a filter.
constexpr ULONG kFlaggedMidiPortId = 0x80000000;

struct MidiLayout
{
    ULONG layoutId; // kNoMidiLayout until a layout is set
    ULONG inputPortCount;
    const PCWSTR* inputPortNames; // inputPortCount names
    const ULONG* inputPortIds;    // inputPortCount ids
    ULONG outputPortCount;
    const PCWSTR* outputPortNames;
    const ULONG* outputPortIds;
    const ULONG* outputByteRates; // per output port: bytes per second the device takes, 0 or
                                  // a null array: no limit (read by the output pump)
};

inline bool IsFlaggedMidiPort(const ULONG* ids, ULONG count, ULONG portIndex)
{
    return ids && portIndex < count && (ids[portIndex] & kFlaggedMidiPortId) != 0;
}

// What the MIDI engine reads of the device object.
class IMidiDevice
{
public:
    // The ports the hardware has, whatever layout is set.
    virtual void GetMidiPortCounts(ULONG* outputs, ULONG* inputs) = 0;
    // Fills the layout of that index; index 0 is the layout without MIDI.
    virtual HRESULT SetupMidiLayout(ULONG index, MidiLayout* layout) = 0;

protected:
    ~IMidiDevice() = default;
};
