#pragma once
// Small fixtures shared by the engine's tests.
#include "Streaming/Engine/ChannelGroups.h"
#include "Streaming/Engine/ChannelRing.h"
#include "Streaming/Engine/PoolAllocator.h"
#include "Streaming/Engine/RoutingMatrix.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

// A group with its inactive count derived from the mask.
inline ChannelGroup Group(ULONG channels, ULONG inactiveMask = 0, SampleFormat format = kSampleInt32LE)
{
    return {format, channels, static_cast<ULONG>(std::popcount(inactiveMask)), inactiveMask};
}

// Sizes the matrix to rows x columns and sets its cells from row-major `cells`.
inline void SetCells(RoutingMatrix& matrix, ULONG rows, ULONG columns, const std::vector<Gain>& cells)
{
    ASSERT_TRUE(matrix.Resize(rows, columns));
    for (ULONG r = 0; r < rows; ++r)
        ASSERT_EQ(matrix.SetRow(r, &cells[static_cast<size_t>(r) * columns], 0, columns), S_OK);
}

// An allocator that hands out tagged pool blocks and records what was asked of it, so that
// ring tests can see which configurations reallocate, and make one chosen allocation fail.
class RecordingAllocator : public PoolAllocator
{
public:
    static constexpr ULONG Tag = kEngineOutputRingTag;

    PVOID Allocate(SIZE_T size, PVOID* handle) override
    {
        requested.push_back(size);
        if (failAt == requested.size())
        {
            *handle = nullptr;
            return nullptr;
        }
        return mPool.Allocate(size, handle);
    }

    void Free(PVOID address, PVOID handle) override
    {
        freed += address ? 1 : 0;
        mPool.Free(address, handle);
    }

    std::vector<SIZE_T> requested; // sizes of every Allocate call, in order
    size_t failAt = 0;             // the n-th call (from 1) fails; 0: none
    int freed = 0;

private:
    TaggedPoolAllocator mPool{Tag};
};

// Empties the ring and puts its read and write indices where a case wants them.
inline void PlaceRingIndices(ChannelRing& ring, ULONG read, ULONG write)
{
    ring.Reset();
    ASSERT_GE(ring.CommitWrite(read, 0, /*force*/ true), 0);
    ASSERT_GE(ring.AdvanceRead(read, /*silence*/ false, /*force*/ true), 0);
    ASSERT_GE(ring.CommitWrite(write, 0, /*force*/ true), 0);
}

// Where lane `lane` of the ring starts in memory.
inline BYTE* LaneStart(ChannelRing& ring, ULONG lane)
{
    BYTE* at;
    BYTE* start;
    ULONG toEnd;
    ULONG before;
    EXPECT_EQ(ring.LaneSplit(lane, 0, &at, &toEnd, &start, &before), S_OK);
    return start;
}
