#pragma once
// A TCP proxy on 127.0.0.1 in front of a listener, for the network kit's chaos tests: each
// connection made to it is carried to the target by two pumps, one per direction, each of which
// can be held (it stops reading, so that the sender's buffers fill and its writes stall),
// slowed to one byte per segment, or cut together with the other (both sides' streams end).
// Its own buffers are small, so that a hold stalls a sender after a few kilobytes.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace TestSupport
{
class StreamProxy
{
public:
    enum Direction
    {
        ToPeer = 0,   // from the client that connected to the proxy, to the target
        ToClient = 1, // back
    };

    explicit StreamProxy(uint16_t targetPort, uint32_t targetAddress = 0x7F000001);
    ~StreamProxy();
    StreamProxy(const StreamProxy&) = delete;
    StreamProxy& operator=(const StreamProxy&) = delete;

    uint16_t Port() const { return mPort; }
    // While held, nothing is read in that direction.
    void Hold(Direction direction, bool held);
    // Every byte goes as a segment of its own, a little apart from the next.
    void SplitBytes(Direction direction, bool split);
    // Ends both sides of every connection carried so far, as a broken link would.
    void Cut();
    // The bytes carried so far in that direction, over all connections.
    uint64_t Carried(Direction direction) const { return mCarried[direction].load(); }

private:
    struct Link;
    void AcceptLoop();
    void Pump(Link& link, Direction direction);

    const uint32_t mTargetAddress;
    const uint16_t mTargetPort;
    int mListener = -1;
    uint16_t mPort = 0;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mHeld[2] = {false, false};
    std::atomic<bool> mSplit[2] = {false, false};
    std::atomic<uint64_t> mCarried[2] = {0, 0};
    std::mutex mLock;
    std::vector<std::unique_ptr<Link>> mLinks;
    std::thread mAcceptThread;
};
}
