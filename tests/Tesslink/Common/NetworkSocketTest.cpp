/*
 * Checks the socket class against real kernel sockets on the local machine, comparing each call's
 * result code and the address, port and counts it leaves behind. The helpers make a socket of the
 * wanted type, a buffer from bytes and a connected stream pair, while raw peers play the far end.
 * Timeouts are given in microseconds. Several tests use the default port 51000 and those after it,
 * or expect nobody on port 52000, so these must be free on the machine while they run.
 */
#include "Tesslink/Common/NetworkSocket.h"
#include "tests/support/Net/NetworkTestKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

using TestSupport::RawPeer;

namespace
{
constexpr uint32_t Loopback = 0x7F000001;

// The result of Create is not checked here. Tests also pass types 2 and 7, which give no usable
// socket, and then call methods on the object to see their error codes.
VX::RCPtr<LNetworkSocket> NewSocket(int32_t type)
{
    VX::RCPtr<LNetworkSocket> socket;
    LNetworkSocket::Create(socket, type);
    return socket;
}

// Bind gets its key as the raw pointer of a temporary from here, whose reference ends with that
// statement. Accept still compares requests with the key later, so Bind has to keep its own hold
// on the bytes.
VX::RCPtr<VX::LIBuffer> Bytes(const std::vector<uint8_t>& bytes)
{
    VX::RCPtr<VX::LIBuffer> buffer = VX::LExactBuffer::Create(static_cast<uint32_t>(bytes.size()), false);
    std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(buffer->GetData()));
    return buffer;
}

// Makes one Receive call for up to 256 bytes and expects result 0. An empty vector stands for
// nothing waiting as well as for an empty datagram, so tests that must tell them apart call
// WaitReadable first.
std::vector<uint8_t> Received(LNetworkSocket& socket, bool blocking = true)
{
    std::vector<uint8_t> buffer(256);
    int32_t received = -1;
    EXPECT_EQ(socket.Receive(buffer.data(), static_cast<int32_t>(buffer.size()), received, blocking), 0);
    // If Receive leaves the count at -1, the clamp gives an empty vector; cast straight to size_t,
    // -1 would ask for a huge one.
    buffer.resize(static_cast<size_t>(std::max(received, 0)));
    return buffer;
}

// A stream socket connected to a raw peer listening on 127.0.0.1, and the peer's end.
struct StreamPair
{
    // Members are set up before this body runs, so both sockets exist here. ASSERT macros cannot
    // be used in a constructor, so a failed step is only recorded and the test goes on.
    StreamPair()
    {
        EXPECT_TRUE(listener.Bind(Loopback, 0) && listener.Listen());
        // The kernel completes the connection for a listening socket before anyone accepts it, so
        // this blocking connect returns and one thread can play both ends. The listener has to be
        // bound and listening by then.
        EXPECT_EQ(socket->Connect(Loopback, listener.Port(), true, 0), 0);
        peer = listener.Accept();
    }
    RawPeer listener{RawPeer::Stream};
    VX::RCPtr<LNetworkSocket> socket = NewSocket(LNetworkSocket::Stream);
    RawPeer peer{RawPeer::Stream};
};

const std::vector<uint8_t> Key{'T', 'o', 'l', 'v', 'a', 'r', 'K', 'e', 'y'};
}

// Holds a run of ports with raw peers, then binds one socket and checks the result and the port it
// ends on. Port 0 means start at 51000 and search; a given port is searched from only with the
// flag.
TEST(NetworkSocket, BindSearchesFromThePortItIsGiven)
{
    struct Case
    {
        const char* name;
        uint16_t firstTaken, takenCount; // ports held by other sockets of the same type
        uint32_t address;
        uint16_t port;
        bool search;
        int32_t result;
        // The port moves on by one for each busy port. With 51000 to 51004 taken it ends at 51005;
        // with 51000 to 51099 taken the hundred tries are used up and it stays at 51100, though
        // the bind failed. At 65535 it does not wrap round to 0.
        uint16_t portAfter;
    };
    const Case cases[] = {
        {"the default port", 0, 0, 0, 0, false, 0, 51000},
        {"port 0 searches even without the flag", 51000, 1, 0, 0, false, 0, 51001},
        {"the next free port", 51000, 5, 0, 0, false, 0, 51005},
        {"all hundred taken", 51000, 100, 0, 0, false, NETWORK_BIND_FAILED, 51100},
        // Once: 52001 is free, and the port moves past the busy one as in a search.
        {"an explicit port is tried once", 52000, 1, 0, 52000, false, NETWORK_BIND_FAILED, 52001},
        {"an explicit port with the search", 52000, 1, 0, 52000, true, 0, 52001},
        {"an address not of this machine ends the search", 0, 0, 0xC0000237, 0, true, NETWORK_BIND_FAILED, 51000},
        {"the search ends at the last port", 65535, 1, 0, 65535, true, NETWORK_BIND_FAILED, 65535},
    };
    for (int32_t type : {LNetworkSocket::Stream, LNetworkSocket::Datagram})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (type == LNetworkSocket::Stream ? " (stream)" : " (datagram)"));
            // Declared inside the loop, so the ports are released before the next case or socket
            // type takes the same ones.
            std::vector<RawPeer> taken;
            // The counter is wider than a port: for firstTaken 65535 and takenCount 1 the loop
            // ends at 65536, which a 16-bit counter would never reach because it wraps to 0.
            for (uint32_t port = c.firstTaken; port < uint32_t{c.firstTaken} + c.takenCount; ++port)
            {
                taken.emplace_back(type == LNetworkSocket::Stream ? RawPeer::Stream : RawPeer::Datagram);
                ASSERT_TRUE(taken.back().Bind(0, static_cast<uint16_t>(port)));
            }
            VX::RCPtr<LNetworkSocket> socket = NewSocket(type);
            EXPECT_EQ(socket->Bind(c.address, c.port, c.search, nullptr), c.result);
            EXPECT_EQ(socket->GetPort(), c.portAfter);
            EXPECT_EQ(socket->GetAddress(), c.address);
        }
}

// Binding rules out a second bind, and for a stream socket a connect too. A datagram socket may be
// bound and then connected, but not the other way round, and not connected twice.
TEST(NetworkSocket, StatesThatRefuseBindAndConnect)
{
    VX::RCPtr<LNetworkSocket> bound = NewSocket(LNetworkSocket::Stream);
    ASSERT_EQ(bound->Bind(Loopback, 0, false, nullptr), 0);
    EXPECT_EQ(bound->Bind(Loopback, 0, false, nullptr), NETWORK_ALREADY_BINDED);
    EXPECT_EQ(bound->Connect(Loopback, 0, true, 0), NETWORK_ALREADY_BINDED) << "a bound stream socket";

    VX::RCPtr<LNetworkSocket> boundDatagram = NewSocket(LNetworkSocket::Datagram);
    ASSERT_EQ(boundDatagram->Bind(Loopback, 0, false, nullptr), 0);
    // Nobody needs to be on port 52000: connecting a datagram socket only records the far end and
    // sends nothing.
    EXPECT_EQ(boundDatagram->Connect(Loopback, 52000, true, 0), 0) << "a bound datagram socket";
    EXPECT_EQ(boundDatagram->Connect(Loopback, 52000, true, 0), NETWORK_ALREADY_CONNECTED);

    VX::RCPtr<LNetworkSocket> connected = NewSocket(LNetworkSocket::Datagram);
    ASSERT_EQ(connected->Connect(Loopback, 52000, true, 0), 0);
    EXPECT_EQ(connected->Bind(0, 0, false, nullptr), NETWORK_ALREADY_CONNECTED);

    // A socket of type 2 cannot be used, and each method says so with a code of its own rather
    // than a shared one.
    VX::RCPtr<LNetworkSocket> failed = NewSocket(2);
    EXPECT_EQ(failed->Bind(0, 0, false, nullptr), NETWORK_BIND_FAILED);
    EXPECT_EQ(failed->Listen(), NETWORK_SOCKET_NOT_SET_CORRECTLY);
    EXPECT_EQ(failed->Connect(Loopback, 52000, true, 0), NETWORK_CONNECTION_FAILED);
}

TEST(NetworkSocket, ConnectDefaultsToLoopbackAndTheDefaultPort)
{
    RawPeer listener(RawPeer::Stream);
    ASSERT_TRUE(listener.Bind(Loopback, 51000) && listener.Listen());
    VX::RCPtr<LNetworkSocket> socket = NewSocket(LNetworkSocket::Stream);
    ASSERT_EQ(socket->Connect(0, 0, true, 0), 0);
    EXPECT_EQ(socket->GetAddress(), Loopback);
    EXPECT_EQ(socket->GetPort(), 51000);
    uint32_t localAddress = 0;
    uint16_t localPort = 0;
    EXPECT_EQ(socket->GetLocalAddress(localAddress, localPort), 0);
    EXPECT_EQ(localAddress, Loopback);
    EXPECT_NE(localPort, 0);
}

TEST(NetworkSocket, ANonBlockingConnectToAListenerThatNeverAnswersTimesOut)
{
    TestSupport::NeverAcceptingListener listener;
    ASSERT_TRUE(listener.Ready());
    VX::RCPtr<LNetworkSocket> socket = NewSocket(LNetworkSocket::Stream);
    auto start = std::chrono::steady_clock::now();
    // 2000000 microseconds are 2 seconds. The bounds of 1.5 and 3 seconds leave room for
    // scheduling but still catch a connect that gives up at once or ignores its timeout.
    EXPECT_EQ(socket->Connect(Loopback, listener.Port(), false, 2000000), NETWORK_CONNECTION_FAILED);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(1500));
    EXPECT_LE(elapsed, std::chrono::milliseconds(3000));
}

TEST(NetworkSocket, ANonBlockingConnectThatIsRefusedFailsWithoutWaitingOut)
{
    VX::RCPtr<LNetworkSocket> socket = NewSocket(LNetworkSocket::Stream);
    auto start = std::chrono::steady_clock::now();
    // Nobody listens on port 52000, so loopback refuses at once. The limit below is half of the
    // 60-second timeout: a slow machine passes, a connect that waits out its time does not.
    EXPECT_EQ(socket->Connect(Loopback, 52000, false, 60000000), NETWORK_CONNECTION_FAILED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

// A stream socket must be bound and not connected to listen, and a second call is refused because
// it already listens. Datagram sockets have no such state, so repeating the call succeeds.
TEST(NetworkSocket, ListenOnStreamAndDatagramSockets)
{
    VX::RCPtr<LNetworkSocket> stream = NewSocket(LNetworkSocket::Stream);
    EXPECT_EQ(stream->Listen(), NETWORK_SOCKET_NOT_SET_CORRECTLY) << "not bound";
    ASSERT_EQ(stream->Bind(Loopback, 0, false, nullptr), 0);
    EXPECT_EQ(stream->Listen(), 0);
    EXPECT_EQ(stream->Listen(), NETWORK_ALREADY_LISTENING);

    VX::RCPtr<LNetworkSocket> datagram = NewSocket(LNetworkSocket::Datagram);
    ASSERT_EQ(datagram->Bind(Loopback, 0, false, nullptr), 0);
    EXPECT_EQ(datagram->Listen(), 0);
    EXPECT_EQ(datagram->Listen(), 0) << "a datagram socket never becomes listening";

    StreamPair pair;
    EXPECT_EQ(pair.socket->Listen(), NETWORK_SOCKET_NOT_SET_CORRECTLY) << "connected";
}

TEST(NetworkSocket, ReceiveWhatWaitsNothingAndTheEnd)
{
    StreamPair pair;
    // Result 0 with no bytes means only that nothing is waiting; the stream is still open.
    EXPECT_EQ(Received(*pair.socket, false), std::vector<uint8_t>{}) << "nothing waiting";
    ASSERT_TRUE(pair.peer.Send({1, 2, 3}));
    // Without this wait the non-blocking read could run before the bytes arrive and find nothing.
    ASSERT_TRUE(pair.socket->WaitReadable(5000000));
    EXPECT_EQ(Received(*pair.socket, false), (std::vector<uint8_t>{1, 2, 3}));
    pair.peer.Close();
    std::vector<uint8_t> buffer(16);
    int32_t received = -1;
    // The end of the stream also gives 0 bytes, so the result code is what tells it from a quiet
    // connection. Presetting the count to -1 shows that Receive writes it even then.
    EXPECT_EQ(pair.socket->Receive(buffer.data(), 16, received, true), NETWORK_CONNECTION_CLOSED);
    EXPECT_EQ(received, 0);

    VX::RCPtr<LNetworkSocket> unconnected = NewSocket(LNetworkSocket::Stream);
    EXPECT_EQ(unconnected->Receive(buffer.data(), 16, received, false), NETWORK_SOCKET_NOT_SET_CORRECTLY);
    EXPECT_FALSE(unconnected->WaitReadable(0));
}

TEST(NetworkSocket, SendStatesAndAClosedPeer)
{
    int32_t sent = -1;
    VX::RCPtr<LNetworkSocket> unconnected = NewSocket(LNetworkSocket::Stream);
    // The length is checked before the state: 0 bytes give NETWORK_SEND_FAILED, while 1 byte on
    // the same socket gives the code for a wrong state.
    EXPECT_EQ(unconnected->Send("x", 0, sent), NETWORK_SEND_FAILED) << "an empty send, even unconnected";
    EXPECT_EQ(unconnected->Send("x", 1, sent), NETWORK_SOCKET_NOT_SET_CORRECTLY);

    VX::RCPtr<LNetworkSocket> listening = NewSocket(LNetworkSocket::Stream);
    ASSERT_EQ(listening->Bind(Loopback, 0, false, nullptr), 0);
    ASSERT_EQ(listening->Listen(), 0);
    EXPECT_EQ(listening->Send("x", 1, sent), NETWORK_SOCKET_NOT_SET_CORRECTLY);

    StreamPair pair;
    std::vector<uint8_t> frame(10000, 0x5A);
    ASSERT_EQ(pair.socket->Send(frame.data(), static_cast<int32_t>(frame.size()), sent), 0);
    EXPECT_EQ(sent, 10000);
    pair.peer.Close();
    // The reset comes back after the first send that reaches the closed end; a later one fails
    // (as an error, not a signal), and tells how much went out before.
    int32_t result = 0;
    // How many sends succeed before the reset arrives depends on timing, so the loop runs until
    // one fails, with 100 tries as its bound. The count checked afterwards is that of the failing
    // call alone.
    for (int i = 0; i < 100 && result == 0; ++i)
        result = pair.socket->Send(frame.data(), 1000, sent);
    EXPECT_EQ(result, NETWORK_SEND_FAILED);
    EXPECT_EQ(sent, 0);
}

TEST(NetworkSocket, DatagramsGoAndComeWithTheirSender)
{
    VX::RCPtr<LNetworkSocket> socket = NewSocket(LNetworkSocket::Datagram);
    ASSERT_EQ(socket->Bind(Loopback, 0, false, nullptr), 0);
    RawPeer peer(RawPeer::Datagram);
    ASSERT_TRUE(peer.Bind(Loopback, 0));

    std::vector<uint8_t> buffer(16);
    int32_t received = -1;
    // Neither value is the peer's address or port, so a ReceiveFrom that writes them when nothing
    // came is noticed.
    uint32_t address = 1;
    uint16_t port = 2;
    EXPECT_EQ(socket->ReceiveFrom(buffer.data(), 16, received, address, port, false), 0);
    EXPECT_EQ(received, 0);
    EXPECT_EQ(address, 1u) << "untouched when nothing came";
    EXPECT_EQ(port, 2);

    // Datagrams keep their boundaries, so the empty one takes a ReceiveFrom of its own before 7
    // and 8 come. Its result and count equal those of nothing waiting; the blocking call is what
    // shows that a datagram was there.
    ASSERT_TRUE(peer.SendTo(Loopback, socket->GetPort(), {}));
    ASSERT_TRUE(peer.SendTo(Loopback, socket->GetPort(), {7, 8}));
    EXPECT_EQ(socket->ReceiveFrom(buffer.data(), 16, received, address, port, true), 0);
    EXPECT_EQ(received, 0) << "an empty datagram";
    EXPECT_EQ(socket->ReceiveFrom(buffer.data(), 16, received, address, port, true), 0);
    EXPECT_EQ(received, 2);
    EXPECT_EQ(address, Loopback);
    EXPECT_EQ(port, peer.Port());

    int32_t sent = 0;
    EXPECT_EQ(socket->SendTo(Loopback, peer.Port(), "abc", 3, sent), 0);
    EXPECT_EQ(sent, 3);
    EXPECT_EQ(peer.Receive(), (std::vector<uint8_t>{'a', 'b', 'c'}));

    VX::RCPtr<LNetworkSocket> stream = NewSocket(LNetworkSocket::Stream);
    // SendTo and ReceiveFrom belong to datagram sockets; a stream socket refuses both whatever the
    // address.
    EXPECT_EQ(stream->SendTo(Loopback, peer.Port(), "abc", 3, sent), NETWORK_SOCKET_NOT_SET_CORRECTLY);
    EXPECT_EQ(stream->ReceiveFrom(buffer.data(), 16, received, address, port, false), NETWORK_SOCKET_NOT_SET_CORRECTLY);
}

// What ends a stream does not end a connected datagram socket: an empty datagram, and the
// refusal that an earlier send brings back from a port nobody listens on.
TEST(NetworkSocket, AConnectedDatagramSocketOutlivesEmptyDatagramsAndRefusals)
{
    RawPeer peer(RawPeer::Datagram);
    ASSERT_TRUE(peer.Bind(Loopback, 0));
    VX::RCPtr<LNetworkSocket> socket = NewSocket(LNetworkSocket::Datagram);
    ASSERT_EQ(socket->Bind(Loopback, 0, false, nullptr), 0);
    // Must be read between Bind and Connect, since GetPort gives the far end's port once the
    // socket is connected. The peer needs the socket's own port to send to it.
    uint16_t own = socket->GetPort();
    ASSERT_EQ(socket->Connect(Loopback, peer.Port(), true, 0), 0);

    ASSERT_TRUE(peer.SendTo(Loopback, own, {}));
    ASSERT_TRUE(socket->WaitReadable(5000000));
    EXPECT_EQ(Received(*socket, false), std::vector<uint8_t>{}) << "an empty datagram";

    peer.Close();
    int32_t sent = 0;
    // This send succeeds although the peer is gone, because the refusal comes back only
    // afterwards. The kernel keeps it as an error on the connected socket and reports the socket
    // readable. The next Receive takes the error away and gives result 0 with no bytes, so the
    // last wait finds nothing left.
    ASSERT_EQ(socket->Send("x", 1, sent), 0);
    ASSERT_TRUE(socket->WaitReadable(5000000)) << "the refusal";
    EXPECT_EQ(Received(*socket, false), std::vector<uint8_t>{}) << "nothing received";
    EXPECT_FALSE(socket->WaitReadable(0)) << "the refusal was taken";
}

TEST(NetworkSocket, StreamAcceptGivesAConnectedSocketOfThePeer)
{
    VX::RCPtr<LNetworkSocket> listener = NewSocket(LNetworkSocket::Stream);
    ASSERT_EQ(listener->Bind(Loopback, 0, false, nullptr), 0);
    ASSERT_EQ(listener->Listen(), 0);
    // Starts out holding a socket to show that a failed Accept empties the pointer and does not
    // leave the old one in it.
    VX::RCPtr<LNetworkSocket> accepted = NewSocket(LNetworkSocket::Stream);
    EXPECT_EQ(listener->Accept(accepted, false), NETWORK_ACCEPT_FAILED) << "nobody waiting";
    EXPECT_TRUE(accepted.IsNull());
    EXPECT_FALSE(listener->WaitForIncoming(0));

    RawPeer client(RawPeer::Stream);
    ASSERT_TRUE(client.Connect(Loopback, listener->GetPort()));
    EXPECT_TRUE(listener->WaitForIncoming(5000000));
    ASSERT_EQ(listener->Accept(accepted, true), 0);
    ASSERT_FALSE(accepted.IsNull());
    EXPECT_EQ(accepted->GetAddress(), Loopback);
    // An accepted socket reports the far end, as a connected one does, not the port it was
    // accepted on.
    EXPECT_EQ(accepted->GetPort(), client.Port());
    ASSERT_TRUE(client.Send({42}));
    EXPECT_EQ(Received(*accepted), std::vector<uint8_t>{42});

    VX::RCPtr<LNetworkSocket> unbound = NewSocket(LNetworkSocket::Stream);
    // The pointer still holds the connection accepted above; this failure clears it as well.
    EXPECT_EQ(unbound->Accept(accepted, false), NETWORK_SOCKET_NOT_SET_CORRECTLY);
    EXPECT_TRUE(accepted.IsNull());
}

// Datagram sockets have no connection to accept, so Accept reads one request and compares it with
// the key given to Bind. A match yields a new socket aimed at the sender, and the key is sent back
// from it as the answer; otherwise the pointer is left null.
TEST(NetworkSocket, DatagramAcceptAnswersOnlyTheKey)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> request;
        int32_t result;
    };
    std::vector<uint8_t> oneByteOff = Key;
    // Flips the lowest bit of the fifth byte, turning 'a' (0x61) into 0x60, so the length stays
    // equal and only the content differs.
    oneByteOff[4] ^= 1;
    std::vector<uint8_t> longer = Key;
    // The request begins with the whole key, so a comparison of just the key's length would
    // wrongly accept it.
    longer.push_back(0);
    const Case cases[] = {
        {"the key", Key, 0},
        {"one byte different", oneByteOff, NETWORK_ACCEPT_FAILED},
        {"shorter", std::vector<uint8_t>(Key.begin(), Key.end() - 1), NETWORK_ACCEPT_FAILED},
        {"longer", longer, NETWORK_ACCEPT_FAILED},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VX::RCPtr<LNetworkSocket> listener = NewSocket(LNetworkSocket::Datagram);
        ASSERT_EQ(listener->Bind(Loopback, 0, false, Bytes(Key).Get()), 0);
        RawPeer peer(RawPeer::Datagram);
        ASSERT_TRUE(peer.Bind(Loopback, 0));
        ASSERT_TRUE(peer.SendTo(Loopback, listener->GetPort(), c.request));
        VX::RCPtr<LNetworkSocket> accepted = NewSocket(LNetworkSocket::Datagram);
        EXPECT_EQ(listener->Accept(accepted, true), c.result);
        if (c.result != 0)
        {
            EXPECT_TRUE(accepted.IsNull());
            continue;
        }
        ASSERT_FALSE(accepted.IsNull());
        EXPECT_EQ(accepted->GetAddress(), Loopback);
        EXPECT_EQ(accepted->GetPort(), peer.Port());
        EXPECT_EQ(peer.Receive(), Key) << "the key comes back from the new socket";
    }

    VX::RCPtr<LNetworkSocket> withoutKey = NewSocket(LNetworkSocket::Datagram);
    ASSERT_EQ(withoutKey->Bind(Loopback, 0, false, nullptr), 0);
    VX::RCPtr<LNetworkSocket> accepted;
    EXPECT_EQ(withoutKey->Accept(accepted, false), NETWORK_ACCEPT_FAILED);
    VX::RCPtr<LNetworkSocket> keyed = NewSocket(LNetworkSocket::Datagram);
    ASSERT_EQ(keyed->Bind(Loopback, 0, false, Bytes(Key).Get()), 0);
    EXPECT_EQ(keyed->Accept(accepted, false), NETWORK_ACCEPT_FAILED) << "nothing waiting";
}

TEST(NetworkSocket, WaitForAnyReadableWatchesTheFirst64HandlesAboveFdSetSize)
{
    // Descriptors at and above 1024 are where select's sets end.
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    ASSERT_GE(limit.rlim_max, 1300u) << "the test needs descriptors above 1024";
    // A process may raise its soft limit up to the hard one without privileges. 1300 leaves room
    // above 1100 for the 70 sockets, the sender and the idle one.
    limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, 1300);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    std::vector<int> filler;
    // F_DUPFD_CLOEXEC gives the lowest free number, so repeating it uses up all those below 1100
    // and the sockets made next get higher ones. Descriptor 0 must be open for this to work.
    for (int fd = fcntl(0, F_DUPFD_CLOEXEC, 0); fd >= 0 && fd < 1100; fd = fcntl(0, F_DUPFD_CLOEXEC, 0))
        filler.push_back(fd);

    VX::RCPtrArray<LNetworkSocket> sockets;
    RawPeer sender(RawPeer::Datagram);
    // Six more sockets than the 64 that are watched, each with a datagram waiting, so the limit
    // alone decides which are reported.
    for (int i = 0; i < 70; ++i)
    {
        VX::RCPtr<LNetworkSocket> socket = NewSocket(LNetworkSocket::Datagram);
        ASSERT_EQ(socket->Bind(Loopback, 0, false, nullptr), 0);
        ASSERT_TRUE(sender.SendTo(Loopback, socket->GetPort(), {static_cast<uint8_t>(i)}));
        sockets.Add(socket);
    }
    // The call below has a timeout of 0 and sees only what has already arrived, so the first and
    // the last datagram sent are waited for here.
    ASSERT_TRUE(sockets.GetAt(0)->Get()->WaitReadable(5000000));
    ASSERT_TRUE(sockets.GetAt(69)->Get()->WaitReadable(5000000));

    VX::RCPtrArray<LNetworkSocket> ready;
    ASSERT_TRUE(LNetworkSocket::WaitForAnyReadable(sockets, 0, ready));
    ASSERT_EQ(ready.GetCount(), 64u);
    for (uint32_t i = 0; i < 64; ++i)
        EXPECT_EQ(ready.GetAt(i)->Get(), sockets.GetAt(i)->Get()) << i;

    // Listed twice: watched once, reported twice; the idle socket not at all.
    VX::RCPtrArray<LNetworkSocket> twice;
    VX::RCPtr<LNetworkSocket> idle = NewSocket(LNetworkSocket::Datagram);
    twice.Add(*sockets.GetAt(5));
    twice.Add(idle);
    twice.Add(*sockets.GetAt(5));
    // The list still holds 64 sockets from the call before; a count of 2 shows that it is emptied
    // first.
    ASSERT_TRUE(LNetworkSocket::WaitForAnyReadable(twice, 0, ready));
    ASSERT_EQ(ready.GetCount(), 2u);
    EXPECT_EQ(ready.GetAt(0)->Get(), sockets.GetAt(5)->Get());
    EXPECT_EQ(ready.GetAt(1)->Get(), sockets.GetAt(5)->Get());

    VX::RCPtrArray<LNetworkSocket> idleOnly;
    idleOnly.Add(idle);
    // A wait that times out also empties the list, so the two entries from before are gone. An
    // empty set of sockets gives false too.
    EXPECT_FALSE(LNetworkSocket::WaitForAnyReadable(idleOnly, 1000, ready));
    EXPECT_EQ(ready.GetCount(), 0u);
    EXPECT_FALSE(LNetworkSocket::WaitForAnyReadable(VX::RCPtrArray<LNetworkSocket>(), 0, ready));
    for (int fd : filler)
        close(fd);
}

// All but the last wait have a timeout of 0 and ask for the state at that moment. A fresh
// connection has room to send, so it is ready for writing and counts as connected, but it has
// nothing to read until the peer sends.
TEST(NetworkSocket, WaitReadyKinds)
{
    StreamPair pair;
    EXPECT_FALSE(pair.socket->WaitReady(0, LNetworkSocket::WaitRead));
    EXPECT_TRUE(pair.socket->WaitReady(0, LNetworkSocket::WaitWrite));
    EXPECT_TRUE(pair.socket->WaitReady(0, LNetworkSocket::WaitConnect));
    EXPECT_FALSE(pair.socket->WaitReady(0, 3)) << "no such kind";
    ASSERT_TRUE(pair.peer.Send({1}));
    EXPECT_TRUE(pair.socket->WaitReady(5000000, LNetworkSocket::WaitRead));
}

TEST(NetworkSocket, SetOptionPassesTheKernelsAnswer)
{
    VX::RCPtr<LNetworkSocket> socket = NewSocket(LNetworkSocket::Stream);
    int one = 1, zero = 0;
    EXPECT_EQ(socket->SetOption(IPPROTO_TCP, TCP_NODELAY, &one, sizeof one), 0);
    // Linux accepts a send buffer of 0 and raises it to its own minimum, so this succeeds. An
    // option the kernel does not know and a negative length are refused, and both refusals come
    // back as the same code.
    EXPECT_EQ(socket->SetOption(SOL_SOCKET, SO_SNDBUF, &zero, sizeof zero), 0);
    EXPECT_EQ(socket->SetOption(SOL_SOCKET, 0x7FFF, &one, sizeof one), NETWORK_SOCKET_NOT_SET_CORRECTLY);
    EXPECT_EQ(socket->SetOption(IPPROTO_TCP, TCP_NODELAY, &one, -1), NETWORK_SOCKET_NOT_SET_CORRECTLY);
}

TEST(NetworkSocket, TheOpenSocketCountFollowsTheHandles)
{
    // The count covers the whole process, so only differences from this starting value are
    // checked.
    int32_t before = LNetworkSocket::GetOpenSocketCount();
    {
        VX::RCPtr<LNetworkSocket> listener = NewSocket(LNetworkSocket::Stream);
        VX::RCPtr<LNetworkSocket> none = NewSocket(7);
        EXPECT_EQ(LNetworkSocket::GetOpenSocketCount(), before + 1) << "no handle, no count";
        ASSERT_EQ(listener->Bind(Loopback, 0, false, nullptr), 0);
        ASSERT_EQ(listener->Listen(), 0);
        RawPeer client(RawPeer::Stream);
        ASSERT_TRUE(client.Connect(Loopback, listener->GetPort()));
        VX::RCPtr<LNetworkSocket> accepted;
        ASSERT_EQ(listener->Accept(accepted, true), 0);
        // The listener and the accepted socket make two. The raw client is not an LNetworkSocket
        // and does not count, and leaving the block gives both handles back.
        EXPECT_EQ(LNetworkSocket::GetOpenSocketCount(), before + 2);
    }
    EXPECT_EQ(LNetworkSocket::GetOpenSocketCount(), before);
}

// Each byte becomes two upper-case hex digits with a leading zero where needed, joined by colons:
// 0x00 gives 00 and 0xab gives AB.
TEST(NetworkSocket, MACAddressText)
{
    struct Case
    {
        NetworkMACAddress mac;
        const char* text;
    };
    for (const Case& c : {Case{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, "00:1A:2B:3C:4D:5E"},
                          Case{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "FF:FF:FF:FF:FF:FF"},
                          Case{{0xab, 0xcd, 0xef, 0x01, 0x02, 0x03}, "AB:CD:EF:01:02:03"}})
        EXPECT_EQ(LNetworkSocket::MACAddressToString(c.mac), VX::StringW(c.text));
}

// A receive thread blocked in Receive holds up no sender on the same socket; Sends between
// Lock and Unlock go out together.
TEST(NetworkSocket, ABlockedReceiveHoldsUpNoSender)
{
    StreamPair pair;
    std::vector<uint8_t> echoed;
    // This Receive waits until the echo at the end of the test, so both sends below have to get
    // through while it is blocked.
    std::thread receiver([&] { echoed = Received(*pair.socket, true); });
    int32_t sent = 0;
    // The same thread sends while it holds the lock, so a lock that its owner could not enter
    // again would hang in Send.
    pair.socket->Lock();
    EXPECT_EQ(pair.socket->Send("ab", 2, sent), 0);
    EXPECT_EQ(pair.socket->Send("cd", 2, sent), 0);
    pair.socket->Unlock();
    std::vector<uint8_t> got;
    // A stream keeps no message boundaries: the four bytes may come in one piece or several. An
    // empty piece means no more will come, and leaving the loop then keeps it from running
    // forever.
    while (got.size() < 4)
    {
        std::vector<uint8_t> piece = pair.peer.Receive();
        if (piece.empty())
            break;
        got.insert(got.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(got, (std::vector<uint8_t>{'a', 'b', 'c', 'd'}));
    // The echo is what ends the blocked Receive, so it must go out before the join, which would
    // otherwise wait forever.
    ASSERT_TRUE(pair.peer.Send(got));
    receiver.join();
    // One Receive may return only part of the echo, so the test asks just that something came.
    // Reading the vector is sound here because the thread that writes it has been joined.
    EXPECT_FALSE(echoed.empty());
}
