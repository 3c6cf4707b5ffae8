#pragma once
// Which MIDI filters a MIDI layout gets: a port that appears as output and input under the
// same id makes one filter for both directions, other ports one filter each; flagged ports
// are left to the raw port clients of the control filter.
#include "Streaming/Midi/MidiLayout.h"

enum MidiFilterKind : ULONG
{
    MidiFilterInput = 0,
    MidiFilterOutput = 1,
    MidiFilterBoth = 2,
};

struct MidiFilterPlan
{
    MidiFilterKind Kind;
    LONG InputIndex;  // position in the layout's input list, -1: none
    LONG OutputIndex; // position in the layout's output list, -1: none
};

// The filters of `layout` in creation order (outputs and pairs first, then lone inputs);
// writes at most `capacity` and answers how many there are.
ULONG PlanMidiFilters(const MidiLayout& layout, MidiFilterPlan* plans, ULONG capacity);

// The filter's name: the input port's for an input filter, else the output port's.
PCWSTR MidiFilterName(const MidiLayout& layout, const MidiFilterPlan& plan);

// The reference string of a filter named `name`: letters made upper case, a no-break space
// made "_", everything but A-Z, 0-9 and "_" dropped, at most 31 characters, then "I" for an
// input filter and "O" for an output filter. `reference` holds 33 characters.
constexpr ULONG kMidiReferenceChars = 33;
void MidiFilterReference(PCWSTR name, MidiFilterKind kind, WCHAR (&reference)[kMidiReferenceChars]);
