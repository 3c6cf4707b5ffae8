/*
 * Opens, binds, connects and accepts IPv4 sockets and moves bytes through them over Winsock. A
 * server goes through Bind, Listen and Accept, a client through Connect; both then use Send and
 * Receive, which test the state flags that the earlier steps set. Datagram sockets may also use
 * SendTo and ReceiveFrom without a connection. Host-order addresses become network order in one
 * helper and are turned back in another, so the methods handle host order only. A process-wide
 * count of open handles decides when Winsock starts and stops.
 */
#include "Tesslink/Common/NetworkSocket.h"

#include <cerrno>
#include <cstring>
#include <vector>

// Raised by OpenSocket and by the constructor that wraps an accepted handle, lowered by the
// destructor. An object without a handle is never counted.
std::atomic<int32_t> LNetworkSocket::sOpenSocketCount{0};

namespace
{
constexpr int ListenBacklog = 5;
constexpr uint32_t SendWaitMilliseconds = 250;   // twice in a row before Send gives up
constexpr uint32_t SendToWaitMilliseconds = 500; // once before SendTo gives up

// Winsock is started by the first socket of the process and cleaned up after the last one.
SOCKET OpenSocket(int32_t type, std::atomic<int32_t>& openCount)
{
    if (openCount.load() == 0)
    {
        WSADATA data{};
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
            return INVALID_SOCKET;
        // WSAStartup can succeed and still offer a lower version than the one asked for. That
        // start counts too, so it is undone before giving up.
        if (data.wVersion != MAKEWORD(2, 2))
        {
            WSACleanup();
            return INVALID_SOCKET;
        }
    }
    SOCKET handle = INVALID_SOCKET;
    if (type == LNetworkSocket::Stream)
        handle = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    else if (type == LNetworkSocket::Datagram)
        handle = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    // A failed open must not leave Winsock running with nobody to stop it. For example, if the
    // first socket of the process has a type that is neither Stream nor Datagram, Winsock is
    // started above, no handle is made, the count stays 0 and the cleanup runs here.
    if (handle != INVALID_SOCKET)
        ++openCount;
    else if (openCount.load() == 0)
        WSACleanup();
    return handle;
}

// Takes both values in host order: 0x7F000001 is stored as the bytes 7F 00 00 01, the order the
// socket calls expect.
sockaddr_in IPv4(uint32_t address, uint16_t port)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    result.sin_addr.s_addr = htonl(address);
    return result;
}

// A peer address as accept and recvfrom give it: IPv4 in host order, else 0 and 0.
void FromPeer(const sockaddr_storage& peer, uint32_t& address, uint16_t& port)
{
    address = 0;
    port = 0;
    if (peer.ss_family != AF_INET)
        return;
    const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(peer);
    address = ntohl(ipv4.sin_addr.s_addr);
    port = ntohs(ipv4.sin_port);
}
}

// The counter is passed in because it is a private member, which the free function OpenSocket
// could not name itself.
LNetworkSocket::LNetworkSocket(int32_t type) : mSocket(OpenSocket(type, sOpenSocketCount)), mSocketType(type) {}

// Takes over the handle, which the destructor will close. It is counted here since accept made it,
// not OpenSocket. The object starts connected and not bound, which is the state Send and Receive
// demand of a stream socket.
LNetworkSocket::LNetworkSocket(SOCKET handle, uint32_t peerAddress, uint16_t peerPort)
    : mSocket(handle), mSocketType(Stream), mAddress(peerAddress), mPort(peerPort), mConnected(true)
{
    if (mSocket != INVALID_SOCKET)
        ++sOpenSocketCount;
}

LNetworkSocket::~LNetworkSocket()
{
    if (mSocket == INVALID_SOCKET)
        return;
    // The handle is closed before the count drops, because WSACleanup may only follow the last
    // closesocket.
    closesocket(mSocket);
    if (--sOpenSocketCount == 0)
        WSACleanup();
}

void LNetworkSocket::Create(VX::RCPtr<LNetworkSocket>& socket, int32_t type)
{
    // An object is made even if no handle could be opened, so the caller learns of that failure
    // from a later call such as Bind.
    socket = new LNetworkSocket(type);
}

int32_t LNetworkSocket::GetOpenSocketCount()
{
    return sOpenSocketCount.load();
}

int32_t LNetworkSocket::Bind(uint32_t address, uint16_t port, bool searchPort, const VX::LIBuffer* acceptKey)
{
    if (mSocket == INVALID_SOCKET)
        return NETWORK_BIND_FAILED;
    VX::CAutoLock lock(&mSendMutex);
    if (mConnected)
        return NETWORK_ALREADY_CONNECTED;
    if (mBound)
        return NETWORK_ALREADY_BINDED;
    // The key is copied, so the caller may change or release its own buffer afterwards. It is
    // stored before mBound is set, since Accept reads it without the send mutex once it sees that
    // flag.
    if (acceptKey)
    {
        uint32_t length = acceptKey->GetLength();
        VX::RCPtr<VX::LIBuffer> key = VX::LExactBuffer::Create(length, false);
        if (length)
            std::memcpy(key->GetData(), acceptKey->GetData(), length);
        mAcceptKey = key;
    }
    mAddress = address;
    if (port == 0)
    {
        port = DefaultPort;
        searchPort = true;
    }
    // The search ends at the last port there is rather than wrap round to 0, which would bind
    // a port the system picks.
    uint32_t attempts = searchPort ? PortSearchAttempts : 1;
    // Wider than a port on purpose, so that it can step past 65535. A search from 65530 tries six
    // ports, reaches 65536 and stops; a 16-bit counter would go on at 0.
    uint32_t next = port;
    for (uint32_t attempt = 0; attempt < attempts && next <= 0xFFFF; ++attempt, ++next)
    {
        mPort = static_cast<uint16_t>(next);
        sockaddr_in local = IPv4(address, static_cast<uint16_t>(next));
        if (bind(mSocket, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0)
        {
            mBound = true;
            return NETWORK_NO_ERROR;
        }
        int error = WSAGetLastError();
        // Leaves the Winsock code where a caller can still read it, as the result alone does not
        // tell the errors apart.
        errno = error;
        if (error != WSAEADDRINUSE)
            return NETWORK_BIND_FAILED;
    }
    // Reached only when each port tried was in use. mPort then names the first one not tried:
    // after 51000 to 51099 it is 51100. Past the last port it stays at 65535.
    if (next <= 0xFFFF)
        mPort = static_cast<uint16_t>(next);
    return NETWORK_BIND_FAILED;
}

int32_t LNetworkSocket::Listen()
{
    if (mConnected || !mBound)
        return NETWORK_SOCKET_NOT_SET_CORRECTLY;
    if (mListening)
        return NETWORK_ALREADY_LISTENING;
    // Datagram sockets have no listening state, so mListening stays false and a repeated call
    // gives the same answer.
    if (mSocketType == Datagram)
        return NETWORK_NO_ERROR;
    if (mSocketType != Stream || listen(mSocket, ListenBacklog) != 0)
        return NETWORK_LISTEN_FAILED;
    mListening = true;
    return NETWORK_NO_ERROR;
}

int32_t LNetworkSocket::Connect(uint32_t address, uint16_t port, bool blocking, uint32_t timeoutMicroseconds)
{
    VX::CAutoLock sendLock(&mSendMutex);
    if (mConnected)
        return NETWORK_ALREADY_CONNECTED;
    // A bound datagram socket may still be given a peer, and Send and Receive make the same
    // exception for it. A bound stream socket is kept for listening.
    if (mBound && mSocketType != Datagram)
        return NETWORK_ALREADY_BINDED;
    // ApplyBlocking needs this lock. Holding it to the end also keeps Receive and SetBlocking from
    // switching the mode while the connect is pending.
    VX::CAutoEventLock receiveLock(&mReceiveLock);
    ApplyBlocking(blocking);
    if (address == 0)
        address = DefaultAddress;
    if (port == 0)
        port = DefaultPort;
    // Stored before mConnected is set, because Receive compares datagram senders with these values
    // as soon as it sees the flag. They stay in place if the connect fails.
    mAddress = address;
    mPort = port;
    sockaddr_in peer = IPv4(address, port);
    if (connect(mSocket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0)
    {
        mConnected = true;
        return NETWORK_NO_ERROR;
    }
    // Tests the mode actually in force rather than the argument, since the switch may have failed.
    // Only a non-blocking socket can have a connect still pending, which Winsock reports as
    // WSAEWOULDBLOCK.
    if (mBlocking || WSAGetLastError() != WSAEWOULDBLOCK)
        return NETWORK_CONNECTION_FAILED;
    // Pending: half the time-out for the connect to complete, then the other half.
    uint32_t half = timeoutMicroseconds / 2;
    // The second wait runs only if the first returned false. A time-out of 3000000 gives two waits
    // of 1500000 microseconds; an odd last microsecond is dropped.
    if (WaitReady(half, WaitConnect) || WaitReady(half, WaitConnect))
    {
        mConnected = true;
        return NETWORK_NO_ERROR;
    }
    return NETWORK_CONNECTION_FAILED;
}

int32_t LNetworkSocket::Accept(VX::RCPtr<LNetworkSocket>& accepted, bool blocking)
{
    accepted = nullptr;
    // A bound stream socket that is not listening passes this test and fails in the accept call
    // itself.
    if (!mBound || mConnected)
        return NETWORK_SOCKET_NOT_SET_CORRECTLY;
    if (mSocketType == Stream)
        return AcceptStream(accepted, blocking);
    if (mSocketType == Datagram)
        return AcceptDatagram(accepted, blocking);
    return NETWORK_ACCEPT_FAILED;
}

int32_t LNetworkSocket::AcceptStream(VX::RCPtr<LNetworkSocket>& accepted, bool blocking)
{
    VX::CAutoEventLock lock(&mReceiveLock);
    ApplyBlocking(blocking);
    sockaddr_storage peer{};
    int peerLength = sizeof peer;
    SOCKET handle = accept(mSocket, reinterpret_cast<sockaddr*>(&peer), &peerLength);
    // On a non-blocking socket, having no connection waiting gives this same result as a real
    // error.
    if (handle == INVALID_SOCKET)
        return NETWORK_ACCEPT_FAILED;
    uint32_t address;
    uint16_t port;
    FromPeer(peer, address, port);
    accepted = new LNetworkSocket(handle, address, port);
    return NETWORK_NO_ERROR;
}

int32_t LNetworkSocket::AcceptDatagram(VX::RCPtr<LNetworkSocket>& accepted, bool blocking)
{
    // Without a key there is nothing to tell a connection request from other datagrams.
    if (!mAcceptKey)
        return NETWORK_ACCEPT_FAILED;
    const auto* key = static_cast<const char*>(mAcceptKey->GetData());
    int keyLength = static_cast<int>(mAcceptKey->GetLength());
    std::vector<char> request(static_cast<size_t>(keyLength));
    sockaddr_storage sender{};
    int senderLength = sizeof sender;
    int received;
    {
        VX::CAutoEventLock lock(&mReceiveLock);
        ApplyBlocking(blocking);
        // A longer datagram fails as too long for the buffer, so only an exact copy matches.
        received = recvfrom(mSocket, request.data(), keyLength, 0, reinterpret_cast<sockaddr*>(&sender), &senderLength);
    }
    // Each call looks at one datagram. One that does not match has already left the queue and is
    // lost to ReceiveFrom as well.
    if (received != keyLength || std::memcmp(request.data(), key, static_cast<size_t>(keyLength)) != 0)
        return NETWORK_ACCEPT_FAILED;
    uint32_t address;
    uint16_t port;
    FromPeer(sender, address, port);
    Create(accepted, Datagram);
    // The new socket gets a local port from the system here, so the reply reaches the peer from a
    // different port than the one it wrote to. The time-out of 0 has no effect on a blocking
    // connect.
    accepted->Connect(address, port, true, 0);
    int32_t sent = 0;
    // Also catches a failed Connect: mConnected is then still false and Send refuses.
    if (accepted->Send(key, keyLength, sent) != NETWORK_NO_ERROR || sent != keyLength)
        return NETWORK_ACCEPT_FAILED;
    return NETWORK_NO_ERROR;
}

// Expects `sent` to be 0 on entry and advances it with each accepted piece: of 1000 bytes, a first
// call taking 600 leaves 400 for the next. On failure it therefore tells how far the data got.
template <class SendOnce>
int32_t LNetworkSocket::SendAll(const char* data, int32_t length, int32_t& sent, uint32_t waits,
                                uint32_t waitMilliseconds, SendOnce sendOnce)
{
    while (sent < length)
    {
        int remaining = length - sent;
        int result = sendOnce(data + sent, remaining);
        if (result >= 0 && result <= remaining)
        {
            sent += result;
            continue;
        }
        if (mBlocking || WSAGetLastError() != WSAEWOULDBLOCK)
            return NETWORK_SEND_FAILED;
        bool writable = false;
        // The waits start afresh each time the socket is full, so the limit applies to one stall
        // and not to the whole transfer. Send allows 2 waits of 250 ms, passed on as 250000
        // microseconds each.
        for (uint32_t wait = 0; wait < waits && !writable; ++wait)
            writable = WaitReady(waitMilliseconds * 1000, WaitWrite);
        if (!writable)
            return NETWORK_SEND_FAILED;
    }
    return NETWORK_NO_ERROR;
}

int32_t LNetworkSocket::Send(const void* data, int32_t length, int32_t& sent)
{
    VX::CAutoLock lock(&mSendMutex);
    sent = 0;
    // A length of 0 counts as a failure, so an empty datagram cannot be sent this way.
    if (length <= 0)
        return NETWORK_SEND_FAILED;
    if (!mConnected || (mBound && mSocketType != Datagram))
        return NETWORK_SOCKET_NOT_SET_CORRECTLY;
    return SendAll(static_cast<const char*>(data), length, sent, 2, SendWaitMilliseconds,
                   [this](const char* piece, int pieceLength) { return send(mSocket, piece, pieceLength, 0); });
}

int32_t LNetworkSocket::SendTo(uint32_t address, uint16_t port, const void* data, int32_t length, int32_t& sent)
{
    // This return comes before `sent` is reset, so on a socket of another type the caller's value
    // is left as it was.
    if (mSocketType != Datagram)
        return NETWORK_SOCKET_NOT_SET_CORRECTLY;
    VX::CAutoLock lock(&mSendMutex);
    sent = 0;
    if (length <= 0)
        return NETWORK_SEND_FAILED;
    sockaddr_in target = IPv4(address, port);
    return SendAll(static_cast<const char*>(data), length, sent, 1, SendToWaitMilliseconds,
                   [this, &target](const char* piece, int pieceLength) {
                       return sendto(mSocket, piece, pieceLength, 0, reinterpret_cast<const sockaddr*>(&target),
                                     static_cast<int>(sizeof target));
                   });
}

int32_t LNetworkSocket::Receive(void* buffer, int32_t capacity, int32_t& received, bool blocking)
{
    received = 0;
    if (!mConnected || (mBound && mSocketType != Datagram))
        return NETWORK_SOCKET_NOT_SET_CORRECTLY;
    VX::CAutoEventLock lock(&mReceiveLock);
    ApplyBlocking(blocking);
    sockaddr_storage sender{};
    int senderLength = sizeof sender;
    int result =
        recvfrom(mSocket, static_cast<char*>(buffer), capacity, 0, reinterpret_cast<sockaddr*>(&sender), &senderLength);
    // Streams skip this test because recvfrom gives no sender address for them. When a datagram is
    // dropped here its bytes are already in the buffer, so a caller must go by `received`.
    if (result != SOCKET_ERROR && mSocketType == Datagram)
    {
        // A datagram that was queued before the socket was connected may come from anyone: only
        // the peer's own count.
        uint32_t address = 0;
        uint16_t port = 0;
        FromPeer(sender, address, port);
        if (address != mAddress.load() || port != mPort.load())
            return NETWORK_NO_ERROR;
    }
    if (result == SOCKET_ERROR)
    {
        int error = WSAGetLastError();
        // A connected datagram socket hears here that an earlier datagram found no listener:
        // nothing was received, and the peer may listen again.
        if ((!mBlocking && error == WSAEWOULDBLOCK) || (mSocketType == Datagram && error == WSAECONNREFUSED))
            return NETWORK_NO_ERROR;
        return NETWORK_RECEIVE_FAILED;
    }
    // Only a stream ends; an empty datagram is a datagram.
    if (result == 0 && mSocketType != Datagram)
        return NETWORK_CONNECTION_CLOSED;
    received = result;
    return NETWORK_NO_ERROR;
}

int32_t LNetworkSocket::ReceiveFrom(void* buffer, int32_t capacity, int32_t& received, uint32_t& address,
                                    uint16_t& port, bool blocking)
{
    received = 0;
    if (mSocketType != Datagram)
        return NETWORK_SOCKET_NOT_SET_CORRECTLY;
    VX::CAutoEventLock lock(&mReceiveLock);
    ApplyBlocking(blocking);
    sockaddr_storage sender{};
    int senderLength = sizeof sender;
    int result =
        recvfrom(mSocket, static_cast<char*>(buffer), capacity, 0, reinterpret_cast<sockaddr*>(&sender), &senderLength);
    // No datagram and an empty datagram both succeed with a count of 0. Only the sender outputs,
    // written for a real datagram alone, tell them apart.
    if (result == SOCKET_ERROR)
        return !mBlocking && WSAGetLastError() == WSAEWOULDBLOCK ? NETWORK_NO_ERROR : NETWORK_RECEIVE_FAILED;
    received = result;
    FromPeer(sender, address, port);
    return NETWORK_NO_ERROR;
}

void LNetworkSocket::SetBlocking(bool blocking)
{
    VX::CAutoEventLock lock(&mReceiveLock);
    ApplyBlocking(blocking);
}

void LNetworkSocket::ApplyBlocking(bool blocking)
{
    if (blocking == mBlocking)
        return;
    u_long nonBlocking = blocking ? 0 : 1;
    // mBlocking changes only when the handle did, because the send, connect and receive paths use
    // it to decide whether WSAEWOULDBLOCK means waiting or failure.
    if (ioctlsocket(mSocket, FIONBIO, &nonBlocking) == 0)
        mBlocking = blocking;
}

int32_t LNetworkSocket::SetOption(int32_t level, int32_t option, const void* value, int32_t size)
{
    return setsockopt(mSocket, level, option, static_cast<const char*>(value), size) == 0
               ? NETWORK_NO_ERROR
               : NETWORK_SOCKET_NOT_SET_CORRECTLY;
}

int32_t LNetworkSocket::GetLocalAddress(uint32_t& address, uint16_t& port) const
{
    sockaddr_storage local{};
    int length = sizeof local;
    // A failed query, as on a socket with no local address yet, is turned into an unspecified
    // family, for which FromPeer gives 0 and 0.
    if (getsockname(mSocket, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        local.ss_family = AF_UNSPEC;
    FromPeer(local, address, port);
    return NETWORK_NO_ERROR;
}

// Must be paired with Unlock on the same thread. Until then Bind, Connect, Send and SendTo from
// other threads wait, while receiving goes on.
void LNetworkSocket::Lock()
{
    mSendMutex.Enter();
}

void LNetworkSocket::Unlock()
{
    mSendMutex.Leave();
}
