// What the threads that carry audio allocate once a stream has warmed up: nothing. The device
// host runs with a counting allocator preloaded (its bus, deferred-call and request threads
// count), and this process counts on its own thread while it plays an ASIO host's streaming
// thread: waiting for a half, filling it and handing it back. The host's clock is stepped, so
// the same cycles run however loaded the machine is.
#include "Platform/Core/WinError.h"
#include "tests/support/Allocations/RealtimeAllocations.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Ks/AsioTestHost.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/Ks/KsFilterClient.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
namespace Allocations = TestSupport::RealtimeAllocations;
constexpr long long kMillisecond = 10000; // in 100 ns
constexpr ULONG kChannels = 2;

TEST(RealtimeAllocations, TheCountingAllocatorSeesMarkedThreads)
{
    // Called through a pointer the compiler cannot see through, so that no allocation is elided.
    void* (*volatile allocate)(size_t) = std::malloc;
    ASSERT_TRUE(Allocations::Counting());
    Allocations::Reset(Allocations::OwnTally());
    {
        Allocations::CountingScope scope;
        std::free(allocate(24));
    }
    std::free(allocate(48));
    EXPECT_EQ(Allocations::OwnTally().Count.load(), 1u);
    EXPECT_NE(Allocations::Describe(Allocations::OwnTally()).find(", 24 bytes\n"), std::string::npos)
        << Allocations::Describe(Allocations::OwnTally());
}

// The ASIO host streams halves of 64, 256 and 1024 frames, one after another in one host, the
// pedal looping its outputs to its inputs.
TEST(RealtimeAllocations, NothingIsAllocatedOnTheAudioThreadsOnceAStreamRuns)
{
    ASSERT_TRUE(Allocations::Counting());
    Allocations::SharedTally hostTally(TestSupport::MachineRoot());
    ASSERT_TRUE(hostTally.Valid());
    hostTally.Export();
    TestSupport::DeviceHostProcess host(TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"});
    Allocations::SharedTally::Unexport();
    ASSERT_EQ(host.FirstLine(), "ready");
    const std::string instance = host.Plug("1a2b 00c4 RA1 loop=on");
    ASSERT_FALSE(instance.empty());
    EXPECT_GT(hostTally.Get().Count.load(), 0u) << "the host's threads count: plugging allocates";
    TestSupport::KsFilterClient filter;
    ASSERT_EQ(filter.Open(TestSupport::ControlInterfacePath(instance)), ERROR_SUCCESS);

    for (ULONG frames : {64u, 256u, 1024u})
    {
        SCOPED_TRACE(frames);
        TestSupport::AsioTestHost asio(filter, kChannels, frames);
        ASSERT_EQ(asio.Prepare(frames), ERROR_SUCCESS);
        ASSERT_EQ(asio.Run(), ERROR_SUCCESS);
        // One half of the streaming thread's work: its wake-up, its buffers, OutputReady.
        const auto half = [&](int limit) {
            for (int step = 0; step < limit; ++step)
            {
                {
                    Allocations::CountingScope scope;
                    const int completed = asio.WaitHalf(0);
                    if (completed >= 0)
                    {
                        for (ULONG channel = 0; channel < kChannels; ++channel)
                            for (ULONG f = 0; f < frames; ++f)
                                asio.Outputs().Half(channel, completed)[f] =
                                    asio.Inputs().Half(channel, completed)[f] + 256;
                        return asio.OutputReady() == ERROR_SUCCESS;
                    }
                }
                if (host.Step(kMillisecond) < 0)
                    return false;
            }
            return false;
        };
        ASSERT_TRUE(half(1000)) << "the first half";
        // Warming up: the loop's signal reaches the inputs, the engine settles its places.
        for (int wake = 0; wake < 60; ++wake)
            ASSERT_TRUE(half(200)) << wake;
        Allocations::Reset(hostTally.Get());
        Allocations::Reset(Allocations::OwnTally());
        for (int wake = 0; wake < 200; ++wake)
            ASSERT_TRUE(half(200)) << wake;
        EXPECT_EQ(hostTally.Get().Count.load(), 0u) << "the device host:\n" << Allocations::Describe(hostTally.Get());
        EXPECT_EQ(Allocations::OwnTally().Count.load(), 0u) << "the ASIO host:\n"
                                                            << Allocations::Describe(Allocations::OwnTally());
        EXPECT_EQ(asio.Status(), 0u) << "nothing was late or lost";
        EXPECT_EQ(asio.Finish(), ERROR_SUCCESS);
        for (int step = 0; step < 50; ++step)
            host.Step(kMillisecond);
    }
    filter.Close();
    EXPECT_EQ(host.Terminate(), 0);
}
}
