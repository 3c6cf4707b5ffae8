/*
 * Forwards TCP connections from a loopback port to a target and lets a test stall, fragment or cut
 * them. AcceptLoop runs on its own thread, opens a connection to the target for each client and
 * joins the two sockets in a Link, whose two Pump threads each copy one direction. Hold,
 * SplitBytes and Cut work through flags that the pumps read on each pass, and Cut also shuts the
 * sockets down. The destructor stops accepting first, then ends the links.
 */
#include "tests/support/Net/StreamProxy.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace TestSupport
{
namespace
{
// The proxy's own socket buffers (the kernel doubles the value and keeps its minimum).
constexpr int kBufferBytes = 4096;
// Bounds how long an idle loop takes to notice a stop, a cut or a released hold.
constexpr int kPollMs = 10;
// Gives the receiver time to read one byte before the next is sent; otherwise they could arrive
// together.
constexpr auto kSplitPause = std::chrono::microseconds(200);

sockaddr_in Address(uint32_t address, uint16_t port)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_addr.s_addr = htonl(address);
    result.sin_port = htons(port);
    return result;
}

// Small buffers let little data pile up inside the proxy, so a sender soon feels a held direction.
// TCP_NODELAY keeps Nagle's algorithm from merging the single bytes of split mode.
void SmallBuffers(int handle)
{
    setsockopt(handle, SOL_SOCKET, SO_RCVBUF, &kBufferBytes, sizeof kBufferBytes);
    setsockopt(handle, SOL_SOCKET, SO_SNDBUF, &kBufferBytes, sizeof kBufferBytes);
    int one = 1;
    setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// A blocking send may take only part of the bytes, so it repeats until all are handed over. It can
// wait long on a receiver that does not read; shutting the socket down ends that wait.
bool SendWhole(int handle, const uint8_t* bytes, size_t length)
{
    while (length > 0)
    {
        ssize_t sent = send(handle, bytes, length, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}
}

// Owns both sockets and both threads of one carried connection.
struct StreamProxy::Link
{
    int ends[2] = {-1, -1}; // the client's, the target's
    std::atomic<bool> cut{false};
    std::thread pumps[2];

    // Shuts down without closing, so the pumps' handles stay valid while blocked calls on them
    // return. Calling it again does no harm.
    void Cut()
    {
        cut = true;
        for (int end : ends)
            shutdown(end, SHUT_RDWR);
    }
    ~Link()
    {
        // The order matters: the shutdown wakes the pumps, the joins wait for them, and only then
        // are the handles closed. Closed earlier, a handle's number could be reused while a pump
        // still used it.
        Cut();
        for (auto& pump : pumps)
            if (pump.joinable())
                pump.join();
        for (int end : ends)
            close(end);
    }
};

StreamProxy::StreamProxy(uint16_t targetPort, uint32_t targetAddress)
    : mTargetAddress(targetAddress), mTargetPort(targetPort)
{
    mListener = socket(AF_INET, SOCK_STREAM, 0);
    SmallBuffers(mListener); // accepted sockets inherit them
    sockaddr_in local = Address(0x7F000001, 0);
    socklen_t length = sizeof local;
    if (bind(mListener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || listen(mListener, 16) != 0 ||
        getsockname(mListener, reinterpret_cast<sockaddr*>(&local), &length) != 0)
    {
        ADD_FAILURE() << "the proxy cannot listen: " << std::strerror(errno);
        return;
    }
    // The port is stored before the accept thread starts.
    mPort = ntohs(local.sin_port);
    mAcceptThread = std::thread([this] { AcceptLoop(); });
}

StreamProxy::~StreamProxy()
{
    mStop = true;
    // Joined before the links are cleared, so that no new link can appear. Clearing joins the
    // pumps while mLock is held, which cannot deadlock because Pump does not take it.
    if (mAcceptThread.joinable())
        mAcceptThread.join();
    std::lock_guard<std::mutex> guard(mLock);
    mLinks.clear();
    close(mListener);
}

// A pump already past its check may still carry one more chunk after this returns.
void StreamProxy::Hold(Direction direction, bool held)
{
    mHeld[direction] = held;
}

void StreamProxy::SplitBytes(Direction direction, bool split)
{
    mSplit[direction] = split;
}

void StreamProxy::Cut()
{
    // Guards the list against AcceptLoop adding to it. Cut links stay in the list, and new clients
    // are still accepted.
    std::lock_guard<std::mutex> guard(mLock);
    for (auto& link : mLinks)
        link->Cut();
}

void StreamProxy::AcceptLoop()
{
    while (!mStop)
    {
        pollfd listener{mListener, POLLIN, 0};
        if (poll(&listener, 1, kPollMs) <= 0)
            continue;
        int client = accept(mListener, static_cast<sockaddr*>(nullptr), static_cast<socklen_t*>(nullptr));
        if (client < 0)
            continue;
        int target = socket(AF_INET, SOCK_STREAM, 0);
        SmallBuffers(target);
        sockaddr_in to = Address(mTargetAddress, mTargetPort);
        // The client was accepted before the target was tried, so with an unreachable target it
        // sees a connection that opens and then ends.
        if (connect(target, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
        {
            close(client);
            close(target);
            continue;
        }
        auto link = std::make_unique<Link>();
        link->ends[0] = client;
        link->ends[1] = target;
        // The Link stays at its heap address when its unique_ptr moves into the list, so the
        // threads can keep this reference.
        Link& carried = *link;
        std::lock_guard<std::mutex> guard(mLock);
        mLinks.push_back(std::move(link));
        carried.pumps[ToPeer] = std::thread([this, &carried] { Pump(carried, ToPeer); });
        carried.pumps[ToClient] = std::thread([this, &carried] { Pump(carried, ToClient); });
    }
}

void StreamProxy::Pump(Link& link, Direction direction)
{
    // ToPeer reads from the client's end and writes to the target's; ToClient does the reverse.
    const int from = link.ends[direction == ToPeer ? 0 : 1];
    const int to = link.ends[direction == ToPeer ? 1 : 0];
    std::vector<uint8_t> bytes(65536);
    while (!mStop && !link.cut)
    {
        // While held, nothing is read: bytes wait in the socket buffers until the sender blocks,
        // and none are lost. An end of stream is not passed on until release either.
        if (mHeld[direction])
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
            continue;
        }
        pollfd source{from, POLLIN, 0};
        if (poll(&source, 1, kPollMs) <= 0)
            continue;
        ssize_t received = recv(from, bytes.data(), bytes.size(), 0);
        // After a client's half-close only this pump ends; the other can still carry the target's
        // answer back.
        if (received <= 0)
        {
            // The end of one direction is passed on; an error ends both.
            shutdown(to, received == 0 ? SHUT_WR : SHUT_RDWR);
            return;
        }
        bool carried = true;
        // Read once per chunk, so a change applies from the next one. A chunk of 5 bytes becomes 5
        // sends with a pause after each, at least 1 ms in all.
        if (mSplit[direction])
        {
            for (ssize_t at = 0; at < received && carried; ++at)
            {
                carried = SendWhole(to, bytes.data() + at, 1);
                std::this_thread::sleep_for(kSplitPause);
            }
        }
        else
            carried = SendWhole(to, bytes.data(), static_cast<size_t>(received));
        if (!carried)
        {
            // Tells the sending side that its data no longer gets through, and makes the other
            // pump's sends to this socket fail too.
            shutdown(from, SHUT_RDWR);
            return;
        }
        // Counted only once the whole chunk was handed on; a chunk that failed midway adds
        // nothing.
        mCarried[direction] += static_cast<uint64_t>(received);
    }
}
}
