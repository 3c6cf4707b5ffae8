#pragma once
// What network tests use besides the code under test. Such a test runs in a network namespace
// of its own (tolvar_add_test NETWORK or PEER_NAMESPACE), where it may change links and routes
// with `ip` and bind any port without meeting another test. Tests send only to 127.0.0.0/8 and
// to the addresses they gave their own links.
#include "tests/support/RunProgram.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport
{
// A fresh network namespace of one test case, with only its loopback up: the calling thread,
// and what it starts, are in it while the object lives, and in the process's again after; its
// links, addresses and routes go with it. For cases that change the network or expect it bare,
// so that they also pass when all of a program's cases run in one process. A failure to make or
// leave it fails the test.
class CaseNetworkNamespace
{
public:
    CaseNetworkNamespace();
    ~CaseNetworkNamespace();
    CaseNetworkNamespace(const CaseNetworkNamespace&) = delete;
    CaseNetworkNamespace& operator=(const CaseNetworkNamespace&) = delete;

private:
    int mProcessNamespace = -1;
};

// Runs `ip` with the arguments, split at spaces ("link set lo down"), in the test's namespace;
// false (and a test failure naming the command and its errors) unless it succeeds.
bool Ip(const std::string& arguments);

// One end of a veth pair: its name, interface index and MAC address ("02:00:00:00:00:a0").
struct Link
{
    std::string Name;
    int Index;
    std::string Mac;
};
// A veth pair of the two ends, both up; false (and a test failure) otherwise.
bool AddLinkPair(const Link& first, const Link& second);

// The peer namespace of a PEER_NAMESPACE test (its /proc/PID/ns/net); empty elsewhere. The
// test's own end of the pair is "tolvar-peer0" with 192.0.2.1, the peer's "tolvar-peer1" with
// 192.0.2.2.
std::string PeerNamespace();
// A program's command line to run it in the peer namespace (nsenter's path first).
std::vector<std::string> InPeerNamespace(const std::string& program, const std::vector<std::string>& arguments);
extern const char* const NsenterProgram;
// The full path of `ip`, for command lines run elsewhere.
extern const char* const IpProgram;

// A peer socket of the test's own, over plain BSD sockets: it writes chosen bytes and reads
// what comes. Addresses are IPv4 in host order. Closed when it goes.
class RawPeer
{
public:
    enum Type
    {
        Stream,
        Datagram,
    };
    explicit RawPeer(Type type);
    ~RawPeer();
    RawPeer(RawPeer&& other) noexcept;
    RawPeer& operator=(RawPeer&& other) noexcept;
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool Bind(uint32_t address, uint16_t port);
    bool Listen(int backlog = 5);
    // The next connection to a listening peer (blocking).
    RawPeer Accept();
    bool Connect(uint32_t address, uint16_t port);
    // All bytes on a connected peer, or one datagram to the address.
    bool Send(const std::vector<uint8_t>& bytes);
    bool SendTo(uint32_t address, uint16_t port, const std::vector<uint8_t>& bytes);
    // What one receive gives within the limit: empty when nothing came (or the stream ended).
    std::vector<uint8_t> Receive(size_t capacity = 65536, int limitMs = 5000);
    // The same for a datagram, with its sender's port.
    std::vector<uint8_t> ReceiveFrom(uint16_t& senderPort, size_t capacity = 65536, int limitMs = 5000);
    // The local port (host order).
    uint16_t Port() const;
    // Ends the connection now.
    void Close();
    // Ends a stream connection with a reset, so that the other end's next send fails.
    void Reset();
    int Handle() const { return mHandle; }

private:
    explicit RawPeer(int handle) : mHandle(handle) {}
    int mHandle = -1;
};

// A stream listener on 127.0.0.1 that never accepts, its queue already full, so that a further
// connect attempt hangs: the kernel drops its SYN until the attempt gives up.
class NeverAcceptingListener
{
public:
    NeverAcceptingListener();
    ~NeverAcceptingListener();
    NeverAcceptingListener(const NeverAcceptingListener&) = delete;
    NeverAcceptingListener& operator=(const NeverAcceptingListener&) = delete;

    // False when the queue could not be filled.
    bool Ready() const { return mReady; }
    uint16_t Port() const { return mListener.Port(); }

private:
    RawPeer mListener{RawPeer::Stream};
    std::vector<RawPeer> mQueued;
    bool mReady = false;
};
}
