#pragma once
// A datagram relay on 127.0.0.1 between the two datagram sockets of a type-2 connection: it
// drops, repeats and reorders datagrams by a seeded schedule and counts what it did. The
// client is told the client-side port as the peer's datagram port, and the peer sends to the
// peer-side port (FramedPeer::RouteDatagramsThrough); stream traffic never passes here.
#include "tests/support/Net/NetworkTestKit.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace TestSupport
{
class LossyRelay
{
public:
    struct Schedule
    {
        uint32_t seed;
        double drop;      // share of datagrams dropped
        double duplicate; // share sent twice
        double reorder;   // share held back until the next datagram of their direction went
    };
    struct Counts
    {
        uint64_t datagrams = 0; // received from either end
        uint64_t dropped = 0;
        uint64_t duplicated = 0;
        uint64_t reordered = 0;
        uint64_t bytes = 0; // sent on, repeats included
    };

    explicit LossyRelay(const Schedule& schedule);
    ~LossyRelay();
    LossyRelay(const LossyRelay&) = delete;
    LossyRelay& operator=(const LossyRelay&) = delete;

    uint16_t ClientSidePort() const { return mClientSide.Port(); }
    uint16_t PeerSidePort() const { return mPeerSide.Port(); }
    // Starts relaying between the client's and the peer's datagram ports.
    void Start(uint16_t clientPort, uint16_t peerPort);
    // Stops relaying (safe to call again); what it did.
    Counts Stop();

private:
    void Run(uint16_t clientPort, uint16_t peerPort);

    const Schedule mSchedule;
    RawPeer mClientSide{RawPeer::Datagram};
    RawPeer mPeerSide{RawPeer::Datagram};
    std::atomic<bool> mStop{false};
    std::thread mThread;
    std::mutex mLock;
    Counts mCounts;
};
}
