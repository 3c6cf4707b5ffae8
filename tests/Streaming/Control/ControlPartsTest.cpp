// The USB control layer's small parts: capture blocks of several streams put together per
// cycle, and the byte-rate credit of a MIDI output port.
#include "Streaming/Control/CaptureAssembler.h"
#include "Streaming/Control/MidiPortCredit.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The tests compare only the addresses of these rows, so their contents don't matter.
const UCHAR kBlocks[3][4] = {};

TEST(CaptureAssembler, HandsOverACycleOnceEveryGroupArrived)
{
    CaptureAssembler assembler;
    ASSERT_EQ(assembler.Configure(2, 3), S_OK);
    const BYTE* table[CaptureAssembler::kMaxEntries] = {};
    ULONG flags = 0;
    // Cycle 10: group 1 first, then group 0; cycle 11 interleaved with it.
    EXPECT_FALSE(assembler.Add(10, 1, kBlocks[1], 8, table, &flags));
    EXPECT_FALSE(assembler.Add(11, 0, kBlocks[2], 0, table, &flags));
    EXPECT_FALSE(assembler.Add(10, 5, kBlocks[2], 0, table, &flags)) << "a group the layout lacks is dropped";
    // Group 0 completes cycle 10 although group 1 came first. The flags 8 and 0x100 of its two
    // blocks come out combined as 0x108.
    ASSERT_TRUE(assembler.Add(10, 0, kBlocks[0], 0x100, table, &flags));
    EXPECT_EQ(table[0], kBlocks[0]);
    EXPECT_EQ(table[1], kBlocks[1]);
    EXPECT_EQ(table[2], nullptr) << "the engine's own entries stay empty";
    EXPECT_EQ(flags, 0x108u);
    // Cycle 11 kept its first block while cycle 10 was handed over, and the flags of cycle 10 must
    // not leak into it.
    ASSERT_TRUE(assembler.Add(11, 1, kBlocks[1], 0, table, &flags));
    EXPECT_EQ(table[0], kBlocks[2]);
    EXPECT_EQ(flags, 0u);
}

TEST(CaptureAssembler, AFifthCycleTakesTheOldestPlace)
{
    CaptureAssembler assembler;
    ASSERT_EQ(assembler.Configure(2, 2), S_OK);
    const BYTE* table[CaptureAssembler::kMaxEntries] = {};
    ULONG flags = 0;
    // Four cycles, 20 to 23, now wait for group 1 and fill the places.
    for (ULONG frame = 20; frame < 24; ++frame)
        EXPECT_FALSE(assembler.Add(frame, 0, kBlocks[0], 0, table, &flags));
    EXPECT_FALSE(assembler.Add(24, 0, kBlocks[0], 0, table, &flags));
    // This late block must not cost cycle 21 its place either, since the next call completes that
    // one.
    EXPECT_FALSE(assembler.Add(20, 1, kBlocks[1], 0, table, &flags)) << "cycle 20 gave way to cycle 24";
    EXPECT_TRUE(assembler.Add(21, 1, kBlocks[1], 0, table, &flags));
    EXPECT_EQ(assembler.Configure(9, 9), E_INVALIDARG);
    EXPECT_EQ(assembler.Configure(1, 1), S_OK) << "one group needs no assembly";
    EXPECT_EQ(assembler.Groups(), 0u);
}

// 1000 bytes a second is one byte a millisecond; 3125 is 3.125, paid back with the fraction.
TEST(MidiPortCredit, OwesWhatWasSentBeyondTheRate)
{
    MidiPortCredit credit = MidiPortCredit::ForRate(3125);
    EXPECT_EQ(credit.WholePerMs, 3u);
    // The remainder counts ten-millionths of a byte: 0.125 * 10000000 = 1250000.
    EXPECT_EQ(credit.RemainderPerMs, 1250000u);
    EXPECT_TRUE(credit.IsLimited());
    EXPECT_FALSE(MidiPortCredit::ForRate(0).IsLimited());

    credit.Charge(12);
    EXPECT_FALSE(credit.MustWait()) << "12 bytes owed are allowed";
    credit.Charge(1);
    EXPECT_TRUE(credit.MustWait());
    // The debt falls from 13 to 9.875, 6.75 and then 3.625, held as 3 whole bytes and a remainder
    // of 6250000.
    for (int ms = 0; ms < 3; ++ms)
        credit.PayBackMillisecond();
    EXPECT_EQ(credit.Credit, 3) << "three milliseconds pay 9.375 of the 13 bytes";
    EXPECT_EQ(credit.CreditRemainder, 6250000);
    // The first payment leaves 0.5 owed. The second exceeds that, so both the whole part and the
    // remainder stop at zero.
    credit.PayBackMillisecond();
    credit.PayBackMillisecond();
    EXPECT_EQ(credit.Credit, 0) << "never below nothing owed";
    EXPECT_EQ(credit.CreditRemainder, 0);
}
}
