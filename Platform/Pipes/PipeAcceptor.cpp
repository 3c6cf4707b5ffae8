#include "Platform/Pipes/PipeAcceptor.h"

#include "Platform/Access/AccessGroup.h"
#include "Platform/Core/EventDescriptor.h"
#include "Platform/Access/LocalSocketAddress.h"
#include "Platform/Pipes/PipeEnds.h"
#include "Platform/Pipes/PipeNames.h"
#include "Platform/Core/WinError.h"

#include <cerrno>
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
// Opens of one account that have connected but not yet said what they want, and its waiters:
// beyond this many, its new ones are dropped (the client reads that as busy). Counted per
// account, so that a member who connects and says nothing, or waits without end, holds up only
// itself, never root's clients or another member's.
constexpr size_t kMaxPendingPerAccount = 64;

struct PipeRecord
{
    int listenSocket = -1;
    dev_t device = 0; // the socket file, so that only this record's file is removed
    ino_t inode = 0;
    DWORD maxInstances = 0;
    DWORD instances = 0;
    std::deque<std::weak_ptr<PipeInstance>> listening;
};

struct PendingSocket
{
    int socket;
    std::string name;
    uid_t account; // the peer's, as the kernel recorded it at connect
};

size_t CountOf(const std::vector<PendingSocket>& sockets, uid_t account)
{
    size_t count = 0;
    for (const PendingSocket& socket : sockets)
        count += socket.account == account;
    return count;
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
            if (found != mRecords.end() && !HasListener(found->second, held))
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

    bool HasListener(PipeRecord& record, std::vector<std::shared_ptr<PipeInstance>>& held)
    {
        for (auto it = record.listening.begin(); it != record.listening.end();)
        {
            auto instance = it->lock();
            if (instance && instance->IsListening())
            {
                held.push_back(std::move(instance));
                return true;
            }
            if (instance)
                held.push_back(std::move(instance));
            it = record.listening.erase(it);
        }
        return false;
    }

    void Open(const PendingSocket& pending, std::vector<std::shared_ptr<PipeInstance>>& held)
    {
        auto found = mRecords.find(pending.name);
        if (found == mRecords.end())
        {
            close(pending.socket);
            return;
        }
        auto& listening = found->second.listening;
        while (!listening.empty())
        {
            auto instance = listening.front().lock();
            listening.pop_front();
            if (!instance)
                continue;
            held.push_back(instance);
            switch (instance->Attach(pending.socket))
            {
            case PipeInstance::AttachResult::Attached:
                return;
            case PipeInstance::AttachResult::ClientGone:
                listening.push_front(instance);
                return;
            case PipeInstance::AttachResult::NotListening:
                break;
            }
        }
        Answer(pending.socket, kPipeBusy);
        close(pending.socket);
    }

    void Accept(const std::string& name, int listener)
    {
        for (;;)
        {
            int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client < 0)
                return;
            PeerIdentity peer;
            if (!GetPeerIdentity(client, &peer) || CountOf(mPending, peer.Uid) >= kMaxPendingPerAccount)
                close(client);
            else
                mPending.push_back({client, name, peer.Uid});
        }
    }

    // The socket said what it wants, or closed.
    void TakeIntent(const PendingSocket& pending, std::vector<std::shared_ptr<PipeInstance>>& held)
    {
        char intent = 0;
        ssize_t length = recv(pending.socket, &intent, 1, MSG_DONTWAIT);
        PeerIdentity peer;
        if (length == 1 && (!GetPeerIdentity(pending.socket, &peer) || !IsInAccessGroup(peer)))
        {
            // Refused once its intent is read, so that the answer is not lost to a reset.
            Answer(pending.socket, kPipeRefused);
            close(pending.socket);
        }
        else if (length == 1 && intent == kPipeIntentOpen)
            Open(pending, held);
        else if (length == 1 && intent == kPipeIntentWait && CountOf(mWaiters, pending.account) < kMaxPendingPerAccount)
            mWaiters.push_back(pending);
        else if (length == 1 && intent == kPipeIntentWait)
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
            {
                std::lock_guard<std::mutex> guard(mLock);
                for (int socket : mClosing)
                    close(socket);
                mClosing.clear();
                fds.assign(1, pollfd{mWake.Descriptor(), POLLIN, 0});
                listenerNames.clear();
                for (const auto& [name, record] : mRecords)
                {
                    fds.push_back({record.listenSocket, POLLIN, 0});
                    listenerNames.push_back(name);
                }
                for (const auto& pending : mPending)
                    fds.push_back({pending.socket, POLLIN, 0});
                for (const auto& waiter : mWaiters)
                    fds.push_back({waiter.socket, POLLIN, 0});
                pendingCount = mPending.size();
                waiterCount = mWaiters.size();
            }
            if (poll(fds.data(), fds.size(), -1) < 0)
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
                    Accept(listenerNames[i], polled[i].fd);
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
}
