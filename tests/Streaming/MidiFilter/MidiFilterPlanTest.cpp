// Which MIDI filters a MIDI layout gets, and their reference strings.
#include "Streaming/MidiFilter/MidiFilterPlan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Writes each plan as "kind:input,output", the numbers being indexes into the port lists and -1 a
// missing direction. The layout points into the two vectors, which live until the function
// returns. The loop also stops at 8, so a larger count cannot read past the array.
std::vector<std::string> Plan(std::vector<ULONG> inputs, std::vector<ULONG> outputs)
{
    MidiLayout layout = {};
    layout.inputPortCount = static_cast<ULONG>(inputs.size());
    layout.inputPortIds = inputs.data();
    layout.outputPortCount = static_cast<ULONG>(outputs.size());
    layout.outputPortIds = outputs.data();
    MidiFilterPlan plans[8];
    ULONG count = PlanMidiFilters(layout, plans, 8);
    std::vector<std::string> text;
    for (ULONG i = 0; i < count && i < 8; ++i)
        text.push_back(std::to_string(plans[i].Kind) + ":" + std::to_string(plans[i].InputIndex) + "," +
                       std::to_string(plans[i].OutputIndex));
    return text;
}

TEST(MidiFilterPlan, PortsWithOneIdPairAndFlaggedPortsGetNoFilter)
{
    constexpr ULONG flagged = kFlaggedMidiPortId | 3;
    // In the third case input 1 and output 0 share id 1 and come first as a pair, then the lone
    // output, then the lone input. In the last, the flagged id is on both sides yet makes no pair,
    // and the remaining input keeps its index 1.
    struct Case
    {
        std::vector<ULONG> inputs, outputs;
        std::vector<std::string> plans;
    } cases[] = {
        {{1}, {1}, {"2:0,0"}}, // the device's layout: one filter both ways
        {{}, {}, {}},          // no MIDI
        {{5, 1}, {1, 2}, {"2:1,0", "1:-1,1", "0:0,-1"}},
        {{flagged, 4}, {flagged}, {"0:1,-1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Plan(c.inputs, c.outputs), c.plans);
}

TEST(MidiFilterPlan, ReferenceKeepsLettersDigitsAndUnderscoreAndMarksOneWayFilters)
{
    // Spaces and the slash are dropped, while the no-break space turns into an underscore. The
    // last name is cut to 31 characters so that its direction letter still fits as the 32nd.
    struct Case
    {
        std::u16string name;
        MidiFilterKind kind;
        std::u16string reference;
    } cases[] = {
        {u"Varneth Tolvar X", MidiFilterBoth, u"VARNETHTOLVARX"},
        {u"Varneth Tolvar X", MidiFilterOutput, u"VARNETHTOLVARXO"},
        {u"midi\u00A0in 2/3", MidiFilterInput, u"MIDI_IN23I"},
        {u"abcdefghijklmnopqrstuvwxyz0123456789", MidiFilterOutput, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234O"},
    };
    for (const Case& c : cases)
    {
        WCHAR reference[kMidiReferenceChars];
        MidiFilterReference(c.name.c_str(), c.kind, reference);
        EXPECT_EQ(std::u16string(reference), c.reference);
    }
}
}
