#pragma once
// The MIDI filters' own dispatch: an open MIDI filter is a filter instance listed among the
// device's MIDI objects from its creation to its close.
#include "Platform/Ks/Ks.h"

// KS dispatch of the MIDI filters, at PASSIVE_LEVEL under the filter's control mutex.
NTSTATUS MidiFilterCreate(PKSFILTER filter, PIRP irp);
NTSTATUS MidiFilterClose(PKSFILTER filter, PIRP irp);

// The device's question about an open MIDI filter (an object of its MIDI list): whether one
// of its pins has a port of `portIndex` open. Any IRQL.
bool IsMidiFilterBusy(PVOID midiObject, ULONG portIndex);
