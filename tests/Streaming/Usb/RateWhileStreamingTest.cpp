// A rate set while the isochronous streams run (a rate change that came before the streams'
// stop could be carried out): the bus thread's completions read the rate it writes.
#include "tests/Streaming/Usb/IsochTestSupport.h"

#include <atomic>
#include <thread>

TEST_F(IsochTest, ARateSetWhileTheStreamsRunMeetsTheCompletionsThatReadIt)
{
    OpenPedal(48000, 0);
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    Advance(kStartOption + 30);
    std::atomic<bool> done{false};
    std::atomic<bool> ended{false};
    std::atomic<int> sets{0};
    std::thread setter([&] {
        while (!done)
        {
            EXPECT_EQ(transport->SetSampleRate(48000, /*force*/ true), STATUS_SUCCESS);
            ++sets;
        }
        ended = true;
    });
    // The clock moves on until the setter has ended: its requests wait for the streams' pace.
    for (int ms = 0; ms < 30000 && (ms < 300 || sets < 20); ++ms)
        Advance(1);
    done = true;
    for (int ms = 0; ms < 30000 && !ended; ++ms)
        Advance(1);
    setter.join();
    EXPECT_GE(sets, 20);
    EXPECT_EQ(transport->MeasuredRate() / 1000, 48u);
    EXPECT_EQ(probe.streamErrors, 0u);
    Stop();
}
