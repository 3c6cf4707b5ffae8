// MIDI through the pins of a started pedal on the stepped clock: render frames leave as USB-MIDI
// packets at their time, what the pedal sends comes back in capture frames with its time since
// the pin ran, system-exclusive data included, and frames still held when the cable is pulled
// come back as not connected.
#include "tests/Streaming/MidiFilter/MidiPinTestSupport.h"

namespace
{
using namespace MidiPinTest;

const Bytes kNoteOn{0x90, 0x3C, 0x40};
const Bytes kNoteOff{0x80, 0x3C, 0x00};

// The MIDI bytes of the capture frames, in order, and each frame's time delta.
struct Captured
{
    Bytes Stream;
    std::vector<ULONG> DeltasMs;
    size_t Frames = 0;
};

Captured ReadMidiFormat(const std::vector<Returned>& frames)
{
    Captured captured;
    for (const Returned& frame : frames)
    {
        if (frame.Id < 100 || frame.Data.empty())
            continue; // render frames, and capture frames that went back empty
        KSMUSICFORMAT head;
        std::memcpy(&head, frame.Data.data(), sizeof head);
        EXPECT_EQ(frame.Data.size(), sizeof head + head.ByteCount);
        captured.Stream.insert(captured.Stream.end(), frame.Data.begin() + sizeof head, frame.Data.end());
        captured.DeltasMs.push_back(head.TimeDeltaMs);
        ++captured.Frames;
    }
    return captured;
}

TEST_F(MidiPins, CapturedEventCarriesItsTimeSinceThePinRan)
{
    PlugAndStart();
    OpenFilter();
    PKSPIN capture = RunningPin(CapturePin, KSDATAFORMAT_SUBTYPE_MIDI);
    for (int i = 0; i < 3; ++i)
        Capture(capture, 100 + i, 64);
    Advance(250);
    const UCHAR packet[4] = {0x09, 0x90, 0x3C, 0x40};
    pedal->InjectMidi(packet, sizeof packet);
    Advance(5);
    Captured captured = ReadMidiFormat(Returns());
    ASSERT_EQ(captured.Frames, 1u);
    EXPECT_EQ(captured.Stream, kNoteOn);
    // Received within the next bus frame and stamped 2 ms early for the transfer's latency.
    EXPECT_GE(captured.DeltasMs[0], 247u);
    EXPECT_LE(captured.DeltasMs[0], 251u);
    std::vector<Returned> frames = Returns();
    EXPECT_EQ(frames[0].Header.OptionsFlags, 0u) << "no clock: MIDI frames carry no presentation time";
}

TEST_F(MidiPins, MidiMakesTheRoundTripThroughThePinsWithSysExAndTimeDeltas)
{
    PlugAndStart([](SimulatedPedal& p) { p.SetMidiEcho(true); });
    OpenFilter();
    PKSPIN capture = RunningPin(CapturePin, KSDATAFORMAT_SUBTYPE_MIDI);
    PKSPIN render = RunningPin(RenderMidiPin, KSDATAFORMAT_SUBTYPE_MIDI);
    for (int i = 0; i < 128; ++i)
        Capture(capture, 100 + i, 64);
    const Bytes sysEx = SysEx(300);
    LONGLONG start = static_cast<LONGLONG>(KeQueryInterruptTime());
    Render(render, 1, MidiEvent(0, kNoteOn));
    Render(render, 2, MidiEvent(0, sysEx));
    Render(render, 3, MidiEvent(60, kNoteOff)); // due 60 ms after it was handed over
    Advance(100);

    std::vector<Returned> frames = Returns();
    std::vector<int> rendered;
    LONGLONG sysExDone = 0;
    for (const Returned& frame : frames)
        if (frame.Id < 100)
        {
            EXPECT_EQ(frame.Status, STATUS_SUCCESS);
            rendered.push_back(frame.Id);
            if (frame.Id == 2)
                sysExDone = frame.Time - start;
        }
    EXPECT_EQ(rendered, (std::vector<int>{1, 2, 3}));
    // 100 packets at no more than 8 a millisecond: the frame waits until its bytes are sent.
    EXPECT_GE(sysExDone, 12 * kMs) << "the SysEx frame is held while the port sends from it";

    Captured captured = ReadMidiFormat(frames);
    Bytes expected = kNoteOn;
    expected.insert(expected.end(), sysEx.begin(), sysEx.end());
    expected.insert(expected.end(), kNoteOff.begin(), kNoteOff.end());
    EXPECT_EQ(captured.Stream, expected);
    ASSERT_GE(captured.DeltasMs.size(), 2u);
    // The output pump sends what is due within its 2 ms look-ahead.
    ULONG apart = captured.DeltasMs.back() - captured.DeltasMs.front();
    EXPECT_GE(apart, 55u);
    EXPECT_LE(apart, 61u) << "the note-off kept its distance to the note-on";
}

TEST_F(MidiPins, EveryEventOfAMidiFrameLeavesInOrderEachDueItsDeltaAfterTheOneBefore)
{
    PlugAndStart([](SimulatedPedal& p) { p.SetMidiEcho(true); });
    OpenFilter();
    PKSPIN capture = RunningPin(CapturePin, KSDATAFORMAT_SUBTYPE_MIDI);
    PKSPIN render = RunningPin(RenderMidiPin, KSDATAFORMAT_SUBTYPE_MIDI);
    for (int i = 0; i < 16; ++i)
        Capture(capture, 100 + i, 64);
    // A note-on, a short SysEx and the note-off 40 ms after them, in one frame.
    const Bytes sysEx = SysEx(5);
    Bytes frame;
    AppendMidiEvent(frame, 0, kNoteOn);
    AppendMidiEvent(frame, 0, sysEx);
    AppendMidiEvent(frame, 40, kNoteOff);
    Render(render, 1, frame);
    Advance(100);

    std::vector<Returned> frames = Returns();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].Id, 1);
    EXPECT_EQ(frames[0].Status, STATUS_SUCCESS);
    Captured captured = ReadMidiFormat(frames);
    Bytes expected = kNoteOn;
    expected.insert(expected.end(), sysEx.begin(), sysEx.end());
    expected.insert(expected.end(), kNoteOff.begin(), kNoteOff.end());
    EXPECT_EQ(captured.Stream, expected) << "no event of the frame is lost: the note does not stick";
    ASSERT_GE(captured.DeltasMs.size(), 2u);
    ULONG apart = captured.DeltasMs.back() - captured.DeltasMs.front();
    EXPECT_GE(apart, 35u);
    EXPECT_LE(apart, 41u) << "the note-off kept its distance to the note-on";
}

TEST_F(MidiPins, DirectMusicFramesCarryEventsBothWays)
{
    PlugAndStart([](SimulatedPedal& p) { p.SetMidiEcho(true); });
    OpenFilter();
    PKSPIN capture = RunningPin(CapturePin, KSDATAFORMAT_SUBTYPE_DIRECTMUSIC);
    PKSPIN render = RunningPin(RenderDirectMusicPin, KSDATAFORMAT_SUBTYPE_DIRECTMUSIC);
    for (int i = 0; i < 16; ++i)
        Capture(capture, 100 + i, 64);
    const Bytes sysEx = SysEx(8);
    Bytes frame;
    AppendDirectMusic(frame, 0, kNoteOn);
    AppendDirectMusic(frame, 20 * kMs, sysEx);
    Render(render, 1, frame);
    Advance(50);

    Bytes stream;
    std::vector<ULONG> flags;
    for (const Returned& returned : Returns())
    {
        if (returned.Id < 100)
        {
            EXPECT_EQ(returned.Status, STATUS_SUCCESS);
            continue;
        }
        if (returned.Data.empty())
            continue;
        DMUS_EVENTHEADER head;
        std::memcpy(&head, returned.Data.data(), sizeof head);
        EXPECT_EQ(returned.Data.size(), (sizeof head + head.cbEvent + 7) & ~size_t{7});
        EXPECT_EQ(returned.Header.OptionsFlags, KSSTREAM_HEADER_OPTIONSF_TIMEVALID) << "the event's time";
        stream.insert(stream.end(), returned.Data.begin() + sizeof head,
                      returned.Data.begin() + sizeof head + head.cbEvent);
        flags.push_back(head.dwFlags);
    }
    Bytes expected = kNoteOn;
    expected.insert(expected.end(), sysEx.begin(), sysEx.end());
    EXPECT_EQ(stream, expected);
    ASSERT_GE(flags.size(), 2u);
    EXPECT_EQ(flags.front(), 0u) << "a complete short message";
    EXPECT_EQ(flags.back(), DMUS_EVENT_STRUCTURED) << "system-exclusive data";
}

TEST_F(MidiPins, PullingTheCableCompletesHeldFramesAsNotConnected)
{
    PlugAndStart();
    OpenFilter();
    PKSPIN capture = RunningPin(CapturePin, KSDATAFORMAT_SUBTYPE_MIDI);
    PKSPIN render = RunningPin(RenderMidiPin, KSDATAFORMAT_SUBTYPE_MIDI);
    for (int i = 0; i < 4; ++i)
        Capture(capture, 100 + i, 64);
    Render(render, 1, MidiEvent(0, SysEx(300)));
    Render(render, 2, MidiEvent(0, kNoteOn));
    Advance(2); // the dump is under way, its frame held by the port
    EXPECT_TRUE(Returns().empty());

    UnplugWithPinsOpen();
    std::vector<Returned> frames = Returns();
    EXPECT_EQ(frames.size(), 6u);
    for (const Returned& frame : frames)
        EXPECT_EQ(frame.Status, frame.Id == 2 ? STATUS_SUCCESS : STATUS_DEVICE_NOT_CONNECTED)
            << "frame " << frame.Id << " (the port had copied the note of frame 2 already)";
    // The fixture checks that no pool allocation is left once the driver unloads.
}
}
