// The threads that serve programs' connections, and what each account holds of them: its
// connections and the quota its programs' charges go to.
#include "Platform/Ks/KsConnection.h"

#include "Platform/Core/Realtime.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace
{
struct Account
{
    size_t Connections = 0;
    KernelQuota* Quota = nullptr; // referenced while the account has connections
};

// Every connection's thread. Never destroyed: a connection's thread may outlive main in a
// process that never stops them.
struct Connections
{
    std::mutex Lock;
    std::condition_variable Ended;
    std::vector<std::pair<std::shared_ptr<UserConnection>, std::thread>> Live;
    std::vector<std::thread> Finished; // joined by the next start or the stop
    std::map<uid_t, Account> Accounts; // of the accounts other than root with live connections
    bool Stopping = false;
};

Connections& State()
{
    static auto* state = new Connections;
    return *state;
}

// Under the lock: one more connection of `account`, whose quota lands in *quota (referenced;
// null for root). False when the account holds its most already.
bool TakeConnectionLocked(Connections& state, uid_t account, KernelQuota** quota)
{
    *quota = nullptr;
    if (account == 0)
        return true;
    Account& held = state.Accounts[account];
    if (held.Connections >= kMostConnectionsPerAccount)
        return false;
    if (!held.Quota)
        held.Quota = KernelQuota::Create(kAccountQuota);
    ++held.Connections;
    held.Quota->Reference();
    *quota = held.Quota;
    return true;
}

void GiveConnectionLocked(Connections& state, uid_t account)
{
    auto held = state.Accounts.find(account);
    if (held == state.Accounts.end() || --held->second.Connections != 0)
        return;
    // What its programs still hold keeps the quota until given back.
    held->second.Quota->Release();
    state.Accounts.erase(held);
}

void Serve(std::shared_ptr<UserConnection> connection, uid_t account)
{
    // A program's request runs at the priority of the program's streaming thread, as a request
    // runs on its caller's thread on the system this imitates: an ASIO host hands each half back
    // through one, and a request that waits behind ordinary threads holds the half up.
    NameRealtimeThread(0, "request");
    if (RealtimeKernelThreadsWanted())
        RaiseThreadToRealtime(0, kStreamingRealtimePriority);
    connection->Run();
    Connections& state = State();
    std::lock_guard<std::mutex> guard(state.Lock);
    auto self =
        std::find_if(state.Live.begin(), state.Live.end(), [&](const auto& live) { return live.first == connection; });
    if (self != state.Live.end())
    {
        state.Finished.push_back(std::move(self->second));
        state.Live.erase(self);
    }
    GiveConnectionLocked(state, account);
    state.Ended.notify_all();
}

// Serves the socket on a thread of its own. False, the socket not taken, when the account (not
// root) holds kMostConnectionsPerAccount already or no thread can be had: the host runs out of
// nothing for one program's sake. While stopping, the socket is closed and `refuse` called.
bool Start(int socket, uid_t account, const std::function<std::shared_ptr<UserConnection>(KernelQuota*)>& make,
           const std::function<void()>& refuse)
{
    Connections& state = State();
    std::vector<std::thread> finished;
    bool taken = true;
    {
        std::lock_guard<std::mutex> guard(state.Lock);
        finished.swap(state.Finished);
        KernelQuota* quota;
        if (state.Stopping)
        {
            close(socket);
            refuse();
        }
        else if (!TakeConnectionLocked(state, account, &quota))
        {
            taken = false;
        }
        else
        {
            auto connection = make(quota);
            try
            {
                state.Live.emplace_back(connection, std::thread(Serve, connection, account));
            }
            catch (const std::system_error&)
            {
                // The socket goes back to the caller with the refusal.
                taken = false;
                connection->LeaveSocket();
                connection.reset();
                GiveConnectionLocked(state, account);
            }
        }
    }
    for (std::thread& thread : finished)
        thread.join();
    return taken;
}
}

bool KsStartUserConnection(int socket, const std::string& path, uid_t account)
{
    return Start(
        socket, account,
        [&](KernelQuota* quota) { return std::make_shared<UserConnection>(socket, path, account, quota); }, [] {});
}

bool KsStartPinConnection(int socket, KsUserPin* pin, uid_t account)
{
    return Start(
        socket, account,
        [&](KernelQuota* quota) { return std::make_shared<UserConnection>(socket, pin, account, quota); },
        [pin] { KsCloseUserPin(pin); });
}

void KsStopUserConnections()
{
    Connections& state = State();
    std::unique_lock<std::mutex> lock(state.Lock);
    state.Stopping = true;
    for (auto& live : state.Live)
        live.first->HangUp();
    state.Ended.wait(lock, [&] { return state.Live.empty(); });
    std::vector<std::thread> finished;
    finished.swap(state.Finished);
    lock.unlock();
    for (std::thread& thread : finished)
        thread.join();
}
