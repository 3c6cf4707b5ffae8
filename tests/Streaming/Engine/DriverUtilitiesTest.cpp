/*
 * Checks three driver helpers at their limits: tick conversion against worked results, registry
 * path saving on both sides of its length limit, and sleeping at raised and normal IRQL. The path
 * cases depend on their order, because they read back one saved buffer.
 */
#include "Streaming/Common/DriverSleep.h"
#include "Streaming/Common/RegistryPath.h"
#include "Streaming/Common/TimeBase.h"

#include "Platform/Kernel/Irql.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace
{
TEST(TimeBase, TicksConvertExactly)
{
    constexpr ULONGLONG Two63 = 1ull << 63;
    // Marks a result beyond 64 bits: 2^63 ticks at 24 MHz are about 3.8e20 ns, so that row checks
    // the 100 ns value alone.
    constexpr ULONGLONG DoesNotFit = ~0ull;
    const struct
    {
        // Expected values are rounded down: 3579544 ticks at 3579545 Hz make 9999997.2 units,
        // hence 9999997.
        ULONGLONG frequency, ticks, hundredNs, nanoseconds;
    } cases[] = {
        {10000000, 123456789, 123456789, 12345678900},
        {3579545, 3579545, 10000000, 1000000000},
        {3579545, 3579544, 9999997, 999999720},
        {10000000, 1ull << 40, 1ull << 40, (1ull << 40) * 100},
        {24000000, Two63, 3843071682022823253, DoesNotFit},
        // A counter above 3.29 GHz, where splitting the ticks into 32-bit halves would
        // overflow on the way to nanoseconds.
        {3400000001, 2170650376499135, 6384265811355, 638426581135502},
        {0, 12345, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.ticks << " ticks at " << c.frequency << " Hz");
        EXPECT_EQ(TicksTo100ns(c.frequency, c.ticks), c.hundredNs);
        if (c.nanoseconds != DoesNotFit)
        {
            EXPECT_EQ(TicksToNanoseconds(c.frequency, c.ticks), c.nanoseconds);
        }
    }
}

// The result points into text, so the string must outlive it unchanged. Both lengths are in bytes,
// two per character.
UNICODE_STRING Counted(std::u16string& text)
{
    return {static_cast<USHORT>(text.size() * 2), static_cast<USHORT>(text.size() * 2), text.data()};
}

TEST(RegistryPath, SavesPathsUpTo255Bytes)
{
    std::u16string longest(127, u'k'); // 254 bytes
    UNICODE_STRING path = Counted(longest);
    EXPECT_EQ(SaveRegistryPath(&path), STATUS_SUCCESS);
    EXPECT_EQ(std::u16string(RegistryPathBuffer()), longest);

    path.Length = 255; // an odd byte count keeps the whole characters only
    EXPECT_EQ(SaveRegistryPath(&path), STATUS_SUCCESS);
    EXPECT_EQ(std::u16string(RegistryPathBuffer()), longest);

    std::u16string tooLong(128, u'k'); // 256 bytes
    path = Counted(tooLong);
    EXPECT_EQ(SaveRegistryPath(&path), RegistryPathNotSaved);
    // The saves above left a path here, so an empty buffer shows that a refusal clears the old
    // one.
    EXPECT_EQ(RegistryPathBuffer()[0], 0);
    EXPECT_EQ(SaveRegistryPath(nullptr), RegistryPathNotSaved);
}

TEST(DriverSleep, ReturnsAtOnceAboveThePassiveLevel)
{
    // Waiting at DISPATCH_LEVEL would stop the host; a minute-long sleep would time out.
    const KIRQL old = KfRaiseIrql(DISPATCH_LEVEL);
    SleepMilliseconds(60000);
    // Without this the timed sleep below would also return at once.
    KeLowerIrql(old);

    const auto start = std::chrono::steady_clock::now();
    SleepMilliseconds(2);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2));
}
}
