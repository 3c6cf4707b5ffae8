#include "Programs/DeviceHost/ControlServer.h"

#include "Programs/DeviceHost/ClockWinder.h"
#include "Platform/Access/AccessGroup.h"
#include "Platform/Access/LocalSocket.h"
#include "Platform/Base/UsbIoDef.h"
#include "Simulator/PedalOptions.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Kernel/Pool.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
constexpr const char* kSocketName = "devhost";
constexpr size_t kMaxRequest = Platform::DeviceHost::kMaxRequestBytes;

std::string StatusText(NTSTATUS status)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
    return text;
}

bool ParseHex16(const std::string& text, USHORT* value)
{
    if (text.empty() || text.size() > 4)
        return false;
    unsigned long parsed = 0;
    for (char c : text)
    {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0)
            return false;
        parsed = parsed * 16 + static_cast<unsigned long>(digit);
    }
    *value = static_cast<USHORT>(parsed);
    return true;
}

bool SafeSerial(const std::string& serial)
{
    // Serials become part of interface paths: no separators, no controls.
    return !serial.empty() && serial.size() <= 64 && std::all_of(serial.begin(), serial.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-' ||
               c == '.';
    });
}
}

ControlServer::~ControlServer()
{
    mDevices.Interfaces().SetObserver(nullptr);
    for (const auto& [client, uid] : mClients)
        close(client);
    if (mListener >= 0)
    {
        close(mListener);
        Platform::RemoveLocalSocket(Platform::RunFolder(), kSocketName);
    }
}

bool ControlServer::Listen(std::string* error)
{
    mSpare = Platform::FileDescriptor(open("/dev/null", O_RDONLY | O_CLOEXEC));
    mListener = Platform::ListenLocalSocket(Platform::RunFolder(), kSocketName, error);
    if (mListener < 0)
        return false;
    mDevices.Interfaces().SetObserver([this](const KsInterfaceReport& report) { Report(report); });
    return true;
}

void ControlServer::Run()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    int signals = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    mHardware = std::make_unique<HardwareThread>();
    for (;;)
    {
        std::vector<pollfd> watched = {
            {signals, POLLIN, 0}, {mListener, POLLIN, 0}, {mHardware->ReadyDescriptor(), POLLIN, 0}};
        // A client waiting for the hardware is read again once it has its answer: its answers
        // come in the order of its requests.
        for (const auto& [client, uid] : mClients)
            if (!mWaiting.count(client))
                watched.push_back({client, POLLIN, 0});
        if (poll(watched.data(), watched.size(), -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        if (watched[0].revents)
            break;
        if (watched[1].revents)
            Accept();
        if (watched[2].revents)
            for (const HardwareThread::Answer& answer : mHardware->TakeAnswers())
            {
                mWaiting.erase(answer.Client);
                Reply(answer.Client, answer.Text);
            }
        for (size_t i = 3; i < watched.size(); ++i)
            if (watched[i].revents)
                Serve(watched[i].fd);
    }
    // The request under way on the hardware thread ends first (a stepped host winds its clock
    // meanwhile); what was queued behind it is dropped with its clients' connections.
    mHardware.reset();
    mWaiting.clear();
    close(signals);
}

void ControlServer::Accept()
{
    int client = accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0 && (errno == EMFILE || errno == ENFILE) && mSpare)
    {
        // No descriptor left: the connection waiting would wake the loop again and again. The
        // spare one makes room to take it and let it go.
        mSpare = Platform::FileDescriptor();
        int taken = accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (taken >= 0)
            close(taken);
        mSpare = Platform::FileDescriptor(open("/dev/null", O_RDONLY | O_CLOEXEC));
        DbgPrint("devhost: refused a connection: no descriptor left\n");
        return;
    }
    if (client < 0)
        return;
    Platform::PeerIdentity peer;
    const char* refusal = nullptr;
    Platform::Membership membership = Platform::GetPeerIdentity(client, &peer) ? Platform::AccessGroupMembership(peer)
                                                                               : Platform::Membership::Outsider;
    if (membership == Platform::Membership::Outsider)
        refusal = "error access denied";
    else if (membership == Platform::Membership::Unknown)
        refusal = "error busy: who the peer is cannot be told now, try again";
    else if (peer.Uid != 0 && peer.Uid != geteuid() && ConnectionsOf(peer.Uid) >= kMostClientsPerAccount)
        refusal = "error insufficient resources: this account holds as many connections as it may";
    if (refusal)
    {
        send(client, refusal, std::strlen(refusal), MSG_DONTWAIT | MSG_NOSIGNAL);
        close(client);
        DbgPrint("devhost: refused a connection from uid %u: %s\n", static_cast<unsigned>(peer.Uid), refusal);
        return;
    }
    mClients[client] = peer.Uid;
}

size_t ControlServer::ConnectionsOf(uid_t uid) const
{
    return static_cast<size_t>(
        std::count_if(mClients.begin(), mClients.end(), [uid](const auto& client) { return client.second == uid; }));
}

void ControlServer::Serve(int client)
{
    char buffer[kMaxRequest + 1];
    ssize_t length = recv(client, buffer, kMaxRequest, MSG_DONTWAIT);
    if (length < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (length <= 0)
    {
        Drop(client);
        return;
    }
    std::string request(buffer, static_cast<size_t>(length));
    const uid_t uid = mClients[client];
    std::string verb;
    std::istringstream(request) >> verb;
    if (IsHardwareRequest(verb) && Refusal(uid, verb).empty())
    {
        mWaiting.insert(client);
        mHardware->Push(client, [this, request] { return HandleHardware(request); });
        return;
    }
    Reply(client, Handle(client, uid, request));
}

void ControlServer::Reply(int client, const std::string& answer)
{
    // One thread serves every client and the stop signal: a client that does not take its
    // answers (its queue full) loses its connection rather than holding up the others.
    if (send(client, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0)
    {
        if (errno == EAGAIN)
            DbgPrint("devhost: dropped a client of uid %u that does not read its answers\n", ClientUid(client));
        Drop(client);
    }
}

std::string ControlServer::Refusal(uid_t uid, const std::string& verb)
{
    // Plugging, unplugging and handling a pedal (its power, its switches) is a hand on the
    // hardware: the host's own account's (root's, or a member's in a machine root of its own). A
    // member's plugs would have root's service start a server of root's for each, without bound,
    // and its unplugs and suspends take the pedal from everyone else.
    if ((verb == "plug" || verb == "unplug" || verb == "pedal") && uid != 0 && uid != geteuid())
        return "error access denied";
    // Installing a driver is an administrator's; nothing a user's program does asks for it.
    if ((verb == "rebind" || verb == "reenumerate") && uid != 0)
        return "error access denied";
    return "";
}

bool ControlServer::IsHardwareRequest(const std::string& verb)
{
    // What a device node is comes between actions too: a program told of a device's arrival
    // while its plug still runs learns the driver the plug binds. And a step of the stepped
    // clock: while a device action runs, the host winds the clock itself, and a client's steps
    // come between actions, never inside one.
    return verb == "plug" || verb == "pedal" || verb == "unplug" || verb == "rebind" || verb == "device" ||
           verb == "step";
}

std::string ControlServer::HandleHardware(const std::string& request)
{
    std::istringstream words(request);
    std::string verb;
    words >> verb;
    if (verb == "plug")
        return HandlePlug(words);
    if (verb == "pedal")
        return HandlePedal(words);
    if (verb == "rebind")
        return HandleRebind(words);
    if (verb == "device")
        return HandleDevice(words);
    if (verb == "step")
        return HandleStep(words);
    std::string instance;
    words >> instance;
    return mDevices.Unplug(instance) ? "ok" : "error no such device: " + instance;
}

std::string ControlServer::Handle(int client, uid_t uid, const std::string& request)
{
    std::istringstream words(request);
    std::string verb;
    words >> verb;
    const std::string refusal = Refusal(uid, verb);
    if (!refusal.empty())
        return refusal;
    if (IsHardwareRequest(verb))
        return HandleHardware(request);
    if (verb == "subscribe")
        return HandleSubscribe(client, words);
    if (verb == "interfaces")
        return HandleInterfaces(words);
    if (verb == "reenumerate")
        return HandleReenumerate();
    if (verb == "clock")
        return "ok " + std::to_string(KeQueryInterruptTime());
    if (verb == "pool")
        return "ok " + std::to_string(KernelPoolOutstandingTotal());
    return "error unknown request: " + verb;
}

std::string ControlServer::HandleStep(std::istringstream& words)
{
    std::string text, extra;
    words >> text;
    if (!KernelClockIsStepped())
        return "error the clock is not stepped";
    // Read whole: a number too large for its type is refused, never taken as the largest.
    long long units = -1;
    auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), units);
    if (text.empty() || failure != std::errc() || end != text.data() + text.size() || units < 0 || words >> extra)
        return "error usage: step UNITS (a count of 100 ns units from 0 to " +
               std::to_string(std::numeric_limits<long long>::max()) + "): " + text;
    const long long room = KernelClockStepRoom();
    if (units > room)
        return "error step " + text + " would take the clock past its end: " + std::to_string(room) + " units are left";
    KernelClockAdvance(units);
    return "ok " + std::to_string(KeQueryInterruptTime());
}

std::string ControlServer::HandlePlug(std::istringstream& words)
{
    static const std::string usage = "error usage: plug VID PID SERIAL [INTERFACE] [driver=SERVICE] [OPTION...]";
    std::string vid, pid, serial, word;
    words >> vid >> pid >> serial;
    KsDeviceIdentity identity;
    if (!ParseHex16(vid, &identity.VendorId) || !ParseHex16(pid, &identity.ProductId) || !SafeSerial(serial))
        return usage + " (VID and PID of four hexadecimal digits at most), not: " + vid + " " + pid + " " + serial;
    identity.Serial = serial;
    std::vector<std::string> options;
    std::string service = kDriverService;
    bool first = true;
    while (words >> word)
    {
        if (word.rfind("driver=", 0) == 0)
        {
            service = word.substr(7);
            if (service == "none")
                service.clear();
            else if (service != kDriverService && service != Platform::DeviceHost::kGenericAudioService)
                return "error the pedal's first driver is " + std::string(kDriverService) + ", usbaudio or none";
        }
        else if (first && word.find('=') == std::string::npos)
        {
            char* end = nullptr;
            long number = std::strtol(word.c_str(), &end, 10);
            if (*end || number < 0 || number > 255)
                return "error the interface number is from 0 to 255, not " + word;
            identity.InterfaceNumber = static_cast<int>(number);
        }
        else
        {
            options.push_back(word);
        }
        first = false;
    }
    // Every option is checked before anything is plugged: on a pedal of its own first.
    PedalIdentity pedal;
    std::vector<std::string> settings;
    std::string error;
    for (const std::string& option : options)
    {
        if (ApplyPedalIdentityOption(option, &pedal, &error))
            continue;
        if (!error.empty())
            return "error " + error;
        settings.push_back(option);
    }
    SimulatedPedal trial(pedal);
    for (const std::string& option : settings)
        if (!ApplyPedalOption(trial, option, &error))
            return "error " + error;
    std::string instance;
    NTSTATUS status = mDevices.Plug(identity, pedal, &instance, service);
    if (!NT_SUCCESS(status))
        return "error " + StatusText(status) + " " + instance;
    for (const std::string& option : settings)
        ApplyPedalOption(*mDevices.Pedal(instance), option, &error);
    return "ok " + instance;
}

std::string ControlServer::HandlePedal(std::istringstream& words)
{
    std::string instance, word, error;
    words >> instance;
    SimulatedPedal* pedal = mDevices.Pedal(instance);
    if (!pedal)
        return "error no such device: " + instance;
    std::vector<std::string> options, actions;
    while (words >> word)
        (IsDeviceAction(word) ? actions : options).push_back(word);
    SimulatedPedal trial(pedal->Identity());
    for (const std::string& checked : options)
        if (!ApplyPedalOption(trial, checked, &error))
            return "error " + error;
    for (const std::string& checked : options)
        ApplyPedalOption(*pedal, checked, &error);
    for (const std::string& action : actions)
    {
        NTSTATUS status = ApplyDeviceAction(instance, action);
        if (!NT_SUCCESS(status))
            return "error " + StatusText(status) + " " + action;
    }
    return "ok " + PedalStatusText(pedal->Status());
}

bool ControlServer::IsDeviceAction(const std::string& word)
{
    return word == "rebalance" || word == "suspend" || word == "resume";
}

NTSTATUS ControlServer::ApplyDeviceAction(const std::string& instance, const std::string& action)
{
    // The driver waits for its streams to stop on the host's clock, which the client that asked,
    // waiting for this answer, does not step.
    ClockWinder winding;
    if (action == "rebalance")
        return mDevices.Rebalance(instance);
    return mDevices.SetPower(instance, action == "resume");
}

void ControlServer::Report(const KsInterfaceReport& report)
{
    std::string message =
        std::string(report.Arrived ? "arrival " : "removal ") + KsGuidText(report.Category) + " " + report.Path;
    std::lock_guard<std::mutex> guard(mSubscribersLock);
    for (const auto& [subscriber, classes] : mSubscribers)
    {
        bool wanted = classes.empty() ? !(report.Category == GUID_DEVINTERFACE_USB_DEVICE)
                                      : std::find(classes.begin(), classes.end(), report.Category) != classes.end();
        if (!wanted)
            continue;
        // A subscriber that stopped reading loses its reports; it never holds up the host.
        if (send(subscriber, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0)
            DbgPrint("devhost: a subscriber missed a report (%s)\n", std::strerror(errno));
    }
}

unsigned ControlServer::ClientUid(int client) const
{
    auto found = mClients.find(client);
    return found == mClients.end() ? 0u : static_cast<unsigned>(found->second);
}

void ControlServer::Drop(int client)
{
    {
        std::lock_guard<std::mutex> guard(mSubscribersLock);
        mSubscribers.erase(client);
    }
    mClients.erase(client);
    mWaiting.erase(client);
    close(client);
}

std::string ControlServer::HandleSubscribe(int client, std::istringstream& words)
{
    std::vector<GUID> classes;
    for (std::string word; words >> word;)
    {
        GUID category;
        if (!Platform::DeviceHost::ParseGuidText(word, &category))
            return "error usage: subscribe [{CLASS}...]";
        classes.push_back(category);
    }
    std::lock_guard<std::mutex> guard(mSubscribersLock);
    mSubscribers[client] = classes;
    return "ok";
}

std::string ControlServer::HandleInterfaces(std::istringstream& words)
{
    std::string word, extra;
    GUID category;
    if (!(words >> word) || !Platform::DeviceHost::ParseGuidText(word, &category) || words >> extra)
        return "error usage: interfaces {CLASS}";
    return Platform::DeviceHost::FormatInterfaces(mDevices.InterfacesOf(category));
}

std::string ControlServer::HandleDevice(std::istringstream& words)
{
    std::string instance, extra;
    Platform::DeviceHost::DeviceProperties device;
    if (!(words >> instance) || words >> extra)
        return "error usage: device INSTANCE-ID";
    if (!mDevices.Device(instance, &device))
        return "error no such device: " + instance;
    return Platform::DeviceHost::FormatDevice(device);
}

std::string ControlServer::HandleRebind(std::istringstream& words)
{
    static const std::string usage = "error usage: rebind device INSTANCE-ID MANIFEST-PATH | rebind hardware-id "
                                     "HARDWARE-ID MANIFEST-PATH";
    std::string form, id, path;
    words >> form >> id >> std::ws;
    std::getline(words, path);
    if ((form != "device" && form != "hardware-id") || id.empty() || path.empty())
        return usage;
    Platform::DeviceHost::DriverManifest manifest;
    std::string name, error;
    if (!ReadManifestFile(path, &manifest, &name, &error))
        return "error " + error;
    if (!DeviceTree::HasDriver(manifest.Service))
        return "error the host has no driver " + manifest.Service;
    std::vector<std::string> targets;
    if (form == "device")
    {
        Platform::DeviceHost::DeviceProperties device;
        if (!mDevices.Device(id, &device))
            return "error no such device: " + id;
        if (Platform::DeviceHost::ManifestMatch(manifest, device.HardwareIds) < 0)
            return "error the manifest serves none of the hardware ids of " + id;
        targets.push_back(device.InstanceId);
    }
    else
    {
        if (Platform::DeviceHost::ManifestMatch(manifest, {id}) < 0)
            return "error the manifest does not serve " + id;
        targets = mDevices.DevicesWithHardwareId(id);
        if (targets.empty())
            return "error no device has the hardware id " + id;
    }
    // The manifest is remembered before any device changes its driver: a manifest that cannot be
    // written (a full or failing disk) leaves every device as it was, rather than running a driver
    // the host forgets at its next start.
    InstalledManifests& installed = mDevices.Manifests();
    const std::optional<Platform::DeviceHost::DriverManifest> previous = installed.Find(name);
    if (!installed.CanInstall(name, &error) || !installed.Install(name, manifest, &error))
        return "error " + error;
    // Our driver waits for its streams to stop on the host's clock, as in a rebalance.
    ClockWinder winding;
    std::string failed;
    size_t bound = 0;
    for (const std::string& target : targets)
    {
        NTSTATUS status = mDevices.Rebind(target, manifest.Service);
        if (!NT_SUCCESS(status))
        {
            failed = "error " + StatusText(status) + " " + target;
            break;
        }
        ++bound;
    }
    // The driver counts as installed once it runs a device: a rebind that bound nothing leaves
    // later plugs as they were.
    if (bound == 0 && !installed.Restore(name, previous, &error))
        failed += "; the manifest stays installed: " + error;
    return failed.empty() ? "ok " + std::to_string(bound) : failed;
}

std::string ControlServer::HandleReenumerate()
{
    for (const InterfaceTable::Entry& entry : mDevices.Interfaces().Present())
        Report({true, entry.Category, entry.Path});
    return "ok";
}
