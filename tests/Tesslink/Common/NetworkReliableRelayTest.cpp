// The reliable channels through a relay that loses, repeats and reorders datagrams, with the
// real service threads on the real clock: only outcomes are checked, never times.
#include "tests/support/Eventually.h"
#include "tests/support/Net/FramedPeer.h"
#include "tests/support/Net/LossyRelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <iostream>
#include <random>
#include <thread>

using namespace TestSupport;

namespace
{
constexpr uint32_t kLoopback = 0x7F000001;
constexpr uint32_t kMessages = 500;
constexpr uint32_t kHeader = 8;         // every test message starts with its length and number
constexpr uint32_t kRunLimitMs = 60000; // for delivery and draining together

std::vector<uint8_t> Message(uint32_t number, uint32_t length, uint32_t seed)
{
    std::vector<uint8_t> bytes(length);
    std::memcpy(bytes.data(), &length, 4);
    std::memcpy(bytes.data() + 4, &number, 4);
    for (uint32_t i = kHeader; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(i * 31 + number * 7 + seed);
    return bytes;
}

// The lengths of one sender's messages, from kHeader to 30000 bytes.
std::vector<uint32_t> Lengths(uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<uint32_t> length(kHeader, 30000);
    std::vector<uint32_t> lengths(kMessages);
    for (auto& each : lengths)
        each = length(random);
    return lengths;
}

// Takes the messages of one channel apart: a merged payload holds several, newest first, some
// already had; each must come once, in order, as it was sent.
class Collector : public LNetworkConnectionCallbackInterface
{
public:
    Collector(std::vector<uint32_t> lengths, uint32_t seed) : mLengths(std::move(lengths)), mSeed(seed) {}

    void OnMessageReceived(const VX::RCPtr<LNetworkConnection>&, const VX::RCPtr<VX::LIBuffer>& payload, int32_t,
                           int32_t, int32_t) override
    {

        const auto* bytes = static_cast<const uint8_t*>(payload->GetData());
        uint32_t size = payload->GetLength();
        std::vector<std::pair<uint32_t, uint32_t>> found; // offset, number
        for (uint32_t at = 0; at < size;)
        {
            uint32_t length = 0;
            uint32_t number = 0;
            if (size - at < kHeader)
                return Fail("a message cut short");
            std::memcpy(&length, bytes + at, 4);
            std::memcpy(&number, bytes + at + 4, 4);
            if (length < kHeader || length > size - at || number >= kMessages || mLengths[number] != length)
                return Fail("a message that was never sent");
            found.emplace_back(at, number);

            at += length;
        }
        std::lock_guard<std::mutex> guard(mLock);
        for (auto each = found.rbegin(); each != found.rend(); ++each)
        {
            uint32_t number = each->second;
            if (number < mNext)
                continue; // a repeat of what came already
            if (number > mNext)
                return FailLocked("a message skipped");
            if (std::memcmp(bytes + each->first, Message(number, mLengths[number], mSeed).data(), mLengths[number]))
                return FailLocked("a message changed on the way");
            ++mNext;
        }
    }
    void OnError(const VX::RCPtr<LNetworkConnection>&, NetworkError code) override
    {
        Fail("error " + std::to_string(code));
    }

    uint32_t Received()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mNext;
    }
    std::string Failure()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mFailure;
    }

private:
    void Fail(const std::string& why)
    {
        std::lock_guard<std::mutex> guard(mLock);
        FailLocked(why);
    }
    void FailLocked(const std::string& why)
    {
        if (mFailure.empty())
            mFailure = why + " after message " + std::to_string(mNext);
    }

    const std::vector<uint32_t> mLengths;
    const uint32_t mSeed;
    std::mutex mLock;
    uint32_t mNext = 0;
    std::string mFailure;
};

// A connected socket's own port (its port is the far end's once connected).
uint16_t LocalPort(const LNetworkSocket& socket)
{
    uint32_t address = 0;
    uint16_t port = 0;
    socket.GetLocalAddress(address, port);
    return port;
}

// Sends every message of one channel, keeping at most two windows unacknowledged: every
// retransmission sends the whole queue, and a queue let grow to thousands of fragments would
// flood the sockets' buffers with its repeats.
void SendAll(LNetworkConnection& connection, uint32_t channel, const std::vector<uint32_t>& lengths, uint32_t seed)
{
    for (uint32_t number = 0; number < kMessages; ++number)
    {
        while (connection.GetPendingCount(channel) >= 2 * LNetworkConnection::SendWindow)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        VX::RCPtr<VX::LIBuffer> payload = VX::LMessageBuffer::Create(lengths[number], false);
        std::memcpy(payload->GetData(), Message(number, lengths[number], seed).data(), lengths[number]);
        ASSERT_EQ(connection.Send(payload, channel), 0) << "message " << number << " on channel " << channel;
    }
}
}

TEST(ReliableChannelsRelayTest, EveryMessageArrivesOnceInOrderThroughALossyRelay)
{
    LossyRelay relay({/*seed*/ 20261214, /*drop*/ 0.10, /*duplicate*/ 0.05, /*reorder*/ 0.05});
    FramedPeer framedPeer;
    framedPeer.RouteDatagramsThrough(relay.ClientSidePort(), relay.PeerSidePort());
    auto accepted =
        std::async(std::launch::async, [&] { return framedPeer.Accept(LNetworkConnection::DatagramAndStream); });
    auto client = LNetworkConnection::Create(kLoopback, framedPeer.Port(), LNetworkConnection::DatagramAndStream);
    auto peer = accepted.get();
    ASSERT_TRUE(client && peer);
    relay.Start(LocalPort(*client->GetChannelSocket(0)), LocalPort(*peer->GetChannelSocket(0)));

    // Seeds: client to peer on channels 0 and 1, then peer to client.
    const uint32_t seeds[4] = {1, 2, 3, 4};
    std::vector<VX::RCPtr<Collector>> collectors;
    for (uint32_t i = 0; i < 4; ++i)
    {
        collectors.emplace_back(new Collector(Lengths(seeds[i]), seeds[i]));
        auto& receiver = i < 2 ? peer : client;
        ASSERT_EQ(receiver->AddCallback(collectors.back(), static_cast<int32_t>(i % 2)), S_OK);
    }
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> senders;
    for (uint32_t i = 0; i < 4; ++i)
    {
        auto& sender = i < 2 ? client : peer;
        senders.emplace_back([&, i, sender] { SendAll(*sender, i % 2, Lengths(seeds[i]), seeds[i]); });
    }
    for (auto& sender : senders)
        sender.join();

    // Delivery and draining share the run's one bound.
    bool complete = false, drained = false;
    Eventually(
        [&] {
            complete = std::all_of(collectors.begin(), collectors.end(), [](const auto& collector) {
                return collector->Received() >= kMessages || !collector->Failure().empty();
            });
            drained = client->GetPendingCount(0) + client->GetPendingCount(1) + peer->GetPendingCount(0) +
                          peer->GetPendingCount(1) ==
                      0;
            return complete && drained;
        },
        kRunLimitMs);
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    LossyRelay::Counts counts = relay.Stop();
    std::cout << "relay: " << counts.datagrams << " datagrams, " << counts.dropped << " dropped, " << counts.duplicated
              << " duplicated, " << counts.reordered << " reordered, " << counts.bytes << " bytes carried in "
              << seconds << " s\n";

    EXPECT_TRUE(complete);
    EXPECT_TRUE(drained);
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(collectors[i]->Failure(), "") << "stream " << i;
        EXPECT_EQ(collectors[i]->Received(), kMessages) << "stream " << i;
    }
    // Losses happened and were repaired.
    EXPECT_GT(counts.dropped, 0u);
    EXPECT_GT(counts.duplicated, 0u);
    EXPECT_GT(counts.reordered, 0u);

    client->Close();
    peer->Close();
    for (uint32_t i = 0; i < 4; ++i)
        (i < 2 ? peer : client)->RemoveCallback(collectors[i], static_cast<int32_t>(i % 2));
}
