/*
 * Drives an audio engine between two recording doubles, an owner that stands for the device side
 * and a client that hears about format and rate changes. The tests change layout, rate, run state
 * or matrix cells, then compare the return value with the calls the doubles logged. Taking a log
 * also empties it, so an expectation covers just the calls since the previous take, and their
 * order counts. Expected numbers depend on the layout applied first, because the engine keeps its
 * layout and rate from one call to the next.
 */
#include "Streaming/Common/DriverMemory.h"
#include "tests/Streaming/Engine/EngineDoubles.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using namespace EngineTest;
using Calls = std::vector<std::string>;

class AudioEngineTest : public testing::Test
{
protected:
    void SetUp() override { engine->SetClient(&client); }

    // Destroys the engine by hand, since the pool counters can show a leak only after its
    // destructor has given back its objects and ring lanes.
    void TearDown() override
    {
        engine.reset();
        EXPECT_EQ(KernelPoolOutstanding(DriverPoolTag), 0);
        EXPECT_EQ(KernelPoolOutstanding(kEngineOutputRingTag), 0);
    }

    // Discards what both doubles logged during the setup, so that a later take sees the calls
    // under test alone. The result is handed back unchecked.
    LONG Apply(ULONG layout, ULONG rateIndex = kKeepCurrentRate)
    {
        const LONG result = engine->SetLayout(DeviceLayout(layout), rateIndex);
        owner.log.Take();
        client.log.Take();
        return result;
    }

    // The cells start at -1, a value no row here holds, so a cell the engine failed to fill cannot
    // pass for a silent 0.
    std::vector<Gain> Row(ULONG row)
    {
        std::vector<Gain> gains(2, -1);
        EXPECT_EQ(engine->GetMatrixRow(row, 0, 2, gains.data()), S_OK);
        return gains;
    }

    // Declared ahead of the engine, whose initializer already needs the owner's address.
    FakeOwner owner;
    FakeClient client;
    std::unique_ptr<AudioEngine> engine = std::make_unique<AudioEngine>(&owner);
};

TEST_F(AudioEngineTest, LayoutSetsUpRingMatrixAndRateAndTellsClientAndOwner)
{
    EXPECT_EQ(engine->SetLayout(DeviceLayout(0), 1), S_OK);
    EXPECT_EQ(client.log.Take(), (Calls{"FormatChanged 0", "RateChanged 0 48000"}));
    EXPECT_EQ(owner.log.Take(), (Calls{"SetStreamLayout 0"}));

    // Three safety margins and the safety value's milliseconds at the top rate.
    EXPECT_EQ(engine->RingCapacity(), 3u * 512 + 96 * 3);
    ULONG layoutId;
    ULONG rateIndex;
    EXPECT_EQ(engine->GetRate(&layoutId, &rateIndex), 48000u);
    EXPECT_EQ(layoutId, 0u);
    EXPECT_EQ(rateIndex, 1u);

    // Each playback channel reaches its output channel; captured channels are not monitored.
    EXPECT_EQ(Row(0), (std::vector<Gain>{kUnityGain, 0}));
    EXPECT_EQ(Row(1), (std::vector<Gain>{0, kUnityGain}));
    EXPECT_EQ(Row(2), (std::vector<Gain>{0, 0}));
    EXPECT_EQ(Row(3), (std::vector<Gain>{0, 0}));
    // Both requests below must be refused before anything is copied: the matrix has rows 0 to 3
    // and columns 0 and 1, so row 4 is outside, and two cells from column 1 would reach column 2.
    Gain gain;
    EXPECT_EQ(engine->GetMatrixRow(4, 0, 1, &gain), E_INVALIDARG);
    EXPECT_EQ(engine->GetMatrixRow(0, 1, 2, &gain), E_INVALIDARG);

    // The same rate again is no rate change.
    EXPECT_EQ(engine->SetLayout(DeviceLayout(2), kKeepCurrentRate), S_OK);
    EXPECT_EQ(client.log.Take(), (Calls{"FormatChanged 2"}));
    // 1536 + 144 = 1680 frames, against 1824 before: the ring is sized by the new layout's top
    // rate, 48 frames per millisecond instead of 96.
    EXPECT_EQ(engine->RingCapacity(), 3u * 512 + 48 * 3);
}

TEST_F(AudioEngineTest, RateChoiceFollowsTheNewLayoutsList)
{
    struct Case
    {
        // The index is a position in the rate list of its own layout, so the same index can mean
        // different rates before and after the change.
        ULONG fromLayout, fromIndex, toLayout, toIndex, rate;
    };
    const Case cases[] = {
        {0, 1, 2, kKeepCurrentRate, 48000},                                           // listed: kept
        {0, 3, 2, kKeepCurrentRate, 48000},                                           // not listed: the first rate
        {2, 0, 0, kKeepCurrentRate, 48000}, {2, 0, 0, 2, 88200}, {2, 0, 0, 4, 44100}, // beyond the list: the first rate
    };
    for (const Case& c : cases)
    {
        // One engine runs through the whole table, so this first step sets the starting layout and
        // rate explicitly and keeps the cases independent of their order.
        Apply(c.fromLayout, c.fromIndex);
        Apply(c.toLayout, c.toIndex);
        ULONG layoutId;
        ULONG rateIndex;
        EXPECT_EQ(engine->GetRate(&layoutId, &rateIndex), c.rate) << c.fromLayout << " to " << c.toLayout;
    }
}

TEST_F(AudioEngineTest, LayoutWithoutChannelsLeavesNothingToStreamInto)
{
    // Starting from a layout with channels proves that the ring is taken away, not merely never
    // built.
    Apply(0);
    EXPECT_EQ(Apply(5), S_OK);
    EXPECT_EQ(engine->RingCapacity(), 0u);

    BYTE own[64];
    // Points at real memory beforehand, so the null afterwards must have come from the engine.
    BYTE* buffer = own;
    engine->AcquireCycleBuffer(1, 44, 0, &buffer, /*forceCopy*/ false, 0, 0);
    EXPECT_EQ(buffer, nullptr);
    LONG position = 10;
    const BYTE* sources[] = {own};
    EXPECT_EQ(engine->MixClientFrames(5, &position, sources, 8, kSampleInt32LE, 2, 0), S_OK);
    EXPECT_EQ(position, 10);
    // The count goes in as the room for four meters and comes back as the number written, here
    // none.
    ULONG meters[4];
    ULONG count = 4;
    EXPECT_TRUE(engine->ReadOutputMeters(meters, &count));
    EXPECT_EQ(count, 0u);
    // With a capacity of 0 there is nothing to wrap at or divide by, so the plain sum 10 + 5 comes
    // back.
    EXPECT_EQ(engine->WrapPosition(10, 5), 15u);
}

TEST_F(AudioEngineTest, RefusedOrFailedLayoutChangesNothing)
{
    Apply(0, 1);
    owner.streaming = true;
    EXPECT_EQ(engine->SetLayout(DeviceLayout(2), kKeepCurrentRate), E_FAIL);
    owner.streaming = false;

    // Counts taken before the failure catch both mistakes: a leaked half-built layout would raise
    // them, an old ring freed too early would lower them.
    const LONG64 objects = KernelPoolOutstanding(DriverPoolTag);
    const LONG64 lanes = KernelPoolOutstanding(kEngineOutputRingTag);
    KernelPoolFailNext(1);
    EXPECT_EQ(engine->SetLayout(DeviceLayout(4), kKeepCurrentRate), AudioEngine::kNoRingStorage);
    KernelPoolFailNext(0);
    // The logs were last emptied in Apply, so this covers the refused attempt and the failed one
    // together.
    EXPECT_EQ(client.log.Take(), Calls{});
    EXPECT_EQ(owner.log.Take(), Calls{});
    StreamLayout layout;
    engine->GetLayout(&layout);
    EXPECT_EQ(layout.LayoutId, 0u);
    EXPECT_EQ(engine->RingCapacity(), 3u * 512 + 96 * 3);
    EXPECT_EQ(KernelPoolOutstanding(DriverPoolTag), objects);
    EXPECT_EQ(KernelPoolOutstanding(kEngineOutputRingTag), lanes);
}

TEST_F(AudioEngineTest, RateChangesOnlyForTheLayoutInForceAndAnotherValidIndex)
{
    Apply(0, 1);
    ULONG layoutId = 0;
    EXPECT_EQ(engine->SetRate(&layoutId, 1), 48000u) << "the current index";
    // The layout id is passed both ways: a caller with an outdated id gets the one in force
    // written back, along with the unchanged rate.
    layoutId = 3;
    EXPECT_EQ(engine->SetRate(&layoutId, 2), 48000u) << "another layout";
    EXPECT_EQ(layoutId, 0u);
    EXPECT_EQ(engine->SetRate(&layoutId, 4), 48000u) << "beyond the list";
    EXPECT_EQ(owner.log.Take(), Calls{});
    EXPECT_EQ(client.log.Take(), Calls{});

    // With streaming wanted (the owner streams), the change stops and restarts it around the
    // owner's work.
    client.streaming = false;
    engine->SetEnabled(true);
    owner.streaming = true;
    // Drops the entries that enabling caused, leaving the stop, change, restart sequence on its
    // own.
    owner.log.Take();
    EXPECT_EQ(engine->SetRate(&layoutId, 2), 88200u);
    EXPECT_EQ(owner.log.Take(), (Calls{"SetStreaming 0", "SetSampleRate 0 2", "SetStreaming 1"}));
    EXPECT_EQ(client.log.Take(), (Calls{"RateChanged 0 88200"}));

    owner.sampleRateResult = STATUS_UNSUCCESSFUL;
    EXPECT_EQ(engine->SetRate(&layoutId, 0), 88200u) << "the device refused";
    EXPECT_EQ(client.log.Take(), Calls{});

    // With nothing streaming, the owner makes its change before the engine takes the rate, once:
    // a rate the device refuses leaves the engine's.
    engine->SetEnabled(false);
    owner.streaming = false;
    owner.log.Take();
    EXPECT_EQ(engine->SetRate(&layoutId, 1), 88200u) << "the device refused";
    EXPECT_EQ(owner.log.Take(), (Calls{"SetSampleRate 0 1"}));
    owner.sampleRateResult = S_OK;
    EXPECT_EQ(engine->SetRate(&layoutId, 1), 48000u);
    EXPECT_EQ(owner.log.Take(), (Calls{"SetSampleRate 0 1"}));
    EXPECT_EQ(client.log.Take(), (Calls{"RateChanged 0 48000"}));
}

TEST_F(AudioEngineTest, RunStateAsksTheOwnerForTheStreams)
{
    EXPECT_EQ(engine->SetEnabled(true), S_OK);
    EXPECT_TRUE(engine->IsEnabled());
    EXPECT_EQ(engine->RequestState(0), S_OK) << "the control side wants streaming";
    // Two calls, one entry: while the engine is enabled, a request for state 0 does not reach the
    // owner as a stop.
    EXPECT_EQ(owner.log.Take(), (Calls{"SetStreaming 1"}));

    engine->SetEnabled(false); // clients still stream: the streams stay
    EXPECT_EQ(owner.log.Take(), Calls{});
    EXPECT_EQ(engine->RequestState(2), S_OK);
    EXPECT_EQ(engine->RequestState(0), S_OK);
    EXPECT_EQ(engine->RequestState(3), E_FAIL);
    // State 3 was refused without a call to the owner.
    EXPECT_EQ(owner.log.Take(), (Calls{"SetStreaming 2", "SetStreaming 0"}));

    // Without a streaming client, disabling does stop the streams, and disabling a second time
    // adds no further call.
    client.streaming = false;
    engine->SetEnabled(true);
    engine->SetEnabled(false);
    engine->SetEnabled(false);
    EXPECT_EQ(owner.log.Take(), (Calls{"SetStreaming 1", "SetStreaming 0"}));
}

TEST_F(AudioEngineTest, MatrixWritesAreCheckedAndReadBack)
{
    Apply(0);
    const Gain gains[] = {kUnityGain / 2, kUnityGain / 4};
    EXPECT_EQ(engine->SetMatrixRow(3, 0, 2, gains), S_OK);
    // This row was silent under layout 0, so the values read back can only stem from the write.
    EXPECT_EQ(Row(3), (std::vector<Gain>{kUnityGain / 2, kUnityGain / 4}));
    EXPECT_EQ(engine->SetMatrixRow(4, 0, 1, gains), E_INVALIDARG);
    EXPECT_EQ(engine->SetMatrixRow(0, 1, 2, gains), E_INVALIDARG);
}
}
