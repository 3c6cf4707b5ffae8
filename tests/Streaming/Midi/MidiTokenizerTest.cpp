// The MIDI byte grammar the raw-stream parser and the output queues share: what each byte of a
// stream is, byte by byte, including streams that go on from an earlier part.
#include "Streaming/Midi/MidiTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Kind = MidiTokenKind;

// One byte's token in short: kind, what it cut, and for short messages status, length,
// position and completion.
struct Expected
{
    // Has no default, since each row must name it; the rest default so that {Kind::Stray} is a
    // full row. Rows are filled by position, so the order of these fields matters.
    Kind kind;
    // What the byte broke off before its end: 0xF0 after 0x90 0x3C cuts a Message, 0x80 inside a
    // dump cuts a SysEx. A proper 0xF7 and real-time bytes cut nothing.
    MidiCut cut = MidiCut::None;
    // The status in force, not always a byte just read: under running status 0x3E still reports
    // 0x90.
    UCHAR status = 0;
    // Bytes in the whole message with its status, also when running status leaves that out: 3 for
    // 0x90, 2 for 0xC0, 1 for 0xF6.
    UCHAR length = 0;
    // Place in the whole message, the status being 0. A message begun under running status
    // therefore starts at 1.
    UCHAR position = 0;
    // Set on the byte at position length - 1, which may also be the start: after 0xC0 5, the byte
    // 6 is a MessageStart at position 1 of 2 and complete.
    bool complete = false;
};

// A stream with the state it starts from; tokens[i] is what bytes[i] must give.
struct TokenCase
{
    // Doubles as the test's name through the generator at the end of the table, so it must be
    // unique and hold only letters, digits or underscores.
    const char* name;
    // Stands for what an earlier part left open. ResumeInMessage(0x90, 0x90, 2) expects the byte
    // at position 2 next, so 0x40 completes the note; ResumeBetweenMessages(0xB0) has only a
    // running status, so 7 opens a message at position 1.
    MidiTokenizer start;
    std::vector<UCHAR> bytes;
    std::vector<Expected> tokens;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in TokenCase's namespace;
// otherwise a failure prints the raw bytes of the struct.
void PrintTo(const TokenCase& c, std::ostream* os)
{
    *os << c.name;
}

class MidiTokens : public ::testing::TestWithParam<TokenCase>
{};

TEST_P(MidiTokens, EachByteIsTokenizedSo)
{
    const TokenCase& c = GetParam();
    // Asserted, as the loop indexes tokens by the byte's place and would read past a shorter list.
    ASSERT_EQ(c.bytes.size(), c.tokens.size());
    // A copy, because the parameter is const and Next changes the state. It serves the whole
    // stream, so an expectation depends on the bytes before it.
    MidiTokenizer tokens = c.start;
    for (size_t i = 0; i < c.bytes.size(); ++i)
    {
        SCOPED_TRACE("byte " + std::to_string(i));
        const MidiToken token = tokens.Next(c.bytes[i]);
        const Expected& e = c.tokens[i];
        EXPECT_EQ(token.Kind, e.kind);
        EXPECT_EQ(token.Cut, e.cut);
        // Only these kinds are checked for the short-message fields; in rows of other kinds the
        // zeros are mere defaults and claim nothing.
        if (e.kind == Kind::MessageStart || e.kind == Kind::MessageData)
        {
            EXPECT_EQ(token.Status, e.status);
            EXPECT_EQ(token.Length, e.length);
            EXPECT_EQ(token.Position, e.position);
            EXPECT_EQ(token.Complete, e.complete);
        }
    }
}

// No message or SysEx open and no running status. Cases copy it, so they do not affect each other.
const MidiTokenizer kFresh;

// Rules that are easy to miss: system common messages leave no running status, so the 3 after 0xF2
// 1 2 is stray, and 0xF4 ends the one 0x90 set. 0xF9 and 0xFD count as real time though undefined.
// An 0xF7 with no SysEx open is a message of one byte. Real-time bytes leave an open note or dump
// as it was, so the next data byte of a note keeps its position.
INSTANTIATE_TEST_SUITE_P(Midi, MidiTokens,
                         ::testing::Values(TokenCase{"NoteAndRunningStatus",
                                                     kFresh,
                                                     {0x90, 0x3C, 0x40, 0x3E, 0x41},
                                                     {{Kind::MessageStart, MidiCut::None, 0x90, 3, 0},
                                                      {Kind::MessageData, MidiCut::None, 0x90, 3, 1},
                                                      {Kind::MessageData, MidiCut::None, 0x90, 3, 2, true},
                                                      {Kind::MessageStart, MidiCut::None, 0x90, 3, 1},
                                                      {Kind::MessageData, MidiCut::None, 0x90, 3, 2, true}}},
                                           TokenCase{"TwoByteMessagesByRunningStatus",
                                                     kFresh,
                                                     {0xC0, 5, 6},
                                                     {{Kind::MessageStart, MidiCut::None, 0xC0, 2, 0},
                                                      {Kind::MessageData, MidiCut::None, 0xC0, 2, 1, true},
                                                      {Kind::MessageStart, MidiCut::None, 0xC0, 2, 1, true}}},
                                           TokenCase{"SystemCommonHasLengthsButNoRunningStatus",
                                                     kFresh,
                                                     {0xF2, 1, 2, 3, 0xF6, 0xF7},
                                                     {{Kind::MessageStart, MidiCut::None, 0xF2, 3, 0},
                                                      {Kind::MessageData, MidiCut::None, 0xF2, 3, 1},
                                                      {Kind::MessageData, MidiCut::None, 0xF2, 3, 2, true},
                                                      {Kind::Stray},
                                                      {Kind::MessageStart, MidiCut::None, 0xF6, 1, 0, true},
                                                      {Kind::MessageStart, MidiCut::None, 0xF7, 1, 0, true}}},
                                           TokenCase{"SysExWithRealTimeInside",
                                                     kFresh,
                                                     {0xF0, 1, 0xF8, 2, 0xF7, 3},
                                                     {{Kind::SysExStart},
                                                      {Kind::SysExData},
                                                      {Kind::RealTime},
                                                      {Kind::SysExData},
                                                      {Kind::SysExEnd},
                                                      {Kind::Stray}}},
                                           TokenCase{"RealTimeInsideANoteLeavesItWhole",
                                                     kFresh,
                                                     {0x90, 0xFE, 0x3C, 0xF8, 0x40},
                                                     {{Kind::MessageStart, MidiCut::None, 0x90, 3, 0},
                                                      {Kind::RealTime},
                                                      {Kind::MessageData, MidiCut::None, 0x90, 3, 1},
                                                      {Kind::RealTime},
                                                      {Kind::MessageData, MidiCut::None, 0x90, 3, 2, true}}},
                                           TokenCase{"StatusCutsAMessageAndASysEx",
                                                     kFresh,
                                                     {0x90, 0x3C, 0xF0, 1, 0x80, 0x3C, 0x00},
                                                     {{Kind::MessageStart, MidiCut::None, 0x90, 3, 0},
                                                      {Kind::MessageData, MidiCut::None, 0x90, 3, 1},
                                                      {Kind::SysExStart, MidiCut::Message},
                                                      {Kind::SysExData},
                                                      {Kind::MessageStart, MidiCut::SysEx, 0x80, 3, 0},
                                                      {Kind::MessageData, MidiCut::None, 0x80, 3, 1},
                                                      {Kind::MessageData, MidiCut::None, 0x80, 3, 2, true}}},
                                           TokenCase{"UndefinedStatusesCarryNothingAndEndRunningStatus",
                                                     kFresh,
                                                     {0x90, 0x3C, 0x40, 0xF4, 0x3C, 0xF9, 0xFD},
                                                     {{Kind::MessageStart, MidiCut::None, 0x90, 3, 0},
                                                      {Kind::MessageData, MidiCut::None, 0x90, 3, 1},
                                                      {Kind::MessageData, MidiCut::None, 0x90, 3, 2, true},
                                                      {Kind::Undefined},
                                                      {Kind::Stray},
                                                      {Kind::RealTime},
                                                      {Kind::RealTime}}},
                                           TokenCase{
                                               "GoesOnInsideASysEx",
                                               MidiTokenizer::ResumeInSysEx(),
                                               {4, 0xF7, 0x3C, 0x40},
                                               {{Kind::SysExData}, {Kind::SysExEnd}, {Kind::Stray}, {Kind::Stray}}},
                                           TokenCase{"GoesOnInsideANote",
                                                     MidiTokenizer::ResumeInMessage(0x90, 0x90, 2),
                                                     {0x40, 0x3E, 0x41},
                                                     {{Kind::MessageData, MidiCut::None, 0x90, 3, 2, true},
                                                      {Kind::MessageStart, MidiCut::None, 0x90, 3, 1},
                                                      {Kind::MessageData, MidiCut::None, 0x90, 3, 2, true}}},
                                           TokenCase{"GoesOnUnderRunningStatus",
                                                     MidiTokenizer::ResumeBetweenMessages(0xB0),
                                                     {7, 100},
                                                     {{Kind::MessageStart, MidiCut::None, 0xB0, 3, 1},
                                                      {Kind::MessageData, MidiCut::None, 0xB0, 3, 2, true}}}),
                         [](const ::testing::TestParamInfo<TokenCase>& info) { return info.param.name; });
}
