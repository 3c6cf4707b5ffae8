/*
 * Pins down how MIDI bytes and USB MIDI packets turn into each other. Output tests write bytes to
 * a port through the hub and pull the packets from the engine; input tests hand raw-stream packets
 * to the engine and compare the messages that reach inOwner. The later tests follow the writer's
 * buffers, which a port keeps while SysEx bytes lie in them and hands back through outOwner, and
 * the times at which packets may leave.
 */
#include "MidiTestDoubles.h"
#include "Streaming/Midi/MidiOutQueue.h"

namespace
{
using namespace MidiTest;

// Bytes not given are zero, so a comparison also checks that a packet's unused bytes are zero.
constexpr UsbMidiPacket P(UCHAR cin, UCHAR b1, UCHAR b2 = 0, UCHAR b3 = 0)
{
    return MakeMidiPacket(cin, b1, b2, b3);
}

struct OutputCase
{
    const char* name;
    Bytes written;
    std::vector<UsbMidiPacket> packets;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const OutputCase& c, std::ostream* os)
{
    *os << c.name;
}

class OutputPacketRules : public MidiFixture, public ::testing::WithParamInterface<OutputCase>
{};

TEST_P(OutputPacketRules, OneWriteBecomesThesePackets)
{
    OpenPorts();
    const OutputCase& c = GetParam();
    // The result is ignored, as it differs by case: 1 if SysEx bytes stay in the buffer, else 0.
    // The bytes belong to the test parameter, which outlives the Drain.
    hub->WriteOutPort(out, 0, c.written.data(), static_cast<ULONG>(c.written.size()));
    EXPECT_EQ(Drain(0), c.packets);
}

// SysEx is cut into threes, and the first argument of the last packet tells how many bytes it
// closes with: 0x5 for one, 0x6 for two, 0x7 for three. F0 1 2 3 4 5 F7 thus becomes 3 + 3 + 1
// bytes under 0x4, 0x4 and 0x5. A real-time byte overtakes even SysEx bytes written before it. A
// message cut short by a new status is dropped whole, whereas a cut SysEx gets an 0xF7 of its own.
// Data bytes without a running status leave singly under 0xF.
INSTANTIATE_TEST_SUITE_P(
    Midi, OutputPacketRules,
    ::testing::Values(
        OutputCase{"NoteOnByRunningStatus",
                   {0x90, 0x3C, 0x40, 0x3C, 0x00},
                   {P(0x9, 0x90, 0x3C, 0x40), P(0x9, 0x90, 0x3C, 0x00)}},
        OutputCase{
            "SysExOfFiveDataBytes", {0xF0, 1, 2, 3, 4, 5, 0xF7}, {P(0x4, 0xF0, 1, 2), P(0x4, 3, 4, 5), P(0x5, 0xF7)}},
        OutputCase{"SysExEndingInTwo", {0xF0, 1, 2, 3, 0xF7}, {P(0x4, 0xF0, 1, 2), P(0x6, 3, 0xF7)}},
        OutputCase{"SysExInOnePacket", {0xF0, 1, 0xF7}, {P(0x7, 0xF0, 1, 0xF7)}},
        OutputCase{"EmptySysEx", {0xF0, 0xF7}, {P(0x6, 0xF0, 0xF7)}},
        OutputCase{"RealTimeInsideSysExGoesFirst",
                   {0xF0, 1, 2, 0xF8, 3, 0xF7},
                   {P(0xF, 0xF8), P(0x4, 0xF0, 1, 2), P(0x6, 3, 0xF7)}},
        OutputCase{"RealTimeInsideNote", {0x90, 0xF8, 0x3C, 0x40}, {P(0xF, 0xF8), P(0x9, 0x90, 0x3C, 0x40)}},
        OutputCase{"ProgramChangeByRunningStatus", {0xC0, 5, 6}, {P(0xC, 0xC0, 5), P(0xC, 0xC0, 6)}},
        OutputCase{"SystemCommon",
                   {0xF1, 0x10, 0xF2, 1, 2, 0xF3, 3, 0xF6},
                   {P(0x2, 0xF1, 0x10), P(0x3, 0xF2, 1, 2), P(0x2, 0xF3, 3), P(0x5, 0xF6)}},
        OutputCase{"SystemCommonEndsRunningStatus",
                   {0x90, 0x3C, 0x40, 0xF6, 0x3C},
                   {P(0x9, 0x90, 0x3C, 0x40), P(0x5, 0xF6), P(0xF, 0x3C)}},
        OutputCase{"StrayDataByteGoesAlone", {0x3C}, {P(0xF, 0x3C)}},
        OutputCase{"StatusCutsNoteShort", {0x90, 0x3C, 0x80, 0x3C, 0x00}, {P(0x8, 0x80, 0x3C, 0x00)}},
        OutputCase{"StatusEndsSysExWithAnEnd",
                   {0xF0, 1, 2, 0x90, 0x3C, 0x40},
                   {P(0x4, 0xF0, 1, 2), P(0x5, 0xF7), P(0x9, 0x90, 0x3C, 0x40)}},
        OutputCase{"UndefinedStatusesAreDropped", {0xF4, 0xF9, 0xFD, 0xFE}, {P(0xF, 0xFE)}}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return info.param.name; });

TEST(MidiPacketTables, LengthsAndCompletenessOfReceivedPackets)
{
    // A low nibble alone does not settle the length: 0x09 holds 3 bytes but 0x19 none, and 0xFF
    // holds none although 0x0F holds 1. The headers 0x89 to 0x8B are the ones the raw-stream tests
    // build from 0x88 plus the byte count.
    struct Case
    {
        UCHAR byte0;
        ULONG length;
    } lengths[] = {{0x09, 3}, {0x0C, 2}, {0x05, 1}, {0x0F, 1}, {0x04, 3}, {0x06, 2}, {0x00, 0}, {0x01, 0},
                   {0x19, 0}, {0x89, 1}, {0x8A, 2}, {0x8B, 3}, {0x91, 1}, {0x92, 2}, {0xFF, 0}, {0xA3, 3}};
    for (const Case& c : lengths)
        EXPECT_EQ(PacketLength(c.byte0), c.length) << std::hex << int(c.byte0);

    // Packets of a SysEx are not complete messages, not even the one with its 0xF7. Under 0x5 the
    // byte itself decides: 0xF7 ends a SysEx, while 0xF6 is a message of its own.
    EXPECT_FALSE(PacketIsComplete(P(0x4, 0xF0, 1, 2)));
    EXPECT_FALSE(PacketIsComplete(P(0x5, 0xF7)));
    EXPECT_FALSE(PacketIsComplete(P(0x6, 1, 0xF7)));
    EXPECT_FALSE(PacketIsComplete(P(0x7, 1, 2, 0xF7)));
    EXPECT_TRUE(PacketIsComplete(P(0x5, 0xF6)));
    EXPECT_TRUE(PacketIsComplete(P(0x9, 0x90, 0x3C, 0x40)));
}

struct RawCase
{
    const char* name;
    std::vector<Bytes> packets; // raw-stream packets of 1 to 3 bytes
    std::vector<ReceivedEvent> delivered;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const RawCase& c, std::ostream* os)
{
    *os << c.name;
}

class RawStreamParsing : public MidiFixture, public ::testing::WithParamInterface<RawCase>
{};

TEST_P(RawStreamParsing, DeliversTheseMessages)
{
    OpenPorts();
    inOwner.accept = true;
    for (const Bytes& raw : GetParam().packets)
    {
        // Room for three bytes, the most a packet carries; a longer entry in the table would
        // overrun it. Shorter ones are padded with zeros.
        UCHAR b[3] = {};
        std::copy(raw.begin(), raw.end(), b);
        // The header carries the byte count: three bytes give 0x8B, one gives 0x89. The first
        // argument is the arrival time, which each delivered message must show again.
        engine->OnMidiIn(7, 0, MakeMidiPacket(static_cast<UCHAR>(0x88 + raw.size()), b[0], b[1], b[2]));
    }
    const auto& expected = GetParam().delivered;
    // Stops the test on a wrong count, since the loop indexes both lists.
    ASSERT_EQ(inOwner.delivered.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(inOwner.delivered[i].bytes, expected[i].bytes) << "message " << i;
        EXPECT_EQ(inOwner.delivered[i].complete, expected[i].complete) << "message " << i;
        EXPECT_EQ(inOwner.delivered[i].time, 7u);
    }
}

// SysEx is delivered packet by packet with `complete` false, also for the piece that ends it.
// Bytes waiting when a real-time byte comes are delivered first, so F0 1 F8 gives F0 1 and then
// F8, unlike the output side, where real time overtakes. A status inside a SysEx closes it with an
// added 0xF7 and begins its own message: F0 1 90 gives F0 1 F7, and 90 waits for 3C 40.
INSTANTIATE_TEST_SUITE_P(
    Midi, RawStreamParsing,
    ::testing::Values(
        RawCase{"RunningStatus",
                {{0x90, 0x3C, 0x40}, {0x3E, 0x40}},
                {{7, {0x90, 0x3C, 0x40}, true}, {7, {0x90, 0x3E, 0x40}, true}}},
        RawCase{"MessageAcrossPackets", {{0x90}, {0x3C}, {0x40}}, {{7, {0x90, 0x3C, 0x40}, true}}},
        RawCase{"TwoByteRunningStatus", {{0xC0, 5, 6}}, {{7, {0xC0, 5}, true}, {7, {0xC0, 6}, true}}},
        RawCase{"SysExAcrossPackets", {{0xF0, 1, 2}, {3, 0xF7}}, {{7, {0xF0, 1, 2}, false}, {7, {3, 0xF7}, false}}},
        RawCase{"RealTimeInsideSysExAfterPendingBytes",
                {{0xF0, 1, 0xF8}, {2, 0xF7}},
                {{7, {0xF0, 1}, false}, {7, {0xF8}, true}, {7, {2, 0xF7}, false}}},
        RawCase{"StatusEndsSysExAndStartsItsMessage",
                {{0xF0, 1, 0x90}, {0x3C, 0x40}},
                {{7, {0xF0, 1, 0xF7}, false}, {7, {0x90, 0x3C, 0x40}, true}}},
        RawCase{"StatusCutsMessageShort", {{0x90, 0x3C, 0x80}, {0x3C, 0x00}}, {{7, {0x80, 0x3C, 0x00}, true}}},
        RawCase{"DataWithoutRunningStatusIsIgnored", {{0x3C, 0x40}, {0xF6, 0x3C}}, {{7, {0xF6}, true}}},
        RawCase{"UndefinedStatusIsIgnored", {{0xF4, 1}, {0xF8}}, {{7, {0xF8}, true}}}),
    [](const ::testing::TestParamInfo<RawCase>& info) { return info.param.name; });

TEST_F(MidiFixture, SysExContinuedAcrossWritesHandsEachBufferBackOnce)
{
    OpenPorts();
    const UCHAR first[] = {0xF0, 1, 2, 3};
    const UCHAR second[] = {4, 0xF7};
    EXPECT_EQ(hub->WriteOutPort(out, 0, first, sizeof(first)), 1) << "SysEx bytes stay in the writer's buffer";
    EXPECT_EQ(Drain(0), (std::vector<UsbMidiPacket>{P(0x4, 0xF0, 1, 2)}));
    // The last byte waits for company in the message itself, so the first buffer is free.
    EXPECT_EQ(outOwner.done, (std::vector<const UCHAR*>{first}));

    EXPECT_EQ(hub->WriteOutPort(out, 0, second, sizeof(second)), 1);
    // The 3 held back from the first write joins the new bytes, filling one packet across two
    // buffers.
    EXPECT_EQ(Drain(0), (std::vector<UsbMidiPacket>{P(0x7, 3, 4, 0xF7)}));
    // Compares addresses and not contents: each buffer must come back itself, once and in the
    // order written.
    EXPECT_EQ(outOwner.done, (std::vector<const UCHAR*>{first, second}));
}

// A SysEx on its way holds the line for every writer of the port, but not for ever: one whose
// writer gives it no more bytes is ended once it has waited the limit, and the other writers'
// messages go on; its writer's next bytes then start afresh.
TEST_F(MidiFixture, ASysExItsWriterLeftUnfinishedEndsAfterTheLimitAndOthersGoOn)
{
    OpenPorts();
    RecordingOutOwner otherOwner;
    MidiOutPort* other = hub->CreateOutPort(&otherOwner, 0);
    ASSERT_NE(other, nullptr);
    const UCHAR unfinished[] = {0xF0, 1, 2, 3};
    const UCHAR note[] = {0x90, 0x3C, 0x40};
    EXPECT_EQ(hub->WriteOutPort(out, 0, unfinished, sizeof(unfinished)), 1);
    // Answers 0 although the note is still queued: short messages are copied, so their buffer is
    // free at once.
    EXPECT_EQ(hub->WriteOutPort(other, 0, note, sizeof(note)), 0);
    constexpr ULONGLONG kLimit = MidiOutQueue::kStalledSysExLimit;
    EXPECT_EQ(Drain(kLimit - 1), (std::vector<UsbMidiPacket>{P(0x4, 0xF0, 1, 2)})) << "held until the limit";
    // The held 3 is sent together with an added 0xF7, and the other writer's note follows in the
    // same drain.
    EXPECT_EQ(Drain(kLimit), (std::vector<UsbMidiPacket>{P(0x6, 3, 0xF7), P(0x9, 0x90, 0x3C, 0x40)}));
    EXPECT_EQ(outOwner.done, (std::vector<const UCHAR*>{unfinished}));

    const UCHAR more[] = {4, 0xF7, 0x80, 0x3C, 0x40};
    // The SysEx is over, so 4 is a stray data byte and the 0xF7 ends nothing. No byte stays in the
    // buffer, hence 0.
    EXPECT_EQ(hub->WriteOutPort(out, kLimit, more, sizeof(more)), 0);
    EXPECT_EQ(Drain(kLimit), (std::vector<UsbMidiPacket>{P(0xF, 4), P(0x5, 0xF7), P(0x8, 0x80, 0x3C, 0x40)}));
    // Has to happen while `otherOwner`, a local of this test, still exists.
    hub->DestroyOutPort(other);
}

TEST_F(MidiFixture, BufferWithSeveralSysExIsDoneAfterTheLastAndShortOnlyWritesAreFreeAtOnce)
{
    OpenPorts();
    const UCHAR two[] = {0xF0, 1, 0xF7, 0xF0, 2, 0xF7};
    const UCHAR notes[] = {0x90, 0x3C, 0x40};
    EXPECT_EQ(hub->WriteOutPort(out, 0, notes, sizeof(notes)), 0);
    EXPECT_EQ(hub->WriteOutPort(out, 0, two, sizeof(two)), 1);

    UsbMidiPacket packet;
    ULONGLONG wait;
    ASSERT_EQ(engine->NextOutPacket(0, 0, &packet, &wait), 0); // the note
    ASSERT_EQ(engine->NextOutPacket(0, 0, &packet, &wait), 0); // first SysEx
    EXPECT_EQ(packet, P(0x7, 0xF0, 1, 0xF7));
    EXPECT_TRUE(outOwner.done.empty()) << "the second SysEx still lies in the buffer";
    // The second SysEx fits in one packet, so this call takes the last bytes from the buffer.
    ASSERT_EQ(engine->NextOutPacket(0, 0, &packet, &wait), 0);
    EXPECT_EQ(outOwner.done, (std::vector<const UCHAR*>{two}));
}

TEST_F(MidiFixture, MessagesLeaveInTimeOrderWhenDue)
{
    OpenPorts();
    const UCHAR late[] = {0x90, 0x40, 0x40};
    const UCHAR early[] = {0x80, 0x40, 0x00};
    // Queued in reverse order, so that only sorting by time can bring `early` out first.
    hub->WriteOutPort(out, 2 * kMillisecond, late, sizeof(late));
    hub->WriteOutPort(out, 1 * kMillisecond, early, sizeof(early));

    UsbMidiPacket packet;
    ULONGLONG wait;
    ASSERT_EQ(engine->NextOutPacket(0, 0, &packet, &wait), 0);
    EXPECT_EQ(packet, kNoMidiPacket);
    // The wait is a span from the time passed in, not a point in time: at 1 ms, the message due at
    // 2 ms again gives 1 ms.
    EXPECT_EQ(wait, kMillisecond);
    ASSERT_EQ(engine->NextOutPacket(0, kMillisecond, &packet, &wait), 0);
    EXPECT_EQ(packet, P(0x8, 0x80, 0x40, 0x00));
    EXPECT_EQ(wait, kMillisecond);
    // A message whose time has passed still leaves, and with nothing queued behind it the wait is
    // kMidiNoTime.
    ASSERT_EQ(engine->NextOutPacket(0, 3 * kMillisecond, &packet, &wait), 0);
    EXPECT_EQ(packet, P(0x9, 0x90, 0x40, 0x40));
    EXPECT_EQ(wait, kMidiNoTime);
}
}
