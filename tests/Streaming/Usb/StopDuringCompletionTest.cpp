// A stop that comes while a completion makes its request ready to go again (a leading
// isochronous transfer filled for its next cycle, a MIDI read handing over what it read): the
// stop's cancel must neither be lost nor meet the reset of the same request. The thread
// sanitizer sees the cancel and the reset unordered if nothing orders them.
#include "tests/Streaming/Usb/IsochTestSupport.h"
#include "tests/support/ThreadState.h"

#include <atomic>
#include <functional>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

namespace
{
// A thread that runs a stop once a completion asks for it. The request goes by relaxed
// flags, which order nothing, as a stop on another processor would not.
class StopOnRequest
{
public:
    explicit StopOnRequest(std::function<void()> stop) : mStop(std::move(stop)) {}
    ~StopOnRequest() { Release(); }

    // Starts the thread, after the streams started as the stop's caller would, and lets the
    // next completion ask it.
    void Arm()
    {
        mThread = std::thread([this] {
            while (!mGo.load(std::memory_order_relaxed))
                std::this_thread::yield();
            mTid.store(gettid(), std::memory_order_relaxed);
            mStop();
            mDone.store(true);
        });
        mArmed = true;
    }

    // From the completion, once: starts the stop and returns when it sleeps, waiting for the
    // request this completion holds.
    void StopAndWaitUntilItSleeps()
    {
        if (!mArmed.exchange(false, std::memory_order_relaxed))
            return;
        mGo.store(true, std::memory_order_relaxed);
        while (mTid.load(std::memory_order_relaxed) == 0 ||
               TestSupport::ThreadState(mTid.load(std::memory_order_relaxed)) != 'S')
            std::this_thread::yield();
    }

    bool Done() const { return mDone; }
    // Ends the thread; one that was never asked stops anyway.
    void Release()
    {
        if (!mThread.joinable())
            return;
        mGo = true;
        mThread.join();
    }

private:
    std::function<void()> mStop;
    std::atomic<bool> mArmed{false};
    std::atomic<bool> mGo{false};
    std::atomic<pid_t> mTid{0};
    std::atomic<bool> mDone{false};
    std::thread mThread;
};

struct FillThenStop
{
    static void Fill(PVOID context, ULONG, ULONG frames, ULONG, PUCHAR* buffer, ULONG, ULONG)
    {
        auto* self = static_cast<FillThenStop*>(context);
        self->probe->Fill(frames, *buffer);
        self->stop->StopAndWaitUntilItSleeps();
    }

    static void Done(PVOID context, ULONG, ULONG, ULONG, PUCHAR)
    {
        ++static_cast<FillThenStop*>(context)->probe->playbackDone;
    }

    IsochProbe* probe;
    StopOnRequest* stop;
};

struct ReadThenStop
{
    static void Received(PVOID context, ULONG, const UCHAR*, ULONG length)
    {
        auto* self = static_cast<ReadThenStop*>(context);
        self->bytes += length;
        self->stop->StopAndWaitUntilItSleeps();
    }

    StopOnRequest* stop;
    std::atomic<ULONG> bytes{0};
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

    StopOnRequest stop([this] { transport->StopStreams(); });
    FillThenStop owner{&probe, &stop};
    IsochCallbacks callbacks = probe.Callbacks();
    callbacks.PlaybackFill = &FillThenStop::Fill;
    callbacks.PlaybackDone = &FillThenStop::Done;
    callbacks.PlaybackContext = &owner;
    ASSERT_EQ(transport->StartStreams(callbacks, kStartOption), STATUS_SUCCESS);
    Advance(kStartOption + 30);
    ASSERT_GT(probe.fills, 0u);

    stop.Arm();
    while (!stop.Done()) // the bus completes a transfer; its refill starts the stop
        Advance(1);
    stop.Release();
    EXPECT_FALSE(transport->StreamsRunning());
    EXPECT_EQ(KernelPoolOutstanding(PoolTag("TrOb")), 0);
    EXPECT_EQ(probe.playbackDone, probe.fills) << "every filled buffer was given back";
    EXPECT_EQ(probe.streamErrors, 0u);
}

TEST_F(TransportTest, AStopWhileAMidiReadHandsOverWhatItReadEndsTheInput)
{
    PlugPedal();
    ASSERT_EQ(OpenTransport(), STATUS_SUCCESS);
    StopOnRequest stop([this] { transport->StopMidiInput(); });
    ReadThenStop reader{&stop};
    RunWhileAdvancing([&] { EXPECT_EQ(transport->StartMidiInput(&ReadThenStop::Received, &reader), STATUS_SUCCESS); });

    stop.Arm();
    const UCHAR fromPedal[4] = {0x0B, 0xB0, 0x07, 0x64};
    pedal->InjectMidi(fromPedal, sizeof fromPedal);
    while (!stop.Done()) // the read completes; its hand-over starts the stop
        KernelClockAdvance(kMs);
    stop.Release();
    EXPECT_EQ(reader.bytes, sizeof fromPedal);
    pedal->InjectMidi(fromPedal, sizeof fromPedal);
    KernelRunUntilIdle();
    EXPECT_EQ(reader.bytes, sizeof fromPedal) << "nothing is read once the input stopped";
    EXPECT_EQ(KernelPoolOutstanding(PoolTag("TrOb")), 0) << "every read was freed";
}
