#pragma once
// The device host's control socket (run/devhost): requests are text messages, one per
// message, each answered with "ok ..." or "error ...":
//   plug VID PID SERIAL [INTERFACE] [driver=SERVICE] [OPTION...]
//                                     plugs a simulated pedal with these USB ids and serial and
//                                     the pedal options of PedalOptions.h; VID and PID in
//                                     hexadecimal; INTERFACE makes the pedal that function of a
//                                     composite device (its parent on "usbccgp"); SERVICE is
//                                     the pedal's first driver: VarnethTolvarX (the default),
//                                     usbaudio or none, unless an installed manifest serves it;
//                                     answers the pedal's instance path; the host's own
//                                     account only (root's)
//   pedal INSTANCE-PATH [OPTION...] [ACTION...]
//                                     applies pedal options to a plugged pedal, then what
//                                     Plug and Play and power do to its device, in order:
//                                     "rebalance" (query stop, stop, start), "suspend" (to D3)
//                                     and "resume" (to D0); answers the pedal's settings and
//                                     counters; the host's own account only
//   unplug INSTANCE-PATH              the pedal is pulled; the host's own account only
//   subscribe [{CLASS}...]            device interface reports of these classes follow on this
//                                     connection: "arrival {CLASS} PATH" and "removal {CLASS}
//                                     PATH"; without a class, those of every class but the USB
//                                     device interfaces the bus registers
//   interfaces {CLASS}                the present interfaces of the class with their devices
//                                     (DeviceHostProtocol.h)
//   device INSTANCE-ID                a present device's hardware ids and driver service
//   rebind device INSTANCE-ID MANIFEST-PATH
//   rebind hardware-id HARDWARE-ID MANIFEST-PATH
//                                     root only: binds the driver manifest's driver to the
//                                     device, or to every present device with that hardware
//                                     id, the old driver's interfaces going first, and once it
//                                     runs a device installs the manifest (remembered under
//                                     devices/); answers how many were bound
//   reenumerate                       root only: reports every present interface again
//   clock                             answers the kernel clock (interrupt time, 100 ns)
//   step UNITS                        stepped clock only: advances it by UNITS of 100 ns
//   pool                              answers the number of the driver's pool allocations
//                                     outstanding, so that a check can see that what a
//                                     program's handles took was given back
// Requests that put a hand on the hardware (plug, pedal, unplug, rebind) or read the device
// tree (device), and steps of the stepped clock, run one after another on the host's hardware
// thread; the client that sent one gets its answer when it has run, and its next request is
// read after that, while every other client is answered meanwhile.
// Only root and members of the access group are served, and of each member's connections at
// most kMostClientsPerAccount at once (the host's own account's and root's are not counted): one
// account connecting again and again holds up only itself.
#include "Platform/Core/FileDescriptor.h"
#include "Programs/DeviceHost/DeviceTree.h"
#include "Programs/DeviceHost/HardwareThread.h"

#include <cstddef>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

class ControlServer
{
public:
    static constexpr size_t kMostClientsPerAccount = 64;

    explicit ControlServer(DeviceTree& devices) : mDevices(devices) {}
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;
    ~ControlServer();

    bool Listen(std::string* error);
    // One request as if it came on the socket from root, subscribing to nothing.
    std::string Apply(const std::string& request) { return Handle(-1, 0, request); }
    // Serves requests until SIGTERM or SIGINT arrives (they must be blocked by the caller).
    void Run();

private:
    void Accept();
    void Serve(int client);
    // Sends an answer; a client that does not take it is dropped.
    void Reply(int client, const std::string& answer);
    std::string Handle(int client, uid_t uid, const std::string& request);
    // Why the account may not ask for this; empty when it may.
    static std::string Refusal(uid_t uid, const std::string& verb);
    static bool IsHardwareRequest(const std::string& verb);
    std::string HandleHardware(const std::string& request);
    std::string HandleStep(std::istringstream& words);
    std::string HandlePlug(std::istringstream& words);
    std::string HandlePedal(std::istringstream& words);
    std::string HandleSubscribe(int client, std::istringstream& words);
    std::string HandleInterfaces(std::istringstream& words);
    std::string HandleDevice(std::istringstream& words);
    std::string HandleRebind(std::istringstream& words);
    std::string HandleReenumerate();
    static bool IsDeviceAction(const std::string& word);
    NTSTATUS ApplyDeviceAction(const std::string& instance, const std::string& action);
    void Report(const KsInterfaceReport& report);
    void Drop(int client);
    // The client's account, for messages.
    unsigned ClientUid(int client) const;
    size_t ConnectionsOf(uid_t uid) const;

    DeviceTree& mDevices;
    int mListener = -1;
    Platform::FileDescriptor mSpare; // given up to take a connection when no descriptor is left
    std::map<int, uid_t> mClients;   // and who they are
    std::mutex mSubscribersLock;     // reports may come from the driver's worker threads
    // Each subscriber's classes; none: every class but the USB device interfaces.
    std::map<int, std::vector<GUID>> mSubscribers;
    // While Run serves: the hardware thread, and the clients whose request runs there.
    std::unique_ptr<HardwareThread> mHardware;
    std::set<int> mWaiting;
};
