/*
 * Talks to a device's server over two pipes on behalf of a test. Requests are written on the
 * request pipe by the calling thread, which also reads the answers there. Meanwhile a reader
 * thread turns each message of the notification pipe into a list of items and queues it for the
 * waiting methods. mLock guards that queue and mEnded alone, and mArrived tells waiters of a
 * change in either. Only their order on the pipe ties an answer to its Get, so each answer has to
 * be read before the next Get is sent.
 */
#include "tests/support/PipeTestClient.h"

#include "Platform/Pipes/NamedPipes.h"
#include "Platform/Core/WinError.h"
#include "Tesslink/Common/PipeProtocol.h"

#include <chrono>

namespace TestSupport
{
namespace
{
using Clock = std::chrono::steady_clock;

// Gives 0 both when no answer came and when the answer holds no item of -3, which IsServed relies
// on.
int64_t AskClientId(PipeTestClient& client)
{
    auto answer = client.Get(-3);
    auto id = answer ? ValueOf(*answer, -3) : std::nullopt;
    return id ? id->GetInt64() : 0;
}
}

HANDLE OpenPipe(const VX::StringW& name, uint32_t limitMs)
{
    // The deadline is looked at only after a failed attempt, so a limit of 0 still tries once.
    auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    for (;;)
    {
        HANDLE pipe =
            CreateFileW(name.GetString(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (pipe != INVALID_HANDLE_VALUE)
        {
            // A client end starts in byte read mode, where one read could run across two messages.
            DWORD mode = PIPE_READMODE_MESSAGE;
            if (SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr))
                return pipe;
            CloseHandle(pipe);
            return INVALID_HANDLE_VALUE;
        }
        DWORD error = GetLastError();
        // Access denied ends the attempts at once; other errors are retried until the deadline.
        if (Clock::now() >= deadline || error == ERROR_ACCESS_DENIED)
            return INVALID_HANDLE_VALUE;
        // The end of this wait reserves nothing: another client may take the free instance first,
        // so the loop goes back to CreateFileW.
        if (error == ERROR_PIPE_BUSY)
            WaitNamedPipeW(name.GetString(), limitMs);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the server is starting
    }
}

bool RequestPipeAnswers(HANDLE requestPipe)
{
    // Any bytes that come back count and are not parsed, so an answer still unread on this handle
    // would pass for this one.
    VX::RCPtr<VX::LIBuffer> get;
    BuildGetMessage(-3, VX::Variant(), get); // the client id
    DWORD written = 0, read = 0;
    uint8_t answer[kPipeWritePieceSize];
    return WriteFile(requestPipe, get->GetData(), get->GetLength(), &written, nullptr) &&
           ReadFile(requestPipe, answer, sizeof answer, &read, nullptr) && read > 0;
}

VX::Variant Double(double value)
{
    VX::Variant v;
    v.SetDouble(value);
    return v;
}

VX::Variant Int32(int32_t value)
{
    return VX::Variant(value);
}

// Each pair is a first id and a count, not a first and a last: {0, 12} covers the ids 0 to 11.
VX::ParamRanges Ranges(const std::vector<std::pair<int32_t, int32_t>>& ranges)
{
    std::vector<VX::ParamRange> items;
    for (auto [first, count] : ranges)
        items.push_back({first, count});
    VX::ParamRanges list;
    list.SetRanges(items.data(), static_cast<uint32_t>(items.size()));
    return list;
}

VX::ParamDescriptors Descriptors(const std::vector<int32_t>& ids)
{
    std::vector<VX::Variant> items;
    for (int32_t id : ids)
    {
        // A descriptor is an array of id and index, the index left empty here: the ids 4 and 6
        // give [[4, empty], [6, empty]].
        VX::Variant pair[2] = {VX::Variant(id), VX::Variant()};
        items.emplace_back().SetArray(pair, 2);
    }
    VX::ParamDescriptors list;
    list.SetArray(items.data(), static_cast<uint32_t>(items.size()));
    return list;
}

Values ItemsOf(const VX::Variant& list)
{
    VX::ParamValues values;
    values.Assign(list);
    Values items;
    VX::ParamValue item;
    // The record's length is not asked for: the first position that GetAt refuses ends the list.
    for (uint32_t i = 0; values.GetAt(i, item.value, item.id, item.index) == 0; ++i)
        items.push_back(item);
    return items;
}

std::optional<VX::Variant> ValueOf(const Values& values, int32_t id)
{
    for (const auto& item : values)
        if (item.id == id)
            return item.value;
    return std::nullopt;
}

ValuesCheck Holds(int32_t id)
{
    return [id](const Values& values) { return ValueOf(values, id).has_value(); };
}

ValuesCheck IsClaimOf(int64_t clientId)
{
    // Looks only at the id in the claim's value, not at whether it was accepted, so a refused
    // claim of this client passes too.
    return [clientId](const Values& values) {
        VX::Variant who;
        return values.size() == 1 && values[0].id == -4 && values[0].value.GetArrayElement(0, who) == 0 &&
               who.GetInt64() == clientId;
    };
}

ValuesCheck HoldsValue(int32_t id, const VX::Variant& value)
{
    // Both are captured by value, since the check is used after this call has returned.
    return [id, value](const Values& values) {
        auto found = ValueOf(values, id);
        return found && *found == value;
    };
}

// The limit holds for each pipe separately, so opening may take about twice as long. IsOpen tells
// that both pipes opened, even if the id was not answered and stays 0.
PipeTestClient::PipeTestClient(const VX::StringW& idString, uint32_t openLimitMs)
    : mRequest(OpenPipe(RequestPipeName(idString), openLimitMs)), mNotification(INVALID_HANDLE_VALUE)
{
    if (mRequest == INVALID_HANDLE_VALUE)
        return;
    mNotification = OpenPipe(NotificationPipeName(idString), openLimitMs);
    if (mNotification == INVALID_HANDLE_VALUE)
    {
        // Close does nothing while mOpen is false, so the request pipe has to be closed here.
        CloseHandle(mRequest);
        mRequest = INVALID_HANDLE_VALUE;
        return;
    }
    // Set before the id is asked, because Send and ReadAnswer refuse to work while it is false.
    mOpen = true;
    // Started in the body, not in the initializer list: mReader is declared before the lock and
    // the queue its thread uses, which would not exist yet.
    mReader = std::thread([this] { ReadNotifications(); });
    mClientId = AskClientId(*this);
}

PipeTestClient::~PipeTestClient()
{
    Close();
}

// A second call, such as the destructor's after an explicit Close, returns at once. Lists already
// queued stay and can still be taken afterwards.
void PipeTestClient::Close()
{
    if (!mOpen)
        return;
    mOpen = false;
    CloseHandle(mRequest);
    CloseHandle(mNotification);
    mReader.join();
}

void PipeTestClient::ReadNotifications()
{
    VX::RCPtr<VX::LIBuffer> message;
    while (ReadPipeMessage(mNotification, message))
    {
        uint32_t kind;
        int32_t code;
        VX::Variant record;
        ParseMessage(message, 0, &code, &record, &kind);
        std::lock_guard<std::mutex> guard(mLock);
        mNotifications.push_back(ItemsOf(record));
        mArrived.notify_all();
    }
    // Set under the lock, so that a waiter cannot miss it between testing its condition and going
    // to sleep.
    std::lock_guard<std::mutex> guard(mLock);
    mEnded = true;
    mArrived.notify_all();
}

// True means the message was built and written, not that the server acted on it.
bool PipeTestClient::Send(uint32_t kind, int32_t code, const VX::Variant& record)
{
    VX::RCPtr<VX::LIBuffer> message;
    return mOpen && BuildPipeMessage(kind, code, record, message) >= 0 && WritePipeMessage(mRequest, message);
}

bool PipeTestClient::Set(int32_t id, const VX::Variant& value)
{
    VX::ParamDescriptor descriptor;
    descriptor.id = id;
    VX::ParamValues values;
    values.SetParamValue(descriptor, value);
    return SetValues(values);
}

bool PipeTestClient::SetValues(const VX::ParamValues& values)
{
    return Send(PipeMessageSet, ValuesCommand, values);
}

bool PipeTestClient::Request(int32_t code, const VX::Variant& record)
{
    return Send(PipeMessageRequest, code, record);
}

bool PipeTestClient::Request(const VX::ParamRanges& ranges)
{
    return Request(RangesCommand, ranges);
}

bool PipeTestClient::Request(const VX::ParamDescriptors& descriptors)
{
    return Request(DescriptorsCommand, descriptors);
}

std::optional<Values> PipeTestClient::Get(int32_t code, const VX::Variant& record)
{
    if (!Send(PipeMessageGet, code, record))
        return std::nullopt;
    return ReadAnswer();
}

bool PipeTestClient::WriteMessage(const VX::RCPtr<VX::LIBuffer>& message)
{
    return mOpen && WritePipeMessage(mRequest, message);
}

std::optional<Values> PipeTestClient::ReadAnswer()
{
    VX::RCPtr<VX::LIBuffer> answer;
    if (!mOpen || !ReadPipeMessage(mRequest, answer))
        return std::nullopt;
    uint32_t kind;
    int32_t answerCode;
    VX::Variant list;
    // An answer comes as a Set message with ValuesCommand, not as a Get. Anything else has been
    // read off the pipe by now and is dropped.
    if (ParseMessage(answer, 0, &answerCode, &list, &kind) < 0 || kind != PipeMessageSet || answerCode != ValuesCommand)
        return std::nullopt;
    return ItemsOf(list);
}

// False covers a refusal as well as a missing answer.
bool PipeTestClient::Claim()
{
    auto answer = Get(-4);
    auto accepted = answer ? ValueOf(*answer, -4) : std::nullopt;
    return accepted && accepted->GetBool();
}

bool PipeTestClient::WriteRaw(const std::vector<uint8_t>& bytes)
{
    DWORD written = 0;
    return mOpen && WriteFile(mRequest, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

bool PipeTestClient::IsServed()
{
    return AskClientId(*this) != 0;
}

// Lists that fail the check are discarded, not put back: with A, B, C queued and a check that B
// passes, A is lost, B is returned and C stays. A test expecting two notifications in either order
// therefore cannot wait for them one by one. The check runs with mLock held, so it must not call
// the methods that take that lock.
std::optional<Values> PipeTestClient::WaitForNotification(const ValuesCheck& check, uint32_t limitMs)
{
    std::unique_lock<std::mutex> guard(mLock);
    // Fixed once, so that a stream of lists failing the check does not prolong the wait.
    auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    for (;;)
    {
        while (!mNotifications.empty())
        {
            Values values = std::move(mNotifications.front());
            mNotifications.pop_front();
            if (check(values))
                return values;
        }
        // The end counts only once the queue is empty, so lists that arrived before it are still
        // examined.
        if (mEnded || !mArrived.wait_until(guard, deadline, [&] { return mEnded || !mNotifications.empty(); }))
            return std::nullopt;
    }
}

std::vector<Values> PipeTestClient::TakeNotifications()
{
    std::lock_guard<std::mutex> guard(mLock);
    std::vector<Values> taken(mNotifications.begin(), mNotifications.end());
    mNotifications.clear();
    return taken;
}

// Leaves the queue as it is, and returns true at once if the end has already come.
bool PipeTestClient::WaitForNotificationsEnd(uint32_t limitMs)
{
    std::unique_lock<std::mutex> guard(mLock);
    return mArrived.wait_for(guard, std::chrono::milliseconds(limitMs), [&] { return mEnded; });
}
}
