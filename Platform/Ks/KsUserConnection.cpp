#include "Platform/Ks/KsUserConnection.h"

#include "Platform/Core/Realtime.h"
#include "Platform/Ks/KsHost.h"
#include "Platform/DeviceIo/DeviceInterfaceProtocol.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using namespace Platform::DeviceIo;

// A program that does not answer a question about itself fails the request that asked, not
// the host: a bound for a loaded machine, not a pace.
constexpr int kAnswerLimitMs = 10000;

class UserConnection;
// A program's request. The connection keeps a few for reuse, so that a steady stream of
// requests (an ASIO host hands each half back through one) allocates nothing: the connection
// hands one out through a pointer that shares the connection's ownership, and it is free
// again once its answer went back. When all are out (requests the driver keeps), a request of
// its own is made, which keeps the connection.
class ConnectionRequest final : public KsUserRequest
{
public:
    explicit ConnectionRequest(UserConnection* connection, std::shared_ptr<UserConnection> keep = nullptr)
        : mConnection(connection), mKeep(std::move(keep))
    {
    }
    // The connection's thread: takes a free request for request `sequence`; false when out.
    bool Take(uint32_t sequence)
    {
        if (mOut.exchange(true, std::memory_order_acquire))
            return false;
        mSequence = sequence;
        return true;
    }
    void Completed(NTSTATUS status, ULONG_PTR information) override;

private:
    UserConnection* const mConnection;
    const std::shared_ptr<UserConnection> mKeep; // a request of its own keeps its connection
    uint32_t mSequence = 0;
    std::atomic<bool> mOut{false};
};

class UserConnection final : public KernelUserProcess, public std::enable_shared_from_this<UserConnection>
{
public:
    UserConnection(int socket, std::string path) : mSocket(socket), mPath(std::move(path)), mBuffer(kMaxMessage) {}
    // A pin's handle, opened through a filter's.
    UserConnection(int socket, KsUserPin* pin) : mSocket(socket), mPin(pin), mBuffer(kMaxMessage) {}
    ~UserConnection() { close(mSocket); }
    UserConnection(const UserConnection&) = delete;
    UserConnection& operator=(const UserConnection&) = delete;

    // The connection's thread: open, serve, and close the handle when the program hangs up.
    void Run();
    // Any thread: ends the connection; its thread then closes the handle.
    void HangUp() { shutdown(mSocket, SHUT_RDWR); }
    // Any thread, at up to DISPATCH_LEVEL: the answer to request `sequence`.
    void Reply(uint32_t sequence, NTSTATUS status, const KsUserRequest& request, ULONG_PTR information);

    int EventDescriptor(ULONG64 handle) override;
    bool FindMemory(ULONG64 address, ULONG64 length, MemoryRange* range) override;

private:
    bool NextRequest(std::vector<uint8_t>* message);
    std::shared_ptr<ConnectionRequest> NewRequest(uint32_t sequence);
    void Serve(const std::vector<uint8_t>& message);
    void OpenPin(uint32_t sequence, const uint8_t* connect, uint32_t length);
    bool Ask(const void* question, size_t length, uint32_t sequence, ResolvedMessage* answer, int* descriptor);
    void Send(const void* data, size_t length, int descriptor = -1);

    const int mSocket;
    const std::string mPath;
    KsUserFile* mFile = nullptr;
    KsUserPin* mPin = nullptr;
    std::mutex mSendLock;
    // Taken by the connection's thread, given back by the threads that complete them.
    std::array<ConnectionRequest, 4> mRequests{ConnectionRequest(this), ConnectionRequest(this),
                                               ConnectionRequest(this), ConnectionRequest(this)};
    // The rest belongs to the connection's thread.
    std::deque<std::vector<uint8_t>> mBacklog; // requests that came while a question was out
    uint32_t mNextQuestion = 1;
    bool mHungUp = false;
    std::vector<uint8_t> mBuffer;
};

void ConnectionRequest::Completed(NTSTATUS status, ULONG_PTR information)
{
    mConnection->Reply(mSequence, status, *this, information);
    mOut.store(false, std::memory_order_release);
}

void UserConnection::Run()
{
    if (mPin)
    {
        std::vector<uint8_t> message;
        while (NextRequest(&message))
            Serve(message);
        KsCloseUserPin(mPin);
        mPin = nullptr;
        HangUp();
        return;
    }
    NTSTATUS status = KsOpenInterface(mPath, &mFile);
    OpenedMessage opened{{kOpened, 0}, status, 0};
    Send(&opened, sizeof opened);
    if (NT_SUCCESS(status))
    {
        std::vector<uint8_t> message;
        while (NextRequest(&message))
            Serve(message);
        KsCloseUserFile(mFile);
        mFile = nullptr;
    }
    // Requests the driver never completed may keep this object; the program still sees the end.
    HangUp();
}

bool UserConnection::NextRequest(std::vector<uint8_t>* message)
{
    for (;;)
    {
        if (!mBacklog.empty())
        {
            *message = std::move(mBacklog.front());
            mBacklog.pop_front();
            return true;
        }
        if (mHungUp)
            return false;
        int descriptor;
        ssize_t length = ReceiveMessage(mSocket, mBuffer.data(), mBuffer.size(), &descriptor);
        if (descriptor >= 0)
            close(descriptor); // a program sends descriptors only when asked
        if (length <= 0)
            return false;
        MessageHeader header;
        if (static_cast<size_t>(length) >= sizeof header)
        {
            std::memcpy(&header, mBuffer.data(), sizeof header);
            if (header.Kind == kRequest)
            {
                message->assign(mBuffer.begin(), mBuffer.begin() + length);
                return true;
            }
        }
        // Anything else (a late answer to a question given up on) is dropped.
    }
}

std::shared_ptr<ConnectionRequest> UserConnection::NewRequest(uint32_t sequence)
{
    for (ConnectionRequest& request : mRequests)
        if (request.Take(sequence))
            return std::shared_ptr<ConnectionRequest>(shared_from_this(), &request);
    auto own = std::make_shared<ConnectionRequest>(this, shared_from_this());
    own->Take(sequence);
    return own;
}

void UserConnection::Serve(const std::vector<uint8_t>& message)
{
    RequestMessage header;
    if (message.size() < sizeof header)
        return;
    std::memcpy(&header, message.data(), sizeof header);
    if (header.InputLength > kMaxInput || header.OutputLength > kMaxOutput ||
        message.size() != sizeof header + header.InputLength + header.OutputLength)
    {
        NewRequest(header.Header.Sequence)->Completed(STATUS_INVALID_PARAMETER, 0);
        return;
    }
    const uint8_t* input = message.data() + sizeof header;
    if (!mPin && header.ControlCode == kOpenPinControl)
    {
        OpenPin(header.Header.Sequence, input, header.InputLength);
        return;
    }
    std::shared_ptr<ConnectionRequest> request = NewRequest(header.Header.Sequence);
    request->ControlCode = header.ControlCode;
    request->Input.assign(input, input + header.InputLength);
    request->Output.assign(input + header.InputLength, input + header.InputLength + header.OutputLength);
    request->InputAddress = header.InputAddress;
    request->OutputAddress = header.OutputAddress;
    if (mPin)
        KsSubmitPinRequest(mPin, std::move(request), this);
    else
        KsSubmitUserRequest(mFile, std::move(request), this);
}

void UserConnection::OpenPin(uint32_t sequence, const uint8_t* connect, uint32_t length)
{
    ReplyMessage reply{{kReply, sequence}, STATUS_INSUFFICIENT_RESOURCES, 0, 0};
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
    {
        Send(&reply, sizeof reply);
        return;
    }
    // The library reads the connection in place: copied to memory aligned for it.
    std::vector<uint64_t> aligned((length + 7) / 8);
    std::memcpy(aligned.data(), connect, length);
    KsUserPin* pin = nullptr;
    reply.Status = KsOpenUserPin(mFile, aligned.data(), length, &pin);
    if (!NT_SUCCESS(reply.Status))
    {
        close(ends[0]);
        close(ends[1]);
        Send(&reply, sizeof reply);
        return;
    }
    SizeBuffers(ends[0]);
    SizeBuffers(ends[1]);
    KsStartPinConnection(ends[0], pin);
    Send(&reply, sizeof reply, ends[1]);
    close(ends[1]);
}

void UserConnection::Reply(uint32_t sequence, NTSTATUS status, const KsUserRequest& request, ULONG_PTR information)
{
    size_t answered = NT_SUCCESS(status) ? std::min<size_t>(information, request.Output.size()) : 0;
    ReplyMessage reply{{kReply, sequence}, status, 0, information};
    // A program that is gone needs no answer; the connection's reading notices the end.
    std::lock_guard<std::mutex> guard(mSendLock);
    SendMessage(mSocket, {{&reply, sizeof reply}, {request.Output.data(), answered}});
}

bool UserConnection::Ask(const void* question, size_t length, uint32_t sequence, ResolvedMessage* answer,
                         int* descriptor)
{
    KernelAssertIrqlAtMost(PASSIVE_LEVEL, "a question to the requesting program");
    *descriptor = -1;
    if (mHungUp)
        return false;
    Send(question, length);
    for (;;)
    {
        int received;
        ssize_t size = ReceiveMessage(mSocket, mBuffer.data(), mBuffer.size(), &received, kAnswerLimitMs);
        if (size <= 0)
        {
            // A time-out fails only this question; an end or an error ends the connection.
            if (size == 0 || errno != ETIMEDOUT)
                mHungUp = true;
            return false;
        }
        MessageHeader header;
        if (static_cast<size_t>(size) < sizeof header)
        {
            if (received >= 0)
                close(received);
            continue;
        }
        std::memcpy(&header, mBuffer.data(), sizeof header);
        if (header.Kind == kResolved && header.Sequence == sequence && static_cast<size_t>(size) >= sizeof *answer)
        {
            std::memcpy(answer, mBuffer.data(), sizeof *answer);
            *descriptor = received;
            return true;
        }
        if (received >= 0)
            close(received);
        if (header.Kind == kRequest)
            mBacklog.emplace_back(mBuffer.begin(), mBuffer.begin() + size);
    }
}

int UserConnection::EventDescriptor(ULONG64 handle)
{
    uint32_t sequence = mNextQuestion++;
    ResolveEventMessage question{{kResolveEvent, sequence}, handle};
    ResolvedMessage answer;
    int descriptor;
    if (!Ask(&question, sizeof question, sequence, &answer, &descriptor))
        return -1;
    if (!answer.Found && descriptor >= 0)
    {
        close(descriptor);
        descriptor = -1;
    }
    if (descriptor < 0)
        return -1;
    // Only an eventfd is signalled as an event: anything else the program sent is refused.
    char target[PATH_MAX];
    std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0 || std::string(target, static_cast<size_t>(length)) != "anon_inode:[eventfd]")
    {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

bool UserConnection::FindMemory(ULONG64 address, ULONG64 length, MemoryRange* range)
{
    uint32_t sequence = mNextQuestion++;
    ResolveMemoryMessage question{{kResolveMemory, sequence}, address, length};
    ResolvedMessage answer;
    int descriptor;
    if (!Ask(&question, sizeof question, sequence, &answer, &descriptor))
        return false;
    if (!answer.Found || descriptor < 0)
    {
        if (descriptor >= 0)
            close(descriptor);
        return false;
    }
    range->Descriptor = descriptor;
    range->Offset = answer.Offset;
    range->Writable = answer.Writable != 0;
    return true;
}

void UserConnection::Send(const void* data, size_t length, int descriptor)
{
    // A program that is gone needs no answer; the connection's reading notices the end.
    std::lock_guard<std::mutex> guard(mSendLock);
    SendMessage(mSocket, data, length, descriptor);
}

// Every connection's thread. Never destroyed: a connection's thread may outlive main in a
// process that never stops them.
struct Connections
{
    std::mutex Lock;
    std::condition_variable Ended;
    std::vector<std::pair<std::shared_ptr<UserConnection>, std::thread>> Live;
    std::vector<std::thread> Finished;               // joined by the next start or the stop
    std::map<const UserConnection*, uid_t> Accounts; // of the live connections to an interface
    bool Stopping = false;
};

Connections& State()
{
    static auto* state = new Connections;
    return *state;
}

void Serve(std::shared_ptr<UserConnection> connection)
{
    // A program's request runs at the priority of the program's streaming thread, as a request
    // runs on its caller's thread on the system this imitates: an ASIO host hands each half back
    // through one, and a request that waits behind ordinary threads holds the half up.
    NameRealtimeThread(0, "request");
    if (RealtimeKernelThreadsWanted())
        RaiseThreadToRealtime(0, kStreamingRealtimePriority);
    connection->Run();
    Connections& state = State();
    std::lock_guard<std::mutex> guard(state.Lock);
    auto self =
        std::find_if(state.Live.begin(), state.Live.end(), [&](const auto& live) { return live.first == connection; });
    if (self != state.Live.end())
    {
        state.Finished.push_back(std::move(self->second));
        state.Live.erase(self);
    }
    state.Accounts.erase(connection.get());
    state.Ended.notify_all();
}
}

namespace
{
// Serves the socket on a thread of its own; `account` holds the connection's account (a pin's
// has none: it is opened through a connection already counted). False, the socket not taken,
// when that account (not root) holds kMostConnectionsPerAccount already.
bool Start(int socket, const std::function<std::shared_ptr<UserConnection>()>& make,
           const std::function<void()>& refuse, const uid_t* account = nullptr)
{
    Connections& state = State();
    std::vector<std::thread> finished;
    bool taken = true;
    {
        std::lock_guard<std::mutex> guard(state.Lock);
        finished.swap(state.Finished);
        size_t held = 0;
        if (account && *account != 0)
            for (const auto& [connection, owner] : state.Accounts)
                held += owner == *account;
        if (held >= kMostConnectionsPerAccount)
            taken = false;
        else if (state.Stopping)
        {
            close(socket);
            refuse();
        }
        else
        {
            auto connection = make();
            if (account)
                state.Accounts[connection.get()] = *account;
            state.Live.emplace_back(connection, std::thread(Serve, connection));
        }
    }
    for (std::thread& thread : finished)
        thread.join();
    return taken;
}
}

bool KsStartUserConnection(int socket, const std::string& path, uid_t account)
{
    return Start(
        socket, [&] { return std::make_shared<UserConnection>(socket, path); }, [] {}, &account);
}

void KsStartPinConnection(int socket, KsUserPin* pin)
{
    Start(
        socket, [&] { return std::make_shared<UserConnection>(socket, pin); }, [pin] { KsCloseUserPin(pin); });
}

void KsStopUserConnections()
{
    Connections& state = State();
    std::unique_lock<std::mutex> lock(state.Lock);
    state.Stopping = true;
    for (auto& live : state.Live)
        live.first->HangUp();
    state.Ended.wait(lock, [&] { return state.Live.empty(); });
    std::vector<std::thread> finished;
    finished.swap(state.Finished);
    lock.unlock();
    for (std::thread& thread : finished)
        thread.join();
}
