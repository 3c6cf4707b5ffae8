// Fuzzing the reliable channels of a type-2 connection: frames with sequence numbers, merged
// counts and fragments, acknowledgements and resend requests arrive through the frame reader
// and the connection's acceptance rules, between sends on the reliable channels, releases and
// service passes on a clock the input moves. Nothing is sent anywhere: the datagram socket is
// not connected, and there is no stream socket. One connection serves every input, its
// channels reset before each as a new connection has them: a connection of its own per input
// (its 512 pooled buffers and two threads) made each run a hundred times slower. Each step is
// chosen by one byte:
//   0  raw bytes for the stream (a length byte, then the bytes)
//   1  a frame built from fields: channel, sequence step, merged count, fragment count and
//      index, payload length (a control frame's payload: channel and value)
//   2  a send on a reliable channel (channel, length in 40-byte units)
//   3  a service pass after moving the clock (10 ms units)
//   4  a release of acknowledged messages (channel, sequence step)
// A reliable channel may take its messages only in rising sequence, and no queue may pass its
// cap.
#include "tests/support/FuzzInput.h"
#include "Platform/Core/WaitClock.h"
#include "Tesslink/Common/NetworkConnection.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Hands out the stream's bytes as they were queued, then nothing.
class StreamSource final : public NetworkFrameReader::Source
{
public:
    int32_t Receive(void* into, int32_t capacity, int32_t& received) override
    {
        size_t count = std::min(static_cast<size_t>(capacity), bytes.size() - at);
        if (count)
            std::memcpy(into, bytes.data() + at, count);
        at += count;
        received = static_cast<int32_t>(count);
        return 0;
    }
    std::vector<uint8_t> bytes;
    size_t at = 0;
};

void AppendFrame(std::vector<uint8_t>& stream, TestSupport::FuzzInput& input, std::array<int32_t, 7>& sequences)
{
    uint32_t channel = input.Byte() % 8; // 7: a channel that does not exist
    NetworkMessageHeader header = NetworkMessageHeader::Plain(0, channel, 0);
    int32_t& sequence = sequences[channel % 7];
    // Mostly near the last one: in sequence, repeated, or a little ahead.
    sequence = static_cast<int32_t>(static_cast<uint32_t>(sequence) + static_cast<int8_t>(input.Byte()));
    header.sequence = sequence;
    header.mergedCount = input.Byte() % 8;
    header.fragmentCount = input.Byte() % 5;
    header.fragmentIndex = input.Byte() % 5;
    std::vector<uint8_t> payload;
    if (channel == LNetworkConnection::AcknowledgeChannel || channel == LNetworkConnection::ResendChannel)
    {
        uint32_t controlled = input.Byte() % 8;
        int32_t value = sequences[controlled % 7] + static_cast<int8_t>(input.Byte());
        payload.resize(LNetworkConnection::ControlPayload);
        std::memcpy(payload.data(), &controlled, 4);
        std::memcpy(payload.data() + 4, &value, 4);
    }
    else
    {
        payload.resize(input.Byte() * 4u, 0x5A);
    }
    header.totalSize = header.headerSize + static_cast<uint32_t>(payload.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(&header);
    stream.insert(stream.end(), bytes, bytes + sizeof header);
    stream.insert(stream.end(), payload.begin(), payload.end());
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A small queue cap: a queue reaches it, and every retransmission stays cheap.
    static const bool setUp = (Platform::UseVirtualTime(), LNetworkConnection::SetQueueCap(32), true);
    (void)setUp;
    static const VX::RCPtr<LNetworkConnection> connection(
        new LNetworkConnection(new LNetworkSocket(LNetworkSocket::Datagram), nullptr, 2));
    connection->ResetChannels();
    TestSupport::FuzzInput input(data, size);
    NetworkFrameReader reader(2, LNetworkConnection::DefaultFrameCap, connection.Get());
    StreamSource source;
    std::array<int32_t, 7> frameSequences{};
    std::array<int32_t, 2> taken = {-1, -1};
    for (size_t steps = 0; !input.Empty() && steps < 64; ++steps)
    {
        switch (input.Byte() % 5)
        {
        case 0:
            input.Bytes(source.bytes, input.Byte());
            break;
        case 1:
            AppendFrame(source.bytes, input, frameSequences);
            break;
        case 2:
        {
            uint32_t channel = input.Byte() % 2;
            std::vector<uint8_t> payload(input.Byte() * 40u, 0xA5);
            VX::RCPtr<VX::LIBuffer> message = VX::LMessageBuffer::Create(static_cast<uint32_t>(payload.size()), false);
            if (!payload.empty())
                std::memcpy(message->GetData(), payload.data(), payload.size());
            connection->Send(message, channel);
            break;
        }
        case 3:
            Platform::AdvanceVirtualTime(input.Byte() * 10u);
            connection->Service();
            break;
        default:
        {
            uint32_t channel = input.Byte() % 2;
            connection->ReleaseAcknowledged(channel, static_cast<int8_t>(input.Byte()));
        }
        }
        for (size_t reads = 0; source.at < source.bytes.size() || !reader.NeedsInput(); ++reads)
        {
            if (reads > source.bytes.size() + 100)
                __builtin_trap(); // no progress
            VX::RCPtr<LNetworkConnectionSendBuffer> message;
            if (reader.Advance(source, message) != 0)
                __builtin_trap(); // the source never fails
            if (!message)
                continue;
            uint32_t channel = message->Header().channel;
            if (channel < 2)
            {
                if (message->Header().sequence <= taken[channel])
                    __builtin_trap();
                taken[channel] = message->Header().sequence;
            }
        }
        for (uint32_t channel = 0; channel < 2; ++channel)
            if (connection->GetPendingCount(channel) > LNetworkConnection::GetQueueCap())
                __builtin_trap();
    }
    return 0;
}
