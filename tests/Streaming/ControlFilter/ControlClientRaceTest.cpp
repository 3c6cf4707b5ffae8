// Control filter handles of one device in this process, on several threads at once: handles
// open and close while the device control server's changes raise events on every open handle
// and ask every ASIO client about its buffer size, and an ASIO client maps and unmaps its
// buffers meanwhile. Run under ThreadSanitizer, which reports any unguarded access.
#include "tests/Streaming/AudioDevice/PedalDeviceTestSupport.h"
#include "tests/Streaming/ControlFilter/InProcessControlHandle.h"
#include "tests/support/Ks/StreamingBuffers.h"

#include <atomic>
#include <thread>
#include <vector>

namespace
{
namespace Dev = DevicePropertySet;
namespace Asio = StreamingPropertySet;

class ControlClientRace : public PedalDeviceTest
{
protected:
    void Unplug() override { StopAndRemove(); }
};

TEST_F(ControlClientRace, HandlesComeAndGoWhileChangesReachEveryHandle)
{
    PlugAndStart();
    PKSFILTERFACTORY factory = ControlFilterFactory(device);
    InProcessControlHandle server(factory), asio(factory);
    ASSERT_EQ(server.OpenStatus(), STATUS_SUCCESS);
    ASSERT_EQ(asio.OpenStatus(), STATUS_SUCCESS);
    const ULONG rate = server.GetU32(Dev::Guid, Dev::SampleRate);
    TestSupport::HalfBuffers inputs(2, 256), outputs(2, 256);
    ASSERT_TRUE(inputs.Valid() && outputs.Valid());
    ASSERT_EQ(asio.Set(Dev::Guid, Dev::BufferSize, ULONG{256}), STATUS_SUCCESS);

    constexpr int kRounds = 200;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i)
            {
                InProcessControlHandle passing(factory);
                if (passing.OpenStatus() != STATUS_SUCCESS || passing.GetU32(Dev::Guid, Dev::BufferSize) == 0xDEADBEEF)
                    ++failures;
            }
        });
    // The server: a new driver-wide size reaches every handle; a rate (the one in force, so
    // that nothing waits for the device) makes every handle check its own size, and both raise
    // the change event on every open handle.
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i)
            if (server.Set(Dev::Guid, Dev::BufferSize, ULONG{i % 2 ? 512u : 256u}) != STATUS_SUCCESS ||
                server.Set(Dev::Guid, Dev::SampleRate, rate) != STATUS_SUCCESS)
                ++failures;
    });
    // An ASIO client whose stream comes and goes with its maps.
    threads.emplace_back([&] {
        const BufferMapData in = inputs.Map(), out = outputs.Map();
        for (int i = 0; i < kRounds; ++i)
        {
            if (asio.Set(Asio::Guid, Asio::InputBufferMap, in) != STATUS_SUCCESS ||
                asio.Set(Asio::Guid, Asio::OutputBufferMap, out) != STATUS_SUCCESS)
                ++failures;
            asio.Set(Asio::Guid, Asio::InputBufferUnmap, ULONG{0});
            asio.Set(Asio::Guid, Asio::OutputBufferUnmap, ULONG{0});
        }
    });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
}
}
