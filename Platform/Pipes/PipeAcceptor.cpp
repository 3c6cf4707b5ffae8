#include "Platform/Pipes/PipeAcceptor.h"

#include "Platform/Access/AccessGroup.h"
#include "Platform/Core/EventDescriptor.h"
#include "Platform/Access/LocalSocketAddress.h"
#include "Platform/Pipes/PipeEnds.h"
#include "Platform/Pipes/PipeLimits.h"
#include "Platform/Pipes/PipeNames.h"
#include "Platform/Core/WinError.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Platform
{
namespace
{
// A pause in taking connections of a name while the process has no descriptor to spare: the
// waiting ones stay in the socket's queue rather than waking the acceptor without end.
constexpr int kDescriptorsOutRestMs = 50;

struct PipeRecord
{
    int listenSocket = -1;
    dev_t device = 0; // the socket file, so that only this record's file is removed
    ino_t inode = 0;
    DWORD maxInstances = 0;
    DWORD instances = 0;
    std::deque<std::weak_ptr<PipeInstance>> listening;
    // Instances an open was handed to, while their connection may still be on.
    std::vector<std::weak_ptr<PipeInstance>> connected;
    // Taking connections rests until then, after descriptors ran out (a pause of the machine's
    // resources, on the real clock).
    std::chrono::steady_clock::time_point restUntil;
};

struct PendingSocket
{
    int socket;
    std::string name;
    PipePeer peer; // as the kernel recorded it at connect
};

// Opens of one account that have connected but not yet said what they want, and its waiters,
// are counted per account, so that a member who connects and says nothing, or waits without
// end, holds up only itself, never root's clients or another member's (PipeLimits.h).
size_t CountOf(const std::vector<PendingSocket>& sockets, uid_t account)
{
    size_t count = 0;
    for (const PendingSocket& socket : sockets)
        count += socket.peer.uid == account;
    return count;
}

// The account's connections to the name that have not ended (those that have are forgotten).
size_t ConnectionsOf(PipeRecord& record, uid_t account)
{
    size_t count = 0;
    for (auto it = record.connected.begin(); it != record.connected.end();)
    {
        auto instance = it->lock();
        std::optional<uid_t> client = instance ? instance->ClientAccount() : std::nullopt;
        if (!client)
        {
            it = record.connected.erase(it);
            continue;
        }
        count += *client == account;
        ++it;
    }
    return count;
}

// Whether the account may have one more connection to the name: root's are not counted.
bool MayConnect(PipeRecord& record, uid_t account)
{
    return account == 0 || ConnectionsOf(record, account) < kMaxPipeConnectionsPerAccount;
}

void Answer(int socket, PipeHandshake answer)
{
    char byte = answer;
    send(socket, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

class Acceptor
{
public:
    bool Add(const std::string& name, DWORD maxInstances)
    {
        std::lock_guard<std::mutex> guard(mLock);
        auto found = mRecords.find(name);
        if (found != mRecords.end())
        {
            if (found->second.instances >= found->second.maxInstances)
            {
                SetLastError(ERROR_PIPE_BUSY);
                return false;
            }
            ++found->second.instances;
            return true;
        }
        PipeRecord record;
        if (!Bind(name, &record))
            return false;
        record.maxInstances = maxInstances;
        record.instances = 1;
        mRecords.emplace(name, std::move(record));
        StartThread();
        mWake.Set();
        return true;
    }

    void Remove(const std::string& name)
    {
        std::lock_guard<std::mutex> guard(mLock);
        auto found = mRecords.find(name);
        if (found == mRecords.end() || --found->second.instances > 0)
            return;
        FolderDescriptor folder(PipeFolder());
        struct stat info;
        if (fstatat(folder.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_dev == found->second.device &&
            info.st_ino == found->second.inode)
            unlinkat(folder.fd, name.c_str(), 0);
        // Only the thread closes descriptors it may be polling.
        mClosing.push_back(found->second.listenSocket);
        mRecords.erase(found);
        mWake.Set();
    }

    void Wake() { mWake.Set(); }

    void Listen(const std::shared_ptr<PipeInstance>& instance)
    {
        std::lock_guard<std::mutex> guard(mLock);
        auto found = mRecords.find(instance->SocketName());
        if (found == mRecords.end())
            return;
        found->second.listening.push_back(instance);
        mWake.Set();
    }

private:
    bool Bind(const std::string& name, PipeRecord* record)
    {
        std::string error;
        FolderDescriptor folder(OpenAccessFolder(PipeFolder(), &error));
        if (folder.fd < 0)
        {
            SetLastErrorFromErrno(errno);
            return false;
        }
        sockaddr_un address;
        socklen_t length;
        if (!LocalSocketAddress(folder.fd, name, &address, &length))
        {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return false;
        }
        int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (listener < 0)
        {
            SetLastErrorFromErrno(errno);
            return false;
        }
        int bound = bind(listener, reinterpret_cast<sockaddr*>(&address), length);
        if (bound != 0 && errno == EADDRINUSE)
        {
            // A socket file of a process that serves the name, or of one that is gone.
            int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            bool served =
                probe >= 0 && (connect(probe, reinterpret_cast<sockaddr*>(&address), length) == 0 || errno == EAGAIN);
            if (probe >= 0)
                close(probe);
            if (served)
            {
                close(listener);
                SetLastError(ERROR_ACCESS_DENIED);
                return false;
            }
            unlinkat(folder.fd, name.c_str(), 0);
            bound = bind(listener, reinterpret_cast<sockaddr*>(&address), length);
        }
        struct stat info;
        if (bound != 0 || listen(listener, SOMAXCONN) != 0 ||
            fstatat(folder.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        {
            SetLastErrorFromErrno(errno);
            close(listener);
            return false;
        }
        GiveToAccessGroup(folder.fd, name, 0660);
        record->listenSocket = listener;
        record->device = info.st_dev;
        record->inode = info.st_ino;
        return true;
    }

    void StartThread()
    {
        if (mStarted)
            return;
        mStarted = true;
        std::thread([this] { Run(); }).detach();
    }

    // Answers every waiter whose name has a listening instance. Instances looked at are put
    // into `held`, to be let go outside the lock (letting go of the last reference destroys
    // an instance, which comes back here).
    void AnswerWaiters(std::vector<std::shared_ptr<PipeInstance>>& held)
    {
        for (size_t i = 0; i < mWaiters.size();)
        {
            auto found = mRecords.find(mWaiters[i].name);
            if (found != mRecords.end() && !HasListener(found->second, mWaiters[i].peer, held))
            {
                ++i;
                continue;
            }
            // Told, or the name has gone (the waiter reads the end as "no such pipe").
            if (found != mRecords.end())
                Answer(mWaiters[i].socket, kPipeAccepted);
            close(mWaiters[i].socket);
            mWaiters.erase(mWaiters.begin() + static_cast<ptrdiff_t>(i));
        }
    }

    // Whether an instance of the record listens that an open of `peer` could be handed to.
    bool HasListener(PipeRecord& record, const PipePeer& peer, std::vector<std::shared_ptr<PipeInstance>>& held)
    {
        if (!MayConnect(record, peer.uid))
            return false;
        bool found = false;
        for (auto it = record.listening.begin(); it != record.listening.end();)
        {
            auto instance = it->lock();
            if (instance && instance->IsListening())
            {
                found = found || instance->AdmitsWaiter(peer);
                held.push_back(std::move(instance));
                ++it;
                continue;
            }
            if (instance)
                held.push_back(std::move(instance));
            it = record.listening.erase(it);
        }
        return found;
    }

    // Hands the open to the first listening instance that admits it; busy when none does, or
    // when its account has all the connections it may have.
    void Open(const PendingSocket& pending, const PipeToken* token, std::vector<std::shared_ptr<PipeInstance>>& held)
    {
        auto found = mRecords.find(pending.name);
        if (found == mRecords.end())
        {
            close(pending.socket);
            return;
        }
        PipeRecord& record = found->second;
        auto& listening = record.listening;
        for (auto it = listening.begin(); MayConnect(record, pending.peer.uid) && it != listening.end();)
        {
            auto instance = it->lock();
            if (!instance)
            {
                it = listening.erase(it);
                continue;
            }
            held.push_back(instance);
            if (!instance->AdmitsOpen(pending.peer, token))
            {
                ++it;
                continue;
            }
            switch (instance->Attach(pending.socket, pending.peer))
            {
            case PipeInstance::AttachResult::Attached:
                listening.erase(it);
                record.connected.push_back(instance);
                return;
            case PipeInstance::AttachResult::ClientGone:
                return;
            case PipeInstance::AttachResult::NotListening:
                it = listening.erase(it);
                break;
            }
        }
        Answer(pending.socket, kPipeBusy);
        close(pending.socket);
    }

    void Accept(PipeRecord& record, const std::string& name, int listener)
    {
        for (;;)
        {
            int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client < 0)
            {
                // No descriptor to take it with: the queue waits (its clients retry as busy)
                // instead of waking this thread again at once, without end.
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                    record.restUntil =
                        std::chrono::steady_clock::now() + std::chrono::milliseconds(kDescriptorsOutRestMs);
                return;
            }
            PeerIdentity peer;
            if (!GetPeerIdentity(client, &peer) || CountOf(mPending, peer.Uid) >= kMaxPendingPipeOpensPerAccount)
                close(client);
            else
                mPending.push_back({client, name, {peer.Pid, peer.Uid, peer.Gid}});
        }
    }

    // The socket said what it wants (an intent byte, for an open perhaps with the token of the
    // client's open before it), or closed.
    void TakeIntent(const PendingSocket& pending, std::vector<std::shared_ptr<PipeInstance>>& held)
    {
        char said[2 + kPipeTokenSize] = {};
        ssize_t length = recv(pending.socket, said, sizeof said, MSG_DONTWAIT);
        const char intent = said[0];
        PipeToken token;
        std::memcpy(&token, said + 1, kPipeTokenSize);
        const bool spoke =
            length == 1 || (length == 1 + static_cast<ssize_t>(kPipeTokenSize) && intent == kPipeIntentOpen);
        PeerIdentity peer;
        const Membership membership =
            spoke && GetPeerIdentity(pending.socket, &peer) ? AccessGroupMembership(peer) : Membership::Outsider;
        if (spoke && membership != Membership::Member)
        {
            // Answered once its intent is read, so that the answer is not lost to a reset. A
            // membership that cannot be told now (the group file unreadable a moment) is no
            // answer: the client is told to try again, not that it is outside.
            Answer(pending.socket, membership == Membership::Unknown ? kPipeBusy : kPipeRefused);
            close(pending.socket);
        }
        else if (spoke && intent == kPipeIntentOpen)
            Open(pending, length == 1 ? nullptr : &token, held);
        else if (spoke && intent == kPipeIntentWait && CountOf(mWaiters, pending.peer.uid) < kMaxPipeWaitersPerAccount)
            mWaiters.push_back(pending);
        else if (spoke && intent == kPipeIntentWait)
        {
            Answer(pending.socket, kPipeBusy);
            close(pending.socket);
        }
        else
            close(pending.socket);
    }

    void Run()
    {
        std::vector<pollfd> fds;
        std::vector<std::string> listenerNames;
        for (;;)
        {
            // Only this thread changes the pending and waiting lists, so the sockets polled are
            // the first `pendingCount` and `waiterCount` of them afterwards too.
            size_t pendingCount, waiterCount;
            int timeout;
            {
                std::lock_guard<std::mutex> guard(mLock);
                for (int socket : mClosing)
                    close(socket);
                mClosing.clear();
                fds.assign(1, pollfd{mWake.Descriptor(), POLLIN, 0});
                listenerNames.clear();
                const auto now = std::chrono::steady_clock::now();
                timeout = -1;
                for (const auto& [name, record] : mRecords)
                {
                    // A resting listener is left out of the poll (its descriptor -1) until its
                    // rest is over.
                    bool resting = record.restUntil > now;
                    fds.push_back({resting ? -1 : record.listenSocket, POLLIN, 0});
                    listenerNames.push_back(name);
                    if (resting)
                    {
                        auto left = std::chrono::ceil<std::chrono::milliseconds>(record.restUntil - now).count();
                        timeout = timeout < 0 ? static_cast<int>(left) : std::min(timeout, static_cast<int>(left));
                    }
                }
                for (const auto& pending : mPending)
                    fds.push_back({pending.socket, POLLIN, 0});
                for (const auto& waiter : mWaiters)
                    fds.push_back({waiter.socket, POLLIN, 0});
                pendingCount = mPending.size();
                waiterCount = mWaiters.size();
            }
            if (poll(fds.data(), fds.size(), timeout) < 0)
                continue;
            std::vector<std::shared_ptr<PipeInstance>> held; // let go after the lock below
            std::lock_guard<std::mutex> guard(mLock);
            mWake.TryConsume();
            const pollfd* polled = fds.data() + 1;
            // A socket that spoke (or closed) leaves its list; the others keep their order.
            std::vector<PendingSocket> spoke, silent;
            for (size_t i = 0; i < pendingCount; ++i)
                (polled[listenerNames.size() + i].revents ? spoke : silent).push_back(mPending[i]);
            std::vector<PendingSocket> waiting;
            for (size_t i = 0; i < waiterCount; ++i)
            {
                if (polled[listenerNames.size() + pendingCount + i].revents)
                    close(mWaiters[i].socket); // a waiter says nothing more: it has gone
                else
                    waiting.push_back(mWaiters[i]);
            }
            mPending = std::move(silent);
            mWaiters = std::move(waiting);
            for (size_t i = 0; i < listenerNames.size(); ++i)
            {
                auto found = mRecords.find(listenerNames[i]);
                if (polled[i].revents && found != mRecords.end() && found->second.listenSocket == polled[i].fd)
                    Accept(found->second, listenerNames[i], polled[i].fd);
            }
            for (const auto& pending : spoke)
                TakeIntent(pending, held);
            AnswerWaiters(held);
        }
    }

    std::mutex mLock;
    std::map<std::string, PipeRecord> mRecords;
    std::vector<PendingSocket> mPending;
    std::vector<PendingSocket> mWaiters;
    std::vector<int> mClosing;
    EventDescriptor mWake;
    bool mStarted = false;
};

// Never destroyed: its thread runs until the process ends.
Acceptor& TheAcceptor()
{
    static Acceptor* acceptor = new Acceptor;
    return *acceptor;
}
}

bool AddPipeInstance(const std::string& socketName, DWORD maxInstances)
{
    return TheAcceptor().Add(socketName, maxInstances);
}

void RemovePipeInstance(const std::string& socketName)
{
    TheAcceptor().Remove(socketName);
}

void ListenOnPipeInstance(const std::shared_ptr<PipeInstance>& instance)
{
    TheAcceptor().Listen(instance);
}

void WakePipeAcceptor()
{
    TheAcceptor().Wake();
}
}
