// Device interfaces: a path per factory and category while its device runs, a socket under
// run/ks/ behind each, and the reports to the observer. Programs' connections to the sockets
// are accepted here and served by KsUserConnection.
#include "Platform/Ks/KsInternal.h"
#include "Platform/Ks/KsUserConnection.h"
#include "Platform/Access/LocalSocket.h"
#include "Platform/DeviceHost/DeviceHostProtocol.h"
#include "Platform/DeviceIo/DeviceInterfaceProtocol.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
struct Interface
{
    int Listener;
    KsDeviceState* Device; // counted
    ULONG64 FactorySerial;
};

// Never destroyed: the acceptor thread may outlive main in a process that never closes it.
struct Interfaces
{
    std::mutex Lock;
    std::map<std::string, Interface> ByPath;
    std::vector<int> RetiredListeners; // closed by the acceptor, which may be polling them
    std::function<void(const KsInterfaceReport&)> Observer;
    int AcceptorWake = -1;
    std::thread* Acceptor = nullptr;
    bool AcceptorStopping = false;
};

Interfaces& State()
{
    static auto* state = new Interfaces;
    return *state;
}

void WakeAcceptor()
{
    uint64_t one = 1;
    if (State().AcceptorWake >= 0)
        while (write(State().AcceptorWake, &one, sizeof one) < 0 && errno == EINTR)
        {
        }
}

// False when the host has no descriptor or memory for the connection: it waits in the
// socket's queue until the host has.
bool Accept(int listener, const std::string& path)
{
    int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return errno != EMFILE && errno != ENFILE && errno != ENOBUFS && errno != ENOMEM;
    Platform::DeviceIo::SizeBuffers(client);
    Platform::PeerIdentity peer;
    const Platform::Membership membership = Platform::GetPeerIdentity(client, &peer)
                                                ? Platform::AccessGroupMembership(peer)
                                                : Platform::Membership::Outsider;
    if (membership != Platform::Membership::Member)
    {
        // A member whose membership cannot be told now (no descriptor or memory to read the group
        // file with) is told to try again, never that it is no member.
        const NTSTATUS status =
            membership == Platform::Membership::Unknown ? STATUS_INSUFFICIENT_RESOURCES : STATUS_ACCESS_DENIED;
        Platform::DeviceIo::OpenedMessage refusal{{Platform::DeviceIo::kOpened, 0}, status, 0};
        Platform::DeviceIo::SendMessage(client, &refusal, sizeof refusal, -1, Platform::DeviceIo::SendWait::Never);
        close(client);
        DbgPrint("ks: refused a connection from uid %u to %s\n", static_cast<unsigned>(peer.Uid), path.c_str());
        return true;
    }
    if (!KsStartUserConnection(client, path, peer.Uid))
    {
        Platform::DeviceIo::OpenedMessage refusal{{Platform::DeviceIo::kOpened, 0}, STATUS_INSUFFICIENT_RESOURCES, 0};
        Platform::DeviceIo::SendMessage(client, &refusal, sizeof refusal, -1, Platform::DeviceIo::SendWait::Never);
        close(client);
        // Said at most once a second: a member that keeps connecting fills no log.
        static std::chrono::steady_clock::time_point said;
        auto now = std::chrono::steady_clock::now();
        if (now - said >= std::chrono::seconds(1))
        {
            said = now;
            DbgPrint("ks: refused connections from uid %u to %s: it holds %zu already\n",
                     static_cast<unsigned>(peer.Uid), path.c_str(), kMostConnectionsPerAccount);
        }
    }
    return true;
}

// The acceptor: one thread for every listening socket, woken when the set changes. While the
// host has no descriptor to spare it looks at the sockets again only after a pause: their
// queues hold the programs meanwhile, and the host does not spin on them.
void AcceptLoop()
{
    constexpr int kShortOfDescriptorsPauseMs = 100;
    bool shortOfDescriptors = false;
    for (;;)
    {
        std::vector<pollfd> watched = {{State().AcceptorWake, POLLIN, 0}};
        std::vector<std::string> paths = {""};
        {
            std::lock_guard<std::mutex> guard(State().Lock);
            if (State().AcceptorStopping)
                break;
            for (int retired : State().RetiredListeners)
                close(retired);
            State().RetiredListeners.clear();
            for (const auto& [path, entry] : State().ByPath)
            {
                watched.push_back({entry.Listener, POLLIN, 0});
                paths.push_back(path);
            }
        }
        if (shortOfDescriptors && poll(watched.data(), 1, kShortOfDescriptorsPauseMs) != 0)
            continue;
        shortOfDescriptors = false;
        if (poll(watched.data(), watched.size(), -1) < 0)
            continue;
        if (watched[0].revents)
        {
            uint64_t count;
            while (read(State().AcceptorWake, &count, sizeof count) < 0 && errno == EINTR)
            {
            }
        }
        for (size_t i = 1; i < watched.size() && !shortOfDescriptors; ++i)
            if (watched[i].revents & POLLIN)
                shortOfDescriptors = !Accept(watched[i].fd, paths[i]);
    }
}

void Report(bool arrived, const GUID& category, const std::string& path)
{
    std::function<void(const KsInterfaceReport&)> current;
    {
        std::lock_guard<std::mutex> guard(State().Lock);
        current = State().Observer;
    }
    if (current)
        current({arrived, category, path});
}

bool Register(KsFactoryState* factory, const GUID& category, const std::string& path)
{
    std::string error;
    int fd = Platform::ListenLocalSocket(Platform::DeviceIo::InterfaceFolder(), KsInterfaceSocketName(path), &error);
    if (fd < 0)
    {
        DbgPrint("ks: device interface %s cannot be reached: %s\n", path.c_str(), error.c_str());
        return false;
    }
    KsReferenceDeviceState(factory->Device);
    {
        std::lock_guard<std::mutex> guard(State().Lock);
        State().ByPath[path] = {fd, factory->Device, factory->Serial};
        if (State().AcceptorWake < 0)
            State().AcceptorWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (!State().Acceptor && !State().AcceptorStopping)
            State().Acceptor = new std::thread(AcceptLoop);
    }
    WakeAcceptor();
    Report(/*arrived*/ true, category, path);
    return true;
}

void Withdraw(const GUID& category, const std::string& path)
{
    KsDeviceState* device = nullptr;
    {
        std::lock_guard<std::mutex> guard(State().Lock);
        auto found = State().ByPath.find(path);
        if (found != State().ByPath.end())
        {
            State().RetiredListeners.push_back(found->second.Listener);
            device = found->second.Device;
            State().ByPath.erase(found);
        }
    }
    WakeAcceptor();
    Platform::RemoveLocalSocket(Platform::DeviceIo::InterfaceFolder(), KsInterfaceSocketName(path));
    if (device)
        KsReleaseDeviceState(device); // the device holds its own reference until it is deleted
    Report(/*arrived*/ false, category, path);
}
}

void KsUpdateDeviceInterfaces(KsFactoryState* factory)
{
    const KSFILTER_DESCRIPTOR* descriptor = factory->Public.FilterDescriptor;
    bool wanted = factory->ClassesOn && factory->Device->Public.Started && !factory->Device->SurpriseRemoved;
    if (wanted && factory->Registered.empty())
    {
        for (ULONG i = 0; i < descriptor->CategoriesCount; ++i)
        {
            std::string path = KsInterfacePath(factory, descriptor->Categories[i]);
            if (Register(factory, descriptor->Categories[i], path))
                factory->Registered.push_back(path);
        }
    }
    else if (!wanted && !factory->Registered.empty())
    {
        for (ULONG i = 0; i < descriptor->CategoriesCount; ++i)
        {
            std::string path = KsInterfacePath(factory, descriptor->Categories[i]);
            for (const std::string& registered : factory->Registered)
                if (registered == path)
                    Withdraw(descriptor->Categories[i], path);
        }
        factory->Registered.clear();
    }
}

std::string KsInterfacePath(const KsFactoryState* factory, const GUID& category)
{
    std::string path = "\\\\?\\" + factory->Device->InstancePath + "#" + KsGuidText(category);
    if (!factory->Reference.empty())
        path += "\\" + factory->Reference;
    return path;
}

NTSTATUS KsOpenInterface(const std::string& path, KsUserFile** file)
{
    *file = nullptr;
    Interface entry{};
    {
        std::lock_guard<std::mutex> guard(State().Lock);
        auto found = State().ByPath.find(path);
        if (found == State().ByPath.end())
            return STATUS_OBJECT_NAME_NOT_FOUND;
        entry = found->second;
        KsReferenceDeviceState(entry.Device);
    }
    // The device stays (counted) but its factory may have gone since: it is looked for again
    // under the device mutex, by serial number, and must still offer the interface.
    auto* opened = new KsUserFile;
    opened->Device = entry.Device;
    opened->Object.DeviceObject = &entry.Device->Functional;
    PKSDEVICE device = &entry.Device->Public;
    NTSTATUS status = STATUS_OBJECT_NAME_NOT_FOUND;
    KsAcquireDevice(device);
    for (KsFactoryState* factory : entry.Device->Factories)
        if (factory->Serial == entry.FactorySerial &&
            std::find(factory->Registered.begin(), factory->Registered.end(), path) != factory->Registered.end())
        {
            PKSFILTER filter;
            status = KsCreateFilter(factory, opened, &filter);
            break;
        }
    KsReleaseDevice(device);
    if (!NT_SUCCESS(status))
    {
        KsReleaseDeviceState(opened->Device);
        delete opened;
        return status;
    }
    *file = opened;
    return status;
}

void KsHostCloseUserHandles()
{
    {
        std::lock_guard<std::mutex> guard(State().Lock);
        State().AcceptorStopping = true;
    }
    WakeAcceptor();
    if (State().Acceptor && State().Acceptor->joinable())
        State().Acceptor->join();
    KsStopUserConnections();
    std::lock_guard<std::mutex> guard(State().Lock);
    for (int retired : State().RetiredListeners)
        close(retired);
    State().RetiredListeners.clear();
}

void KsSetInterfaceObserver(std::function<void(const KsInterfaceReport&)> newObserver)
{
    std::lock_guard<std::mutex> guard(State().Lock);
    State().Observer = std::move(newObserver);
}

std::string KsInterfaceSocketName(const std::string& path)
{
    return Platform::DeviceIo::InterfaceSocketName(path);
}

std::string KsGuidText(const GUID& guid)
{
    return Platform::DeviceHost::GuidText(guid);
}
