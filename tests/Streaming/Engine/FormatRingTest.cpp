/*
 * Exercises a ring buffer that keeps one lane of memory per channel group, and the conversion
 * routine that pairs channels between two group lists. The fixture wires the ring to a recording
 * allocator, so lane allocations can be failed and leaks counted by pool tag. Cases first set
 * channel groups, which sizes the lanes and lists the runs of active channels, then place the
 * indices, write or mix small integer signals, and compare lane memory sample by sample.
 * Conversion cases need no ring and work on plain vectors.
 */
#include "Streaming/Common/DriverMemory.h"
#include "Streaming/Engine/FormatRing.h"
#include "Streaming/Engine/GroupConversion.h"
#include "tests/Streaming/Engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Samples = std::vector<int32_t>;
using Samples16 = std::vector<int16_t>;
// Half of unity: a sample of 100 mixes in as 50.
constexpr Gain Half = Gain(0x80000000);

const BYTE* In(const Samples& s)
{
    return reinterpret_cast<const BYTE*>(s.data());
}

const BYTE* In(const Samples16& s)
{
    return reinterpret_cast<const BYTE*>(s.data());
}

class FormatRingTest : public testing::Test
{
protected:
    // Lane `lane` as 32-bit samples, capacity frames of `channels` channels.
    int32_t* Lane(ULONG lane) { return reinterpret_cast<int32_t*>(LaneStart(ring, lane)); }

    // Both `first` and `count` are in samples, not frames, so frame 6 of a three-channel lane
    // starts at 18. The result is a copy, which lets a case keep it and compare it with the lane
    // after a later call.
    Samples LaneSamples(ULONG lane, ULONG first, ULONG count)
    {
        return Samples(Lane(lane) + first, Lane(lane) + first + count);
    }

    void PlaceIndices(ULONG read, ULONG write) { PlaceRingIndices(ring, read, write); }

    // Declared before the ring, which holds its address: members are destroyed in reverse order,
    // so the allocator outlives the ring.
    RecordingAllocator allocator;
    FormatRing ring{&allocator, 1};
};

TEST_F(FormatRingTest, SetChannelGroupsMakesOneLanePerGroupAndListsTheRuns)
{
    // Mask 0x6 silences channels 1 and 2 of the second group, so its active channels 0 and 3 are
    // not adjacent and form two runs.
    const ChannelGroup groups[] = {Group(2), Group(4, 0x6, kSampleInt16LE)};
    ASSERT_EQ(ring.SetChannelGroups(16, 2, groups, 1), S_OK);
    EXPECT_EQ(ring.LaneCount(), 2u);
    EXPECT_EQ(ring.BytesPerFrame(0), 8u);
    // Inactive channels still take room in a frame: four 16-bit channels make 8 bytes, though only
    // two are active.
    EXPECT_EQ(ring.BytesPerFrame(1), 8u);
    EXPECT_EQ(ring.GroupChannelCount(1), 4u);
    EXPECT_EQ(ring.GroupChannelCount(2), 0u);
    EXPECT_EQ(ring.ChannelOffsetOfGroup(1), 2u);
    EXPECT_EQ(ring.ActiveChannelTotal(), 4u);

    ASSERT_EQ(ring.RunCount(), 3u);
    const ChannelRun* runs = ring.RunTable();
    const ChannelRun expected[] = {
        {{kSampleInt32LE, 2, 0, 2}, 0}, {{kSampleInt16LE, 4, 0, 1}, 1}, {{kSampleInt16LE, 4, 3, 1}, 1}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(runs[i].Format, expected[i].Format) << i;
        EXPECT_EQ(runs[i].ChannelsPerFrame, expected[i].ChannelsPerFrame) << i;
        EXPECT_EQ(runs[i].FirstChannel, expected[i].FirstChannel) << i;
        EXPECT_EQ(runs[i].ChannelCount, expected[i].ChannelCount) << i;
        EXPECT_EQ(runs[i].GroupIndex, expected[i].GroupIndex) << i;
    }

    // A refused count leaves the groups and lanes in place but drops the run table, so callers
    // must not read runs after this failure.
    const ChannelGroup many[33] = {};
    EXPECT_EQ(ring.SetChannelGroups(16, 33, many, 1), E_INVALIDARG);
    EXPECT_EQ(ring.Groups().Count, 2u) << "the groups stay as they were";
    EXPECT_EQ(ring.RunCount(), 0u);
    EXPECT_EQ(ring.RunTable(), nullptr);
}

TEST_F(FormatRingTest, AllocationFailuresLeaveTheRingEmptyAndSaySo)
{
    const ChannelGroup groups[] = {Group(2), Group(1)};
    // Counts Allocate calls since the fixture was made: the first group gets its lane and the
    // second does not. The ring must then give up the first lane too and report no capacity and no
    // groups.
    allocator.failAt = 2;
    EXPECT_EQ(ring.SetChannelGroups(16, 2, groups, 1), E_OUTOFMEMORY) << "a lane that cannot be had is a failure";
    EXPECT_EQ(ring.Capacity(), 0u);
    EXPECT_EQ(ring.Groups().Count, 0u);

    allocator.failAt = 0;
    ASSERT_EQ(ring.SetChannelGroups(16, 2, groups, 1), S_OK);
    KernelPoolFailNext(1); // the lanes fit already: the run table is the one allocation
    EXPECT_EQ(ring.SetChannelGroups(16, 2, groups, 1), E_OUTOFMEMORY);
    EXPECT_EQ(ring.Capacity(), 0u);
    EXPECT_EQ(ring.Groups().Count, 0u);
    // Lanes carry the allocator's tag and the run table the driver's. Both must be back at zero,
    // so losing the run table also frees lanes that already fitted.
    EXPECT_EQ(KernelPoolOutstanding(RecordingAllocator::Tag), 0);
    EXPECT_EQ(KernelPoolOutstanding(DriverPoolTag), 0);

    ASSERT_EQ(ring.SetChannelGroups(16, 2, groups, 1), S_OK);
    ring.Release();
    EXPECT_EQ(KernelPoolOutstanding(RecordingAllocator::Tag), 0);
    EXPECT_EQ(KernelPoolOutstanding(DriverPoolTag), 0);
}

TEST_F(FormatRingTest, WriteGroupsCopiesMatchingListsAndMixesRunByRun)
{
    const ChannelGroup stereo[] = {Group(2)};
    ASSERT_EQ(ring.SetChannelGroups(16, 1, stereo, 1), S_OK);
    ring.Reset();
    const Samples source = {0, 0, 1, -1, 2, -2, INT32_MAX, INT32_MIN};
    const BYTE* buffers[] = {In(source)};
    const ChannelGroupList list{1, stereo};

    // The last argument is the first source frame: frame 0, the pair of zeros, is skipped and the
    // three after it land at the start of the lane.
    ASSERT_EQ(ring.WriteGroups(3, /*mix*/ false, 0, list, buffers, 0, 2, 1), S_OK);
    EXPECT_EQ(ring.WriteIndex(), 3u);
    EXPECT_EQ(LaneSamples(0, 0, 6), (Samples{1, -1, 2, -2, INT32_MAX, INT32_MIN}));

    // Moves the write index back to 0, so the mix adds to the very frames just written. 1 becomes
    // 2, while INT32_MAX and INT32_MIN stay at their limits instead of wrapping.
    ASSERT_GE(ring.CommitWrite(0, 0, /*force*/ true), 0);
    ASSERT_EQ(ring.WriteGroups(3, /*mix*/ true, 0, list, buffers, 0, 2, 1), S_OK);
    EXPECT_EQ(ring.WriteIndex(), 3u);
    EXPECT_EQ(LaneSamples(0, 0, 6), (Samples{2, -2, 4, -4, INT32_MAX, INT32_MIN}));
}

TEST_F(FormatRingTest, WriteGroupsPairsActiveChannelsAndSkipsAbsentBuffers)
{
    const ChannelGroup ringGroups[] = {Group(4, 0x2)};
    ASSERT_EQ(ring.SetChannelGroups(8, 1, ringGroups, 1), S_OK);
    ring.Reset();
    // A non-zero filler shows which channels a write leaves alone.
    std::fill(Lane(0), Lane(0) + 8 * 4, 7);

    const ChannelGroup stereo[] = {Group(2, 0, kSampleInt16LE)};
    const Samples16 source = {1, 2, 3, 4};
    const BYTE* buffers[] = {In(source)};
    ASSERT_EQ(ring.WriteGroups(2, /*mix*/ false, 0, {1, stereo}, buffers, 0, 2, 0), S_OK);
    // Active ring channels are 0, 2 and 3, and the two source channels take the first two of them.
    // Channel 1 is inactive and channel 3 has no source, so both keep 7. A 16-bit 1 becomes 1 <<
    // 16 in a 32-bit lane.
    EXPECT_EQ(LaneSamples(0, 0, 8), (Samples{1 << 16, 7, 2 << 16, 7, 3 << 16, 7, 4 << 16, 7}));

    // Two mono sources, the first absent: its ring channel keeps what it had.
    const ChannelGroup monos[] = {Group(1), Group(1)};
    const Samples right = {9, 9};
    const BYTE* partly[] = {nullptr, In(right)};
    ASSERT_EQ(ring.WriteGroups(2, /*mix*/ false, 0, {2, monos}, partly, 0, 2, 0), S_OK);
    EXPECT_EQ(LaneSamples(0, 8, 8), (Samples{7, 7, 9, 7, 7, 7, 9, 7}));
    // The write index moves by the full two frames even though one source was absent.
    EXPECT_EQ(ring.WriteIndex(), 4u);
}

TEST_F(FormatRingTest, WriteRangeWrapsToTheLaneStart)
{
    const ChannelGroup mono[] = {Group(1)};
    ASSERT_EQ(ring.SetChannelGroups(16, 1, mono, 1), S_OK);
    PlaceIndices(5, 10); // 6 frames to the lane end
    Samples source(12);
    for (int i = 0; i < 12; ++i)
        source[i] = 100 + i;
    const ChannelRun run{{kSampleInt32LE, 1, 0, 1}, 0};
    // Takes ten frames from source frame 2: 102 to 107 fill lane frames 10 to 15, and 108 to 111
    // continue at frames 0 to 3. Frame 4, just before the read index, stays untouched.
    ASSERT_EQ(ring.WriteRange(10, /*mix*/ false, run, In(source), 2, run), S_OK);
    EXPECT_EQ(LaneSamples(0, 10, 6), (Samples{102, 103, 104, 105, 106, 107}));
    EXPECT_EQ(LaneSamples(0, 0, 5), (Samples{108, 109, 110, 111, 0}));
    EXPECT_EQ(ring.WriteIndex(), 10u) << "the write index does not move";

    // Each run below breaks one rule: two source channels against one in the ring, a first channel
    // outside a mono frame, and a group for which the ring has no lane.
    const ChannelRun stereoRun{{kSampleInt32LE, 2, 0, 2}, 0};
    const ChannelRun outside{{kSampleInt32LE, 1, 1, 1}, 0};
    const ChannelRun noLane{{kSampleInt32LE, 1, 0, 1}, 1};
    EXPECT_EQ(ring.WriteRange(1, /*mix*/ false, run, nullptr, 0, run), E_INVALIDARG);
    EXPECT_EQ(ring.WriteRange(1, /*mix*/ false, stereoRun, In(source), 0, run), E_INVALIDARG);
    EXPECT_EQ(ring.WriteRange(1, /*mix*/ false, outside, In(source), 0, outside), E_INVALIDARG);
    EXPECT_EQ(ring.WriteRange(1, /*mix*/ false, run, In(source), 0, noLane), E_INVALIDARG);
    EXPECT_EQ(ring.WriteRange(16, /*mix*/ false, run, In(source), 0, run), E_INVALIDARG);
}

TEST_F(FormatRingTest, MixGroupsAddsActiveSourcesThroughTheMatrixAcrossTheEnd)
{
    // Ring channels 0 and 2 are active: matrix column 0 is ring channel 0, column 1 ring
    // channel 2. Sources: two mono buffers.
    const ChannelGroup ringGroups[] = {Group(3, 0x2)};
    ASSERT_EQ(ring.SetChannelGroups(8, 1, ringGroups, 2), S_OK); // tail of 1 frame
    // Four frames from index 6 land in frames 6, 7, 0 and 1, so the write index ends at 2.
    PlaceIndices(3, 6);
    // Nine frames, not eight: the tail frame behind the lane end is filled as well.
    std::fill(Lane(0), Lane(0) + 9 * 3, 5);

    const ChannelGroup monos[] = {Group(1), Group(1)};
    const Samples left = {100, 200, 300, 400};
    const Samples right = {1000, 2000, 3000, 4000};
    const BYTE* buffers[] = {In(left), In(right)};
    RoutingMatrix matrix;
    // Rows are sources and columns are active ring channels: left goes at half gain to channel 0
    // and at unity to channel 2, right only to channel 2.
    SetCells(matrix, 2, 2, {Half, kUnityGain, 0, kUnityGain});
    ASSERT_EQ(ring.MixGroups(4, 0, {2, monos}, buffers, 0, 2, matrix.GainRows(0)), S_OK);
    EXPECT_EQ(ring.WriteIndex(), 2u);

    // For the first source frame, channel 0 gains 100 / 2 = 50 and channel 2 gains 100 + 1000 =
    // 1100, each on top of the 5 already there. Inactive channel 1 keeps its 5.
    const Samples frame6 = {5 + 50, 5, 5 + 1100};
    const Samples frame1 = {5 + 200, 5, 5 + 4400};
    EXPECT_EQ(LaneSamples(0, 6 * 3, 3), frame6);
    EXPECT_EQ(LaneSamples(0, 1 * 3, 3), frame1);
    EXPECT_EQ(LaneSamples(0, 8 * 3, 3), LaneSamples(0, 0, 3)) << "the mirror follows frame 0";

    const ChannelRange range{kSampleInt32LE, 1, 0, 1};
    const Samples before = LaneSamples(0, 0, 27);
    // A missing source is no error for a mix: S_FALSE says nothing was added, and all 27 samples,
    // tail included, stay as they were.
    EXPECT_EQ(ring.MixRange(2, 0, range, nullptr, 0, matrix.GainRows(0)), S_FALSE);
    EXPECT_EQ(LaneSamples(0, 0, 27), before);
}

TEST(ConvertGroupChannels, PairsRunsOrSpansAndAdvancesGains)
{
    const ChannelGroup interleaved[] = {Group(4, 0x2)};
    const ChannelGroup monos[] = {Group(1, 0, kSampleInt16LE), Group(1, 0, kSampleInt16LE),
                                  Group(1, 0, kSampleInt16LE)};
    const Samples source = {0, 0, 0, 0, 1 << 16, 2 << 16, 3 << 16, 4 << 16};
    const BYTE* sources[] = {In(source)};
    Samples16 a(2, -1), b(2, -1), c(2, -1);
    BYTE* destinations[] = {reinterpret_cast<BYTE*>(a.data()), reinterpret_cast<BYTE*>(b.data()),
                            reinterpret_cast<BYTE*>(c.data())};
    // One gain per channel pair, in pairing order. Active source channels 0, 2 and 3 hold 1, 3 and
    // 4 in 16-bit terms, so the results are 1, 1.5 stored as 1, and 8.
    const Gain gains[] = {kUnityGain, Half, kUnityGain * 2};

    // Runs only: the silent channel 1 is passed over.
    ASSERT_EQ(ConvertGroupChannels(1, 3, /*mix*/ false, /*runsOnly*/ true, {1, interleaved}, sources, 0, 1, {3, monos},
                                   destinations, 0, 1, gains),
              S_OK);
    // The -1 in front shows that only destination frame 1 was written.
    EXPECT_EQ(a, (Samples16{-1, 1}));
    EXPECT_EQ(b, (Samples16{-1, 1}));
    EXPECT_EQ(c, (Samples16{-1, 8}));

    // Spans: every channel in order, from channel 1.
    ASSERT_EQ(ConvertGroupChannels(1, 3, /*mix*/ false, /*runsOnly*/ false, {1, interleaved}, sources, 1, 1, {3, monos},
                                   destinations, 0, 0, nullptr),
              S_OK);
    // Starting at channel 1 without skipping gives 2, 3 and 4, unscaled as no gains are passed.
    // They go to frame 0, so frame 1 still holds the earlier results.
    EXPECT_EQ(a, (Samples16{2, 1}));
    EXPECT_EQ(b, (Samples16{3, 1}));
    EXPECT_EQ(c, (Samples16{4, 8}));
}

TEST(ConvertGroupChannels, MatchingListsCopyWholeGroups)
{
    const ChannelGroup groups[] = {Group(2), Group(1)};
    const ChannelGroupList list{2, groups};
    const Samples first = {1, 2, 3, 4, 5, 6};
    const Samples second = {7, 8, 9};
    const BYTE* sources[] = {In(first), In(second)};
    Samples out(6, 0);
    // The second group has no destination: its samples are dropped and the call still succeeds.
    BYTE* destinations[] = {reinterpret_cast<BYTE*>(out.data()), nullptr};
    ASSERT_EQ(ConvertGroupChannels(2, 3, /*mix*/ false, /*runsOnly*/ true, list, sources, 0, 1, list, destinations, 0,
                                   0, nullptr),
              S_OK);
    EXPECT_EQ(out, (Samples{3, 4, 5, 6, 0, 0}));
    // Zero frames succeed without touching the destination, even when mixing.
    EXPECT_EQ(ConvertGroupChannels(0, 3, /*mix*/ true, /*runsOnly*/ true, list, sources, 0, 0, list, destinations, 0, 0,
                                   nullptr),
              S_OK);
    EXPECT_EQ(out, (Samples{3, 4, 5, 6, 0, 0}));
}
}
