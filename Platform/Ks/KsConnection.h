#pragma once
// Internal to the kernel-streaming substitute: one program's connection to the host
// (KsUserConnection.h), as its thread serves it.
#include "Platform/Ks/KsHost.h"
#include "Platform/Ks/KsUserConnection.h"
#include "Platform/DeviceIo/DeviceInterfaceProtocol.h"

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class UserConnection;

// A program's request. The connection keeps a few for reuse, so that a steady stream of
// requests (an ASIO host hands each half back through one) allocates nothing: the connection
// hands one out through a pointer that shares the connection's ownership, and it is free
// again once its answer went back. When all are out (requests the driver keeps), a request of
// its own is made, which keeps the connection.
class ConnectionRequest final : public KsUserRequest
{
public:
    explicit ConnectionRequest(UserConnection* connection, std::shared_ptr<UserConnection> keep = nullptr)
        : mConnection(connection), mKeep(std::move(keep))
    {
    }
    // The connection's thread: takes a free request for request `sequence`, which holds
    // `charged` bytes of its account's quota; false when out.
    bool Take(uint32_t sequence, size_t charged)
    {
        if (mOut.exchange(true, std::memory_order_acquire))
            return false;
        mSequence = sequence;
        mCharged = charged;
        return true;
    }
    void Completed(NTSTATUS status, ULONG_PTR information) override;

private:
    UserConnection* const mConnection;
    const std::shared_ptr<UserConnection> mKeep; // a request of its own keeps its connection
    uint32_t mSequence = 0;
    size_t mCharged = 0;
    std::atomic<bool> mOut{false};
};

class UserConnection final : public KernelUserProcess, public std::enable_shared_from_this<UserConnection>
{
public:
    // A handle on the filter behind `path`, of `account`, whose charges go to `quota` (null:
    // none; referenced, released with the connection).
    UserConnection(int socket, std::string path, uid_t account, KernelQuota* quota);
    // A pin's handle, opened through a filter's.
    UserConnection(int socket, KsUserPin* pin, uid_t account, KernelQuota* quota);
    ~UserConnection();
    UserConnection(const UserConnection&) = delete;
    UserConnection& operator=(const UserConnection&) = delete;

    // The connection's thread: open, serve, and close the handle when the program hangs up.
    void Run();
    // Any thread: ends the connection; its thread then closes the handle.
    void HangUp();
    // Before it runs: the socket is not closed with the connection.
    void LeaveSocket() { mOwnsSocket = false; }
    // Any thread, at up to DISPATCH_LEVEL: the answer to request `sequence`, sent without
    // waiting: a program that does not take its answers loses its connection, and the thread
    // that completed the request (the device's own, for a frame) goes on at once.
    void Reply(uint32_t sequence, NTSTATUS status, const KsUserRequest& request, ULONG_PTR information);
    // Any thread, once a request's answer went: what it was charged goes back.
    void Finished(size_t charged);

    int EventDescriptor(ULONG64 handle) override;
    bool FindMemory(ULONG64 address, ULONG64 length, MemoryRange* range) override;
    KernelQuota* Quota() override { return mQuota; }

private:
    bool NextRequest(std::vector<uint8_t>* message);
    std::shared_ptr<ConnectionRequest> NewRequest(uint32_t sequence, size_t bytes);
    void Serve(const std::vector<uint8_t>& message);
    void OpenPin(uint32_t sequence, const uint8_t* connect, uint32_t length);
    bool Ask(const void* question, size_t length, uint32_t sequence, Platform::DeviceIo::ResolvedMessage* answer,
             int* descriptor);
    bool Queue(size_t length);
    // Whether the handle's filter (or pin) is closing, so that a question out is given up.
    bool HandleClosing();
    void Refuse(uint32_t sequence, NTSTATUS status);
    bool Send(const void* data, size_t length, int descriptor = -1);
    void SayWhyItEnded();

    const int mSocket;
    bool mOwnsSocket = true;
    const std::string mPath;
    const uid_t mAccount;
    KernelQuota* const mQuota;
    KsUserFile* mFile = nullptr;
    KsUserPin* mPin = nullptr;
    std::mutex mSendLock;
    std::atomic<bool> mAnswersLeft{false}; // an answer found the program's socket full
    // Taken by the connection's thread, given back by the threads that complete them.
    std::array<ConnectionRequest, 4> mRequests{ConnectionRequest(this), ConnectionRequest(this),
                                               ConnectionRequest(this), ConnectionRequest(this)};
    // The rest belongs to the connection's thread.
    std::deque<std::vector<uint8_t>> mBacklog; // requests that came while a question was out
    bool mBacklogFull = false;
    uint32_t mNextQuestion = 1;
    bool mHungUp = false;
    std::vector<uint8_t> mBuffer;
};
