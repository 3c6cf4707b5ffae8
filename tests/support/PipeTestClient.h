#pragma once
// A client of a device's server that speaks the pipe protocol as the client library does:
// it opens the request pipe S and the notification pipe N of one device instance, sends Set,
// Request and Get messages on S (reading each Get's answer there), and collects what arrives
// on N on a reader thread of its own. For tests of the server, in process or as a program.
//
//     TestSupport::PipeTestClient client(idString);     // opens S then N, starts the reader,
//     ASSERT_TRUE(client.IsOpen());                      // and asks its id (Get -3)
//     int64_t id = client.ClientId();
//     bool accepted = client.Claim();                    // Get -4
//     client.WaitForNotification(TestSupport::IsClaimOf(id));
//     client.Request(TestSupport::Ranges({{0, 12}}));    // Request -5: a push follows
//     client.Set(4, TestSupport::Double(48000.0));       // Set -6, not answered
//     auto values = client.WaitForNotification(TestSupport::Holds(4));
//
// Opening follows the library's connecting steps but the claim: S, N, the reader, then a Get
// of -3, whose answer also shows that the server has taken the client into its list. The
// destructor closes both pipes and waits for the server to close N, which ends the reader.
#include "Platform/Core/Handles.h"
#include "ZIZizuzorir/Utilities/Storage/LBufferT.h"
#include "ZIZizuzorir/Utilities/Storage/ParamLists.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace TestSupport
{
using Values = std::vector<VX::ParamValue>;
using ValuesCheck = std::function<bool(const Values&)>;

// Limits that bound a wait on a loaded machine; they do not pace anything.
constexpr uint32_t kClientOpenLimitMs = 15000;
constexpr uint32_t kNotificationLimitMs = 15000;

VX::Variant Double(double value);
VX::Variant Int32(int32_t value);
VX::ParamRanges Ranges(const std::vector<std::pair<int32_t, int32_t>>& ranges);
VX::ParamDescriptors Descriptors(const std::vector<int32_t>& ids);
// The items of a VX::ParamValues record ([value, id, index] each).
Values ItemsOf(const VX::Variant& list);
// The value of `id` in the list (the first item), if it holds one.
std::optional<VX::Variant> ValueOf(const Values& values, int32_t id);

// Opens a pipe as a client (message read mode), retrying as the client library does: a busy
// pipe is waited for, a missing one retried every 50 ms up to the limit.
HANDLE OpenPipe(const VX::StringW& name, uint32_t limitMs = kClientOpenLimitMs);

// Whether a server answers a Get of -3 on a request pipe opened by hand (with OpenPipe): false
// once it has ended that connection.
bool RequestPipeAnswers(HANDLE requestPipe);

// Checks for WaitForNotification: the list holds an item of `id`; it is the lone claim
// notification of `clientId` ([[id, accepted], -4, empty]); its value for `id` equals `value`.
ValuesCheck Holds(int32_t id);
ValuesCheck IsClaimOf(int64_t clientId);
ValuesCheck HoldsValue(int32_t id, const VX::Variant& value);

class PipeTestClient
{
public:
    explicit PipeTestClient(const VX::StringW& idString, uint32_t openLimitMs = kClientOpenLimitMs);
    ~PipeTestClient();
    PipeTestClient(const PipeTestClient&) = delete;
    PipeTestClient& operator=(const PipeTestClient&) = delete;

    bool IsOpen() const { return mOpen; }

    // Set (kind 0), Request (kind 1) and Get (kind 2) messages; false when writing fails.
    bool Set(int32_t id, const VX::Variant& value);
    bool SetValues(const VX::ParamValues& values);
    bool Request(int32_t code, const VX::Variant& record = VX::Variant());
    bool Request(const VX::ParamRanges& ranges);
    bool Request(const VX::ParamDescriptors& descriptors);
    // A Get and its answer (nothing when the server did not answer).
    std::optional<Values> Get(int32_t code, const VX::Variant& record = VX::Variant());
    // A message built beforehand (BuildPipeMessage), written as the client library writes.
    bool WriteMessage(const VX::RCPtr<VX::LIBuffer>& message);
    // The answer to a Get written before (nothing when the server did not answer).
    std::optional<Values> ReadAnswer();
    // The server's id for this client, asked when opening (0 when unanswered).
    int64_t ClientId() const { return mClientId; }
    // Get -4: whether the server accepted this client's claim.
    bool Claim();
    // Bytes written on S as they are, for malformed messages.
    bool WriteRaw(const std::vector<uint8_t>& bytes);
    // Whether S still answers: a Get of -3 comes back.
    bool IsServed();

    // The first notification since the last one taken that passes the check, taking it and
    // those before it; nothing when none came within the limit.
    std::optional<Values> WaitForNotification(const ValuesCheck& check, uint32_t limitMs = kNotificationLimitMs);
    // Every notification not yet taken.
    std::vector<Values> TakeNotifications();
    // Whether the server ended N (closed it or went away) within the limit.
    bool WaitForNotificationsEnd(uint32_t limitMs = kNotificationLimitMs);
    // Closes both pipes and waits for the reader to end.
    void Close();

private:
    bool Send(uint32_t kind, int32_t code, const VX::Variant& record);
    void ReadNotifications();

    HANDLE mRequest;
    HANDLE mNotification;
    bool mOpen = false;
    int64_t mClientId = 0;
    std::thread mReader;
    std::mutex mLock;
    std::condition_variable mArrived;
    std::deque<Values> mNotifications;
    bool mEnded = false;
};
}
