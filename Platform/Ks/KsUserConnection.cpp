// One program's connection to the host: the requests it sends, the questions the host asks it
// about its own handles and memory while the driver works on one, and the answers it gets.
#include "Platform/Ks/KsConnection.h"

#include "Platform/Kernel/Clock.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
using namespace Platform::DeviceIo;

constexpr ULONGLONG kUnitsPerMs = 10000; // of the kernel's clock
// While the kernel's clock is stepped, the wait for an answer looks at it this often.
constexpr int kSteppedAnswerPollMs = 20;
// A question out holds up the close of its handle's filter (a device's removal waits for it):
// the wait looks this often whether the handle is closing, and then gives the answer up.
constexpr int kClosingPollMs = 50;
}

void ConnectionRequest::Completed(NTSTATUS status, ULONG_PTR information)
{
    mConnection->Reply(mSequence, status, *this, information);
    mConnection->Finished(mCharged);
    mOut.store(false, std::memory_order_release);
}

UserConnection::UserConnection(int socket, std::string path, uid_t account, KernelQuota* quota)
    : mSocket(socket), mPath(std::move(path)), mAccount(account), mQuota(quota), mBuffer(kMaxMessage)
{
}

UserConnection::UserConnection(int socket, KsUserPin* pin, uid_t account, KernelQuota* quota)
    : mSocket(socket), mAccount(account), mQuota(quota), mPin(pin), mBuffer(kMaxMessage)
{
}

UserConnection::~UserConnection()
{
    if (mOwnsSocket)
        close(mSocket);
    for (const auto& message : mBacklog)
        if (mQuota)
            mQuota->Return(KernelQuotaKind::RequestBytes, message.size());
    if (mQuota)
        mQuota->Release();
}

void UserConnection::HangUp()
{
    shutdown(mSocket, SHUT_RDWR);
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
        SayWhyItEnded();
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
    SayWhyItEnded();
}

void UserConnection::SayWhyItEnded()
{
    const char* why = mAnswersLeft.load() ? "it did not take its answers"
                      : mBacklogFull      ? "it sent too much while a question was out"
                                          : nullptr;
    if (why)
        DbgPrint("ks: hung up on a program of uid %u: %s\n", static_cast<unsigned>(mAccount), why);
}

bool UserConnection::NextRequest(std::vector<uint8_t>* message)
{
    for (;;)
    {
        if (!mBacklog.empty())
        {
            *message = std::move(mBacklog.front());
            mBacklog.pop_front();
            if (mQuota)
                mQuota->Return(KernelQuotaKind::RequestBytes, message->size());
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

std::shared_ptr<ConnectionRequest> UserConnection::NewRequest(uint32_t sequence, size_t bytes)
{
    // What the driver keeps of one account's requests is bounded.
    bytes += kRequestChargeBytes;
    if (mQuota && !mQuota->Charge(KernelQuotaKind::RequestBytes, bytes))
    {
        Refuse(sequence, STATUS_INSUFFICIENT_RESOURCES);
        return nullptr;
    }
    for (ConnectionRequest& request : mRequests)
        if (request.Take(sequence, bytes))
            return std::shared_ptr<ConnectionRequest>(shared_from_this(), &request);
    auto own = std::make_shared<ConnectionRequest>(this, shared_from_this());
    own->Take(sequence, bytes);
    return own;
}

void UserConnection::Finished(size_t charged)
{
    if (mQuota)
        mQuota->Return(KernelQuotaKind::RequestBytes, charged);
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
        Refuse(header.Header.Sequence, STATUS_INVALID_PARAMETER);
        return;
    }
    const uint8_t* input = message.data() + sizeof header;
    if (!mPin && header.ControlCode == kOpenPinControl)
    {
        OpenPin(header.Header.Sequence, input, header.InputLength);
        return;
    }
    std::shared_ptr<ConnectionRequest> request =
        NewRequest(header.Header.Sequence, size_t{header.InputLength} + header.OutputLength);
    if (!request)
        return;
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
    // Judged before anything is copied: a pin's connection and the format's header at least.
    if (length < sizeof(KSPIN_CONNECT) + sizeof(KSDATAFORMAT))
    {
        Refuse(sequence, STATUS_INVALID_BUFFER_SIZE);
        return;
    }
    // The library reads the connection in place: copied to memory aligned for it.
    std::vector<uint64_t> aligned((length + 7) / 8);
    std::memcpy(aligned.data(), connect, length);
    KsUserPin* pin = nullptr;
    NTSTATUS status = KsOpenUserPin(mFile, aligned.data(), length, &pin);
    if (!NT_SUCCESS(status))
    {
        Refuse(sequence, status);
        return;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
    {
        KsCloseUserPin(pin);
        Refuse(sequence, STATUS_INSUFFICIENT_RESOURCES);
        return;
    }
    SizeBuffers(ends[0]);
    SizeBuffers(ends[1]);
    // The pin's handle is one more of the account's.
    if (!KsStartPinConnection(ends[0], pin, mAccount))
    {
        close(ends[0]);
        close(ends[1]);
        KsCloseUserPin(pin);
        Refuse(sequence, STATUS_INSUFFICIENT_RESOURCES);
        return;
    }
    ReplyMessage reply{{kReply, sequence}, status, 0, 0};
    Send(&reply, sizeof reply, ends[1]);
    close(ends[1]);
}

void UserConnection::Reply(uint32_t sequence, NTSTATUS status, const KsUserRequest& request, ULONG_PTR information)
{
    size_t answered = NT_SUCCESS(status) ? std::min<size_t>(information, request.Output.size()) : 0;
    ReplyMessage reply{{kReply, sequence}, status, 0, information};
    // A program that is gone needs no answer; the connection's reading notices the end.
    std::lock_guard<std::mutex> guard(mSendLock);
    if (!SendMessage(mSocket, {{&reply, sizeof reply}, {request.Output.data(), answered}}, SendWait::Never))
    {
        if (errno == EAGAIN)
            mAnswersLeft.store(true);
        HangUp();
    }
}

void UserConnection::Refuse(uint32_t sequence, NTSTATUS status)
{
    ReplyMessage reply{{kReply, sequence}, status, 0, 0};
    Send(&reply, sizeof reply);
}

bool UserConnection::Ask(const void* question, size_t length, uint32_t sequence, ResolvedMessage* answer,
                         int* descriptor)
{
    KernelAssertIrqlAtMost(PASSIVE_LEVEL, "a question to the requesting program");
    *descriptor = -1;
    // The limit is the question's, from before it goes out: what else the program sends
    // meanwhile does not extend it.
    const ULONGLONG deadline = KeQueryInterruptTime() + kAnswerLimitMs * kUnitsPerMs;
    if (mHungUp || !Send(question, length))
        return false;
    for (;;)
    {
        const ULONGLONG now = KeQueryInterruptTime();
        // Fails only this question; whatever the program sends meanwhile.
        if (now >= deadline || HandleClosing())
            return false;
        int wait = static_cast<int>(std::min<ULONGLONG>((deadline - now + kUnitsPerMs - 1) / kUnitsPerMs, INT_MAX));
        wait = std::min(wait, KernelClockIsStepped() ? kSteppedAnswerPollMs : kClosingPollMs);
        int received;
        ssize_t size = ReceiveMessage(mSocket, mBuffer.data(), mBuffer.size(), &received, wait);
        if (size < 0 && errno == ETIMEDOUT)
            continue;
        if (size <= 0)
        {
            mHungUp = true; // an end or an error ends the connection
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
        if (header.Kind == kRequest && !Queue(static_cast<size_t>(size)))
        {
            mBacklogFull = true;
            mHungUp = true;
            HangUp();
            return false;
        }
    }
}

bool UserConnection::Queue(size_t length)
{
    if (mBacklog.size() >= kMostQueuedWhileAsking || (mQuota && !mQuota->Charge(KernelQuotaKind::RequestBytes, length)))
        return false;
    mBacklog.emplace_back(mBuffer.begin(), mBuffer.begin() + static_cast<ptrdiff_t>(length));
    return true;
}

bool UserConnection::HandleClosing()
{
    return mPin ? KsUserPinClosing(mPin) : !mFile || !KsUserFileFilter(mFile);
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

bool UserConnection::Send(const void* data, size_t length, int descriptor)
{
    // A program that is gone needs no answer; one whose socket is full has stopped reading: it
    // loses the connection, whose reading then notices the end.
    std::lock_guard<std::mutex> guard(mSendLock);
    if (SendMessage(mSocket, data, length, descriptor, SendWait::Never))
        return true;
    if (errno == EAGAIN)
        mAnswersLeft.store(true);
    HangUp();
    return false;
}
