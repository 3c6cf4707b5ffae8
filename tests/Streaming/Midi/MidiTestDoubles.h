#pragma once
// The device and its MIDI pipes as the MIDI engine sees them, for tests: a device with the
// product's two MIDI layouts, pipes that loop every sent packet back to the input of the
// same port, and port owners that record what the ports tell them.
#include "Streaming/Midi/MidiPortHub.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace MidiTest
{
using Bytes = std::vector<UCHAR>;
constexpr ULONGLONG kMillisecond = 10000; // in 100 ns units

class TestMidiDevice : public IMidiDevice
{
public:
    void GetMidiPortCounts(ULONG* outputs, ULONG* inputs) override
    {
        *outputs = 1;
        *inputs = 1;
    }
    HRESULT SetupMidiLayout(ULONG index, MidiLayout* layout) override
    {
        static const PCWSTR names[] = {u"Varneth Tolvar X"};
        static const ULONG ids[] = {1};
        static const PCWSTR noNames[] = {u""};
        static const ULONG noIds[] = {0};
        const bool midi = index == 1;
        *layout = MidiLayout{index,          midi ? 1u : 0u,         midi ? names : noNames, midi ? ids : noIds,
                             midi ? 1u : 0u, midi ? names : noNames, midi ? ids : noIds,     nullptr};
        return index <= 1 ? S_OK : E_INVALIDARG;
    }
};

class LoopbackMidiPipes : public IMidiPipes
{
public:
    void Attach(MidiEngine* engine) { mEngine = engine; }
    bool IsMidiOpen() override { return mOpen; }
    void SetMidiOutputLayout(const MidiLayout& layout) override { mOutputPorts = layout.outputPortCount; }
    void RequestMidi(ULONG) override
    {
        ++requests;
        mOpen = true;
    }
    void Close() { mOpen = false; }

    // One tick of the output pump: at most 8 packets over all ports, each also received
    // again on the input of its port.
    void PumpTick(ULONGLONG now)
    {
        ULONG room = 8;
        for (ULONG port = 0; port < mOutputPorts && room; ++port)
        {
            while (room)
            {
                UsbMidiPacket packet = kNoMidiPacket;
                ULONGLONG wait = kMidiNoTime;
                if (mEngine->NextOutPacket(port, now, &packet, &wait) < 0 || packet == kNoMidiPacket)
                    break;
                sent.push_back(packet);
                --room;
                if (loopback)
                    mEngine->OnMidiIn(now, port, packet);
                if (wait != 0)
                    break;
            }
        }
    }

    std::vector<UsbMidiPacket> sent;
    ULONG requests = 0;
    bool loopback = true;

private:
    MidiEngine* mEngine = nullptr;
    bool mOpen = false;
    ULONG mOutputPorts = 0;
};

struct ReceivedEvent
{
    ULONGLONG time;
    Bytes bytes;
    bool complete;
};

class RecordingInOwner : public IMidiInPortOwner
{
public:
    LONG Deliver(MidiInPort*, ULONGLONG time, const UCHAR* bytes, ULONG count, bool complete) override
    {
        if (!accept)
            return 1;
        delivered.push_back({time, Bytes(bytes, bytes + count), complete});
        return 0;
    }
    void DataAvailable(MidiInPort*) override { ++dataAvailable; }
    void LayoutChanged(MidiInPort* port, ULONG layoutId) override
    {
        layoutChanges.push_back(layoutId);
        port->SetLayoutId(layoutId);
    }

    bool accept = false;
    std::vector<ReceivedEvent> delivered;
    ULONG dataAvailable = 0;
    std::vector<ULONG> layoutChanges;
};

class RecordingOutOwner : public IMidiOutPortOwner
{
public:
    void WriteDone(MidiOutPort*, const UCHAR* writeId) override { done.push_back(writeId); }
    void LayoutChanged(MidiOutPort* port, ULONG layoutId) override
    {
        layoutChanges.push_back(layoutId);
        port->SetLayoutId(layoutId);
    }

    std::vector<const UCHAR*> done;
    std::vector<ULONG> layoutChanges;
};

// An engine with its hub on the test device, the MIDI layout set, and the kernel pool
// checked for leaks once everything is gone.
class MidiFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine = std::make_unique<MidiEngine>(&pipes, &device);
        ASSERT_EQ(engine->Initialize(), S_OK);
        pipes.Attach(engine.get());
        hub = std::make_unique<MidiPortHub>(engine.get());
        MidiLayout layout;
        device.SetupMidiLayout(1, &layout);
        ASSERT_EQ(engine->SetLayout(layout), S_OK);
    }

    void TearDown() override
    {
        if (in)
            hub->DestroyInPort(in);
        if (out)
            hub->DestroyOutPort(out);
        hub.reset();
        engine.reset();
        EXPECT_EQ(KernelPoolOutstandingTotal(), 0) << "every block of the MIDI path is freed";
    }

    void OpenPorts()
    {
        out = hub->CreateOutPort(&outOwner, 0);
        in = hub->CreateInPort(&inOwner, 0);
        ASSERT_NE(out, nullptr);
        ASSERT_NE(in, nullptr);
        hub->SetInPortRunning(in, /*run*/ true);
    }

    // All packets due at `now`, without looping them back.
    std::vector<UsbMidiPacket> Drain(ULONGLONG now)
    {
        std::vector<UsbMidiPacket> packets;
        for (;;)
        {
            UsbMidiPacket packet = kNoMidiPacket;
            ULONGLONG wait = kMidiNoTime;
            if (engine->NextOutPacket(0, now, &packet, &wait) < 0 || packet == kNoMidiPacket)
                return packets;
            packets.push_back(packet);
        }
    }

    // Reads the input port's queue out, one event per entry.
    std::vector<ReceivedEvent> ReadAll()
    {
        std::vector<ReceivedEvent> events;
        UCHAR buffer[4096];
        for (;;)
        {
            ULONGLONG time = 0;
            bool isShort = false;
            LONG read = in->ReadEvent(&time, buffer, sizeof(buffer), &isShort);
            if (read <= 0)
                return events;
            events.push_back({time, Bytes(buffer, buffer + read), isShort});
        }
    }

    TestMidiDevice device;
    LoopbackMidiPipes pipes;
    std::unique_ptr<MidiEngine> engine;
    std::unique_ptr<MidiPortHub> hub;
    RecordingInOwner inOwner;
    RecordingOutOwner outOwner;
    MidiInPort* in = nullptr;
    MidiOutPort* out = nullptr;
};
}
