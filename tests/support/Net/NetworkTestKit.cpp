/*
 * Gives network tests their surroundings and their own socket ends. A case can move its thread
 * into a fresh network namespace and shape it by running `ip`, or build a command line that runs a
 * program in the peer namespace. RawPeer owns one plain IPv4 socket and reports failures by return
 * value, while the namespace and link helpers also record a test failure. NeverAcceptingListener
 * builds on RawPeer to keep a listener's accept queue full.
 */
#include "tests/support/Net/NetworkTestKit.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport
{
const char* const NsenterProgram = TOLVAR_NSENTER_PROGRAM;
const char* const IpProgram = TOLVAR_IP_PROGRAM;

// A network namespace belongs to a thread, hence thread-self. The open handle is the way back to
// the old namespace, and O_CLOEXEC keeps it out of programs such as `ip` that are started
// meanwhile.
CaseNetworkNamespace::CaseNetworkNamespace() : mProcessNamespace(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC))
{
    if (mProcessNamespace < 0 || unshare(CLONE_NEWNET) != 0)
    {
        ADD_FAILURE() << "cannot make a network namespace for the case: " << std::strerror(errno);
        return;
    }
    Ip("link set lo up");
}

CaseNetworkNamespace::~CaseNetworkNamespace()
{
    if (mProcessNamespace < 0)
        return;
    // This moves only the calling thread, so the object must be destroyed on the thread that made
    // it.
    if (setns(mProcessNamespace, CLONE_NEWNET) != 0)
        ADD_FAILURE() << "cannot return to the process's network namespace: " << std::strerror(errno);
    close(mProcessNamespace);
}

bool Ip(const std::string& arguments)
{
    std::vector<std::string> words;
    // Splits at whitespace without any quoting, so an argument cannot itself contain a space.
    std::istringstream split(arguments);
    for (std::string word; split >> word;)
        words.push_back(word);
    ProgramResult result = RunProgram(IpProgram, words);
    if (result.ExitCode == 0)
        return true;
    ADD_FAILURE() << "ip " << arguments << ": exit " << result.ExitCode << ": " << result.Errors;
    return false;
}

bool AddLinkPair(const Link& first, const Link& second)
{
    // Describes one end in the words of `ip link add`: name a0, index 10 gives "a0 index 10
    // address 02:...", used for the first end and again after "peer name".
    auto end = [](const Link& link) {
        return link.Name + " index " + std::to_string(link.Index) + " address " + link.Mac;
    };
    // Stops at the first command that fails; a pair already created then stays in the namespace.
    return Ip("link add " + end(first) + " type veth peer name " + end(second)) &&
           Ip("link set " + first.Name + " up") && Ip("link set " + second.Name + " up");
}

std::string PeerNamespace()
{
    const char* path = std::getenv("TOLVAR_PEER_NETNS");
    return path ? path : "";
}

std::vector<std::string> InPeerNamespace(const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<std::string> line{NsenterProgram, "--net=" + PeerNamespace(), program};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return line;
}

namespace
{
sockaddr_in IPv4(uint32_t address, uint16_t port)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    result.sin_addr.s_addr = htonl(address);
    return result;
}
}

// If the socket cannot be made the handle is -1, and later calls on it report failure.
RawPeer::RawPeer(Type type) : mHandle(socket(AF_INET, type == Stream ? SOCK_STREAM : SOCK_DGRAM, 0)) {}

RawPeer::~RawPeer()
{
    Close();
}

RawPeer::RawPeer(RawPeer&& other) noexcept : mHandle(other.mHandle)
{
    // Leaves the source without a socket, so that its destructor does not close the one that moved
    // here.
    other.mHandle = -1;
}

RawPeer& RawPeer::operator=(RawPeer&& other) noexcept
{
    // Without this check a self-move would close the socket and lose the handle.
    if (this != &other)
    {
        Close();
        mHandle = other.mHandle;
        other.mHandle = -1;
    }
    return *this;
}

bool RawPeer::Bind(uint32_t address, uint16_t port)
{
    sockaddr_in local = IPv4(address, port);
    return bind(mHandle, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

bool RawPeer::Listen(int backlog)
{
    return listen(mHandle, backlog) == 0;
}

RawPeer RawPeer::Accept()
{
    // A failed accept is not reported here: the returned peer holds -1 and fails at its first use.
    return RawPeer(accept(mHandle, nullptr, nullptr));
}

bool RawPeer::Connect(uint32_t address, uint16_t port)
{
    sockaddr_in peer = IPv4(address, port);
    return connect(mHandle, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0;
}

bool RawPeer::Send(const std::vector<uint8_t>& bytes)
{
    // A partial send counts as failure. MSG_NOSIGNAL turns a send on a broken connection into an
    // error, where SIGPIPE would end the test process.
    return send(mHandle, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

bool RawPeer::SendTo(uint32_t address, uint16_t port, const std::vector<uint8_t>& bytes)
{
    sockaddr_in peer = IPv4(address, port);
    return sendto(mHandle, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&peer),
                  sizeof peer) == static_cast<ssize_t>(bytes.size());
}

std::vector<uint8_t> RawPeer::Receive(size_t capacity, int limitMs)
{
    // An ended or failed stream also wakes poll; recv then gives 0 or -1, and the result is empty
    // just as after a timeout.
    pollfd entry{mHandle, POLLIN, 0};
    if (poll(&entry, 1, limitMs) != 1)
        return {};
    std::vector<uint8_t> bytes(capacity);
    ssize_t length = recv(mHandle, bytes.data(), bytes.size(), 0);
    bytes.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return bytes;
}

std::vector<uint8_t> RawPeer::ReceiveFrom(uint16_t& senderPort, size_t capacity, int limitMs)
{
    pollfd entry{mHandle, POLLIN, 0};
    if (poll(&entry, 1, limitMs) != 1)
        return {};
    // A datagram longer than the capacity is cut to it and the rest is lost.
    std::vector<uint8_t> bytes(capacity);
    sockaddr_in sender{};
    socklen_t length = sizeof sender;
    ssize_t received = recvfrom(mHandle, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sender), &length);
    bytes.resize(received > 0 ? static_cast<size_t>(received) : 0);
    // After a timeout senderPort keeps the caller's value, as that path returned earlier.
    senderPort = ntohs(sender.sin_port);
    return bytes;
}

uint16_t RawPeer::Port() const
{
    // Asks the kernel, so after a bind to port 0 this is the port it picked.
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(mHandle, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ntohs(local.sin_port);
}

void RawPeer::Close()
{
    if (mHandle >= 0)
        close(mHandle);
    // Marks the socket as gone, so a second Close, or the destructor after Close or Reset, does
    // nothing.
    mHandle = -1;
}

void RawPeer::Reset()
{
    // Linger on with a time of 0 makes close drop unsent data and send a reset in place of the
    // normal end.
    linger immediately{1, 0};
    setsockopt(mHandle, SOL_SOCKET, SO_LINGER, &immediately, sizeof immediately);
    Close();
}

NeverAcceptingListener::NeverAcceptingListener()
{
    // Backlog 0 keeps the queue to fill as short as possible. Any early return leaves mReady
    // false.
    if (!mListener.Bind(INADDR_LOOPBACK, 0) || !mListener.Listen(0))
        return;
    // Connect until the kernel reports the accept queue over its limit; every connect before
    // that completes at once. From then on a SYN to the listener is dropped.
    for (int attempt = 0; attempt < 16 && !mReady; ++attempt)
    {
        RawPeer client(RawPeer::Stream);
        if (!client.Connect(INADDR_LOOPBACK, mListener.Port()))
            return;
        // Kept for the object's life, so the queued connections keep their client ends open.
        mQueued.push_back(std::move(client));
        // With a limit of 0, one waiting connection gives 1 > 0 and ends the loop.
        tcp_info info{};
        socklen_t length = sizeof info;
        if (getsockopt(mListener.Handle(), IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
            return;
        // For a listener: the connections waiting to be accepted, and the queue's limit.
        mReady = info.tcpi_unacked > info.tcpi_sacked;
    }
}

NeverAcceptingListener::~NeverAcceptingListener() = default;
}
