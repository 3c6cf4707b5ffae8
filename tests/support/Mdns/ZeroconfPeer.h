#pragma once
// The independent multicast-DNS responder of the discovery tests (tests/support/Mdns/
// zeroconf-peer, Debian's python3-zeroconf under Debian's own interpreter), running in the peer
// namespace bound to 192.0.2.2 and driven through its standard input. Quits when it goes.
#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport
{
class ZeroconfPeer
{
public:
    ZeroconfPeer();
    ~ZeroconfPeer();
    ZeroconfPeer(const ZeroconfPeer&) = delete;
    ZeroconfPeer& operator=(const ZeroconfPeer&) = delete;

    bool Started() const { return mPid > 0; }
    // Announces an instance of the type ("_x._tcp.local.") at the address and port with the TXT
    // entries ("key=value"), once its name is probed; false (and a test failure) otherwise.
    bool Register(const std::string& instance, const std::string& type, const std::string& address, uint16_t port,
                  const std::vector<std::string>& txt);
    // Withdraws it with a goodbye.
    bool Unregister(const std::string& instance, const std::string& type);

private:
    bool Command(const std::vector<std::string>& words);

    int mPid = -1;
    int mToPeer = -1;
    int mFromPeer = -1;
    std::string mPending;
};
}
