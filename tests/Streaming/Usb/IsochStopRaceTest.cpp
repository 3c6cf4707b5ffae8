// A stop that comes while a leading transfer is being made ready to go again: the stop's cancel
// must neither be lost nor meet the reset of the same request. The stop runs while the
// transport fills the request's next cycle; the thread sanitizer sees the cancel and the reset
// unordered if nothing orders them.
#include "tests/Streaming/Usb/IsochTestSupport.h"

#include <atomic>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

namespace
{
// The scheduling state of this process's thread `tid` ('S' while it sleeps).
char ThreadState(pid_t tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t name = line.rfind(')');
    return name == std::string::npos || name + 2 >= line.size() ? '?' : line[name + 2];
}

// A thread that stops the streams when the next steady playback fill asks it to, and the fill
// that then waits until the stop sleeps waiting for that fill's transfer. The request goes by
// a relaxed flag: it orders nothing, as a stop on another processor would not.
struct StopDuringFill
{
    static void Fill(PVOID context, ULONG, ULONG frames, ULONG, PUCHAR* buffer, ULONG, ULONG)
    {
        auto* self = static_cast<StopDuringFill*>(context);
        self->probe->Fill(frames, *buffer);
        if (!self->armed.exchange(false, std::memory_order_relaxed))
            return;
        self->go.store(true, std::memory_order_relaxed);
        while (self->stopperTid.load(std::memory_order_relaxed) == 0 ||
               ThreadState(self->stopperTid.load(std::memory_order_relaxed)) != 'S')
            std::this_thread::yield();
    }

    void Stopper()
    {
        while (!go.load(std::memory_order_relaxed))
            std::this_thread::yield();
        stopperTid.store(gettid(), std::memory_order_relaxed);
        transport->StopStreams();
    }

    IsochProbe* probe;
    UsbTransport* transport;
    std::atomic<bool> armed{true};
    std::atomic<bool> go{false};
    std::atomic<pid_t> stopperTid{0};
};
}

TEST_F(IsochTest, AStopWhileALeadingTransferIsFilledForItsNextCycleCancelsItAndFreesEverything)
{
    // Playback alone, so that the playback stream leads and its requests are sent again.
    PlugPedal();
    UsbOpenParameters playbackOnly = PedalOpenParameters();
    playbackOnly.AlternateSettings[Pedal::kCaptureInterface] = 0;
    ASSERT_EQ(OpenTransport(playbackOnly), STATUS_SUCCESS);
    ASSERT_EQ(transport->SetSampleRate(48000, /*force*/ true), STATUS_SUCCESS);

    StopDuringFill stop{&probe, transport};
    stop.armed = false;
    IsochCallbacks callbacks = probe.Callbacks();
    callbacks.PlaybackFill = &StopDuringFill::Fill;
    callbacks.PlaybackContext = &stop;
    callbacks.PlaybackDone = [](PVOID self, ULONG, ULONG, ULONG, PUCHAR) {
        ++static_cast<StopDuringFill*>(self)->probe->playbackDone;
    };
    ASSERT_EQ(transport->StartStreams(callbacks, kStartOption), STATUS_SUCCESS);
    Advance(kStartOption + 30);
    ASSERT_GT(probe.fills, 0u);

    stop.armed = true;
    std::thread stopper([&stop] { stop.Stopper(); });
    Advance(20); // the bus completes a transfer; its refill starts the stop
    stopper.join();
    EXPECT_FALSE(transport->StreamsRunning());
    EXPECT_EQ(KernelPoolOutstanding(PoolTag("TrOb")), 0);
    EXPECT_EQ(probe.playbackDone, probe.fills) << "every filled buffer was given back";
    EXPECT_EQ(probe.streamErrors, 0u);
}
