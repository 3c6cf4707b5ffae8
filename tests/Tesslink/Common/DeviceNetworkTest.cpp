// The remote device against a device peer in process, on virtual time: the peer answers at
// once, so an answered exchange never needs the clock to move; ages are stepped, and so is the
// clock under a call whose reply never comes, until its wait ends.
#include "Platform/Core/WaitClock.h"
#include "Tesslink/Common/DeviceNetwork.h"
#include "Tesslink/Common/PipeProtocol.h"
#include "tests/support/Eventually.h"
#include "tests/support/Net/DevicePeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <future>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

using TestSupport::DevicePeer;
using TestSupport::ValueNotification;

namespace
{
// The id needs more than 32 bits, so both claim forms carry a high half that is not zero and a
// comparison of the low halves alone would not match by accident of a small value.
constexpr int64_t kClientId = 0x1122334455;

// What reached the parameter callback: one (id, value) per delivered list's first item.
struct Delivered
{
    // Guards items, which the callback fills from the connection's worker while the test's thread
    // waits in WaitFor.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<int32_t, VX::Variant>> items;

    // The context is the Delivered object given to Connect, so that object has to outlive the
    // device. The fixture's member does, since devices are locals of the test bodies; a test with
    // its own Delivered declares it before the device.
    static void Callback(void* context, const VX::Variant*, const VX::Variant* values)
    {
        auto* self = static_cast<Delivered*>(context);
        VX::ParamValues list;
        // The callback receives the list as a plain variant. Assigning it through the base class
        // gives the local ParamValues its contents, so that GetAt can take the first item apart
        // into id and value.
        static_cast<VX::Variant&>(list) = *values;
        VX::Variant value;
        VX::Variant index;
        int32_t id = -1;
        list.GetAt(0, value, id, index);
        // The decoding above works on locals alone, so the lock is held just for the append and
        // the wake-up.
        std::lock_guard<std::mutex> guard(self->lock);
        self->items.emplace_back(id, value);
        self->changed.notify_all();
    }

    // Returns a copy taken under the lock, so the caller can read it while further notifications
    // come in. After 15 seconds it returns whatever has arrived, perhaps fewer than count, so
    // callers check the size before they index. A count of 0 returns at once.
    std::vector<std::pair<int32_t, VX::Variant>> WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        // The limit runs on the real clock, not on virtual time. The predicate is tested before
        // sleeping, so items delivered before the call count as well.
        changed.wait_for(guard, std::chrono::seconds(15), [&] { return items.size() >= count; });
        return items;
    }
};

// Runs the call on a thread of its own and moves virtual time on in 100 ms steps until it has
// returned, so that a reply that never comes ends its wait as on the real clock.
template <typename Call>
auto Stepped(Call call)
{
    // The async policy is required: a deferred call would not start until get(), wait_for would
    // keep reporting it as deferred, and the loop below would never end.
    auto done = std::async(std::launch::async, call);
    // Each pass gives the call 1 ms of real time to finish before the virtual clock moves again. A
    // virtual wait of 1000 ms thus ends after about ten steps, a few hundredths of a second at
    // most on an idle machine.
    while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        Platform::AdvanceVirtualTime(100);
    return done.get();
}

// The claim as an array: the 64-bit client id first, then whether it was granted, sent under
// parameter id -4. The callback sees a claim for this client under id -2, with the outcome as its
// value.
VX::RCPtr<VX::LIBuffer> Claim(int64_t client, bool granted)
{
    VX::Variant items[2];
    items[0].SetInt64(client);
    items[1].SetBool(granted);
    VX::Variant claim;
    claim.SetArray(items, 2);
    return ValueNotification(-4, claim);
}

// The claim as raw bytes in host byte order: 8 of client id, then 4 of result. The size says how
// many of the 12 are sent and must not exceed them: 12 gives a whole claim, 11 cuts off the
// result's last byte.
VX::RCPtr<VX::LIBuffer> BlobClaim(int64_t client, int32_t result, uint32_t size)
{
    uint8_t bytes[12];
    std::memcpy(bytes, &client, 8);
    std::memcpy(bytes + 8, &result, 4);
    VX::Variant claim;
    claim.SetBytes(bytes, size);
    return ValueNotification(-4, claim);
}

// Lays whole messages end to end, as a frame with merged notifications carries them. The first is
// the frame's own and each one behind it is older, which is why the replay tests expect the
// reverse of the order given here.
VX::RCPtr<VX::LIBuffer> Chain(const std::vector<VX::RCPtr<VX::LIBuffer>>& messages)
{
    std::vector<uint8_t> bytes;
    for (const auto& message : messages)
    {
        auto* data = static_cast<const uint8_t*>(message->GetData());
        bytes.insert(bytes.end(), data, data + message->GetLength());
    }
    VX::RCPtr<VX::LIBuffer> buffer = VX::LMessageBuffer::Create(static_cast<uint32_t>(bytes.size()), false);
    std::memcpy(buffer->GetData(), bytes.data(), bytes.size());
    return buffer;
}

// An entry holding nothing but its own length field: the 4 covers just those four bytes and leaves
// no room for the rest of a message header. The replay takes it as the end of the chain, whatever
// follows.
VX::RCPtr<VX::LIBuffer> ChainEnd()
{
    uint32_t four = 4;
    VX::RCPtr<VX::LIBuffer> buffer = VX::LMessageBuffer::Create(4, false);
    std::memcpy(buffer->GetData(), &four, 4);
    return buffer;
}

class DeviceNetworkTest : public ::testing::Test
{
protected:
    // Virtual time is switched on before a test builds its peer or device, so the ages they
    // measure come from what the test steps and not from how long it ran.
    void SetUp() override
    {
        Platform::UseVirtualTime();
        Platform::AdvanceVirtualTime(1000);
    }

    // Connects with the fixture's callback. The expected result is 0 when the peer grants the
    // claim and 1 when it does not; either way there is a connection. The check is an EXPECT
    // because gtest's ASSERT macros cannot be used in a function that returns a value.
    VX::RCPtr<LDeviceNetwork> Connected(DevicePeer& peer, int32_t expected = 0)
    {
        VX::RCPtr<LDeviceNetwork> device(new LDeviceNetwork(peer.Record()));
        EXPECT_EQ(device->Connect(&Delivered::Callback, &delivered), expected);
        return device;
    }

    // Hands back the device's result unchanged: above 0 it is the length of the reply, so callers
    // test for greater than 0 and not for equality with 0.
    int32_t Get(LDeviceNetwork& device, int32_t id, VX::Variant& value)
    {
        VX::ParamDescriptor descriptor;
        descriptor.id = id;
        return device.GetParamValue(&descriptor, &value);
    }

    // A member and not a local, so it is still there when a device released at the end of a test
    // body makes its last callbacks.
    Delivered delivered;
};

TEST_F(DeviceNetworkTest, ConnectReadsTheClientIdAndTheClaim)
{
    for (bool claim : {true, false})
    {
        DevicePeer peer(kClientId, claim);
        VX::RCPtr<LDeviceNetwork> device = Connected(peer, claim ? 0 : 1);
        EXPECT_TRUE(device->IsVerified());
        EXPECT_FALSE(device->IsLocal());
        EXPECT_TRUE(device->IsConnected(false, 0));
        // A second Connect is refused and leaves the first connection in place, which the
        // Disconnect below then ends.
        EXPECT_EQ(device->Connect(&Delivered::Callback, &delivered), LDeviceNetwork::AlreadyConnected);
        EXPECT_EQ(device->Disconnect(), 0);
        EXPECT_FALSE(device->IsConnected(false, 0));
        // Being verified is a fact about the device and not about the connection, so it outlasts
        // the disconnection.
        EXPECT_TRUE(device->IsVerified());
    }
}

TEST_F(DeviceNetworkTest, ANullCallbackMakesNoConnection)
{
    DevicePeer peer(kClientId, true);
    VX::RCPtr<LDeviceNetwork> device(new LDeviceNetwork(peer.Record()));
    EXPECT_EQ(device->Connect(nullptr, nullptr), LDeviceNetwork::ConnectFailed);
    EXPECT_FALSE(device->IsConnected(false, 0));
    EXPECT_FALSE(device->IsVerified());
    // The callback is checked before anything is opened, so the peer has not even seen an attempt.
    EXPECT_EQ(peer.Connections(), 0u);
}

TEST_F(DeviceNetworkTest, AClaimQueryLeftUnansweredFailsTheConnect)
{
    DevicePeer peer(kClientId, true);
    // The peer does reply here, in its Short form, so Connect fails without the clock having to
    // move. Silence, which needs Stepped, is the case of AQueryLeftUnansweredFailsTheConnect.
    peer.SetAnswer(DevicePeer::Answer::Short);
    VX::RCPtr<LDeviceNetwork> device(new LDeviceNetwork(peer.Record()));
    EXPECT_EQ(device->Connect(&Delivered::Callback, &delivered), LDeviceNetwork::ConnectFailed);
    EXPECT_FALSE(device->IsVerified());
}

TEST_F(DeviceNetworkTest, GetRequestSetAndRangesRoundTrip)
{
    DevicePeer peer(kClientId, true);
    peer.SetValue(7, 70);
    peer.SetValue(8, 80);
    VX::RCPtr<LDeviceNetwork> device = Connected(peer);

    VX::Variant value;
    EXPECT_GT(Get(*device, 7, value), 0);
    EXPECT_EQ(value.GetInt32(), 70);

    VX::ParamDescriptor descriptor;
    descriptor.id = 8;
    VX::Variant changed(81);
    EXPECT_EQ(device->SetParamValue(&descriptor, &changed), 0);
    // Channel 1 keeps its order: the Get behind the Set sees the new value.
    EXPECT_GT(Get(*device, 8, value), 0);
    EXPECT_EQ(value.GetInt32(), 81);

    VX::Variant payload(3);
    EXPECT_EQ(device->Request(12, &payload), 0);
    // A message past the buffer's first size, and past one frame.
    std::vector<uint8_t> bytes(10000, 0x5A);
    VX::Variant large;
    large.SetBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(device->Request(13, &large), 0);
    // A result of 0 from Request does not show that the peer has handled the message yet, so the
    // count is polled.
    EXPECT_TRUE(TestSupport::Eventually([&] { return peer.Requests() == 2; }));

    VX::Variant ranges;
    VX::Variant values;
    EXPECT_GT(device->GetParamRanges(&ranges, &values), 0);
    VX::ParamValues list;
    static_cast<VX::Variant&>(list) = values;
    ASSERT_EQ(list.GetArraySize(), 2u);
    int32_t id = -1;
    VX::Variant index;
    // Item 1 is parameter 8, and its value must be the 81 set above and not the 80 the peer began
    // with.
    ASSERT_EQ(list.GetAt(1, value, id, index), 0);
    EXPECT_EQ(id, 8);
    EXPECT_EQ(value.GetInt32(), 81);
    EXPECT_EQ(peer.Malformed(), 0u);
}

TEST_F(DeviceNetworkTest, AQueryLeftUnansweredFailsTheConnect)
{
    DevicePeer peer(kClientId, true);
    peer.SetAnswer(DevicePeer::Answer::Silent);
    VX::RCPtr<LDeviceNetwork> device(new LDeviceNetwork(peer.Record()));
    // Nothing answers, so the wait inside Connect can end only by virtual time. Called directly on
    // this thread, it would leave nobody to move the clock.
    EXPECT_EQ(Stepped([&] { return device->Connect(&Delivered::Callback, &delivered); }),
              LDeviceNetwork::ConnectFailed);
    EXPECT_FALSE(device->IsVerified());
}

TEST_F(DeviceNetworkTest, AnExchangeThatTimesOutDisconnects)
{
    DevicePeer peer(kClientId, true);
    VX::RCPtr<LDeviceNetwork> device = Connected(peer);
    peer.SetAnswer(DevicePeer::Answer::Silent);
    VX::Variant value(5);
    EXPECT_EQ(Stepped([&] { return Get(*device, 7, value); }), LDeviceNetwork::ExchangeFailed);
    // The 5 put in beforehand is gone: a failed Get empties its output, so a caller cannot take an
    // old value for an answer.
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_FALSE(device->IsConnected(false, 0));
    peer.SetAnswer(DevicePeer::Answer::Normal);
    // The peer would answer again by now, but the timeout has already disconnected the device. The
    // calls fail on that state alone, without an exchange, and so need no Stepped.
    EXPECT_EQ(Get(*device, 7, value), ZVDK_NOT_CONNECTED);
    VX::Variant values;
    EXPECT_EQ(device->GetParamRanges(nullptr, &values), ZVDK_NOT_CONNECTED);
    EXPECT_EQ(device->Request(12, nullptr), ZVDK_NOT_CONNECTED);
    // Connecting again starts afresh.
    EXPECT_EQ(device->Connect(&Delivered::Callback, &delivered), 0);
    EXPECT_GT(Get(*device, 7, value), 0);
}

TEST_F(DeviceNetworkTest, WrongAnswersClearTheOutputOrKeepItAsTheyShould)
{
    // A single Get takes only a kind 0 reply of one item; a Get of several values reads the
    // record of any kind 0 reply and keeps the caller's value when there is none. Any result
    // above 0 is the reply's length.
    constexpr int32_t kLength = 1;
    // The last two fields concern GetParamValues alone, since the single Get gives -1 and an empty
    // value in every case. A valuesResult of kLength stands for any result above 0 and is not
    // compared for equality.
    struct Case
    {
        DevicePeer::Answer answer;
        const char* what;
        int32_t valuesResult;
        bool valuesKept;
    };
    const Case cases[] = {
        {DevicePeer::Answer::TwoItems, "two items", kLength, false},
        {DevicePeer::Answer::KindOne, "kind 1", -1, false},
        {DevicePeer::Answer::KindThree, "kind 3", -1, false},
        {DevicePeer::Answer::Short, "short", -1, false},
        {DevicePeer::Answer::LongLength, "length beyond the reply", -1, false},
        {DevicePeer::Answer::NoRecord, "no record", E_FAIL, true},
    };
    for (const Case& wrong : cases)
    {
        SCOPED_TRACE(wrong.what);
        DevicePeer peer(kClientId, true);
        peer.SetValue(7, 70);
        VX::RCPtr<LDeviceNetwork> device = Connected(peer);
        peer.SetAnswer(wrong.answer);
        // A wrong reply merged in front of earlier ones would read them as its own rest: each
        // goes out alone once the client acknowledged the earlier ones.
        auto repliesAcknowledged = [&] { return peer.UnacknowledgedReplies() == 0; };
        ASSERT_TRUE(TestSupport::Eventually(repliesAcknowledged));
        VX::Variant value(5);
        // Two items fail here as well, although the Get of several values below accepts the same
        // reply.
        EXPECT_EQ(Get(*device, 7, value), -1);
        EXPECT_TRUE(value.IsEmpty());
        // The Get just made drew a reply of its own, so the wait is needed a second time before
        // the next wrong answer goes out.
        ASSERT_TRUE(TestSupport::Eventually(repliesAcknowledged));
        VX::Variant values(5);
        int32_t result = device->GetParamValues(nullptr, &values);
        if (wrong.valuesResult == kLength)
        {
            EXPECT_GT(result, 0);
        }
        else
        {
            EXPECT_EQ(result, wrong.valuesResult);
        }
        // The output is emptied on failure except where the value is kept. Kind 1 gives -1 and is
        // not kept, so it must be empty; no record gives E_FAIL but is kept, so the 5 is still
        // there; two items succeed, so it holds the reply.
        EXPECT_EQ(values.IsEmpty(), !wrong.valuesKept && result < 0);
        if (wrong.valuesKept)
        {
            EXPECT_EQ(values.GetInt32(), 5);
        }
        // A wrong answer is no failed exchange: the device stays connected.
        EXPECT_TRUE(device->IsConnected(false, 0));
    }
}

// Six frames go out and three come through. The first value precedes any claim, the next claim
// names another client, and the 11-byte one is cut short, so all three are dropped. Then the
// granted claim arrives as (-2, 1), the value as (7, 2) and the whole byte claim as (-2, 0). With
// the dropped frames sent first, a wrong delivery among them would show up in items[0].
TEST_F(DeviceNetworkTest, NotificationsReachTheCallbackOnlyAfterThisClientsClaim)
{
    DevicePeer peer(kClientId, true);
    VX::RCPtr<LDeviceNetwork> device = Connected(peer);
    peer.Notify({ValueNotification(7, VX::Variant(1))});
    peer.Notify({Claim(kClientId + 1, true)});
    peer.Notify({BlobClaim(kClientId, 1, 11)});
    peer.Notify({Claim(kClientId, true)});
    peer.Notify({ValueNotification(7, VX::Variant(2))});
    peer.Notify({BlobClaim(kClientId, 0, 12)});
    auto items = delivered.WaitFor(3);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].first, -2);
    // The claim carried a bool, but the callback is given an Int32, the same type of outcome
    // whichever form the claim had.
    EXPECT_EQ(items[0].second.GetType(), static_cast<uint32_t>(VX::VariantType::Int32));
    EXPECT_EQ(items[0].second.GetInt32(), 1);
    EXPECT_EQ(items[1].first, 7);
    EXPECT_EQ(items[1].second.GetInt32(), 2);
    EXPECT_EQ(items[2].first, -2);
    EXPECT_EQ(items[2].second.GetInt32(), 0);
}

TEST_F(DeviceNetworkTest, MergedNotificationsAreReplayedOldestFirst)
{
    struct Case
    {
        int32_t last;
        int32_t sequence;
        int32_t count;
        bool chainEnd;
        std::vector<int32_t> expected;
    };
    // In the first case 8 and 9 are missing between 7 and 10 and two messages are merged, so the
    // frame's own message and two older ones are replayed and 4 is left out. In the second, 8 to
    // 12 are missing and five are claimed, but the chain ends after three. A negative count, or a
    // sequence behind the last one, delivers just the frame's own message.
    const Case cases[] = {
        {7, 10, 2, false, {3, 2, 1}},
        {7, 13, 5, true, {3, 2, 1}},
        {9, 12, -2, false, {1}},
        {9, 5, 2, false, {1}},
    };
    for (const Case& test : cases)
    {
        // New for each case, so the ids of one case cannot mix with another's, and declared before
        // the device so that it is destroyed after it.
        Delivered seen;
        DevicePeer peer(kClientId, true);
        VX::RCPtr<LDeviceNetwork> device(new LDeviceNetwork(peer.Record()));
        ASSERT_EQ(device->Connect(&Delivered::Callback, &seen), 0);
        // Frames handed in as the connection's worker would, with chosen sequences and counts.
        device->OnMessageReceived(nullptr, Chain({Claim(kClientId, true)}), 0, test.last, 0);
        std::vector<VX::RCPtr<VX::LIBuffer>> chain = {ValueNotification(1, VX::Variant(1)),
                                                      ValueNotification(2, VX::Variant(2)),
                                                      ValueNotification(3, VX::Variant(3))};
        if (test.chainEnd)
            chain.push_back(ChainEnd());
        // Message 4 must not be delivered in any case: it lies beyond the merged count, behind the
        // chain's end, or in a frame from which only the first message is taken.
        chain.push_back(ValueNotification(4, VX::Variant(4)));
        device->OnMessageReceived(nullptr, Chain(chain), 0, test.sequence, test.count);
        // The next frame in sequence shows that the last one became the frame's.
        device->OnMessageReceived(nullptr, Chain({ValueNotification(9, VX::Variant(9))}), 0, test.sequence + 1, 3);
        // Does not wait. The test relies on OnMessageReceived having made its callbacks on this
        // thread by the time it returns.
        auto items = seen.WaitFor(0);
        std::vector<int32_t> ids;
        // Starts at 1 because item 0 is the claim, delivered under id -2.
        for (size_t at = 1; at < items.size(); ++at)
            ids.push_back(items[at].first);
        std::vector<int32_t> expected = test.expected;
        expected.push_back(9);
        EXPECT_EQ(ids, expected) << "sequence " << test.sequence << " after " << test.last;
    }
}

// Each connection numbers its notifications from its own start: the first one of a new
// connection, lost once and carried merged behind the next, is replayed as on the first.
TEST_F(DeviceNetworkTest, AReconnectedDeviceReplaysTheFirstNotificationOfItsNewConnection)
{
    DevicePeer peer(kClientId, true);
    VX::RCPtr<LDeviceNetwork> device = Connected(peer);
    // Sequences are built from the connection's own first number, so the test does not depend on
    // what that number is.
    const int32_t first = LNetworkConnection::GetFirstSequence();
    // Frames handed in as the connection's worker would; the first connection got to 5.
    device->OnMessageReceived(nullptr, Chain({Claim(kClientId, true)}), 0, SequenceAfter(first, 5), 0);
    // Disconnecting and connecting must also drop the last sequence seen. If it stayed at five
    // past the first, the next frame at one past it would look old, and only id 2 would be
    // delivered, as in the backward case of the test above.
    ASSERT_EQ(device->Disconnect(), 0);
    ASSERT_EQ(device->Connect(&Delivered::Callback, &delivered), 0);
    device->OnMessageReceived(nullptr,
                              Chain({ValueNotification(2, VX::Variant(1001)), ValueNotification(1, VX::Variant(1000))}),
                              0, SequenceAfter(first, 1), 1);
    auto items = delivered.WaitFor(3);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].first, 1);
    EXPECT_EQ(items[2].first, 2);
}

// The notification numbers go on past their wrap: a notification merged behind the first one
// after it is replayed as one merged behind any other.
TEST_F(DeviceNetworkTest, ANotificationMergedBehindTheWrapIsReplayed)
{
    DevicePeer peer(kClientId, true);
    VX::RCPtr<LDeviceNetwork> device = Connected(peer);
    // Whatever number follows the largest int32_t is smaller than it. A plain greater-than
    // comparison would take the frame two steps on for an old one and lose the merged message with
    // id 1.
    const int32_t lastBeforeWrap = std::numeric_limits<int32_t>::max();
    device->OnMessageReceived(nullptr, Chain({Claim(kClientId, true)}), 0, lastBeforeWrap, 0);
    device->OnMessageReceived(nullptr,
                              Chain({ValueNotification(2, VX::Variant(1001)), ValueNotification(1, VX::Variant(1000))}),
                              0, SequenceAfter(lastBeforeWrap, 2), 1);
    auto items = delivered.WaitFor(3);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].first, 1);
    EXPECT_EQ(items[2].first, 2);
}

// A record without an address names no device: nothing connects to this machine in its place
// (the socket layer takes address 0 for its own).
// The socket layer reads address 0 as this machine and port 0 as its default port: a record
// naming either names no device, and the device at those defaults is never reached.
TEST_F(DeviceNetworkTest, ARecordWithoutAnAddressOrAPortConnectsNowhere)
{
    struct Case
    {
        const char* what;
        bool noAddress;
    };
    for (const Case& missing : {Case{"address 0", true}, Case{"port 0", false}})
    {
        SCOPED_TRACE(missing.what);
        // The peer listens exactly where the defaults lead, on this machine at the default port,
        // so a connection made by mistake would be counted. It is destroyed at the end of each
        // pass, which frees the port for the next.
        DevicePeer peer(kClientId, true, TestSupport::FramedPeer::Loopback, LNetworkSocket::DefaultPort);
        VX::DeviceIdentifier record = peer.Record();
        if (missing.noAddress)
            record.SetNetworkAddress(0);
        else
            record.SetNetworkPort(0);
        VX::RCPtr<LDeviceNetwork> device(new LDeviceNetwork(record));
        EXPECT_EQ(device->Connect(&Delivered::Callback, &delivered), LDeviceNetwork::ConnectFailed);
        VX::DeviceIdentifier answered;
        // Asking an unconnected device who it is would open a connection of its own, so this path
        // has to refuse the record too.
        EXPECT_EQ(device->RefreshDeviceInfo(answered), E_FAIL);
        EXPECT_FALSE(device->IsConnected(true, 0));
        EXPECT_EQ(peer.Connections(), 0u);
        // Bare connects are counted separately from connections; checking both covers the probe
        // that IsConnected may make.
        EXPECT_EQ(peer.BareConnects(), 0u);
    }
}

TEST_F(DeviceNetworkTest, TheCheckProbesOnlyPastTheMaximumAge)
{
    DevicePeer peer(kClientId, true);
    VX::RCPtr<LDeviceNetwork> device = Connected(peer);
    size_t connects = peer.BareConnects();
    Platform::AdvanceVirtualTime(500);
    // An age equal to the maximum is still fresh: at 500 of 500 nothing is sent, and the age stays
    // at 500. One millisecond more makes it 501, so the next check probes, and the answer sets the
    // age back to 0.
    EXPECT_TRUE(device->IsConnected(true, 500));
    EXPECT_EQ(device->GetTimeSinceActivity(), 500u);
    Platform::AdvanceVirtualTime(1);
    EXPECT_TRUE(device->IsConnected(true, 500));
    EXPECT_EQ(device->GetTimeSinceActivity(), 0u);
    // Either kind of probe will do, hence the sum. It is polled because the peer counts on its own
    // time.
    EXPECT_TRUE(TestSupport::Eventually([&] { return peer.BareConnects() + peer.KeepAlives() > connects; }));
}

TEST_F(DeviceNetworkTest, EveryHundredAndFiftiethProbeIsAKeepAlive)
{
    DevicePeer peer(kClientId, true);
    VX::RCPtr<LDeviceNetwork> device = Connected(peer);
    for (uint32_t probe = 0; probe < LDeviceNetwork::KeepAliveEvery; ++probe)
    {
        // With a maximum age of 0, one millisecond is enough to make the check probe, so each pass
        // makes exactly one probe. Without the step the age would be 0 and nothing would be sent.
        Platform::AdvanceVirtualTime(1);
        ASSERT_TRUE(device->IsConnected(true, 0));
    }
    // Of KeepAliveEvery probes one is a keep-alive and the others are bare connects: 149 and 1 for
    // the 150 in the test's name. The bare ones are polled, since a connect can succeed before the
    // listener has accepted it.
    EXPECT_EQ(peer.KeepAlives(), 1u);
    EXPECT_TRUE(
        TestSupport::Eventually([&] { return peer.BareConnects() == (LDeviceNetwork::KeepAliveEvery - 1) * 1u; }));
}

TEST_F(DeviceNetworkTest, TheDeviceAnswersAProbeOfThePeer)
{
    DevicePeer peer(kClientId, true);
    VX::RCPtr<LDeviceNetwork> device = Connected(peer);
    peer.ProbeClient();
    EXPECT_TRUE(TestSupport::Eventually([&] { return peer.ProbeAnswers() == 1; }));
}

TEST_F(DeviceNetworkTest, ASilentPeerDisconnectsTheDevice)
{
    DevicePeer peer(kClientId, true);
    VX::RCPtr<LDeviceNetwork> device = Connected(peer);
    peer.GoSilent();
    // Makes the activity older than the maximum age of 0, so that the check below really asks the
    // silent peer and does not answer from its own state.
    Platform::AdvanceVirtualTime(1);
    EXPECT_FALSE(device->IsConnected(true, 0));
    VX::Variant value(5);
    EXPECT_EQ(Get(*device, 7, value), ZVDK_NOT_CONNECTED);
    // The output is emptied even when the call is turned away before any exchange.
    EXPECT_TRUE(value.IsEmpty());
    VX::ParamDescriptor descriptor;
    descriptor.id = 7;
    EXPECT_EQ(device->SetParamValue(&descriptor, &value), ZVDK_NOT_CONNECTED);
}

TEST_F(DeviceNetworkTest, TheDeviceConfirmsWhoItIs)
{
    VX::DeviceIdentifier other;
    other.SetInstanceLocation(0x99);
    // The two results are those of two calls in a row: 0 when the call itself verified the device,
    // 1 when it was verified already, E_FAIL when the peer's answer did not confirm it.
    struct Case
    {
        const char* what;
        bool connected;
        bool otherIdentifier;
        const char* name;
        DevicePeer::Answer answer;
        HRESULT first;
        HRESULT second;
    };
    const Case cases[] = {
        // Connecting verified the device: confirming the same record then gives 1.
        {"over the connection", true, false, "Peer pedal", DevicePeer::Answer::Normal, 1, 1},
        // Unconnected, it is asked over a stream connection of its own: verified the first time.
        {"temporary connection", false, false, "Peer pedal", DevicePeer::Answer::Normal, 0, 1},
        {"renamed", false, false, "Renamed pedal", DevicePeer::Answer::Normal, 0, 1},
        {"another device", false, true, "Peer pedal", DevicePeer::Answer::Normal, E_FAIL, E_FAIL},
        {"one item", false, false, "Peer pedal", DevicePeer::Answer::Short, E_FAIL, E_FAIL},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        DevicePeer peer(kClientId, true);
        VX::DeviceIdentifier known = peer.Record();
        VX::RCPtr<LDeviceNetwork> device(new LDeviceNetwork(known));
        if (test.connected)
        {
            ASSERT_EQ(device->Connect(&Delivered::Callback, &delivered), 0);
        }
        // Set after the connection is made, so that only the identity query sees it, and before
        // the answer is changed, so that Connect above still gets a normal one.
        peer.SetIdentity(test.otherIdentifier ? VX::Variant(other) : VX::Variant(known), test.name);
        peer.SetAnswer(test.answer);
        VX::DeviceIdentifier record;
        EXPECT_EQ(device->RefreshDeviceInfo(record), test.first);
        EXPECT_EQ(device->RefreshDeviceInfo(record), test.second);
        bool confirmed = test.first != E_FAIL;
        EXPECT_EQ(device->IsVerified(), confirmed || test.connected);
        VX::DeviceIdentifier now = device->GetIdentifier();
        // The peer's name replaces the recorded one only once the identity is confirmed. The
        // identifier and the port below stay as they were known, even for a renamed device.
        EXPECT_EQ(now.GetName(), VX::StringW(confirmed ? test.name : "Peer pedal"));
        EXPECT_EQ(static_cast<const VX::Variant&>(now), static_cast<const VX::Variant&>(known));
        EXPECT_EQ(now.GetNetworkPort(), known.GetNetworkPort());
        // The connection opened for the query is not kept: a device that was unconnected before is
        // unconnected after.
        EXPECT_EQ(device->IsConnected(false, 0), test.connected);
        EXPECT_EQ(peer.Malformed(), 0u);
    }
}

TEST_F(DeviceNetworkTest, TheIdentityQueryFailsWithoutAnAnswer)
{
    DevicePeer peer(kClientId, true);
    VX::RCPtr<LDeviceNetwork> device = Connected(peer);
    peer.SetAnswer(DevicePeer::Answer::Silent);
    VX::DeviceIdentifier record;
    // Unlike a Get that times out, which disconnects the device, a failed identity query costs
    // only its own result.
    EXPECT_EQ(Stepped([&] { return device->RefreshDeviceInfo(record); }), E_FAIL);
    // The query leaves the connection alone.
    EXPECT_TRUE(device->IsConnected(false, 0));
    peer.GoSilent();
    device->Disconnect();
    EXPECT_EQ(device->RefreshDeviceInfo(record), E_FAIL);
}

TEST_F(DeviceNetworkTest, FourThreadsGettingAndSettingAtOnceSendWholeMessages)
{
    DevicePeer peer(kClientId, true);
    VX::RCPtr<LDeviceNetwork> device = Connected(peer);
    constexpr int32_t kRounds = 100;
    std::vector<std::thread> threads;
    // One slot for each thread, sized beforehand, so the threads write without a lock; the joins
    // come before the slots are read.
    std::vector<int32_t> wrong(4, 0);
    for (int32_t thread = 0; thread < 4; ++thread)
        threads.emplace_back([&, thread] {
            VX::ParamDescriptor descriptor;
            descriptor.id = 10 + thread;
            for (int32_t round = 0; round < kRounds; ++round)
            {
                VX::Variant set(round);
                VX::Variant got;
                // Each thread has its own parameter: its Get must see its own Set.
                if (device->SetParamValue(&descriptor, &set) != 0 || device->GetParamValue(&descriptor, &got) <= 0 ||
                    got.GetInt32() != round)
                    ++wrong[thread];
            }
        });
    for (auto& thread : threads)
        thread.join();
    // Each thread makes 100 rounds of a Set and a Get on its own parameter, 10 to 13. A reply
    // handed to the wrong thread would show as a wrong value here, and messages interleaved on the
    // way as malformed ones below.
    EXPECT_EQ(wrong, std::vector<int32_t>(4, 0));
    EXPECT_EQ(peer.Malformed(), 0u);
    EXPECT_TRUE(device->IsConnected(false, 0));
}
TEST_F(DeviceNetworkTest, AConnectAfterThePeerWentAwayStartsAfresh)
{
    DevicePeer gone(kClientId, true);
    VX::RCPtr<LDeviceNetwork> device = Connected(gone);
    gone.GoSilent();
    Platform::AdvanceVirtualTime(1);
    // The probe of the old connection fails and disconnects it; nothing listens any more.
    EXPECT_EQ(device->Connect(&Delivered::Callback, &delivered), LDeviceNetwork::ConnectFailed);
    EXPECT_FALSE(device->IsConnected(false, 0));
    DevicePeer moved(kClientId, false);
    // The same device object is pointed at the new peer's address and port. That peer grants no
    // claim, so the result is 1.
    device->SetDeviceInfo(moved.Record());
    EXPECT_EQ(device->Connect(&Delivered::Callback, &delivered), 1);
    EXPECT_EQ(moved.Connections(), 1u);
}

TEST_F(DeviceNetworkTest, ReleasingTheDeviceClosesItsConnection)
{
    DevicePeer peer(kClientId, true);
    // Taken once the peer exists, so its listening socket is already in the count. The peer lives
    // in this process, and its end of the connection counts too, which the margin of 2 below
    // leaves room for.
    int32_t before = LNetworkSocket::GetOpenSocketCount();
    VX::RCPtr<LDeviceNetwork> device = Connected(peer);
    EXPECT_GT(LNetworkSocket::GetOpenSocketCount(), before);
    // Its registrations on the connection hold it too: the last outside release disconnects.
    device = nullptr;
    EXPECT_TRUE(TestSupport::Eventually([&] { return LNetworkSocket::GetOpenSocketCount() <= before + 2; }));
}

// A parameter callback that disconnects its device, or lets go of the last reference to it,
// on the first call; whatever else was on its way is not delivered after that.
struct EndingCallback
{
    // In the release case this is the only reference the test holds, so clearing it inside the
    // callback lets go of the device while its own call is still running. The context itself
    // belongs to the test and stays valid.
    VX::RCPtr<LDeviceNetwork> device;
    bool release = false;
    std::atomic<int32_t> calls{0};
    std::atomic<bool> returned{false};

    static void Callback(void* context, const VX::Variant*, const VX::Variant*)
    {
        auto* self = static_cast<EndingCallback*>(context);
        // Only the first call sees 0. Later ones are counted but do nothing, so the test can tell
        // from the count that one came through.
        if (self->calls.fetch_add(1) > 0)
            return;
        if (self->release)
            self->device = nullptr;
        else
            self->device->Disconnect();
        // Set last, so the test learns that the disconnect or release came back and did not wait
        // for the very callback it was called from.
        self->returned.store(true);
    }
};

TEST_F(DeviceNetworkTest, ACallbackMayDisconnectOrReleaseItsOwnDevice)
{
    for (bool release : {false, true})
    {
        SCOPED_TRACE(release ? "release" : "disconnect");
        DevicePeer peer(kClientId, true);
        int32_t before = LNetworkSocket::GetOpenSocketCount();
        EndingCallback ending;
        ending.release = release;
        ending.device = new LDeviceNetwork(peer.Record());
        ASSERT_EQ(ending.device->Connect(&EndingCallback::Callback, &ending), 0);
        VX::RCPtr<LDeviceNetwork> kept = release ? nullptr : ending.device;
        // The claim is itself delivered to the callback and ends the device there; the value sent
        // behind it is what must no longer arrive.
        peer.Notify({Claim(kClientId, true)});
        peer.Notify({ValueNotification(7, VX::Variant(1))});
        EXPECT_TRUE(TestSupport::Eventually([&] { return ending.returned.load(); }));
        // The peer's end of the connection stays open; the device's sockets are gone.
        EXPECT_TRUE(TestSupport::Eventually([&] { return LNetworkSocket::GetOpenSocketCount() <= before + 2; }));
        if (kept)
        {
            EXPECT_FALSE(kept->IsConnected(false, 0));
            // Connecting again from outside works as after any disconnection.
            EXPECT_EQ(kept->Connect(&Delivered::Callback, &delivered), 0);
        }
        EXPECT_EQ(ending.calls.load(), 1);
    }
}

TEST(DeviceNetworkRecord, IsSameDeviceByIdentifierOrByAddressAndPort)
{
    // Builds a record from just the fields the comparison and the checks look at.
    auto at = [](uint64_t location, const char* name, uint32_t address, uint32_t port) {
        VX::DeviceIdentifier record;
        record.SetInstanceLocation(location);
        record.SetName(VX::StringW(name));
        record.SetNetworkAddress(address);
        record.SetNetworkPort(port);
        return record;
    };
    VX::DeviceIdentifier own = at(0x2222, "Own", 0x0A000001, 5000);
    VX::DeviceIdentifier placeholder = at(1, "Own", 0x0A000001, 5000);
    VX::DeviceIdentifier named = at(0x3333, "Named", 0x0A000001, 5000);
    VX::DeviceIdentifier elsewhere = named;
    elsewhere.SetNetworkPort(5001);
    VX::DeviceIdentifier sameIdElsewhere = own;
    sameIdElsewhere.SetNetworkAddress(0x0A000002);
    struct Case
    {
        const char* what;
        const VX::DeviceIdentifier& device;
        const VX::DeviceIdentifier& record;
        bool same;
        bool takesRecord;
    };
    // Records match by the identifier or by address and port together; either is enough. Location
    // 1 is a placeholder: such a device takes over the whole record found at its address, so 1
    // becomes 0x3333 and the name becomes Named. A device with an identifier of its own matches
    // there too but keeps its record.
    const Case cases[] = {
        {"same identifier elsewhere", own, sameIdElsewhere, true, false},
        {"same address and port", own, named, true, false},
        {"placeholder at the address", placeholder, named, true, true},
        {"another port", own, elsewhere, false, false},
        {"placeholder, another port", placeholder, elsewhere, false, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        VX::RCPtr<LDeviceNetwork> device(new LDeviceNetwork(test.device));
        // More than a question: on a placeholder this call replaces the device's record, so the
        // identifier is read afterwards.
        EXPECT_EQ(device->IsSameDevice(test.record), test.same);
        VX::DeviceIdentifier now = device->GetIdentifier();
        const VX::DeviceIdentifier& expected = test.takesRecord ? test.record : test.device;
        // Compared as variants, records are equal even when their names differ, as the renamed
        // device shows, so the name and the port get checks of their own.
        EXPECT_EQ(static_cast<const VX::Variant&>(now), static_cast<const VX::Variant&>(expected));
        EXPECT_EQ(now.GetName(), expected.GetName());
        EXPECT_EQ(now.GetNetworkPort(), expected.GetNetworkPort());
    }
}

TEST(DeviceNetworkRecord, SetDeviceInfoTakesTheWholeRecord)
{
    VX::DeviceIdentifier first;
    first.SetInstanceLocation(0x10);
    VX::RCPtr<LDeviceNetwork> device(new LDeviceNetwork(first));
    VX::DeviceIdentifier second;
    second.SetInstanceLocation(0x20);
    second.SetName(VX::StringW("Second"));
    second.SetManufacturerName(VX::StringW("Maker"));
    second.SetProductName(VX::StringW("Pedal"));
    second.SetNetworkAddress(0x0A000003);
    second.SetNetworkPort(6000);
    device->SetDeviceInfo(second);
    VX::DeviceIdentifier now = device->GetIdentifier();
    EXPECT_EQ(static_cast<const VX::Variant&>(now), static_cast<const VX::Variant&>(second));
    EXPECT_EQ(now.GetName(), second.GetName());
    EXPECT_EQ(device->GetManufacturerName(), second.GetManufacturerName());
    EXPECT_EQ(device->GetProductName(), second.GetProductName());
    EXPECT_EQ(device->GetNetworkAddress(), 0x0A000003u);
    EXPECT_EQ(device->GetNetworkPort(), 6000u);
    // Taking a record over involves no contact with the device, so it verifies nothing.
    EXPECT_FALSE(device->IsVerified());
    EXPECT_FALSE(device->IsLocal());
}
}
