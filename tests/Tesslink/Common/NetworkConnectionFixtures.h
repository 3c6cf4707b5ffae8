#pragma once
// What the framed-connection tests share: a callback that records what reaches it, and frames
// written byte by byte.
#include "Tesslink/Common/NetworkCallbacker.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace TestSupport
{
struct ReceivedMessage
{
    std::vector<uint8_t> bytes;
    int32_t channel;
    int32_t sequence;
    int32_t count;
    std::thread::id thread;
};

class RecordingCallback : public LNetworkConnectionCallbackInterface
{
public:
    void OnMessageReceived(const VX::RCPtr<LNetworkConnection>& connection, const VX::RCPtr<VX::LIBuffer>& payload,
                           int32_t channel, int32_t sequence, int32_t count) override;
    void OnError(const VX::RCPtr<LNetworkConnection>& connection, NetworkError code) override;

    // Waits (up to 15 s) until at least `count` messages (errors) came.
    bool WaitForMessages(size_t count);
    bool WaitForErrors(size_t count);
    std::vector<ReceivedMessage> Messages();
    std::vector<NetworkError> Errors();

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<ReceivedMessage> mMessages;
    std::vector<NetworkError> mErrors;
};

// `length` bytes that tell messages apart by their seed.
std::vector<uint8_t> Pattern(size_t length, uint32_t seed);
VX::RCPtr<VX::LIBuffer> Payload(const std::vector<uint8_t>& bytes);

// A frame as a writer puts it on the wire; the fields default to a plain message's.
struct RawFrame
{
    std::vector<uint8_t> payload;
    uint32_t channel = 0;
    int32_t sequence = 0;
    uint32_t version = 2;
    uint32_t headerSize = 52;
    uint32_t headerFlags = 0;
    uint32_t mergedCount = 0;
    uint32_t fragmentCount = 0;
    uint32_t fragmentIndex = 0;

    std::vector<uint8_t> Bytes() const;
};
}
