// Fuzzing the MIDI input as the driver receives it from the bus: each input is a run of bulk
// transfers from the device's MIDI IN pipe, each a length byte and that many bytes (any
// length, also one that is no whole number of 4-byte packets). Every whole packet goes to the
// MIDI engine with its cable number as the USB control layer's completion hands it on, into a
// layout of two input ports, one taking its events at once and one queueing them for reads
// into a buffer whose size the input chooses. Nothing may be read outside the bytes, no event
// may be empty or larger than its reader's buffer, and no pool memory is left once the ports
// and the engine are gone.
#include "Streaming/Midi/MidiPortHub.h"
#include "Streaming/Midi/MidiTables.h"
#include "tests/support/FuzzRequire.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
using TestSupport::Require;

constexpr ULONG kPorts = 2;

class TwoPortDevice final : public IMidiDevice
{
public:
    void GetMidiPortCounts(ULONG* outputs, ULONG* inputs) override
    {
        *outputs = kPorts;
        *inputs = kPorts;
    }
    HRESULT SetupMidiLayout(ULONG index, MidiLayout* layout) override
    {
        static const PCWSTR names[] = {u"Tolvar X", u"Tolvar X 2"};
        static const ULONG ids[] = {1, 2};
        const ULONG ports = index == 1 ? kPorts : 0;
        *layout = MidiLayout{index, ports, names, ids, ports, names, ids, nullptr};
        return index <= 1 ? S_OK : E_INVALIDARG;
    }
};

// Pipes that open when the engine asks, as the control layer's do.
class Pipes final : public IMidiPipes
{
public:
    bool IsMidiOpen() override { return mOpen; }
    void SetMidiOutputLayout(const MidiLayout&) override {}
    void RequestMidi(ULONG) override { mOpen = true; }

private:
    bool mOpen = false;
};

class Owner final : public IMidiInPortOwner
{
public:
    explicit Owner(bool takes) : mTakes(takes) {}
    LONG Deliver(MidiInPort*, ULONGLONG, const UCHAR* bytes, ULONG count, bool) override
    {
        Require(count > 0);
        std::vector<UCHAR> copy(bytes, bytes + count); // every byte readable
        return mTakes ? 0 : 1;
    }
    void DataAvailable(MidiInPort*) override {}
    void LayoutChanged(MidiInPort* port, ULONG layoutId) override { port->SetLayoutId(layoutId); }

private:
    const bool mTakes;
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const ULONG capacity = 1 + data[0] * 16u; // the reader's buffer
    {
        TwoPortDevice device;
        Pipes pipes;
        MidiEngine engine(&pipes, &device);
        Require(engine.Initialize() == S_OK);
        MidiPortHub hub(&engine);
        MidiLayout layout;
        device.SetupMidiLayout(1, &layout);
        Require(engine.SetLayout(layout) == S_OK);
        Owner taking(true), queueing(false);
        MidiInPort* ports[kPorts] = {hub.CreateInPort(&taking, 0), hub.CreateInPort(&queueing, 1)};
        for (MidiInPort* port : ports)
        {
            Require(port != nullptr);
            hub.SetInPortRunning(port, /*run*/ true);
        }

        ULONGLONG time = 0;
        for (size_t at = 1; at < size;)
        {
            const size_t length = data[at] < size - at - 1 ? data[at] : size - at - 1;
            // Copied, so that the sanitizer sees a read past the transfer's end.
            std::vector<UCHAR> transfer(data + at + 1, data + at + 1 + length);
            at += 1 + length;
            time += 10000;
            // As the control layer's MIDI IN completion hands a transfer on.
            for (ULONG i = 0; i + 4 <= transfer.size(); i += 4)
            {
                const UCHAR* bytes = transfer.data() + i;
                engine.OnMidiIn(time, bytes[0] >> 4, MakeMidiPacket(bytes[0] & 0x0F, bytes[1], bytes[2], bytes[3]));
            }
        }

        std::vector<UCHAR> buffer(capacity);
        for (;;)
        {
            ULONGLONG when = 0;
            bool isShort = false;
            LONG read = ports[1]->ReadEvent(&when, buffer.data(), capacity, &isShort);
            if (read <= 0)
                break;
            Require(static_cast<ULONG>(read) <= capacity);
        }
        for (MidiInPort* port : ports)
            hub.DestroyInPort(port);
    }
    Require(KernelPoolOutstandingTotal() == 0);
    return 0;
}
