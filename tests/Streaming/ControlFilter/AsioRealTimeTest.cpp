// An ASIO host streaming through tolvar-devhost on real time, with a generous buffer: the
// host's requests (OutputReady above all) race the driver's cycles, which run on the host's
// bus thread. Under ThreadSanitizer the device host reports what it finds in its exit code.
#include "Platform/Core/WinError.h"
#include "Streaming/Interface/PrivatePropertySets.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Ks/AsioTestHost.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/Ks/KsFilterClient.h"
#include "tests/support/Ks/LoopSignal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
namespace Asio = StreamingPropertySet;
using TestSupport::LoopSample;
constexpr ULONG kChannels = 2;
constexpr ULONG kFrames = 2048;

TEST(AsioRealTime, HalvesComeInTurnAndThePlayedSignalComesBack)
{
    TestSupport::DeviceHostProcess host(TestSupport::BuiltFile("tolvar-devhost"), {});
    ASSERT_EQ(host.FirstLine(), "ready");
    const std::string instance = host.Plug("1a2b 00c4 RT1 loop=on");
    ASSERT_FALSE(instance.empty());
    TestSupport::KsFilterClient filter;
    ASSERT_EQ(filter.Open(TestSupport::ControlInterfacePath(instance)), ERROR_SUCCESS);
    {
        TestSupport::AsioTestHost asio(filter, kChannels, kFrames);
        ASSERT_EQ(asio.Prepare(kFrames), ERROR_SUCCESS);
        ULONG written = 0;
        auto fill = [&](ULONG half) {
            for (ULONG f = 0; f < kFrames; ++f, ++written)
                for (ULONG channel = 0; channel < kChannels; ++channel)
                    asio.Outputs().Half(channel, half)[f] = LoopSample(written, channel);
        };
        fill(1);
        ASSERT_EQ(asio.Run(), ERROR_SUCCESS);

        std::vector<int32_t> captured;
        for (int wake = 0; wake < 10; ++wake)
        {
            // A slow host may find the next half announced as well: it takes them in turn.
            const ULONG half = wake % 2;
            ASSERT_TRUE(asio.WaitFor(half, 10000)) << wake;
            const int32_t* in = asio.Inputs().Half(0, half);
            captured.insert(captured.end(), in, in + kFrames);
            fill(half);
            if (asio.OutputReady() != ERROR_SUCCESS)
            {
                // Only lateness on a loaded machine, never the clock.
                const ULONG flags = asio.Status();
                EXPECT_EQ(flags & ~ULONG{StreamStatusPlaybackLate | StreamStatusCaptureOverrun}, 0u) << flags;
            }
        }
        EXPECT_EQ(asio.Finish(), ERROR_SUCCESS);

        // On real time a loaded machine may cost periods anywhere (most of them, when other
        // builds share the cores): what comes back must be the played signal of this channel,
        // and some of it must come back.
        size_t back = 0;
        for (int32_t sample : captured)
            if (sample != 0)
            {
                ++back;
                ASSERT_EQ(sample & 0x3FF, 0) << "a played frame of channel 0: " << sample;
            }
        EXPECT_GT(back, size_t{kFrames} / 2);
    }
    filter.Close();
    EXPECT_EQ(host.Terminate(), 0);
}
}
