#include "Platform/DeviceIo/DeviceInterfaceFile.h"
#include "Platform/Files/FileNamespaces.h"

#include "Platform/Base/NtStatus.h"
#include "Platform/Access/AccessGroup.h"
#include "Platform/DeviceIo/DeviceInterfaceProtocol.h"
#include "Platform/DeviceIo/DeviceIoControl.h"
#include "Platform/DeviceIo/KsPinHandles.h"
#include "Platform/Core/DebugOutput.h"
#include "Platform/Core/EventExport.h"
#include "Platform/Core/HandleTable.h"
#include "Platform/Access/LocalSocketAddress.h"
#include "Platform/DeviceIo/NtStatusErrors.h"
#include "Platform/Text/TextConversion.h"
#include "Platform/DeviceIo/VirtualMemory.h"
#include "Platform/Core/WinError.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace Platform
{
namespace
{
using namespace DeviceIo;

// The host answers an open at once; one that keeps silent is not waited for without end.
constexpr int kOpenAnswerLimitMs = 30000;

// One open handle: one connection to the host. Several threads may make requests on it at
// once (one of them waiting for a pending request while another releases it), so whichever
// waiting thread is free reads the connection for all of them: it hands each reply to the
// thread that waits for it and answers the host's questions about this process itself.
class DeviceInterfaceFile final : public HandleObject
{
public:
    explicit DeviceInterfaceFile(int socket) : mSocket(socket), mBuffer(kMaxMessage) {}
    ~DeviceInterfaceFile() override { close(mSocket); }
    DeviceInterfaceFile(const DeviceInterfaceFile&) = delete;
    DeviceInterfaceFile& operator=(const DeviceInterfaceFile&) = delete;

    // The host cleans up the handle once it sees the end: it cancels what the driver still
    // holds (those replies still arrive here), closes the filter and hangs up.
    void Closed() override { shutdown(mSocket, SHUT_WR); }

    // `descriptor` (optional): where a descriptor that came with the reply goes (else closed).
    BOOL Control(DWORD code, const void* input, DWORD inputSize, void* output, DWORD outputSize, DWORD* returned,
                 int* descriptor = nullptr);

private:
    struct Waiter
    {
        void* Output;
        DWORD OutputSize;
        bool Done = false;
        bool Sent = false; // the request has left the caller's buffers
        NTSTATUS Status = STATUS_UNSUCCESSFUL;
        uint64_t Information = 0;
        int Descriptor = -1; // what came with the reply
        uint32_t Sequence = 0;
        Waiter* Next = nullptr; // the next request awaited on this handle
    };

    // Reads and handles one message; called without mLock, by one thread at a time.
    void ReadOne();
    void Deliver(const ReplyMessage& reply, const uint8_t* data, size_t dataLength, int descriptor);
    void AnswerEvent(const ResolveEventMessage& question);
    void AnswerMemory(const ResolveMemoryMessage& question);
    void Send(const void* data, size_t length, int descriptor = -1);

    const int mSocket;
    std::mutex mSendLock; // one message at a time from this side
    std::mutex mLock;
    std::condition_variable mChanged;
    bool mReading = false;
    bool mBroken = false; // the host hung up
    uint32_t mNextSequence = 1;
    Waiter* mWaiters = nullptr;   // the requests awaited, each on its caller's stack
    std::vector<uint8_t> mBuffer; // the reader's
};

BOOL DeviceInterfaceFile::Control(DWORD code, const void* input, DWORD inputSize, void* output, DWORD outputSize,
                                  DWORD* returned, int* descriptor)
{
    // Sent from where the caller keeps it, and awaited on this stack: a request allocates
    // nothing, so a streaming thread may make one each half.
    RequestMessage request{};
    request.Header.Kind = kRequest;
    request.ControlCode = code;
    request.InputLength = inputSize;
    request.OutputLength = outputSize;
    request.InputAddress = reinterpret_cast<uint64_t>(input);
    request.OutputAddress = reinterpret_cast<uint64_t>(output);

    Waiter waiter{output, outputSize};
    std::unique_lock<std::mutex> lock(mLock);
    if (mBroken)
    {
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return FALSE;
    }
    request.Header.Sequence = mNextSequence++;
    waiter.Sequence = request.Header.Sequence;
    waiter.Next = mWaiters;
    mWaiters = &waiter;
    lock.unlock();
    {
        // A failed send needs no handling of its own: the host is gone, and the next read says so.
        std::lock_guard<std::mutex> guard(mSendLock);
        SendMessage(mSocket, {{&request, sizeof request}, {input, inputSize}, {output, outputSize}});
    }
    lock.lock();
    waiter.Sent = true;
    mChanged.notify_all();
    while (!waiter.Done && !mBroken)
    {
        if (mReading)
        {
            mChanged.wait(lock);
            continue;
        }
        mReading = true;
        lock.unlock();
        ReadOne();
        lock.lock();
        mReading = false;
        mChanged.notify_all();
    }
    for (Waiter** link = &mWaiters; *link; link = &(*link)->Next)
        if (*link == &waiter)
        {
            *link = waiter.Next;
            break;
        }
    if (descriptor)
        *descriptor = waiter.Descriptor;
    else if (waiter.Descriptor >= 0)
        close(waiter.Descriptor);
    if (!waiter.Done)
    {
        SetLastError(ERROR_OPERATION_ABORTED);
        return FALSE;
    }
    if (waiter.Status == STATUS_BUFFER_OVERFLOW)
    {
        *returned = static_cast<DWORD>(std::min<uint64_t>(waiter.Information, UINT32_MAX));
        SetLastError(ERROR_MORE_DATA);
        return FALSE;
    }
    if (!NT_SUCCESS(waiter.Status) || waiter.Status == STATUS_PENDING)
    {
        SetLastError(RtlNtStatusToDosError(waiter.Status));
        return FALSE;
    }
    *returned = static_cast<DWORD>(std::min<uint64_t>(waiter.Information, outputSize));
    return TRUE;
}

void DeviceInterfaceFile::ReadOne()
{
    int descriptor;
    ssize_t length = ReceiveMessage(mSocket, mBuffer.data(), mBuffer.size(), &descriptor);
    MessageHeader header{};
    if (length >= static_cast<ssize_t>(sizeof header))
        std::memcpy(&header, mBuffer.data(), sizeof header);
    size_t size = length > 0 ? static_cast<size_t>(length) : 0;
    if (length <= 0)
    {
        std::lock_guard<std::mutex> guard(mLock);
        mBroken = true;
    }
    else if (header.Kind == kReply && size >= sizeof(ReplyMessage))
    {
        ReplyMessage reply;
        std::memcpy(&reply, mBuffer.data(), sizeof reply);
        Deliver(reply, mBuffer.data() + sizeof reply, size - sizeof reply, descriptor);
        descriptor = -1;
    }
    else if (header.Kind == kResolveEvent && size >= sizeof(ResolveEventMessage))
    {
        ResolveEventMessage question;
        std::memcpy(&question, mBuffer.data(), sizeof question);
        AnswerEvent(question);
    }
    else if (header.Kind == kResolveMemory && size >= sizeof(ResolveMemoryMessage))
    {
        ResolveMemoryMessage question;
        std::memcpy(&question, mBuffer.data(), sizeof question);
        AnswerMemory(question);
    }
    if (descriptor >= 0)
        close(descriptor); // only the reply to a pin's opening carries one
}

void DeviceInterfaceFile::Deliver(const ReplyMessage& reply, const uint8_t* data, size_t dataLength, int descriptor)
{
    std::unique_lock<std::mutex> lock(mLock);
    auto find = [&] {
        Waiter* waiter = mWaiters;
        while (waiter && waiter->Sequence != reply.Header.Sequence)
            waiter = waiter->Next;
        return waiter;
    };
    Waiter* waiter = find();
    // The host can answer before the sending thread is back from the send that read the
    // output buffer (it went out with the request): the reply is copied in only once the
    // sender has said so under the lock, so the buffer's two uses are ordered by the lock and
    // not only by the socket.
    while (waiter && !waiter->Sent && !mBroken)
    {
        mChanged.wait(lock);
        waiter = find();
    }
    if (!waiter)
    {
        if (descriptor >= 0)
            close(descriptor);
        return;
    }
    waiter->Descriptor = descriptor;
    size_t copied = std::min<size_t>({dataLength, waiter->OutputSize, reply.Information});
    if (copied)
        std::memcpy(waiter->Output, data, copied);
    waiter->Status = reply.Status;
    waiter->Information = reply.Information;
    waiter->Done = true;
}

void DeviceInterfaceFile::AnswerEvent(const ResolveEventMessage& question)
{
    int descriptor = DuplicateEventDescriptor(reinterpret_cast<HANDLE>(question.Handle));
    ResolvedMessage answer{{kResolved, question.Header.Sequence}, descriptor >= 0 ? 1u : 0u, 1, 0};
    Send(&answer, sizeof answer, descriptor);
    if (descriptor >= 0)
        close(descriptor);
}

void DeviceInterfaceFile::AnswerMemory(const ResolveMemoryMessage& question)
{
    SharedMemoryRange range;
    bool found = FindSharedMemory(question.Address, question.Length, &range);
    ResolvedMessage answer{
        {kResolved, question.Header.Sequence}, found ? 1u : 0u, range.Writable ? 1u : 0u, range.Offset};
    Send(&answer, sizeof answer, range.Descriptor);
    if (range.Descriptor >= 0)
        close(range.Descriptor);
}

void DeviceInterfaceFile::Send(const void* data, size_t length, int descriptor)
{
    // A failed send needs no handling of its own: the host is gone, and the next read says so.
    std::lock_guard<std::mutex> guard(mSendLock);
    SendMessage(mSocket, data, length, descriptor);
}

int ConnectInterface(const std::string& path)
{
    return ConnectLocalSocket(InterfaceFolder(), InterfaceSocketName(path));
}

DWORD OpenStatus(int socket)
{
    // The device host is the kernel's stand-in: only root's (or, in a machine root of one's
    // own, one's own) is believed; a socket anyone else put there is left before a word.
    PeerIdentity host;
    if (!GetPeerIdentity(socket, &host) || !IsTrustedServer(host))
    {
        OutputDebugStringA(("device interface refused: " + UntrustedServerText(host) + "\n").c_str());
        return ERROR_ACCESS_DENIED;
    }
    OpenedMessage opened;
    int descriptor;
    ssize_t length = ReceiveMessage(socket, &opened, sizeof opened, &descriptor, kOpenAnswerLimitMs);
    if (descriptor >= 0)
        close(descriptor);
    if (length != static_cast<ssize_t>(sizeof opened) || opened.Header.Kind != kOpened)
        return ERROR_FILE_NOT_FOUND; // the interface went away meanwhile
    return NT_SUCCESS(opened.Status) ? ERROR_SUCCESS : RtlNtStatusToDosError(opened.Status);
}
}

bool IsDeviceInterfacePath(LPCWSTR name)
{
    return name && name[0] == u'\\' && name[1] == u'\\' && name[2] == u'?' && name[3] == u'\\';
}

HANDLE OpenDeviceInterface(LPCWSTR name, DWORD creationDisposition)
{
    if (creationDisposition != OPEN_EXISTING)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    int socket = ConnectInterface(Utf16ToUtf8(name));
    if (socket < 0)
    {
        SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    SizeBuffers(socket);
    DWORD error = OpenStatus(socket);
    if (error != ERROR_SUCCESS)
    {
        close(socket);
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = InsertHandle(std::make_shared<DeviceInterfaceFile>(socket));
    return handle ? handle : INVALID_HANDLE_VALUE;
}

// CreateFileW opens interface paths through this library.
const bool kInterfaceNamespaceClaimed = (ClaimFileNamespace({IsDeviceInterfacePath, OpenDeviceInterface}), true);
}

DWORD KsCreatePin(HANDLE filterHandle, const KSPIN_CONNECT* connect, ACCESS_MASK, PHANDLE connectionHandle)
{
    using namespace Platform::DeviceIo;
    if (!connect || !connectionHandle)
        return ERROR_INVALID_PARAMETER;
    *connectionHandle = nullptr;
    auto* format = reinterpret_cast<const KSDATAFORMAT*>(connect + 1);
    DWORD length = static_cast<DWORD>(sizeof *connect) + format->FormatSize;
    if (format->FormatSize < sizeof(KSDATAFORMAT) || length > kMaxInput)
        return ERROR_INVALID_PARAMETER;
    auto file = Platform::ReferenceHandleAs<Platform::DeviceInterfaceFile>(filterHandle);
    if (!file)
        return ERROR_INVALID_HANDLE;
    DWORD returned = 0;
    int socket = -1;
    if (!file->Control(kOpenPinControl, connect, length, nullptr, 0, &returned, &socket))
    {
        if (socket >= 0)
            close(socket);
        return GetLastError();
    }
    if (socket < 0)
        return ERROR_DEVICE_NOT_CONNECTED;
    HANDLE handle = Platform::InsertHandle(std::make_shared<Platform::DeviceInterfaceFile>(socket));
    if (!handle)
        return ERROR_NOT_ENOUGH_MEMORY;
    *connectionHandle = handle;
    return ERROR_SUCCESS;
}

BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize, LPVOID outBuffer,
                     DWORD outBufferSize, LPDWORD bytesReturned, LPOVERLAPPED overlapped)
{
    using namespace Platform::DeviceIo;
    if (overlapped || !bytesReturned || inBufferSize > kMaxInput || outBufferSize > kMaxOutput)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *bytesReturned = 0;
    if ((!inBuffer && inBufferSize) || (!outBuffer && outBufferSize))
    {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    auto file = Platform::ReferenceHandleAs<Platform::DeviceInterfaceFile>(device);
    if (!file)
        return FALSE;
    return file->Control(ioControlCode, inBuffer, inBufferSize, outBuffer, outBufferSize, bytesReturned);
}
