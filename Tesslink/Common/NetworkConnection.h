#pragma once
// LNetworkConnection: messages between this process and a remote device server over one
// stream socket (types 0 and 1) or a datagram socket and a stream socket (type 2), each
// message one frame (header and payload) on one of seven channels. Two receive threads, one
// per socket slot, turn the bytes into messages and hand them to the registrations of their
// channel; registrations run user code on threads of their own (LCallbacker), so a receive
// thread never waits for a user.
//
// On a type-2 connection channels 0 and 1 travel as datagrams, which may be lost, repeated or
// reordered; they are made reliable (NetworkReliableChannels.cpp): numbered fragments, every
// send repeating the newest unacknowledged messages, acknowledgements (channel 5) and resend
// requests (channel 6) over the stream socket, and a service thread that sends those and
// retransmits a stalled queue.
//
// Lock order: mTransactLock, mStagingLock, a socket's lock, mQueueLock. mMutex (registrations,
// idle time, emptying the socket slots) is never held while a socket's lock is taken. A
// callback may remove its own registration: nothing of it runs after that call, and its thread
// is stopped once the callback has returned.
#include "Tesslink/Common/NetworkConnectionSendBuffer.h"
#include "Tesslink/Common/NetworkError.h"
#include "Tesslink/Common/NetworkFrameReader.h"
#include "Tesslink/Common/NetworkSequence.h"
#include "Tesslink/Common/NetworkSocket.h"
#include "ZIZizuzorir/ObjectBase/AtomicRCPtr.h"
#include "ZIZizuzorir/System/Event.h"
#include "ZIZizuzorir/System/EventGatedThreader.h"
#include "ZIZizuzorir/System/EventLock.h"
#include "ZIZizuzorir/System/Mutex.h"
#include "ZIZizuzorir/System/Thread.h"
#include "ZIZizuzorir/System/ThreadWorker.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class LNetworkConnection;

// What a user of a connection implements to learn of its messages and receive errors. Calls
// come on the registration's own thread, one at a time, in arrival order.
class LNetworkConnectionCallbackInterface : public virtual VX::LRefCountedObject
{
public:
    // `count`: the number of older messages merged behind this one, or 1 - n for a message
    // put together from n fragments (so that sequence + count is its first fragment's).
    virtual void OnMessageReceived(const VX::RCPtr<LNetworkConnection>& connection,
                                   const VX::RCPtr<VX::LIBuffer>& payload, int32_t channel, int32_t sequence,
                                   int32_t count) = 0;
    virtual void OnError(const VX::RCPtr<LNetworkConnection>& connection, NetworkError code) = 0;
};

class LNetworkConnection : public virtual VX::LRefCountedObject, public NetworkFrameReader::Admission
{
public:
    using MessageHeader = NetworkMessageHeader;
    class LCallbacker;

    enum Type : int32_t
    {
        StreamOnSlot1 = 0,
        StreamOnSlot0 = 1,
        DatagramAndStream = 2,
    };
    static constexpr uint32_t ChannelCount = 7;
    static constexpr uint32_t ConnectTimeoutMicroseconds = 2000000;
    static constexpr uint32_t GreetingTimeoutMicroseconds = 5000000;
    static constexpr uint32_t ReceiveWaitMicroseconds = 500000;
    static constexpr uint32_t DefaultFrameCap = 1u << 20;
    // The reliable channels: a frame carries at most 8140 payload bytes (8192 with its header);
    // a send repeats the 20 newest unacknowledged messages; a queue without progress for more
    // than 300 ms is sent again, and again 50 ms after each retransmission; the service thread
    // makes a pass every 500 ms and whenever a reliable or control frame arrives.
    static constexpr uint32_t ReliablePayload = 8140;
    static constexpr uint32_t SendWindow = 20;
    static constexpr uint32_t AcknowledgeTimeoutMs = 300;
    static constexpr uint32_t RetransmitBackoffMs = 250;
    static constexpr uint32_t ServicePeriodMs = 500;
    static constexpr uint32_t AcknowledgeChannel = 5;
    static constexpr uint32_t ResendChannel = 6;
    static constexpr uint32_t ControlPayload = 8; // u32 reliable channel, int32 sequence
    static constexpr uint32_t FreeBufferCount = 512;
    static constexpr uint32_t DefaultQueueCap = 4096;
    // A stream connection opens with the stream greeting; a type-2 connection with the pair
    // greeting and its datagram port, which the peer answers with the pair greeting and its own.
    static constexpr std::array<uint8_t, 16> StreamGreeting = {'T', 'o', 'l', 'v', 'a', 'r', 'L', 'i',
                                                               'n', 'k', 'S', 't', 'r', 'e', 'a', 'm'};
    static constexpr std::array<uint8_t, 16> PairGreeting = {'T', 'o', 'l', 'v', 'a', 'r', 'L', 'i',
                                                             'n', 'k', 'P', 'a', 'i', 'r', 'U', 'p'};
    static constexpr uint32_t HelloSize = 18;

    // Who runs the service passes of the reliable channels: the connection's own service
    // thread, or (tests only) the caller of Service, alone, on the clock it steps.
    enum class ServicePasses
    {
        OnServiceThread,
        ByCaller,
    };

    // Connects the sockets of the type to host and port (0 and 0: the socket's defaults);
    // empty when a step fails. Any other type makes a connection without sockets.
    static VX::RCPtr<LNetworkConnection> Create(uint32_t address, uint16_t port, int32_t type,
                                                ServicePasses passes = ServicePasses::OnServiceThread);
    // A connection over sockets already connected, with its service thread (the accepting
    // side builds its own so).
    static VX::RCPtr<LNetworkConnection> Build(const VX::RCPtr<LNetworkSocket>& slot0,
                                               const VX::RCPtr<LNetworkSocket>& slot1, int32_t type,
                                               ServicePasses passes = ServicePasses::OnServiceThread);
    // One socket with its greeting: a stream socket sends `greeting` (the stream greeting when
    // it is empty); a datagram socket sends the stream greeting and waits for it to come back
    // from the host (from any port, to whose sender it then connects). Empty on failure.
    static VX::RCPtr<LNetworkSocket> ConnectSocket(uint32_t address, uint16_t port, int32_t socketType,
                                                   const std::vector<uint8_t>& greeting);
    // The connection alone, without its service thread.
    LNetworkConnection(const VX::RCPtr<LNetworkSocket>& slot0, const VX::RCPtr<LNetworkSocket>& slot1, int32_t type);
    ~LNetworkConnection() override;
    LNetworkConnection(const LNetworkConnection&) = delete;
    LNetworkConnection& operator=(const LNetworkConnection&) = delete;

    // 0 or a NetworkError code; -1 when the channel has no socket. A message longer than the
    // frame cap fails (-105) and nothing goes out: the peer would not take it. On a reliable
    // channel an empty message fails (-105), and one that would pass the queue cap fails
    // (-111) and queues nothing. A stream that a send leaves part-way through a frame ends
    // the connection, and every registration is told.
    int32_t Send(const VX::RCPtr<VX::LIBuffer>& payload, uint32_t channel);
    // Sends a frame buffer in place, its header filled here (a reliable channel copies it
    // into its queue).
    int32_t SendFrame(const VX::RCPtr<LNetworkConnectionSendBuffer>& frame, uint32_t channel);

    // One service pass over the reliable channels: acknowledgements and resend requests out,
    // acknowledged messages back to the free pool, a stalled or refused queue sent again.
    // E_FAIL (reported to every registration) when a control frame could not go out.
    virtual HRESULT Service();
    // Messages (fragments) sent on the channel and not yet acknowledged; 0 for channel 7 up.
    uint32_t GetPendingCount(uint32_t channel);
    // Releases the queued messages up to `sequence` as if acknowledged; their number, or
    // E_INVALIDARG on a channel that is not reliable.
    int32_t ReleaseAcknowledged(uint32_t channel, int32_t sequence);
    // Every channel as a new connection has it: sequences and acknowledgements at their start,
    // no message waiting for an acknowledgement (the queued buffers go back to the free pool),
    // progress measured from now. For a connection whose caller runs the service passes and
    // feeds the frames itself, no receive thread running: each exchange then starts afresh
    // without a new connection and its pool and threads.
    void ResetChannels();
    // Stops the service thread, which holds the connection, so that it can go.
    HRESULT ReleaseInternalReferences() override;
    // The acceptance rules for a whole frame, which its receive threads apply: control frames
    // are taken in and never delivered; a reliable channel takes frames in sequence only.
    bool Admit(const LNetworkConnectionSendBuffer& frame) override;
    // A split message dropped on its way in: on a reliable channel, whose sender keeps it until
    // it is acknowledged and which takes nothing out of sequence, nothing could follow it; the
    // connection ends (and says so) rather than stall for good.
    void Abandon(uint32_t channel) override;

    // Every message on the channel reaches the callback on a thread of the registration's own.
    // E_FAIL for an empty callback or a connection that is not connected.
    HRESULT AddCallback(const VX::RCPtr<LNetworkConnectionCallbackInterface>& callback, int32_t channel);
    // Ends the newest matching registration: its waiting calls are dropped, a running one
    // finishes first. E_FAIL when none matches.
    HRESULT RemoveCallback(const VX::RCPtr<LNetworkConnectionCallbackInterface>& callback, int32_t channel);
    // Sends the request and waits for the next message on the reply channel, which lands in
    // `reply`; NETWORK_RECEIVE_TIMEOUT (reply empty) when none comes in time, E_INVALIDARG
    // (nothing sent) without a `reply`. One at a time.
    int32_t SendAndWaitForReply(const VX::RCPtr<VX::LIBuffer>& request, int32_t requestChannel,
                                VX::RCPtr<VX::LIBuffer>* reply, int32_t replyChannel, uint32_t timeoutMs,
                                const VX::RCPtr<VX::LEvent>& event);

    void Close();
    bool IsConnected() const;
    // Milliseconds the receive threads waited without anything arriving.
    uint32_t GetIdleTime();
    void ResetIdleTime();
    VX::RCPtr<LNetworkSocket> GetChannelSocket(uint32_t channel) const;
    int32_t GetType() const { return mType; }
    uint32_t GetConnectionId() const { return mConnectionId; }
    // The wait clock's milliseconds when the connection was made.
    uint32_t GetCreationTime() const { return mCreationTime; }

    // The largest payload a frame or a reassembled message may carry; larger ones are skipped.
    static void SetFrameCap(uint32_t bytes);
    static uint32_t GetFrameCap();
    // The most fragments a reliable channel keeps unacknowledged.
    static void SetQueueCap(uint32_t fragments);
    static uint32_t GetQueueCap();
    // The bytes that received messages not yet let go of (waiting for their callbacks, or
    // held by them) may take, per socket. Past it the socket's receive thread stops and every
    // registration is told NETWORK_OBJECT_OUT_OF_MEMORY: a peer cannot make this side queue
    // without bound.
    static void SetReceiveCap(uint32_t bytes);
    static uint32_t GetReceiveCap();
    // The sequence number at which every channel of a connection made (or reset) from now on
    // starts: 0, unless a test moves it near the wrap.
    static void SetFirstSequence(int32_t sequence);
    static int32_t GetFirstSequence();

private:
    struct ReceiveStart
    {
        LNetworkConnection* connection;
        uint32_t slot;
    };
    static DWORD ReceiveThread(LPVOID start);
    void ReceiveLoop(uint32_t slot);
    void Deliver(const VX::RCPtr<LNetworkConnectionSendBuffer>& message);
    void ReportError(NetworkError code);
    // Writes bytes of a frame, `written` of whose bytes went out before (the socket's lock is
    // held); a frame is begun only on a socket the connection still carries. A stream that a
    // write leaves part-way through a frame cannot carry another: the peer would read the next
    // frame's bytes as the rest of this one.
    int32_t WriteFrame(LNetworkSocket& socket, const void* bytes, int32_t length, int32_t written);
    // Ends the connection as Close does and tells every registration, once: the peer learns it
    // from the end of the stream.
    void End(NetworkError code);
    // Appends a registration; the first one starts the receive threads.
    void Register(const VX::RCPtr<LCallbacker>& registration);
    void StartReceiveThreads() VX_REQUIRES(mMutex);
    // The per-channel values a connection starts with, progress measured from `now`.
    void StartSequences(uint32_t now);
    bool IsReliable(uint32_t channel) const;
    VX::RCPtr<LNetworkSocket> FrameSocket(uint32_t channel) const;
    void StartServiceThread();
    DWORD RunServicePass(const VX::RCPtr<VX::LRefCountedObject>& parameter);

    // Queues the frame's payload as fragments and sends the newest queued messages; the
    // socket's lock is held.
    int32_t SendReliable(LNetworkSocket& socket, const LNetworkConnectionSendBuffer& frame, uint32_t channel);
    // Sends the `top` newest queued messages, oldest first, coalesced into frames.
    int32_t SendQueued(LNetworkSocket& socket, uint32_t channel, uint32_t top) VX_REQUIRES(mQueueLock);
    // Moves the queued messages up to `sequence` to the free pool; their number.
    uint32_t ReleaseThrough(uint32_t channel, int32_t sequence) VX_REQUIRES(mQueueLock);
    // Puts a frame buffer back into the free pool.
    void Recycle(VX::RCPtr<LNetworkConnectionSendBuffer> buffer) VX_REQUIRES(mQueueLock);
    // An acknowledgement or resend request over the stream socket: 0, a socket's code, or
    // 1 when there is no socket to send it on.
    int32_t SendControl(uint32_t controlChannel, uint32_t channel, int32_t value);
    VX::RCPtr<LNetworkSocket> ControlSocket() const;

    std::vector<VX::RCPtr<LCallbacker>> mCallbacks VX_GUARDED_BY(mMutex);
    std::array<VX::AtomicRCPtr<LNetworkSocket>, 2> mSockets;
    std::array<ReceiveStart, 2> mReceiveStarts;
    std::array<std::unique_ptr<VX::Thread>, 2> mReceiveThreads;
    VX::Mutex mMutex;
    bool mThreadsStarted VX_GUARDED_BY(mMutex) = false;
    const uint32_t mConnectionId;
    uint32_t mIdleTime VX_GUARDED_BY(mMutex) = 0;
    // Per channel: written by senders (next sequence), receive threads (received, acknowledged
    // and refused sequences) and the service pass (what it sent and handled, progress).
    std::array<std::atomic<int32_t>, ChannelCount> mNextSendSequence{};
    std::array<std::atomic<int32_t>, ChannelCount> mLastReceivedSequence{};
    // The last sequence that ended a whole message taken in order: what is acknowledged, so
    // that no fragment of a message that is then dropped ever is.
    std::array<std::atomic<int32_t>, ChannelCount> mLastWholeSequence{};
    // A repeat came: the peer may have missed the acknowledgement, which goes again.
    std::array<std::atomic<bool>, ChannelCount> mAckAgain{};
    std::array<std::atomic<int32_t>, ChannelCount> mLastAckSent{};
    std::array<std::atomic<int32_t>, ChannelCount> mLastAckReceived{};
    std::array<std::atomic<int32_t>, ChannelCount> mLastNackSent{};
    std::array<std::atomic<int32_t>, ChannelCount> mNackToSend{};
    std::array<std::atomic<int32_t>, ChannelCount> mNackReceived{};
    std::array<std::atomic<int32_t>, ChannelCount> mNackHandled{};
    std::array<uint32_t, ChannelCount> mSendWindow{};
    std::array<std::atomic<uint32_t>, ChannelCount> mLastProgressTime{};
    std::array<bool, ChannelCount> mReliable{};
    // Sent, unacknowledged messages, oldest first; and the frame buffers they come from and
    // return to.
    std::array<std::vector<VX::RCPtr<LNetworkConnectionSendBuffer>>, ChannelCount> mUnackedQueues
        VX_GUARDED_BY(mQueueLock);
    std::vector<VX::RCPtr<LNetworkConnectionSendBuffer>> mFreeBuffers VX_GUARDED_BY(mQueueLock);
    VX::RCPtr<LNetworkConnectionSendBuffer> mStagingBuffer VX_GUARDED_BY(mStagingLock);
    // Acknowledgements and resend requests, built by the service pass only.
    const VX::RCPtr<LNetworkConnectionSendBuffer> mControlBuffer;
    VX::EventLock mStagingLock;
    VX::EventLock mQueueLock;
    VX::RCPtr<VX::LEventGatedThreader> mServiceThreader;
    const VX::RCPtr<VX::LEvent> mServiceEvent;
    VX::RCPtr<VX::LThreadWorkerProxy<LNetworkConnection>> mServiceWorker;
    VX::EventLock mTransactLock;
    const int32_t mType;
    uint32_t mCreationTime = 0;
};
