#include "tests/support/Net/FramedPeer.h"

#include <cstring>
#include <vector>

namespace TestSupport
{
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

FramedPeer::FramedPeer(bool wrongPairGreeting, uint32_t address, uint16_t port)
    : mAddress(address), mListener(new LNetworkSocket(LNetworkSocket::Stream)), mWrongPairGreeting(wrongPairGreeting)
{
    mListener->Bind(address, port, port == 0, nullptr);
    mListener->Listen();
}

void FramedPeer::RouteDatagramsThrough(uint16_t clientSide, uint16_t peerSide)
{
    mAnnouncedPort = clientSide;
    mPeerSendsTo = peerSide;
}

void FramedPeer::BeforePairAnswer(std::function<void(uint16_t)> hook)
{
    mBeforePairAnswer = std::move(hook);
}

uint16_t FramedPeer::ListenForDatagrams()
{
    if (!mDatagramListener)
    {
        VX::RCPtr<VX::LIBuffer> key = VX::LMessageBuffer::Create(16, false);
        std::memcpy(key->GetData(), LNetworkConnection::StreamGreeting.data(), 16);
        mDatagramListener = new LNetworkSocket(LNetworkSocket::Datagram);
        mDatagramListener->Bind(mAddress, 0, true, key.Get());
    }
    return mDatagramListener->GetPort();
}

VX::RCPtr<LNetworkConnection> FramedPeer::AcceptDatagram(LNetworkConnection::ServicePasses passes)
{
    ListenForDatagrams();
    VX::RCPtr<LNetworkSocket> accepted;
    if (!mDatagramListener->WaitForIncoming(LNetworkConnection::GreetingTimeoutMicroseconds) ||
        mDatagramListener->Accept(accepted, false) != 0)
        return nullptr;
    return LNetworkConnection::Build(accepted, nullptr, LNetworkConnection::StreamOnSlot0, passes);
}

int32_t FramedPeer::AcceptGreeting(VX::RCPtr<LNetworkSocket>& stream)
{
    if (mListener->Accept(stream, true) != 0)
        return -1;
    uint8_t greeting[16];
    if (!ReceiveExactly(*stream, greeting, 16))
        return -1;
    if (std::memcmp(greeting, LNetworkConnection::StreamGreeting.data(), 16) == 0)
        return LNetworkConnection::StreamOnSlot1;
    if (std::memcmp(greeting, LNetworkConnection::PairGreeting.data(), 16) == 0)
        return LNetworkConnection::DatagramAndStream;
    return -1;
}

VX::RCPtr<LNetworkConnection> FramedPeer::Accept(int32_t type, LNetworkConnection::ServicePasses passes)
{
    VX::RCPtr<LNetworkSocket> stream;
    int32_t greeted = AcceptGreeting(stream);
    if (type == LNetworkConnection::DatagramAndStream)
        return greeted == type ? FinishPair(stream, passes) : nullptr;
    if (greeted != LNetworkConnection::StreamOnSlot1)
        return nullptr;
    bool onSlot1 = type == LNetworkConnection::StreamOnSlot1;
    return LNetworkConnection::Build(onSlot1 ? nullptr : stream, onSlot1 ? stream : nullptr, type, passes);
}

VX::RCPtr<LNetworkConnection> FramedPeer::AcceptAny(LNetworkConnection::ServicePasses passes)
{
    VX::RCPtr<LNetworkSocket> stream;
    switch (AcceptGreeting(stream))
    {
    case LNetworkConnection::StreamOnSlot1:
        return LNetworkConnection::Build(nullptr, stream, LNetworkConnection::StreamOnSlot1, passes);
    case LNetworkConnection::DatagramAndStream:
        return FinishPair(stream, passes);
    default:
        return nullptr;
    }
}

VX::RCPtr<LNetworkConnection> FramedPeer::FinishPair(const VX::RCPtr<LNetworkSocket>& stream,
                                                     LNetworkConnection::ServicePasses passes)
{
    // The pair greeting goes on with the client's datagram port.
    uint8_t hello[2];
    if (!ReceiveExactly(*stream, hello, 2))
        return nullptr;
    uint16_t clientPort = static_cast<uint16_t>(hello[0] | hello[1] << 8);
    if (mBeforePairAnswer)
        mBeforePairAnswer(clientPort);
    VX::RCPtr<LNetworkSocket> datagram(new LNetworkSocket(LNetworkSocket::Datagram));
    if (datagram->Bind(mAddress, 0, true, nullptr) != 0)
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
    // The client's datagrams come from the address its stream came from.
    if (datagram->Connect(stream->GetAddress(), mPeerSendsTo ? mPeerSendsTo : clientPort, true, 0) != 0)
        return nullptr;
    return LNetworkConnection::Build(datagram, stream, LNetworkConnection::DatagramAndStream, passes);
}
}
