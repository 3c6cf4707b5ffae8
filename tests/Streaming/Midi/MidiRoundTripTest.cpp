/*
 * Sends notes, a SysEx dump and controls through the output port, loops each packet back into the
 * input port and checks what comes out. PumpTick moves up to 8 packets per tick from the engine's
 * output to its input; the events are then read and sorted by Split. Real-time bytes may overtake
 * the dump, so they are compared apart from the rest, whose order must hold.
 */
#include "MidiTestDoubles.h"

namespace
{
using namespace MidiTest;

// Splits what the input port received into the real-time bytes and everything else, in
// the order they came.
struct Received
{
    Bytes realTime;
    Bytes stream;
    // SIZE_MAX stands for none seen, so std::min keeps the first index and the later less-than
    // check fails if no real-time byte came.
    size_t firstSysExEvent = SIZE_MAX;
    size_t firstRealTimeEvent = SIZE_MAX;
};

Received Split(const std::vector<ReceivedEvent>& events)
{
    Received received;
    for (size_t i = 0; i < events.size(); ++i)
    {
        const Bytes& bytes = events[i].bytes;
        if (bytes.size() == 1 && IsMidiRealTime(bytes[0]))
        {
            received.realTime.push_back(bytes[0]);
            received.firstRealTimeEvent = std::min(received.firstRealTimeEvent, i);
            continue;
        }
        if (!bytes.empty() && bytes[0] == 0xF0)
            received.firstSysExEvent = std::min(received.firstSysExEvent, i);
        received.stream.insert(received.stream.end(), bytes.begin(), bytes.end());
    }
    return received;
}

TEST_F(MidiFixture, MixedStreamMakesTheRoundTripThroughTheLoopedBackPipes)
{
    OpenPorts();
    const Bytes notes{0x90, 0x3C, 0x40, 0x3E, 0x40, 0x80, 0x3C, 0x00};
    Bytes sysEx{0xF0};
    // Masked to 7 bits so that no value is a status; steps of 7 repeat only after 128 bytes, so a
    // lost or swapped piece shows.
    for (int i = 0; i < 298; ++i)
        sysEx.push_back(static_cast<UCHAR>((i * 7) & 0x7F));
    sysEx.push_back(0xF7);
    ASSERT_EQ(sysEx.size(), 300u);
    Bytes sysExWrite = sysEx;
    // Index 101 is the last of the three bytes of the 34th packet (99 to 101), so the tick lands
    // inside a packet, not between two.
    sysExWrite.insert(sysExWrite.begin() + 101, 0xF8); // a clock tick in the middle of the dump
    const Bytes controls{0xFE, 0xB0, 0x07, 0x64, 0x07, 0x65, 0xFC};

    EXPECT_EQ(hub->WriteOutPort(out, 1 * kMillisecond, notes.data(), static_cast<ULONG>(notes.size())), 0);
    // Answers 1, unlike the writes of short messages, and its buffer pointer is the one WriteDone
    // reports later.
    EXPECT_EQ(hub->WriteOutPort(out, 2 * kMillisecond, sysExWrite.data(), static_cast<ULONG>(sysExWrite.size())), 1);
    EXPECT_EQ(hub->WriteOutPort(out, 3 * kMillisecond, controls.data(), static_cast<ULONG>(controls.size())), 0);
    EXPECT_TRUE(pipes.IsMidiOpen());

    for (ULONGLONG now = 0; now <= 60 * kMillisecond; now += kMillisecond)
        pipes.PumpTick(now);

    std::vector<ReceivedEvent> events = ReadAll();
    Received received = Split(events);
    Bytes expected{0x90, 0x3C, 0x40, 0x90, 0x3E, 0x40, 0x80, 0x3C, 0x00};
    expected.insert(expected.end(), sysEx.begin(), sysEx.end());
    expected.insert(expected.end(), {0xB0, 0x07, 0x64, 0xB0, 0x07, 0x65});
    EXPECT_EQ(received.stream, expected);
    EXPECT_EQ(received.realTime, (Bytes{0xF8, 0xFE, 0xFC}));
    EXPECT_LT(received.firstRealTimeEvent, received.firstSysExEvent) << "the clock tick overtakes the dump";

    for (const ReceivedEvent& event : events)
    {
        const bool shortMessage = event.complete; // ReadAll keeps "short" there
        EXPECT_EQ(shortMessage, event.bytes[0] != 0xF0 && event.bytes.size() <= 3 && event.bytes.back() != 0xF7);
        EXPECT_GE(event.time, 1 * kMillisecond);
    }
    EXPECT_EQ(outOwner.done, (std::vector<const UCHAR*>{sysExWrite.data()})) << "the dump's buffer is handed back once";
    // The dump needs 100 packets at 8 per millisecond: it cannot all go at once.
    EXPECT_GT(pipes.sent.size(), 100u);
}
}
