// Layout changes while the USB cycles run, with a capture stream and a playback client whose
// owners reconfigure them on every change and a control side reading meters and writing the
// matrix: nothing may crash, leak or race, and streaming goes on in the last layout.
#include "Streaming/Common/DriverMemory.h"
#include "tests/Streaming/Engine/EngineDoubles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
using namespace EngineTest;

constexpr ULONG Period = 480;

TEST(EngineLayoutChange, LayoutsChangeUnderRunningCyclesAndStreamingGoesOn)
{
    // The owner never reports streaming, so that layout changes reach the running cycles.
    FakeOwner owner;
    auto engine = std::make_unique<AudioEngine>(&owner);
    ASSERT_EQ(engine->SetLayout(DeviceLayout(0), 1), S_OK);
    StreamHub* hub = new StreamHub(engine.get());

    std::atomic<ULONG> buffersFull{0};
    std::vector<int32_t> captureBuffer(Period * 2);
    BYTE* captureTable[] = {reinterpret_cast<BYTE*>(captureBuffer.data())};
    WaveOwner captureOwner;
    captureOwner.onBufferFull = [&](WaveStream* stream) {
        ++buffersFull;
        stream->SetBuffer(captureTable, 0);
    };
    captureOwner.onLayoutChanged = [&](WaveStream* stream) {
        hub->SetStreamRunning(stream, /*run*/ false);
        StreamLayout layout;
        hub->GetLayout(&layout);
        if (SUCCEEDED(stream->Configure(layout, Period, 4, 2, 0)) && SUCCEEDED(stream->SetBuffer(captureTable, 0)))
            hub->SetStreamRunning(stream, /*run*/ true);
    };

    std::atomic<ULONG> pulls{0};
    const std::vector<int32_t> playBuffer(Period * 2, 0x1000);
    BYTE* playTable[] = {reinterpret_cast<BYTE*>(const_cast<int32_t*>(playBuffer.data()))};
    BufferOwner playOwner;
    playOwner.onBufferDone = [&](BufferClient* client) {
        ++pulls;
        client->SetBuffers(playTable, 0);
        hub->SubmitBufferClient(client);
    };
    playOwner.onLayoutChanged = [&](BufferClient* client) {
        hub->StopBufferClient(client);
        StreamLayout layout;
        hub->GetLayout(&layout);
        if (SUCCEEDED(client->Configure(layout, Period, 4, 2, 0)) && SUCCEEDED(client->SetBuffers(playTable, 0)))
            hub->SubmitBufferClient(client);
    };

    WaveStream* capture = hub->CreateWaveStream(&captureOwner);
    captureOwner.onLayoutChanged(capture);
    BufferClient* player = hub->CreateBufferClient(&playOwner);
    playOwner.onLayoutChanged(player);

    // The transport copies every packet, as it holds no ring address across a layout change.
    TransportDouble transport(*engine, 48000, 8, /*forceCopy*/ true);
    transport.Start();
    std::atomic<bool> cyclesDone{false};
    std::thread cycles([&] {
        for (int i = 0; i < 1500; ++i)
            transport.Step();
        cyclesDone = true;
    });
    std::thread control([&] {
        const Gain monitor[] = {kUnityGain / 2, kUnityGain / 2};
        ULONG values[8];
        while (!cyclesDone)
        {
            ULONG count = 8;
            engine->ReadInputMeters(values, &count);
            count = 8;
            engine->ReadOutputMeters(values, &count);
            engine->SetMatrixRow(2, 0, 2, monitor);
            std::this_thread::yield();
        }
    });
    const struct
    {
        ULONG layout, rateIndex;
    } changes[] = {{2, kKeepCurrentRate}, {0, 3}, {4, kKeepCurrentRate}, {0, 0}, {1, kKeepCurrentRate}, {0, 1}};
    ULONG applied = 0;
    for (; !cyclesDone; ++applied)
    {
        const auto& change = changes[applied % std::size(changes)];
        EXPECT_EQ(engine->SetLayout(DeviceLayout(change.layout), change.rateIndex), S_OK);
        std::this_thread::yield();
    }
    cycles.join();
    control.join();
    EXPECT_GT(applied, 0u);

    // Streaming goes on in the last layout: the owners were told and placed their objects again.
    ASSERT_EQ(engine->SetLayout(DeviceLayout(2), kKeepCurrentRate), S_OK);
    const ULONG fullBefore = buffersFull;
    const ULONG pullsBefore = pulls;
    for (int i = 0; i < 40; ++i)
        transport.Step();
    EXPECT_GE(buffersFull - fullBefore, 3u);
    EXPECT_GE(pulls - pullsBefore, 3u);

    transport.Stop();
    hub->DestroyBufferClient(player);
    hub->DestroyWaveStream(capture);
    delete hub;
    engine.reset();
    EXPECT_EQ(KernelPoolOutstanding(DriverPoolTag), 0);
    EXPECT_EQ(KernelPoolOutstanding(kEngineOutputRingTag), 0);
    EXPECT_EQ(KernelPoolOutstanding(kWaveStreamRingTag), 0);
}
}
