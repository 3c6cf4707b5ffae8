// Audio through the wave pins of the driver on a started pedal, on the stepped clock: a tone
// rendered through a render pin reaches the pedal's OUT packets, the pedal's input signal
// reaches a capture pin's frames in order, positions move with them, and frames still queued
// when the pedal is pulled complete as not connected.
#include "Simulator/PedalSignal.h"
#include "tests/Streaming/ControlFilter/InProcessControlHandle.h"
#include "tests/Streaming/WaveFilter/WaveFilterTestSupport.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>

namespace
{
int16_t Tone(ULONG frame, ULONG channel)
{
    return static_cast<int16_t>(12000 * std::sin(2 * 3.14159265358979 * 441 * frame / 44100.0) + 100 + channel * 7);
}

class WavePinTest : public WaveFilterTest
{
protected:
    void TearDown() override
    {
        if (device)
            StopAndRemove();
        WaveFilterTest::TearDown();
    }

    void TapPlayback()
    {
        pedal->SetPlaybackTap([this](const int32_t* samples, ULONG frames) {
            std::lock_guard<std::mutex> guard(lock);
            played.insert(played.end(), samples, samples + frames * 2);
        });
    }

    // A started pedal at 44.1 kHz with its playback tapped, and a 16-bit render pin in RUN.
    NTSTATUS StartRenderPin(PKSFILTER* filter, PKSPIN* pin)
    {
        PlugAndStart();
        TapPlayback();
        SetRate(44100);
        NTSTATUS status = OpenPin(/*capture*/ false, 44100, 16, filter, pin);
        return NT_SUCCESS(status) ? KsPinSetState(*pin, KSSTATE_RUN) : status;
    }

    // Keeps `depth` capture frames of `frameBytes` queued while the clock moves `ms`, keeping
    // what each completed frame holds in completion order.
    void CaptureFor(PKSPIN pin, ULONG frameBytes, int depth, ULONG ms)
    {
        while (static_cast<int>(queued.size()) < depth)
            queued.push_back(Submit(pin, frameBytes, /*render*/ false));
        for (ULONG t = 0; t < ms; ++t)
        {
            Advance(1);
            while (!queued.empty() && queued.front()->Done)
            {
                auto frame = queued.front();
                queued.pop_front();
                ASSERT_EQ(frame->Status, STATUS_SUCCESS);
                ASSERT_EQ(frame->Header.DataUsed % 8, 0u);
                const auto* samples = reinterpret_cast<const int32_t*>(frame->Data.data());
                captured.insert(captured.end(), samples, samples + frame->Header.DataUsed / 4);
                ++completed;
                queued.push_back(Submit(pin, frameBytes, /*render*/ false));
            }
        }
    }

    std::mutex lock;
    std::vector<int32_t> played;
    std::deque<std::shared_ptr<TestFrame>> queued;
    std::vector<int32_t> captured;
    ULONG completed = 0;
};

TEST_F(WavePinTest, AToneRenderedThroughTheRenderPinReachesThePedalsOutPackets)
{
    PKSFILTER filter;
    PKSPIN pin;
    ASSERT_EQ(StartRenderPin(&filter, &pin), STATUS_SUCCESS);

    // 300 ms of tone in frames of 10 ms, queued at once as a client with a deep buffer does.
    const ULONG framesPerPacket = 441;
    std::vector<std::shared_ptr<TestFrame>> frames;
    std::vector<int16_t> tone;
    for (ULONG packet = 0; packet < 30; ++packet)
    {
        std::vector<int16_t> samples(framesPerPacket * 2);
        for (ULONG f = 0; f < framesPerPacket; ++f)
            for (ULONG c = 0; c < 2; ++c)
                samples[f * 2 + c] = Tone(packet * framesPerPacket + f, c);
        tone.insert(tone.end(), samples.begin(), samples.end());
        frames.push_back(
            Submit(pin, framesPerPacket * 4, /*render*/ true, reinterpret_cast<const BYTE*>(samples.data())));
    }
    Advance(600);
    for (auto& frame : frames)
        ASSERT_TRUE(frame->Done && frame->Status == STATUS_SUCCESS);
    KSAUDIO_POSITION position;
    ASSERT_EQ(Position(pin, &position, KSPROPERTY_TYPE_GET), STATUS_SUCCESS);
    EXPECT_EQ(position.WriteOffset, tone.size() * 2);
    EXPECT_EQ(position.PlayOffset, position.WriteOffset);

    std::lock_guard<std::mutex> guard(lock);
    auto sound = std::find_if(played.begin(), played.end(), [](int32_t s) { return s != 0; });
    ASSERT_NE(sound, played.end());
    const size_t start = sound - played.begin();
    ASSERT_GE(played.size() - start, tone.size());
    for (size_t i = 0; i < tone.size(); ++i)
        ASSERT_EQ(played[start + i], static_cast<int32_t>(tone[i]) * 65536) << "sample " << i;
    KsCloseFilter(filter);
}

struct CaptureCase
{
    ULONG Rate;
    ULONG FrameBytes;
};

class CaptureAtRate : public WavePinTest, public testing::WithParamInterface<CaptureCase>
{};

// Frames smaller than the capture period go through the holding buffer, larger ones are
// captured into directly: either way the signal arrives without a gap, repeat or damage.
TEST_P(CaptureAtRate, ThePedalsSignalReachesTheFramesInOrder)
{
    const CaptureCase c = GetParam();
    PlugAndStart();
    SetRate(c.Rate);
    PKSFILTER filter;
    PKSPIN pin;
    ASSERT_EQ(OpenPin(/*capture*/ true, c.Rate, 32, &filter, &pin), STATUS_SUCCESS);
    PIKSREFERENCECLOCK clock = KsHostCreateClock();
    KsPinSetMasterClock(pin, clock);
    ASSERT_EQ(KsPinSetState(pin, KSSTATE_RUN), STATUS_SUCCESS);
    CaptureFor(pin, c.FrameBytes, 8, 1200); // the USB streams take about 200 ms to start
    ASSERT_GE(captured.size() / 2, c.Rate * 8 / 10) << "about a second captured";
    const ULONG first = PedalSignal::IndexOf(0, captured[0]);
    for (size_t i = 0; i < captured.size(); ++i)
        ASSERT_EQ(captured[i], PedalSignal::Sample(i % 2, first + i / 2)) << "sample " << i;

    KSAUDIO_POSITION position;
    ASSERT_EQ(Position(pin, &position, KSPROPERTY_TYPE_GET), STATUS_SUCCESS);
    EXPECT_EQ(position.PlayOffset, captured.size() * 4) << "the bytes of the completed frames";
    // The bytes of every frame taken: the completed ones and those cloned since.
    EXPECT_EQ(position.WriteOffset % c.FrameBytes, 0u);
    EXPECT_GE(position.WriteOffset, completed * c.FrameBytes);
    EXPECT_LE(position.WriteOffset, (completed + queued.size()) * c.FrameBytes);
    EXPECT_TRUE(context->IsBusy()) << "a running capture pin keeps the device busy";
    ASSERT_EQ(KsPinSetState(pin, KSSTATE_STOP), STATUS_SUCCESS);
    EXPECT_FALSE(context->IsBusy());
    KsPinSetMasterClock(pin, nullptr);
    clock->Release();
    KsCloseFilter(filter);
}

INSTANTIATE_TEST_SUITE_P(Frames, CaptureAtRate,
                         testing::Values(CaptureCase{44100, 256 * 8}, CaptureCase{96000, 256 * 8},
                                         CaptureCase{48000, 1000 * 8}, CaptureCase{96000, 100 * 8 + 5}),
                         [](const testing::TestParamInfo<CaptureCase>& info) {
                             return std::to_string(info.param.Rate) + "_" + std::to_string(info.param.FrameBytes);
                         });

TEST_F(WavePinTest, CapturedFramesCarryTheMasterClocksTime)
{
    PlugAndStart();
    SetRate(48000);
    PKSFILTER filter;
    PKSPIN pin;
    ASSERT_EQ(OpenPin(/*capture*/ true, 48000, 32, &filter, &pin), STATUS_SUCCESS);
    PIKSREFERENCECLOCK clock = KsHostCreateClock();
    KsPinSetMasterClock(pin, clock);
    ASSERT_EQ(KsPinSetState(pin, KSSTATE_RUN), STATUS_SUCCESS);
    auto frame = Submit(pin, 480 * 8, /*render*/ false);
    for (int t = 0; t < 500 && !frame->Done; ++t)
        Advance(1);
    ASSERT_TRUE(frame->Done);
    EXPECT_EQ(frame->Header.OptionsFlags & 0x110u, 0x110u);
    EXPECT_GT(frame->Header.PresentationTime.Time, 0);
    EXPECT_EQ(frame->Header.PresentationTime.Denominator, 1u);
    ASSERT_EQ(KsPinSetState(pin, KSSTATE_STOP), STATUS_SUCCESS);
    KsPinSetMasterClock(pin, nullptr);
    clock->Release();
    KsCloseFilter(filter);
}

// While the device is not started no capture moves a capture pin's position: it is estimated
// from the time since the last one, and never passes what the pin was given.
TEST_F(WavePinTest, ACapturePositionGrowsWithTimeWhileTheDeviceIsNotStarted)
{
    PlugAndStart();
    SetRate(48000);
    PKSFILTER filter;
    PKSPIN pin;
    ASSERT_EQ(OpenPin(/*capture*/ true, 48000, 32, &filter, &pin), STATUS_SUCCESS);
    ASSERT_EQ(KsPinSetState(pin, KSSTATE_RUN), STATUS_SUCCESS);
    CaptureFor(pin, 4096 * 8, 2, 400); // large frames: a step of the clock completes none
    ASSERT_GT(completed, 0u);
    ASSERT_EQ(KsPnpQueryStopDevice(device), STATUS_SUCCESS);
    KSAUDIO_POSITION before, after;
    ASSERT_EQ(Position(pin, &before, KSPROPERTY_TYPE_GET), STATUS_SUCCESS);
    Advance(1);
    ASSERT_EQ(Position(pin, &after, KSPROPERTY_TYPE_GET), STATUS_SUCCESS);
    EXPECT_GE(after.PlayOffset, before.PlayOffset + 48 * 8) << "a millisecond at 384000 bytes per second";
    Advance(1000);
    ASSERT_EQ(Position(pin, &after, KSPROPERTY_TYPE_GET), STATUS_SUCCESS);
    EXPECT_EQ(after.PlayOffset, after.WriteOffset);
    KsPnpCancelStopDevice(device);
    ASSERT_EQ(KsPinSetState(pin, KSSTATE_STOP), STATUS_SUCCESS);
    KsCloseFilter(filter);
}

// The device runs at 44100 Hz for a capture stream: a render pin at 48000 Hz cannot have its
// rate, and stays paused.
TEST_F(WavePinTest, ARenderPinCannotRunAtAnotherRateWhileAStreamHoldsTheDevice)
{
    PlugAndStart();
    SetRate(44100);
    PKSFILTER captureFilter, renderFilter;
    PKSPIN capture, render;
    ASSERT_EQ(OpenPin(/*capture*/ true, 44100, 32, &captureFilter, &capture), STATUS_SUCCESS);
    ASSERT_EQ(KsPinSetState(capture, KSSTATE_RUN), STATUS_SUCCESS);
    CaptureFor(capture, 2048, 4, 400);
    ASSERT_GT(completed, 0u);
    ASSERT_EQ(OpenPin(/*capture*/ false, 48000, 16, &renderFilter, &render), STATUS_SUCCESS)
        << "the rate is one the layout offers";
    EXPECT_EQ(KsPinSetState(render, KSSTATE_RUN), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(render->DeviceState, KSSTATE_PAUSE);
    EXPECT_EQ(pedal->Status().SampleRate, 44100u);
    KsCloseFilter(renderFilter);
    KsCloseFilter(captureFilter);
}

// A capture on a device at another rate records at the rate it asked for: the pin takes the
// device's rate as a render pin does, and every report follows.
TEST_F(WavePinTest, ACapturePinRunsTheDeviceAtItsRateAndTheReportsFollow)
{
    PlugAndStart();
    InProcessControlHandle server(ControlFilterFactory(device));
    ASSERT_EQ(server.Set(DevicePropertySet::Guid, DevicePropertySet::SampleRate, ULONG{48000}), STATUS_SUCCESS);
    PKSFILTER filter;
    PKSPIN pin;
    ASSERT_EQ(OpenPin(/*capture*/ true, 96000, 32, &filter, &pin), STATUS_SUCCESS);
    ASSERT_EQ(KsPinSetState(pin, KSSTATE_RUN), STATUS_SUCCESS);
    CaptureFor(pin, 960 * 8, 8, 1200);
    EXPECT_EQ(pedal->Status().SampleRate, 96000u);
    EXPECT_GE(captured.size() / 2, 96000u * 8 / 10) << "a second's worth at 96 kHz, not at 48 kHz";

    EXPECT_EQ(server.GetU32(DevicePropertySet::Guid, DevicePropertySet::SampleRate), 96000u);
    SampleRateInfoData info{};
    ASSERT_EQ(server.Get(DevicePropertySet::Guid, DevicePropertySet::SampleRateInfo, &info), STATUS_SUCCESS);
    SampleRateItemData item{};
    ASSERT_EQ(server.GetIndexed(DevicePropertySet::Guid, DevicePropertySet::SampleRateItem, info.CurrentIndex, &item),
              STATUS_SUCCESS);
    EXPECT_EQ(item.Rate, 96000u) << "the current index is the rate the device runs";
    ASSERT_EQ(KsPinSetState(pin, KSSTATE_STOP), STATUS_SUCCESS);
    KsCloseFilter(filter);
}

TEST_F(WavePinTest, ACapturePinCannotRunAtAnotherRateWhileAStreamHoldsTheDevice)
{
    PKSFILTER renderFilter, captureFilter;
    PKSPIN render, capture;
    ASSERT_EQ(StartRenderPin(&renderFilter, &render), STATUS_SUCCESS);
    auto frame = Submit(render, 441 * 4 * 50, /*render*/ true);
    Advance(300);
    ASSERT_TRUE(context->IsBusy());
    ASSERT_EQ(OpenPin(/*capture*/ true, 96000, 32, &captureFilter, &capture), STATUS_SUCCESS);
    EXPECT_EQ(KsPinSetState(capture, KSSTATE_RUN), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(capture->DeviceState, KSSTATE_PAUSE);
    EXPECT_EQ(pedal->Status().SampleRate, 44100u);
    KsCloseFilter(captureFilter);
    KsCloseFilter(renderFilter);
}

TEST_F(WavePinTest, PositionsAreSetWholeBlocksAndResetToZero)
{
    PlugAndStart();
    SetRate(44100);
    PKSFILTER filter;
    PKSPIN pin;
    ASSERT_EQ(OpenPin(/*capture*/ false, 44100, 16, &filter, &pin), STATUS_SUCCESS);
    KSAUDIO_POSITION position = {500, 1001};
    ASSERT_EQ(Position(pin, &position, KSPROPERTY_TYPE_SET), STATUS_SUCCESS);
    ASSERT_EQ(Position(pin, &position, KSPROPERTY_TYPE_GET), STATUS_SUCCESS);
    EXPECT_EQ(position.PlayOffset, 500u);
    EXPECT_EQ(position.WriteOffset, 1000u) << "down to a whole block of 4 bytes";
    KsPinReset(pin);
    ASSERT_EQ(Position(pin, &position, KSPROPERTY_TYPE_GET), STATUS_SUCCESS);
    EXPECT_EQ(position.PlayOffset, 0u);
    EXPECT_EQ(position.WriteOffset, 0u);
    KsCloseFilter(filter);
}

// A render frame whose size is no whole number of sample frames is played up to its last
// whole sample frame; nothing past its end is read.
TEST_F(WavePinTest, ARenderFrameWithAPartialSampleFrameIsPlayedUpToItsEnd)
{
    PKSFILTER filter;
    PKSPIN pin;
    ASSERT_EQ(StartRenderPin(&filter, &pin), STATUS_SUCCESS);
    std::vector<int16_t> samples(101 * 2, 1000);
    auto odd = Submit(pin, 101 * 4 - 3, /*render*/ true, reinterpret_cast<const BYTE*>(samples.data()));
    auto empty = Submit(pin, 0, /*render*/ true);
    auto next = Submit(pin, 101 * 4, /*render*/ true, reinterpret_cast<const BYTE*>(samples.data()));
    Advance(600);
    EXPECT_TRUE(odd->Done && empty->Done && next->Done);
    KSAUDIO_POSITION position;
    ASSERT_EQ(Position(pin, &position, KSPROPERTY_TYPE_GET), STATUS_SUCCESS);
    EXPECT_EQ(position.WriteOffset, (100u + 101u) * 4) << "whole sample frames only";
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(std::count(played.begin(), played.end(), 1000 * 65536), 201 * 2);
    KsCloseFilter(filter);
}

TEST_F(WavePinTest, FramesQueuedWhenThePedalIsPulledCompleteAsNotConnected)
{
    PlugAndStart();
    SetRate(48000);
    PKSFILTER captureFilter, renderFilter;
    PKSPIN capture, render;
    ASSERT_EQ(OpenPin(/*capture*/ true, 48000, 32, &captureFilter, &capture), STATUS_SUCCESS);
    ASSERT_EQ(OpenPin(/*capture*/ false, 48000, 16, &renderFilter, &render), STATUS_SUCCESS);
    ASSERT_EQ(KsPinSetState(capture, KSSTATE_RUN), STATUS_SUCCESS);
    ASSERT_EQ(KsPinSetState(render, KSSTATE_RUN), STATUS_SUCCESS);
    CaptureFor(capture, 256 * 8, 4, 400);
    ASSERT_GT(completed, 0u);
    std::vector<std::shared_ptr<TestFrame>> pending(queued.begin(), queued.end());
    queued.clear();
    for (int i = 0; i < 20; ++i)
        pending.push_back(Submit(render, 480 * 4, /*render*/ true));
    Unplug();
    for (auto& frame : pending)
    {
        ASSERT_TRUE(frame->Done);
        EXPECT_EQ(frame->Status, STATUS_DEVICE_NOT_CONNECTED);
    }
}
}
