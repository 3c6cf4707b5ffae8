// The reliable channels of a type-2 connection with their service passes run by the test on
// the clock it steps: against a raw peer that reads and writes the datagrams and control
// frames itself, so that every frame, acknowledgement, resend request and retransmission is
// counted exactly, and against the framed peer for whole messages.
#include "Platform/Core/WaitClock.h"
#include "tests/Tesslink/Common/NetworkConnectionFixtures.h"
#include "tests/support/Eventually.h"
#include "tests/support/Net/FramedPeer.h"
#include "tests/support/Net/NetworkTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <future>

using namespace TestSupport;

namespace
{
constexpr uint32_t kLoopback = 0x7F000001;
constexpr auto kByCaller = LNetworkConnection::ServicePasses::ByCaller;

struct Frame
{
    NetworkMessageHeader header;
    std::vector<uint8_t> payload;
};

Frame Parse(const std::vector<uint8_t>& bytes)
{
    Frame frame{};
    EXPECT_GE(bytes.size(), sizeof frame.header);
    if (bytes.size() < sizeof frame.header)
        return frame;
    std::memcpy(&frame.header, bytes.data(), sizeof frame.header);
    EXPECT_EQ(frame.header.totalSize, bytes.size());
    frame.payload.assign(bytes.begin() + sizeof frame.header, bytes.end());
    return frame;
}

std::vector<uint8_t> ControlBytes(uint32_t controlChannel, uint32_t channel, int32_t value)
{
    RawFrame frame;
    frame.channel = controlChannel;
    frame.payload.resize(8);
    std::memcpy(frame.payload.data(), &channel, 4);
    std::memcpy(frame.payload.data() + 4, &value, 4);
    return frame.Bytes();
}

RawFrame Reliable(size_t length, int32_t sequence, uint32_t channel = 0)
{
    RawFrame frame;
    frame.payload = Pattern(length, static_cast<uint32_t>(sequence));
    frame.sequence = sequence;
    frame.channel = channel;
    frame.fragmentCount = 1;
    return frame;
}

// The server side of a type-2 connection written by hand: the pair greeting answered, a
// datagram socket of its own, every frame read and written as bytes.
class RawPairPeer
{
public:
    RawPairPeer()
    {
        EXPECT_TRUE(mListener.Bind(kLoopback, 0) && mListener.Listen());
        EXPECT_TRUE(mDatagrams.Bind(kLoopback, 0));
    }
    uint16_t Port() const { return mListener.Port(); }

    // Answers the client's hello; false when it was not one.
    bool Accept()
    {
        mStream = mListener.Accept();
        std::vector<uint8_t> hello = mStream.Receive(LNetworkConnection::HelloSize);
        if (hello.size() != LNetworkConnection::HelloSize ||
            std::memcmp(hello.data(), LNetworkConnection::PairGreeting.data(), 16) != 0)
            return false;
        uint16_t clientPort = static_cast<uint16_t>(hello[16] | hello[17] << 8);
        std::vector<uint8_t> reply(LNetworkConnection::PairGreeting.begin(), LNetworkConnection::PairGreeting.end());
        reply.push_back(static_cast<uint8_t>(mDatagrams.Port()));
        reply.push_back(static_cast<uint8_t>(mDatagrams.Port() >> 8));
        return mDatagrams.Connect(kLoopback, clientPort) && mStream.Send(reply);
    }

    // The next `count` datagrams (each within 5 s).
    std::vector<Frame> Datagrams(size_t count)
    {
        std::vector<Frame> frames;
        for (size_t i = 0; i < count; ++i)
        {
            std::vector<uint8_t> bytes = mDatagrams.Receive();
            if (bytes.empty())
            {
                ADD_FAILURE() << "datagram " << i << " of " << count << " did not come";
                break;
            }
            frames.push_back(Parse(bytes));
        }
        return frames;
    }
    // Whether a datagram is waiting (after a short wait).
    bool DatagramWaiting() { return !mDatagrams.Receive(65536, 100).empty(); }

    // The next control frame from the stream socket.
    Frame Control()
    {
        std::vector<uint8_t> bytes;
        while (bytes.size() < 60)
        {
            std::vector<uint8_t> more = mStream.Receive(60 - bytes.size());
            if (more.empty())
            {
                ADD_FAILURE() << "no control frame";
                return {};
            }
            bytes.insert(bytes.end(), more.begin(), more.end());
        }
        return Parse(bytes);
    }
    bool ControlWaiting() { return !mStream.Receive(60, 100).empty(); }

    bool SendDatagram(const std::vector<uint8_t>& bytes) { return mDatagrams.Send(bytes); }
    bool SendStream(const std::vector<uint8_t>& bytes) { return mStream.Send(bytes); }
    void ResetStream() { mStream.Reset(); }

private:
    RawPeer mListener{RawPeer::Stream};
    RawPeer mStream{RawPeer::Stream};
    RawPeer mDatagrams{RawPeer::Datagram};
};

void ExpectControl(const Frame& frame, uint32_t controlChannel, uint32_t channel, int32_t value)
{
    EXPECT_EQ(frame.header.channel, controlChannel);
    EXPECT_EQ(frame.header.totalSize, 60u);
    ASSERT_EQ(frame.payload.size(), 8u);
    uint32_t named = 0;
    int32_t sequence = 0;
    std::memcpy(&named, frame.payload.data(), 4);
    std::memcpy(&sequence, frame.payload.data() + 4, 4);
    EXPECT_EQ(named, channel);
    EXPECT_EQ(sequence, value);
}

class ReliableChannelsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Platform::UseVirtualTime();
        auto accepted = std::async(std::launch::async, [&] { return peer.Accept(); });
        client = LNetworkConnection::Create(kLoopback, peer.Port(), LNetworkConnection::DatagramAndStream, kByCaller);
        ASSERT_TRUE(accepted.get());
        ASSERT_TRUE(client);
        // Channel 1 (another datagram channel) and channel 2 (the stream) mark how far the
        // receive threads got: what was written before a marker has been handled once the
        // marker arrives.
        ASSERT_EQ(client->AddCallback(atClient, 0), S_OK);
        ASSERT_EQ(client->AddCallback(markers, 1), S_OK);
        ASSERT_EQ(client->AddCallback(markers, 2), S_OK);
    }
    void TearDown() override
    {
        if (!client)
            return;
        client->Close();
        client->RemoveCallback(atClient, 0);
        client->RemoveCallback(markers, 1);
        client->RemoveCallback(markers, 2);
        LNetworkConnection::SetQueueCap(LNetworkConnection::DefaultQueueCap);
    }

    void DatagramMarker()
    {
        RawFrame marker = Reliable(1, mDatagramMarkers++, 1);
        ASSERT_TRUE(peer.SendDatagram(marker.Bytes()));
        ASSERT_TRUE(markers->WaitForMessages(++mMarkers));
    }
    void StreamMarker()
    {
        RawFrame marker;
        marker.channel = 2;
        marker.sequence = mStreamMarkers++;
        ASSERT_TRUE(peer.SendStream(marker.Bytes()));
        ASSERT_TRUE(markers->WaitForMessages(++mMarkers));
    }
    // `count` messages of `length` bytes on channel 0, each datagram they sent read.
    void SendSmall(uint32_t count, size_t length = 100)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            ASSERT_EQ(client->Send(Payload(Pattern(length, mSent)), 0), 0);
            ++mSent;
            ASSERT_EQ(peer.Datagrams(1).size(), 1u);
        }
    }

    RawPairPeer peer;
    VX::RCPtr<LNetworkConnection> client;
    VX::RCPtr<RecordingCallback> atClient{new RecordingCallback};
    VX::RCPtr<RecordingCallback> markers{new RecordingCallback};
    uint32_t mSent = 0;

private:
    int32_t mDatagramMarkers = 0;
    int32_t mStreamMarkers = 0;
    size_t mMarkers = 0;
};
}

TEST_F(ReliableChannelsTest, ALongMessageGoesAsNumberedFragmentsTheFirstTakingTheRemainder)
{
    std::vector<uint8_t> message = Pattern(20000, 1);
    ASSERT_EQ(client->Send(Payload(message), 0), 0);
    std::vector<Frame> frames = peer.Datagrams(3);
    ASSERT_EQ(frames.size(), 3u);
    const uint32_t lengths[] = {6668, 6666, 6666};
    std::vector<uint8_t> joined;
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(frames[i].payload.size(), lengths[i]);
        EXPECT_EQ(frames[i].header.sequence, static_cast<int32_t>(i));
        EXPECT_EQ(frames[i].header.fragmentCount, 3u);
        EXPECT_EQ(frames[i].header.fragmentIndex, i);
        EXPECT_EQ(frames[i].header.mergedCount, 0u);
        joined.insert(joined.end(), frames[i].payload.begin(), frames[i].payload.end());
    }
    EXPECT_TRUE(joined == message);
    EXPECT_EQ(client->GetPendingCount(0), 3u);
    EXPECT_FALSE(peer.DatagramWaiting());
}

TEST_F(ReliableChannelsTest, EverySendRepeatsTheNewestUnacknowledgedMessagesInOneFrame)
{
    SendSmall(5);
    ASSERT_EQ(client->Send(Payload(Pattern(100, 5)), 0), 0);
    std::vector<Frame> frames = peer.Datagrams(1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].header.totalSize, 52u + 600u);
    EXPECT_EQ(frames[0].header.mergedCount, 5u);
    EXPECT_EQ(frames[0].header.sequence, 5);
    std::vector<uint8_t> newestFirst;
    for (uint32_t seed = 6; seed-- > 0;)
    {
        auto bytes = Pattern(100, seed);
        newestFirst.insert(newestFirst.end(), bytes.begin(), bytes.end());
    }
    EXPECT_TRUE(frames[0].payload == newestFirst);

    // With 25 waiting, a send carries the 20 newest.
    SendSmall(19);
    ASSERT_EQ(client->GetPendingCount(0), 25u);
    ASSERT_EQ(client->Send(Payload(Pattern(100, 25)), 0), 0);
    frames = peer.Datagrams(1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].header.totalSize, 52u + 2000u);
    EXPECT_EQ(frames[0].header.mergedCount, 19u);
    EXPECT_EQ(frames[0].header.sequence, 25);
    EXPECT_FALSE(peer.DatagramWaiting());
}

TEST_F(ReliableChannelsTest, BatchesStopAtTheFrameLimitAndAtFragments)
{
    // 3000 + 3000 fit one frame, a third 3000 does not; a split message goes fragment by
    // fragment.
    SendSmall(2, 3000);
    ASSERT_EQ(client->Send(Payload(Pattern(3000, 2)), 0), 0);
    std::vector<Frame> frames = peer.Datagrams(2);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].header.sequence, 1); // the two oldest, merged
    EXPECT_EQ(frames[0].header.mergedCount, 1u);
    EXPECT_EQ(frames[1].header.sequence, 2);
    EXPECT_EQ(frames[1].header.mergedCount, 0u);

    ASSERT_EQ(client->Send(Payload(Pattern(9000, 3)), 0), 0); // two fragments behind three
    frames = peer.Datagrams(4);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].header.sequence, 1);
    EXPECT_EQ(frames[0].header.mergedCount, 1u);
    EXPECT_EQ(frames[1].header.sequence, 2);
    EXPECT_EQ(frames[2].header.sequence, 3);
    EXPECT_EQ(frames[2].header.fragmentIndex, 0u);
    EXPECT_EQ(frames[3].header.sequence, 4);
    EXPECT_EQ(frames[3].header.fragmentIndex, 1u);
    EXPECT_FALSE(peer.DatagramWaiting());
}

TEST_F(ReliableChannelsTest, EmptyAndOverCapSendsQueueNothing)
{
    EXPECT_EQ(client->Send(Payload({}), 0), NETWORK_SEND_FAILED);
    LNetworkConnection::SetQueueCap(10);
    SendSmall(8);
    EXPECT_EQ(client->Send(Payload(Pattern(20000, 1)), 0), NETWORK_OBJECT_OUT_OF_MEMORY);
    EXPECT_EQ(client->GetPendingCount(0), 8u);
    SendSmall(2);
    EXPECT_EQ(client->Send(Payload(Pattern(1, 1)), 0), NETWORK_OBJECT_OUT_OF_MEMORY);
    EXPECT_EQ(client->GetPendingCount(0), 10u);
    EXPECT_FALSE(peer.DatagramWaiting());
    // The refused messages took no sequence numbers.
    EXPECT_EQ(client->ReleaseAcknowledged(0, 9), 10);
    SendSmall(1);
    EXPECT_EQ(client->ReleaseAcknowledged(0, 10), 1);
}

TEST_F(ReliableChannelsTest, ReleaseAcknowledgedTakesOnlyQueuedSequencesOfReliableChannels)
{
    EXPECT_EQ(client->ReleaseAcknowledged(2, 0), E_INVALIDARG);
    EXPECT_EQ(client->ReleaseAcknowledged(7, 0), E_INVALIDARG);
    EXPECT_EQ(client->ReleaseAcknowledged(0, 0), 0);
    EXPECT_EQ(client->GetPendingCount(7), 0u);
    SendSmall(4);
    EXPECT_EQ(client->ReleaseAcknowledged(0, 4), 0) << "not sent yet";
    EXPECT_EQ(client->ReleaseAcknowledged(0, 1), 2);
    EXPECT_EQ(client->ReleaseAcknowledged(0, 1), 0);
    EXPECT_EQ(client->GetPendingCount(0), 2u);
}

TEST_F(ReliableChannelsTest, AnAcknowledgementReleasesTheMessagesItCovers)
{
    SendSmall(13);
    ASSERT_TRUE(peer.SendStream(ControlBytes(5, 0, 4)));
    StreamMarker();
    ASSERT_EQ(client->Service(), S_OK);
    EXPECT_EQ(client->GetPendingCount(0), 8u); // 5 to 12
    ASSERT_TRUE(peer.SendStream(ControlBytes(5, 0, 9)));
    StreamMarker();
    ASSERT_EQ(client->Service(), S_OK);
    EXPECT_EQ(client->GetPendingCount(0), 3u);
    EXPECT_FALSE(peer.DatagramWaiting()) << "progress, so nothing is sent again";
}

TEST_F(ReliableChannelsTest, AStalledQueueIsSentAgainAfter300MsThenEvery50Ms)
{
    SendSmall(2);
    ASSERT_EQ(client->Service(), S_OK);
    Platform::AdvanceVirtualTime(300);
    ASSERT_EQ(client->Service(), S_OK);
    EXPECT_FALSE(peer.DatagramWaiting());
    Platform::AdvanceVirtualTime(1);
    ASSERT_EQ(client->Service(), S_OK);
    std::vector<Frame> frames = peer.Datagrams(1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].header.sequence, 1);
    EXPECT_EQ(frames[0].header.mergedCount, 1u);
    Platform::AdvanceVirtualTime(50);
    ASSERT_EQ(client->Service(), S_OK);
    EXPECT_FALSE(peer.DatagramWaiting());
    Platform::AdvanceVirtualTime(1);
    ASSERT_EQ(client->Service(), S_OK);
    EXPECT_EQ(peer.Datagrams(1).size(), 1u);
}

TEST_F(ReliableChannelsTest, AResendRequestSendsTheQueueAgainAtTheNextPass)
{
    SendSmall(3);
    ASSERT_TRUE(peer.SendStream(ControlBytes(6, 0, 1)));
    StreamMarker();
    ASSERT_EQ(client->Service(), S_OK);
    std::vector<Frame> frames = peer.Datagrams(1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].header.sequence, 2);
    EXPECT_EQ(frames[0].header.mergedCount, 2u);
    ASSERT_EQ(client->Service(), S_OK);
    EXPECT_FALSE(peer.DatagramWaiting()) << "one request, one retransmission";
}

// Control frames naming a channel that does not exist or too short to name one change nothing.
TEST_F(ReliableChannelsTest, MalformedControlFramesAreDropped)
{
    SendSmall(3);
    RawFrame shortAck;
    shortAck.channel = 5;
    shortAck.payload = {0, 0, 0, 0};
    ASSERT_TRUE(peer.SendStream(shortAck.Bytes()));
    ASSERT_TRUE(peer.SendStream(ControlBytes(5, 7, 2)));
    ASSERT_TRUE(peer.SendStream(ControlBytes(6, 0xFFFFFFFF, 1)));
    ASSERT_TRUE(peer.SendStream(ControlBytes(6, 200, 1)));
    StreamMarker();
    ASSERT_EQ(client->Service(), S_OK);
    EXPECT_EQ(client->GetPendingCount(0), 3u);
    EXPECT_FALSE(peer.DatagramWaiting());
    ASSERT_TRUE(peer.SendStream(ControlBytes(5, 0, 2)));
    StreamMarker();
    ASSERT_EQ(client->Service(), S_OK);
    EXPECT_EQ(client->GetPendingCount(0), 0u);
}

// What arrives is taken in order: repeats dropped, a gap refused and asked for once.
TEST_F(ReliableChannelsTest, FramesAreTakenInSequenceAndAGapIsAskedForOnce)
{
    ASSERT_TRUE(peer.SendDatagram(Reliable(10, 0).Bytes()));
    ASSERT_TRUE(peer.SendDatagram(Reliable(10, 0).Bytes())); // a repeat
    ASSERT_TRUE(peer.SendDatagram(Reliable(20, 2).Bytes())); // 1 is missing
    ASSERT_TRUE(peer.SendDatagram(Reliable(30, 3).Bytes())); // still missing
    DatagramMarker();
    ASSERT_EQ(client->Service(), S_OK);
    ExpectControl(peer.Control(), 5, 0, 0);
    ExpectControl(peer.Control(), 6, 0, 1);
    ExpectControl(peer.Control(), 5, 1, 0); // the marker's channel
    ASSERT_EQ(client->Service(), S_OK);
    EXPECT_FALSE(peer.ControlWaiting());

    // The resent run: 1 to 3 in one frame closes the gap.
    RawFrame merged = Reliable(30, 3);
    for (int32_t older : {2, 1})
    {
        auto bytes = Pattern(static_cast<size_t>(older * 10), static_cast<uint32_t>(older));
        merged.payload.insert(merged.payload.end(), bytes.begin(), bytes.end());
    }
    merged.mergedCount = 2;
    ASSERT_TRUE(peer.SendDatagram(merged.Bytes()));
    DatagramMarker();
    ASSERT_TRUE(atClient->WaitForMessages(2));
    auto messages = atClient->Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].sequence, 0);
    EXPECT_EQ(messages[0].bytes, Pattern(10, 0));
    EXPECT_EQ(messages[1].sequence, 3);
    EXPECT_EQ(messages[1].count, 2);
    EXPECT_TRUE(messages[1].bytes == merged.payload);
    ASSERT_EQ(client->Service(), S_OK);
    ExpectControl(peer.Control(), 5, 0, 3);
    ExpectControl(peer.Control(), 5, 1, 1);
}

// The peer sends again what this side took: its acknowledgement may have been lost (on a
// connection whose control frames travel as datagrams), so it goes again.
TEST_F(ReliableChannelsTest, ARepeatIsAcknowledgedAgain)
{
    ASSERT_TRUE(peer.SendDatagram(Reliable(10, 0).Bytes()));
    DatagramMarker();
    ASSERT_EQ(client->Service(), S_OK);
    ExpectControl(peer.Control(), 5, 0, 0);
    ExpectControl(peer.Control(), 5, 1, 0);
    ASSERT_TRUE(peer.SendDatagram(Reliable(10, 0).Bytes()));
    DatagramMarker();
    ASSERT_EQ(client->Service(), S_OK);
    ExpectControl(peer.Control(), 5, 0, 0);
    ExpectControl(peer.Control(), 5, 1, 1);
    ASSERT_EQ(client->Service(), S_OK);
    EXPECT_FALSE(peer.ControlWaiting());
}

// A split message that the reader drops (here, longer than the frame cap) is never
// acknowledged, not even in part: its sender would let go of what never arrived. Nothing after
// it could be taken in sequence either, so the connection ends and says so.
class ReliableChannelsSmallCapTest : public ReliableChannelsTest
{
protected:
    ReliableChannelsSmallCapTest() { LNetworkConnection::SetFrameCap(20000); }
    ~ReliableChannelsSmallCapTest() override { LNetworkConnection::SetFrameCap(LNetworkConnection::DefaultFrameCap); }
};

TEST_F(ReliableChannelsSmallCapTest, ASplitMessageOverTheCapIsNeverAcknowledgedAndEndsTheConnection)
{
    auto fragment = [](uint32_t index) {
        RawFrame frame = Reliable(8140, static_cast<int32_t>(index));
        frame.fragmentIndex = index;
        frame.fragmentCount = 3;
        return frame.Bytes();
    };
    ASSERT_TRUE(peer.SendDatagram(fragment(0)));
    ASSERT_TRUE(peer.SendDatagram(fragment(1)));
    DatagramMarker();
    ASSERT_EQ(client->Service(), S_OK);
    ExpectControl(peer.Control(), 5, 1, 0); // the marker's alone
    ASSERT_TRUE(peer.SendDatagram(fragment(2)));
    ASSERT_TRUE(atClient->WaitForErrors(1));
    EXPECT_EQ(atClient->Errors()[0], NETWORK_RECEIVE_FAILED);
    EXPECT_FALSE(client->IsConnected());
    ASSERT_EQ(client->Service(), S_OK);
    EXPECT_FALSE(peer.ControlWaiting());
    EXPECT_TRUE(atClient->Messages().empty());
}

// A frame never spans two datagrams: one that claims more bytes than it carries is dropped,
// and the next datagram is a frame of its own.
TEST_F(ReliableChannelsTest, AShortDatagramTakesNothingFromTheNext)
{
    std::vector<uint8_t> cut = Reliable(10, 0).Bytes();
    uint32_t claimed = static_cast<uint32_t>(cut.size()) * 2; // as if the next one belonged to it
    std::memcpy(cut.data() + 16, &claimed, 4);
    ASSERT_TRUE(peer.SendDatagram(cut));
    ASSERT_TRUE(peer.SendDatagram(Reliable(10, 0).Bytes()));
    ASSERT_TRUE(peer.SendDatagram(Reliable(5, 1).Bytes()));
    ASSERT_TRUE(atClient->WaitForMessages(2));
    auto messages = atClient->Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].sequence, 0);
    EXPECT_EQ(messages[0].bytes, Pattern(10, 0));
    EXPECT_EQ(messages[1].sequence, 1);
}

// A reply that lands as the wait times out, before the waiter is gone, is the answer.
TEST_F(ReliableChannelsTest, AReplyLandingAsTheWaitEndsIsTheAnswer)
{
    // What the slot held goes while the reply is stored, under the connection's lock and before
    // the reply event is set: it holds the delivery there until the wait has timed out.
    class HeldUp : public LNetworkConnectionSendBuffer
    {
    public:
        HeldUp(std::promise<void>& storing, std::shared_future<void> go)
            : LNetworkConnectionSendBuffer(0), mStoring(storing), mGo(std::move(go))
        {
        }
        ~HeldUp() override
        {
            mStoring.set_value();
            mGo.wait();
        }

    private:
        std::promise<void>& mStoring;
        std::shared_future<void> mGo;
    };
    std::promise<void> storing, timedOut;
    VX::RCPtr<VX::LIBuffer> reply(new HeldUp(storing, timedOut.get_future().share()));
    auto waited = std::async(std::launch::async,
                             [&] { return client->SendAndWaitForReply(Payload({1}), 2, &reply, 3, 100, nullptr); });
    Platform::WaitForVirtualTimeWaiters(1); // the request went out, the wait began
    RawFrame answer;
    answer.channel = 3;
    answer.payload = {4, 2};
    EXPECT_TRUE(peer.SendStream(answer.Bytes()));
    storing.get_future().wait();
    Platform::AdvanceVirtualTime(100);
    Platform::WaitForVirtualTimeWaitersAtMost(0); // the wait ended without the reply
    timedOut.set_value();
    EXPECT_EQ(waited.get(), 0);
    ASSERT_TRUE(reply);
    const auto* bytes = static_cast<const uint8_t*>(reply->GetData());
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + reply->GetLength()), (std::vector<uint8_t>{4, 2}));
}

// A control frame that cannot go out reaches every registration, and the pass ends there.
TEST_F(ReliableChannelsTest, AFailedControlSendIsReportedToEveryRegistration)
{
    ASSERT_TRUE(peer.SendDatagram(Reliable(10, 0).Bytes()));
    ASSERT_TRUE(atClient->WaitForMessages(1));
    peer.ResetStream();
    ASSERT_TRUE(atClient->WaitForErrors(1)); // the stream's receive thread saw the reset
    EXPECT_EQ(client->Service(), E_FAIL);
    ASSERT_TRUE(atClient->WaitForErrors(2) && markers->WaitForErrors(4));
    EXPECT_EQ(atClient->Errors()[1], NETWORK_SEND_FAILED);
    auto errors = markers->Errors();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), NETWORK_SEND_FAILED), 2);
}

// Whole messages both ways through the framed peer, their passes stepped by the test: a
// first fragment longer than a frame's usual payload (24419 bytes make 8141 + 8139 + 8139)
// arrives whole as well.
TEST(ReliableChannelsFramedTest, MessagesOfEverySizeArriveWholeBothWays)
{
    Platform::UseVirtualTime();
    Platform::AdvanceVirtualTime(1234);
    // The virtual clock goes on from where earlier cases of the process left it.
    const auto created = static_cast<uint32_t>(Platform::WaitClockMilliseconds());
    FramedPeer framedPeer;
    auto accepted = std::async(std::launch::async,
                               [&] { return framedPeer.Accept(LNetworkConnection::DatagramAndStream, kByCaller); });
    auto client = LNetworkConnection::Create(kLoopback, framedPeer.Port(), 2, kByCaller);
    auto peer = accepted.get();
    ASSERT_TRUE(client && peer);
    EXPECT_EQ(client->GetCreationTime(), created);
    const std::vector<size_t> sizes = {1, 100, 8140, 8141, 20000, 24419, 30000};
    for (uint32_t channel : {0u, 1u})
    {
        VX::RCPtr<RecordingCallback> atClient(new RecordingCallback), atPeer(new RecordingCallback);
        ASSERT_EQ(client->AddCallback(atClient, static_cast<int32_t>(channel)), S_OK);
        ASSERT_EQ(peer->AddCallback(atPeer, static_cast<int32_t>(channel)), S_OK);
        for (size_t i = 0; i < sizes.size(); ++i)
        {
            ASSERT_EQ(client->Send(Payload(Pattern(sizes[i], i)), channel), 0);
            ASSERT_EQ(peer->Send(Payload(Pattern(sizes[i], i + 50)), channel), 0);
            // Both passes until both messages came and both queues are acknowledged; a
            // datagram the machine dropped goes again after the stepped 300 ms.
            ASSERT_TRUE(Eventually([&] {
                EXPECT_EQ(client->Service(), S_OK);
                EXPECT_EQ(peer->Service(), S_OK);
                Platform::AdvanceVirtualTime(LNetworkConnection::AcknowledgeTimeoutMs + 1);
                return atClient->Messages().size() == i + 1 && atPeer->Messages().size() == i + 1 &&
                       client->GetPendingCount(channel) == 0 && peer->GetPendingCount(channel) == 0;
            }));
            EXPECT_TRUE(atPeer->Messages()[i].bytes == Pattern(sizes[i], i)) << sizes[i];
            EXPECT_TRUE(atClient->Messages()[i].bytes == Pattern(sizes[i], i + 50)) << sizes[i];
        }
        client->RemoveCallback(atClient, static_cast<int32_t>(channel));
        peer->RemoveCallback(atPeer, static_cast<int32_t>(channel));
    }
    client->Close();
    peer->Close();
}

namespace
{
// A frame as the receive threads hand it to the acceptance rules: its length the payload's.
bool Admit(LNetworkConnection& connection, uint32_t channel, int32_t sequence, uint32_t merged,
           const std::vector<uint8_t>& payload = {})
{
    LNetworkConnectionSendBuffer frame(static_cast<uint32_t>(payload.size()));
    frame.Header() = NetworkMessageHeader::Plain(static_cast<uint32_t>(payload.size()), channel, sequence);
    frame.Header().mergedCount = merged;
    frame.Header().fragmentCount = 1;
    if (!payload.empty())
        std::memcpy(frame.GetData(), payload.data(), payload.size());
    return connection.Admit(frame);
}

bool AdmitControl(LNetworkConnection& connection, uint32_t controlChannel, int32_t sequence, uint32_t channel,
                  int32_t value)
{
    std::vector<uint8_t> payload(8);
    std::memcpy(payload.data(), &channel, 4);
    std::memcpy(payload.data() + 4, &value, 4);
    return Admit(connection, controlChannel, sequence, 0, payload);
}

// What a connection fed by its caller answers to one exchange on both reliable channels:
// frames in sequence, repeated, merged and past a gap; sends; an acknowledgement and a resend
// request; releases and service passes on the stepped clock.
std::vector<int64_t> Exchange(LNetworkConnection& connection)
{
    std::vector<int64_t> answers;
    for (uint32_t channel : {0u, 1u})
    {
        answers.push_back(Admit(connection, channel, 0, 0));
        answers.push_back(Admit(connection, channel, 0, 0)); // a repeat
        answers.push_back(Admit(connection, channel, 3, 1)); // 2 is missing
        answers.push_back(Admit(connection, channel, 3, 2)); // 1 to 3, merged
        answers.push_back(Admit(connection, 2, static_cast<int32_t>(channel), 0));
        for (uint32_t i = 0; i < 4; ++i)
            connection.Send(Payload(Pattern(100, i)), channel);
        answers.push_back(connection.GetPendingCount(channel));
        answers.push_back(AdmitControl(connection, LNetworkConnection::AcknowledgeChannel, 0, channel, 1));
        answers.push_back(connection.Service());
        answers.push_back(connection.GetPendingCount(channel));
        answers.push_back(AdmitControl(connection, LNetworkConnection::ResendChannel, 0, channel, 2));
        Platform::AdvanceVirtualTime(LNetworkConnection::AcknowledgeTimeoutMs + 1);
        answers.push_back(connection.Service());
        answers.push_back(connection.ReleaseAcknowledged(channel, 2));
        answers.push_back(connection.GetPendingCount(channel));
    }
    return answers;
}

VX::RCPtr<LNetworkConnection> UnconnectedPair()
{
    // A datagram socket in slot 0 makes channels 0 and 1 reliable; nothing is sent or read.
    return VX::RCPtr<LNetworkConnection>(
        new LNetworkConnection(new LNetworkSocket(LNetworkSocket::Datagram), nullptr, 2));
}
}

TEST(ReliableChannelsResetTest, AResetConnectionAnswersAnExchangeAsANewOneDoes)
{
    Platform::UseVirtualTime();
    const std::vector<int64_t> asNew = Exchange(*UnconnectedPair());
    VX::RCPtr<LNetworkConnection> connection = UnconnectedPair();
    Exchange(*connection);
    ASSERT_NE(Exchange(*connection), asNew) << "the exchange tells a used connection from a new one";
    connection->ResetChannels();
    EXPECT_EQ(Exchange(*connection), asNew);
    EXPECT_EQ(connection->GetPendingCount(0), 1u);
    connection->ResetChannels();
    EXPECT_EQ(connection->GetPendingCount(0), 0u) << "the unacknowledged messages are dropped";
    EXPECT_EQ(connection->GetPendingCount(1), 0u);
}
