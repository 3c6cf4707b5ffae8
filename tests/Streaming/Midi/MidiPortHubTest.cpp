/*
 * Checks how the MIDI engine and its port hub handle layouts, port starts and stops, queued output
 * and received events. Output bytes enter through the hub or the engine's Send and come back as
 * USB packets from Drain, which polls NextOutPacket for port 0. Input packets enter through
 * OnMidiIn and reach either the owner's Deliver or the port's queue, which ReadAll empties. Both
 * directions depend on the current layout, which the fixture sets to id 1 before each of its
 * tests.
 */
#include "MidiTestDoubles.h"
#include "Streaming/Midi/MidiOutQueue.h"

#include <functional>

namespace
{
using namespace MidiTest;

constexpr UsbMidiPacket P(UCHAR cin, UCHAR b1, UCHAR b2 = 0, UCHAR b3 = 0)
{
    return MakeMidiPacket(cin, b1, b2, b3);
}

TEST(MidiEngineLayout, BeforeAnyLayoutTheDeviceLayoutWithoutMidiComesWithEFail)
{
    TestMidiDevice device;
    LoopbackMidiPipes pipes;
    MidiEngine engine(&pipes, &device);
    MidiLayout layout{};
    // A value no layout here uses, so the 0 read below proves that GetLayout fills the struct even
    // when it returns E_FAIL.
    layout.layoutId = 77;
    EXPECT_EQ(engine.GetLayout(&layout), E_FAIL);
    EXPECT_EQ(layout.layoutId, 0u);
    EXPECT_EQ(layout.inputPortCount, 0u);
    EXPECT_EQ(layout.outputPortCount, 0u);
}

TEST_F(MidiFixture, LayoutCannotChangeWhileThePipesAreOpen)
{
    // Opens the pipes without any port running, so the refusal below comes from the open pipes
    // alone.
    pipes.RequestMidi(0);
    MidiLayout none;
    device.SetupMidiLayout(0, &none);
    EXPECT_EQ(engine->SetLayout(none), E_FAIL);
    MidiLayout current;
    EXPECT_EQ(engine->GetLayout(&current), S_OK);
    EXPECT_EQ(current.layoutId, 1u);
}

TEST_F(MidiFixture, FirstWriteStartsThePortAndMidiStreamingAndStopEndsIt)
{
    out = hub->CreateOutPort(&outOwner, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_FALSE(hub->AnyPortRunning());
    UsbMidiPacket packet;
    ULONGLONG wait;
    EXPECT_EQ(engine->NextOutPacket(0, 0, &packet, &wait), -1) << "no port runs";

    const UCHAR note[] = {0x90, 0x3C, 0x40};
    EXPECT_EQ(hub->WriteOutPort(out, 0, note, sizeof(note)), 0);
    EXPECT_TRUE(out->IsRunning());
    EXPECT_TRUE(pipes.IsMidiOpen()) << "the first running port switches MIDI streaming on";
    EXPECT_EQ(Drain(0), (std::vector<UsbMidiPacket>{P(0x9, 0x90, 0x3C, 0x40)}));

    EXPECT_EQ(hub->StopOutPort(out), 0);
    EXPECT_FALSE(hub->AnyPortRunning());
    EXPECT_EQ(hub->StopOutPort(out), 1) << "already stopped";
    // No port runs any more, which for port 0 would give -1, so the index is judged first.
    EXPECT_EQ(engine->NextOutPacket(1, 0, &packet, &wait), E_INVALIDARG) << "the device has one output port";
}

TEST_F(MidiFixture, WritesForAnOldLayoutOrAMissingPortArePending)
{
    out = hub->CreateOutPort(&outOwner, 0);
    const UCHAR note[] = {0x90, 0x3C, 0x40};
    // The current layout is 1 and has output port 0 only: layout id 0 fails the first call, port
    // index 1 the second, and the same note is taken once both match.
    EXPECT_EQ(engine->Send(0, 0, 0, note, sizeof(note), out), E_PENDING);
    EXPECT_EQ(engine->Send(1, 1, 0, note, sizeof(note), out), E_PENDING);
    EXPECT_EQ(engine->Send(1, 0, 0, note, sizeof(note), out), 0);
}

// A writer may queue far ahead of time (or of the wire), but the host holds only so many
// messages: a write that would take the queue past its bound is refused whole, and room comes
// back as messages go out.
TEST_F(MidiFixture, WritesPastWhatTheQueueMayHoldAreRefusedWholeUntilMessagesGo)
{
    out = hub->CreateOutPort(&outOwner, 0);
    ASSERT_NE(out, nullptr);
    // A note-on and then notes in running status: one message per two bytes.
    std::vector<UCHAR> notes(4095);
    notes[0] = 0x90;
    for (size_t i = 1; i < notes.size(); ++i)
        notes[i] = i % 2 ? 0x3C : 0x40;
    // 4095 bytes are one status and 2047 data pairs, so each write ends on a message boundary and
    // counts as 2047 messages.
    const ULONG perWrite = static_cast<ULONG>(notes.size() / 2);
    constexpr ULONGLONG kLater = 10000000; // 1 s, in 100 ns units
    ULONG written = 0;
    while (hub->WriteOutPort(out, kLater, notes.data(), static_cast<ULONG>(notes.size())) == 0)
        ASSERT_LE(written += perWrite, MidiOutQueue::kMostQueuedMessages) << "no bound";
    // Integer division drops the part that no longer held a full write: with a bound of 5000, say,
    // two writes would fit, written would be 4094 and 906 messages would be left to fill.
    EXPECT_EQ(written, MidiOutQueue::kMostQueuedMessages / perWrite * perWrite);
    const UCHAR one[] = {0x80, 0x3C, 0x40};
    const ULONG left = MidiOutQueue::kMostQueuedMessages - written;
    std::vector<UCHAR> fits(one, one + 1);
    for (ULONG i = 0; i < left; ++i)
        fits.insert(fits.end(), {0x3C, 0x40});
    EXPECT_EQ(hub->WriteOutPort(out, kLater, fits.data(), static_cast<ULONG>(fits.size())), 0) << "up to the bound";
    EXPECT_EQ(hub->WriteOutPort(out, 0, one, sizeof one), E_OUTOFMEMORY) << "past it, even a message due now";

    EXPECT_EQ(Drain(kLater).size(), MidiOutQueue::kMostQueuedMessages) << "the refused writes queued nothing";
    EXPECT_EQ(hub->WriteOutPort(out, 0, one, sizeof one), 0) << "room came back";
    EXPECT_EQ(Drain(kLater), (std::vector<UsbMidiPacket>{P(0x8, 0x80, 0x3C, 0x40)}));
}

TEST_F(MidiFixture, DroppingSysExLeavesNoHalfMessageForTheNextWrite)
{
    // Stopping the port and losing the device both drop an unfinished SysEx; the port's
    // next write must then start afresh instead of continuing what is gone.
    const std::vector<std::pair<const char*, std::function<void()>>> drops = {
        {"StopOutPort", [this] { hub->StopOutPort(out); }},
        {"FlushSysEx", [this] { engine->FlushSysEx(); }},
    };
    OpenPorts();
    for (const auto& [name, drop] : drops)
    {
        SCOPED_TRACE(name);
        const UCHAR first[] = {0xF0, 1, 2, 3, 4};
        const UCHAR rest[] = {5, 0xF7};
        hub->WriteOutPort(out, 0, first, sizeof(first));
        drop();
        hub->WriteOutPort(out, 0, rest, sizeof(rest));
        // Had the SysEx survived, 5 would have joined 3 and 4 in one packet. As a data byte that
        // belongs to nothing it goes out as a single byte (0xF), and 0xF7 as an end on its own
        // (0x5).
        EXPECT_EQ(Drain(0), (std::vector<UsbMidiPacket>{P(0xF, 5), P(0x5, 0xF7)}));
    }
}

TEST_F(MidiFixture, ReceivedEventsGoToTheOwnerFirstAndQueueWhenItDeclines)
{
    OpenPorts();
    inOwner.accept = true;
    EXPECT_EQ(engine->OnMidiIn(10, 0, P(0x9, 0x90, 0x3C, 0x40)), 0);
    ASSERT_EQ(inOwner.delivered.size(), 1u);
    EXPECT_FALSE(in->NeedsService());

    inOwner.accept = false;
    engine->OnMidiIn(20, 0, P(0x8, 0x80, 0x3C, 0x00));
    engine->OnMidiIn(30, 0, P(0xF, 0xF8));
    EXPECT_EQ(inOwner.dataAvailable, 1u) << "told once, when the queue gets something to read";

    inOwner.accept = true; // the owner now reads what waits; new events queue behind it
    // Accepting again is not enough: with the events of 20 and 30 still waiting, direct delivery
    // would put 40 ahead of them.
    engine->OnMidiIn(40, 0, P(0x9, 0x90, 0x3E, 0x40));
    EXPECT_EQ(inOwner.delivered.size(), 1u);
    auto events = ReadAll();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].time, 20u);
    EXPECT_EQ(events[0].bytes, (Bytes{0x80, 0x3C, 0x00}));
    EXPECT_EQ(events[2].bytes, (Bytes{0x90, 0x3E, 0x40}));

    // The low byte 0x19 holds cable 1 in its upper half and 9, the note-on code, in its lower.
    // This packet and the next are dropped with 0, not with the -1 given when the port does not
    // run.
    EXPECT_EQ(engine->OnMidiIn(50, 0, 0x00403C19), 0) << "cable 1 carries nothing for us";
    EXPECT_EQ(engine->OnMidiIn(50, 1, P(0x9, 0x90, 0x3C, 0x40)), 0) << "no port of index 1";
    EXPECT_EQ(inOwner.delivered.size(), 1u);
    EXPECT_TRUE(ReadAll().empty());
}

TEST_F(MidiFixture, PacketsWithoutRunningPortsOrOfAnotherLayoutAreRefused)
{
    in = hub->CreateInPort(&inOwner, 0);
    EXPECT_EQ(engine->OnMidiIn(0, 0, P(0x9, 0x90, 0x3C, 0x40)), -1) << "the port does not run";
    // 1 for the call that starts the port and 0 for a repeat, the reverse of StopOutPort, which
    // answers 0 first and 1 when already stopped.
    EXPECT_EQ(hub->SetInPortRunning(in, /*run*/ true), 1);
    EXPECT_EQ(hub->SetInPortRunning(in, /*run*/ true), 0);
    EXPECT_EQ(hub->OnPacket(5, 0, 0, P(0x9, 0x90, 0x3C, 0x40)), -1);
    EXPECT_FALSE(in->NeedsService());
}

TEST_F(MidiFixture, NewLayoutIsAnnouncedToRunningPortsOfTheOldOne)
{
    OpenPorts();
    const UCHAR note[] = {0x90, 0x3C, 0x40};
    hub->WriteOutPort(out, 0, note, sizeof(note));
    MidiLayout next;
    device.SetupMidiLayout(1, &next);
    // The device offers a single layout with MIDI, so a changed id makes it count as new. The
    // pipes must be closed before SetLayout, or it fails.
    next.layoutId = 2;
    pipes.Close();
    ASSERT_EQ(engine->SetLayout(next), S_OK);
    EXPECT_EQ(inOwner.layoutChanges, (std::vector<ULONG>{2}));
    EXPECT_EQ(outOwner.layoutChanges, (std::vector<ULONG>{2}));
    EXPECT_EQ(hub->WriteOutPort(out, 0, note, sizeof(note)), 0) << "the port now writes in the new layout";
}
}
