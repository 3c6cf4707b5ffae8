// What the device host's threads share of a device: a client's requests read the clock
// sources, the clock status and whether the device is open while the device is stopped and
// opened again (an unplug, a rebalance, a power cycle) or its clock polled on another thread.
// Each reading sees the device before such a change or after it, and under ThreadSanitizer no
// access of one thread meets another's unordered.
#include "tests/Streaming/AudioDevice/PedalDeviceTestSupport.h"

#include <atomic>
#include <thread>

namespace
{
constexpr int kCycles = 200;
constexpr ULONG kSpdif = 0x73706466; // "spdf"

class SharedStateTest : public PedalDeviceTest
{
protected:
    void SetUp() override
    {
        PedalDeviceTest::SetUp();
        PedalIdentity identity;
        identity.ExternalClock = true;
        PlugAndStart({}, identity);
    }

    // Runs `reader` on another thread until `writer` has run kCycles times on this one.
    template <class Writer, class Reader>
    void Race(Writer writer, Reader reader)
    {
        std::atomic<bool> done{false};
        std::thread other([&] {
            while (!done)
                reader();
        });
        for (int cycle = 0; cycle < kCycles; ++cycle)
            writer();
        done = true;
        other.join();
    }

    // The device stopped and opened again, as a rebalance or a power cycle does.
    void StopAndOpen()
    {
        control->Stop(StopNormal);
        ASSERT_EQ(control->Open(), STATUS_SUCCESS);
    }
};

// The list of clock sources a client reads is the open device's (the internal clock and the
// S/PDIF input) or the stopped one's (the internal clock alone), never one source of two or
// the S/PDIF input named as the internal clock.
TEST_F(SharedStateTest, ClockSourcesAreReadWholeWhileTheDeviceStopsAndOpens)
{
    std::atomic<int> torn{0};
    Race([&] { StopAndOpen(); },
         [&] {
             ClockSelection selection{};
             audio->GetClockSelection(&selection);
             UCHAR item[16] = {};
             ULONG type = 0;
             if (NT_SUCCESS(audio->GetClockSourceItem(1, item)))
             {
                 RtlCopyMemory(&type, item + 12, sizeof type);
                 if (type != kSpdif)
                     ++torn;
             }
             if (selection.Count != 1 && selection.Count != 2)
                 ++torn;
         });
    EXPECT_EQ(torn, 0) << "readings of half a device";
    ClockSelection selection{};
    audio->GetClockSelection(&selection);
    EXPECT_EQ(selection.Count, 2u);
}

// A stream request decides whether the device is open where an open or a stop has either
// happened or not.
TEST_F(SharedStateTest, StreamRequestsMeetTheDeviceOpenOrStopped)
{
    Race([&] { StopAndOpen(); },
         [&] {
             LONG answer = control->RequestStreamState(StreamStop, /*force*/ false);
             EXPECT_TRUE(answer == StreamRequestNothingToDo || answer == StreamRequestFailed) << answer;
         });
}

// The clock status that the picks of the clock source store (the external clock's through its
// poll) is what each stream's half reads.
TEST_F(SharedStateTest, TheClockStatusIsStoredWholeWhileStreamsReadIt)
{
    Race(
        [&] {
            EXPECT_EQ(audio->SelectClockSource(1), STATUS_SUCCESS);
            EXPECT_EQ(audio->SelectClockSource(0), STATUS_SUCCESS);
        },
        [&] {
            ULONG status = audio->GetClockStatus();
            EXPECT_LE(status, kClockAtOtherRate);
        });
    EXPECT_FALSE(audio->IsExternalClock());
}
}
