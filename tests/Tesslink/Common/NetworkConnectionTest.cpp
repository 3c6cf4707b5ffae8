// The framed connection against the framed peer and the raw peer, each test in a network
// namespace of its own.
#include "tests/Tesslink/Common/NetworkConnectionFixtures.h"
#include "tests/support/Net/FramedPeer.h"
#include "tests/support/Eventually.h"
#include "tests/support/Net/NetworkTestKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include <poll.h>

using namespace TestSupport;

namespace
{
constexpr uint32_t kLoopback = 0x7F000001;

// Both ends of one connection; either is null when its side made none, so tests assert on both
// before use.
struct Pair
{
    VX::RCPtr<LNetworkConnection> client;
    VX::RCPtr<LNetworkConnection> peer;
};

// Accept runs on a thread of its own while Create connects from this one, because each end needs
// the other to answer. The lambda borrows framedPeer and type, so get() has to come before the
// return.
Pair Connect(FramedPeer& framedPeer, int32_t type)
{
    auto accepted = std::async(std::launch::async, [&] { return framedPeer.Accept(type); });
    Pair pair;
    pair.client = LNetworkConnection::Create(kLoopback, framedPeer.Port(), type);
    pair.peer = accepted.get();
    return pair;
}

void ExpectMessage(const ReceivedMessage& message, const std::vector<uint8_t>& bytes, int32_t channel, int32_t sequence,
                   int32_t count)
{
    // The size has a check of its own because the next one reports only that the bytes differ, not
    // where or by how much.
    EXPECT_EQ(message.bytes.size(), bytes.size());
    EXPECT_TRUE(message.bytes == bytes);
    EXPECT_EQ(message.channel, channel);
    EXPECT_EQ(message.sequence, sequence);
    EXPECT_EQ(message.count, count);
}
}

// Samples the named codes, then takes values just outside them: -99 lies one above the first
// failure code and -113 one below the receive timeout. Any such value must give the fallback text.
TEST(NetworkErrorTest, NamesEveryCodeAndNothingElse)
{
    EXPECT_EQ(NetworkErrorToString(0), VX::StringW(u"NETWORK_NO_ERROR"));
    EXPECT_EQ(NetworkErrorToString(-100), VX::StringW(u"NETWORK_CONNECTION_FAILED"));
    EXPECT_EQ(NetworkErrorToString(-104), VX::StringW(u"NETWORK_SOCKET_NOT_SET_CORRECTLY"));
    EXPECT_EQ(NetworkErrorToString(-110), VX::StringW(u"NETWORK_CONNECTION_CLOSED"));
    EXPECT_EQ(NetworkErrorToString(-112), VX::StringW(u"NETWORK_RECEIVE_TIMEOUT"));
    for (int32_t code : {1, -1, -99, -113, INT32_MIN})
        EXPECT_EQ(NetworkErrorToString(code), VX::StringW(u"Undefined Error")) << code;
}

// For this type channels 0 and 1 share the datagram socket and 2 to 6 the stream socket.
TEST(NetworkConnectionTest, ChannelsMapToTheSocketsOfTheType)
{
    FramedPeer framedPeer;
    Pair pair = Connect(framedPeer, LNetworkConnection::DatagramAndStream);
    ASSERT_TRUE(pair.client && pair.peer);
    for (uint32_t channel = 0; channel < 7; ++channel)
    {
        auto socket = pair.client->GetChannelSocket(channel);
        ASSERT_TRUE(socket);
        EXPECT_EQ(socket->GetType(), channel < 2 ? LNetworkSocket::Datagram : LNetworkSocket::Stream);
    }
    // 3 is none of the three types. The result is dereferenced unchecked, so this line relies on
    // Create returning an object even then, one that has no socket for channel 0.
    EXPECT_FALSE(LNetworkConnection::Create(kLoopback, framedPeer.Port(), 3)->GetChannelSocket(0));
}

// Every size up to the frame cap, both ways, on every channel the type carries plainly.
TEST(NetworkConnectionTest, MessagesTravelWholeAndInOrderOnEveryType)
{
    // From an empty payload, which must still arrive as a message, to one of exactly the frame
    // cap, the largest that Send has to accept.
    const std::vector<size_t> sizes = {0, 100, 8140, 20000, LNetworkConnection::DefaultFrameCap};
    for (int32_t type : {0, 1, 2})
    {
        SCOPED_TRACE(type);
        FramedPeer framedPeer;
        Pair pair = Connect(framedPeer, type);
        ASSERT_TRUE(pair.client && pair.peer);
        // Type 2 carries channels 0 and 1 over datagrams, where a payload may have older messages
        // merged behind it, so the exact comparison below would not hold there.
        uint32_t firstChannel = type == 2 ? 2 : 0;
        std::vector<VX::RCPtr<RecordingCallback>> atClient, atPeer;
        for (uint32_t channel = firstChannel; channel <= 4; ++channel)
        {
            // One recorder for each channel and side, so a message handed to the wrong channel
            // shows up as a wrong count or wrong bytes.
            atClient.emplace_back(new RecordingCallback);
            atPeer.emplace_back(new RecordingCallback);
            ASSERT_EQ(pair.client->AddCallback(atClient.back(), static_cast<int32_t>(channel)), S_OK);
            ASSERT_EQ(pair.peer->AddCallback(atPeer.back(), static_cast<int32_t>(channel)), S_OK);
        }
        for (uint32_t channel = firstChannel; channel <= 4; ++channel)
        {
            for (size_t i = 0; i < sizes.size(); ++i)
            {
                // The seed mixes channel and index: on channel 4 the second message has seed 5
                // towards the peer and 13 towards the client, so a swap between directions or
                // neighbours changes the bytes.
                ASSERT_EQ(pair.client->Send(Payload(Pattern(sizes[i], channel + i)), channel), 0);
                ASSERT_EQ(pair.peer->Send(Payload(Pattern(sizes[i], channel * 3 + i)), channel), 0);
            }
        }
        for (uint32_t channel = firstChannel; channel <= 4; ++channel)
        {
            auto& client = atClient[channel - firstChannel];
            auto& peer = atPeer[channel - firstChannel];
            ASSERT_TRUE(client->WaitForMessages(sizes.size()) && peer->WaitForMessages(sizes.size()));
            auto toClient = client->Messages();
            auto toPeer = peer->Messages();
            std::set<std::thread::id> threads;
            for (size_t i = 0; i < sizes.size(); ++i)
            {
                // Sequences are counted per channel and direction: the third message on channel 4
                // has sequence 2, although the lower channels sent theirs over the same socket
                // before it. The final 0 says that nothing was merged.
                ExpectMessage(toPeer[i], Pattern(sizes[i], channel + i), static_cast<int32_t>(channel),
                              static_cast<int32_t>(i), 0);
                ExpectMessage(toClient[i], Pattern(sizes[i], channel * 3 + i), static_cast<int32_t>(channel),
                              static_cast<int32_t>(i), 0);
                threads.insert(toClient[i].thread);
            }
            EXPECT_EQ(threads.size(), 1u) << "one registration, one thread";
            // Callbacks must not run on the thread that sends and waits.
            EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
        }
        pair.client->Close();
        pair.peer->Close();
        for (uint32_t channel = firstChannel; channel <= 4; ++channel)
        {
            pair.client->RemoveCallback(atClient[channel - firstChannel], static_cast<int32_t>(channel));
            pair.peer->RemoveCallback(atPeer[channel - firstChannel], static_cast<int32_t>(channel));
        }
    }
}

// Frames of concurrent senders on one socket go out whole, one after the other.
TEST(NetworkConnectionTest, ConcurrentSendersNeverInterleaveTheirFrames)
{
    FramedPeer framedPeer;
    Pair pair = Connect(framedPeer, 0);
    ASSERT_TRUE(pair.client && pair.peer);
    VX::RCPtr<RecordingCallback> callback(new RecordingCallback);
    ASSERT_EQ(pair.peer->AddCallback(callback, 2), S_OK);
    constexpr uint32_t kEach = 100;
    // The seed also sets the length, 5001 or 5002 bytes, so the receiver can tell the senders
    // apart by size alone.
    auto sender = [&](uint32_t seed) {
        for (uint32_t i = 0; i < kEach; ++i)
            EXPECT_EQ(pair.client->Send(Payload(Pattern(5000 + seed, seed)), 2), 0);
    };
    std::thread first(sender, 1), second(sender, 2);
    first.join();
    second.join();
    ASSERT_TRUE(callback->WaitForMessages(2 * kEach));
    auto messages = callback->Messages();
    std::set<int32_t> sequences;
    for (const auto& message : messages)
    {
        // Any size other than 5001 is taken for the second sender, so a damaged length fails the
        // comparison that follows.
        uint32_t seed = message.bytes.size() == 5001 ? 1 : 2;
        EXPECT_TRUE(message.bytes == Pattern(5000 + seed, seed));
        sequences.insert(message.sequence);
    }
    // 200 different sequences with 199 as the highest: each send took a number of its own from the
    // channel's counter and none was skipped. Which sender got which number is left open.
    EXPECT_EQ(sequences.size(), 2 * kEach);
    EXPECT_EQ(*sequences.rbegin(), static_cast<int32_t>(2 * kEach - 1));
    pair.peer->Close();
    pair.peer->RemoveCallback(callback, 2);
}

// The peer accepts the stream but answers the pair greeting with wrong bytes. Only the client's
// result is checked; what Accept returns in this case is not part of the test.
TEST(NetworkConnectionTest, AWrongPairGreetingGivesNoConnection)
{
    FramedPeer framedPeer(/*wrongPairGreeting*/ true);
    Pair pair = Connect(framedPeer, LNetworkConnection::DatagramAndStream);
    EXPECT_FALSE(pair.client);
}

// With every port of the datagram socket's search taken (any user of the machine may take
// them), the client has no datagram port of its own to name: it makes no connection, rather
// than name the port after the search, whose holder would receive the peer's datagrams.
TEST(NetworkConnectionTest, NoDatagramPortOfItsOwnGivesNoConnection)
{
    std::vector<RawPeer> taken;
    // The bounds are inclusive, which makes 101 ports. The sockets stay in the vector to the end
    // of the test, since a port is taken only as long as its socket lives.
    for (uint32_t port = LNetworkSocket::DefaultPort; port <= LNetworkSocket::DefaultPort + 100u; ++port)
    {
        taken.emplace_back(RawPeer::Datagram);
        ASSERT_TRUE(taken.back().Bind(kLoopback, static_cast<uint16_t>(port)));
    }
    // A peer that answers a hello, if one comes, and sends a datagram to the port it names.
    RawPeer listener(RawPeer::Stream);
    // Bound and listening before the peer thread starts and before Create is called, so the
    // client's connect finds a listener whichever thread runs first.
    ASSERT_TRUE(listener.Bind(kLoopback, 0) && listener.Listen());
    // Set by the test thread and polled by the peer thread; it is the peer's only way out when the
    // client never connects.
    std::atomic<bool> done{false};
    auto peer = std::async(std::launch::async, [&] {
        pollfd incoming{listener.Handle(), POLLIN, 0};
        // Wakes every 50 ms to look at done, because an Accept without a caller might keep the
        // thread, and with it peer.get(), waiting.
        while (!done && poll(&incoming, 1, 50) == 0)
            continue;
        if (done)
            return;
        RawPeer stream = listener.Accept();
        // A client that gives up before its whole hello leaves fewer bytes here; there is then no
        // port to read, and the peer ends.
        std::vector<uint8_t> hello = stream.Receive(LNetworkConnection::HelloSize);
        if (hello.size() != LNetworkConnection::HelloSize)
            return;
        RawPeer datagrams(RawPeer::Datagram);
        datagrams.Bind(kLoopback, 0);
        std::vector<uint8_t> reply(LNetworkConnection::PairGreeting.begin(), LNetworkConnection::PairGreeting.end());
        // The answer is the greeting followed by the datagram port, low byte first: port 50000
        // (0xC350) goes out as 0x50, 0xC3.
        reply.insert(reply.end(),
                     {static_cast<uint8_t>(datagrams.Port()), static_cast<uint8_t>(datagrams.Port() >> 8)});
        stream.Send(reply);
        // Bytes 16 and 17 of the hello hold the port the client named, low byte first, so 0x50,
        // 0xC3 give 50000. The three bytes go to whoever holds that port, which is what the check
        // on the taken socket looks for.
        datagrams.SendTo(kLoopback, static_cast<uint16_t>(hello[16] | hello[17] << 8), {1, 2, 3});
        // Keeps the stream and the datagram socket open until the verdict, so that a refusal by
        // the client cannot come from the peer hanging up.
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    EXPECT_FALSE(LNetworkConnection::Create(kLoopback, listener.Port(), LNetworkConnection::DatagramAndStream));
    // The last socket holds DefaultPort + 100, the port a client would name if it went on past its
    // search.
    EXPECT_TRUE(taken.back().Receive(65536, 100).empty()) << "the peer's datagram reached the port's holder";
    // Has to come before get(): the peer thread leaves its loops only once this is set.
    done = true;
    peer.get();
}

// An answer naming datagram port 0 names none: the socket layer would take it for its default.
TEST(NetworkConnectionTest, APairGreetingAnsweredWithPortZeroGivesNoConnection)
{
    RawPeer listener(RawPeer::Stream);
    ASSERT_TRUE(listener.Bind(kLoopback, 0) && listener.Listen());
    auto answered = std::async(std::launch::async, [&] {
        RawPeer stream = listener.Accept();
        std::vector<uint8_t> reply(LNetworkConnection::PairGreeting.begin(), LNetworkConnection::PairGreeting.end());
        reply.insert(reply.end(), {0, 0});
        // Evaluated from left to right: a whole hello came, the answer went out, and then an empty
        // Receive stands for the end of the stream. A failed step skips the later ones and makes
        // the result false.
        return stream.Receive(LNetworkConnection::HelloSize).size() == LNetworkConnection::HelloSize &&
               stream.Send(reply) && stream.Receive().empty();
    });
    EXPECT_FALSE(LNetworkConnection::Create(kLoopback, listener.Port(), LNetworkConnection::DatagramAndStream));
    EXPECT_TRUE(answered.get()) << "the client did not end its stream";
}

// Registers one callback twice and follows both registrations from delivery to removal, then
// checks that a closed connection takes no new one.
TEST(NetworkConnectionTest, RegistrationsAreCheckedAndEachGetsItsOwnThread)
{
    FramedPeer framedPeer;
    Pair pair = Connect(framedPeer, 0);
    ASSERT_TRUE(pair.client && pair.peer);
    VX::RCPtr<RecordingCallback> twice(new RecordingCallback);
    // A null callback is refused, and so is the removal of one that was never registered.
    EXPECT_EQ(pair.client->AddCallback(nullptr, 0), E_FAIL);
    EXPECT_EQ(pair.client->RemoveCallback(twice, 0), E_FAIL);
    ASSERT_EQ(pair.client->AddCallback(twice, 0), S_OK);
    ASSERT_EQ(pair.client->AddCallback(twice, 0), S_OK);

    // Sent first on the shared stream, so it is read before the message on channel 0. It must be
    // dropped without disturbing what follows, and it does not use up a sequence of channel 0,
    // whose first message still has 0.
    ASSERT_EQ(pair.peer->Send(Payload(Pattern(10, 4)), 4), 0); // nobody listens on channel 4
    ASSERT_EQ(pair.peer->Send(Payload(Pattern(10, 0)), 0), 0);
    // One message, two registrations, hence two calls.
    ASSERT_TRUE(twice->WaitForMessages(2));
    auto messages = twice->Messages();
    ASSERT_EQ(messages.size(), 2u);
    for (const auto& message : messages)
        ExpectMessage(message, Pattern(10, 0), 0, 0, 0);
    EXPECT_NE(messages[0].thread, messages[1].thread);

    // Each removal takes away one of the two registrations, so the third finds nothing.
    EXPECT_EQ(pair.client->RemoveCallback(twice, 0), S_OK);
    EXPECT_EQ(pair.client->RemoveCallback(twice, 0), S_OK);
    EXPECT_EQ(pair.client->RemoveCallback(twice, 0), E_FAIL);
    pair.client->Close();
    EXPECT_FALSE(pair.client->IsConnected());
    EXPECT_EQ(pair.client->AddCallback(twice, 0), E_FAIL);
}

// The peer going away reaches every registration once per receive thread that saw it.
TEST(NetworkConnectionTest, ThePeerClosingIsReportedOncePerRegistration)
{
    // These types have a single stream socket and so a single receive thread, which makes the
    // expected number exactly one. The datagram and stream type has two threads that could each
    // report.
    for (int32_t type : {0, 1})
    {
        FramedPeer framedPeer;
        Pair pair = Connect(framedPeer, type);
        ASSERT_TRUE(pair.client && pair.peer);
        VX::RCPtr<RecordingCallback> first(new RecordingCallback), second(new RecordingCallback);
        // Channels 0 and 3, of which neither carried a message: the error goes to registrations
        // whatever their channel.
        ASSERT_EQ(pair.client->AddCallback(first, 0), S_OK);
        ASSERT_EQ(pair.client->AddCallback(second, 3), S_OK);
        pair.peer->Close();
        // Lets go of the peer as well, which closes its sockets and ends the stream the client
        // reads.
        pair.peer = nullptr;
        ASSERT_TRUE(first->WaitForErrors(1) && second->WaitForErrors(1));
        EXPECT_EQ(first->Errors(), std::vector<NetworkError>{NETWORK_CONNECTION_CLOSED});
        EXPECT_EQ(second->Errors(), std::vector<NetworkError>{NETWORK_CONNECTION_CLOSED});
        pair.client->RemoveCallback(first, 0);
        pair.client->RemoveCallback(second, 3);
    }
}

// Measures how long the release of a closed connection takes when it has two sockets, and so two
// receive threads, to wind up.
TEST(NetworkConnectionTest, CloseEndsTheReceiveThreadsPromptly)
{
    FramedPeer framedPeer;
    Pair pair = Connect(framedPeer, LNetworkConnection::DatagramAndStream);
    ASSERT_TRUE(pair.client && pair.peer);
    VX::RCPtr<RecordingCallback> callback(new RecordingCallback);
    ASSERT_EQ(pair.client->AddCallback(callback, 2), S_OK);
    ASSERT_EQ(pair.client->RemoveCallback(callback, 2), S_OK);
    pair.client->Close();
    EXPECT_FALSE(pair.client->IsConnected());
    // The clock starts after Close, so only the release is timed. The limit of 1500 ms equals
    // three of the receive threads' half-second waits, which leaves room for a wait already under
    // way.
    auto start = std::chrono::steady_clock::now();
    pair.client = nullptr; // joins both receive threads
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_TRUE(callback->Errors().empty());
}

// Each running receive thread counts its empty waits of half a second.
TEST(NetworkConnectionTest, IdleTimeGrowsByTheEmptyWaits)
{
    FramedPeer framedPeer;
    Pair pair = Connect(framedPeer, LNetworkConnection::DatagramAndStream);
    ASSERT_TRUE(pair.client && pair.peer);
    VX::RCPtr<RecordingCallback> callback(new RecordingCallback);
    ASSERT_EQ(pair.client->AddCallback(callback, 2), S_OK);
    ASSERT_TRUE(Eventually([&] { return pair.client->GetIdleTime() >= 1000; }));
    // Each empty wait adds 500, so the value stays a multiple of 500 even if another wait ends
    // between this call and the last one.
    EXPECT_EQ(pair.client->GetIdleTime() % 500, 0u);
    pair.client->Close();
    pair.client->RemoveCallback(callback, 2);
}

// Goes through the outcomes of a reply wait on one connection: an answer in time, a timeout, an
// answer after the timeout, and calls refused at once. The steps build on each other, since the
// timeout starts with the first answer still in the slot.
TEST(NetworkConnectionTest, AReplyWaitGetsTheAnswerOrTimesOutWithAnEmptySlot)
{
    // Answers every request on channel 2 with its bytes reversed on channel 3.
    class Responder : public RecordingCallback
    {
    public:
        // A plain bool is enough because it changes only between requests: the first call read it
        // before sending its reply, and the second request goes out after the change.
        bool answer = true;
        void OnMessageReceived(const VX::RCPtr<LNetworkConnection>& connection, const VX::RCPtr<VX::LIBuffer>& payload,
                               int32_t channel, int32_t sequence, int32_t count) override
        {
            // Recorded even when no answer follows, so a test can see that the request arrived.
            RecordingCallback::OnMessageReceived(connection, payload, channel, sequence, count);
            if (!answer)
                return;
            const auto* data = static_cast<const uint8_t*>(payload->GetData());
            std::vector<uint8_t> reversed(data, data + payload->GetLength());
            std::reverse(reversed.begin(), reversed.end());
            connection->Send(Payload(reversed), 3);
        }
    };
    FramedPeer framedPeer;
    Pair pair = Connect(framedPeer, 0);
    ASSERT_TRUE(pair.client && pair.peer);
    VX::RCPtr<Responder> responder(new Responder);
    ASSERT_EQ(pair.peer->AddCallback(responder, 2), S_OK);

    VX::RCPtr<VX::LIBuffer> reply;
    // The request goes out on channel 2 and the wait listens on channel 3, where the responder
    // answers; 5000 is the limit in milliseconds.
    ASSERT_EQ(pair.client->SendAndWaitForReply(Payload({1, 2, 3}), 2, &reply, 3, 5000, nullptr), 0);
    ASSERT_TRUE(reply);
    const auto* bytes = static_cast<const uint8_t*>(reply->GetData());
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + reply->GetLength()), (std::vector<uint8_t>{3, 2, 1}));

    // Registered after the first reply was taken, so the first message it records is the late one.
    VX::RCPtr<RecordingCallback> late(new RecordingCallback);
    ASSERT_EQ(pair.client->AddCallback(late, 3), S_OK);
    responder->answer = false;
    ASSERT_TRUE(responder->WaitForMessages(1));
    auto start = std::chrono::steady_clock::now();
    // The slot still holds the first answer here; a timeout has to empty it, or a caller could
    // take the old reply for the new one.
    EXPECT_EQ(pair.client->SendAndWaitForReply(Payload({9}), 2, &reply, 3, 100, nullptr), NETWORK_RECEIVE_TIMEOUT);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(reply);
    EXPECT_GE(waited, std::chrono::milliseconds(100));
    // Ended by its own limit, not by the 5 s of the first wait (a loaded machine may add a second).
    EXPECT_LT(waited, std::chrono::milliseconds(5000));

    // With no wait left on channel 3 the message goes to the registration, and the slot of the
    // wait that gave up stays empty.
    ASSERT_EQ(pair.peer->Send(Payload({7, 7}), 3), 0); // the late answer
    ASSERT_TRUE(late->WaitForMessages(1));
    EXPECT_EQ(late->Messages()[0].bytes, (std::vector<uint8_t>{7, 7}));
    EXPECT_FALSE(reply);

    EXPECT_EQ(pair.client->SendAndWaitForReply(Payload({1}), 9, &reply, 3, 100, nullptr), -1)
        << "a channel without a socket fails without a wait";
    EXPECT_EQ(pair.client->SendAndWaitForReply(Payload({1}), 2, nullptr, 3, 100, nullptr), E_INVALIDARG)
        << "without a slot for the reply";
    pair.client->RemoveCallback(late, 3);
    pair.peer->RemoveCallback(responder, 2);
}

// A datagram greeting is answered from a new socket of the peer: the client takes the answer
// from that port, but only from the host it greeted.
TEST(NetworkConnectionTest, TheDatagramGreetingConnectsToTheAnsweringPort)
{
    VX::RCPtr<LNetworkSocket> acceptor(new LNetworkSocket(LNetworkSocket::Datagram));
    // The acceptor is bound with the greeting as its key, the same bytes the other datagram test
    // expects from the client.
    auto key = Payload(
        std::vector<uint8_t>(LNetworkConnection::StreamGreeting.begin(), LNetworkConnection::StreamGreeting.end()));
    ASSERT_EQ(acceptor->Bind(kLoopback, 53000, false, key.Get()), 0);
    // Accept needs a thread of its own, as ConnectSocket waits for the answer it gives. A failed
    // Accept leaves the pointer null, which the assertion below catches.
    auto accepted = std::async(std::launch::async, [&] {
        VX::RCPtr<LNetworkSocket> socket;
        acceptor->Accept(socket, true);
        return socket;
    });
    auto client = LNetworkConnection::ConnectSocket(kLoopback, 53000, LNetworkSocket::Datagram, {});
    auto peer = accepted.get();
    ASSERT_TRUE(client && peer);
    // The answering socket is not the one that was greeted, so the client has to have followed it
    // to the new port for its next datagram to arrive.
    EXPECT_NE(peer->GetPort(), 53000);
    int32_t sent = 0;
    ASSERT_EQ(client->Send("hello", 5, sent), 0);
    ASSERT_TRUE(peer->WaitReadable(5000000));
    char received[8] = {};
    int32_t count = 0;
    ASSERT_EQ(peer->Receive(received, sizeof received, count, false), 0);
    EXPECT_EQ(std::string(received, static_cast<size_t>(count)), "hello");
}

// Plays the peer with raw sockets, so that an answer from a foreign host can be placed ahead of
// the right one.
TEST(NetworkConnectionTest, TheDatagramGreetingIgnoresOtherHosts)
{
    const std::vector<uint8_t> greeting(LNetworkConnection::StreamGreeting.begin(),
                                        LNetworkConnection::StreamGreeting.end());
    RawPeer greeted(RawPeer::Datagram), stranger(RawPeer::Datagram), answering(RawPeer::Datagram);
    ASSERT_TRUE(greeted.Bind(kLoopback, 53001));
    ASSERT_TRUE(stranger.Bind(0x7F000002, 0));
    ASSERT_TRUE(answering.Bind(kLoopback, 0));
    auto peer = std::async(std::launch::async, [&] {
        uint16_t clientPort = 0;
        if (greeted.ReceiveFrom(clientPort) != greeting)
            return false;
        // Both send the same bytes, the stranger first, so a client that checked only the contents
        // would connect to the stranger.
        return stranger.SendTo(kLoopback, clientPort, greeting) && answering.SendTo(kLoopback, clientPort, greeting);
    });
    auto client = LNetworkConnection::ConnectSocket(kLoopback, 53001, LNetworkSocket::Datagram, {});
    ASSERT_TRUE(peer.get());
    ASSERT_TRUE(client);
    int32_t sent = 0;
    ASSERT_EQ(client->Send("to you", 6, sent), 0);
    // Shows where the client ended up: its datagram reaches the socket that answered from the
    // greeted host.
    EXPECT_EQ(answering.Receive(), (std::vector<uint8_t>{'t', 'o', ' ', 'y', 'o', 'u'}));
}

namespace
{
// Holds its first call until the test lets it go.
class GatedCallback : public RecordingCallback
{
public:
    void OnMessageReceived(const VX::RCPtr<LNetworkConnection>& connection, const VX::RCPtr<VX::LIBuffer>& payload,
                           int32_t channel, int32_t sequence, int32_t count) override
    {
        // Recorded before the wait, so WaitForMessages(1) returns while the call is still held at
        // the gate.
        RecordingCallback::OnMessageReceived(connection, payload, channel, sequence, count);
        // A promise hands out its future once and a second get_future throws, so only one call per
        // object may get here. The test keeps to this by having the other calls dropped.
        gate.get_future().wait();
    }
    std::promise<void> gate;
    std::once_flag opened;
    void Open()
    {
        // Setting the promise twice would throw; the flag lets Open be called again without harm.
        std::call_once(opened, [&] { gate.set_value(); });
    }
};

// A message as the receive side would post it, on channel 0 with sequence 0. Its payload is never
// filled in, so tests can tell messages apart only by length.
VX::RCPtr<LNetworkConnectionSendBuffer> Message(uint32_t length)
{
    VX::RCPtr<LNetworkConnectionSendBuffer> message(new LNetworkConnectionSendBuffer(length));
    message->Header() = NetworkMessageHeader::Plain(length, 0, 0);
    return message;
}
}

// Removing a registration drops the calls still waiting; the running one finishes. Workers
// come from the process-wide reuse allocator: a worker's block serves the next one.
TEST(NetworkCallbackerTest, AStoppedRegistrationDropsItsWaitingCallsAndWorkersReuseTheirBlocks)
{
    using LCallbacker = LNetworkConnection::LCallbacker;
    // Built on null sockets: messages are posted straight to the registration and nothing crosses
    // a network.
    VX::RCPtr<LNetworkConnection> connection(new LNetworkConnection(nullptr, nullptr, 7));
    VX::RCPtr<GatedCallback> callback(new GatedCallback);
    VX::RCPtr<LCallbacker> registration(new LCallbacker(0, connection, callback));
    // The lengths name the messages: 1 is to run, 2 and 3 are to wait.
    for (uint32_t length : {1, 2, 3})
        LCallbacker::Post(registration, Message(length));
    ASSERT_TRUE(callback->WaitForMessages(1));
    // Makes sure both later calls are queued behind the held one before Stop begins; otherwise
    // there might be nothing to drop.
    ASSERT_TRUE(Eventually([&] { return registration->mPool->GetQueuedCount() == 2; }));
    // Stop gets its own thread because the running call ends only at Open below; a Stop that waits
    // for it on this thread would never let the test get there.
    std::thread stopper([&] { registration->Stop(); });
    // The queue empties while the gate is still shut, so the two calls were dropped and not run.
    ASSERT_TRUE(Eventually([&] { return registration->mPool->GetQueuedCount() == 0; }));
    callback->Open();
    stopper.join();
    ASSERT_EQ(callback->Messages().size(), 1u);
    EXPECT_EQ(callback->Messages()[0].bytes.size(), 1u);
    LCallbacker::Post(registration, Message(4)); // a stopped pool takes nothing
    EXPECT_EQ(callback->Messages().size(), 1u);

    // At least three, not exactly three, since the allocator is shared by the whole process and
    // may have held blocks before.
    uint32_t blocks = LCallbacker::LCallBackThreadWorker::Pool().BlockCount();
    EXPECT_GE(blocks, 3u) << "three workers lived at once";
    VX::RCPtr<RecordingCallback> recorder(new RecordingCallback);
    VX::RCPtr<LCallbacker> next(new LCallbacker(0, connection, recorder));
    for (size_t i = 1; i <= 20; ++i)
    {
        LCallbacker::Post(next, Message(5));
        // Waits for each call before posting the next, so few workers live at once and the blocks
        // already there can serve all twenty.
        ASSERT_TRUE(recorder->WaitForMessages(i));
    }
    next->Stop();
    EXPECT_EQ(LCallbacker::LCallBackThreadWorker::Pool().BlockCount(), blocks);
}

// The service thread holds its connection; letting go of the connection stops it, so that the
// connection and its sockets go.
TEST(NetworkConnectionTest, ReleasingAConnectionStopsItsServiceThreadAndClosesItsSockets)
{
    FramedPeer framedPeer;
    // Taken once framedPeer exists, so whatever sockets it opened for itself do not count in the
    // differences below.
    int32_t before = LNetworkSocket::GetOpenSocketCount();
    Pair pair = Connect(framedPeer, LNetworkConnection::DatagramAndStream);
    ASSERT_TRUE(pair.client && pair.peer);
    VX::RCPtr<RecordingCallback> callback(new RecordingCallback);
    ASSERT_EQ(pair.client->AddCallback(callback, 0), S_OK);
    ASSERT_EQ(pair.peer->Send(Payload(Pattern(10, 1)), 0), 0);
    // The delivery shows that the client's service thread is running when the connection is let
    // go.
    ASSERT_TRUE(callback->WaitForMessages(1));
    ASSERT_EQ(pair.client->RemoveCallback(callback, 0), S_OK);
    // Two ends with a datagram and a stream socket each.
    EXPECT_EQ(LNetworkSocket::GetOpenSocketCount(), before + 4);
    // No Close comes first: the release alone has to stop the thread that holds the connection.
    pair.client = nullptr;
    pair.peer = nullptr;
    // Read at once and without a retry, so the sockets must be closed by the time the releases
    // return.
    EXPECT_EQ(LNetworkSocket::GetOpenSocketCount(), before);
}
