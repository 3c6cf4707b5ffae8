#pragma once
// A datagram relay on 127.0.0.1 between two datagram sockets of a connection: it drops,
// repeats, reorders and delays datagrams by a seeded schedule and counts what it did. The
// client is told the client-side port as the peer's datagram port, and the peer sends to the
// peer-side port (FramedPeer::RouteDatagramsThrough); stream traffic never passes here. Each
// side's far end is the port it was started with until a datagram comes from another one, so
// that a peer answering a greeting from a new socket is followed.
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
        double drop;          // share of datagrams dropped
        double duplicate;     // share sent twice
        double reorder;       // share held back until the next datagram of their direction went
        double delay = 0;     // share sent up to delayMs later
        uint32_t delayMs = 0; // the longest delay
    };
    struct Counts
    {
        uint64_t datagrams = 0; // received from either end
        uint64_t dropped = 0;
        uint64_t duplicated = 0;
        uint64_t reordered = 0;
        uint64_t delayed = 0;
        uint64_t bytes = 0; // sent on, repeats included
    };

    explicit LossyRelay(const Schedule& schedule);
    ~LossyRelay();
    LossyRelay(const LossyRelay&) = delete;
    LossyRelay& operator=(const LossyRelay&) = delete;

    uint16_t ClientSidePort() const { return mClientSide.Port(); }
    uint16_t PeerSidePort() const { return mPeerSide.Port(); }
    // Starts relaying between the client's and the peer's datagram ports (0: the first sender's
    // port); `disturbed` false carries every datagram unchanged until Disturb.
    void Start(uint16_t clientPort, uint16_t peerPort, bool disturbed = true);
    // From now on the schedule applies.
    void Disturb() { mDisturbed = true; }
    // Stops relaying (safe to call again); what it did.
    Counts Stop();

private:
    void Run(uint16_t clientPort, uint16_t peerPort);

    const Schedule mSchedule;
    RawPeer mClientSide{RawPeer::Datagram};
    RawPeer mPeerSide{RawPeer::Datagram};
    std::atomic<bool> mStop{false};
    std::atomic<bool> mDisturbed{true};
    std::thread mThread;
    std::mutex mLock;
    Counts mCounts;
};
}
