#include "Tesslink/Common/NetworkConnection.h"

#include "Platform/Core/TimeApi.h"
#include "Tesslink/Common/NetworkCallbacker.h"
#include "Tesslink/Common/NetworkFrameReader.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
std::atomic<uint32_t> sConnectionCounter{0};
std::atomic<uint32_t> sFrameCap{LNetworkConnection::DefaultFrameCap};
std::atomic<uint32_t> sQueueCap{LNetworkConnection::DefaultQueueCap};
std::atomic<uint32_t> sReceiveCap{NetworkFrameReader::DefaultHeldCap};
std::atomic<int32_t> sFirstSequence{0};

// The control frame's fixed part: an acknowledgement with room for its payload.
VX::RCPtr<LNetworkConnectionSendBuffer> MakeControlBuffer()
{
    VX::RCPtr<LNetworkConnectionSendBuffer> buffer(new LNetworkConnectionSendBuffer(56));
    buffer->Header() = NetworkMessageHeader::Plain(0, LNetworkConnection::AcknowledgeChannel, 0);
    return buffer;
}

void SetSendOptions(LNetworkSocket& socket, bool noDelay)
{
    int one = 1;
    int zero = 0;
    if (noDelay)
        socket.SetOption(IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Linux raises a zero send buffer to its minimum; the sends wait for room, so large frames
    // still go out whole.
    socket.SetOption(SOL_SOCKET, SO_SNDBUF, &zero, sizeof zero);
}

// The peer's answer to the pair greeting: a stream keeps no message boundaries, so its bytes
// are read as they come until all 18 are had, the peer ends the stream or the greeting's time
// is up. The count of bytes read.
int32_t ReceivePairReply(LNetworkSocket& stream, uint8_t (&reply)[LNetworkConnection::HelloSize])
{
    const uint32_t deadline = timeGetTime() + LNetworkConnection::GreetingTimeoutMicroseconds / 1000;
    int32_t held = 0;
    while (held < static_cast<int32_t>(LNetworkConnection::HelloSize))
    {
        int32_t remaining = static_cast<int32_t>(deadline - timeGetTime());
        if (remaining <= 0 || !stream.WaitReadable(static_cast<uint32_t>(remaining) * 1000))
            break;
        int32_t received = 0;
        if (stream.Receive(reply + held, static_cast<int32_t>(LNetworkConnection::HelloSize) - held, received, false) !=
            0)
            break;
        held += received;
    }
    return held;
}

// The sending host's datagram, from any port: the peer answers from a socket of its own.
bool ReceiveGreetingReply(LNetworkSocket& socket, uint32_t host, uint16_t& replyPort)
{
    uint32_t deadline = timeGetTime() + LNetworkConnection::GreetingTimeoutMicroseconds / 1000;
    for (;;)
    {
        uint32_t remaining = deadline - timeGetTime();
        if (static_cast<int32_t>(remaining) <= 0 || !socket.WaitReadable(remaining * 1000))
            return false;
        uint8_t reply[16];
        int32_t received = 0;
        uint32_t sender = 0;
        uint16_t senderPort = 0;
        if (socket.ReceiveFrom(reply, sizeof reply, received, sender, senderPort, false) != 0)
            return false;
        if (sender != host)
            continue; // another host's datagram is no answer
        if (received != 16 || std::memcmp(reply, LNetworkConnection::StreamGreeting.data(), 16) != 0)
            return false;
        replyPort = senderPort;
        return true;
    }
}
}

void LNetworkConnection::SetFrameCap(uint32_t bytes)
{
    sFrameCap.store(bytes, std::memory_order_relaxed);
}

uint32_t LNetworkConnection::GetFrameCap()
{
    return sFrameCap.load(std::memory_order_relaxed);
}

void LNetworkConnection::SetQueueCap(uint32_t fragments)
{
    sQueueCap.store(fragments, std::memory_order_relaxed);
}

uint32_t LNetworkConnection::GetQueueCap()
{
    return sQueueCap.load(std::memory_order_relaxed);
}

void LNetworkConnection::SetReceiveCap(uint32_t bytes)
{
    sReceiveCap.store(bytes, std::memory_order_relaxed);
}

uint32_t LNetworkConnection::GetReceiveCap()
{
    return sReceiveCap.load(std::memory_order_relaxed);
}

void LNetworkConnection::SetFirstSequence(int32_t sequence)
{
    sFirstSequence.store(sequence, std::memory_order_relaxed);
}

int32_t LNetworkConnection::GetFirstSequence()
{
    return sFirstSequence.load(std::memory_order_relaxed);
}

VX::RCPtr<LNetworkSocket> LNetworkConnection::ConnectSocket(uint32_t address, uint16_t port, int32_t socketType,
                                                            const std::vector<uint8_t>& greeting)
{
    VX::RCPtr<LNetworkSocket> socket(new LNetworkSocket(socketType));
    int32_t sent = 0;
    if (socketType == LNetworkSocket::Stream)
    {
        if (socket->Connect(address, port, false, ConnectTimeoutMicroseconds) != 0)
            return nullptr;
        const uint8_t* bytes = greeting.empty() ? StreamGreeting.data() : greeting.data();
        int32_t length =
            greeting.empty() ? static_cast<int32_t>(StreamGreeting.size()) : static_cast<int32_t>(greeting.size());
        if (socket->Send(bytes, length, sent) != 0 || sent != length)
            return nullptr;
        SetSendOptions(*socket, true);
        return socket;
    }
    // The greeting goes to the host's resolved address (0 is the socket's default).
    uint32_t host = address ? address : LNetworkSocket::DefaultAddress;
    uint16_t target = port ? port : LNetworkSocket::DefaultPort;
    if (socket->SendTo(host, target, StreamGreeting.data(), 16, sent) != 0 || sent != 16)
        return nullptr;
    uint16_t replyPort = 0;
    if (!ReceiveGreetingReply(*socket, host, replyPort))
        return nullptr;
    if (socket->Connect(host, replyPort, true, 0) != 0)
        return nullptr;
    SetSendOptions(*socket, false);
    return socket;
}

VX::RCPtr<LNetworkConnection> LNetworkConnection::Create(uint32_t address, uint16_t port, int32_t type,
                                                         ServicePasses passes)
{
    VX::RCPtr<LNetworkSocket> slot0;
    VX::RCPtr<LNetworkSocket> slot1;
    if (type == StreamOnSlot1 || type == StreamOnSlot0)
    {
        VX::RCPtr<LNetworkSocket> stream = ConnectSocket(address, port, LNetworkSocket::Stream, {});
        if (!stream)
            return nullptr;
        (type == StreamOnSlot1 ? slot1 : slot0) = stream;
    }
    else if (type == DatagramAndStream)
    {
        // Without a port of its own found, the port the hello would name is another's.
        slot0 = new LNetworkSocket(LNetworkSocket::Datagram);
        if (slot0->Bind(0, 0, true, nullptr) != 0)
            return nullptr;
        std::vector<uint8_t> hello(PairGreeting.begin(), PairGreeting.end());
        uint16_t datagramPort = slot0->GetPort();
        hello.push_back(static_cast<uint8_t>(datagramPort));
        hello.push_back(static_cast<uint8_t>(datagramPort >> 8));
        slot1 = ConnectSocket(address, port, LNetworkSocket::Stream, hello);
        uint8_t reply[HelloSize] = {};
        if (!slot1 || ReceivePairReply(*slot1, reply) < 17 ||
            std::memcmp(reply, PairGreeting.data(), PairGreeting.size()) != 0)
            return nullptr;
        // A 17-byte reply leaves the port's high byte 0. Port 0 names no socket (the socket
        // layer would take its default port instead).
        uint16_t peerPort = static_cast<uint16_t>(reply[16] | reply[17] << 8);
        if (peerPort == 0 || slot0->Connect(address, peerPort, true, 0) != 0)
            return nullptr;
    }
    return Build(slot0, slot1, type, passes);
}

VX::RCPtr<LNetworkConnection> LNetworkConnection::Build(const VX::RCPtr<LNetworkSocket>& slot0,
                                                        const VX::RCPtr<LNetworkSocket>& slot1, int32_t type,
                                                        ServicePasses passes)
{
    VX::RCPtr<LNetworkConnection> connection(new LNetworkConnection(slot0, slot1, type));
    if (passes == ServicePasses::OnServiceThread)
        connection->StartServiceThread();
    connection->mCreationTime = timeGetTime();
    return connection;
}

void LNetworkConnection::StartServiceThread()
{
    // The worker holds the connection: one of its internal references, which
    // ReleaseInternalReferences takes back once the thread has stopped.
    mServiceWorker = new VX::LThreadWorkerProxy<LNetworkConnection>(VX::RCPtr<LNetworkConnection>(this),
                                                                    &LNetworkConnection::RunServicePass);
    AddInternalReference();
    mServiceThreader = VX::LEventGatedThreader::Create(mServiceEvent, mServiceWorker, nullptr,
                                                       THREAD_PRIORITY_TIME_CRITICAL, ServicePeriodMs);
}

DWORD LNetworkConnection::RunServicePass(const VX::RCPtr<VX::LRefCountedObject>&)
{
    return static_cast<DWORD>(Service());
}

HRESULT LNetworkConnection::ReleaseInternalReferences()
{
    if (mServiceWorker)
    {
        mServiceThreader->Stop();
        if (mServiceWorker->ReleaseOwner())
        {
            DropInternalReference();
            mServiceWorker = nullptr;
        }
    }
    return VX::LRefCountedObject::ReleaseInternalReferences();
}

LNetworkConnection::LNetworkConnection(const VX::RCPtr<LNetworkSocket>& slot0, const VX::RCPtr<LNetworkSocket>& slot1,
                                       int32_t type)
    : mConnectionId(sConnectionCounter.fetch_add(1) + 1), mControlBuffer(MakeControlBuffer()),
      mServiceEvent(new VX::LEvent), mType(type)
{
    mSockets[0].Store(slot0);
    mSockets[1].Store(slot1);
    bool datagramPair = slot0 && slot0->GetType() == LNetworkSocket::Datagram;
    for (uint32_t channel = 0; channel < ChannelCount; ++channel)
    {
        mReliable[channel] = datagramPair && channel < 2;
        mSendWindow[channel] = mReliable[channel] ? SendWindow : 0;
    }
    StartSequences(timeGetTime());
    if (datagramPair)
    {
        VX::CAutoEventLock guard(&mQueueLock);
        mFreeBuffers.reserve(FreeBufferCount);
        for (uint32_t i = 0; i < FreeBufferCount; ++i)
            mFreeBuffers.emplace_back(new LNetworkConnectionSendBuffer(0));
    }
    for (uint32_t slot = 0; slot < 2; ++slot)
    {
        mReceiveStarts[slot] = {this, slot};
        mReceiveThreads[slot] = std::make_unique<VX::Thread>(&ReceiveThread, &mReceiveStarts[slot]);
        mReceiveThreads[slot]->SetPriority(THREAD_PRIORITY_TIME_CRITICAL);
    }
}

void LNetworkConnection::StartSequences(uint32_t now)
{
    const int32_t first = GetFirstSequence();
    const int32_t before = SequenceBefore(first);
    for (uint32_t channel = 0; channel < ChannelCount; ++channel)
    {
        mNextSendSequence[channel] = first;
        mLastReceivedSequence[channel] = before;
        mLastWholeSequence[channel] = before;
        mAckAgain[channel] = false;
        mLastAckSent[channel] = before;
        mLastAckReceived[channel] = before;
        mLastNackSent[channel] = first;
        mNackToSend[channel] = first;
        mNackReceived[channel] = first;
        mNackHandled[channel] = first;
        // Without a start a queue filled before the first pass would be measured from nothing.
        mLastProgressTime[channel] = now;
    }
}

LNetworkConnection::~LNetworkConnection()
{
    Close();
    // The thread of an empty slot ends at once; the others within one receive wait.
    for (auto& thread : mReceiveThreads)
        thread.reset();
    if (mServiceThreader)
        mServiceThreader->Stop();
}

bool LNetworkConnection::IsReliable(uint32_t channel) const
{
    return channel < ChannelCount && mReliable[channel];
}

VX::RCPtr<LNetworkSocket> LNetworkConnection::GetChannelSocket(uint32_t channel) const
{
    switch (mType)
    {
    case StreamOnSlot1:
        return mSockets[1].Load();
    case StreamOnSlot0:
        return mSockets[0].Load();
    case DatagramAndStream:
        return mSockets[channel < 2 ? 0 : 1].Load();
    default:
        return nullptr;
    }
}

VX::RCPtr<LNetworkSocket> LNetworkConnection::FrameSocket(uint32_t channel) const
{
    if (channel >= ChannelCount)
        return nullptr;
    return GetChannelSocket(channel);
}

int32_t LNetworkConnection::Send(const VX::RCPtr<VX::LIBuffer>& payload, uint32_t channel)
{
    if (auto frame = VX::RCPtr<LNetworkConnectionSendBuffer>::Downcast(payload))
        return SendFrame(frame, channel);
    VX::RCPtr<LNetworkSocket> socket = FrameSocket(channel);
    if (!socket)
        return -1;
    uint32_t length = payload ? payload->GetLength() : 0;
    if (length > GetFrameCap())
        return NETWORK_SEND_FAILED;
    if (socket->GetType() == LNetworkSocket::Datagram || IsReliable(channel))
    {
        // A datagram carries the whole frame: header and payload are put together first.
        VX::CAutoEventLock staging(&mStagingLock);
        try
        {
            if (!mStagingBuffer)
                mStagingBuffer = new LNetworkConnectionSendBuffer(length);
            else
                mStagingBuffer->SetLength(length); // keeps its block while it fits
        }
        catch (const std::bad_alloc&)
        {
            return NETWORK_OBJECT_OUT_OF_MEMORY;
        }
        if (length > 0)
            std::memcpy(mStagingBuffer->GetData(), payload->GetData(), length);
        return SendFrame(mStagingBuffer, channel);
    }
    MessageHeader header = MessageHeader::Plain(length, channel, mNextSendSequence[channel].fetch_add(1));
    socket->Lock();
    int32_t result = WriteFrame(*socket, &header, sizeof header, 0);
    if (result == 0 && length > 0)
        result = WriteFrame(*socket, payload->GetData(), static_cast<int32_t>(length), sizeof header);
    socket->Unlock();
    return result;
}

int32_t LNetworkConnection::SendFrame(const VX::RCPtr<LNetworkConnectionSendBuffer>& frame, uint32_t channel)
{
    if (!frame)
        return Send(VX::RCPtr<VX::LIBuffer>(VX::LMessageBuffer::Create(0, false)), channel);
    VX::RCPtr<LNetworkSocket> socket = FrameSocket(channel);
    if (!socket)
        return -1;
    if (frame->GetLength() > GetFrameCap())
        return NETWORK_SEND_FAILED;
    MessageHeader& header = frame->Header();
    int32_t result = 0;
    socket->Lock();
    if (IsReliable(channel))
    {
        header = MessageHeader::Plain(frame->GetLength(), channel, mNextSendSequence[channel]);
        result = SendReliable(*socket, *frame, channel);
    }
    else
    {
        header = MessageHeader::Plain(frame->GetLength(), channel, mNextSendSequence[channel].fetch_add(1));
        result = WriteFrame(*socket, frame->RawData(), static_cast<int32_t>(header.totalSize), 0);
    }
    socket->Unlock();
    return result;
}

int32_t LNetworkConnection::WriteFrame(LNetworkSocket& socket, const void* bytes, int32_t length, int32_t written)
{
    // A sender that took the socket before the connection ended (another's frame left half
    // written, while this one waited for the lock) must not put a frame after that half.
    if (written == 0 && mSockets[0].Load().Get() != &socket && mSockets[1].Load().Get() != &socket)
        return NETWORK_SEND_FAILED;
    int32_t sent = 0;
    int32_t result = socket.Send(bytes, length, sent);
    if (result != 0 && socket.GetType() == LNetworkSocket::Stream && written + sent > 0)
        End(static_cast<NetworkError>(result));
    return result;
}

void LNetworkConnection::End(NetworkError code)
{
    VX::RCPtr<LNetworkSocket> released[2];
    VX::CAutoLock guard(&mMutex);
    released[0] = mSockets[0].Exchange(nullptr);
    released[1] = mSockets[1].Exchange(nullptr);
    if (!released[0] && !released[1])
        return; // ended already, and told
    for (size_t i = mCallbacks.size(); i-- > 0;)
        mCallbacks[i]->PostError(code);
}

void LNetworkConnection::Close()
{
    VX::RCPtr<LNetworkSocket> released[2];
    {
        VX::CAutoLock guard(&mMutex);
        released[0] = mSockets[0].Exchange(nullptr);
        released[1] = mSockets[1].Exchange(nullptr);
    }
}

bool LNetworkConnection::IsConnected() const
{
    if (mSockets[0].Load())
        return true;
    return mType == StreamOnSlot1 && mSockets[1].Load();
}

uint32_t LNetworkConnection::GetIdleTime()
{
    VX::CAutoLock guard(&mMutex);
    return mIdleTime;
}

void LNetworkConnection::ResetIdleTime()
{
    VX::CAutoLock guard(&mMutex);
    mIdleTime = 0;
}

DWORD LNetworkConnection::ReceiveThread(LPVOID start)
{
    auto* receive = static_cast<ReceiveStart*>(start);
    receive->connection->ReceiveLoop(receive->slot);
    return 0;
}

namespace
{
// The reader's bytes from the slot's socket. A datagram is taken whole, however long, and its
// bytes handed out from here: a read shorter than the datagram would lose the rest of it (the
// first fragment of a long message takes its remainder, so its frame can pass 8192 bytes).
class SocketSource final : public NetworkFrameReader::Source
{
public:
    explicit SocketSource(LNetworkSocket& socket)
        : mSocket(socket), mDatagram(socket.GetType() == LNetworkSocket::Datagram ? 65536 : 0)
    {
    }
    int32_t Receive(void* into, int32_t capacity, int32_t& received) override
    {
        if (mDatagram.empty())
            return mSocket.Receive(into, capacity, received, false);
        received = 0;
        if (mHeld == mTaken)
        {
            // The next datagram only once the loop has let the reader finish this one.
            if (!mNextAllowed)
                return 0;
            mNextAllowed = false;
            int32_t length = 0;
            int32_t result = mSocket.Receive(mDatagram.data(), static_cast<int32_t>(mDatagram.size()), length, false);
            if (result != 0)
                return result;
            mHeld = static_cast<uint32_t>(length);
            mTaken = 0;
        }
        uint32_t count = std::min(mHeld - mTaken, static_cast<uint32_t>(capacity));
        std::memcpy(into, mDatagram.data() + mTaken, count);
        mTaken += count;
        received = static_cast<int32_t>(count);
        return 0;
    }
    // Bytes of a datagram not handed out yet: the socket need not be waited for.
    bool HasPending() const { return mTaken < mHeld; }
    bool IsDatagram() const { return !mDatagram.empty(); }
    // Lets the next read take a new datagram.
    void AllowNextDatagram() { mNextAllowed = true; }

private:
    LNetworkSocket& mSocket;
    std::vector<uint8_t> mDatagram;
    uint32_t mHeld = 0;
    uint32_t mTaken = 0;
    bool mNextAllowed = false;
};
}

void LNetworkConnection::ReceiveLoop(uint32_t slot)
{
    // The thread's own reference: the socket stays open while the thread reads from it.
    const VX::RCPtr<LNetworkSocket> socket = mSockets[slot].Load();
    if (!socket)
        return;
    NetworkFrameReader reader(slot == 0 ? 50 : 10, GetFrameCap(), this, GetReceiveCap());
    SocketSource source(*socket);
    for (;;)
    {
        bool waited = false;
        if (reader.NeedsInput() && !source.HasPending())
        {
            waited = !socket->WaitReadable(ReceiveWaitMicroseconds);
            {
                VX::CAutoLock guard(&mMutex);
                mIdleTime = waited ? mIdleTime + ReceiveWaitMicroseconds / 1000 : 0;
            }
            if (!waited && source.IsDatagram())
            {
                // A frame never spans two datagrams: what the last one left unfinished is
                // dropped rather than completed from the next one's bytes.
                reader.DropPartialFrame();
                source.AllowNextDatagram();
            }
        }
        if (!waited)
        {
            VX::RCPtr<LNetworkConnectionSendBuffer> message;
            int32_t result = reader.Advance(source, message);
            if (result != 0)
            {
                // A closed connection ends its threads without a report.
                if (mSockets[slot].Load())
                    ReportError(static_cast<NetworkError>(result));
                return;
            }
            if (message && IsReliable(message->Header().channel))
            {
                // Whole now: the service pass may acknowledge it.
                mLastWholeSequence[message->Header().channel].exchange(message->Header().sequence);
                mServiceEvent->Set();
            }
            if (message)
                Deliver(message);
        }
        if (!mSockets[slot].Load())
            return;
    }
}

void LNetworkConnection::Deliver(const VX::RCPtr<LNetworkConnectionSendBuffer>& message)
{
    int32_t channel = static_cast<int32_t>(message->Header().channel);
    VX::CAutoLock guard(&mMutex);
    for (size_t i = mCallbacks.size(); i-- > 0;)
    {
        if (mCallbacks[i]->mChannel == channel)
            mCallbacks[i]->Deliver(message);
    }
}

void LNetworkConnection::ReportError(NetworkError code)
{
    VX::CAutoLock guard(&mMutex);
    for (size_t i = mCallbacks.size(); i-- > 0;)
        mCallbacks[i]->PostError(code);
}
