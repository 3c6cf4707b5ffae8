// Fuzzing the readers of MIDI byte streams: each input is a stream of bytes, read as the
// device's raw stream (in packets of 1 to 3 bytes) and as two writes of a render pin into an
// output queue, which is then drained. Neither may read outside the bytes or hand out a
// message or packet its kind does not allow, and the queue leaves no pool memory behind.
#include "Streaming/Midi/MidiOutQueue.h"
#include "Streaming/Midi/MidiRawParser.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
class CheckingSink final : public IMidiMessageSink
{
public:
    void DeliverMessage(ULONGLONG, const UCHAR* bytes, ULONG count, bool complete) override
    {
        // A whole message is a real-time byte, or a status with its data; SysEx comes in pieces
        // of at most 3 bytes.
        const bool whole = count == 1 ? IsMidiRealTime(bytes[0]) || MessageLength(bytes[0]) == 1
                                      : IsMidiStatus(bytes[0]) && count == MessageLength(bytes[0]);
        if (count == 0 || count > 3 || (complete && !whole))
            std::abort();
    }
};

// The engine's part for one port: it knows the port and counts what its writes still hold.
class Owner final : public IMidiOutQueueOwner
{
public:
    void Reschedule() override {}
    void NotifyWritten(MidiOutPort*, const UCHAR*) override { ++written; }
    MidiPortState* FindPortState(MidiOutPort* port) override { return port == Port() ? &state : nullptr; }
    void QueueNotification(MidiOutPort*, ULONG messageCount, const UCHAR*) override { pending += messageCount; }
    static MidiOutPort* Port() { return reinterpret_cast<MidiOutPort*>(0x1000); }

    MidiPortState state{};
    ULONG pending = 0;
    ULONG written = 0;
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Copies, so that the sanitizer sees every read past their ends.
    std::vector<UCHAR> bytes(data, data + size);
    MidiRawParser parser;
    CheckingSink sink;
    for (size_t at = 0; at < size;)
    {
        size_t packet = std::min<size_t>(1 + bytes[at] % 3, size - at);
        std::vector<UCHAR> piece(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + packet));
        parser.Parse(0, piece.data(), static_cast<ULONG>(piece.size()), sink);
        at += packet;
    }

    Owner owner;
    {
        MessagePool pool; // outlives the queue
        MidiOutQueue queue;
        queue.Initialize(&owner, &pool);
        const size_t split = size ? bytes[0] % (size + 1) : 0;
        std::vector<UCHAR> first(bytes.begin(), bytes.begin() + static_cast<long>(split));
        std::vector<UCHAR> second(bytes.begin() + static_cast<long>(split), bytes.end());
        queue.Enqueue(0, first.data(), static_cast<ULONG>(first.size()), Owner::Port());
        queue.Enqueue(1, second.data(), static_cast<ULONG>(second.size()), Owner::Port());
        UsbMidiPacket packet;
        ULONGLONG wait;
        for (size_t packets = 0; packets < 4 * size + 8; ++packets)
        {
            queue.NextPacket(2, &packet, &wait);
            if (packet != kNoMidiPacket && PacketLength(MidiPacketByte(packet, 0)) == 0)
                std::abort(); // a packet the device could not read
        }
        queue.CancelPort(Owner::Port());
    }
    if (KernelPoolOutstandingTotal() != 0)
        std::abort();
    return 0;
}
