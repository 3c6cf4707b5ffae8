// What a receive thread makes of the bytes a raw peer writes: frames found in garbage, damaged
// headers skipped, header extensions dropped, fragments put together, and every size the peer
// announces bounded.
#include "tests/Tesslink/Common/NetworkConnectionFixtures.h"
#include "tests/support/Net/NetworkTestKit.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

using namespace TestSupport;

namespace
{
constexpr uint32_t kLoopback = 0x7F000001;

// One message as the callback must record it. A message put together from fragments carries the
// sequence of its last fragment and a count of 1 minus the number of fragments: three fragments
// numbered 7, 8 and 9 give sequence 9 and count -2. An unsplit message has its merged count there
// instead, 0 when nothing was merged.
struct Expected
{
    std::vector<uint8_t> bytes;
    int32_t sequence;
    int32_t count;
};

struct FramingCase
{
    const char* name;
    std::vector<uint8_t> written; // in one write
    std::vector<Expected> delivered;
    // Cases that leave this out run with the default cap; the two that end in 4096 lower it so
    // that small payloads can pass it.
    uint32_t frameCap = LNetworkConnection::DefaultFrameCap;
};

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> joined;
    for (const auto& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

RawFrame Plain(size_t length, int32_t sequence, uint32_t channel = 0)
{
    RawFrame frame;
    // The sequence doubles as the seed, so a case can state the bytes it expects as
    // Pattern(length, sequence) without keeping the frame.
    frame.payload = Pattern(length, static_cast<uint32_t>(sequence));
    frame.sequence = sequence;
    frame.channel = channel;
    return frame;
}

// Takes the frame by value, so the change touches a copy only. The plain function pointer accepts
// only lambdas that capture nothing.
RawFrame With(RawFrame frame, void (*change)(RawFrame&))
{
    change(frame);
    return frame;
}

// The index counts from 0, and each fragment has a sequence number of its own, so a case can break
// the index order and the numbering separately.
RawFrame Fragment(size_t length, int32_t sequence, uint32_t count, uint32_t index)
{
    RawFrame frame = Plain(length, sequence);
    frame.fragmentCount = count;
    frame.fragmentIndex = index;
    return frame;
}

// A type-0 connection to a raw peer that has read the stream greeting.
struct RawConnection
{
    RawPeer listener{RawPeer::Stream};
    VX::RCPtr<LNetworkConnection> client;
    RawPeer peer{RawPeer::Stream};

    bool Open()
    {
        // Port 0 lets the system choose a free port, which Port() then reports to the client.
        if (!listener.Bind(kLoopback, 0) || !listener.Listen())
            return false;
        // The client connects before Accept runs on this same thread. That works because the
        // listening socket completes the connection by itself and the greeting waits in the socket
        // until it is read.
        client = LNetworkConnection::Create(kLoopback, listener.Port(), 0);
        if (!client)
            return false;
        peer = listener.Accept();
        // Taking the 16 greeting bytes off the stream leaves the peer at its start for whatever a
        // test does next; any other bytes make Open fail.
        return peer.Receive(16) == std::vector<uint8_t>(LNetworkConnection::StreamGreeting.begin(),
                                                        LNetworkConnection::StreamGreeting.end());
    }
};

std::vector<FramingCase> Cases()
{
    std::vector<uint8_t> garbage = {0x00, 0xFF, 0x13, 0xE1, 0x5C, 0x78, 0x28, 0x1E, 0x13, 0x13, 0xE1};
    // Most damaged frames are followed by a good one with another length and sequence, which shows
    // that the reader found its place again. In the cap cases 5000 bytes are dropped while exactly
    // 4096 pass, and two fragments of 3000 fit one by one but make 6000 together, so the whole
    // message is dropped.
    return {
        {"garbage before a frame", Join({garbage, Plain(100, 1).Bytes()}), {{Pattern(100, 1), 1, 0}}},
        {"two frames in one write",
         Join({Plain(10, 1).Bytes(), Plain(20, 2).Bytes()}),
         {{Pattern(10, 1), 1, 0}, {Pattern(20, 2), 2, 0}}},
        {"version 3",
         Join({With(Plain(30, 1), [](RawFrame& f) { f.version = 3; }).Bytes(), Plain(5, 2).Bytes()}),
         {{Pattern(5, 2), 2, 0}}},
        {"a 60-byte header with flags",
         With(Plain(30, 1),
              [](RawFrame& f) {
                  // A plain header has 52 bytes, so this one is 8 longer. Those 8 must not show up
                  // in the payload: exactly 30 bytes are delivered. Without the flags the same
                  // length is refused, as the next case shows.
                  f.headerSize = 60;
                  f.headerFlags = 1;
              })
             .Bytes(),
         {{Pattern(30, 1), 1, 0}}},
        {"a long header without flags",
         Join({With(Plain(30, 1), [](RawFrame& f) { f.headerSize = 60; }).Bytes(), Plain(6, 2).Bytes()}),
         {{Pattern(6, 2), 2, 0}}},
        {"an oversized header",
         Join({With(Plain(30, 1),
                    [](RawFrame& f) {
                        // The flags are set here too, so it is the length alone that gets this
                        // frame refused.
                        f.headerSize = 1028;
                        f.headerFlags = 1;
                    })
                   .Bytes(),
               Plain(7, 2).Bytes()}),
         {{Pattern(7, 2), 2, 0}}},
        {"channel 7", Join({Plain(8, 1, 7).Bytes(), Plain(9, 2).Bytes()}), {{Pattern(9, 2), 2, 0}}},
        {"a stray fragment", Join({Fragment(8, 1, 3, 1).Bytes(), Plain(9, 2).Bytes()}), {{Pattern(9, 2), 2, 0}}},
        {"three fragments",
         Join({Fragment(10, 7, 3, 0).Bytes(), Fragment(9000, 8, 3, 1).Bytes(), Fragment(3, 9, 3, 2).Bytes()}),
         {{Join({Pattern(10, 7), Pattern(9000, 8), Pattern(3, 9)}), 9, -2}}},
        {"a whole message ends a reassembly",
         Join({Fragment(10, 1, 2, 0).Bytes(), Plain(4, 2).Bytes(), Fragment(10, 3, 2, 1).Bytes()}),
         {{Pattern(4, 2), 2, 0}}},
        {"merged messages",
         With(Plain(12, 1), [](RawFrame& f) { f.mergedCount = 4; }).Bytes(),
         {{Pattern(12, 1), 1, 4}}},
        {"an empty payload", Plain(0, 1).Bytes(), {{{}, 1, 0}}},
        {"a payload past the cap",
         Join({Plain(5000, 1).Bytes(), Plain(4096, 2).Bytes()}),
         {{Pattern(4096, 2), 2, 0}},
         4096},
        {"a reassembly past the cap",
         Join({Fragment(3000, 1, 2, 0).Bytes(), Fragment(3000, 2, 2, 1).Bytes(), Plain(3, 3).Bytes()}),
         {{Pattern(3, 3), 3, 0}},
         4096},
    };
}

// Only a split message whose fragments all came, each once and in order, is put together:
// anything else is dropped whole, and no count the peer writes overflows the one delivered.
std::vector<FramingCase> FragmentCases()
{
    // Read as int32 this count is -2147483648, and 1 minus that would be 2147483649, two past
    // INT32_MAX.
    const uint32_t past = 0x80000000u; // 1 - count leaves the range of int32
    // An empty list means that only the marker frame may arrive. In the last case the fragment
    // with count 3 breaks the first message, and index 0 then starts afresh: 10 + 7 bytes come out
    // with sequence 4 and count 1 - 2 = -1. A merged count too large for int32 is delivered as
    // INT32_MAX, with its payload intact.
    return {
        {"fragments out of order",
         Join({Fragment(10, 1, 3, 0).Bytes(), Fragment(10, 3, 3, 2).Bytes(), Fragment(10, 2, 3, 1).Bytes()}),
         {}},
        {"a missing fragment", Join({Fragment(10, 1, 3, 0).Bytes(), Fragment(10, 3, 3, 2).Bytes()}), {}},
        {"a repeated fragment",
         Join({Fragment(10, 1, 3, 0).Bytes(), Fragment(10, 2, 3, 1).Bytes(), Fragment(10, 2, 3, 1).Bytes(),
               Fragment(10, 3, 3, 2).Bytes()}),
         {}},
        {"a fragment of another count", Join({Fragment(10, 1, 3, 0).Bytes(), Fragment(10, 2, 2, 1).Bytes()}), {}},
        {"a count past the signed range",
         Join({Fragment(10, 1, past, 0).Bytes(), Fragment(10, 2, past, past - 1).Bytes()}),
         {}},
        {"a merged count past the signed range",
         With(Plain(12, 1), [](RawFrame& f) { f.mergedCount = 0x80000000u; }).Bytes(),
         {{Pattern(12, 1), 1, INT32_MAX}}},
        {"a whole split message after a broken one",
         Join({Fragment(10, 1, 2, 0).Bytes(), Fragment(10, 2, 3, 1).Bytes(), Fragment(10, 3, 2, 0).Bytes(),
               Fragment(7, 4, 2, 1).Bytes()}),
         {{Join({Pattern(10, 3), Pattern(7, 4)}), 4, -1}}},
    };
}

// Each case gets a new connection, so no half-read frame or open reassembly carries over to the
// next. The function returns void because the ASSERT macros need that.
void ExpectDelivered(const std::vector<FramingCase>& cases)
{
    for (const FramingCase& framing : cases)
    {
        SCOPED_TRACE(framing.name);
        // The cap is static, shared by all connections, so it is set before this one opens and put
        // back after the case.
        LNetworkConnection::SetFrameCap(framing.frameCap);
        RawConnection connection;
        ASSERT_TRUE(connection.Open());
        auto& client = connection.client;
        auto& peer = connection.peer;
        VX::RCPtr<RecordingCallback> callback(new RecordingCallback);
        ASSERT_EQ(client->AddCallback(callback, 0), S_OK);

        // A last frame marks the end: nothing the case wrote may come after it.
        std::vector<uint8_t> marker = Plain(1, 99).Bytes();
        // One stream keeps the order, so the marker is read after everything the case wrote.
        ASSERT_TRUE(peer.Send(Join({framing.written, marker})));
        ASSERT_TRUE(callback->WaitForMessages(framing.delivered.size() + 1));
        auto messages = callback->Messages();
        // Together with the check of the last sequence this catches a frame that should have been
        // dropped. If nothing is expected but one message slips through, there are either two
        // messages here, or one whose sequence is not 99.
        ASSERT_EQ(messages.size(), framing.delivered.size() + 1);
        for (size_t i = 0; i < framing.delivered.size(); ++i)
        {
            EXPECT_EQ(messages[i].bytes.size(), framing.delivered[i].bytes.size()) << i;
            // Compared inside EXPECT_TRUE so that a mismatch does not print the payload; the size
            // check before it shows both lengths.
            EXPECT_TRUE(messages[i].bytes == framing.delivered[i].bytes) << i;
            EXPECT_EQ(messages[i].sequence, framing.delivered[i].sequence) << i;
            EXPECT_EQ(messages[i].count, framing.delivered[i].count) << i;
        }
        EXPECT_EQ(messages.back().sequence, 99);
        client->Close();
        client->RemoveCallback(callback, 0);
        LNetworkConnection::SetFrameCap(LNetworkConnection::DefaultFrameCap);
    }
}
}

TEST(NetworkFramingTest, DeliversExactlyTheValidPayloads)
{
    ExpectDelivered(Cases());
}

TEST(NetworkFramingTest, OnlyCompleteFragmentsInOrderMakeAMessage)
{
    ExpectDelivered(FragmentCases());
}

// Acknowledgements and resend requests are the connection's own business: no registration
// sees them, on any connection.
TEST(NetworkFramingTest, ControlFramesAreNeverDelivered)
{
    RawConnection connection;
    ASSERT_TRUE(connection.Open());
    auto& client = connection.client;
    auto& peer = connection.peer;
    VX::RCPtr<RecordingCallback> control(new RecordingCallback), marker(new RecordingCallback);
    // One callback listens on both control channels, so a delivery on either would show in the
    // same list.
    ASSERT_EQ(client->AddCallback(control, 5), S_OK);
    ASSERT_EQ(client->AddCallback(control, 6), S_OK);
    ASSERT_EQ(client->AddCallback(marker, 0), S_OK);
    // The marker goes last: once it arrives, the receive thread has already read both control
    // frames. Without it an empty list could just mean that nothing had been read yet.
    ASSERT_TRUE(peer.Send(Join({Plain(8, 1, 5).Bytes(), Plain(8, 2, 6).Bytes(), Plain(3, 3, 0).Bytes()})));
    ASSERT_TRUE(marker->WaitForMessages(1));
    EXPECT_TRUE(control->Messages().empty());
    client->Close();
    client->RemoveCallback(control, 5);
    client->RemoveCallback(control, 6);
    client->RemoveCallback(marker, 0);
}

// A payload the frame cap allows but no buffer can hold ends the receive thread, and every
// registration hears of it once.
TEST(NetworkFramingTest, AFrameNoBufferCanHoldEndsTheReceiveThread)
{
    // With a lower cap the frame would merely be skipped, as in the cap cases above, and the
    // thread would go on.
    LNetworkConnection::SetFrameCap(UINT32_MAX);
    RawConnection connection;
    ASSERT_TRUE(connection.Open());
    auto& client = connection.client;
    auto& peer = connection.peer;
    VX::RCPtr<RecordingCallback> first(new RecordingCallback), second(new RecordingCallback);
    ASSERT_EQ(client->AddCallback(first, 0), S_OK);
    // Nothing is sent on channel 3, so this registration can only learn of the failure because the
    // connection tells all of them.
    ASSERT_EQ(client->AddCallback(second, 3), S_OK);
    std::vector<uint8_t> huge = Plain(0, 1).Bytes();
    const uint32_t totalSize = UINT32_MAX; // a 4 GiB payload
    // The total size sits at byte 16 of the header and includes the 52 header bytes, so the
    // announced payload is 4294967295 - 52 = 4294967243 bytes, of which only the next small frame
    // follows.
    std::memcpy(huge.data() + 16, &totalSize, 4);
    ASSERT_TRUE(peer.Send(Join({huge, Plain(5, 2).Bytes()})));
    ASSERT_TRUE(first->WaitForErrors(1) && second->WaitForErrors(1));
    EXPECT_EQ(first->Errors(), std::vector<NetworkError>{NETWORK_RECEIVE_FAILED});
    EXPECT_EQ(second->Errors(), std::vector<NetworkError>{NETWORK_RECEIVE_FAILED});
    EXPECT_TRUE(first->Messages().empty());
    client->Close();
    client->RemoveCallback(first, 0);
    client->RemoveCallback(second, 3);
    LNetworkConnection::SetFrameCap(LNetworkConnection::DefaultFrameCap);
}

namespace
{
// Takes no message until it is opened: the messages for it wait in its registration's pool,
// each holding its receive buffer.
class GatedCallback : public RecordingCallback
{
public:
    void OnMessageReceived(const VX::RCPtr<LNetworkConnection>& connection, const VX::RCPtr<VX::LIBuffer>& payload,
                           int32_t channel, int32_t sequence, int32_t count) override
    {
        {
            std::unique_lock<std::mutex> guard(mGateLock);
            // The flag is tested before waiting and again after each wake-up, so an Open that came
            // earlier is not missed. The gate never closes again.
            mGateChanged.wait(guard, [&] { return mOpen; });
        }
        // Called after the gate's lock is released, so recording a message does not hold up Open.
        RecordingCallback::OnMessageReceived(connection, payload, channel, sequence, count);
    }
    void Open()
    {
        std::lock_guard<std::mutex> guard(mGateLock);
        mOpen = true;
        mGateChanged.notify_all();
    }

private:
    std::mutex mGateLock;
    std::condition_variable mGateChanged;
    bool mOpen = false;
};
}

// A peer that sends faster than this side takes its messages: once the messages waiting hold
// the receive cap, the socket's receive thread stops, and every registration hears why.
TEST(NetworkFramingTest, MessagesNobodyTakesEndTheReceiveThreadAtTheCap)
{
    constexpr uint32_t kCap = 64 * 1024;
    // 200 frames of 52 + 100 bytes are 30400 bytes, less than the 65536 of the cap. The cap is
    // still reached, because a waiting message counts with the whole receive buffer it holds, not
    // with its 100 bytes.
    constexpr int32_t kSent = 200;
    LNetworkConnection::SetReceiveCap(kCap);
    RawConnection connection;
    ASSERT_TRUE(connection.Open());
    auto& client = connection.client;
    VX::RCPtr<GatedCallback> slow(new GatedCallback);
    VX::RCPtr<RecordingCallback> idle(new RecordingCallback);
    ASSERT_EQ(client->AddCallback(slow, 0), S_OK);
    // This callback is not gated, so it can report the error while the slow one is still blocked.
    ASSERT_EQ(client->AddCallback(idle, 3), S_OK);
    std::vector<uint8_t> flood;
    for (int32_t sequence = 0; sequence < kSent; ++sequence)
    {
        auto frame = Plain(100, sequence).Bytes();
        flood.insert(flood.end(), frame.begin(), frame.end());
    }
    ASSERT_TRUE(connection.peer.Send(flood));
    // The gate must stay shut until this error has come: opened earlier, the slow callback would
    // hand buffers back and the cap might not be reached.
    ASSERT_TRUE(idle->WaitForErrors(1));
    EXPECT_EQ(idle->Errors(), std::vector<NetworkError>{NETWORK_OBJECT_OUT_OF_MEMORY});
    slow->Open();
    ASSERT_TRUE(slow->WaitForErrors(1));
    // The buffers of the pool the reader starts with, and those the cap allows beyond them.
    EXPECT_LE(slow->Messages().size(), 10 + kCap / NetworkFrameReader::BufferPayload);
    EXPECT_EQ(slow->Errors(), std::vector<NetworkError>{NETWORK_OBJECT_OUT_OF_MEMORY});
    client->Close();
    client->RemoveCallback(slow, 0);
    client->RemoveCallback(idle, 3);
    // The receive cap is static as well, so later tests would otherwise run with the small one.
    LNetworkConnection::SetReceiveCap(NetworkFrameReader::DefaultHeldCap);
}
