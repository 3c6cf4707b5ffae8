#pragma once
// tolvar-devhost as a child process of a test, and its control socket (run/devhost), for tests
// that reach a driver across processes. Run it with "--stepped" so that the test moves the
// host's clock itself (Step) in step with what it checks.
#include <string>
#include <vector>

namespace TestSupport
{
class DeviceHostProcess
{
public:
    // Starts `program` (tolvar-devhost) with `arguments`, its output on a pipe; its error
    // output (the driver's log) goes to the file `errorFile` when one is named.
    DeviceHostProcess(const std::string& program, std::vector<std::string> arguments,
                      const std::string& errorFile = "");
    // Terminates the host when it still runs, and fails the test unless it then ended cleanly
    // with no pool left: a test that lets the host go at its end checks what one that calls
    // Terminate checks.
    ~DeviceHostProcess();
    DeviceHostProcess(const DeviceHostProcess&) = delete;
    DeviceHostProcess& operator=(const DeviceHostProcess&) = delete;

    // The host's first line of output: "ready" once it listens.
    std::string FirstLine();
    // The host's process id while it runs, else -1.
    int Pid() const { return mPid; }
    // Sends SIGTERM and answers the exit status: -1 unless it exited normally within 30 s (it is
    // killed then), 3 when the driver left pool memory behind.
    int Terminate();

    // A request on the host's control socket, over a connection of this object's own; the
    // host's answer ("ok ..." or "error ...").
    std::string Ask(const std::string& request);
    // One field ("rate", "clock", ...) of the status of the pedal plugged at `instance`; the
    // whole answer when it has no such field.
    std::string PedalField(const std::string& instance, const std::string& field);
    // Plugs a simulated pedal ("VID PID SERIAL [OPTION...]"); answers its instance path, or ""
    // when the host refused.
    std::string Plug(const std::string& device);
    // Stepped clock: advances it by `units` of 100 ns; the host's threads are idle again when
    // this returns. Answers the clock after the step, -1 on failure.
    long long Step(long long units);

private:
    int mPid = -1;
    int mOutput = -1;
    int mControl = -1;
};

// The control filter's interface path of a plugged device: its instance path under the
// topology category, with the control filter's reference GUID.
std::u16string ControlInterfacePath(const std::string& instancePath);

// A connection of its own to the host's control socket (-1 when none listens), and one
// request or answer on it; an answer is awaited for at most 30 s, a bound for a loaded
// machine, and reads "(nothing)" after it or "(closed)" when the host hung up.
int ConnectDeviceHost();
std::string ReceiveFromDeviceHost(int socket);
std::string AskDeviceHost(int socket, const std::string& request);
}
