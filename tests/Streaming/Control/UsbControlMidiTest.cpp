// MIDI of a started pedal: what an output port writes leaves through the 1 ms pump, held to
// the port's byte rate, and what the pedal sends reaches a running input port.
#include "tests/Streaming/AudioDevice/PedalDeviceTestSupport.h"
#include "tests/Streaming/Midi/MidiTestDoubles.h"

namespace
{
using MidiTest::RecordingInOwner;
using MidiTest::RecordingOutOwner;

constexpr ULONG kMessages = 300;
const UCHAR kNoteOn[3] = {0x90, 0x3C, 0x64};

class UsbControlMidi : public PedalDeviceTest
{
protected:
    void TearDown() override
    {
        if (out)
            ports->DestroyOutPort(out);
        if (in)
            ports->DestroyInPort(in);
        PedalDeviceTest::TearDown();
    }

    // The product's MIDI layout, as layout 7 with the output port held to `bytesPerSecond`.
    void ApplyLimit(ULONG bytesPerSecond)
    {
        limit[0] = bytesPerSecond;
        MidiLayout layout;
        ASSERT_EQ(audio->SetupMidiLayout(1, &layout), S_OK);
        layout.layoutId = 7;
        layout.outputByteRates = limit;
        ASSERT_EQ(audio->ApplyMidiLayout(layout), S_OK);
    }

    // Writes the messages, each due at once, on a new output port. The first write opens
    // MIDI, which waits for the input pipe to settle on the clock.
    void Write()
    {
        out = ports->CreateOutPort(&outOwner, 0);
        ASSERT_NE(out, nullptr);
        RunWhileAdvancing([this] { EXPECT_GE(ports->WriteOutPort(out, 0, kNoteOn, sizeof kNoteOn), 0); });
        ASSERT_TRUE(control->IsMidiOpen());
        for (ULONG i = 1; i < kMessages; ++i)
            ASSERT_GE(ports->WriteOutPort(out, 0, kNoteOn, sizeof kNoteOn), 0);
    }

    // USB-MIDI packets the pedal has received so far.
    ULONG Received()
    {
        std::vector<UCHAR> packets = pedal->TakeMidiReceived();
        for (size_t i = 0; i + 4 <= packets.size(); i += 4)
            EXPECT_EQ(std::vector<UCHAR>(packets.begin() + i, packets.begin() + i + 4),
                      (std::vector<UCHAR>{0x09, 0x90, 0x3C, 0x64}));
        received += static_cast<ULONG>(packets.size() / 4);
        return received;
    }

    ULONG limit[1] = {};
    ULONG received = 0;
    RecordingOutOwner outOwner;
    RecordingInOwner inOwner;
    MidiOutPort* out = nullptr;
    MidiInPort* in = nullptr;
};

// Without a limit the pump sends up to eight packets a millisecond.
TEST_F(UsbControlMidi, PumpSendsEightPacketsAMillisecondWithoutALimit)
{
    PlugAndStart();
    ApplyLimit(0);
    Write();
    Advance(10);
    EXPECT_LE(Received(), 8u * 10 + 1);
    EXPECT_GE(Received(), 8u * 9);
    Advance(40);
    EXPECT_EQ(Received(), kMessages);
}

// A port limited to 1000 bytes a second (three-byte messages) never gets more than 12 bytes
// ahead of its rate: after the first burst, one message every three milliseconds.
TEST_F(UsbControlMidi, PumpHoldsAPortToItsByteRate)
{
    PlugAndStart();
    ApplyLimit(1000);
    Write();
    Advance(100);
    const ULONG first = Received();
    EXPECT_LE(first * 3, 100u + 15) << "at most the rate and one burst of 12 bytes and a message";
    EXPECT_GE(first * 3, 100u - 3);
    Advance(600);
    EXPECT_NEAR(static_cast<double>(Received() - first), 600.0 / 3, 1.0);
}

// What the pedal sends reaches a running input port; with the echo on, what the output port
// writes comes back.
TEST_F(UsbControlMidi, PedalsMessagesReachARunningInputPort)
{
    PlugAndStart();
    inOwner.accept = true;
    in = ports->CreateInPort(&inOwner, 0);
    ASSERT_NE(in, nullptr);
    RunWhileAdvancing([this] { ports->SetInPortRunning(in, /*run*/ true); });
    ASSERT_TRUE(control->IsMidiOpen());
    const UCHAR noteOff[4] = {0x08, 0x80, 0x3C, 0x00};
    pedal->InjectMidi(noteOff, sizeof noteOff);
    Advance(5);
    ASSERT_EQ(inOwner.delivered.size(), 1u);
    EXPECT_EQ(inOwner.delivered[0].bytes, (std::vector<UCHAR>{0x80, 0x3C, 0x00}));

    pedal->SetMidiEcho(true);
    out = ports->CreateOutPort(&outOwner, 0);
    ASSERT_GE(ports->WriteOutPort(out, 0, kNoteOn, sizeof kNoteOn), 0);
    Advance(5);
    ASSERT_EQ(inOwner.delivered.size(), 2u);
    EXPECT_EQ(inOwner.delivered[1].bytes, std::vector<UCHAR>(kNoteOn, kNoteOn + 3));
}

// When the input pipe cannot be started, MIDI stays closed with nothing of it left running:
// the device can still be removed, and the next write opens MIDI for real.
TEST_F(UsbControlMidi, AFailedStartLeavesNothingRunning)
{
    PlugAndStart();
    out = ports->CreateOutPort(&outOwner, 0);
    ASSERT_NE(out, nullptr);
    RunWhileAdvancing([this] {
        KernelPoolFailNext(1); // the first read of the input pipe
        ports->WriteOutPort(out, 0, kNoteOn, sizeof kNoteOn);
    });
    EXPECT_FALSE(control->IsMidiOpen());
    RunWhileAdvancing([this] { EXPECT_GE(ports->WriteOutPort(out, 0, kNoteOn, sizeof kNoteOn), 0); });
    EXPECT_TRUE(control->IsMidiOpen());
    Advance(10);
    EXPECT_GE(Received(), 1u);
}
}
