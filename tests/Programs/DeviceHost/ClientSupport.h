#pragma once
// What the tests of the device host's clients share: a host on its stepped clock with a
// simulated pedal plugged, a member of the access group acting in a child process of its own,
// frames queued on a pin without waiting for them, and the checks that the host still serves
// root and others and holds no more than it may.
#include "Platform/Base/NtStatus.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/Ks/HostFootprint.h"
#include "tests/support/Ks/RawInterfaceConnection.h"

#include <functional>
#include <string>
#include <sys/types.h>

namespace ClientSupport
{
using TestSupport::PedalFilter;
using TestSupport::RawInterfaceConnection;

constexpr long long kMillisecond = 10000; // of the host's clock, in 100 ns

// A child process that became a member of the access group (the nth free account) and runs
// `act` there; what `act` says comes back as a line, and the child holds what it made until
// the object goes (it is killed then). Nothing runs when the test is not root.
class MemberProcess
{
public:
    MemberProcess(const std::function<std::string()>& act, int nth = 0);
    ~MemberProcess();
    MemberProcess(const MemberProcess&) = delete;
    MemberProcess& operator=(const MemberProcess&) = delete;
    // The line `act` said, waited for at most `limitMs`; "(none)" when none came.
    std::string Said(int limitMs = 120000);

private:
    pid_t mPid = -1;
    int mLine = -1;
};

// Whether this test can act as a member: run as root, with the access group present. The
// machine root is opened to members as an installation opens it.
bool CanActAsMember(std::string* why);

// Queues a request the host keeps pending (a frame, a status wait) without waiting for its
// answer: the host's questions about it are answered. STATUS_PENDING once it is held, else the
// host's answer (-1 when nothing came within `limitMs`).
int32_t QueuePending(RawInterfaceConnection& connection, uint32_t code, const void* input, uint32_t inputLength,
                     const void* output, uint32_t outputLength, int limitMs = 30000);
// One frame on a pin, as QueuePending queues it.
int32_t QueueFrame(RawInterfaceConnection& pin, bool write, KSSTREAM_HEADER* header);

// "taken=N status=0xXXXXXXXX": what a push of a resource got before the first refusal.
std::string Taken(size_t taken, int32_t refusal);

// The host with the pedal plugged.
class PedalHost
{
public:
    explicit PedalHost(const std::string& serial, const std::string& options = "loop=on");
    TestSupport::DeviceHostProcess Host;
    std::string Instance;
    std::string Path(PedalFilter filter) const { return TestSupport::PedalFilterPath(Instance, filter); }

    // A fresh program of root's is served: it opens the control filter and reads the rate, and
    // a capture pin delivers frames of the pedal's signal as the device's time goes on.
    // Failures are the test's.
    void ExpectRootServed(const std::string& when);
    // Moves the device's time on a millisecond at a time, up to 5 s, taking what `pin` receives
    // until `done` says it was the last it waited for; then waits up to 30 s of the machine's
    // time, as the host's threads may send what the device did late on a loaded machine. False
    // when `done` never said so.
    bool StepUntil(RawInterfaceConnection& pin,
                   const std::function<bool(const RawInterfaceConnection::Message&)>& done);
    // A member (the second free account) opens the control filter and reads the rate.
    void ExpectMemberServed(const std::string& when);
    TestSupport::HostFootprint Footprint() const { return TestSupport::FootprintOf(Host.Pid()); }
};
}
