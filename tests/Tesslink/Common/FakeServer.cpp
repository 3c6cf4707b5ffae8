/*
 * Runs a scripted pipe server on a thread of its own. That thread waits for a client on the
 * request pipe and then on the notification pipe, records what it reads and answers the Gets until
 * the request pipe ends, then disconnects both and starts again. Tests script answers, wait for
 * recorded messages and write notifications from their own threads, sharing state under one mutex
 * and hearing of changes through one condition variable. Stopping sets a flag and disconnects the
 * pipes; the serving thread alone closes the handles, after its loop.
 */
#include "tests/Tesslink/Common/FakeServer.h"

#include "Platform/Pipes/NamedPipes.h"
#include "Platform/Core/WinError.h"
#include "Tesslink/Common/PipeProtocol.h"

#include <chrono>

namespace TestSupport
{
namespace
{
// One instance at most per name, so a second server with the same id cannot have these pipes while
// this one holds them.
HANDLE CreateInstance(const VX::StringW& name)
{
    return CreateNamedPipeW(name.GetString(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                            1, kPipeWritePieceSize, kPipeWritePieceSize, 0, nullptr);
}

VX::Variant Text(const char* text)
{
    VX::Variant value;
    value.SetString(text);
    return value;
}
}

// The descriptor's second part, the index, is left empty.
VX::ParamValues OneValue(int32_t id, const VX::Variant& value)
{
    VX::ParamValues values;
    values.SetParamValue(VX::ParamDescriptor{id, VX::Variant()}, value);
    return values;
}

FakeServer::FakeServer(const VX::StringW& idString)
    : mIdString(idString), mRequest(CreateInstance(RequestPipeName(idString))),
      mNotification(CreateInstance(NotificationPipeName(idString)))
{
    VX::Variant clientId;
    clientId.SetInt64(kClientId);
    VX::Variant accepted;
    accepted.SetBool(true);
    // These are only defaults: SetAnswer replaces them, and a Get of an id with no entry is still
    // answered, with an empty value.
    mAnswers[-3] = clientId;
    mAnswers[-4] = accepted;
    mAnswers[-8] = Text("");
    mAnswers[-9] = Text("Varneth");
    mAnswers[-10] = Text("Tolvar X");
    // Started last, when the handles and answers it reads are in place. A client can open both
    // pipes even before the thread runs.
    mThread = std::thread([this] { Serve(); });
}

FakeServer::~FakeServer()
{
    // Must come before the join: without the stop flag the thread would go on waiting for clients.
    Vanish();
    mThread.join();
}

void FakeServer::Vanish()
{
    // Holding the lock keeps the serving thread from closing the handles during the disconnects. A
    // read it is blocked in fails once its pipe is disconnected.
    std::lock_guard<std::mutex> guard(mLock);
    mStopping = true;
    mStalled.clear();
    DisconnectNamedPipe(mRequest);
    DisconnectNamedPipe(mNotification);
    mChanged.notify_all();
}

void FakeServer::SetAnswer(int32_t id, const VX::Variant& value)
{
    std::lock_guard<std::mutex> guard(mLock);
    mAnswers[id] = value;
}

// Raw bytes win over SetAnswer for the same code. An empty vector does not silence the server: the
// Get is then answered with an empty values list.
void FakeServer::SetRawAnswer(int32_t code, const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::mutex> guard(mLock);
    mRawAnswers[code] = bytes;
}

// The one serving thread waits inside the stalled answer, so messages sent after that Get are not
// read or recorded until Release either.
void FakeServer::Stall(int32_t code)
{
    std::lock_guard<std::mutex> guard(mLock);
    mStalled.insert(code);
}

// Lifts every stall, not just the latest.
void FakeServer::Release()
{
    std::lock_guard<std::mutex> guard(mLock);
    mStalled.clear();
    mChanged.notify_all();
}

bool FakeServer::NotifyRaw(const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::mutex> guard(mLock);
    // The serving thread clears mConnected under this lock before it disconnects, so the write
    // goes only to a client still counted as connected.
    return mConnected && WritePipeMessage(mNotification, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool FakeServer::Notify(const VX::Variant& values)
{
    VX::RCPtr<VX::LIBuffer> message;
    if (BuildSetMessage(ValuesCommand, values, message) < 0)
        return false;
    const auto* data = static_cast<const uint8_t*>(message->GetData());
    // NotifyRaw takes the lock itself, and the mutex is not recursive, so it must not be held
    // here.
    return NotifyRaw(std::vector<uint8_t>(data, data + message->GetLength()));
}

bool FakeServer::AnnounceClaim(int64_t clientId, bool accepted)
{
    VX::Variant items[2];
    items[0].SetInt64(clientId);
    items[1].SetBool(accepted);
    VX::Variant claim;
    claim.SetArray(items, 2);
    return Notify(OneValue(-4, claim));
}

std::optional<ReceivedMessage> FakeServer::WaitForMessage(const std::function<bool(const ReceivedMessage&)>& check,
                                                          uint32_t limitMs)
{
    std::unique_lock<std::mutex> guard(mLock);
    // Fixed once, so wakeups for messages that fail the check do not extend the limit.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;)
    {
        // The check runs with the lock held, so it must not call back into the server. With mTaken
        // 2 and a match at index 3, mTaken becomes 4 and message 2 is passed over for good; a
        // timeout takes nothing.
        for (size_t i = mTaken; i < mMessages.size(); ++i)
            if (check(mMessages[i]))
            {
                mTaken = i + 1;
                return mMessages[i];
            }
        if (mChanged.wait_until(guard, deadline) == std::cv_status::timeout)
            return std::nullopt;
    }
}

bool FakeServer::WaitForClient(uint32_t limitMs)
{
    std::unique_lock<std::mutex> guard(mLock);
    return mChanged.wait_for(guard, std::chrono::milliseconds(limitMs), [this] { return mConnected; });
}

// True at once if no client has connected yet, so a test waits for the client first.
bool FakeServer::WaitForClientGone(uint32_t limitMs)
{
    std::unique_lock<std::mutex> guard(mLock);
    return mChanged.wait_for(guard, std::chrono::milliseconds(limitMs), [this] { return !mConnected; });
}

int FakeServer::ClientCount()
{
    std::lock_guard<std::mutex> guard(mLock);
    return mClients;
}

bool FakeServer::Accept(HANDLE pipe)
{
    // A blocking connect would not look at mStopping; no-wait mode lets the loop check it about
    // every 5 ms.
    DWORD polling = PIPE_READMODE_MESSAGE | PIPE_NOWAIT;
    SetNamedPipeHandleState(pipe, &polling, nullptr, nullptr);
    bool connected = false;
    for (;;)
    {
        // In no-wait mode TRUE only says that a disconnected instance listens again.
        if (!ConnectNamedPipe(pipe, nullptr))
        {
            if (GetLastError() == ERROR_PIPE_CONNECTED)
            {
                connected = true;
                break;
            }
            // Still listening means no client yet. Any other error, such as a client that has
            // already closed its end, gives up with false, and Serve disconnects and tries again.
            if (GetLastError() != ERROR_PIPE_LISTENING)
                break;
        }
        {
            std::lock_guard<std::mutex> guard(mLock);
            if (mStopping)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Back to blocking, so that later reads wait for a message instead of failing at once.
    DWORD waiting = PIPE_READMODE_MESSAGE | PIPE_WAIT;
    SetNamedPipeHandleState(pipe, &waiting, nullptr, nullptr);
    return connected;
}

void FakeServer::Serve()
{
    for (;;)
    {
        // One client after another: its request pipe first, then its notification pipe.
        bool notification = Accept(mRequest) && Accept(mNotification);
        {
            std::lock_guard<std::mutex> guard(mLock);
            if (mStopping)
                break;
            if (notification)
            {
                mConnected = true;
                ++mClients;
            }
            mChanged.notify_all();
        }
        VX::RCPtr<VX::LIBuffer> buffer;
        // Ends when the read fails, because the client closed its end or Vanish disconnected the
        // pipe.
        while (notification && ReadPipeMessage(mRequest, buffer))
        {
            ReceivedMessage message;
            message.length = buffer->GetLength();
            ParseMessage(buffer, 0, &message.code, &message.record, &message.kind);
            {
                std::lock_guard<std::mutex> guard(mLock);
                // Recorded before it is answered, so a test can wait for a stalled Get to arrive
                // and only then call Release.
                mMessages.push_back(message);
                mChanged.notify_all();
            }
            if (message.kind == PipeMessageGet)
                Answer(mRequest, message);
        }
        std::lock_guard<std::mutex> guard(mLock);
        mConnected = false;
        mChanged.notify_all();
        if (mStopping)
            break;
        // An instance must be disconnected before it can take another client.
        DisconnectNamedPipe(mRequest);
        DisconnectNamedPipe(mNotification);
    }
    // Gone: the pipes' names go with their last instance.
    std::lock_guard<std::mutex> guard(mLock);
    mConnected = false;
    // Closed and reset under the lock, so that a later Vanish, such as the destructor's, does not
    // touch a handle value the system may have given out again.
    CloseHandle(mRequest);
    CloseHandle(mNotification);
    mRequest = mNotification = INVALID_HANDLE_VALUE;
}

void FakeServer::Answer(HANDLE request, const ReceivedMessage& message)
{
    std::vector<uint8_t> raw;
    VX::ParamValues answer;
    {
        std::unique_lock<std::mutex> guard(mLock);
        // Waiting lets go of the lock, so Release and Vanish can get in.
        mChanged.wait(guard, [&] { return mStopping || !mStalled.count(message.code); });
        if (mStopping)
            return;
        auto rawAnswer = mRawAnswers.find(message.code);
        if (rawAnswer != mRawAnswers.end())
        {
            raw = rawAnswer->second;
        }
        else if (message.code != RangesCommand && message.code != DescriptorsCommand)
        {
            auto value = mAnswers.find(message.code);
            answer.SetParamValue(VX::ParamDescriptor{message.code, message.record},
                                 value != mAnswers.end() ? value->second : VX::Variant());
        }
    }
    // Written after the lock is released, so a client slow to read does not hold up the test's
    // other calls.
    if (!raw.empty())
    {
        WritePipeMessage(request, raw.data(), static_cast<uint32_t>(raw.size()));
        return;
    }
    VX::RCPtr<VX::LIBuffer> reply;
    BuildSetMessage(ValuesCommand, answer, reply);
    WritePipeMessage(request, reply);
}
}
