#pragma once
// The device host's control socket (run/devhost): requests are text messages, one per
// message, each answered with "ok ..." or "error ...":
//   plug VID PID SERIAL [INTERFACE] [OPTION...]
//                                     plugs a simulated pedal with these USB ids and serial and
//                                     the pedal options of PedalOptions.h; VID and PID in
//                                     hexadecimal; answers the instance path
//   pedal INSTANCE-PATH [OPTION...] [ACTION...]
//                                     applies pedal options to a plugged pedal, then what
//                                     Plug and Play and power do to its device, in order:
//                                     "rebalance" (query stop, stop, start), "suspend" (to D3)
//                                     and "resume" (to D0); answers the pedal's settings and
//                                     counters
//   unplug INSTANCE-PATH              the pedal is pulled
//   subscribe                         device interface reports follow on this connection:
//                                     "arrival {CATEGORY} PATH" and "removal {CATEGORY} PATH"
//   clock                             answers the kernel clock (interrupt time, 100 ns)
//   step UNITS                        stepped clock only: advances it by UNITS of 100 ns
// Only root and members of the access group are served.
#include "Programs/DeviceHost/DeviceTree.h"

#include <mutex>
#include <sstream>
#include <string>
#include <vector>

class ControlServer
{
public:
    explicit ControlServer(DeviceTree& devices) : mDevices(devices) {}
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;
    ~ControlServer();

    bool Listen(std::string* error);
    // One request as if it came on the socket from a client that subscribes to nothing.
    std::string Apply(const std::string& request) { return Handle(-1, request); }
    // Serves requests until SIGTERM or SIGINT arrives (they must be blocked by the caller).
    void Run();

private:
    void Accept();
    void Serve(int client);
    std::string Handle(int client, const std::string& request);
    std::string HandlePlug(std::istringstream& words);
    std::string HandlePedal(std::istringstream& words);
    static bool IsDeviceAction(const std::string& word);
    NTSTATUS ApplyDeviceAction(const std::string& instance, const std::string& action);
    void Report(const KsInterfaceReport& report);
    void Drop(int client);

    DeviceTree& mDevices;
    int mListener = -1;
    std::vector<int> mClients;
    std::mutex mSubscribersLock; // reports may come from the driver's worker threads
    std::vector<int> mSubscribers;
};
