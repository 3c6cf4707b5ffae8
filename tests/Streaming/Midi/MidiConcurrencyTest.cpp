/*
 * One thread writes 300 messages to an output port while another ticks the pipes on a virtual
 * clock, and the bytes delivered to inOwner are compared with those written. The threads share the
 * `written` flag; the recorded results are read here only after the join.
 */
#include "MidiTestDoubles.h"

#include <atomic>
#include <thread>

namespace
{
using namespace MidiTest;

// A render pin writing while the output pump runs on another thread: every byte arrives,
// in order, and every buffer that held SysEx is handed back exactly once.
TEST_F(MidiFixture, WritesWhileThePumpRunsArriveWhole)
{
    OpenPorts();
    inOwner.accept = true;
    constexpr int kWrites = 300;
    // Filled completely before the first write, because SysEx bytes stay in the writer's buffer
    // and must not move.
    std::vector<Bytes> writes;
    for (int i = 0; i < kWrites; ++i)
    {
        if (i % 10 == 9)
            writes.push_back({0xF0, static_cast<UCHAR>(i & 0x7F), 1, 2, 3, 0xF7});
        else
            writes.push_back({0x90, static_cast<UCHAR>(i & 0x7F), 0x40});
    }

    std::atomic<bool> written{false};
    std::thread pump([&] {
        ULONGLONG now = 0;
        for (int idle = 0; idle < 50;)
        {
            size_t before = pipes.sent.size();
            pipes.PumpTick(now);
            now += kMillisecond;
            // Ends after 50 ticks in a row without a packet, counted only once everything is
            // written; a sent packet restarts the count.
            idle = written.load() && pipes.sent.size() == before ? idle + 1 : 0;
            std::this_thread::yield();
        }
    });
    for (const Bytes& write : writes)
    {
        LONG result;
        // A negative result means the message was not taken, so the same one is tried again; going
        // on would leave a gap.
        while ((result = hub->WriteOutPort(out, 0, write.data(), static_cast<ULONG>(write.size()))) < 0)
            std::this_thread::yield();
        std::this_thread::yield();
    }
    written = true;
    pump.join();

    Bytes sent, received;
    for (const Bytes& write : writes)
        sent.insert(sent.end(), write.begin(), write.end());
    for (const ReceivedEvent& event : inOwner.delivered)
        received.insert(received.end(), event.bytes.begin(), event.bytes.end());
    EXPECT_EQ(received, sent);
    EXPECT_EQ(outOwner.done.size(), static_cast<size_t>(kWrites / 10));
}
}
