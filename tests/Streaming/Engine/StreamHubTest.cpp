/*
 * Runs a StreamHub on an AudioEngine whose owner, like the owners of the streams and clients, is a
 * double that writes what it is told into a log. A test configures streams or clients, starts them
 * through the hub and then plays the device by hand, passing frames in with Process or Capture.
 * Return codes, sample contents and the text of the logs are compared; Take hands over a log and
 * empties it, so a comparison covers only what came after the previous Take. The hub owns what it
 * creates, and a test destroys those objects before TearDown deletes the hub and counts the pool
 * memory left.
 */
#include "Streaming/Common/DriverMemory.h"
#include "tests/Streaming/Engine/EngineDoubles.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using namespace EngineTest;
using Calls = std::vector<std::string>;

// Turns the hub's notifications into text, so one comparison checks which came, their arguments
// and their order.
class StreamEvents : public IStreamEvents
{
public:
    void OnStreamStateChanged(ULONG state) override { log.Add("state " + std::to_string(state)); }
    void OnStreamRateChanged(ULONG layoutId, ULONG rate) override
    {
        log.Add("rate " + std::to_string(layoutId) + " " + std::to_string(rate));
    }
    CallLog log;
};

// Interleaved stereo frames of CapturedSample from frame `first`.
std::vector<int32_t> CapturedFrames(ULONG first, ULONG frames)
{
    // Two samples per frame: with first = 400, element 3 is f = 1, c = 1, which is channel 1 of
    // frame 401.
    std::vector<int32_t> samples(frames * 2);
    for (ULONG f = 0; f < frames; ++f)
        for (ULONG c = 0; c < 2; ++c)
            samples[f * 2 + c] = CapturedSample(first + f, c);
    return samples;
}

class StreamHubTest : public testing::Test
{
protected:
    // The layout is set before the hub exists, so the event sink hears nothing of it. The owner's
    // log is emptied last, so that tests see only the calls they cause themselves.
    void SetUp() override
    {
        engine->SetLayout(DeviceLayout(0), 1); // 48000 Hz
        hub = new StreamHub(engine.get());
        hub->SetEventSink(&events);
        owner.log.Take();
    }

    // The hub holds a plain pointer to the engine and has to go first. The engine is released here
    // and not left to the fixture's destructor, because the counts below must be taken when both
    // have given back their memory.
    void TearDown() override
    {
        delete hub;
        engine.reset();
        EXPECT_EQ(KernelPoolOutstanding(DriverPoolTag), 0);
        EXPECT_EQ(KernelPoolOutstanding(kEngineOutputRingTag), 0);
        EXPECT_EQ(KernelPoolOutstanding(kWaveStreamRingTag), 0);
    }

    // The hub keeps ownership: the caller ends the stream with DestroyWaveStream. A failed
    // Configure is reported but does not stop the test.
    WaveStream* Stream(ULONG frames)
    {
        WaveStream* stream = hub->CreateWaveStream(&waveOwner);
        EXPECT_EQ(stream->Configure(DeviceLayout(0), frames, 4, 2, 0), S_OK);
        return stream;
    }

    // Clients made here share the one playback buffer of 2048 stereo frames, so a larger `frames`
    // would describe memory past its end.
    BufferClient* Client(ULONG frames)
    {
        BufferClient* client = hub->CreateBufferClient(&bufferOwner);
        EXPECT_EQ(client->Configure(DeviceLayout(0), frames, 4, 2, 0), S_OK);
        EXPECT_EQ(client->SetBuffers(playback, 0), S_OK);
        return client;
    }

    FakeOwner owner;
    // Declared after `owner`, whose address it takes, so it is also destroyed before it.
    std::unique_ptr<AudioEngine> engine = std::make_unique<AudioEngine>(&owner);
    StreamHub* hub = nullptr;
    StreamEvents events;
    WaveOwner waveOwner;
    BufferOwner bufferOwner;
    std::vector<int32_t> samples = std::vector<int32_t>(2048 * 2, 0x100);
    // Points into the storage of `samples`, which must therefore be declared earlier and not be
    // resized.
    BYTE* playback[1] = {reinterpret_cast<BYTE*>(samples.data())};
};

TEST_F(StreamHubTest, RunningObjectsStartAndStopTheUsbStreams)
{
    WaveStream* first = Stream(64);
    WaveStream* second = Stream(64);
    EXPECT_EQ(hub->SetStreamRunning(first, /*run*/ true), S_OK);
    EXPECT_EQ(hub->SetStreamRunning(second, /*run*/ true), S_OK);
    // Starting what already runs answers S_FALSE and is not counted again: the count stays 2 and a
    // single stop is enough for this stream.
    EXPECT_EQ(hub->SetStreamRunning(second, /*run*/ true), S_FALSE);
    EXPECT_EQ(hub->RunningCount(), 2u);
    EXPECT_EQ(owner.log.Take(), (Calls{"SetStreaming 1", "SetStreaming 2"}));
    // One of two objects stops, so the owner hears nothing; only the last stop below switches
    // streaming off.
    EXPECT_EQ(hub->SetStreamRunning(second, /*run*/ false), S_OK);
    EXPECT_EQ(owner.log.Take(), Calls{});
    EXPECT_EQ(hub->SetStreamRunning(first, /*run*/ false), S_OK);
    EXPECT_EQ(owner.log.Take(), (Calls{"SetStreaming 0"}));
    EXPECT_FALSE(hub->IsStreaming());

    // A buffer client counts the same; with no place in the ring yet it waits for the cycles.
    BufferClient* client = Client(64);
    // E_PENDING still means started: the owner gets the same two SetStreaming calls as for a wave
    // stream.
    EXPECT_EQ(hub->SubmitBufferClient(client), E_PENDING);
    EXPECT_EQ(hub->SubmitBufferClient(client), E_FAIL) << "its buffer is still pending";
    EXPECT_EQ(owner.log.Take(), (Calls{"SetStreaming 1", "SetStreaming 2"}));
    EXPECT_EQ(hub->StopBufferClient(client), S_OK);
    EXPECT_EQ(hub->StopBufferClient(client), S_FALSE);
    EXPECT_EQ(owner.log.Take(), (Calls{"SetStreaming 0"}));

    // Buffers below the layout's smallest size at the current rate do not start.
    WaveStream* tiny = Stream(8);
    // Configure accepts 8 frames and the start refuses them, since the smallest size depends on
    // the current rate. The refused start is not counted; with 16 frames the same stream starts.
    EXPECT_EQ(hub->SetStreamRunning(tiny, /*run*/ true), E_FAIL);
    EXPECT_EQ(hub->RunningCount(), 0u);
    ASSERT_EQ(tiny->Configure(DeviceLayout(0), 16, 4, 2, 0), S_OK);
    EXPECT_EQ(hub->SetStreamRunning(tiny, /*run*/ true), S_OK);
    EXPECT_EQ(tiny->Configure(DeviceLayout(0), 32, 4, 2, 0), E_FAIL) << "running";
    // `first` is stopped by now, so the size alone is the reason for the refusal: 2048 frames is
    // the limit.
    EXPECT_EQ(first->Configure(DeviceLayout(0), 2049, 4, 2, 0), E_FAIL) << "beyond the largest buffer";
    EXPECT_EQ(first->Configure(DeviceLayout(0), 64, 1, 2, 0), E_INVALIDARG);

    // Still running when it is destroyed; the count of 0 at the end shows that destroying a stream
    // also stops it.
    hub->DestroyWaveStream(tiny);
    hub->DestroyWaveStream(second);
    hub->DestroyWaveStream(first);
    hub->DestroyBufferClient(client);
    EXPECT_EQ(hub->RunningCount(), 0u);
}

TEST_F(StreamHubTest, RateStaysWhileAnythingRuns)
{
    IStreamHub* device = hub;
    WaveStream* stream = Stream(64);
    hub->SetStreamRunning(stream, /*run*/ true);
    // Removes the SetStreaming entries of the start, so that the empty log below speaks for
    // SetRate alone.
    owner.log.Take();
    ULONG layoutId = 0;
    // The answer is the rate in force, not the one asked for: index 3 would be 96000, but the
    // running stream holds 48000 and the owner is not called.
    EXPECT_EQ(device->SetRate(&layoutId, 3), 48000u);
    EXPECT_EQ(owner.log.Take(), Calls{});

    hub->SetStreamRunning(stream, /*run*/ false);
    owner.log.Take();
    EXPECT_EQ(device->SetRate(&layoutId, 3), 96000u);
    EXPECT_EQ(owner.log.Take(), (Calls{"SetSampleRate 0 3"}));
    EXPECT_EQ(events.log.Take(), (Calls{"rate 0 96000"}));
    StreamLayout layout;
    device->GetLayout(&layout);
    // With four rates, the index 3 used above is the last one.
    EXPECT_EQ(layout.RateCount, 4u);
    hub->DestroyWaveStream(stream);
}

// The whole gap in numbers: 410 frames arrive without a buffer, 399 are kept and 11 lost. The
// second buffer takes 399 frames and 1 of silence, the third starts with the other 10 of silence,
// and frame 810 lands at its index 10.
TEST_F(StreamHubTest, CaptureOverflowDropsFramesThatTheNextBufferSkips)
{
    WaveStream* stream = Stream(400);
    std::vector<int32_t> buffers[3];
    BYTE* tables[3][1];
    for (int i = 0; i < 3; ++i)
    {
        // The -1 marks samples nobody has written, to tell them from the zeros of inserted
        // silence.
        buffers[i].assign(400 * 2, -1);
        tables[i][0] = reinterpret_cast<BYTE*>(buffers[i].data());
    }
    ASSERT_EQ(stream->SetBuffer(tables[0], 0), S_OK);
    ASSERT_EQ(hub->SetStreamRunning(stream, /*run*/ true), S_OK);

    // `input` dies when the lambda returns, so the stream has to have copied the frames by then.
    auto capture = [&](ULONG first, ULONG frames) {
        const std::vector<int32_t> input = CapturedFrames(first, frames);
        const BYTE* groups[] = {reinterpret_cast<const BYTE*>(input.data())};
        return stream->Capture(frames, groups, 0);
    };
    EXPECT_EQ(stream->SetBuffer(tables[1], 0), E_FAIL) << "hand-overs wait for a full buffer";
    EXPECT_EQ(capture(0, 400), S_OK);
    EXPECT_EQ(waveOwner.log.Take(), (Calls{"BufferFull"}));
    EXPECT_EQ(buffers[0], CapturedFrames(0, 400));

    // No buffer: the ring keeps 399 frames (one always stays free), 11 are dropped.
    EXPECT_EQ(capture(400, 410), S_OK);
    EXPECT_EQ(waveOwner.log.Take(), (Calls{"Notify 2"}));
    // Dropped frames count as available too, 399 + 11, because they still take up time in the
    // buffers to come.
    EXPECT_EQ(stream->Available(), 410u);
    EXPECT_EQ(stream->FreeSpace(), 0u);

    // The next buffer gets the kept frames and silence for the dropped ones, so it is full at
    // once. Frames keep their place in time: the third buffer starts with the rest of the gap.
    ASSERT_EQ(stream->SetBuffer(tables[1], 0), S_OK);
    EXPECT_EQ(waveOwner.log.Take(), (Calls{"BufferFull"}));
    EXPECT_EQ(std::vector<int32_t>(buffers[1].begin(), buffers[1].begin() + 399 * 2), CapturedFrames(400, 399));
    EXPECT_EQ(std::vector<int32_t>(buffers[1].begin() + 399 * 2, buffers[1].end()), std::vector<int32_t>(2, 0));
    ASSERT_EQ(stream->SetBuffer(tables[2], 0), S_OK);
    // 400 frames less the 10 of silence already written.
    EXPECT_EQ(stream->FramesLeftInBuffer(), 390u);
    EXPECT_EQ(capture(810, 5), S_OK);
    EXPECT_EQ(std::vector<int32_t>(buffers[2].begin() + 10 * 2, buffers[2].begin() + 15 * 2), CapturedFrames(810, 5));
    EXPECT_EQ(std::vector<int32_t>(buffers[2].begin(), buffers[2].begin() + 10 * 2), std::vector<int32_t>(20, 0));
    // Sample 30 is the first of frame 15, right after 10 silent and 5 captured frames.
    EXPECT_EQ(buffers[2][15 * 2], -1) << "what is not captured yet is left alone";

    EXPECT_EQ(stream->Capture(5, nullptr, 0), E_FAIL);
    // The refused call above did not stop the stream: it still takes frames.
    EXPECT_EQ(capture(0, 5), S_OK);
    hub->SetStreamRunning(stream, /*run*/ false);
    EXPECT_EQ(capture(0, 5), E_FAIL) << "stopped";
    EXPECT_EQ(stream->Available(), 0u);
    hub->DestroyWaveStream(stream);
}

TEST_F(StreamHubTest, CyclePullsDueClientsAndReportsLateOnes)
{
    BufferClient* client = Client(64);
    ASSERT_EQ(hub->SubmitBufferClient(client), E_PENDING);
    bufferOwner.log.Take();
    const ULONG capacity = engine->RingCapacity();
    const std::vector<int32_t> input = CapturedFrames(0, 48);
    const BYTE* groups[] = {reinterpret_cast<const BYTE*>(input.data())};

    // Placed where less than the safety margin is left before the read index: too late.
    EXPECT_EQ(hub->Process(0, groups, 48, capacity - 100, 0), 1);
    EXPECT_EQ(bufferOwner.log.Take(), (Calls{"Notify 1", "BufferDone"}));

    // Its next buffer is due once the frames of the previous one have passed.
    EXPECT_EQ(hub->SubmitBufferClient(client), E_PENDING);
    // The 64 frames of the previous buffer less the 8 of this cycle.
    EXPECT_EQ(hub->Process(0, groups, 8, 0, 0), 56) << "frames until its next pull";
    EXPECT_EQ(bufferOwner.log.Take(), Calls{});
    // 8 + 16 = 24 of 64 frames have passed, so nothing is pulled yet. The flag is kept for the
    // client until it asks, and asking clears it.
    hub->Process(0, groups, 16, 0, kCycleDiscontinuity);
    EXPECT_TRUE(client->TakeDiscontinuity());
    EXPECT_FALSE(client->TakeDiscontinuity());
    // 24 + 48 = 72 passes the 64 frames, so the pull happens in this cycle. With no further buffer
    // submitted the answer is one second at 48000 Hz.
    EXPECT_EQ(hub->Process(0, groups, 48, 0, 0), 48000) << "pulled: nothing due within a second";
    EXPECT_EQ(bufferOwner.log.Take(), (Calls{"Notify 1", "BufferDone"}));

    EXPECT_EQ(hub->Process(2, groups, 48, 0, 0), -1) << "another layout";
    hub->DestroyBufferClient(client);
    EXPECT_EQ(hub->Process(0, groups, 48, 0, 0), -1) << "nothing runs";
}

TEST_F(StreamHubTest, LayoutChangeReachesRunningObjectsOfTheOldLayout)
{
    WaveStream* running = Stream(64);
    WaveStream* stopped = Stream(64);
    BufferClient* client = Client(64);
    hub->SetStreamRunning(running, /*run*/ true);
    hub->SubmitBufferClient(client);
    hub->StateChanged(2);
    EXPECT_EQ(events.log.Take(), (Calls{"state 2"}));
    EXPECT_EQ(bufferOwner.log.Take(), (Calls{"StateChanged 2"}));

    ASSERT_EQ(engine->SetLayout(DeviceLayout(2), kKeepCurrentRate), S_OK);
    // One entry for two wave streams: the stopped one is not told. The StateChanged above is
    // missing here as well, so it went to the event sink and the buffer client only.
    EXPECT_EQ(waveOwner.log.Take(), (Calls{"LayoutChanged 2"}));
    EXPECT_EQ(bufferOwner.log.Take(), (Calls{"LayoutChanged 2"}));
    StreamLayout layout;
    hub->GetLayout(&layout);
    EXPECT_EQ(layout.LayoutId, 2u);

    // A notifying stream of the new layout takes its place with the first cycle and then
    // delivers playback there.
    NotifyingWaveStream* notifying = hub->CreateNotifyingWaveStream(&waveOwner);
    ASSERT_EQ(notifying->Configure(DeviceLayout(2), 64, 4, 0, 0), S_OK);
    // Both sources may be the same memory, as they are only read.
    const BYTE* sources[] = {playback[0], playback[0]};
    EXPECT_EQ(notifying->Deliver(sources), E_FAIL) << "stopped";
    hub->SetStreamRunning(notifying, /*run*/ true);
    hub->Process(2, nullptr, 48, 100, 0);
    // Works only after the Process call above, which gave the stream its place; `stopped` never
    // had one and is refused below.
    EXPECT_EQ(hub->AdvancePosition(notifying, 64), S_OK);
    EXPECT_EQ(notifying->Deliver(sources), S_OK);
    EXPECT_EQ(hub->AdvancePosition(stopped, 64), E_FAIL) << "not placed";

    hub->DestroyWaveStream(notifying);
    hub->DestroyWaveStream(stopped);
    hub->DestroyWaveStream(running);
    hub->DestroyBufferClient(client);
}
}
