#pragma once
// One open MIDI filter: its open pins, capture and render apart, under a spin lock. It is in
// the device's list of MIDI objects from its creation to its close.
#include "Platform/Ks/Ks.h"

class MidiPin;

class MidiFilter
{
public:
    static constexpr ULONG kTag = PoolTag("MFlt");

    explicit MidiFilter(PKSFILTER filter);
    static MidiFilter* FromFilter(PKSFILTER filter) { return static_cast<MidiFilter*>(filter->Context); }

    void AddPin(MidiPin* pin);
    void RemovePin(MidiPin* pin);
    // A pin of the filter has a port of `portIndex` open. Any IRQL.
    bool IsBusy(ULONG portIndex);
    ULONG OpenPins();

private:
    void Unlink(MidiPin** head, MidiPin* pin);

    PKSFILTER mFilter;
    ULONG mOpenPins = 0;
    MidiPin* mCapturePins = nullptr; // newest first, under mLock
    MidiPin* mRenderPins = nullptr;
    KSPIN_LOCK mLock;
};

// KS dispatch of the MIDI filters, at PASSIVE_LEVEL under the filter's control mutex.
NTSTATUS MidiFilterCreate(PKSFILTER filter, PIRP irp);
NTSTATUS MidiFilterClose(PKSFILTER filter, PIRP irp);
