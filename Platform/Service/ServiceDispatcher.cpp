// The control dispatcher: a service runs in the foreground; the thread that starts the
// dispatcher serves its control requests (SIGTERM and SIGINT as stop, the control socket, the
// device host's reports of the service's subscriptions, and changes of the console session)
// one at a time, while the service main function runs on a thread of its own.
#include "Platform/Access/AccessGroup.h"
#include "Platform/Core/EventDescriptor.h"
#include "Platform/Core/WinError.h"
#include "Platform/Service/ConsoleSessions.h"
#include "Platform/Service/Dbt.h"
#include "Platform/Service/DeviceSubscriptions.h"
#include "Platform/Service/EventLog.h"
#include "Platform/Service/ServiceControlProtocol.h"
#include "Platform/Service/ServiceInstance.h"
#include "Platform/Service/ServiceNotify.h"
#include "Platform/Service/WtsApi32.h"
#include "Platform/Text/TextConversion.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Platform;

namespace
{
// Connections served at once. A new one takes the place of the one idle longest, so that a
// request always gets through.
constexpr size_t kMaxClients = 32;
// A connection that sends no request for this long is closed.
constexpr std::chrono::seconds kIdleLimit{10};

// The one dispatcher of the process.
struct Dispatcher
{
    std::mutex Lock;
    // Guarded by Lock.
    bool Running = false;
    std::u16string Name;
    uintptr_t Generation = 0; // the status handle of the current run
    LPHANDLER_FUNCTION_EX Handler = nullptr;
    LPVOID Context = nullptr;
    SERVICE_STATUS Status{};
    EventDescriptor* Wake = nullptr; // set when the status changes
};

Dispatcher& TheDispatcher()
{
    static Dispatcher* dispatcher = new Dispatcher;
    return *dispatcher;
}

// Written by the signal handler: the descriptor of the run's signal event.
volatile sig_atomic_t signalDescriptor = -1;

void OnStopSignal(int)
{
    int saved = errno;
    uint64_t one = 1;
    if (signalDescriptor >= 0 && write(signalDescriptor, &one, sizeof(one)) < 0)
    {
    }
    errno = saved;
}

// SIGTERM and SIGINT become stop requests while the dispatcher runs.
class StopSignals
{
public:
    explicit StopSignals(const EventDescriptor& event)
    {
        signalDescriptor = event.Descriptor();
        struct sigaction action
        {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, &mTerm);
        sigaction(SIGINT, &action, &mInterrupt);
    }
    ~StopSignals()
    {
        sigaction(SIGTERM, &mTerm, nullptr);
        sigaction(SIGINT, &mInterrupt, nullptr);
        signalDescriptor = -1;
    }

private:
    struct sigaction mTerm
    {};
    struct sigaction mInterrupt
    {};
};

bool TakesRequests(DWORD state)
{
    return state == SERVICE_RUNNING || state == SERVICE_PAUSED;
}

// Device events and session changes are not requests that can wait or be refused: they reach
// the handler as soon as it is registered, also while the service starts, until it stops.
bool TakesEvents(DWORD state)
{
    return state != SERVICE_STOPPED && state != SERVICE_STOP_PENDING;
}

SERVICE_STATUS CurrentStatus()
{
    std::lock_guard<std::mutex> guard(TheDispatcher().Lock);
    return TheDispatcher().Status;
}

// Calls the handler on the dispatcher's thread, as long as one is registered.
DWORD Deliver(DWORD control, DWORD eventType, const uint8_t* data)
{
    LPHANDLER_FUNCTION_EX handler;
    LPVOID context;
    {
        std::lock_guard<std::mutex> guard(TheDispatcher().Lock);
        handler = TheDispatcher().Handler;
        context = TheDispatcher().Context;
    }
    if (!handler)
        return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    return handler(control, eventType, const_cast<uint8_t*>(data), context);
}

ServiceControlAnswer Handle(const ServiceControlRequest& request, const uint8_t* data)
{
    SERVICE_STATUS status = CurrentStatus();
    ServiceControlAnswer answer{ERROR_SUCCESS, status};
    if (!ControlAccepted(status.dwControlsAccepted, request.Control))
        answer.Error = ERROR_INVALID_SERVICE_CONTROL;
    else if (!TakesRequests(status.dwCurrentState))
        answer.Error =
            request.Control == SERVICE_CONTROL_INTERROGATE ? ERROR_SUCCESS : ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    else
        answer.Error = Deliver(request.Control, request.EventType, data);
    answer.Status = CurrentStatus();
    return answer;
}

void Answer(int client, const ServiceControlAnswer& answer)
{
    if (send(client, &answer, sizeof(answer), MSG_NOSIGNAL | MSG_DONTWAIT) < 0)
    {
    }
}

// A connection of root to the control socket.
struct Client
{
    int Fd;
    std::chrono::steady_clock::time_point LastActive;
};

// Serves one message of a client; false when the connection is done.
bool Serve(Client& client)
{
    client.LastActive = std::chrono::steady_clock::now();
    // Zeroed: a device event's record is read by its own size, which a request may overstate.
    uint8_t message[sizeof(ServiceControlRequest) + kMaxServiceControlData + 1] = {};
    ssize_t size = recv(client.Fd, message, sizeof(message), MSG_DONTWAIT);
    if (size < 0)
        return errno == EAGAIN || errno == EINTR;
    if (size == 0)
        return false;
    ServiceControlRequest request;
    const uint8_t* data = nullptr;
    if (!ReadServiceControlRequest(message, static_cast<size_t>(size), &request, &data))
    {
        Answer(client.Fd, {ERROR_INVALID_PARAMETER, CurrentStatus()});
        return false;
    }
    Answer(client.Fd, Handle(request, data));
    return true;
}

// Answers a refused peer and lets it go at once. Its connection is shut first so that nothing
// more can arrive, and what it sent is dropped before the close: a close with a request still
// unread resets the peer's side, which would lose the answer waiting there.
void Refuse(int fd)
{
    Answer(fd, {ERROR_ACCESS_DENIED, SERVICE_STATUS{}});
    shutdown(fd, SHUT_RDWR);
    char unread[256];
    while (recv(fd, unread, sizeof unread, MSG_DONTWAIT) > 0)
    {
    }
    close(fd);
}

// Takes the connections that wait. A peer other than root is answered ERROR_ACCESS_DENIED and
// closed at once: the requester reads the answer that waits for it.
void Accept(int listener, std::vector<Client>& clients)
{
    for (;;)
    {
        int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        PeerIdentity peer;
        if (!GetPeerIdentity(fd, &peer) || peer.Uid != 0)
        {
            Refuse(fd);
            continue;
        }
        if (clients.size() >= kMaxClients)
        {
            auto idlest = std::min_element(clients.begin(), clients.end(), [](const Client& a, const Client& b) {
                return a.LastActive < b.LastActive;
            });
            close(idlest->Fd);
            clients.erase(idlest);
        }
        clients.push_back({fd, std::chrono::steady_clock::now()});
    }
}

// Closes the connections idle past the limit; the time until the next one is due (-1: none).
int CloseIdle(std::vector<Client>& clients)
{
    auto now = std::chrono::steady_clock::now();
    int untilNext = -1;
    for (size_t i = clients.size(); i-- > 0;)
    {
        auto due = clients[i].LastActive + kIdleLimit;
        if (due <= now)
        {
            close(clients[i].Fd);
            clients.erase(clients.begin() + static_cast<long>(i));
            continue;
        }
        auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
        if (untilNext < 0 || left < untilNext)
            untilNext = static_cast<int>(left);
    }
    return untilNext;
}

void Consume(int descriptor)
{
    uint64_t count;
    if (read(descriptor, &count, sizeof(count)) < 0)
    {
    }
}

// The reports of one subscription, as device events.
void DeliverReports(uintptr_t subscription)
{
    for (const std::string& report : TheDeviceSubscriptions().Take(subscription))
    {
        DWORD eventType;
        std::vector<uint8_t> broadcast;
        if (ReadDeviceReport(report, &eventType, &broadcast) && TakesEvents(CurrentStatus().dwCurrentState))
            Deliver(SERVICE_CONTROL_DEVICEEVENT, eventType, broadcast.data());
    }
}

// Tells the handler that the active console session changed from `last` to `now`: the end of
// the last one, then the new one.
void DeliverSessionChange(DWORD last, DWORD now)
{
    SERVICE_STATUS status = CurrentStatus();
    if (!TakesEvents(status.dwCurrentState) ||
        !ControlAccepted(status.dwControlsAccepted, SERVICE_CONTROL_SESSIONCHANGE))
        return;
    if (last != kNoConsoleSession)
    {
        WTSSESSION_NOTIFICATION ended{sizeof(WTSSESSION_NOTIFICATION), last};
        Deliver(SERVICE_CONTROL_SESSIONCHANGE, WTS_SESSION_LOGOFF, reinterpret_cast<const uint8_t*>(&ended));
    }
    if (now != kNoConsoleSession)
    {
        WTSSESSION_NOTIFICATION began{sizeof(WTSSESSION_NOTIFICATION), now};
        Deliver(SERVICE_CONTROL_SESSIONCHANGE, WTS_SESSION_LOGON, reinterpret_cast<const uint8_t*>(&began));
    }
}

// Says why the service cannot start, on its error output and in the event log under its name:
// an exit code alone does not tell an administrator what stands in the way.
void ReportRefusal(const std::u16string& name, const std::string& reason)
{
    std::string text = "cannot start: " + reason;
    std::string line = Utf16ToUtf8(name.c_str(), name.size()) + ": " + text + "\n";
    if (write(STDERR_FILENO, line.data(), line.size()) < 0)
    {
    }
    HANDLE log = RegisterEventSourceW(nullptr, name.c_str());
    if (!log)
        return;
    std::u16string wide = Utf8ToUtf16(text.c_str(), text.size());
    LPCWSTR strings[] = {wide.c_str()};
    ReportEventW(log, EVENTLOG_ERROR_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(log);
}

// The dispatcher's loop, until the service thread has ended.
void Dispatch(int listener, EventDescriptor& signals, EventDescriptor& wake, EventDescriptor& ended)
{
    std::vector<Client> clients;
    bool stopRequested = false;
    SessionWatch sessions;
    DWORD session = WTSGetActiveConsoleSessionId();
    for (;;)
    {
        std::vector<std::pair<uintptr_t, int>> subscriptions = TheDeviceSubscriptions().Watched();
        std::vector<pollfd> entries = {{signals.Descriptor(), POLLIN, 0},
                                       {wake.Descriptor(), POLLIN, 0},
                                       {ended.Descriptor(), POLLIN, 0},
                                       {listener, POLLIN, 0},
                                       {sessions.Descriptor(), POLLIN, 0}};
        constexpr size_t kFirstSubscription = 5;
        for (const auto& [handle, socket] : subscriptions)
            entries.push_back({socket, POLLIN, 0});
        int untilIdle = CloseIdle(clients);
        size_t firstClient = entries.size();
        for (const Client& client : clients)
            entries.push_back({client.Fd, POLLIN, 0});
        if (poll(entries.data(), entries.size(), untilIdle) < 0 && errno != EINTR)
            break;
        if (ended.IsSet())
            break;
        if (signals.IsSet())
        {
            Consume(signals.Descriptor());
            stopRequested = true;
        }
        wake.TryConsume();
        if (entries[4].revents)
        {
            sessions.Consume();
            DWORD now = WTSGetActiveConsoleSessionId();
            if (now != session)
                DeliverSessionChange(session, now);
            session = now;
        }
        for (size_t i = 0; i < subscriptions.size(); ++i)
            if (entries[kFirstSubscription + i].revents)
                DeliverReports(subscriptions[i].first);
        for (size_t i = clients.size(); i-- > 0;)
            if (entries[firstClient + i].revents && !Serve(clients[i]))
            {
                close(clients[i].Fd);
                clients.erase(clients.begin() + static_cast<long>(i));
            }
        if (entries[3].revents)
            Accept(listener, clients);
        // A stop by signal waits while the service starts, and is spent once it stops.
        DWORD state = CurrentStatus().dwCurrentState;
        if (stopRequested && TakesRequests(state))
        {
            stopRequested = false;
            Deliver(SERVICE_CONTROL_STOP, 0, nullptr);
        }
        else if (state == SERVICE_STOP_PENDING)
            stopRequested = false;
    }
    for (const Client& client : clients)
        close(client.Fd);
    TheDeviceSubscriptions().Clear();
}
}

namespace Platform
{
DeviceSubscriptions& TheDeviceSubscriptions()
{
    static DeviceSubscriptions* subscriptions = new DeviceSubscriptions;
    return *subscriptions;
}

bool IsCurrentStatusHandle(HANDLE recipient)
{
    Dispatcher& dispatcher = TheDispatcher();
    std::lock_guard<std::mutex> guard(dispatcher.Lock);
    return dispatcher.Running && dispatcher.Wake && dispatcher.Handler &&
           reinterpret_cast<uintptr_t>(recipient) == dispatcher.Generation;
}

void WakeDispatcher()
{
    Dispatcher& dispatcher = TheDispatcher();
    std::lock_guard<std::mutex> guard(dispatcher.Lock);
    if (dispatcher.Wake)
        dispatcher.Wake->Set();
}
}

BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* table)
{
    if (!table || !table[0].lpServiceName || !*table[0].lpServiceName || !table[0].lpServiceProc)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string name = table[0].lpServiceName;
    if (name.find_first_of(u"/\\") != std::u16string::npos || name.size() > 256)
    {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    Dispatcher& dispatcher = TheDispatcher();
    {
        std::lock_guard<std::mutex> guard(dispatcher.Lock);
        if (dispatcher.Running)
        {
            SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
            return FALSE;
        }
        dispatcher.Running = true;
    }
    auto finish = [&](DWORD error) {
        std::lock_guard<std::mutex> guard(dispatcher.Lock);
        dispatcher.Running = false;
        dispatcher.Handler = nullptr;
        dispatcher.Wake = nullptr;
        SetLastError(error);
        return error == ERROR_SUCCESS ? TRUE : FALSE;
    };

    // One instance per name on the machine, with its control socket: both are let go before the
    // dispatcher is free for another run.
    auto instance = std::make_unique<ServiceInstance>();
    std::string reason;
    if (DWORD refused = instance->Take(Utf16ToUtf8(name.c_str(), name.size()), &reason); refused != ERROR_SUCCESS)
    {
        ReportRefusal(name, reason);
        instance.reset();
        return finish(refused);
    }

    EventDescriptor signals, wake, ended;
    {
        std::lock_guard<std::mutex> guard(dispatcher.Lock);
        dispatcher.Name = name;
        ++dispatcher.Generation;
        dispatcher.Handler = nullptr;
        dispatcher.Context = nullptr;
        dispatcher.Status = {SERVICE_WIN32_OWN_PROCESS, SERVICE_STOPPED, 0, 0, 0, 0, 0};
        dispatcher.Wake = &wake;
    }
    {
        StopSignals stopSignals(signals);
        LPSERVICE_MAIN_FUNCTIONW serviceMain = table[0].lpServiceProc;
        std::u16string argument = name;
        std::thread service([&] {
            LPWSTR arguments[] = {argument.data(), nullptr};
            serviceMain(1, arguments);
            ended.Set();
        });
        Dispatch(instance->Listener(), signals, wake, ended);
        service.join();
    }
    instance.reset();
    return finish(ERROR_SUCCESS);
}

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerExW(LPCWSTR serviceName, LPHANDLER_FUNCTION_EX handler, LPVOID context)
{
    Dispatcher& dispatcher = TheDispatcher();
    std::lock_guard<std::mutex> guard(dispatcher.Lock);
    if (!dispatcher.Running || !dispatcher.Wake || !serviceName || dispatcher.Name != serviceName)
    {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    if (!handler)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    dispatcher.Handler = handler;
    dispatcher.Context = context;
    return reinterpret_cast<SERVICE_STATUS_HANDLE>(dispatcher.Generation);
}

BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, LPSERVICE_STATUS status)
{
    Dispatcher& dispatcher = TheDispatcher();
    DWORD previous;
    DWORD state;
    {
        std::lock_guard<std::mutex> guard(dispatcher.Lock);
        if (!dispatcher.Running || !dispatcher.Wake || reinterpret_cast<uintptr_t>(handle) != dispatcher.Generation)
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (!status || status->dwCurrentState < SERVICE_STOPPED || status->dwCurrentState > SERVICE_PAUSED)
        {
            SetLastError(ERROR_INVALID_DATA);
            return FALSE;
        }
        previous = dispatcher.Status.dwCurrentState;
        dispatcher.Status = *status;
        state = status->dwCurrentState;
        dispatcher.Wake->Set();
    }
    if (state != previous && state == SERVICE_RUNNING)
        NotifyServiceManager("READY=1");
    if (state != previous && state == SERVICE_STOP_PENDING)
        NotifyServiceManager("STOPPING=1");
    return TRUE;
}
