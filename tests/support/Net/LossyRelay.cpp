/*
 * Carries datagrams between two loopback sockets on a single thread, Run, which sends whatever
 * came in by one socket out of the other. The constructor binds both sockets, so their ports can
 * be handed out before Start launches the thread; Stop ends it and returns the counts. Once
 * disturbed, each datagram's fate follows from one draw of a seeded generator, and those held back
 * or delayed wait in Run's local containers. Other threads steer the loop through mStop and
 * mDisturbed.
 */
#include "tests/support/Net/LossyRelay.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <vector>

namespace TestSupport
{
namespace
{
constexpr uint32_t kLoopback = 0x7F000001;
// The longest wait in one pass: it bounds how late a stop is noticed, and how long a held datagram
// waits on a quiet line.
constexpr int kIdleMs = 10;
using Clock = std::chrono::steady_clock;

void SendTo(int handle, uint16_t port, const std::vector<uint8_t>& bytes)
{
    if (port == 0)
        return; // that end has not been heard from yet
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(kLoopback);
    to.sin_port = htons(port);
    // A full receive buffer at the far end loses the datagram, as a network would.
    sendto(handle, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}
}

LossyRelay::LossyRelay(const Schedule& schedule) : mSchedule(schedule)
{
    mClientSide.Bind(kLoopback, 0);
    mPeerSide.Bind(kLoopback, 0);
}

LossyRelay::~LossyRelay()
{
    // The thread uses both sockets and must be joined before the members go; destroying a joinable
    // std::thread would terminate the program.
    Stop();
}

void LossyRelay::Start(uint16_t clientPort, uint16_t peerPort, bool disturbed)
{
    // Set before the thread exists, so its first pass already sees the right mode. mStop is not
    // reset here, so a relay runs once.
    mDisturbed = disturbed;
    mThread = std::thread([this, clientPort, peerPort] { Run(clientPort, peerPort); });
}

LossyRelay::Counts LossyRelay::Stop()
{
    mStop = true;
    if (mThread.joinable())
        mThread.join();
    std::lock_guard<std::mutex> guard(mLock);
    return mCounts;
}

// Datagrams still held or delayed when the loop ends are discarded with its locals.
void LossyRelay::Run(uint16_t clientPort, uint16_t peerPort)
{
    std::mt19937 random(mSchedule.seed);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    // The inner max keeps the range valid for a delayMs of 0, as an upper bound below 1 is not
    // allowed.
    std::uniform_int_distribution<uint32_t> delay(1, std::max<uint32_t>(mSchedule.delayMs, 1));
    // Per direction (0: towards the peer, 1: towards the client): the datagram held back.
    std::vector<uint8_t> held[2];
    bool holding[2] = {false, false};
    // Delayed datagrams by the time they go, with their direction.
    std::multimap<Clock::time_point, std::pair<int, std::vector<uint8_t>>> later;
    // The sockets are crossed: direction 0 reads the client side and sends from the peer side, so
    // each end sees traffic coming from the relay port it talks to.
    const int in[2] = {mClientSide.Handle(), mPeerSide.Handle()};
    const int out[2] = {mPeerSide.Handle(), mClientSide.Handle()};
    uint16_t to[2] = {peerPort, clientPort};
    std::vector<uint8_t> datagram(65536);
    Counts counts;
    auto forward = [&](int direction, const std::vector<uint8_t>& bytes) {
        SendTo(out[direction], to[direction], bytes);
        counts.bytes += bytes.size();
    };
    while (!mStop)
    {
        int waitMs = kIdleMs;
        if (!later.empty())
        {
            // Rounded up, since a datagram due in 0.4 ms would otherwise give a wait of 0 and spin
            // until then; one already overdue is clamped to 0.
            auto due = std::chrono::ceil<std::chrono::milliseconds>(later.begin()->first - Clock::now()).count();
            waitMs = static_cast<int>(std::clamp<int64_t>(due, 0, kIdleMs));
        }
        pollfd sockets[2] = {{in[0], POLLIN, 0}, {in[1], POLLIN, 0}};
        int ready = poll(sockets, 2, waitMs);
        for (auto due = later.begin(); due != later.end() && due->first <= Clock::now(); due = later.erase(due))
            forward(due->second.first, due->second.second);
        if (ready <= 0)
        {
            // Nothing more came: what was held back goes now.
            for (int direction = 0; direction < 2; ++direction)
            {
                if (holding[direction])
                    forward(direction, held[direction]);
                holding[direction] = false;
            }
        }
        for (int direction = 0; ready > 0 && direction < 2; ++direction)
        {
            if (!(sockets[direction].revents & POLLIN))
                continue;
            sockaddr_in sender{};
            socklen_t senderLength = sizeof sender;
            ssize_t length = recvfrom(in[direction], datagram.data(), datagram.size(), 0,
                                      reinterpret_cast<sockaddr*>(&sender), &senderLength);
            if (length < 0)
                continue;
            // The far end of this side is whoever sent last from it.
            to[1 - direction] = ntohs(sender.sin_port);
            // A copy of just the received length, because the big buffer is reused for the next
            // datagram while this one may be held or delayed.
            std::vector<uint8_t> bytes(datagram.begin(), datagram.begin() + length);
            ++counts.datagrams;
            if (!mDisturbed)
            {
                // No random number is drawn here, so the schedule begins with its first draw when
                // Disturb is called.
                forward(direction, bytes);
                continue;
            }
            // One roll is compared with growing thresholds, so at most one fate applies. With drop
            // 0.1, reorder 0.2 and duplicate 0.1, a roll of 0.25 passes the drop edge, falls below
            // 0.1 + 0.2 and is reordered; a roll of 0.9 goes on unchanged if delay is 0.
            double roll = chance(random);
            double edge = mSchedule.drop;
            bool drop = roll < edge;
            bool reorder = !drop && roll < (edge += mSchedule.reorder);
            bool duplicate = !drop && !reorder && roll < (edge += mSchedule.duplicate);
            bool delayed = !drop && !reorder && !duplicate && roll < (edge += mSchedule.delay);
            if (drop)
            {
                ++counts.dropped;
                continue;
            }
            if (delayed)
            {
                ++counts.delayed;
                later.emplace(Clock::now() + std::chrono::milliseconds(delay(random)),
                              std::make_pair(direction, std::move(bytes)));
                continue;
            }
            // One datagram at most is held per direction; a second one chosen for reordering is
            // sent at once and releases the first.
            if (reorder && !holding[direction])
            {
                held[direction] = std::move(bytes);
                holding[direction] = true;
                continue;
            }
            forward(direction, bytes);
            if (duplicate)
            {
                forward(direction, bytes);
                ++counts.duplicated;
            }
            // The held datagram follows the newer one: A held, then B arriving, goes out as B, A.
            // Dropped or delayed datagrams left the pass earlier and so release nothing.
            if (holding[direction])
            {
                forward(direction, held[direction]);
                holding[direction] = false;
                ++counts.reordered;
            }
        }
        // Published at the end of each pass; Stop joins the thread before it reads, so the last
        // pass is included.
        std::lock_guard<std::mutex> guard(mLock);
        mCounts = counts;
    }
}
}
