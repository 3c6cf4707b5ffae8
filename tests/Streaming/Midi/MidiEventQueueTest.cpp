/*
 * Checks MidiEventQueue alone, without ports or pipes. Short messages are pushed as complete and
 * come back whole, while SysEx is pushed in pieces that join one entry and can be read in pieces
 * of another size, even while it is still arriving. TearDown checks that no SysEx chunk outlives
 * the queue.
 */
#include "MidiTestDoubles.h"

namespace
{
using namespace MidiTest;

class MidiEventQueueTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Destroyed before the count, so that chunks of events left unread must be given back too.
        queue.reset();
        EXPECT_EQ(KernelPoolOutstanding(kSysExChunkTag), 0);
    }

    LONG Push(ULONGLONG time, Bytes bytes, bool complete)
    {
        return queue->Push(time, bytes.data(), static_cast<ULONG>(bytes.size()), complete);
    }

    // Pops one entry or piece: bytes, or an empty vector with `result` set.
    Bytes Pop(bool* isShort = nullptr, ULONGLONG* time = nullptr, ULONG capacity = 4096, LONG* result = nullptr)
    {
        // Bounds `capacity`: a larger value would let the queue write past the buffer.
        UCHAR buffer[4096];
        ULONGLONG t = 0;
        bool s = false;
        LONG r = queue->Pop(&t, buffer, capacity, &s);
        if (isShort)
            *isShort = s;
        if (time)
            *time = t;
        if (result)
            *result = r;
        return r > 0 ? Bytes(buffer, buffer + r) : Bytes();
    }

    std::unique_ptr<MidiEventQueue> queue = std::make_unique<MidiEventQueue>();
};

TEST_F(MidiEventQueueTest, FullQueueDropsTheOldestUnreadEvent)
{
    // Push answers the number of entries held, here 1 to 1023. The next push also answers 1023,
    // since one entry was dropped for it.
    for (ULONG i = 0; i < 1023; ++i)
        ASSERT_EQ(Push(i, {0x90, static_cast<UCHAR>(i & 0x7F), 0x40}, /*complete*/ true), static_cast<LONG>(i + 1));
    EXPECT_EQ(Push(1023, {0xF8}, /*complete*/ true), 1023) << "the 1024th event makes room for itself";

    ULONGLONG time;
    bool isShort;
    EXPECT_EQ(Pop(&isShort, &time), (Bytes{0x90, 0x01, 0x40})) << "event 0 is gone";
    EXPECT_TRUE(isShort);
    EXPECT_EQ(time, 1u);
    // Events 2 to 1022 are removed, which leaves only the 0xF8.
    for (ULONG i = 2; i < 1023; ++i)
        Pop();
    EXPECT_EQ(Pop(), (Bytes{0xF8}));
    EXPECT_TRUE(queue->IsEmpty());
}

TEST_F(MidiEventQueueTest, LongSysExGrowsItsChunksAndReadsBackInOrder)
{
    Bytes sysEx{0xF0};
    for (ULONG i = 0; i < 4 * kSysExChunkSize + 100; ++i)
        sysEx.push_back(static_cast<UCHAR>(i & 0x7F));
    sysEx.push_back(0xF7);
    // Arrives in the pieces a device sends, and is read in pieces of another size.
    for (size_t at = 0; at < sysEx.size(); at += 3)
    {
        Bytes piece(sysEx.begin() + at, sysEx.begin() + std::min(at + 3, sysEx.size()));
        // Stays 1 however many pieces arrive, because they all extend the same entry.
        ASSERT_EQ(Push(5, piece, /*complete*/ false), 1);
    }
    Bytes read;
    bool isShort = true;
    while (!queue->IsEmpty())
    {
        // The SysEx spans more than four chunks, so reads of 333 bytes also have to cross chunk
        // borders.
        Bytes piece = Pop(&isShort, nullptr, 333);
        ASSERT_FALSE(piece.empty());
        EXPECT_FALSE(isShort);
        read.insert(read.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(read, sysEx) << "removed once its 0xF7 was read";
}

TEST_F(MidiEventQueueTest, SysExReadWhileArrivingWaitsForMoreThenMakesWayForNewerEvents)
{
    Push(1, {0xF0, 1, 2}, /*complete*/ false);
    EXPECT_EQ(Pop(), (Bytes{0xF0, 1, 2}));
    EXPECT_FALSE(queue->IsEmpty()) << "the SysEx is not over: it waits for the rest";
    // Not empty, yet nothing to read: NeedsService tells a reader whether a Pop would bring bytes.
    EXPECT_FALSE(queue->NeedsService());

    Push(2, {3, 4}, /*complete*/ false);
    EXPECT_TRUE(queue->NeedsService());
    ULONGLONG time;
    EXPECT_EQ(Pop(nullptr, &time), (Bytes{3, 4}));
    EXPECT_EQ(time, 2u) << "bytes of a read-out SysEx carry their own arrival time";

    // A real-time byte takes the spent SysEx's place; the rest of the SysEx follows it.
    Push(3, {0xF8}, /*complete*/ true);
    Push(4, {5, 0xF7}, /*complete*/ false);
    bool isShort;
    EXPECT_EQ(Pop(&isShort), (Bytes{0xF8}));
    EXPECT_TRUE(isShort);
    // Has no 0xF0 in front, but still counts as SysEx and not as a short message.
    EXPECT_EQ(Pop(&isShort), (Bytes{5, 0xF7}));
    EXPECT_FALSE(isShort);
    EXPECT_TRUE(queue->IsEmpty());
}

TEST_F(MidiEventQueueTest, RefusesNothingToPushAndShortMessagesThatDoNotFit)
{
    EXPECT_EQ(queue->Push(0, nullptr, 0, /*complete*/ true), E_INVALIDARG);
    LONG result;
    Pop(nullptr, nullptr, 4096, &result);
    // An empty queue answers E_FAIL; a buffer too small for the message, 2 bytes for 3 below,
    // answers E_INVALIDARG.
    EXPECT_EQ(result, E_FAIL);

    Push(0, {0x90, 0x3C, 0x40}, /*complete*/ true);
    Pop(nullptr, nullptr, 2, &result);
    EXPECT_EQ(result, E_INVALIDARG);
    EXPECT_EQ(Pop(), (Bytes{0x90, 0x3C, 0x40})) << "a refused read loses nothing";
}
}
