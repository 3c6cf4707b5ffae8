// A pin's queue worked on from several threads at once: frames arriving, processing asked for
// directly and from DPCs, and the driver finishing its clones elsewhere. Every frame completes
// once, in the order it came.
#include "Platform/Ks/KsHost.h"
#include "tests/Platform/Ks/TestPinFilter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace
{
const KSFILTER_DESCRIPTOR* const kFilters[] = {&TestPinFilterDescriptor};
const KSDEVICE_DESCRIPTOR kDevice = {nullptr, 1, kFilters, KSDEVICE_DESCRIPTOR_VERSION, 0};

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
        mOrder.push_back(status == STATUS_SUCCESS && Header.DataUsed == 4 ? mId : -mId);
    }

private:
    int mId;
    std::mutex& mLock;
    std::vector<int>& mOrder;
    BYTE mBuffer[16];
};

TEST(KsPinRace, FramesArrivingWhileProcessingAndClonesFinishElsewhereCompleteOnceInOrder)
{
    TestPinsReset();
    PDRIVER_OBJECT driver;
    ASSERT_EQ(KsHostLoadDriver([](PDRIVER_OBJECT d, PUNICODE_STRING p) { return KsInitializeDriver(d, p, &kDevice); },
                               u"", &driver),
              STATUS_SUCCESS);
    PKSDEVICE device;
    ASSERT_EQ(KsPnpAddDevice(driver, {0x1A2B, 0x00C4, "R2", -1}, &device), STATUS_SUCCESS);
    PKSFILTER filter;
    ASSERT_EQ(KsOpenFilter(KsDeviceGetFirstChildFilterFactory(device), &filter), STATUS_SUCCESS);
    struct
    {
        KSPIN_CONNECT Connect;
        KSDATAFORMAT Format;
    } connection{};
    connection.Connect.Interface = {KSINTERFACESETID_Standard, KSINTERFACE_STANDARD_STREAMING, 0};
    connection.Connect.Medium = {KSMEDIUMSETID_Standard, 0, 0};
    connection.Connect.PinId = TestCapturePin;
    connection.Format = {sizeof(KSDATAFORMAT), 0, 0, 0, KSDATAFORMAT_TYPE_MUSIC, KSDATAFORMAT_SUBTYPE_MIDI, GUID{}};
    PKSPIN pin;
    ASSERT_EQ(KsOpenPin(filter, &connection.Connect, sizeof connection, &pin), STATUS_SUCCESS);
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
            KeRaiseIrql(DISPATCH_LEVEL, &old);
            KsPinAttemptProcessing(pin, TRUE);
            KeLowerIrql(old);
        }
        submitted = true;
    });
    std::thread finisher([&] {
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
    KsCloseFilter(filter);
    KsPnpRemoveDevice(device);
    KsHostUnloadDriver(driver);

    ASSERT_EQ(order.size(), static_cast<size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i)
        ASSERT_EQ(order[i], i + 1) << "frames complete once, whole and in order";
    EXPECT_EQ(KernelPoolOutstandingTotal(), 0);
}

// Frames handed to a render pin while processing runs from DPCs and the pin is reset, paused
// and stopped: every accepted frame completes exactly once.
TEST(KsPinRace, ResetsAndStopsRacingDeferredProcessingCompleteEveryFrameOnce)
{
    TestPinsReset();
    TestPins().RenderChunk = 3; // frames stay queued between passes
    PDRIVER_OBJECT driver;
    ASSERT_EQ(KsHostLoadDriver([](PDRIVER_OBJECT d, PUNICODE_STRING p) { return KsInitializeDriver(d, p, &kDevice); },
                               u"", &driver),
              STATUS_SUCCESS);
    PKSDEVICE device;
    ASSERT_EQ(KsPnpAddDevice(driver, {0x1A2B, 0x00C4, "R3", -1}, &device), STATUS_SUCCESS);
    PKSFILTER filter;
    ASSERT_EQ(KsOpenFilter(KsDeviceGetFirstChildFilterFactory(device), &filter), STATUS_SUCCESS);
    struct
    {
        KSPIN_CONNECT Connect;
        KSDATAFORMAT_WAVEFORMATEX Format;
    } connection{};
    connection.Connect.Interface = {KSINTERFACESETID_Standard, KSINTERFACE_STANDARD_STREAMING, 0};
    connection.Connect.Medium = {KSMEDIUMSETID_Standard, 0, 0};
    connection.Connect.PinId = TestRenderPin;
    connection.Format.DataFormat = {kWaveFormatBytes, 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM,
                                    KSDATAFORMAT_SPECIFIER_WAVEFORMATEX};
    PKSPIN pin;
    ASSERT_EQ(KsOpenPin(filter, &connection.Connect, sizeof connection, &pin), STATUS_SUCCESS);
    ASSERT_EQ(KsPinSetState(pin, KSSTATE_RUN), STATUS_SUCCESS);

    std::mutex lock;
    std::vector<int> order;
    std::atomic<int> accepted{0};
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int id = 1; id <= 300; ++id)
        {
            auto frame = std::make_shared<OrderedFrame>(id, lock, order);
            frame->Header.DataUsed = frame->Header.FrameExtent;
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
        if (round % 3 == 0)
            KsPinReset(pin);
        KsPinSetState(pin, round % 2 ? KSSTATE_STOP : KSSTATE_PAUSE);
        KsPinSetState(pin, KSSTATE_RUN);
    }
    producer.join();
    KsClosePin(pin);
    KsCloseFilter(filter);
    KsPnpRemoveDevice(device);
    KsHostUnloadDriver(driver);

    std::vector<int> seen(301, 0);
    for (int entry : order)
        ++seen[entry < 0 ? -entry : entry];
    int completed = 0;
    for (int id = 1; id <= 300; ++id)
    {
        ASSERT_LE(seen[id], 1) << "frame " << id << " completed twice";
        completed += seen[id];
    }
    EXPECT_EQ(completed, accepted.load());
    EXPECT_EQ(KernelPoolOutstandingTotal(), 0);
}
}
