// A program that stops reading its handle while the device completes its frames, on every pin
// kind that completes frames from the device's own thread (wave capture, wave render, MIDI
// capture): first with as many small frames as it may queue, then asking without end for
// answers it never takes, which loses it its handle. Root's ASIO host beside it streams on all
// the while, every half in turn at its time in device time, nothing missed.
#include "Platform/Base/KsCommon.h"
#include "Platform/Core/WinError.h"
#include "Platform/DeviceIo/VirtualMemory.h"
#include "Streaming/Interface/PrivatePropertySets.h"
#include "tests/Programs/DeviceHost/ClientSupport.h"
#include "tests/support/Ks/AsioTestHost.h"
#include "tests/support/Ks/KsFilterClient.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace ClientSupport;
using namespace Platform::DeviceIo;

constexpr ULONG kChannels = 2;
constexpr ULONG kHalfFrames = 256;
// As many small frames as a client may queue, and more than its answers fill a socket with.
constexpr int kMostFrames = 4000;
constexpr ULONG kFrameBytes = 16;
// Halves of the ASIO host's (of 256 frames) that the small frames take to complete, more or less.
constexpr int kFrameHalves = 40;
// Far more answers than a socket holds within a few milliseconds.
constexpr int kAsksPerMillisecond = 64;
// Notes on and off that the pedal's MIDI input brings, one frame of MIDI capture each.
const std::string kNotes = [] {
    std::string notes;
    for (int i = 0; i < kMostFrames / 2; ++i)
        notes += "0990406409804000";
    return notes;
}();

struct PinKind
{
    const char* What;
    PedalFilter Filter;
    uint32_t PinId;
    bool Write;
    bool Midi;
};

class SlowReader : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pedal.Instance.empty());
        const std::string path = pedal.Path(PedalFilter::Control);
        ASSERT_EQ(control.Open(std::u16string(path.begin(), path.end())), ERROR_SUCCESS);
        ASSERT_EQ(control.Get(DevicePropertySet::Guid, DevicePropertySet::SampleRate, &rate), ERROR_SUCCESS);
        ASSERT_EQ(asio.Prepare(kHalfFrames), ERROR_SUCCESS);
        ASSERT_EQ(asio.Run(), ERROR_SUCCESS);
        ASSERT_GE(asio.StepToHalf(pedal.Host, 1000), 0) << "the ASIO stream's first half";
        ASSERT_EQ(asio.OutputReady(), ERROR_SUCCESS);
        sinceHalf = 0;
    }

    // One millisecond of the device's time, the ASIO host serving its halves as they come: each
    // within its frames' time of the one before, handed back at once, nothing reported late.
    void Step(const std::string& when)
    {
        ASSERT_GE(pedal.Host.Step(kMillisecond), 0) << "the host's clock stopped " << when;
        if (asio.WaitHalf(0) >= 0)
        {
            ASSERT_EQ(asio.OutputReady(), ERROR_SUCCESS) << "status " << asio.Status() << " " << when;
            ++halves;
            sinceHalf = 0;
        }
        ASSERT_LE(++sinceHalf, static_cast<int>(kHalfFrames * 1000 / rate) + 2) << "no half in its time " << when;
    }

    PedalHost pedal{"SR1"};
    ULONG rate = 0;
    int halves = 0;
    int sinceHalf = 0;
    TestSupport::KsFilterClient control;
    TestSupport::AsioTestHost asio{control, kChannels, kHalfFrames};
};

TEST_F(SlowReader, AClientThatStopsReadingLosesItsHandleAndOthersStreamOnInDeviceTime)
{
    const PinKind kinds[] = {
        {"wave capture", PedalFilter::StereoIn, 1, false, false},
        {"wave render", PedalFilter::StereoOut, 0, true, false},
        {"MIDI capture", PedalFilter::Midi, 4, false, true},
    };
    auto* memory =
        static_cast<BYTE*>(VirtualAlloc(nullptr, kMostFrames * kFrameBytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(memory, nullptr);
    for (const PinKind& kind : kinds)
    {
        SCOPED_TRACE(kind.What);
        RawInterfaceConnection filter(pedal.Path(kind.Filter));
        ASSERT_TRUE(filter.Opened());
        const KSDATAFORMAT_WAVEFORMATEX wave = TestSupport::PcmFormat(rate);
        const KSDATAFORMAT midi = TestSupport::MidiFormat();
        RawInterfaceConnection pin = kind.Midi ? TestSupport::OpenRawPin(filter, kind.PinId, &midi, sizeof midi)
                                               : TestSupport::OpenRawPin(filter, kind.PinId, &wave, sizeof wave);
        ASSERT_TRUE(pin.Opened());
        ASSERT_EQ(TestSupport::SetRawPinState(pin, KSSTATE_PAUSE), STATUS_SUCCESS);
        std::vector<KSSTREAM_HEADER> headers(kMostFrames);
        int queued = 0;
        while (queued < kMostFrames)
        {
            headers[queued] = TestSupport::FrameHeader(memory + queued * kFrameBytes, kFrameBytes);
            if (QueueFrame(pin, kind.Write, &headers[queued]) != STATUS_PENDING)
                break;
            ++queued;
        }
        ASSERT_GT(queued, 0);
        // The run is answered once the device's clock moves (a capture pin's waits for the pedal).
        KSPROPERTY state = {KSPROPSETID_Connection, KSPROPERTY_CONNECTION_STATE, KSPROPERTY_TYPE_SET};
        KSSTATE run = KSSTATE_RUN;
        const uint32_t running = pin.Send(IOCTL_KS_PROPERTY, &state, sizeof state, &run, sizeof run);
        RawInterfaceConnection::Message message;
        bool ran = false;
        for (int step = 0; step < 1000 && !ran; ++step)
        {
            while (!ran && pin.Receive(&message, 1))
                ran = message.Kind == kReply && message.Sequence == running &&
                      message.Bytes.size() >= sizeof(ReplyMessage);
            if (!ran)
            {
                ASSERT_NO_FATAL_FAILURE(Step("while the pin starts"));
            }
        }
        ASSERT_TRUE(ran) << "the pin's run was not answered in a second of device time";
        ReplyMessage answer;
        std::memcpy(&answer, message.Bytes.data(), sizeof answer);
        ASSERT_EQ(answer.Status, STATUS_SUCCESS) << "the pin's run";

        // From here on the client takes nothing while its frames complete.
        if (kind.Midi)
            pedal.Host.Ask("pedal " + pedal.Instance + " midi-in=" + kNotes);
        for (const int end = halves + kFrameHalves; halves < end;)
            ASSERT_NO_FATAL_FAILURE(Step("while its frames complete"));

        // Then it asks and asks, until the host hangs up on it (a bound for a loaded machine,
        // whose host may answer slowly).
        KSPROPERTY get = {KSPROPSETID_Connection, KSPROPERTY_CONNECTION_STATE, KSPROPERTY_TYPE_GET};
        KSSTATE now;
        bool asking = true;
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             asking && std::chrono::steady_clock::now() < until;)
        {
            // A full socket only holds this millisecond's asking up; a hung-up one ends it.
            for (int i = 0; i < kAsksPerMillisecond && asking; ++i)
                if (!pin.Send(IOCTL_KS_PROPERTY, &get, sizeof get, &now, sizeof now, SendWait::Never))
                {
                    asking = errno == EAGAIN;
                    break;
                }
            ASSERT_NO_FATAL_FAILURE(Step("while it asks"));
        }
        EXPECT_FALSE(asking) << "the host kept the handle of a client that did not take its answers";
    }
    EXPECT_EQ(asio.Status(), 0u) << "nothing was late or lost";
    VirtualFree(memory, 0, MEM_RELEASE);
}
}
