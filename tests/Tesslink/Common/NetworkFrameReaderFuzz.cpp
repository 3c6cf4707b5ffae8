// Fuzzing the frame reader: the first two bytes of an input choose the frame cap and the size of
// each read, the rest is the stream a peer sent. Every message must fit the cap and name a
// channel that exists, and the reader must stop once the bytes run out. Each input is read
// twice: as it stands, and through the acceptance rules of a connection with reliable
// channels (whose control frames carry values that index its per-channel state): one
// connection for every input, its channels reset before each as a new connection has them.
#include "Tesslink/Common/NetworkConnection.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
class BytesSource final : public NetworkFrameReader::Source
{
public:
    BytesSource(const uint8_t* data, size_t size, size_t step) : mData(data), mSize(size), mStep(step) {}
    int32_t Receive(void* into, int32_t capacity, int32_t& received) override
    {
        size_t count = std::min({static_cast<size_t>(capacity), mSize - mAt, mStep});
        if (count)
            std::memcpy(into, mData + mAt, count);
        mAt += count;
        received = static_cast<int32_t>(count);
        return 0;
    }
    bool Exhausted() const { return mAt == mSize; }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mStep;
    size_t mAt = 0;
};
}

namespace
{
void Read(const uint8_t* data, size_t size, NetworkFrameReader::Admission* admission)
{
    uint32_t frameCap = 1 + data[0] * 128u;
    BytesSource source(data + 2, size - 2, 1 + data[1] * 37u);
    NetworkFrameReader reader(2, frameCap, admission);
    size_t steps = 0;
    while (!source.Exhausted() || !reader.NeedsInput())
    {
        if (++steps > 4 * size + 100)
            __builtin_trap(); // no progress
        VX::RCPtr<LNetworkConnectionSendBuffer> message;
        if (reader.Advance(source, message) != 0)
            __builtin_trap(); // the source never fails
        if (message &&
            (message->GetLength() > frameCap || message->Header().channel >= NetworkFrameReader::ChannelCount))
            __builtin_trap();
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    Read(data, size, nullptr);
    // A datagram socket in slot 0 makes channels 0 and 1 reliable; nothing is sent or read.
    static const VX::RCPtr<LNetworkConnection> connection(
        new LNetworkConnection(new LNetworkSocket(LNetworkSocket::Datagram), nullptr, 2));
    connection->ResetChannels();
    Read(data, size, connection.Get());
    return 0;
}
