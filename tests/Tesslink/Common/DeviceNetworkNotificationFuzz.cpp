// Fuzzing the remote device's notifications: what a peer sends on channel 0, with the sequence
// and count its frame carried, through the replay of merged messages and their delivery. The
// first 12 bytes are the sequence of a first frame (a claim naming the client id a device has
// before it connects) and the sequence and count of the fuzzed frame; the rest describes that
// frame's chain, entry by entry: a value message, raw bytes, or a bare header with any length
// field. The replay must stay within the fuzzer's memory and time limits whatever the counts
// claim.
#include "tests/support/FuzzInput.h"
#include "Tesslink/Common/DeviceNetwork.h"
#include "Tesslink/Common/PipeProtocol.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
void Append(std::vector<uint8_t>& chain, const VX::RCPtr<VX::LIBuffer>& message)
{
    if (!message)
        return;
    const auto* data = static_cast<const uint8_t*>(message->GetData());
    chain.insert(chain.end(), data, data + message->GetLength());
}

VX::RCPtr<VX::LIBuffer> ValueMessage(int32_t id, const VX::Variant& value)
{
    VX::ParamDescriptor descriptor;
    descriptor.id = id;
    VX::ParamValues values;
    values.SetParamValue(descriptor, value);
    VX::RCPtr<VX::LIBuffer> message;
    BuildPipeMessage(PipeMessageSet, ValuesCommand, values, message);
    return message;
}

// The bytes of a value message with an id and a small number, each built once: building one
// (a whole 4096-byte message buffer) cost more than the replay it feeds.
const std::vector<uint8_t>& ValueBytes(int8_t id, uint8_t number)
{
    static std::vector<std::vector<uint8_t>> built(256 * 256);
    std::vector<uint8_t>& bytes = built[static_cast<uint8_t>(id) * 256u + number];
    if (bytes.empty())
        Append(bytes, ValueMessage(id, VX::Variant(int32_t{number})));
    return bytes;
}

VX::RCPtr<VX::LIBuffer> Buffer(const std::vector<uint8_t>& bytes)
{
    VX::RCPtr<VX::LIBuffer> buffer = VX::LMessageBuffer::Create(static_cast<uint32_t>(bytes.size()), false);
    if (!bytes.empty())
        std::memcpy(buffer->GetData(), bytes.data(), bytes.size());
    return buffer;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TestSupport::FuzzInput input(data, size);
    auto first = static_cast<int32_t>(input.Word());
    auto sequence = static_cast<int32_t>(input.Word());
    auto count = static_cast<int32_t>(input.Word());
    std::vector<uint8_t> chain;
    while (!input.Empty() && chain.size() < 16384)
    {
        switch (input.Byte() % 3)
        {
        case 0:
        {
            const auto id = static_cast<int8_t>(input.Byte());
            const std::vector<uint8_t>& bytes = ValueBytes(id, input.Byte());
            chain.insert(chain.end(), bytes.begin(), bytes.end());
            break;
        }
        case 1:
            input.Bytes(chain, input.Byte());
            break;
        default:
        {
            PipeMessageHeader header{input.Word(), input.Byte() % 4u, ValuesCommand};
            const auto* bytes = reinterpret_cast<const uint8_t*>(&header);
            chain.insert(chain.end(), bytes, bytes + sizeof header);
        }
        }
    }

    // One device for every input: the claim's frame sets all the state the next frame meets.
    static const VX::RCPtr<LDeviceNetwork> device(new LDeviceNetwork(VX::DeviceIdentifier()));
    static const std::vector<uint8_t> claimBytes = [] {
        VX::Variant claim[2];
        claim[0].SetInt64(-1);
        claim[1].SetBool(true);
        VX::Variant list;
        list.SetArray(claim, 2);
        std::vector<uint8_t> bytes;
        Append(bytes, ValueMessage(-4, list));
        return bytes;
    }();
    device->OnMessageReceived(nullptr, Buffer(claimBytes), LDeviceNetwork::NotificationChannel, first, 0);
    if (!chain.empty())
        device->OnMessageReceived(nullptr, Buffer(chain), LDeviceNetwork::NotificationChannel, sequence, count);
    return 0;
}
