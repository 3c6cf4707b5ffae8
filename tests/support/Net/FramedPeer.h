#pragma once
// The accepting side of framed connections, which only tests need: it listens on 127.0.0.1,
// answers each client's greeting as a device server would and builds its own end of the
// connection with the connection constructor over the accepted sockets.
#include "Tesslink/Common/NetworkConnection.h"

#include <cstdint>
#include <functional>

namespace TestSupport
{
class FramedPeer
{
public:
    static constexpr uint32_t Loopback = 0x7F000001;
    // `wrongPairGreeting`: a type-2 client is answered with bytes other than the pair greeting.
    // It listens, and binds its datagram sockets, on `address` (IPv4, host order).
    explicit FramedPeer(bool wrongPairGreeting = false, uint32_t address = Loopback, uint16_t port = 0);
    uint32_t Address() const { return mAddress; }
    uint16_t Port() const { return mListener->GetPort(); }
    // The peer's end of the next connection, of the client's type (blocking), its service
    // passes run as given; empty when its greeting was not the one of the type.
    VX::RCPtr<LNetworkConnection> Accept(
        int32_t type, LNetworkConnection::ServicePasses passes = LNetworkConnection::ServicePasses::OnServiceThread);
    // The same for a client of either kind, told apart by its greeting: a stream connection
    // (built as type 0) or a type-2 pair.
    VX::RCPtr<LNetworkConnection> AcceptAny(
        LNetworkConnection::ServicePasses passes = LNetworkConnection::ServicePasses::OnServiceThread);
    // Datagrams of later type-2 connections go through a relay: the client is told
    // `clientSide` as the peer's datagram port, and the peer sends to `peerSide`.
    void RouteDatagramsThrough(uint16_t clientSide, uint16_t peerSide);
    // Runs with the client's datagram port once a type-2 client's hello was read, before it is
    // answered (an intruder's moment).
    void BeforePairAnswer(std::function<void(uint16_t clientDatagramPort)> hook);

    // A datagram socket that takes connection requests (the stream greeting sent as a
    // datagram, LNetworkConnection::ConnectSocket's): its port.
    uint16_t ListenForDatagrams();
    // The peer's end of the next such request, a connection over the datagram socket alone
    // (type 1); empty when none came within 5 s.
    VX::RCPtr<LNetworkConnection> AcceptDatagram(
        LNetworkConnection::ServicePasses passes = LNetworkConnection::ServicePasses::OnServiceThread);

private:
    // Accepts the next stream and reads its 16-byte greeting: the type it names, or -1.
    int32_t AcceptGreeting(VX::RCPtr<LNetworkSocket>& stream);
    VX::RCPtr<LNetworkConnection> FinishPair(const VX::RCPtr<LNetworkSocket>& stream,
                                             LNetworkConnection::ServicePasses passes);

    const uint32_t mAddress;
    VX::RCPtr<LNetworkSocket> mListener;
    VX::RCPtr<LNetworkSocket> mDatagramListener;
    std::function<void(uint16_t)> mBeforePairAnswer;
    const bool mWrongPairGreeting;
    uint16_t mAnnouncedPort = 0;
    uint16_t mPeerSendsTo = 0;
};

// Reads exactly `length` bytes from a connected stream socket within 5 s.
bool ReceiveExactly(LNetworkSocket& socket, uint8_t* into, int32_t length);
}
