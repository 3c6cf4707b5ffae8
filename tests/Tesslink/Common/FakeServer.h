#pragma once
// A scriptable stand-in for a device's server, for the client library's failure tests. It
// serves one client at a time on the device's request and notification pipes and speaks the
// protocol as the server does: every Get is answered on the request pipe with one kind-0,
// code-6 message; Requests and Sets are only recorded. A test scripts the answers, can make
// a Get stall or answer with raw bytes, writes whatever it likes on the notification pipe, and
// can go away as a crashed server would.
//
//     FakeServer server(idString);             // -3 answers 42, -4 true, -9/-10 the names
//     server.SetAnswer(7, Int32(5));            // Get 7 answers [[5, 7, index]]
//     server.Stall(-9);                         // Get -9 waits until Release or the end
//     server.Notify(values);                    // a value notification on N
//     auto message = server.WaitForMessage(...);
#include "Platform/Core/Handles.h"
#include "ZIZizuzorir/Utilities/Storage/ParamLists.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace TestSupport
{
struct ReceivedMessage
{
    uint32_t kind = 0;
    int32_t code = 0;
    VX::Variant record;
    uint32_t length = 0; // the whole message, as reassembled
};

class FakeServer
{
public:
    static constexpr int64_t kClientId = 42;
    static constexpr uint32_t kWaitLimitMs = 15000; // a bound for a loaded machine

    explicit FakeServer(const VX::StringW& idString);
    // Ends the client's connection and stops serving.
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    // A Get of `id` answers the one item [value, id, index asked].
    void SetAnswer(int32_t id, const VX::Variant& value);
    // A Get of `code` (an id, RangesCommand or DescriptorsCommand) answers these bytes as they
    // are, written in one piece.
    void SetRawAnswer(int32_t code, const std::vector<uint8_t>& bytes);
    // A Get of `code` is not answered until Release.
    void Stall(int32_t code);
    void Release();

    // Messages on the notification pipe: a values list, or raw bytes; false when no client is
    // connected or the write fails.
    bool Notify(const VX::Variant& values);
    bool NotifyRaw(const std::vector<uint8_t>& bytes);
    // The claim notification [[clientId, accepted], -4, empty].
    bool AnnounceClaim(int64_t clientId, bool accepted);

    // The first message received since the last one taken that passes the check, taking it and
    // those before it; nothing within the limit.
    std::optional<ReceivedMessage> WaitForMessage(const std::function<bool(const ReceivedMessage&)>& check,
                                                  uint32_t limitMs = kWaitLimitMs);
    // Whether a client is connected now (waiting up to the limit for one).
    bool WaitForClient(uint32_t limitMs = kWaitLimitMs);
    // Whether the connected client has gone (its request pipe ended) within the limit.
    bool WaitForClientGone(uint32_t limitMs = kWaitLimitMs);
    // How many clients have connected so far.
    int ClientCount();
    // Goes away as a crashed server does: both pipes end and nothing is served any more.
    void Vanish();

private:
    void Serve();
    // Waits for a client on the instance, polling so that Vanish can end the wait.
    bool Accept(HANDLE pipe);
    void Answer(HANDLE request, const ReceivedMessage& message);

    const VX::StringW mIdString;
    std::mutex mLock;
    std::condition_variable mChanged;
    std::map<int32_t, VX::Variant> mAnswers;
    std::map<int32_t, std::vector<uint8_t>> mRawAnswers;
    std::set<int32_t> mStalled;
    std::vector<ReceivedMessage> mMessages;
    size_t mTaken = 0;
    HANDLE mRequest;
    HANDLE mNotification;
    bool mConnected = false;
    int mClients = 0;
    bool mStopping = false;
    std::thread mThread;
};

VX::ParamValues OneValue(int32_t id, const VX::Variant& value);
}
