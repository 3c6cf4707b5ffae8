/*
 * Tests a ring of audio frames with one buffer per lane, all sharing one read and one write index.
 * A lane may carry a tail, a mirror of its first frames behind its end, which lets a wrapped
 * stretch be read as one block. The tests configure the ring, place the indices by writing and
 * reading or directly, and compare regions, return values and raw lane memory with hand-worked
 * numbers. Equal indices mean empty, so a ring of 8 holds at most 7 frames. A recording allocator
 * shows which buffers were requested and freed.
 */
#include "Streaming/Engine/ChannelRing.h"
#include "tests/Streaming/Engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace
{
using Frames = std::vector<int32_t>;

// Bytes per frame for up to three lanes: one 32-bit sample each.
const ULONG OneChannel[] = {4, 4, 4};

class ChannelRingTest : public testing::Test
{
protected:
    // Writes consecutive values, one 32-bit sample per frame, into lane 0.
    HRESULT WriteValues(int32_t first, ULONG frames)
    {
        Frames values(frames);
        std::iota(values.begin(), values.end(), first);
        // The remaining entries are null, which the ring takes as lanes without a source.
        const BYTE* sources[ChannelRing::kMaxLanes] = {reinterpret_cast<const BYTE*>(values.data())};
        return ring.Write(sources, 0, frames);
    }

    // Lane 0 as it lies in memory: capacity + tail frames.
    Frames LaneMemory()
    {
        // Reads past the capacity on purpose, so that the mirror frames can be compared as well.
        const auto* samples = reinterpret_cast<const int32_t*>(LaneStart(ring, 0));
        return Frames(samples, samples + ring.Capacity() + ring.Tail());
    }

    // Puts both indices where a case wants them.
    void PlaceIndices(ULONG read, ULONG write) { PlaceRingIndices(ring, read, write); }

    // Must come before the ring, which keeps its address: members are destroyed in reverse order,
    // so the ring goes while its allocator still exists.
    RecordingAllocator allocator;
    ChannelRing ring{&allocator, 1};
};

TEST_F(ChannelRingTest, CapacityBelowTwoLeavesTheRingEmpty)
{
    // Gives the next call buffers to release; the pool count below would prove nothing on a ring
    // that never had any.
    ASSERT_EQ(ring.Configure(8, 2, OneChannel, 1), S_OK);
    EXPECT_EQ(ring.Configure(1, 2, OneChannel, 1), S_OK);
    EXPECT_EQ(ring.Capacity(), 0u);
    EXPECT_EQ(ring.LaneCount(), 0u);
    EXPECT_EQ(KernelPoolOutstanding(RecordingAllocator::Tag), 0);
    // Nothing fits into an empty ring, and nothing divides by its capacity.
    EXPECT_EQ(ring.FreeSpace(ChannelRing::kAtWriteIndex), 0u);
    EXPECT_EQ(WriteValues(1, 1), E_INVALIDARG);
    EXPECT_EQ(ring.CommitWrite(3, 0, /*force*/ true), E_FAIL);
    EXPECT_EQ(ring.AdvanceRead(1, /*silence*/ true, /*force*/ true), 0);
}

TEST_F(ChannelRingTest, BadArgumentsChangeNothing)
{
    ASSERT_EQ(ring.Configure(8, 2, OneChannel, 1), S_OK);
    const ULONG many[33] = {};
    EXPECT_EQ(ring.Configure(16, 33, many, 1), E_FAIL);
    EXPECT_EQ(ring.Configure(16, 1, nullptr, 1), E_FAIL);
    // A refused call keeps the old setup, unlike a failed allocation, which leaves the ring empty.
    EXPECT_EQ(ring.Capacity(), 8u);
    EXPECT_EQ(ring.LaneCount(), 2u);
}

TEST_F(ChannelRingTest, AFullRingHoldsCapacityLessOne)
{
    ASSERT_EQ(ring.Configure(8, 1, OneChannel, 1), S_OK);
    ring.Reset();
    EXPECT_EQ(WriteValues(0, 7), S_OK);
    EXPECT_EQ(ring.Fill(), 7u);
    EXPECT_EQ(ring.FreeSpace(ChannelRing::kAtWriteIndex), 0u);
    EXPECT_EQ(WriteValues(7, 1), E_INVALIDARG);

    int32_t out[3];
    BYTE* destinations[] = {reinterpret_cast<BYTE*>(out)};
    // Read returns the new read index, not a frame count; here both happen to be 3.
    EXPECT_EQ(ring.Read(destinations, 0, 3, /*unchecked*/ false, /*silenceAfterRead*/ false), 3);
    EXPECT_EQ(Frames(out, out + 3), (Frames{0, 1, 2}));
    EXPECT_EQ(WriteValues(7, 3), S_OK) << "exactly the free space fits, across the end";
    EXPECT_EQ(WriteValues(10, 1), E_INVALIDARG);
    // Skipping the fill check does not lift the upper bound: 8 frames can never be held in a ring
    // of 8.
    EXPECT_EQ(ring.Read(destinations, 0, 8, /*unchecked*/ true, /*silenceAfterRead*/ false), E_INVALIDARG)
        << "never a whole ring";
}

TEST_F(ChannelRingTest, AWrapWithinTheTailIsOneRegion)
{
    // The last argument is the longest block wanted in one piece, and the tail is one frame less:
    // 4 gives 3.
    ASSERT_EQ(ring.Configure(8, 1, OneChannel, 4), S_OK); // tail of 3 frames
    ring.Reset();
    ASSERT_EQ(WriteValues(0, 6), S_OK);
    ASSERT_EQ(ring.AdvanceRead(6, /*silence*/ false, /*force*/ false), 6);
    ASSERT_EQ(WriteValues(10, 5), S_OK); // frames 6, 7, then 0, 1, 2

    BYTE* first;
    BYTE* second;
    ULONG firstBytes;
    ULONG secondBytes;
    // Frames 6 and 7 are followed in memory by the mirror of 0, 1 and 2, so the five frames lie in
    // one block of 20 bytes and no second region is needed.
    ASSERT_EQ(ring.LaneRegions(0, 6, &first, &firstBytes, &second, &secondBytes, /*contiguousOnly*/ false,
                               /*asIfFull*/ false),
              S_OK);
    EXPECT_EQ(firstBytes, 5u * 4);
    EXPECT_EQ(second, nullptr);
    const auto* samples = reinterpret_cast<const int32_t*>(first);
    EXPECT_EQ(Frames(samples, samples + 5), (Frames{10, 11, 12, 13, 14}));

    ASSERT_EQ(
        ring.LaneRegions(0, 6, &first, &firstBytes, &second, &secondBytes, /*contiguousOnly*/ true, /*asIfFull*/ false),
        S_OK);
    EXPECT_EQ(firstBytes, 2u * 4);
    EXPECT_EQ(secondBytes, 3u * 4);
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(second), 12) << "contiguous only: the rest at the lane start";

    // Two frames more wrap past the tail: the mirror carries 3 of the 5, the rest follows it.
    ASSERT_EQ(WriteValues(15, 2), S_OK);
    // Seven frames are now filled: two up to the end, three in the mirror, and the second region
    // starts at frame 3, behind what the mirror already supplied.
    ASSERT_EQ(ring.LaneRegions(0, 6, &first, &firstBytes, &second, &secondBytes, /*contiguousOnly*/ false,
                               /*asIfFull*/ false),
              S_OK);
    EXPECT_EQ(firstBytes, 5u * 4);
    EXPECT_EQ(secondBytes, 2u * 4);
    samples = reinterpret_cast<const int32_t*>(second);
    EXPECT_EQ(Frames(samples, samples + 2), (Frames{15, 16}));

    // Lane 1 does not exist in a ring of one lane, and start frame 8 lies just past the last one,
    // 7.
    EXPECT_EQ(ring.LaneRegions(1, 0, &first, &firstBytes, &second, &secondBytes, /*contiguousOnly*/ false,
                               /*asIfFull*/ false),
              E_FAIL);
    EXPECT_EQ(ring.LaneRegions(0, 8, &first, &firstBytes, &second, &secondBytes, /*contiguousOnly*/ false,
                               /*asIfFull*/ false),
              E_FAIL);
}

TEST_F(ChannelRingTest, ReconfiguringReusesBuffersThatFitAndReallocatesOtherwise)
{
    ASSERT_EQ(ring.Configure(16, 3, OneChannel, 1), S_OK);
    EXPECT_EQ(allocator.requested, (std::vector<SIZE_T>{64, 64, 64}));

    allocator.requested.clear();
    ASSERT_EQ(ring.Configure(16, 2, OneChannel, 1), S_OK);
    // 8 frames of 4 bytes need 32 bytes and fit into the 64 already held.
    ASSERT_EQ(ring.Configure(8, 2, OneChannel, 1), S_OK);
    EXPECT_TRUE(allocator.requested.empty()) << "fewer lanes and a smaller ring keep the buffers";
    EXPECT_EQ(allocator.freed, 1) << "only the dropped lane is freed";

    // 8 frames and a tail of 2, at 8 bytes each, come to 80 bytes per lane, more than the 64 at
    // hand.
    const ULONG wider[] = {8, 8};
    ASSERT_EQ(ring.Configure(8, 2, wider, 3), S_OK);
    EXPECT_EQ(allocator.requested, (std::vector<SIZE_T>{80, 80})) << "a larger frame reallocates every lane";
    EXPECT_EQ(KernelPoolOutstanding(RecordingAllocator::Tag), 2);

    ring.Empty();
    EXPECT_EQ(KernelPoolOutstanding(RecordingAllocator::Tag), 0);
}

TEST_F(ChannelRingTest, LaneSizesRoundUpToTheGranularity)
{
    ChannelRing paged(&allocator, 4096);
    const ULONG stereo[] = {8};
    // 8072 bytes do not fit into one unit of 4096, so two are requested.
    ASSERT_EQ(paged.Configure(1000, 1, stereo, 10), S_OK); // 8 x 1009 bytes
    EXPECT_EQ(allocator.requested, (std::vector<SIZE_T>{8192}));
}

TEST_F(ChannelRingTest, AFailedAllocationLeavesTheRingEmpty)
{
    // The second of three lanes fails, which leaves one buffer to be cleaned up.
    allocator.failAt = 2;
    EXPECT_EQ(ring.Configure(8, 3, OneChannel, 1), E_OUTOFMEMORY);
    EXPECT_EQ(ring.Capacity(), 0u);
    EXPECT_EQ(ring.LaneCount(), 0u);
    EXPECT_EQ(KernelPoolOutstanding(RecordingAllocator::Tag), 0) << "the lane that was had is freed again";
}

TEST_F(ChannelRingTest, ReadAndWriteEveryLaneAcrossTheEnd)
{
    const ULONG sizes[] = {4, 8};
    ASSERT_EQ(ring.Configure(8, 2, sizes, 1), S_OK);
    ring.Reset();
    ASSERT_EQ(WriteValues(0, 5), S_OK);
    // Both indices now stand at 5, three frames short of the end, so the six frames written next
    // must wrap.
    ASSERT_EQ(ring.AdvanceRead(5, /*silence*/ false, /*force*/ false), 5);

    // Written from frame 2 of the sources; lane 1's source is absent and stays silent.
    const Frames mono = {-1, -2, 1, 2, 3, 4, 5, 6};
    const BYTE* sources[] = {reinterpret_cast<const BYTE*>(mono.data()), nullptr};
    ASSERT_EQ(ring.Write(sources, 2, 6), S_OK);
    // 5 + 6 = 11, which wraps to 3.
    EXPECT_EQ(ring.WriteIndex(), 3u);

    // Filled with 99 to show that the read leaves the frame before its destination offset alone,
    // and that the lane without a source delivers real zeros.
    Frames outMono(7, 99);
    Frames outStereo(14, 99);
    BYTE* destinations[] = {reinterpret_cast<BYTE*>(outMono.data()), reinterpret_cast<BYTE*>(outStereo.data())};
    EXPECT_EQ(ring.Read(destinations, 1, 7, /*unchecked*/ false, /*silenceAfterRead*/ false), E_INVALIDARG)
        << "more than the fill level";
    // Six frames are read, but the result is the read index after the wrap, 3.
    EXPECT_EQ(ring.Read(destinations, 1, 6, /*unchecked*/ false, /*silenceAfterRead*/ true), 3);
    EXPECT_EQ(outMono, (Frames{99, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(outStereo, (Frames{99, 99, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Frames 3 and 4 still hold values of the first write: the advance past them asked for no
    // silence, and the second write did not reach them.
    EXPECT_EQ(LaneMemory(), (Frames{0, 0, 0, 3, 4, 0, 0, 0})) << "read with silence leaves silence behind";
}

// One placement of the indices in a ring of 8 and what follows from it. Each pair gives the frames
// up to the lane's end, then those from its start.
struct RegionCase
{
    ULONG read, write;
    ULONG fill, freeAtWrite, freeFrom4;
    ULONG writable[2], readable[2], readableAsIfFull[2];
};

TEST_F(ChannelRingTest, RegionsAndFreeSpaceFollowTheIndices)
{
    // With read 5 and write 2, the fill is 2 - 5 + 8 = 5, which leaves 7 - 5 = 2 free. The filled
    // frames are 5-7 and 0-1, hence 3 and 2. A writer at frame 4 has no room, as it must stay one
    // frame behind the reader.
    const RegionCase cases[] = {
        {0, 0, 0, 7, 3, {7, 0}, {0, 0}, {7, 0}}, {3, 3, 0, 7, 6, {5, 2}, {0, 0}, {5, 2}},
        {5, 2, 5, 2, 0, {2, 0}, {3, 2}, {3, 4}}, {2, 6, 4, 3, 5, {2, 1}, {4, 0}, {6, 1}},
        {0, 7, 7, 0, 3, {0, 0}, {7, 0}, {7, 0}},
    };
    ASSERT_EQ(ring.Configure(8, 1, OneChannel, 1), S_OK);
    for (const RegionCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "read " << c.read << ", write " << c.write);
        PlaceIndices(c.read, c.write);
        EXPECT_EQ(ring.Fill(), c.fill);
        EXPECT_EQ(ring.FreeSpace(ChannelRing::kAtWriteIndex), c.freeAtWrite);
        EXPECT_EQ(ring.FreeSpace(4), c.freeFrom4);
        ULONG first;
        ULONG second;
        EXPECT_EQ(ring.WritableRegions(&first, &second), c.write);
        EXPECT_EQ(first, c.writable[0]);
        EXPECT_EQ(second, c.writable[1]);
        EXPECT_EQ(ring.ReadableRegions(&first, &second, /*contiguousOnly*/ true, /*asIfFull*/ false), c.read);
        EXPECT_EQ(first, c.readable[0]);
        EXPECT_EQ(second, c.readable[1]);
        // Treats the ring as holding its maximum of 7 frames from the read index on, whatever the
        // write index says.
        ring.ReadableRegions(&first, &second, /*contiguousOnly*/ true, /*asIfFull*/ true);
        EXPECT_EQ(first, c.readableAsIfFull[0]);
        EXPECT_EQ(second, c.readableAsIfFull[1]);
    }
}

TEST_F(ChannelRingTest, SilenceWrapsAndKeepsTheMirrorInStep)
{
    ASSERT_EQ(ring.Configure(8, 1, OneChannel, 4), S_OK); // tail of 3 frames
    ring.Reset();
    ASSERT_EQ(WriteValues(1, 7), S_OK);
    EXPECT_EQ(LaneMemory(), (Frames{1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3}));

    ring.SilenceLane(0, 6, 4); // frames 6, 7, 0, 1
    // Frames 0 and 1 have copies in the mirror, which must fall silent too; otherwise a block read
    // across the end would still play them. The copy of frame 2 stays.
    EXPECT_EQ(LaneMemory(), (Frames{0, 0, 3, 4, 5, 6, 0, 0, 0, 0, 3}));
    ring.SilenceLane(0, 2, 1);
    EXPECT_EQ(LaneMemory(), (Frames{0, 0, 0, 4, 5, 6, 0, 0, 0, 0, 0}));
    ring.SilenceLane(1, 0, 8); // no such lane
    ring.SilenceLane(0, 8, 8); // no such start
    EXPECT_EQ(LaneMemory(), (Frames{0, 0, 0, 4, 5, 6, 0, 0, 0, 0, 0}));
}

TEST_F(ChannelRingTest, LocateFindsTheLaneAndFrameOfAnAddress)
{
    const ULONG sizes[] = {4, 8};
    ASSERT_EQ(ring.Configure(8, 2, sizes, 3), S_OK);
    BYTE* at;
    BYTE* start;
    ULONG toEnd;
    ULONG before;
    // Splits the lane at frame 5: three frames of 8 bytes to the end and five before it, the tail
    // not counted.
    ASSERT_EQ(ring.LaneSplit(1, 5, &at, &toEnd, &start, &before), S_OK);
    EXPECT_EQ(toEnd, 3u * 8);
    EXPECT_EQ(before, 5u * 8);

    ULONG frame;
    ULONG lane;
    // The result is the byte offset within the frame, which cannot be mistaken for the negative
    // failure code.
    EXPECT_EQ(ring.Locate(at + 3, &frame, &lane), 3);
    EXPECT_EQ(frame, 5u);
    EXPECT_EQ(lane, 1u);
    // Byte 79 is the last of the ten frames in memory. Frame 9 is the second mirror frame, so 9 -
    // 8 = 1 is reported, and one byte further the lookup fails.
    EXPECT_EQ(ring.Locate(start + 9 * 8 + 7, &frame, &lane), 7) << "a mirror frame counts as its original";
    EXPECT_EQ(frame, 1u);
    EXPECT_EQ(ring.Locate(start + 10 * 8, &frame, &lane), E_FAIL) << "past the mirror";
}
}
