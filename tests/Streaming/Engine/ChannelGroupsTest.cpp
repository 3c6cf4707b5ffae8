/*
 * Checks the arithmetic that finds active channels in groups and in lists of groups, where a set
 * bit in a group's mask turns that channel off. Small helpers step through the iterating functions
 * and collect what they return, so a whole walk is compared at once. Those functions take a
 * position, move it to the next match and report a length; the caller must add the length before
 * asking again, or the same run is found once more.
 */
#include "Streaming/Engine/ChannelGroups.h"
#include "tests/Streaming/Engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
using Runs = std::vector<std::pair<ULONG, ULONG>>;

Runs RunsOf(const ChannelGroup& group)
{
    Runs runs;
    ULONG start;
    ULONG length;
    // Resuming at start + length steps past the run just found; the walk ends when no active
    // channel is left.
    for (ULONG from = 0; NextActiveRun(group, from, &start, &length); from = start + length)
        runs.emplace_back(start, length);
    return runs;
}

TEST(ChannelGroups, FindChannelGroupNumbersChannelsAcrossTheList)
{
    // Numbered through, the groups hold channels 0-1, 2-3 and 4-7, so channel 3 is the second
    // channel of group 1. Channels from 8 on give the group count, 3, and offset 0.
    const ChannelGroup groups[] = {Group(2), Group(2), Group(4)};
    const ChannelGroupList list{3, groups};
    const struct
    {
        ULONG channel, group, offset;
    } cases[] = {{0, 0, 0}, {3, 1, 1}, {4, 2, 0}, {7, 2, 3}, {8, 3, 0}, {1000, 3, 0}};
    for (const auto& c : cases)
    {
        // Preset to a value no case expects, so an offset left unwritten shows.
        ULONG offset = 99;
        EXPECT_EQ(FindChannelGroup(list, c.channel, &offset), c.group) << c.channel;
        EXPECT_EQ(offset, c.offset) << c.channel;
    }
    EXPECT_EQ(ChannelTotal(list), 8u);
}

TEST(ChannelGroups, RunsFollowTheInactiveMask)
{
    // 0x0C has bits 2 and 3 set, which leaves channels 0-1 and 4-7 as two runs.
    const ChannelGroup eight = Group(8, 0x0C);
    EXPECT_EQ(RunsOf(eight), (Runs{{0, 2}, {4, 4}}));
    EXPECT_EQ(CountActiveRuns(eight), 2u);
    EXPECT_EQ(NextActiveChannel(eight, 2), 4u);
    EXPECT_EQ(ActiveRunLength(eight, 2), 0u);
    EXPECT_EQ(ActiveRunLength(eight, 5), 3u);
    // A start beyond the group gives the channel count, which serves as "none left".
    EXPECT_EQ(NextActiveChannel(eight, 40), 8u);

    // As many channels as the mask has bits: a start of 32 is the edge to watch, since shifting a
    // 32-bit value by 32 is undefined in C++.
    const ChannelGroup wide = Group(32);
    EXPECT_EQ(RunsOf(wide), (Runs{{0, 32}}));
    EXPECT_EQ(NextActiveChannel(wide, 31), 31u);
    EXPECT_EQ(NextActiveChannel(wide, 32), 32u);

    const ChannelGroup lastOff = Group(32, 0x80000001);
    EXPECT_EQ(RunsOf(lastOff), (Runs{{1, 30}}));
    EXPECT_FALSE(IsChannelActive(lastOff, 31));
    EXPECT_EQ(RunsOf(Group(3, 0x7)), Runs{});
}

TEST(ChannelGroups, ListQueries)
{
    const ChannelGroup groups[] = {Group(2, 0x3), Group(4, 0x5), Group(1)};
    const ChannelGroupList list{3, groups};
    EXPECT_EQ(ActiveChannelTotal(list), 3u);
    EXPECT_EQ(InactiveChannelTotal(list), 4u);
    // Channel 3 of the second group and channel 0 of the third are neighbours and both active, yet
    // count as two runs: a run ends with its group.
    EXPECT_EQ(CountAllActiveRuns(list), 3u);
    EXPECT_FALSE(IsListChannelActive(list, 2));
    EXPECT_TRUE(IsListChannelActive(list, 3));
    EXPECT_FALSE(IsListChannelActive(list, 7));

    ULONG group;
    ULONG channel;
    ASSERT_EQ(FirstActiveChannel(list, &group, &channel), S_OK);
    EXPECT_EQ(group, 1u);
    EXPECT_EQ(channel, 1u);
    const ChannelGroupList silent{1, groups};
    EXPECT_EQ(FirstActiveChannel(silent, &group, &channel), E_FAIL);

    // Walking the list: (1, 1) one channel, (1, 3) one, (2, 0) one, then nothing.
    Runs seen;
    ULONG length;
    group = 0;
    ULONG position = 0;
    while (NextRunInList(list, &group, &position, &length))
    {
        seen.emplace_back(group * 100 + position, length);
        position += length;
    }
    EXPECT_EQ(seen, (Runs{{101, 1}, {103, 1}, {200, 1}}));

    // Two empty lists are equal whatever their pointers hold.
    EXPECT_TRUE(SameChannelGroupList({0, nullptr}, {0, groups}));
    EXPECT_FALSE(SameChannelGroupList(list, {2, groups}));
    // Differs from the first list in the sample format of its last group alone.
    const ChannelGroup other[] = {Group(2, 0x3), Group(4, 0x5), Group(1, 0, kSampleInt16LE)};
    EXPECT_FALSE(SameChannelGroupList(list, {3, other}));
}

struct Pairing
{
    ULONG sourceGroup, sourcePosition, destinationGroup, destinationPosition, length;
    bool operator==(const Pairing&) const = default;
};

// Both positions advance by the shared length; moving on to the next group is left to the function
// called.
std::vector<Pairing> Pair(const ChannelGroupList& source, const ChannelGroupList& destination, bool runsOnly)
{
    std::vector<Pairing> pairs;
    ULONG sg = 0, sp = 0, dg = 0, dp = 0, length;
    while (runsOnly ? NextCommonRun(source, destination, &sg, &sp, &dg, &dp, &length)
                    : NextCommonSpan(source, destination, &sg, &sp, &dg, &dp, &length))
    {
        pairs.push_back({sg, sp, dg, dp, length});
        sp += length;
        dp += length;
    }
    return pairs;
}

TEST(ChannelGroups, CommonRunsPairActiveChannelsInOrder)
{
    // The ring's channel 1 is off, so the stereo pair is split: source channel 1 lands on ring
    // channel 2.
    const ChannelGroup stereo[] = {Group(2)};
    const ChannelGroup ring[] = {Group(4, 0x2)};
    EXPECT_EQ(Pair({1, stereo}, {1, ring}, /*runsOnly*/ true),
              (std::vector<Pairing>{{0, 0, 0, 0, 1}, {0, 1, 0, 2, 1}}));

    // Three single channels, the middle one silent, onto 2 + 2 channels.
    const ChannelGroup singles[] = {Group(1), Group(1, 0x1), Group(1)};
    const ChannelGroup pairs[] = {Group(2), Group(2)};
    EXPECT_EQ(Pair({3, singles}, {2, pairs}, /*runsOnly*/ true),
              (std::vector<Pairing>{{0, 0, 0, 0, 1}, {2, 0, 0, 1, 1}}));
    // Spans count silent channels too, so the silent single takes up destination channel 1 and the
    // third moves on to the second pair; with runs it closed the gap.
    EXPECT_EQ(Pair({3, singles}, {2, pairs}, /*runsOnly*/ false),
              (std::vector<Pairing>{{0, 0, 0, 0, 1}, {1, 0, 0, 1, 1}, {2, 0, 1, 0, 1}}));
}
}
