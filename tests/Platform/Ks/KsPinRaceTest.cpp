// A pin's queue worked on from several threads at once: frames arriving, processing asked for
// directly and from DPCs, and the driver finishing its clones elsewhere. Every frame completes
// once, in the order it came.
#include "tests/Platform/Ks/KsPinFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace
{
using KsPinRace = KsTest::PinFixture;

// A frame that logs its id when it completes, so one list of numbers holds both the order and the
// outcome. Ids start at 1, since 0 could not carry a sign. The lock and the list belong to the
// test and must outlive the frame.
class OrderedFrame final : public KsFrame
{
public:
    OrderedFrame(int id, std::mutex& lock, std::vector<int>& order) : mId(id), mLock(lock), mOrder(order)
    {
        Header.Size = sizeof(KSSTREAM_HEADER);
        Header.FrameExtent = sizeof mBuffer;
        Header.Data = mBuffer;
    }
    void Completed(NTSTATUS status) override
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Frame 7 logs 7 if it succeeded with exactly 4 bytes in it, and -7 after any other status
        // or length.
        mOrder.push_back(status == STATUS_SUCCESS && Header.DataUsed == 4 ? mId : -mId);
    }

private:
    int mId;
    std::mutex& mLock;
    std::vector<int>& mOrder;
    BYTE mBuffer[16];
};

TEST_F(KsPinRace, FramesArrivingWhileProcessingAndClonesFinishElsewhereCompleteOnceInOrder)
{
    PKSPIN pin;
    ASSERT_EQ(Open(TestCapturePin, KsTest::MidiFormat(), &pin), STATUS_SUCCESS);
    ASSERT_EQ(KsPinSetState(pin, KSSTATE_RUN), STATUS_SUCCESS);

    constexpr int kFrames = 400;
    std::mutex lock;
    std::vector<int> order;
    std::atomic<bool> submitted{false};
    std::thread producer([&] {
        for (int id = 1; id <= kFrames; ++id)
        {
            EXPECT_EQ(KsPinSubmitFrame(pin, std::make_shared<OrderedFrame>(id, lock, order)), STATUS_PENDING);
            KIRQL old;
            // At DISPATCH_LEVEL with TRUE the processing is left to a DPC, so it can overlap with
            // the next submission.
            KeRaiseIrql(DISPATCH_LEVEL, &old);
            KsPinAttemptProcessing(pin, TRUE);
            KeLowerIrql(old);
        }
        submitted = true;
    });
    std::thread finisher([&] {
        // Counts successful fills and stops at 400. With no clone to fill it asks for processing
        // itself, which clones the frames that have arrived; this pin does not start that on its
        // own.
        for (int filled = 0; filled < kFrames;)
        {
            if (TestCaptureFillOldest(pin, 0x77, 4))
                ++filled;
            else
                KsPinAttemptProcessing(pin, FALSE);
        }
    });
    producer.join();
    finisher.join();
    KsClosePin(pin);

    ASSERT_EQ(order.size(), static_cast<size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i)
        ASSERT_EQ(order[i], i + 1) << "frames complete once, whole and in order";
}

// Frames handed to a render pin while processing runs from DPCs and the pin is reset, paused
// and stopped: every accepted frame completes exactly once.
TEST_F(KsPinRace, ResetsAndStopsRacingDeferredProcessingCompleteEveryFrameOnce)
{
    TestPins().RenderChunk = 3; // frames stay queued between passes
    PKSPIN pin;
    ASSERT_EQ(Open(TestRenderPin, KsTest::StereoFormat(), &pin), STATUS_SUCCESS);
    ASSERT_EQ(KsPinSetState(pin, KSSTATE_RUN), STATUS_SUCCESS);

    std::mutex lock;
    std::vector<int> order;
    std::atomic<int> accepted{0};
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int id = 1; id <= 300; ++id)
        {
            auto frame = std::make_shared<OrderedFrame>(id, lock, order);
            // A full frame is 16 bytes, so at 3 bytes a pass it needs at least six passes and is
            // likely to be caught half taken.
            frame->Header.DataUsed = frame->Header.FrameExtent;
            // A submission that meets the pin in STOP is refused; such a frame is not counted and
            // must not complete.
            if (KsPinSubmitFrame(pin, frame) == STATUS_PENDING)
                ++accepted;
            KIRQL old;
            KeRaiseIrql(DISPATCH_LEVEL, &old);
            KsPinAttemptProcessing(pin, TRUE);
            KeLowerIrql(old);
        }
        done = true;
    });
    for (int round = 0; !done; ++round)
    {
        // Round 0 resets and then pauses, round 3 resets and then stops, so a reset is followed by
        // both kinds of step down.
        if (round % 3 == 0)
            KsPinReset(pin);
        KsPinSetState(pin, round % 2 ? KSSTATE_STOP : KSSTATE_PAUSE);
        KsPinSetState(pin, KSSTATE_RUN);
    }
    producer.join();
    KsClosePin(pin);

    std::vector<int> seen(301, 0);
    // The sign is dropped: these frames hold 16 bytes, not 4, so they log a negative id whatever
    // their status.
    for (int entry : order)
        ++seen[entry < 0 ? -entry : entry];
    int completed = 0;
    for (int id = 1; id <= 300; ++id)
    {
        ASSERT_LE(seen[id], 1) << "frame " << id << " completed twice";
        completed += seen[id];
    }
    EXPECT_EQ(completed, accepted.load());
}
}
