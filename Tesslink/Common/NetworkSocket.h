#pragma once
// LNetworkSocket: one IPv4 stream (TCP) or datagram (UDP) socket, the only way the network
// classes reach the socket layer. On top of the raw calls it keeps the socket's state (bound,
// listening, connected, blocking), a default address and port, a port search on bind, a
// connect with a time-out, a datagram accept that knows a connection request by its bytes, and
// results as NetworkError codes. Static operations list the machine's IPv4 and MAC addresses
// and wait on many sockets at once.
//
// Two locks separate the directions, so that a receive thread never holds up a sender: the
// send mutex serialises Bind, Connect, Send, SendTo and whatever a caller does between Lock and
// Unlock; the receive lock serialises Accept, Receive, ReceiveFrom and SetBlocking. Connect
// takes the send mutex, then the receive lock; nothing takes them the other way round. The
// waits, SetOption, GetLocalAddress and the accessors take no lock. The state flags are set
// once and never cleared; the handle is closed only when the last reference goes.
//
// Time-outs are microseconds. No operation throws; each leaves the object usable.
#include "Platform/Net/Winsock2.h"
#include "Tesslink/Common/NetworkError.h"
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/System/EventLock.h"
#include "ZIZizuzorir/System/Mutex.h"
#include "ZIZizuzorir/Utilities/Storage/Array.h"
#include "ZIZizuzorir/Utilities/Storage/LBufferT.h"
#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <array>
#include <atomic>
#include <cstdint>

// The six bytes of a MAC address in the order the adapter reports them.
using NetworkMACAddress = std::array<uint8_t, 6>;

class LNetworkSocket : public virtual VX::LRefCountedObject
{
public:
    enum SocketType : int32_t
    {
        Stream = 0,   // TCP
        Datagram = 1, // UDP
    };
    enum WaitKind : int32_t
    {
        WaitRead = 0,
        WaitWrite = 1,
        WaitConnect = 2, // writable, and the pending connect succeeded
    };
    static constexpr uint16_t DefaultPort = 51000;
    static constexpr uint32_t DefaultAddress = 0x7F000001; // 127.0.0.1, host order
    static constexpr uint32_t PortSearchAttempts = 100;
    static constexpr uint32_t MaxWaitSockets = 64;

    // A socket of the type; any other type (or a failed start-up) leaves it without a handle,
    // which answers -102 to Bind and fails its other operations.
    explicit LNetworkSocket(int32_t type);
    // Wraps a connected handle from accept, with the peer's address (host order) and port.
    LNetworkSocket(SOCKET handle, uint32_t peerAddress, uint16_t peerPort);
    ~LNetworkSocket() override;
    LNetworkSocket(const LNetworkSocket&) = delete;
    LNetworkSocket& operator=(const LNetworkSocket&) = delete;

    static void Create(VX::RCPtr<LNetworkSocket>& socket, int32_t type);
    // The sockets of the process that hold a handle.
    static int32_t GetOpenSocketCount();

    // Address in host order, 0 for any; port 0 is 51000 with the search on. The search tries
    // the port and the 99 above it while they are in use; any other error ends it. A key makes
    // a datagram socket's Accept answer only datagrams equal to it.
    int32_t Bind(uint32_t address, uint16_t port, bool searchPort, const VX::LIBuffer* acceptKey);
    // Stream sockets listen with a backlog of 5; a bound datagram socket answers 0 and stays as
    // it was.
    int32_t Listen();
    // A stream socket's next connection, or, for a datagram socket with a key, a new datagram
    // socket connected to the sender of a datagram equal to the key, which sent the key back.
    int32_t Accept(VX::RCPtr<LNetworkSocket>& accepted, bool blocking);
    // Address 0 is 127.0.0.1, port 0 is 51000. Non-blocking, a pending connect is waited for
    // up to the time-out (in two halves).
    int32_t Connect(uint32_t address, uint16_t port, bool blocking, uint32_t timeoutMicroseconds);
    // All `length` bytes, or -105 with `sent` holding those that went out.
    int32_t Send(const void* data, int32_t length, int32_t& sent);
    int32_t SendTo(uint32_t address, uint16_t port, const void* data, int32_t length, int32_t& sent);
    // One receive: 0 with the byte count (0 when nothing waits on a non-blocking socket), -110
    // when the peer closed, -106 on an error. A datagram socket never closes: an empty datagram,
    // and the refusal an earlier send brought back, give 0 with the count 0; so does a datagram
    // from anyone but the peer it is connected to, which is dropped.
    int32_t Receive(void* buffer, int32_t capacity, int32_t& received, bool blocking);
    // One datagram (an empty one is a success) with its sender's address and port in host
    // order; on no datagram and on errors the sender outputs are left untouched.
    int32_t ReceiveFrom(void* buffer, int32_t capacity, int32_t& received, uint32_t& address, uint16_t& port,
                        bool blocking);

    bool WaitReady(uint32_t timeoutMicroseconds, int32_t kind) const;
    // For a connected socket that is not bound, or a datagram socket; else false at once.
    bool WaitReadable(uint32_t timeoutMicroseconds) const;
    // For a bound socket that is not connected; else false at once.
    bool WaitForIncoming(uint32_t timeoutMicroseconds) const;
    // Ready: every listed socket whose handle became readable, in list order (a socket listed
    // twice appears twice). Only the first 64 distinct handles are watched.
    static bool WaitForAnyReadable(const VX::RCPtrArray<LNetworkSocket>& sockets, uint32_t timeoutMicroseconds,
                                   VX::RCPtrArray<LNetworkSocket>& ready);

    // Switches the blocking mode when it differs; a failed switch keeps the old mode.
    void SetBlocking(bool blocking);
    int32_t SetOption(int32_t level, int32_t option, const void* value, int32_t size);
    // The local address and port in host order (0 and 0 when the handle has none); 0.
    int32_t GetLocalAddress(uint32_t& address, uint16_t& port) const;

    // Holds the send mutex (recursive for its holder), so that several Sends go out together.
    void Lock() VX_ACQUIRE(mSendMutex);
    void Unlock() VX_RELEASE(mSendMutex);

    int32_t GetType() const { return mSocketType; }
    uint32_t GetAddress() const { return mAddress.load(std::memory_order_acquire); }
    uint16_t GetPort() const { return mPort.load(std::memory_order_acquire); }

    // The machine's IPv4 addresses (host order), adapter by adapter; 0 (and none) when no
    // adapter holds one, -110 when the list cannot be read.
    static int32_t GetLocalAddresses(VX::Array<uint32_t>& addresses);
    // The MAC addresses of the machine's own addresses (loopback left out); -110 when the
    // machine's name does not resolve.
    static int32_t GetLocalMACAddresses(VX::Array<NetworkMACAddress>& addresses);
    // The MAC address of the adapter that carries the default route (the first, unless a later
    // one has a smaller metric), else GetFirstMACAddress's.
    static int32_t GetPrimaryMACAddress(NetworkMACAddress& mac);
    // The first of GetLocalMACAddresses; six zero bytes and -104 when there is none.
    static int32_t GetFirstMACAddress(NetworkMACAddress& mac);
    // "00:1A:2B:3C:4D:5E".
    static VX::StringW MACAddressToString(const NetworkMACAddress& mac);

private:
    void ApplyBlocking(bool blocking) VX_REQUIRES(mReceiveLock);
    int32_t AcceptStream(VX::RCPtr<LNetworkSocket>& accepted, bool blocking);
    int32_t AcceptDatagram(VX::RCPtr<LNetworkSocket>& accepted, bool blocking);
    // The loop of Send and SendTo: every byte goes out, waiting for room on a non-blocking
    // socket up to `waits` times `waitMilliseconds` in a row.
    template <class SendOnce>
    int32_t SendAll(const char* data, int32_t length, int32_t& sent, uint32_t waits, uint32_t waitMilliseconds,
                    SendOnce sendOnce) VX_REQUIRES(mSendMutex);

    const SOCKET mSocket;
    const int32_t mSocketType;
    // Written by Bind and Connect under the send mutex; read by the accessors at any time.
    std::atomic<uint32_t> mAddress{0};
    std::atomic<uint16_t> mPort{0};
    // Set once, never cleared; read without a lock by the state tests.
    std::atomic<bool> mConnected{false};
    std::atomic<bool> mBound{false};
    std::atomic<bool> mListening{false};
    std::atomic<bool> mBlocking{true};
    VX::Mutex mSendMutex;
    // Written by Bind before it sets mBound, never once it is set: Accept reads it after it
    // has seen mBound.
    VX::RCPtr<VX::LIBuffer> mAcceptKey;
    VX::EventLock mReceiveLock;

    static std::atomic<int32_t> sOpenSocketCount;
};
