/*
 * Decides which filters a port layout gets and derives their names and reference strings.
 * PlanMidiFilters pairs outputs with inputs of the same id, then adds the inputs left over. A plan
 * holds positions in the layout's lists, so MidiFilterName needs the same layout the plan was made
 * from.
 */
#include "Streaming/MidiFilter/MidiFilterPlan.h"

namespace
{
// With one suffix letter and the terminator this fills the 33 characters of kMidiReferenceChars
// exactly.
constexpr ULONG kMaxReferenceName = 31;

LONG FindId(const ULONG* ids, ULONG count, ULONG id)
{
    for (ULONG i = 0; ids && i < count; ++i)
        if (ids[i] == id)
            return static_cast<LONG>(i);
    return -1;
}

void Add(MidiFilterPlan* plans, ULONG capacity, ULONG* count, MidiFilterPlan plan)
{
    if (*count < capacity)
        plans[*count] = plan;
    ++*count;
}
}

ULONG PlanMidiFilters(const MidiLayout& layout, MidiFilterPlan* plans, ULONG capacity)
{
    // With unflagged outputs {5, 7} and inputs {7, 9} the plans are output 0 alone, output 1 with
    // input 0, and input 1 alone.
    ULONG count = 0;
    for (ULONG out = 0; layout.outputPortIds && out < layout.outputPortCount; ++out)
    {
        ULONG id = layout.outputPortIds[out];
        if (id & kFlaggedMidiPortId)
            continue;
        LONG in = FindId(layout.inputPortIds, layout.inputPortCount, id);
        Add(plans, capacity, &count, {in >= 0 ? MidiFilterBoth : MidiFilterOutput, in, static_cast<LONG>(out)});
    }
    for (ULONG in = 0; layout.inputPortIds && in < layout.inputPortCount; ++in)
    {
        ULONG id = layout.inputPortIds[in];
        if ((id & kFlaggedMidiPortId) || FindId(layout.outputPortIds, layout.outputPortCount, id) >= 0)
            continue;
        Add(plans, capacity, &count, {MidiFilterInput, static_cast<LONG>(in), -1});
    }
    return count;
}

PCWSTR MidiFilterName(const MidiLayout& layout, const MidiFilterPlan& plan)
{
    const PCWSTR* names = plan.Kind == MidiFilterInput ? layout.inputPortNames : layout.outputPortNames;
    LONG index = plan.Kind == MidiFilterInput ? plan.InputIndex : plan.OutputIndex;
    PCWSTR name = names && index >= 0 ? names[index] : nullptr;
    return name ? name : u"";
}

void MidiFilterReference(PCWSTR name, MidiFilterKind kind, WCHAR (&reference)[kMidiReferenceChars])
{
    ULONG length = 0;
    for (; name && *name && length < kMaxReferenceName; ++name)
    {
        WCHAR c = *name;
        if (c >= u'a' && c <= u'z')
            c = static_cast<WCHAR>(c - u'a' + u'A');
        else if (c == 0x00A0)
            c = u'_';
        // Dropped characters do not count toward the limit: "Port 1" on an input filter loses its
        // space and becomes "PORT1I".
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_')
            reference[length++] = c;
    }
    if (kind == MidiFilterInput)
        reference[length++] = u'I';
    else if (kind == MidiFilterOutput)
        reference[length++] = u'O';
    reference[length] = 0;
}
