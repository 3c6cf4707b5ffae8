// The server's connections, in process: the connection manager and its listener over the real
// pipes, the engine over the device-side double, and clients speaking the protocol.
#include "Platform/Core/DebugOutput.h"
#include "Platform/Pipes/NamedPipes.h"
#include "Platform/Core/WinError.h"
#include "Tesslink/Common/PipeProtocol.h"
#include "ZIZizuzorir/System/OwnedHandle.h"
#include "tests/Tesshub/ServerApp/InProcessServer.h"
#include "tests/support/Eventually.h"
#include "tests/support/PipeTestClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using TestSupport::Double;
using TestSupport::HoldsValue;
using TestSupport::Int32;
using TestSupport::IsClaimOf;
using TestSupport::PipeTestClient;
using TestSupport::Values;
using VX::RCPtr;
using VX::Variant;

const VX::StringW kId(u"DeviceID0102030405060708090A0B0C0D0E0F10A1A2A3A4A5A6A7A8A9AAABACADAEAFB0");

std::vector<int32_t> IdsOf(const Values& values)
{
    std::vector<int32_t> ids;
    for (const auto& item : values)
        ids.push_back(item.id);
    return ids;
}

std::vector<uint8_t> Message(uint32_t length, uint32_t kind, int32_t code, std::vector<uint8_t> rest = {})
{
    std::vector<uint8_t> bytes(12);
    std::memcpy(bytes.data(), &length, 4);
    std::memcpy(bytes.data() + 4, &kind, 4);
    std::memcpy(bytes.data() + 8, &code, 4);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

std::vector<uint8_t> GetMessage(int32_t code)
{
    VX::RCPtr<VX::LIBuffer> message;
    BuildGetMessage(code, Variant(), message);
    const auto* data = static_cast<const uint8_t*>(message->GetData());
    return std::vector<uint8_t>(data, data + message->GetLength());
}

// An index of lists nested `levels` deep around an int32.
Variant NestedIndex(int levels)
{
    Variant index = Int32(1);
    for (int level = 0; level < levels; ++level)
    {
        Variant list;
        list.SetArray(&index, 1);
        index = list;
    }
    return index;
}

VX::ParamValues OneValue(int32_t id, const Variant& index, const Variant& value)
{
    VX::ParamValue item;
    item.id = id;
    item.index = index;
    item.value = value;
    VX::ParamValues values;
    values.SetFromArray(&item, 1);
    return values;
}

class ServerConnections : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.Start(kId, device)); }
    // The clients of the test body are gone by now.
    void TearDown() override { EXPECT_EQ(server.Stop(), 0); }

    // Holds the distribution up until ReleaseDistribution: the listener holds the manager's
    // lock in its lifetime check, while changes pile up.
    void HoldDistribution()
    {
        auto holding = std::make_shared<std::promise<void>>();
        auto held = holding->get_future();
        device->OnceAskedAttached([holding, released = mRelease.get_future().share()] {
            holding->set_value();
            released.wait();
        });
        held.wait();
    }
    void ReleaseDistribution() { mRelease.set_value(); }
    std::promise<void> mRelease;

    // Both clients claim in turn, so that both are active (and have seen each other's claim).
    void ClaimBoth(PipeTestClient& a, PipeTestClient& b)
    {
        ASSERT_TRUE(a.Claim());
        ASSERT_TRUE(a.WaitForNotification(IsClaimOf(a.ClientId())));
        ASSERT_TRUE(b.WaitForNotification(IsClaimOf(a.ClientId())));
    }

    void Post(std::initializer_list<std::pair<int32_t, Variant>> changes) { server.Post(changes); }

    TestSupport::EventLog log;
    RCPtr<TestSupport::DeviceSideDouble> device{new TestSupport::DeviceSideDouble(log)};
    TestSupport::InProcessServer server;
};

TEST_F(ServerConnections, EveryClientHearsEveryClaimAndWhoMadeIt)
{
    PipeTestClient a(kId), b(kId);
    ASSERT_TRUE(a.IsOpen() && b.IsOpen());
    int64_t idA = a.ClientId(), idB = b.ClientId();
    EXPECT_NE(idA, 0);
    EXPECT_NE(idA, idB);
    EXPECT_EQ(TestSupport::ValueOf(*a.Get(-3), -3)->GetInt64(), idA) << "an id stays with its connection";

    EXPECT_TRUE(a.Claim());
    for (PipeTestClient* client : {&a, &b})
    {
        auto claim = client->WaitForNotification(IsClaimOf(idA));
        ASSERT_TRUE(claim);
        Variant accepted;
        (*claim)[0].value.GetArrayElement(1, accepted);
        EXPECT_TRUE(accepted.GetBool());
    }
    device->attached = false;
    EXPECT_FALSE(b.Claim()) << "a detached device accepts no claim";
    auto refusal = a.WaitForNotification(IsClaimOf(idB));
    ASSERT_TRUE(refusal) << "the refusal is told to everyone";
    Variant accepted;
    (*refusal)[0].value.GetArrayElement(1, accepted);
    EXPECT_FALSE(accepted.GetBool());
}

TEST_F(ServerConnections, GetsAnswerEveryIdAskedForWithinBounds)
{
    PipeTestClient client(kId);
    auto unknown = client.Get(300, Int32(7));
    ASSERT_TRUE(unknown);
    ASSERT_EQ(unknown->size(), 1u);
    EXPECT_EQ((*unknown)[0].id, 300);
    EXPECT_TRUE((*unknown)[0].value.IsEmpty());
    EXPECT_TRUE((*unknown)[0].index == Int32(7)) << "answered with the index asked for";
    EXPECT_TRUE(*TestSupport::ValueOf(*client.Get(4), 4) == Double(44100.0));
    EXPECT_EQ(TestSupport::ValueOf(*client.Get(-10), -10)->GetStringPtr(), std::string("Tolvar X"));

    struct Case
    {
        std::vector<std::pair<int32_t, int32_t>> ranges;
        std::vector<int32_t> ids;
    };
    for (const auto& [ranges, ids] : std::vector<Case>{
             {{{10, 3}}, {10, 11, 12}},
             {{{2, 1}, {0, 0}, {5, -3}, {9, 2}}, {2, 9, 10}},
             {{{INT32_MAX - 1, 5}}, {INT32_MAX - 1, INT32_MAX}},
         })
        EXPECT_EQ(IdsOf(*client.Get(RangesCommand, TestSupport::Ranges(ranges))), ids);
    EXPECT_EQ(client.Get(RangesCommand, TestSupport::Ranges({{0, 1000000}, {5, 1}}))->size(), kMaxRangeIds)
        << "one request covers at most so many ids";
    std::vector<std::pair<int32_t, int32_t>> empties(kMaxRangeIds - 1, {5, 0});
    empties.push_back({2, 1});
    EXPECT_EQ(IdsOf(*client.Get(RangesCommand, TestSupport::Ranges(empties))), std::vector<int32_t>{2});
    empties.insert(empties.begin(), {7, -1});
    EXPECT_TRUE(client.Get(RangesCommand, TestSupport::Ranges(empties))->empty())
        << "a range that names no id counts as one";
    EXPECT_EQ(IdsOf(*client.Get(DescriptorsCommand, TestSupport::Descriptors({9, -10, 2}))),
              (std::vector<int32_t>{9, -10, 2}));
    EXPECT_TRUE(client.Get(DescriptorsCommand, TestSupport::Descriptors({}))->empty());
}

TEST_F(ServerConnections, PushesWaitForTheFirstClaimAndAnswerEachSubscriptionOnce)
{
    PipeTestClient a(kId), b(kId);
    device->refused = {-251};
    // Before anyone claims: a range, an id twice, and a refused set of the sample rate.
    ASSERT_TRUE(a.Request(TestSupport::Ranges({{2, 3}})));
    ASSERT_TRUE(a.Request(9));
    ASSERT_TRUE(a.Request(9));
    ASSERT_TRUE(a.Set(4, Double(96000.0)));
    ASSERT_TRUE(a.IsServed()); // every message before this one has been handled

    ASSERT_TRUE(b.Claim());
    auto first = a.WaitForNotification([](const Values&) { return true; });
    ASSERT_TRUE(first);
    EXPECT_TRUE(IsClaimOf(b.ClientId())(*first)) << "nothing is pushed before the first claim";
    auto push = a.WaitForNotification([](const Values&) { return true; });
    ASSERT_TRUE(push);
    EXPECT_EQ(IdsOf(*push), (std::vector<int32_t>{9, 4, 3, 2})) << "each once, in descending order";
    EXPECT_TRUE(*TestSupport::ValueOf(*push, 4) == Double(44100.0)) << "the rate the device kept";

    // The subscriptions are gone: a change comes as a notification to everyone, not as a push.
    ASSERT_TRUE(b.Set(11, Int32(5)));
    for (PipeTestClient* client : {&a, &b})
    {
        auto change = client->WaitForNotification(HoldsValue(11, Int32(5)));
        ASSERT_TRUE(change);
        EXPECT_EQ(IdsOf(*change), std::vector<int32_t>{11});
    }
    EXPECT_TRUE(a.TakeNotifications().empty());
}

// No parameter of the server is indexed: with an index, a parameter of the tree or a built-in
// one names nothing. A Get answers it as an unknown index, a Request pushes nothing for it,
// and a Set of it is refused: nothing reaches the device, the cache or the saved values.
TEST_F(ServerConnections, AnIndexedParameterNamesNothing)
{
    PipeTestClient a(kId), b(kId);
    ClaimBoth(a, b);
    for (int32_t id : {0, 4, 11, -2, -3, -4, -10})
    {
        auto answer = a.Get(id, Int32(7));
        ASSERT_TRUE(answer) << id;
        ASSERT_EQ(answer->size(), 1u) << id;
        EXPECT_EQ((*answer)[0].id, id);
        EXPECT_TRUE((*answer)[0].value.IsEmpty()) << id;
        EXPECT_TRUE((*answer)[0].index == Int32(7)) << id << ": the index asked for comes back";
    }
    ASSERT_TRUE(a.SetValues(OneValue(4, Int32(7), Double(48000.0))));
    ASSERT_TRUE(a.SetValues(OneValue(11, Int32(7), Int32(5))));
    ASSERT_TRUE(a.Request(4, Int32(7)));
    ASSERT_TRUE(a.Request(9));
    auto push = a.WaitForNotification(TestSupport::Holds(9));
    ASSERT_TRUE(push);
    EXPECT_EQ(IdsOf(*push), std::vector<int32_t>{9}) << "nothing pushed for the indexed ones";

    auto rate = TestSupport::ValueOf(*a.Get(4), 4);
    EXPECT_TRUE(*rate == Double(44100.0)) << "the rate stays a number";
    EXPECT_TRUE(device->Writes().empty());
    EXPECT_TRUE(device->Saves().empty());
    EXPECT_TRUE(b.TakeNotifications().empty()) << "nothing was echoed as accepted";
}

// An index nested deeper than 16 levels, or larger than 4096 bytes, anywhere in a request is a
// malformed message: it ends that connection only.
TEST_F(ServerConnections, AnIndexPastTheBoundsEndsItsConnection)
{
    PipeTestClient good(kId);
    auto answer = good.Get(300, NestedIndex(16));
    ASSERT_TRUE(answer) << "16 levels are answered";
    EXPECT_TRUE((*answer)[0].index == NestedIndex(16));

    Variant large;
    large.SetString(std::string(4100, 'i').c_str());
    VX::ParamDescriptors deepDescriptors;
    {
        Variant fields[2] = {Int32(300), NestedIndex(17)};
        Variant item;
        item.SetArray(fields, 2);
        deepDescriptors.SetArray(&item, 1);
    }
    struct Case
    {
        const char* what;
        std::function<void(PipeTestClient&)> send;
    };
    for (const auto& [what, send] : std::vector<Case>{
             {"a Get with 17 levels", [](PipeTestClient& c) { c.Get(300, NestedIndex(17)); }},
             {"a Request of 4100 bytes", [&](PipeTestClient& c) { c.Request(300, large); }},
             {"a Set with 17 levels", [](PipeTestClient& c) { c.SetValues(OneValue(300, NestedIndex(17), Int32(1))); }},
             {"descriptors with 17 levels", [&](PipeTestClient& c) { c.Get(DescriptorsCommand, deepDescriptors); }},
         })
    {
        PipeTestClient bad(kId);
        ASSERT_TRUE(bad.IsServed()) << what;
        send(bad);
        EXPECT_FALSE(bad.IsServed()) << what;
        EXPECT_TRUE(bad.WaitForNotificationsEnd()) << what << ": the server ended the connection";
        EXPECT_TRUE(good.IsServed()) << what;
    }
}

// A connection's subscriptions are bounded, claim or no claim: past 4096 the oldest go.
TEST_F(ServerConnections, SubscriptionsPastTheBoundDropTheOldest)
{
    PipeTestClient a(kId);
    std::vector<int32_t> ids;
    for (int32_t id = 100; id < 100 + 5000; ++id)
        ids.push_back(id);
    ASSERT_TRUE(a.Request(TestSupport::Descriptors(ids)));
    ASSERT_TRUE(a.Request(4)); // the newest
    ASSERT_TRUE(a.Claim());
    auto push = a.WaitForNotification(TestSupport::Holds(4));
    ASSERT_TRUE(push);
    std::vector<int32_t> pushed = IdsOf(*push);
    ASSERT_EQ(pushed.size(), LClientConnection::kMaxSubscriptions);
    EXPECT_EQ(pushed.front(), 100 + 4999) << "in descending order";
    EXPECT_EQ(pushed[pushed.size() - 2], 100 + 5000 - 4095) << "the first 905 were dropped";
    EXPECT_EQ(pushed.back(), 4);
}

TEST_F(ServerConnections, AClientsSampleRateReachesTheDeviceAndEveryClient)
{
    PipeTestClient a(kId), b(kId);
    ClaimBoth(a, b);
    ASSERT_TRUE(a.Set(4, Double(48000.0)));
    for (PipeTestClient* client : {&a, &b})
        EXPECT_TRUE(client->WaitForNotification(HoldsValue(4, Double(48000.0))));
    ASSERT_EQ(device->Writes().size(), 1u);
    EXPECT_EQ(device->Writes()[0].id, -251);
    EXPECT_EQ(TestSupport::BytesOf(device->Writes()[0].value), TestSupport::DoubleBytes(48000.0));
}

TEST_F(ServerConnections, ABadMessageOrAFailingRequestEndsOnlyItsConnection)
{
    device->deviceValues[-251] = TestSupport::DoubleBytes(48000.0);
    device->beforeRead = [](int32_t id) {
        if (id == -252)
            VX_THROW_RUNTIME_ERROR("the device side broke");
    };
    PipeTestClient good(kId);
    struct Case
    {
        const char* what;
        std::function<void(PipeTestClient&)> send;
    };
    for (const auto& [what, send] : std::vector<Case>{
             {"kind 3", [](PipeTestClient& c) { c.WriteRaw(Message(24, 3, -6, std::vector<uint8_t>(12))); }},
             {"length 4", [](PipeTestClient& c) { c.WriteRaw(Message(4, PipeMessageGet, -3)); }},
             {"length beyond the limit",
              [](PipeTestClient& c) { c.WriteRaw(Message(kMaxPipeMessageLength + 1, 2, -3)); }},
             {"an engine failure", [](PipeTestClient& c) { c.Get(-252); }},
         })
    {
        PipeTestClient bad(kId);
        ASSERT_TRUE(bad.IsServed()) << what;
        send(bad);
        EXPECT_FALSE(bad.IsServed()) << what;
        EXPECT_TRUE(good.IsServed()) << what;
    }
    // Two messages in one write: the first is answered, the second dropped.
    std::vector<uint8_t> two = GetMessage(-10);
    std::vector<uint8_t> second = GetMessage(-3);
    two.insert(two.end(), second.begin(), second.end());
    ASSERT_TRUE(good.WriteRaw(two));
    ASSERT_TRUE(good.Get(-251)); // reads the answer to the pair first
    auto next = good.Get(-251);
    ASSERT_TRUE(next);
    EXPECT_EQ(IdsOf(*next), std::vector<int32_t>{-251}) << "no answer to the dropped message is left over";
}

// The distribution is held up (the listener holds the manager's lock in its lifetime check)
// while changes pile up; once it goes on, they reach the clients merged, claims at once.
TEST_F(ServerConnections, ChangesThatComeFasterThanTheyAreSentAreMerged)
{
    PipeTestClient a(kId), listening(kId);
    ClaimBoth(listening, a);
    HoldDistribution();

    auto postClaim = [&] { Post({{-4, Variant()}}); };
    postClaim(); // taken by the distribution first: a claim goes out alone whatever waits
    for (int32_t value = 1; value <= 205; ++value)
    {
        Post({{7, Int32(value)}, {6, Int32(-value)}});
        if (value == 100)
            postClaim();
    }
    ReleaseDistribution();

    std::vector<Values> seen;
    while (seen.size() < 4)
    {
        auto values = listening.WaitForNotification([](const Values&) { return true; });
        ASSERT_TRUE(values);
        seen.push_back(*values);
    }
    EXPECT_EQ(IdsOf(seen[0]), std::vector<int32_t>{-4});
    EXPECT_EQ(IdsOf(seen[1]), std::vector<int32_t>{-4}) << "a claim goes out at once, merged changes pending";
    EXPECT_EQ(IdsOf(seen[2]), (std::vector<int32_t>{6, 7})) << "one entry per id, in id order";
    EXPECT_TRUE(*TestSupport::ValueOf(seen[2], 7) == Int32(201)) << "sent after 201 merged lists";
    EXPECT_TRUE(*TestSupport::ValueOf(seen[3], 7) == Int32(205));
    EXPECT_TRUE(*TestSupport::ValueOf(seen[3], 6) == Int32(-205));
}

// A claim that comes last, after changes merged while the distribution was behind, goes out
// at once and the merged changes right after it: nothing waits for a change that may never
// come, so every client ends at the values last reported.
TEST_F(ServerConnections, MergedChangesAreSentWhenAClaimComesLast)
{
    PipeTestClient a(kId), listening(kId);
    ClaimBoth(listening, a);
    HoldDistribution();
    for (int32_t value = 1; value <= 5; ++value)
        Post({{7, Int32(value)}});
    Post({{-4, Variant()}});
    ReleaseDistribution();

    EXPECT_TRUE(listening.WaitForNotification(HoldsValue(7, Int32(5)))) << "the last value reported";
}

// A client that opens its request pipe and never its notification pipe is let go after about
// five seconds; the clients after it are served meanwhile. One that closes its request pipe
// before it is let go at once.
TEST_F(ServerConnections, AClientThatNeverOpensItsNotificationPipeIsDroppedAfterFiveSecondsAndHoldsUpNoOne)
{
    auto started = std::chrono::steady_clock::now();
    VX::OwnedHandle halfS(TestSupport::OpenPipe(RequestPipeName(kId)));
    ASSERT_TRUE(halfS);
    VX::OwnedHandle gone(TestSupport::OpenPipe(RequestPipeName(kId)));
    ASSERT_TRUE(gone);
    gone = VX::OwnedHandle();
    PipeTestClient next(kId);
    EXPECT_TRUE(next.IsServed());
    uint8_t byte;
    DWORD read = 0;
    DWORD mode = PIPE_READMODE_MESSAGE | PIPE_NOWAIT;
    ASSERT_TRUE(SetNamedPipeHandleState(halfS.Get(), &mode, nullptr, nullptr));
    EXPECT_FALSE(ReadFile(halfS.Get(), &byte, 1, &read, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_DATA)) << "the next was served while the first waited";
    mode = PIPE_READMODE_MESSAGE | PIPE_WAIT;
    ASSERT_TRUE(SetNamedPipeHandleState(halfS.Get(), &mode, nullptr, nullptr));
    EXPECT_FALSE(ReadFile(halfS.Get(), &byte, 1, &read, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE)) << "its request pipe was closed";
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(4500));
}

// The notification pipe goes to the client that opened the request pipe, not to whoever opens
// it next: another thread of the client's process that keeps opening it takes none, and every
// client connects.
TEST_F(ServerConnections, ANotificationPipeGoesOnlyToTheClientThatOpenedTheRequestPipe)
{
    std::atomic<bool> stop{false};
    std::atomic<int> taken{0};
    std::thread thief([&] {
        std::vector<HANDLE> held;
        while (!stop.load())
        {
            HANDLE pipe = CreateFileW(NotificationPipeName(kId).GetString(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
            if (pipe != INVALID_HANDLE_VALUE)
                held.push_back(pipe), ++taken;
            std::this_thread::yield();
        }
        for (HANDLE pipe : held)
            CloseHandle(pipe);
    });
    for (int i = 0; i < 5; ++i)
    {
        PipeTestClient client(kId, 5000);
        EXPECT_TRUE(client.IsOpen() && client.IsServed()) << "client " << i;
    }
    stop = true;
    thief.join();
    EXPECT_EQ(taken.load(), 0) << "notification pipes taken by another";
}

// Every other instance the request pipe may have is taken when a client comes: the listener
// cannot make its next one, says so, and goes on serving; once instances are free again, the
// next client is served.
TEST_F(ServerConnections, ARequestPipeInstanceThatCannotBeMadeEndsNothing)
{
    PipeTestClient first(kId);
    ASSERT_TRUE(first.IsServed());
    Platform::CaptureDebugOutput(true);
    std::vector<VX::OwnedHandle> taken;
    for (;;)
    {
        VX::OwnedHandle instance(CreateNamedPipeW(RequestPipeName(kId).GetString(), PIPE_ACCESS_DUPLEX,
                                                  PIPE_TYPE_MESSAGE | PIPE_NOWAIT, PIPE_UNLIMITED_INSTANCES, 4096, 4096,
                                                  0, nullptr));
        if (!instance)
            break;
        DisconnectNamedPipe(instance.Get()); // held, not listening
        taken.push_back(std::move(instance));
    }
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_BUSY));
    PipeTestClient second(kId); // takes the listener's instance
    EXPECT_TRUE(second.IsServed());
    std::string told;
    EXPECT_TRUE(TestSupport::Eventually([&] {
        told += Platform::TakeDebugOutput();
        return told.find("no request pipe instance can be made") != std::string::npos;
    })) << told;
    Platform::CaptureDebugOutput(false);
    EXPECT_TRUE(first.IsServed());
    taken.clear();
    PipeTestClient third(kId);
    EXPECT_TRUE(third.IsServed()) << "the listener listens again";
}

// A Get whose answer would be longer than any client reads (one id asked for again and again)
// is not answered: the connection ends before a byte of it is written.
TEST_F(ServerConnections, AGetWhoseAnswerNoClientCouldReadEndsItsConnectionUnanswered)
{
    device->deviceValues[-251] = TestSupport::DoubleBytes(48000.0);
    VX::OwnedHandle request(TestSupport::OpenPipe(RequestPipeName(kId)));
    VX::OwnedHandle notification(TestSupport::OpenPipe(NotificationPipeName(kId)));
    ASSERT_TRUE(request && notification);
    ASSERT_TRUE(TestSupport::RequestPipeAnswers(request.Get()));
    VX::RCPtr<VX::LIBuffer> get;
    ASSERT_GT(BuildGetMessage(DescriptorsCommand, TestSupport::Descriptors(std::vector<int32_t>(25000, -251)), get), 0);
    ASSERT_LE(get->GetLength(), kMaxPipeMessageLength);
    ASSERT_TRUE(WritePipeMessage(request.Get(), get));
    uint8_t piece[kPipeWritePieceSize];
    DWORD read = 0;
    EXPECT_FALSE(ReadFile(request.Get(), piece, sizeof piece, &read, nullptr)) << read << " bytes of an answer";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    PipeTestClient good(kId);
    EXPECT_TRUE(good.IsServed());
}
}
