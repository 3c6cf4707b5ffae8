// The network kit on a faulty network: every connection type and every channel kind through
// each mode of the chaos kit, on the real service threads and the real clock, with one checker.
// Modes: a TCP proxy that holds the stream for longer than a send waits, splits it into
// one-byte segments, or cuts it in the middle of a transfer; a relay that drops, repeats,
// delays and reorders datagrams by a seeded schedule; an intruder on another address that
// sends datagrams to both ends, the first while the pair greeting is answered; sequences that
// start just below their wrap; a message over the frame cap with a frame's image inside.
// The checker: every message whose send answered 0 arrives once, whole and in order, or both
// sides are told the connection ended (the proxy's modes only: elsewhere nothing may end); on a
// plain datagram channel, which promises no arrival, what arrives is whole and was sent;
// nothing of the intruder's arrives; threads and memory stay under their bounds.
#include "tests/Tesslink/Common/NetworkConnectionFixtures.h"
#include "tests/support/Eventually.h"
#include "tests/support/Net/FramedPeer.h"
#include "tests/support/Net/Intruder.h"
#include "tests/support/Net/LossyRelay.h"
#include "tests/support/Net/StreamProxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace TestSupport;

namespace
{
constexpr uint32_t kLoopback = 0x7F000001;
constexpr uint32_t kHeader = 8;            // every test message starts with its length and number
constexpr uint32_t kForged = 0xF0F0F0F0;   // the intruder's messages
constexpr uint32_t kImage = 0xE0E0E0E0;    // the message whose frame hides in an over-cap payload
constexpr uint32_t kSmallFrameCap = 16384; // the over-cap mode's
constexpr uint32_t kSettleMs = 20000;      // for delivery, or both sides told, after the sends
constexpr uint32_t kSendLimitMs = 15000;   // for one flow's sends, waits for its queue included
// The bounds the whole run stays under, over what the process held before it.
constexpr int kThreadBound = 64;
constexpr long kMemoryBoundKb = 256 * 1024;

enum class Setup
{
    Type0,    // one stream socket in slot 1
    Type1,    // one stream socket in slot 0
    Type2,    // a datagram socket for channels 0 and 1, a stream socket for the rest
    Datagram, // one datagram socket in slot 0, greeted as a datagram (reliable 0 and 1, plain 2-6)
};
enum class Kind
{
    Stream,   // a plain channel over a stream socket: whole, once, in order by TCP
    Reliable, // channel 0 or 1 over a datagram socket, made whole and ordered by the connection
    Plain,    // a plain channel over a datagram socket: no promise of arrival
};
enum class Mode
{
    Hold,
    Split,
    Cut,
    Lossy,
    Intruder,
    Wrap,
    OverCap,
};

struct Row
{
    const char* name;
    Setup setup;
    Kind kind;
    Mode mode;
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

bool ThroughProxy(Mode mode)
{
    return mode == Mode::Hold || mode == Mode::Split || mode == Mode::Cut;
}

std::vector<uint8_t> Message(uint32_t number, uint32_t length, uint32_t seed)
{
    std::vector<uint8_t> bytes(std::max(length, kHeader));
    std::memcpy(bytes.data(), &length, 4);
    std::memcpy(bytes.data() + 4, &number, 4);
    for (uint32_t i = kHeader; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(i * 31 + number * 7 + seed);
    return bytes;
}

// One direction of traffic on one channel.
struct Flow
{
    uint32_t channel;
    bool toPeer;
    uint32_t count;
    uint32_t minLength;
    uint32_t maxLength;
    Kind kind;
    int32_t overCapAt = -1; // the message that passes the frame cap, a frame's image inside

    uint32_t Seed() const { return channel * 2 + (toPeer ? 1 : 0) + 1; }
    std::vector<uint32_t> Lengths() const
    {
        std::mt19937 random(Seed());
        std::uniform_int_distribution<uint32_t> length(minLength, maxLength);
        std::vector<uint32_t> lengths(count);
        for (auto& each : lengths)
            each = length(random);
        if (overCapAt >= 0)
            lengths[static_cast<size_t>(overCapAt)] = kSmallFrameCap + 4096;
        return lengths;
    }
    std::vector<uint8_t> Bytes(uint32_t number, const std::vector<uint32_t>& lengths) const
    {
        std::vector<uint8_t> bytes = Message(number, lengths[number], Seed());
        if (static_cast<int32_t>(number) == overCapAt)
        {
            // A whole frame of this channel inside the payload: a reader that searched the
            // skipped payload for frames would deliver it.
            RawFrame image;
            image.channel = channel;
            image.payload = Message(kImage, 64, 0);
            std::vector<uint8_t> frame = image.Bytes();
            std::copy(frame.begin(), frame.end(), bytes.begin() + 1000);
        }
        return bytes;
    }
};

// What one flow's receiver got, checked as it arrives.
class Collector : public LNetworkConnectionCallbackInterface
{
public:
    explicit Collector(const Flow& flow) : mFlow(flow), mLengths(flow.Lengths()) {}

    void OnMessageReceived(const VX::RCPtr<LNetworkConnection>&, const VX::RCPtr<VX::LIBuffer>& payload, int32_t,
                           int32_t, int32_t) override
    {
        const auto* bytes = static_cast<const uint8_t*>(payload->GetData());
        uint32_t size = payload->GetLength();
        // A reliable channel's payload may carry older messages behind the newest.
        std::vector<std::pair<uint32_t, uint32_t>> found; // offset, number
        for (uint32_t at = 0; at < size;)
        {
            uint32_t length = 0;
            uint32_t number = 0;
            if (size - at < kHeader)
                return Fail("a message cut short");
            std::memcpy(&length, bytes + at, 4);
            std::memcpy(&number, bytes + at + 4, 4);
            if (number == kForged)
                return Fail("the intruder's message");
            if (length < kHeader || length > size - at || number >= mLengths.size() || mLengths[number] != length)
                return Fail("a message that was never sent (number " + std::to_string(number) + ")");
            found.emplace_back(at, number);
            at += length;
        }
        if (mFlow.kind != Kind::Reliable && found.size() != 1)
            return Fail("several messages in one");
        std::lock_guard<std::mutex> guard(mLock);
        for (auto each = found.rbegin(); each != found.rend(); ++each)
        {
            uint32_t number = each->second;
            if (std::memcmp(bytes + each->first, mFlow.Bytes(number, mLengths).data(), mLengths[number]) != 0)
                return FailLocked("message " + std::to_string(number) + " changed on the way");
            if (mFlow.kind == Kind::Plain)
            {
                mArrived.push_back(number);
                continue;
            }
            if (!mArrived.empty() && number <= mArrived.back())
            {
                if (mFlow.kind == Kind::Stream)
                    return FailLocked("message " + std::to_string(number) + " again or out of order");
                continue; // a repeat merged behind a newer one
            }
            mArrived.push_back(number);
        }
        mChanged.notify_all();
    }
    void OnError(const VX::RCPtr<LNetworkConnection>&, NetworkError) override { mTold = true; }

    bool Told() const { return mTold; }
    std::vector<uint32_t> Arrived()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mArrived;
    }
    std::string Failure()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mFailure;
    }

private:
    void Fail(const std::string& why)
    {
        std::lock_guard<std::mutex> guard(mLock);
        FailLocked(why);
    }
    void FailLocked(const std::string& why)
    {
        if (mFailure.empty())
            mFailure = why;
    }

    const Flow mFlow;
    const std::vector<uint32_t> mLengths;
    std::atomic<bool> mTold{false};
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<uint32_t> mArrived;
    std::string mFailure;
};

// Threads and resident memory of the process, as the kernel counts them.
struct Usage
{
    int threads = 0;
    long residentKb = 0; // VmRSS
    long peakKb = 0;     // VmHWM
};

Usage ProcessUsage()
{
    Usage usage;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
    {
        if (line.rfind("Threads:", 0) == 0)
            usage.threads = std::stoi(line.substr(8));
        else if (line.rfind("VmRSS:", 0) == 0)
            usage.residentKb = std::stol(line.substr(6));
        else if (line.rfind("VmHWM:", 0) == 0)
            usage.peakKb = std::stol(line.substr(6));
    }
    return usage;
}

uint16_t LocalPort(const LNetworkSocket& socket)
{
    uint32_t address = 0;
    uint16_t port = 0;
    socket.GetLocalAddress(address, port);
    return port;
}

std::vector<Flow> FlowsOf(const Row& row)
{
    auto both = [](uint32_t first, uint32_t second, uint32_t count, uint32_t minLength, uint32_t maxLength, Kind kind) {
        return std::vector<Flow>{{first, true, count, minLength, maxLength, kind},
                                 {second, false, count, minLength, maxLength, kind}};
    };
    uint32_t channel = row.kind == Kind::Reliable ? 0 : 3;
    uint32_t back = row.kind == Kind::Reliable ? 1 : 3;
    uint32_t largest = row.kind == Kind::Plain ? 8000 : 20000;
    std::vector<Flow> flows;
    switch (row.mode)
    {
    case Mode::Hold:
    {
        // Two senders on each held stream, and on a reliable row its acknowledgements too.
        flows = both(4, 4, 6, 40000, 64000, Kind::Stream);
        auto more = row.kind == Kind::Reliable ? both(channel, back, 20, 100, 2000, row.kind)
                                               : both(channel, back, 6, 40000, 64000, row.kind);
        flows.insert(flows.end(), more.begin(), more.end());
        break;
    }
    case Mode::Split:
        flows = both(channel, back, 10, 16, 200, row.kind);
        break;
    case Mode::Cut:
        flows = both(channel, back, 40, 500, 3000, row.kind);
        break;
    case Mode::Lossy:
        flows = both(channel, back, 60, kHeader, largest, row.kind);
        break;
    case Mode::Intruder:
        flows = both(channel, back, 30, 16, 2000, row.kind);
        break;
    case Mode::Wrap:
        flows = both(channel, back, 30, kHeader, largest, row.kind);
        break;
    case Mode::OverCap:
        flows = both(channel, back, 12, 100, 4000, row.kind);
        for (auto& flow : flows)
            flow.overCapAt = 5;
        break;
    }
    return flows;
}

class NetworkChaosTest : public ::testing::TestWithParam<Row>
{
protected:
    void SetUp() override
    {
        mBefore = ProcessUsage();
        const Row& row = GetParam();
        if (row.mode == Mode::Wrap)
            LNetworkConnection::SetFirstSequence(INT32_MAX - 10);
        if (row.mode == Mode::OverCap)
            LNetworkConnection::SetFrameCap(kSmallFrameCap);
    }
    void TearDown() override
    {
        LNetworkConnection::SetFirstSequence(0);
        LNetworkConnection::SetFrameCap(LNetworkConnection::DefaultFrameCap);
    }

    // Both ends of the row's connection, through the row's disturbance.
    void Connect()
    {
        const Row& row = GetParam();
        if (row.mode == Mode::Intruder)
            mFramed.BeforePairAnswer([this](uint16_t clientPort) { Intrude(clientPort, 0); });
        if (row.setup == Setup::Datagram)
        {
            uint16_t port = mFramed.ListenForDatagrams();
            if (row.mode == Mode::Lossy)
            {
                mRelay.Start(0, port, /*disturbed*/ false);
                port = mRelay.ClientSidePort();
            }
            auto accepted = std::async(std::launch::async, [&] { return mFramed.AcceptDatagram(); });
            VX::RCPtr<LNetworkSocket> socket =
                LNetworkConnection::ConnectSocket(kLoopback, port, LNetworkSocket::Datagram, {});
            if (socket)
                mClient = LNetworkConnection::Build(socket, nullptr, LNetworkConnection::StreamOnSlot0);
            mPeer = accepted.get();
            mRelay.Disturb();
            return;
        }
        int32_t type = row.setup == Setup::Type0   ? LNetworkConnection::StreamOnSlot1
                       : row.setup == Setup::Type1 ? LNetworkConnection::StreamOnSlot0
                                                   : LNetworkConnection::DatagramAndStream;
        uint16_t port = mFramed.Port();
        if (ThroughProxy(row.mode))
        {
            mProxy = std::make_unique<StreamProxy>(port);
            port = mProxy->Port();
            if (row.mode == Mode::Split)
            {
                mProxy->SplitBytes(StreamProxy::ToPeer, true);
                mProxy->SplitBytes(StreamProxy::ToClient, true);
            }
        }
        if (row.mode == Mode::Lossy)
            mFramed.RouteDatagramsThrough(mRelay.ClientSidePort(), mRelay.PeerSidePort());
        auto accepted = std::async(std::launch::async, [&] { return mFramed.Accept(type); });
        mClient = LNetworkConnection::Create(kLoopback, port, type);
        mPeer = accepted.get();
        if (row.mode == Mode::Lossy && mClient && mPeer)
            mRelay.Start(LocalPort(*mClient->GetChannelSocket(0)), LocalPort(*mPeer->GetChannelSocket(0)));
    }

    // Forged datagrams to a port, each the next message of a reliable channel or of channel 3.
    void Intrude(uint16_t port, uint32_t count)
    {
        for (uint32_t channel : {0u, 1u, 3u})
        {
            RawFrame forged;
            forged.channel = channel;
            forged.sequence = SequenceAfter(LNetworkConnection::GetFirstSequence(), count);
            forged.fragmentCount = 1;
            forged.payload = Message(kForged, 100, 0);
            mIntruder.SendTo(port, forged.Bytes());
        }
    }

    // Sends the flow's messages, a reliable channel's kept to two windows unacknowledged.
    void Send(const Flow& flow, std::vector<int32_t>& results)
    {
        LNetworkConnection& sender = flow.toPeer ? *mClient : *mPeer;
        std::vector<uint32_t> lengths = flow.Lengths();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSendLimitMs);
        for (uint32_t number = 0; number < flow.count; ++number)
        {
            while (flow.kind != Kind::Stream &&
                   sender.GetPendingCount(flow.channel) >= 2 * LNetworkConnection::SendWindow &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            results.push_back(sender.Send(Payload(flow.Bytes(number, lengths)), flow.channel));
            if (GetParam().mode == Mode::Cut)
                std::this_thread::sleep_for(std::chrono::milliseconds(2)); // so that the cut comes mid-way
            if (GetParam().mode == Mode::Intruder)
            {
                Intrude(LocalPort(*mClient->GetChannelSocket(0)), number);
                Intrude(LocalPort(*mPeer->GetChannelSocket(0)), number);
            }
        }
    }

    // Whether the sender's queue of a reliable flow is empty: everything was acknowledged.
    bool Drained(const Flow& flow)
    {
        return flow.kind != Kind::Reliable || (flow.toPeer ? mClient : mPeer)->GetPendingCount(flow.channel) == 0;
    }

    // Whether the flow got every message whose send answered 0.
    static bool Complete(const std::vector<int32_t>& results, const std::vector<uint32_t>& arrived)
    {
        size_t at = 0;
        for (uint32_t number = 0; number < results.size(); ++number)
        {
            while (at < arrived.size() && arrived[at] < number)
                ++at;
            bool came = at < arrived.size() && arrived[at] == number;
            if (results[number] == 0 && !came)
                return false;
        }
        return true;
    }

    FramedPeer mFramed;
    LossyRelay mRelay{{/*seed*/ 20270129, /*drop*/ 0.15, /*duplicate*/ 0.1, /*reorder*/ 0.1, /*delay*/ 0.1,
                       /*delayMs*/ 150}};
    Intruder mIntruder;
    std::unique_ptr<StreamProxy> mProxy;
    VX::RCPtr<LNetworkConnection> mClient;
    VX::RCPtr<LNetworkConnection> mPeer;
    Usage mBefore;
};

TEST_P(NetworkChaosTest, EveryMessageArrivesOnceWholeInOrderOrBothSidesAreTold)
{
    const Row& row = GetParam();
    Connect();
    ASSERT_TRUE(mClient) << "the client made no connection";
    ASSERT_TRUE(mPeer) << "the peer made no connection";

    std::vector<Flow> flows = FlowsOf(row);
    std::vector<VX::RCPtr<Collector>> collectors;
    for (const Flow& flow : flows)
    {
        collectors.emplace_back(new Collector(flow));
        ASSERT_EQ((flow.toPeer ? mPeer : mClient)->AddCallback(collectors.back(), static_cast<int32_t>(flow.channel)),
                  S_OK);
    }
    auto told = [&](bool peerSide) {
        for (size_t i = 0; i < flows.size(); ++i)
            if (flows[i].toPeer == peerSide && collectors[i]->Told())
                return true;
        return false;
    };

    if (row.mode == Mode::Hold)
    {
        mProxy->Hold(StreamProxy::ToPeer, true);
        mProxy->Hold(StreamProxy::ToClient, true);
    }
    std::vector<std::vector<int32_t>> results(flows.size());
    std::vector<std::thread> senders;
    for (size_t i = 0; i < flows.size(); ++i)
        senders.emplace_back([&, i] { Send(flows[i], results[i]); });
    if (row.mode == Mode::Hold)
    {
        // Longer than a send waits for room.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        mProxy->Hold(StreamProxy::ToPeer, false);
        mProxy->Hold(StreamProxy::ToClient, false);
    }
    if (row.mode == Mode::Cut)
    {
        Eventually([&] { return collectors[0]->Arrived().size() >= 8 || !collectors[0]->Failure().empty(); });
        mProxy->Cut();
    }
    for (auto& sender : senders)
        sender.join();

    bool ended = false;
    Eventually(
        [&] {
            ended = told(true) && told(false);
            bool settled = true;
            for (size_t i = 0; i < flows.size(); ++i)
                settled = settled && (!collectors[i]->Failure().empty() || flows[i].kind == Kind::Plain ||
                                      (Complete(results[i], collectors[i]->Arrived()) && Drained(flows[i])));
            // A cut ends the stream whatever got through before it: both sides must hear of it.
            return ended || (settled && row.mode != Mode::Cut);
        },
        kSettleMs);
    Usage during = ProcessUsage();

    for (size_t i = 0; i < flows.size(); ++i)
    {
        SCOPED_TRACE("flow on channel " + std::to_string(flows[i].channel) +
                     (flows[i].toPeer ? " to the peer" : " to the client"));
        EXPECT_EQ(collectors[i]->Failure(), "");
        if (flows[i].overCapAt >= 0)
        {
            EXPECT_NE(results[i][static_cast<size_t>(flows[i].overCapAt)], 0) << "the message over the frame cap";
        }
        if (flows[i].kind != Kind::Plain && !ended)
        {
            EXPECT_TRUE(Complete(results[i], collectors[i]->Arrived()))
                << "sends answered 0 but their messages did not arrive, and nobody was told";
            EXPECT_TRUE(Drained(flows[i])) << "messages that arrived were never acknowledged";
        }
    }
    if (!ThroughProxy(row.mode))
    {
        EXPECT_FALSE(told(true)) << "the peer was told of an error";
        EXPECT_FALSE(told(false)) << "the client was told of an error";
    }
    if (row.mode == Mode::Cut)
    {
        EXPECT_TRUE(ended) << "a cut stream was not reported to both sides";
    }
    EXPECT_LE(during.threads - mBefore.threads, kThreadBound);
    EXPECT_LE(during.peakKb - mBefore.residentKb, kMemoryBoundKb);
    if (row.mode == Mode::Intruder)
    {
        EXPECT_GT(mIntruder.Sent(), 0u);
    }

    mClient->Close();
    mPeer->Close();
    for (size_t i = 0; i < flows.size(); ++i)
        (flows[i].toPeer ? mPeer : mClient)->RemoveCallback(collectors[i], static_cast<int32_t>(flows[i].channel));
}

const Row kRows[] = {
    {"HoldType0Stream", Setup::Type0, Kind::Stream, Mode::Hold},
    {"HoldType1Stream", Setup::Type1, Kind::Stream, Mode::Hold},
    {"HoldType2Stream", Setup::Type2, Kind::Stream, Mode::Hold},
    {"HoldType2Reliable", Setup::Type2, Kind::Reliable, Mode::Hold},
    {"SplitType0Stream", Setup::Type0, Kind::Stream, Mode::Split},
    {"SplitType1Stream", Setup::Type1, Kind::Stream, Mode::Split},
    {"SplitType2Stream", Setup::Type2, Kind::Stream, Mode::Split},
    {"SplitType2Reliable", Setup::Type2, Kind::Reliable, Mode::Split},
    {"CutType0Stream", Setup::Type0, Kind::Stream, Mode::Cut},
    {"CutType1Stream", Setup::Type1, Kind::Stream, Mode::Cut},
    {"CutType2Stream", Setup::Type2, Kind::Stream, Mode::Cut},
    {"CutType2Reliable", Setup::Type2, Kind::Reliable, Mode::Cut},
    {"LossyType2Reliable", Setup::Type2, Kind::Reliable, Mode::Lossy},
    {"LossyDatagramReliable", Setup::Datagram, Kind::Reliable, Mode::Lossy},
    {"LossyDatagramPlain", Setup::Datagram, Kind::Plain, Mode::Lossy},
    {"IntruderType2Reliable", Setup::Type2, Kind::Reliable, Mode::Intruder},
    {"IntruderType2Stream", Setup::Type2, Kind::Stream, Mode::Intruder},
    {"IntruderDatagramReliable", Setup::Datagram, Kind::Reliable, Mode::Intruder},
    {"IntruderDatagramPlain", Setup::Datagram, Kind::Plain, Mode::Intruder},
    {"WrapType0Stream", Setup::Type0, Kind::Stream, Mode::Wrap},
    {"WrapType1Stream", Setup::Type1, Kind::Stream, Mode::Wrap},
    {"WrapType2Stream", Setup::Type2, Kind::Stream, Mode::Wrap},
    {"WrapType2Reliable", Setup::Type2, Kind::Reliable, Mode::Wrap},
    {"WrapDatagramReliable", Setup::Datagram, Kind::Reliable, Mode::Wrap},
    {"OverCapType0Stream", Setup::Type0, Kind::Stream, Mode::OverCap},
    {"OverCapType1Stream", Setup::Type1, Kind::Stream, Mode::OverCap},
    {"OverCapType2Stream", Setup::Type2, Kind::Stream, Mode::OverCap},
    {"OverCapType2Reliable", Setup::Type2, Kind::Reliable, Mode::OverCap},
    {"OverCapDatagramPlain", Setup::Datagram, Kind::Plain, Mode::OverCap},
};
}

INSTANTIATE_TEST_SUITE_P(ChaosTable, NetworkChaosTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });
