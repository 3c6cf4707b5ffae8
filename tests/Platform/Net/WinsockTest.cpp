/*
 * Checks the Winsock calls on real sockets: start-up, error numbers, non-blocking mode, sends to a
 * closed peer, datagrams that are too long, and the lookup of the machine's own name. Where two
 * ends are needed, one goes through the Winsock calls and the other is a RawPeer. WSAGetLastError
 * answers from errno, so it has to be read directly after the call that failed.
 */
#include "Platform/Net/Winsock2.h"
#include "tests/support/Net/NetworkTestKit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

using TestSupport::RawPeer;

namespace
{
// Copies the addresses out in host order, since a later gethostbyname may reuse the storage behind
// the hostent. The list ends with a null pointer, and memcpy is used because a char pointer
// promises no alignment for a uint32_t.
std::vector<uint32_t> Addresses(const hostent* host)
{
    std::vector<uint32_t> addresses;
    for (char** entry = host->h_addr_list; *entry; ++entry)
    {
        uint32_t address;
        std::memcpy(&address, *entry, sizeof address);
        addresses.push_back(ntohl(address));
    }
    return addresses;
}

// A Winsock stream socket connected to a raw listener on 127.0.0.1 (not yet accepted).
struct LoopbackConnection
{
    // ASSERT macros cannot be used in a constructor, so a failure leaves client at INVALID_SOCKET,
    // which a case must check first.
    LoopbackConnection()
    {
        // Port 0 lets the system pick a free port, which Port() then tells.
        if (!listener.Bind(INADDR_LOOPBACK, 0) || !listener.Listen())
            return;
        SOCKET handle = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in peer{AF_INET, htons(listener.Port()), {htonl(INADDR_LOOPBACK)}, {}};
        // Succeeds without an Accept, because the kernel completes connections into the listener's
        // queue.
        if (connect(handle, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0)
            client = handle;
        else
            closesocket(handle);
    }
    ~LoopbackConnection()
    {
        if (client != INVALID_SOCKET)
            closesocket(client);
    }
    RawPeer listener{RawPeer::Stream};
    SOCKET client = INVALID_SOCKET;
};

std::string OwnName()
{
    // Zeroed and offered one byte short, so the name ends with a null even if it is cut off.
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}
}

TEST(Winsock, StartupGrantsVersionTwoTwo)
{
    WSADATA data{};
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
    EXPECT_EQ(WSACleanup(), 0);
}

TEST(Winsock, LastErrorMapsTheErrorsSocketCodeTellsApart)
{
    struct Case
    {
        int error;
        int expected;
    };
    // EINPROGRESS is what a non-blocking connect leaves on Linux, where Winsock code expects
    // WSAEWOULDBLOCK. The ECONNRESET row expects the plain errno value back.
    for (Case c : {Case{EAGAIN, WSAEWOULDBLOCK}, Case{EWOULDBLOCK, WSAEWOULDBLOCK}, Case{EINPROGRESS, WSAEWOULDBLOCK},
                   Case{EADDRINUSE, WSAEADDRINUSE}, Case{EMSGSIZE, WSAEMSGSIZE}, Case{ECONNREFUSED, WSAECONNREFUSED},
                   Case{ECONNRESET, ECONNRESET}})
    {
        // Setting errno stands in for a failed socket call.
        errno = c.error;
        EXPECT_EQ(WSAGetLastError(), c.expected) << "errno " << c.error;
    }
}

TEST(Winsock, NonBlockingModeMakesAnEmptyReceiveWouldBlock)
{
    LoopbackConnection connection;
    ASSERT_NE(connection.client, INVALID_SOCKET);
    SOCKET client = connection.client;
    u_long nonBlocking = 1;
    ASSERT_EQ(ioctlsocket(client, FIONBIO, &nonBlocking), 0);
    char byte;
    EXPECT_EQ(recv(client, &byte, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_EQ(ioctlsocket(client, FIONREAD, &nonBlocking), SOCKET_ERROR) << "only FIONBIO is known";
}

TEST(Winsock, SendToAClosedPeerIsAnErrorNotASignal)
{
    LoopbackConnection connection;
    ASSERT_NE(connection.client, INVALID_SOCKET);
    SOCKET client = connection.client;
    connection.listener.Accept().Close();
    // The first send draws the peer's reset; a later one meets the closed connection, which
    // without MSG_NOSIGNAL raises SIGPIPE and ends this process.
    const char data[64] = {};
    int result = 0;
    // The limit of 100 makes the case fail, instead of running on, if no send ever reports the
    // error.
    for (int i = 0; i < 100 && result != SOCKET_ERROR; ++i)
        result = send(client, data, static_cast<int>(sizeof data), 0);
    EXPECT_EQ(result, SOCKET_ERROR);
}

TEST(Winsock, ADatagramLongerThanTheBufferFailsAsTooLong)
{
    SOCKET receiver = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in local{AF_INET, 0, {htonl(INADDR_LOOPBACK)}, {}};
    ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    // Bound to port 0, so getsockname has to tell the port that the senders need.
    int length = sizeof local;
    ASSERT_EQ(getsockname(receiver, reinterpret_cast<sockaddr*>(&local), &length), 0);
    RawPeer sender(RawPeer::Datagram);
    ASSERT_TRUE(sender.Bind(INADDR_LOOPBACK, 0));
    // Five bytes for a buffer of four, then four that fit exactly.
    ASSERT_TRUE(sender.SendTo(INADDR_LOOPBACK, ntohs(local.sin_port), {1, 2, 3, 4, 5}));
    ASSERT_TRUE(sender.SendTo(INADDR_LOOPBACK, ntohs(local.sin_port), {6, 7, 8, 9}));

    char buffer[4] = {};
    sockaddr_in from{};
    int fromLength = sizeof from;
    EXPECT_EQ(recvfrom(receiver, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength),
              SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
    // Receiving 6, 7, 8, 9 shows that the failed call used up the long datagram instead of leaving
    // it at the head of the queue.
    EXPECT_EQ(recvfrom(receiver, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength), 4);
    EXPECT_EQ(std::vector<char>(buffer, buffer + 4), (std::vector<char>{6, 7, 8, 9}));
    EXPECT_EQ(ntohs(from.sin_port), sender.Port());
    closesocket(receiver);
}

TEST(Winsock, TheMachinesOwnNameAnswersItsInterfaceAddresses)
{
    TestSupport::CaseNetworkNamespace network;
    ASSERT_TRUE(TestSupport::AddLinkPair({"tv0", 20, "02:00:00:00:00:a0"}, {"tv1", 21, "02:00:00:00:00:a1"}));
    ASSERT_TRUE(TestSupport::Ip("addr add 10.9.0.1/24 dev tv0") && TestSupport::Ip("addr add 10.9.1.1/24 dev tv0") &&
                TestSupport::Ip("addr add 10.9.0.2/24 dev tv1") && TestSupport::Ip("addr add 127.0.0.9/8 dev lo"));
    hostent* host = gethostbyname(OwnName().c_str());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->h_addrtype, AF_INET);
    EXPECT_EQ(host->h_length, 4);
    EXPECT_EQ(Addresses(host), (std::vector<uint32_t>{0x0A090001, 0x0A090101, 0x0A090002}));

    // A link taken down takes its addresses with it.
    ASSERT_TRUE(TestSupport::Ip("link set tv0 down"));
    EXPECT_EQ(Addresses(gethostbyname(OwnName().c_str())), (std::vector<uint32_t>{0x0A090002}));
}

TEST(Winsock, WithOnlyLoopbackTheOwnNameAnswersLoopback)
{
    TestSupport::CaseNetworkNamespace network;
    hostent* host = gethostbyname(OwnName().c_str());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(Addresses(host), (std::vector<uint32_t>{INADDR_LOOPBACK}));
    EXPECT_EQ(Addresses(gethostbyname("localhost")), (std::vector<uint32_t>{INADDR_LOOPBACK}));
}
