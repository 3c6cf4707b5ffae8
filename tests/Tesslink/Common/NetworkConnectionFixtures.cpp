/*
 * Keeps a copy of what a connection hands to a callback and builds payloads and raw frames to
 * send. The connection's threads append messages and errors under one lock and signal one
 * condition, on which the test thread waits for a total count since construction. Readers get
 * copies, so the lists may go on growing meanwhile.
 */
#include "tests/Tesslink/Common/NetworkConnectionFixtures.h"

#include <chrono>
#include <cstring>

namespace TestSupport
{
void RecordingCallback::OnMessageReceived(const VX::RCPtr<LNetworkConnection>&, const VX::RCPtr<VX::LIBuffer>& payload,
                                          int32_t channel, int32_t sequence, int32_t count)
{
    const auto* data = static_cast<const uint8_t*>(payload->GetData());
    // Copied before the lock is taken, so a large payload does not hold up a waiting test.
    std::vector<uint8_t> bytes(data, data + payload->GetLength());
    std::lock_guard<std::mutex> guard(mLock);
    mMessages.push_back({std::move(bytes), channel, sequence, count, std::this_thread::get_id()});
    mChanged.notify_all();
}

void RecordingCallback::OnError(const VX::RCPtr<LNetworkConnection>&, NetworkError code)
{
    std::lock_guard<std::mutex> guard(mLock);
    mErrors.push_back(code);
    mChanged.notify_all();
}

bool RecordingCallback::WaitForMessages(size_t count)
{
    std::unique_lock<std::mutex> guard(mLock);
    return mChanged.wait_for(guard, std::chrono::seconds(15), [&] { return mMessages.size() >= count; });
}

bool RecordingCallback::WaitForErrors(size_t count)
{
    std::unique_lock<std::mutex> guard(mLock);
    return mChanged.wait_for(guard, std::chrono::seconds(15), [&] { return mErrors.size() >= count; });
}

std::vector<ReceivedMessage> RecordingCallback::Messages()
{
    std::lock_guard<std::mutex> guard(mLock);
    return mMessages;
}

std::vector<NetworkError> RecordingCallback::Errors()
{
    std::lock_guard<std::mutex> guard(mLock);
    return mErrors;
}

std::vector<uint8_t> Pattern(size_t length, uint32_t seed)
{
    std::vector<uint8_t> bytes(length);
    // The i >> 8 term shifts the pattern every 256 bytes; without it, blocks 256 bytes apart would
    // be equal and a swap of them would go unseen.
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + seed * 13 + (i >> 8));
    return bytes;
}

VX::RCPtr<VX::LIBuffer> Payload(const std::vector<uint8_t>& bytes)
{
    VX::RCPtr<VX::LIBuffer> buffer = VX::LMessageBuffer::Create(static_cast<uint32_t>(bytes.size()), false);
    if (!bytes.empty())
        std::memcpy(buffer->GetData(), bytes.data(), bytes.size());
    return buffer;
}

std::vector<uint8_t> RawFrame::Bytes() const
{
    NetworkMessageHeader header = NetworkMessageHeader::Plain(0, channel, sequence);
    // Follows the headerSize field, not the struct's size: 52 and a payload of 100 give 152.
    header.totalSize = headerSize + static_cast<uint32_t>(payload.size());
    header.headerSize = headerSize;
    header.version = version;
    header.headerFlags = headerFlags;
    header.mergedCount = mergedCount;
    header.fragmentCount = fragmentCount;
    header.fragmentIndex = fragmentIndex;
    std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(&header),
                               reinterpret_cast<const uint8_t*>(&header) + sizeof header);
    // A headerSize below the struct's size cuts the header short instead.
    bytes.resize(headerSize, 0xEE); // a longer header's extension
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}
}
