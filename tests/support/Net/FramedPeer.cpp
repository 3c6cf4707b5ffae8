#include "tests/support/Net/FramedPeer.h"

#include <cstring>
#include <vector>

namespace TestSupport
{
namespace
{
constexpr uint32_t kLoopback = 0x7F000001;
}

bool ReceiveExactly(LNetworkSocket& socket, uint8_t* into, int32_t length)
{
    int32_t held = 0;
    while (held < length)
    {
        if (!socket.WaitReadable(LNetworkConnection::GreetingTimeoutMicroseconds))
            return false;
        int32_t received = 0;
        if (socket.Receive(into + held, length - held, received, false) != 0)
            return false;
        held += received;
    }
    return true;
}

FramedPeer::FramedPeer(bool wrongPairGreeting)
    : mListener(new LNetworkSocket(LNetworkSocket::Stream)), mWrongPairGreeting(wrongPairGreeting)
{
    mListener->Bind(kLoopback, 0, true, nullptr);
    mListener->Listen();
}

void FramedPeer::RouteDatagramsThrough(uint16_t clientSide, uint16_t peerSide)
{
    mAnnouncedPort = clientSide;
    mPeerSendsTo = peerSide;
}

VX::RCPtr<LNetworkConnection> FramedPeer::Accept(int32_t type, LNetworkConnection::ServicePasses passes)
{
    VX::RCPtr<LNetworkSocket> stream;
    if (mListener->Accept(stream, true) != 0)
        return nullptr;
    if (type != LNetworkConnection::DatagramAndStream)
    {
        uint8_t greeting[16];
        if (!ReceiveExactly(*stream, greeting, 16) ||
            std::memcmp(greeting, LNetworkConnection::StreamGreeting.data(), 16) != 0)
            return nullptr;
        bool onSlot1 = type == LNetworkConnection::StreamOnSlot1;
        return LNetworkConnection::Build(onSlot1 ? nullptr : stream, onSlot1 ? stream : nullptr, type, passes);
    }
    uint8_t hello[LNetworkConnection::HelloSize];
    if (!ReceiveExactly(*stream, hello, LNetworkConnection::HelloSize) ||
        std::memcmp(hello, LNetworkConnection::PairGreeting.data(), 16) != 0)
        return nullptr;
    uint16_t clientPort = static_cast<uint16_t>(hello[16] | hello[17] << 8);
    VX::RCPtr<LNetworkSocket> datagram(new LNetworkSocket(LNetworkSocket::Datagram));
    if (datagram->Bind(kLoopback, 0, true, nullptr) != 0)
        return nullptr;
    std::vector<uint8_t> reply(LNetworkConnection::PairGreeting.begin(), LNetworkConnection::PairGreeting.end());
    if (mWrongPairGreeting)
        reply[0] ^= 0xFF;
    uint16_t announced = mAnnouncedPort ? mAnnouncedPort : datagram->GetPort();
    reply.push_back(static_cast<uint8_t>(announced));
    reply.push_back(static_cast<uint8_t>(announced >> 8));
    int32_t sent = 0;
    if (stream->Send(reply.data(), static_cast<int32_t>(reply.size()), sent) != 0 || mWrongPairGreeting)
        return nullptr;
    if (datagram->Connect(kLoopback, mPeerSendsTo ? mPeerSendsTo : clientPort, true, 0) != 0)
        return nullptr;
    return LNetworkConnection::Build(datagram, stream, type, passes);
}
}
