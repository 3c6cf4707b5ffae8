#pragma once
// A third party on the network, for the network kit's chaos tests: a datagram socket on
// 127.0.0.2, an address other than both ends' 127.0.0.1, that sends what it likes to a
// connection's datagram ports, from any number of threads.
#include "tests/support/Net/NetworkTestKit.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace TestSupport
{
class Intruder
{
public:
    static constexpr uint32_t Address = 0x7F000002;

    Intruder() { mSocket.Bind(Address, 0); }
    // One datagram to the port on 127.0.0.1; false when it could not be sent.
    bool SendTo(uint16_t port, const std::vector<uint8_t>& datagram)
    {
        bool sent = mSocket.SendTo(0x7F000001, port, datagram);
        mSent += sent ? 1 : 0;
        return sent;
    }
    uint32_t Sent() const { return mSent.load(); }

private:
    RawPeer mSocket{RawPeer::Datagram};
    std::atomic<uint32_t> mSent{0};
};
}
