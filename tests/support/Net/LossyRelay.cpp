#include "tests/support/Net/LossyRelay.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <random>
#include <vector>

namespace TestSupport
{
namespace
{
constexpr uint32_t kLoopback = 0x7F000001;

void SendTo(int handle, uint16_t port, const std::vector<uint8_t>& bytes)
{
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
    Stop();
}

void LossyRelay::Start(uint16_t clientPort, uint16_t peerPort)
{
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

void LossyRelay::Run(uint16_t clientPort, uint16_t peerPort)
{
    std::mt19937 random(mSchedule.seed);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    // Per direction (0: towards the peer, 1: towards the client): the datagram held back.
    std::vector<uint8_t> held[2];
    bool holding[2] = {false, false};
    const int out[2] = {mPeerSide.Handle(), mClientSide.Handle()};
    const uint16_t to[2] = {peerPort, clientPort};
    std::vector<uint8_t> datagram(65536);
    Counts counts;
    auto forward = [&](int direction, const std::vector<uint8_t>& bytes) {
        SendTo(out[direction], to[direction], bytes);
        counts.bytes += bytes.size();
    };
    while (!mStop)
    {
        pollfd sockets[2] = {{mClientSide.Handle(), POLLIN, 0}, {mPeerSide.Handle(), POLLIN, 0}};
        int ready = poll(sockets, 2, 10);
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
            ssize_t length = recv(sockets[direction].fd, datagram.data(), datagram.size(), 0);
            if (length < 0)
                continue;
            std::vector<uint8_t> bytes(datagram.begin(), datagram.begin() + length);
            ++counts.datagrams;
            double roll = chance(random);
            bool drop = roll < mSchedule.drop;
            bool reorder = !drop && roll < mSchedule.drop + mSchedule.reorder;
            bool duplicate = !drop && !reorder && roll < mSchedule.drop + mSchedule.reorder + mSchedule.duplicate;
            if (drop)
            {
                ++counts.dropped;
                continue;
            }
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
            if (holding[direction])
            {
                forward(direction, held[direction]);
                holding[direction] = false;
                ++counts.reordered;
            }
        }
        std::lock_guard<std::mutex> guard(mLock);
        mCounts = counts;
    }
}
}
