// The fan-out of notifications against clients that read slowly or not at all, on virtual
// time: a write to a full pipe waits on the wait clock, which moves here only when the test
// moves it, so a slow reader stays exactly as slow as the test makes it, however loaded the
// machine. The clock runs (the listener polls) only while clients come and go.
#include "Platform/Core/WaitClock.h"
#include "Platform/Core/WinError.h"
#include "Platform/Pipes/NamedPipes.h"
#include "Tesslink/Common/PipeProtocol.h"
#include "ZIZizuzorir/System/OwnedHandle.h"
#include "tests/Tesshub/ServerApp/InProcessServer.h"
#include "tests/support/Eventually.h"
#include "tests/support/PipeTestClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using TestSupport::HoldsValue;
using TestSupport::Int32;
using TestSupport::IsClaimOf;
using TestSupport::PipeTestClient;
using VX::RCPtr;
using VX::Variant;

const VX::StringW kId(u"DeviceID0102030405060708090A0B0C0D0E0F10A1A2A3A4A5A6A7A8A9AAABACADAEAFB0");

// Moves virtual time on while it runs, as the real clock would.
class RunningClock
{
public:
    RunningClock()
    {
        mThread = std::thread([this] {
            while (mRunning)
            {
                Platform::AdvanceVirtualTime(50);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~RunningClock()
    {
        mRunning = false;
        mThread.join();
    }

private:
    std::atomic<bool> mRunning{true};
    std::thread mThread;
};

// A client that opens S and N by hand and reads N only as the test lets it.
struct RawClient
{
    VX::OwnedHandle request{TestSupport::OpenPipe(RequestPipeName(kId))};
    VX::OwnedHandle notification{TestSupport::OpenPipe(NotificationPipeName(kId))};

    // The value of id 11 in each of the next `count` notifications that hold it.
    std::vector<int32_t> ReadMarks(size_t count)
    {
        std::vector<int32_t> marks;
        VX::RCPtr<VX::LIBuffer> message;
        while (marks.size() < count && ReadPipeMessage(notification.Get(), message))
        {
            uint32_t kind;
            int32_t code;
            Variant record;
            if (ParseMessage(message, 0, &code, &record, &kind) < 0)
                break;
            if (auto mark = TestSupport::ValueOf(TestSupport::ItemsOf(record), 11))
                marks.push_back(mark->GetInt32());
        }
        return marks;
    }

    // One piece of N, or false once the server has ended N.
    bool ReadPiece()
    {
        uint8_t piece[kPipeWritePieceSize];
        DWORD read = 0;
        return ReadFile(notification.Get(), piece, sizeof piece, &read, nullptr) || GetLastError() == ERROR_MORE_DATA;
    }
};

class FanOut : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Platform::UseVirtualTime(); }

    void SetUp() override
    {
        ASSERT_TRUE(server.Start(kId, device));
        {
            RunningClock clock; // the listener accepts as it polls
            reader.emplace(kId);
            slow.emplace();
            ASSERT_TRUE(reader->IsOpen());
            ASSERT_TRUE(TestSupport::RequestPipeAnswers(slow->request.Get())) << "the server has taken it in";
            ASSERT_TRUE(reader->Claim());
            ASSERT_TRUE(reader->WaitForNotification(IsClaimOf(reader->ClientId())));
        }
    }

    void TearDown() override
    {
        RunningClock clock;
        reader.reset();
        slow.reset();
        EXPECT_EQ(server.Stop(), 0);
    }

    // A change of id 1 big enough that a few fill what a pipe holds, and a mark on id 11 to
    // tell when it has arrived.
    void PostBig(int32_t mark, size_t bytes = 60000)
    {
        Variant big;
        big.SetString(std::string(bytes, 'x').c_str());
        Post(mark, big);
    }

    void Post(int32_t mark, const Variant& value = Variant())
    {
        if (value.IsEmpty())
            server.Post({{11, Int32(mark)}});
        else
            server.Post({{11, Int32(mark)}, {1, value}});
    }

    // Posts one change and waits until the reader has it: each goes out on its own.
    void PostAndWait(int32_t mark, size_t bytes = 0)
    {
        if (bytes)
            PostBig(mark, bytes);
        else
            Post(mark);
        ASSERT_TRUE(reader->WaitForNotification(HoldsValue(11, Int32(mark)))) << mark;
    }

    // Sends the slow client more than its pipe holds (a pipe holds about 200 KB), each
    // change taken by the reader: the server's writer to the slow client is left waiting.
    void FillSlowPipe()
    {
        for (int32_t mark = 1000; mark < 1010; ++mark)
            PostAndWait(mark, 60000);
    }

    TestSupport::EventLog log;
    RCPtr<TestSupport::DeviceSideDouble> device{new TestSupport::DeviceSideDouble(log)};
    TestSupport::InProcessServer server;
    std::optional<PipeTestClient> reader;
    std::optional<RawClient> slow;
};

// The slow client takes one piece of N each second. No time passes while the other client
// sets a value and hears of it: its round trip does not wait for the slow client at all.
TEST_F(FanOut, AClientThatReadsSlowlyDelaysNobodyElse)
{
    std::atomic<bool> reading{true};
    std::thread slowReader([&] {
        while (reading && slow->ReadPiece())
            Sleep(1000);
    });
    FillSlowPipe();

    for (int32_t value = 1; value <= 3; ++value)
    {
        ASSERT_TRUE(reader->Set(11, Int32(value)));
        EXPECT_TRUE(reader->WaitForNotification(HoldsValue(11, Int32(value)))) << value;
    }
    EXPECT_TRUE(TestSupport::RequestPipeAnswers(slow->request.Get())) << "slow, but within the bound: still served";

    // Let the slow client catch up, then stop it.
    reading = false;
    {
        RunningClock clock;
        slowReader.join();
    }
}

// Small notifications go into a client's pipe at once while it has room; once it is full they
// wait for the client in the queue. Either way the client gets them all, in order.
TEST_F(FanOut, NotificationsKeepTheirOrderWhenAPipeFillsUp)
{
    constexpr int32_t kMarks = 60; // several times what the pipe holds of them
    for (int32_t mark = 1; mark <= kMarks; ++mark)
        PostAndWait(mark);
    std::vector<int32_t> expected;
    for (int32_t mark = 1; mark <= kMarks; ++mark)
        expected.push_back(mark);
    EXPECT_EQ(slow->ReadMarks(kMarks), expected);

    Post(kMarks + 1);
    EXPECT_EQ(slow->ReadMarks(1), std::vector<int32_t>{kMarks + 1}) << "served on";
}

// A client that stops reading is dropped once more waits for it than the bound allows, in
// bytes or in messages; the one that reads is served on. A client whose pipe stays full past
// the write limit is dropped too.
TEST_F(FanOut, AClientThatStopsReadingIsDroppedPastTheBound)
{
    struct Case
    {
        const char* what;
        std::function<void()> fallBehind;
    };
    const Case cases[] = {
        {"bytes",
         [this] {
             for (int32_t mark = 1; mark <= 12; ++mark)
                 PostAndWait(mark, 100000);
         }},
        {"messages",
         [this] {
             for (int32_t mark = 1; mark <= static_cast<int32_t>(LClientConnection::kMaxQueuedNotifications) + 10;
                  ++mark)
                 PostAndWait(mark);
         }},
        {"write limit",
         [this] {
             // Once the writer waits on the full pipe, the limit passes for it.
             TestSupport::Eventually([&] {
                 Platform::AdvanceVirtualTime(Platform::kPipeWriteLimitMs);
                 return !TestSupport::RequestPipeAnswers(slow->request.Get());
             });
         }},
    };
    int32_t setValue = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        --setValue;
        if (!slow)
        {
            RunningClock clock;
            slow.emplace();
            ASSERT_TRUE(TestSupport::RequestPipeAnswers(slow->request.Get()));
        }
        FillSlowPipe();
        c.fallBehind();
        // What reached the slow client's pipe before it was ended, then the end.
        while (slow->ReadPiece())
        {
        }
        EXPECT_TRUE(TestSupport::Eventually([&] { return !TestSupport::RequestPipeAnswers(slow->request.Get()); }))
            << "its connection was ended";
        ASSERT_TRUE(reader->Set(11, Int32(setValue)));
        EXPECT_TRUE(reader->WaitForNotification(HoldsValue(11, Int32(setValue)))) << "the reader is served on";
        slow.reset();
    }
}
}
