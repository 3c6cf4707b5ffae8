// The pin level of the kernel-streaming library: opening pins with a format, their states, frames
// walked by the leading edge and held by clones, completion in queue order, processing, pin
// properties answered from the descriptors, reference clocks, and a device removed while its
// pins stream.
#include "tests/Platform/Ks/KsPinFixture.h"
#include "tests/Platform/Ks/KsRequestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace
{
using KsTest::Connection;
using KsTest::MidiFormat;
using KsTest::StereoFormat;
using KsTest::Submit;

// Completions of every frame, in the order they came.
struct Completions
{
    // Guards Order, as frames may complete on a thread other than the one reading the list.
    std::mutex Lock;
    std::vector<std::pair<int, NTSTATUS>> Order;
};

// The answer's data as a T (the answer holds the caller's output as the driver left it).
template <class T>
T Read(const KsTest::Answer& answer)
{
    // Zeroed first, and no more is copied than both sides hold, so a short answer leaves the rest
    // of the value zero.
    T value{};
    std::memcpy(&value, answer.Output.data(), std::min(sizeof value, answer.Output.size()));
    return value;
}

// A frame that logs its id and status on completion. Header.Data points into the frame's own
// Buffer, so Buffer must not be resized once the frame is built. A filled frame offers all its
// bytes to a render pin; an unfilled one starts with DataUsed 0 and leaves room for a capture pin
// to write.
class TestFrame final : public KsFrame
{
public:
    TestFrame(Completions& log, int id, ULONG size, BYTE fill, bool filled) : mLog(log), mId(id), Buffer(size, fill)
    {
        Header.Size = sizeof(KSSTREAM_HEADER);
        Header.FrameExtent = size;
        Header.DataUsed = filled ? size : 0;
        Header.Data = Buffer.data();
    }
    void Completed(NTSTATUS status) override
    {
        std::lock_guard<std::mutex> guard(mLog.Lock);
        mLog.Order.emplace_back(mId, status);
    }

private:
    Completions& mLog;
    int mId;

public:
    std::vector<BYTE> Buffer;
};

class KsPins : public KsTest::PinFixture
{
protected:
    void SetUp() override
    {
        // Stepped before the driver loads, so that time moves by the amounts a test asks for and
        // can be compared exactly.
        KernelClockUseStepped();
        PinFixture::SetUp();
    }

    // A failed open is reported here but does not end the test; the caller then gets null.
    PKSPIN OpenRender()
    {
        PKSPIN pin = nullptr;
        EXPECT_EQ(Open(TestRenderPin, StereoFormat(), &pin), STATUS_SUCCESS);
        return pin;
    }
    PKSPIN OpenCapture()
    {
        PKSPIN pin = nullptr;
        EXPECT_EQ(Open(TestCapturePin, MidiFormat(), &pin), STATUS_SUCCESS);
        return pin;
    }
    std::shared_ptr<TestFrame> Frame(int id, ULONG size, BYTE fill = 0, bool filled = true)
    {
        return std::make_shared<TestFrame>(completions, id, size, fill, filled);
    }
    // Hands out a copy taken under the lock, so a test can compare it while later completions are
    // still being logged.
    std::vector<std::pair<int, NTSTATUS>> Completed()
    {
        std::lock_guard<std::mutex> guard(completions.Lock);
        return completions.Order;
    }
    // Sends a GET about one pin of the filter through the filter's handle. The request is a
    // KSP_PIN with any extra bytes directly behind it, which is where an intersection query
    // carries its list of ranges. The data buffer and its length describe the room for the answer;
    // a length of 0 asks for the size.
    std::shared_ptr<KsTest::Answer> PinProperty(ULONG id, ULONG pinId, void* data, ULONG length,
                                                const void* extra = nullptr, ULONG extraLength = 0)
    {
        std::vector<BYTE> request(sizeof(KSP_PIN) + extraLength);
        KSP_PIN pin = {{KSPROPSETID_Pin, id, KSPROPERTY_TYPE_GET}, pinId, 0};
        std::memcpy(request.data(), &pin, sizeof pin);
        if (extraLength)
            std::memcpy(request.data() + sizeof pin, extra, extraLength);
        return Submit(file, IOCTL_KS_PROPERTY, request.data(), static_cast<ULONG>(request.size()), data, length);
    }

    // Destroyed with the fixture, after TearDown has closed the pins, so frames flushed by that
    // close can still log here.
    Completions completions;
};

// Goes through the refusals in turn: unknown pin, bridge pin, format outside the ranges, sizes
// that do not add up, and then the driver's own refusal. The empty call log in the middle shows
// that the earlier ones were settled without the driver.
TEST_F(KsPins, OpeningChecksThePinTheFormatAndTheInstancesBeforeTheDriverSeesThem)
{
    PKSPIN pin = nullptr;
    KSDATAFORMAT_WAVEFORMATEX foreign = StereoFormat();
    foreign.DataFormat.SubFormat = KSDATAFORMAT_SUBTYPE_ANALOG;
    KSDATAFORMAT_WAVEFORMATEX overlong = StereoFormat();
    // The format claims one byte more than the request carries behind the connect block.
    overlong.DataFormat.FormatSize = sizeof overlong + 1;
    EXPECT_EQ(Open(7, StereoFormat(), &pin), STATUS_INVALID_PARAMETER) << "no such pin";
    EXPECT_EQ(Open(TestBridgePin, StereoFormat(), &pin), STATUS_INVALID_DEVICE_REQUEST) << "bridges do not stream";
    EXPECT_EQ(Open(TestRenderPin, foreign, &pin), STATUS_NO_MATCH);
    EXPECT_EQ(Open(TestRenderPin, overlong, &pin), STATUS_INVALID_BUFFER_SIZE) << "format beyond the request";
    std::vector<BYTE> shortConnection = Connection(TestRenderPin, StereoFormat());
    // The buffer holds a format, but the length passed covers the connect block alone, so no
    // format counts as sent.
    EXPECT_EQ(KsOpenPin(filter, reinterpret_cast<KSPIN_CONNECT*>(shortConnection.data()), sizeof(KSPIN_CONNECT), &pin),
              STATUS_INVALID_BUFFER_SIZE);
    EXPECT_TRUE(TestPins().Calls.empty()) << "the driver saw none of them";

    // The flag is spent on one format: OpenRender succeeds below without anyone clearing it.
    TestPins().RefuseFormat = true;
    EXPECT_EQ(Open(TestRenderPin, StereoFormat(), &pin), STATUS_NO_MATCH);
    EXPECT_EQ(pin, nullptr);
    EXPECT_EQ(TestPins().Calls, std::vector<std::string>{"format 0"}) << "a refused format gets no Create";

    PKSPIN render = OpenRender();
    EXPECT_EQ(Open(TestRenderPin, StereoFormat(), &pin), STATUS_DEVICE_BUSY) << "one instance only";
    PKSPIN capture = OpenCapture();
    EXPECT_EQ(render->DataFlow, KSPIN_DATAFLOW_IN);
    EXPECT_EQ(capture->DataFlow, KSPIN_DATAFLOW_OUT);
    EXPECT_EQ(capture->ConnectionFormat->SubFormat, KSDATAFORMAT_SUBTYPE_MIDI) << "the wildcard range took it";
    // The filter's control mutex is held while its list of pins is walked, so that no pin can come
    // or go meanwhile.
    KsFilterAcquireControl(filter);
    EXPECT_EQ(KsFilterGetFirstChildPin(filter, TestRenderPin), render);
    EXPECT_EQ(KsFilterGetChildPinCount(filter, TestCapturePin), 1u);
    EXPECT_EQ(KsPinGetNextSiblingPin(render), nullptr);
    KsFilterReleaseControl(filter);
    EXPECT_EQ(KsPinGetParentFilter(render), filter);
    KsClosePin(render);
    EXPECT_EQ(TestPins().Calls.back(), "close 0");
    // The filter's close takes the capture pin with it.
}

// States run STOP 0, ACQUIRE 1, PAUSE 2, RUN 3, and a call entry such as "state 0 1>2" reads as
// pin 0 going from 1 to 2. One request for RUN from STOP therefore makes three calls to the
// driver.
TEST_F(KsPins, StatesChangeOneStepAtATimeAndARefusedStepStopsThere)
{
    PKSPIN pin = OpenRender();
    TestPins().Calls.clear();
    TestPins().RefuseState = KSSTATE_RUN;
    EXPECT_EQ(KsPinSetState(pin, KSSTATE_RUN), STATUS_UNSUCCESSFUL);
    // The refused step was 2>3, so the two steps before it stand and the pin stays in PAUSE
    // instead of falling back to STOP.
    EXPECT_EQ(pin->DeviceState, KSSTATE_PAUSE);
    EXPECT_EQ(TestPins().Calls, (std::vector<std::string>{"state 0 0>1", "state 0 1>2", "state 0 2>3"}));

    // No state has the value -1, so nothing is refused from here on.
    TestPins().RefuseState = -1;
    ASSERT_EQ(KsPinSetState(pin, KSSTATE_RUN), STATUS_SUCCESS);
    // Submitted with no chunk limit set, so the pin takes all 8 bytes and the frame completes
    // before frame 2 arrives.
    ASSERT_EQ(KsPinSubmitFrame(pin, Frame(1, 8)), STATUS_PENDING);
    TestPins().RenderChunk = 2; // the frame stays queued
    ASSERT_EQ(KsPinSubmitFrame(pin, Frame(2, 8)), STATUS_PENDING);
    TestPins().Calls.clear();
    EXPECT_EQ(KsPinSetState(pin, KSSTATE_STOP), STATUS_SUCCESS);
    EXPECT_EQ(TestPins().Calls, (std::vector<std::string>{"state 0 3>2", "state 0 2>1", "state 0 1>0"}));
    EXPECT_EQ(Completed(), (std::vector<std::pair<int, NTSTATUS>>{{1, STATUS_SUCCESS}, {2, STATUS_CANCELLED}}))
        << "STOP flushes what was left";
    // A pin in STOP takes no frames; the refusal is the return value, and the frame is not queued.
    EXPECT_EQ(KsPinSubmitFrame(pin, Frame(3, 8)), STATUS_INVALID_DEVICE_STATE);
}

// Follows 7 bytes in two frames through passes of at most 3 bytes. A frame completes when its last
// byte is taken, and the collected bytes show that none was lost or repeated at the frame border.
TEST_F(KsPins, RenderFramesAreProcessedInRunInOrderAndCompleteOnceTaken)
{
    PKSPIN pin = OpenRender();
    ASSERT_EQ(KsPinSetState(pin, KSSTATE_PAUSE), STATUS_SUCCESS);
    ASSERT_EQ(KsPinSubmitFrame(pin, Frame(1, 4, 0x11)), STATUS_PENDING);
    ASSERT_EQ(KsPinSubmitFrame(pin, Frame(2, 3, 0x22)), STATUS_PENDING);
    EXPECT_EQ(TestPins().ProcessCalls, 0) << "this pin processes in RUN only";

    TestPins().RenderChunk = 3;
    // Entering RUN starts a pass over what was queued in PAUSE, without a call to
    // KsPinAttemptProcessing.
    ASSERT_EQ(KsPinSetState(pin, KSSTATE_RUN), STATUS_SUCCESS);
    EXPECT_EQ(TestPins().ProcessIrql, DISPATCH_LEVEL);
    EXPECT_TRUE(Completed().empty()) << "3 of the first frame's 4 bytes are taken";
    KsPinAttemptProcessing(pin, FALSE);
    EXPECT_EQ(Completed(), (std::vector<std::pair<int, NTSTATUS>>{{1, STATUS_SUCCESS}}));
    KsPinAttemptProcessing(pin, FALSE);
    EXPECT_EQ(Completed().size(), 2u);
    EXPECT_EQ(TestPins().Rendered, (std::vector<BYTE>{0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22}));

    // 0 lifts the limit, so a frame can be taken whole in one pass.
    TestPins().RenderChunk = 0;
    auto bad = Frame(3, 4);
    // One byte more than the frame's extent of 4.
    bad->Header.DataUsed = 5;
    EXPECT_EQ(KsPinSubmitFrame(pin, bad), STATUS_INVALID_BUFFER_SIZE) << "more used than the frame holds";
    EXPECT_EQ(KsPinSubmitFrame(pin, Frame(4, 2, 0x44)), STATUS_PENDING);
    // The 7 bytes from before and the 2 of frame 4; the refused frame added none.
    EXPECT_EQ(TestPins().Rendered.size(), 9u) << "a frame arriving in RUN is processed at once";
}

// A clone keeps its frame from completing until it is deleted, and a frame that is ready still
// waits for those ahead of it. The test releases frame 2 before frame 1 to show both.
TEST_F(KsPins, ClonesHoldFramesWhichCompleteInQueueOrderWithWhatTheDriverWrote)
{
    PKSPIN pin = OpenCapture();
    ASSERT_EQ(KsPinSetState(pin, KSSTATE_RUN), STATUS_SUCCESS);
    for (int id = 1; id <= 3; ++id)
        ASSERT_EQ(KsPinSubmitFrame(pin, Frame(id, 16, 0xEE, /*filled*/ false)), STATUS_PENDING);
    EXPECT_EQ(TestPins().ProcessCalls, 0) << "this pin does not start processing by itself";
    // One pass clones all three frames, which leaves the leading edge with no frame to point at.
    KsPinAttemptProcessing(pin, FALSE);
    PKSSTREAM_POINTER first = KsPinGetFirstCloneStreamPointer(pin);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*static_cast<ULONG*>(first->Context), 0xC10Eu);
    PKSSTREAM_POINTER second = KsStreamPointerGetNextClone(first);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(KsPinGetLeadingEdgeStreamPointer(pin, KSSTREAM_POINTER_STATE_LOCKED), nullptr) << "all cloned";

    // The second frame is done first, but completes only behind the first.
    second->StreamHeader->DataUsed = 5;
    // The status set on the clone is the one its frame later completes with, as the second entry
    // of the log shows.
    KsStreamPointerSetStatusCode(second, STATUS_DEVICE_DATA_ERROR);
    KsStreamPointerDelete(second);
    EXPECT_TRUE(Completed().empty());
    // Fills and lets go of frame 1. That completes it and also frame 2, which was only waiting
    // behind it.
    ASSERT_TRUE(TestCaptureFillOldest(pin, 0x5A, 7));
    EXPECT_EQ(Completed(), (std::vector<std::pair<int, NTSTATUS>>{{1, STATUS_SUCCESS}, {2, STATUS_DEVICE_DATA_ERROR}}));
    ASSERT_TRUE(TestCaptureFillOldest(pin, 0x5B, 16));
    // The third clone was the last one, so there is nothing left to fill.
    EXPECT_FALSE(TestCaptureFillOldest(pin, 0, 0));
    EXPECT_EQ(Completed().size(), 3u);
}

// Walks the leading edge by hand. PAUSE keeps the pin's own processing from moving the edge
// between the calls.
TEST_F(KsPins, AdvancingChecksWhatRemainsAndTheLeadingEdgeWaitsForTheNextFrame)
{
    PKSPIN pin = OpenRender();
    TestPins().RenderChunk = 1;
    ASSERT_EQ(KsPinSetState(pin, KSSTATE_PAUSE), STATUS_SUCCESS); // no processing in PAUSE
    ASSERT_EQ(KsPinSubmitFrame(pin, Frame(1, 4, 0x01)), STATUS_PENDING);
    PKSSTREAM_POINTER edge = KsPinGetLeadingEdgeStreamPointer(pin, KSSTREAM_POINTER_STATE_LOCKED);
    ASSERT_NE(edge, nullptr);
    // Data flows into a render pin, so its current offset is the input one.
    EXPECT_EQ(edge->Offset, &edge->OffsetIn);
    // 5 bytes are asked for where 4 remain; the request is refused whole, not cut down to 4.
    EXPECT_EQ(KsStreamPointerAdvanceOffsets(edge, 5, 0, FALSE), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(edge->OffsetIn.Remaining, 4u) << "a refused advance leaves the pointer where it was";
    // Taking the last 4 bytes completes the frame although the call returns an error status: the
    // status says only that the edge has no further frame to stand on.
    EXPECT_EQ(KsStreamPointerAdvanceOffsets(edge, 4, 0, FALSE), STATUS_DEVICE_NOT_READY) << "no next frame yet";
    EXPECT_EQ(KsPinGetLeadingEdgeStreamPointer(pin, KSSTREAM_POINTER_STATE_LOCKED), nullptr);
    EXPECT_EQ(Completed().size(), 1u);
    ASSERT_EQ(KsPinSubmitFrame(pin, Frame(2, 4)), STATUS_PENDING);
    // The edge has to be fetched again, because the earlier pointer had run off the end of the
    // queue.
    edge = KsPinGetLeadingEdgeStreamPointer(pin, KSSTREAM_POINTER_STATE_LOCKED);
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge->StreamHeader->FrameExtent, 4u) << "the leading edge is at the new frame";

    // A clone taken while the pool is exhausted fails cleanly.
    PKSSTREAM_POINTER clone = nullptr;
    // Makes the next pool allocation fail, which is the one the clone needs.
    KernelPoolFailNext(1);
    EXPECT_EQ(KsStreamPointerClone(edge, nullptr, 0, &clone), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(clone, nullptr);
}

// Frame 1 is cloned and frame 2 arrives after that pass, so at the reset one is held by the driver
// and the other merely queued. The two take different ways out and end with different statuses.
TEST_F(KsPins, ResetLetsTheDriverDropItsClonesAndFlushesTheQueue)
{
    PKSPIN pin = OpenCapture();
    ASSERT_EQ(KsPinSetState(pin, KSSTATE_RUN), STATUS_SUCCESS);
    ASSERT_EQ(KsPinSubmitFrame(pin, Frame(1, 8, 0, /*filled*/ false)), STATUS_PENDING);
    KsPinAttemptProcessing(pin, FALSE);
    ASSERT_EQ(KsPinSubmitFrame(pin, Frame(2, 8, 0, /*filled*/ false)), STATUS_PENDING);
    KsPinReset(pin);
    EXPECT_EQ(TestPins().Calls.back(), "reset 1");
    EXPECT_EQ(Completed(), (std::vector<std::pair<int, NTSTATUS>>{{1, STATUS_SUCCESS}, {2, STATUS_CANCELLED}}))
        << "the clone's frame as the driver left it, the queued one cancelled";
    // A reset empties the queue but does not change the state; the pin can go on streaming.
    EXPECT_EQ(pin->DeviceState, KSSTATE_RUN);
}

// The request is made at DISPATCH_LEVEL with TRUE, so the pass is queued as a DPC instead of
// running inside the call.
TEST_F(KsPins, ProcessingAskedForFromADpcRunsThere)
{
    PKSPIN pin = OpenCapture();
    ASSERT_EQ(KsPinSetState(pin, KSSTATE_RUN), STATUS_SUCCESS);
    ASSERT_EQ(KsPinSubmitFrame(pin, Frame(1, 8, 0, /*filled*/ false)), STATUS_PENDING);
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    KsPinAttemptProcessing(pin, TRUE);
    KeLowerIrql(old);
    // Waits for the queued DPC to finish; without this the count below could be read before the
    // pass has run.
    KeFlushQueuedDpcs();
    EXPECT_EQ(TestPins().ProcessCalls, 1);
    EXPECT_NE(KsPinGetFirstCloneStreamPointer(pin), nullptr);
}

TEST_F(KsPins, TheFilterAnswersPinCountsRangesAndIntersections)
{
    ULONG count = 0;
    // The number of pins belongs to the filter as a whole, so this request carries no pin id and
    // does not go through PinProperty.
    auto answer =
        KsTest::Property(file, KSPROPERTY_PIN_CTYPES, KSPROPERTY_TYPE_GET, &count, sizeof count, &KSPROPSETID_Pin);
    EXPECT_EQ(answer->Status, STATUS_SUCCESS);
    EXPECT_EQ(Read<ULONG>(*answer), 3u);

    // Left open so that the current count is 1; the filter's close in TearDown ends the pin.
    OpenRender();
    KSPIN_CINSTANCES instances{};
    answer = PinProperty(KSPROPERTY_PIN_CINSTANCES, TestRenderPin, &instances, sizeof instances);
    EXPECT_EQ(answer->Status, STATUS_SUCCESS);
    EXPECT_EQ(Read<KSPIN_CINSTANCES>(*answer).PossibleCount, 1u);
    EXPECT_EQ(Read<KSPIN_CINSTANCES>(*answer).CurrentCount, 1u);
    KSPIN_DATAFLOW flow{};
    answer = PinProperty(KSPROPERTY_PIN_DATAFLOW, TestCapturePin, &flow, sizeof flow);
    EXPECT_EQ(answer->Status, STATUS_SUCCESS);
    EXPECT_EQ(Read<KSPIN_DATAFLOW>(*answer), KSPIN_DATAFLOW_OUT);
    // The filter has 3 pins, so id 9 names none of them.
    EXPECT_EQ(PinProperty(KSPROPERTY_PIN_DATAFLOW, 9, &flow, sizeof flow)->Status, STATUS_INVALID_PARAMETER);

    // Ranges: a size query first, then the list with its 8-byte aligned entries.
    answer = PinProperty(KSPROPERTY_PIN_DATARANGES, TestRenderPin, nullptr, 0);
    // With no room for the answer the call reports an overflow and puts the size needed in
    // Information, which then sizes the buffer for the second call.
    EXPECT_EQ(answer->Status, STATUS_BUFFER_OVERFLOW);
    ASSERT_EQ(answer->Information, sizeof(KSMULTIPLE_ITEM) + sizeof(KSDATARANGE_AUDIO));
    std::vector<BYTE> ranges(answer->Information);
    answer = PinProperty(KSPROPERTY_PIN_DATARANGES, TestRenderPin, ranges.data(), static_cast<ULONG>(ranges.size()));
    ASSERT_EQ(answer->Status, STATUS_SUCCESS);
    EXPECT_EQ(std::memcmp(answer->Output.data() + sizeof(KSMULTIPLE_ITEM), &TestRenderRange, sizeof TestRenderRange),
              0);

    // Intersection: the caller's ranges in order, the first one the pin's handler matches.
    struct
    {
        KSMULTIPLE_ITEM Head;
        KSDATARANGE_AUDIO Ranges[2];
    } asked{};
    // Size counts the head together with the ranges behind it, and must agree with Count and with
    // the bytes sent.
    asked.Head = {sizeof asked, 2};
    asked.Ranges[0] = TestRenderRange;
    asked.Ranges[0].MaximumChannels = 6; // the handler refuses it
    asked.Ranges[1] = TestRenderRange;
    asked.Ranges[1].MaximumChannels = 1;
    answer = PinProperty(KSPROPERTY_PIN_DATAINTERSECTION, TestRenderPin, nullptr, 0, &asked, sizeof asked);
    EXPECT_EQ(answer->Status, STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(answer->Information, kWaveFormatBytes);
    KSDATAFORMAT_WAVEFORMATEX format{};
    answer = PinProperty(KSPROPERTY_PIN_DATAINTERSECTION, TestRenderPin, &format, sizeof format, &asked, sizeof asked);
    ASSERT_EQ(answer->Status, STATUS_SUCCESS);
    EXPECT_EQ(answer->Information, kWaveFormatBytes);
    format = Read<KSDATAFORMAT_WAVEFORMATEX>(*answer);
    // One channel is what the second range asked for, so the refused first range did not end the
    // search.
    EXPECT_EQ(format.WaveFormatEx.nChannels, 1);
    EXPECT_EQ(format.WaveFormatEx.nSamplesPerSec, 96000u);

    // Count, Size and the length sent all shrink together, so this request is well formed and
    // fails for want of a match.
    asked.Head.Count = 1; // only the refused range
    asked.Head.Size = sizeof(KSMULTIPLE_ITEM) + sizeof(KSDATARANGE_AUDIO);
    EXPECT_EQ(
        PinProperty(KSPROPERTY_PIN_DATAINTERSECTION, TestRenderPin, &format, sizeof format, &asked, asked.Head.Size)
            ->Status,
        STATUS_NO_MATCH);
    // The list claims 8 bytes more than the request holds, so it is turned down for its size
    // before any range can match.
    asked.Head.Size = sizeof asked + 8; // a list claiming more than came
    EXPECT_EQ(PinProperty(KSPROPERTY_PIN_DATAINTERSECTION, TestRenderPin, &format, sizeof format, &asked, sizeof asked)
                  ->Status,
              STATUS_INVALID_BUFFER_SIZE);
}

// Sets and reads properties on the pin itself. The format part offers the same mono format twice,
// first with the driver refusing and then accepting, and checks which format the pin keeps each
// time.
TEST_F(KsPins, ThePinHandleAnswersItsStateAndFormatAndARefusedFormatChangeKeepsTheOldOne)
{
    PKSPIN pin = OpenRender();
    KSPROPERTY state = {KSPROPSETID_Connection, KSPROPERTY_CONNECTION_STATE, KSPROPERTY_TYPE_SET};
    KSSTATE to = KSSTATE_PAUSE;
    ULONG_PTR information = 0;
    EXPECT_EQ(KsPinProperty(pin, &state, sizeof state, &to, sizeof to, &information), STATUS_SUCCESS);
    state.Flags = KSPROPERTY_TYPE_GET;
    KSSTATE now = KSSTATE_STOP;
    EXPECT_EQ(KsPinProperty(pin, &state, sizeof state, &now, sizeof now, &information), STATUS_SUCCESS);
    EXPECT_EQ(now, KSSTATE_PAUSE);

    KSPROPERTY format = {KSPROPSETID_Connection, KSPROPERTY_CONNECTION_DATAFORMAT, KSPROPERTY_TYPE_SET};
    KSDATAFORMAT_WAVEFORMATEX mono = StereoFormat();
    mono.WaveFormatEx.nChannels = 1;
    TestPins().RefuseFormat = true;
    EXPECT_EQ(KsPinProperty(pin, &format, sizeof format, &mono, sizeof mono, &information), STATUS_NO_MATCH);
    // ConnectionFormat points at the common head of the format; the cast reaches the wave part
    // behind it. Still 2 channels, since the refused format did not replace the old one.
    EXPECT_EQ(reinterpret_cast<KSDATAFORMAT_WAVEFORMATEX*>(pin->ConnectionFormat)->WaveFormatEx.nChannels, 2);
    // The same request succeeds now because the refusal was used up by the first try.
    EXPECT_EQ(KsPinProperty(pin, &format, sizeof format, &mono, sizeof mono, &information), STATUS_SUCCESS);
    EXPECT_EQ(TestPins().Calls.back(), "change 0");
    format.Flags = KSPROPERTY_TYPE_GET;
    // A size query, as with the ranges: the overflow status comes with the bytes needed.
    EXPECT_EQ(KsPinProperty(pin, &format, sizeof format, nullptr, 0, &information), STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(information, kWaveFormatBytes);
    KSDATAFORMAT_WAVEFORMATEX now2{};
    EXPECT_EQ(KsPinProperty(pin, &format, sizeof format, &now2, sizeof now2, &information), STATUS_SUCCESS);
    EXPECT_EQ(now2.WaveFormatEx.nChannels, 1);
}

TEST_F(KsPins, AMasterClockRunsWithKernelTimeAndAPinWithoutOneSaysSo)
{
    PKSPIN pin = OpenRender();
    PIKSREFERENCECLOCK clock = nullptr;
    // Without a master clock the call fails and leaves a null pointer, so there is nothing to
    // release.
    EXPECT_EQ(KsPinGetReferenceClockInterface(pin, &clock), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(clock, nullptr);

    PIKSREFERENCECLOCK master = KsHostCreateClock();
    KsPinSetMasterClock(pin, master);
    master->Release(); // the pin holds its own reference
    ASSERT_EQ(KsPinGetReferenceClockInterface(pin, &clock), STATUS_SUCCESS);
    LONGLONG start = clock->GetTime();
    // Kernel time counts in units of 100 ns, so this is a quarter of a second.
    KernelClockAdvance(2500000);
    LONGLONG system = 0;
    // Returns the clock's time and writes the system time of the same moment. As the clock is
    // stepped, the difference is exact and needs no tolerance.
    EXPECT_EQ(clock->GetCorrelatedTime(&system) - start, 2500000);
    EXPECT_EQ(system, static_cast<LONGLONG>(KeQueryInterruptTime()));
    // The reference handed out by KsPinGetReferenceClockInterface is the caller's to release.
    clock->Release();
}

// Has frames in three situations when the device goes: one held by a clone, one queued behind it,
// and one on a paused pin that is not processing. All three must complete with the same status.
TEST_F(KsPins, ARemovedDeviceCompletesEveryFrameAsNotConnectedAndLeavesNothingAllocated)
{
    PKSPIN capture = OpenCapture();
    PKSPIN render = OpenRender();
    ASSERT_EQ(KsPinSetState(capture, KSSTATE_RUN), STATUS_SUCCESS);
    ASSERT_EQ(KsPinSetState(render, KSSTATE_PAUSE), STATUS_SUCCESS);
    ASSERT_EQ(KsPinSubmitFrame(capture, Frame(1, 8, 0, /*filled*/ false)), STATUS_PENDING);
    KsPinAttemptProcessing(capture, FALSE); // cloned: the driver holds it
    ASSERT_EQ(KsPinSubmitFrame(capture, Frame(2, 8, 0, /*filled*/ false)), STATUS_PENDING);
    ASSERT_EQ(KsPinSubmitFrame(render, Frame(3, 8)), STATUS_PENDING);

    KsPnpSurpriseRemoval(device);
    // After the surprise removal new frames are turned away, so frame 4 is missing from the log
    // and 3 entries are expected.
    EXPECT_EQ(KsPinSubmitFrame(render, Frame(4, 8)), STATUS_DEVICE_NOT_CONNECTED);
    KsPnpRemoveDevice(device);
    // Keeps TearDown from removing the device a second time. The handle is still open and is
    // closed there.
    device = nullptr;
    auto order = Completed();
    ASSERT_EQ(order.size(), 3u);
    for (auto [id, status] : order)
        EXPECT_EQ(status, STATUS_DEVICE_NOT_CONNECTED) << "frame " << id;
}
}
