// A local device against a scripted server: the connection handshake, the reader's gate on
// the claim announcement, requests and answers, and how the device survives servers that
// misbehave, stall or die.
#include "Platform/Core/WaitClock.h"
#include "Tesslink/Common/DeviceLocal.h"
#include "Tesslink/Common/PipeProtocol.h"
#include "tests/Tesslink/Common/DeviceFixtures.h"
#include "tests/Tesslink/Common/FakeServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace
{
using namespace TestSupport;

// Writes each word as four bytes, lowest first, whatever the host's byte order: 0x0101 becomes 01
// 01 00 00. The raw messages below are spelled as such words in the order length, kind, code, so a
// test can declare a length that the bytes do not bear out.
std::vector<uint8_t> Bytes(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> bytes;
    for (uint32_t word : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
    return bytes;
}

// Builds a whole message with the library's own builder, so that only the kind, code or record
// chosen by the test is out of place. The bytes are copied because the buffer is released on
// return.
std::vector<uint8_t> MessageBytes(uint32_t kind, int32_t code, const VX::Variant& record)
{
    VX::RCPtr<VX::LIBuffer> message;
    BuildPipeMessage(kind, code, record, message);
    const auto* data = static_cast<const uint8_t*>(message->GetData());
    return std::vector<uint8_t>(data, data + message->GetLength());
}

// Makes a predicate for WaitForMessage. It captures by value, so it stays valid after this call
// has returned.
std::function<bool(const ReceivedMessage&)> Is(uint32_t kind, int32_t code)
{
    return [=](const ReceivedMessage& message) { return message.kind == kind && message.code == code; };
}

class LocalDeviceTest : public ::testing::Test
{
protected:
    // No server program: a device that finds no pipe fails rather than starting one.
    void SetUp() override { SetServerProgram(u"/nonexistent", u"Tesshub"); }

    // Takes a connection past the reader's gate. The claim is announced whatever Connect returned,
    // so callers check the result themselves. The callback may not have run yet on return: a test
    // that counts deliveries first waits for the one this announcement causes.
    int32_t ConnectAndAnnounce()
    {
        int32_t result = device->Connect(&CallbackLog::Callback, &log);
        server.AnnounceClaim(FakeServer::kClientId, /*accepted*/ true);
        return result;
    }

    // The device goes first, its reader with it, then what the reader delivers to.
    FakeServer server{LocalIdentifier().ToIdString()};
    CallbackLog log;
    VX::RCPtr<LDeviceLocal> device{new LDeviceLocal(LocalIdentifier())};
};

// The server's scripted answers carry Connect through its five Gets. Then four notifications are
// sent and just two reach the callback: the accepted claim of this client id, and the values sent
// after it.
TEST_F(LocalDeviceTest, ConnectingAsksIdClaimAndNamesAndValuesFlowOnlyOnceThisConnectionIsAnnounced)
{
    ASSERT_EQ(device->Connect(&CallbackLog::Callback, &log), 0);
    for (int32_t code : {-3, -4, -9, -10, -8})
        EXPECT_TRUE(server.WaitForMessage(Is(PipeMessageGet, code))) << code;
    EXPECT_EQ(device->GetClientId(), FakeServer::kClientId);
    EXPECT_EQ(device->GetManufacturerName(), VX::StringW(u"Varneth"));
    EXPECT_EQ(device->GetProductName(), VX::StringW(u"Tolvar X"));
    EXPECT_TRUE(device->IsConnected(/*check*/ true, 500));
    // A second Connect on a device already connected is refused.
    EXPECT_EQ(device->Connect(&CallbackLog::Callback, &log), E_FAIL);

    ASSERT_TRUE(server.Notify(OneValue(5, VX::Variant(1)))); // before the announcement: dropped
    ASSERT_TRUE(server.AnnounceClaim(7, /*accepted*/ true)); // another connection: nothing
    ASSERT_TRUE(server.AnnounceClaim(FakeServer::kClientId, /*accepted*/ true));
    VX::ParamValue two[2] = {{3, VX::Variant(), VX::Variant(30)}, {4, VX::Variant(), VX::Variant(40)}};
    VX::ParamValues values;
    values.SetFromArray(two, 2);
    ASSERT_TRUE(server.Notify(values));

    // The first delivery is the claim, told as id -2 with the Int32 value 1. Had value 5 or the
    // claim of client 7 come through, it would stand before the pair and the sizes 1 and 2 would
    // not match.
    auto deliveries = log.WaitFor(2);
    ASSERT_EQ(deliveries.size(), 2u);
    ASSERT_EQ(deliveries[0].size(), 1u);
    EXPECT_EQ(deliveries[0][0].id, -2);
    EXPECT_EQ(deliveries[0][0].value.GetType(), VX::VariantType::Int32);
    EXPECT_EQ(deliveries[0][0].value.GetInt32(), 1);
    ASSERT_EQ(deliveries[1].size(), 2u);
    EXPECT_EQ(deliveries[1][1].id, 4);
    EXPECT_EQ(deliveries[1][1].value.GetInt32(), 40);
    EXPECT_TRUE(log.Devices()[0] == static_cast<const VX::Variant&>(LocalIdentifier()));
}

// The answer to code -4 decides what Connect returns: 0 when the claim is granted, 1 when it is
// refused. A refusal is still a connection, so the reader runs and delivers the announcement, as
// id -2 with 0 instead of 1.
TEST_F(LocalDeviceTest, ARefusedClaimConnectsWithOneAndIsReportedAsStateZero)
{
    VX::Variant refused;
    refused.SetBool(false);
    server.SetAnswer(-4, refused);
    EXPECT_EQ(device->Connect(&CallbackLog::Callback, &log), 1);
    server.AnnounceClaim(FakeServer::kClientId, /*accepted*/ false);
    auto deliveries = log.WaitFor(1);
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0][0].id, -2);
    EXPECT_EQ(deliveries[0][0].value.GetInt32(), 0);
}

TEST_F(LocalDeviceTest, GetsReadTheirAnswersAndRequestsAndSetsGoOutWhole)
{
    ASSERT_EQ(ConnectAndAnnounce(), 0);
    server.SetAnswer(7, VX::Variant(5));
    VX::ParamDescriptor seven{7, VX::Variant()};
    VX::Variant value;
    EXPECT_GT(device->GetParamValue(&seven, &value), 0);
    EXPECT_EQ(value.GetInt32(), 5);

    // An answer of two items is no answer to one Get.
    VX::ParamValue two[2] = {{8, VX::Variant(), VX::Variant(1)}, {9, VX::Variant(), VX::Variant(2)}};
    VX::ParamValues twoItems;
    twoItems.SetFromArray(two, 2);
    server.SetRawAnswer(8, MessageBytes(PipeMessageSet, ValuesCommand, twoItems));
    VX::ParamDescriptor eight{8, VX::Variant()};
    // The variant still holds 5 from the Get before, so finding it empty shows that a failed Get
    // clears its output.
    EXPECT_EQ(device->GetParamValue(&eight, &value), -1);
    EXPECT_TRUE(value.IsEmpty());

    server.SetRawAnswer(RangesCommand, MessageBytes(PipeMessageSet, ValuesCommand, twoItems));
    VX::ParamRange range{8, 2};
    VX::ParamRanges ranges;
    ranges.SetRanges(&range, 1);
    VX::Variant list;
    // A Get of ranges returns the size of the whole answer message, header included. Just the size
    // is compared here, so the kind and code used to build the expected message do not matter.
    EXPECT_EQ(device->GetParamRanges(&ranges, &list), static_cast<int32_t>(MessageBytes(0, -6, twoItems).size()));
    EXPECT_EQ(Items(list).size(), 2u);
    EXPECT_TRUE(server.WaitForMessage(Is(PipeMessageGet, RangesCommand)));

    EXPECT_EQ(device->Request(RangesCommand, &ranges), 0);
    auto request = server.WaitForMessage(Is(PipeMessageRequest, RangesCommand));
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->record == ranges);

    // A value longer than one pipe message goes out in pieces and arrives whole.
    std::vector<uint8_t> block(10000, 0xAB);
    VX::Variant big;
    big.SetBytes(block.data(), static_cast<uint32_t>(block.size()));
    EXPECT_EQ(device->SetParamValue(&seven, &big), 0);
    auto set = server.WaitForMessage(Is(PipeMessageSet, ValuesCommand));
    ASSERT_TRUE(set);
    auto items = Items(set->record);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, 7);
    EXPECT_TRUE(items[0].value == big);
}

// Each bad answer is tied to a code of its own, 20 to 23, so that every Get meets exactly one of
// them. A single-value Get fails with -1 and empties its output, while a Get of a list fails with
// E_FAIL and leaves its output as it was.
TEST_F(LocalDeviceTest, MalformedAnswersFailTheGetWithoutTakingTheirLengthOnTrust)
{
    ASSERT_EQ(ConnectAndAnnounce(), 0);
    const std::vector<std::vector<uint8_t>> answers = {
        Bytes({0xFFFFFF00u, 0, static_cast<uint32_t>(ValuesCommand)}),                 // a length far past any message
        Bytes({8, 0}),                                                                 // shorter than a header
        MessageBytes(PipeMessageRequest, ValuesCommand, OneValue(20, VX::Variant(1))), // not a Set
        Bytes({14, 0, static_cast<uint32_t>(ValuesCommand), 0x0101}),                  // no room for a record
    };
    for (size_t i = 0; i < answers.size(); ++i)
    {
        int32_t code = 20 + static_cast<int32_t>(i);
        server.SetRawAnswer(code, answers[i]);
        VX::ParamDescriptor descriptor{code, VX::Variant()};
        // Starts out holding 99, so that the check for empty cannot pass on an untouched variant.
        VX::Variant value(99);
        EXPECT_EQ(device->GetParamValue(&descriptor, &value), -1) << i;
        EXPECT_TRUE(value.IsEmpty());
    }
    server.SetRawAnswer(DescriptorsCommand, answers[0]);
    VX::ParamDescriptors descriptors;
    VX::Variant list(99);
    EXPECT_EQ(device->GetParamValues(&descriptors, &list), E_FAIL);
    EXPECT_EQ(list.GetInt32(), 99) << "a failed Get leaves its output";
    // The device still answers afterwards.
    VX::ParamDescriptor clientId{-3, VX::Variant()};
    // After five bad answers on the same connection a plain Get must still find its own answer,
    // with no leftover bytes of an earlier one in its way.
    VX::Variant id;
    EXPECT_GT(device->GetParamValue(&clientId, &id), 0);
}

// Each round connects the same device to the same server and breaks the connection with one bad
// notification: a wrong kind, a Set with a code other than ValuesCommand, a huge declared length,
// and a message that ends after its length.
TEST_F(LocalDeviceTest, AnUnacceptableNotificationEndsTheReaderAndAFreshConnectStartsOver)
{
    const std::vector<std::vector<uint8_t>> notifications = {
        MessageBytes(PipeMessageRequest, ValuesCommand, OneValue(1, VX::Variant(1))),
        MessageBytes(PipeMessageSet, RangesCommand, VX::Variant()),
        Bytes({0x7FFFFFFFu, 0, static_cast<uint32_t>(ValuesCommand)}),
        Bytes({4}),
    };
    for (size_t i = 0; i < notifications.size(); ++i)
    {
        // The broken connection is still held: Connect cleans it up before it opens anew.
        ASSERT_EQ(ConnectAndAnnounce(), 0) << i;
        ASSERT_TRUE(server.WaitForClient());
        ASSERT_TRUE(server.NotifyRaw(notifications[i]));
        // The reader works on its own thread, so the end of the connection is polled for rather
        // than expected at once.
        EXPECT_TRUE(Eventually([&] { return !device->IsConnected(/*check*/ true, 500); })) << i;
    }
    EXPECT_EQ(server.ClientCount(), static_cast<int>(notifications.size()));
    // Each connection is reported connected, then dropped.
    auto deliveries = log.WaitFor(2 * notifications.size());
    ASSERT_EQ(deliveries.size(), 2 * notifications.size());
    for (size_t i = 0; i < deliveries.size(); ++i)
    {
        ASSERT_EQ(deliveries[i].size(), 1u);
        EXPECT_EQ(deliveries[i][0].id, -2);
        // Four rounds give eight deliveries that alternate 1, 0, 1, 0: even places are the
        // accepted claims, odd ones the drops.
        EXPECT_EQ(deliveries[i][0].value.GetInt32(), i % 2 == 0 ? 1 : 0) << i;
    }
}

// The callback itself asks the device whether it is connected when told of the drop. The initial
// -1 tells a callback that has not stored its answer yet from one that read 0, not connected.
TEST_F(LocalDeviceTest, AServerThatDiesLeavesTheDeviceDisconnectedAndTheCallbackHearsOfIt)
{
    // The drop comes once the connection reads as not connected.
    std::atomic<int> connectedAtDrop{-1};
    log.onDelivery = [&](const std::vector<Item>& items) {
        if (items.size() == 1 && items[0].id == -2 && items[0].value.GetInt32() == 0)
            connectedAtDrop = device->IsConnected(/*check*/ true, 500);
    };
    ASSERT_EQ(ConnectAndAnnounce(), 0);
    ASSERT_EQ(log.WaitFor(1).size(), 1u);
    server.Vanish();
    auto deliveries = log.WaitFor(2);
    ASSERT_EQ(deliveries.size(), 2u);
    ASSERT_EQ(deliveries[1].size(), 1u);
    EXPECT_EQ(deliveries[1][0].id, -2);
    EXPECT_EQ(deliveries[1][0].value.GetType(), VX::VariantType::Int32);
    EXPECT_EQ(deliveries[1][0].value.GetInt32(), 0);
    EXPECT_TRUE(Eventually([&] { return connectedAtDrop == 0; }));
    // A Get whose request cannot be written fails as a write does.
    VX::ParamDescriptor seven{7, VX::Variant()};
    VX::Variant value(5);
    // A request that cannot be written gives E_FAIL, unlike the -1 of a malformed or missing
    // answer, but the output is emptied all the same.
    EXPECT_EQ(device->GetParamValue(&seven, &value), E_FAIL);
    EXPECT_TRUE(value.IsEmpty());
    VX::Variant one(1);
    EXPECT_EQ(device->SetParamValue(&seven, &one), E_FAIL);
    EXPECT_EQ(device->Connect(&CallbackLog::Callback, &log), -6) << "no server program to start";
}

// Disconnect is called from the test's thread while another thread waits for an answer, first
// inside Connect and then in a plain Get. Both waits must end without the server saying anything.
TEST_F(LocalDeviceTest, DisconnectEndsGetsThatAStalledServerNeverAnswers)
{
    server.Stall(-9);
    int32_t connected = 0;
    std::thread connecting([&] { connected = device->Connect(&CallbackLog::Callback, &log); });
    // Seeing the Get arrive at the server ensures that Connect is already past the claim when the
    // disconnection comes, which is why it returns 0 although the names were not all read.
    ASSERT_TRUE(server.WaitForMessage(Is(PipeMessageGet, -9)));
    EXPECT_EQ(device->Disconnect(), 0);
    connecting.join();
    EXPECT_EQ(connected, 0) << "the claim was answered before the stall";
    EXPECT_FALSE(device->IsConnected(/*check*/ true, 500));

    server.Release();
    // The server must have seen the old client leave before the same device connects to it again.
    ASSERT_TRUE(server.WaitForClientGone());
    ASSERT_EQ(ConnectAndAnnounce(), 0);
    server.Stall(7);
    int32_t got = 0;
    std::thread getting([&] {
        VX::ParamDescriptor seven{7, VX::Variant()};
        VX::Variant value;
        got = device->GetParamValue(&seven, &value);
    });
    ASSERT_TRUE(server.WaitForMessage(Is(PipeMessageGet, 7)));
    EXPECT_EQ(device->Disconnect(), 0);
    getting.join();
    EXPECT_EQ(got, -1);
}

// Disconnect cancels the reader's read but waits for a callback in progress (here one that
// waits for the test), however long it takes; after it, nothing is delivered, not even the
// drop of the connection.
TEST_F(LocalDeviceTest, NoCallbackRunsOnceADisconnectionHasReturned)
{
    // With virtual time the test can let long waits pass quickly: the loop below advances up to 20
    // times 1000 ms, so a time limit within those 20 seconds would show as an early return.
    Platform::UseVirtualTime();
    std::mutex lock;
    std::condition_variable changed;
    bool inCallback = false, release = false;
    std::atomic<bool> disconnected{false}, calledAfter{false};
    log.onDelivery = [&](const std::vector<Item>&) {
        // Checked on entry, before blocking: a callback that starts after Disconnect has returned
        // is caught here, while the one already in progress is not counted.
        if (disconnected)
            calledAfter = true;
        std::unique_lock<std::mutex> guard(lock);
        inCallback = true;
        changed.notify_all();
        changed.wait(guard, [&] { return release; });
    };
    ASSERT_EQ(ConnectAndAnnounce(), 0);
    {
        std::unique_lock<std::mutex> guard(lock);
        // The disconnection may start only when the callback is known to be running, otherwise it
        // could finish before there was anything to wait for.
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(15), [&] { return inCallback; }));
    }
    std::thread disconnecting([&] {
        device->Disconnect();
        disconnected = true;
    });
    // However much time passes, the disconnection waits for the callback.
    for (int i = 0; i < 20 && !disconnected; ++i)
    {
        Platform::AdvanceVirtualTime(1000);
        Eventually([&] { return disconnected.load(); }, 20);
    }
    // An EXPECT, not an ASSERT: the callback must still be released and the thread joined below,
    // as destroying a joinable std::thread ends the program.
    EXPECT_FALSE(disconnected);
    {
        std::lock_guard<std::mutex> guard(lock);
        release = true;
        changed.notify_all();
    }
    disconnecting.join();
    server.Notify(OneValue(5, VX::Variant(1)));
    server.Vanish();
    // Asks for a second delivery and gives it a short time to turn up, so the count of 1 covers
    // late ones too. The value and the server's end just above would each have caused one.
    EXPECT_EQ(log.WaitFor(2, 200).size(), 1u) << "nothing after the disconnection";
    EXPECT_FALSE(calledAfter);
}

// The callback runs on the reader's own thread, so Disconnect cannot wait for it to finish as it
// does when called from elsewhere: the thread would wait for itself.
TEST_F(LocalDeviceTest, ACallbackMayDisconnectItsOwnDevice)
{
    log.onDelivery = [this](const std::vector<Item>&) { device->Disconnect(); };
    ASSERT_EQ(ConnectAndAnnounce(), 0);
    ASSERT_EQ(log.WaitFor(1).size(), 1u);
    // The log may show the delivery before the callback's Disconnect is through, hence the
    // polling.
    EXPECT_TRUE(Eventually([&] { return !device->IsConnected(/*check*/ true, 500); }));
    EXPECT_TRUE(server.WaitForClientGone());
    EXPECT_EQ(log.WaitFor(2, 200).size(), 1u) << "a disconnection is no drop";
}
}
