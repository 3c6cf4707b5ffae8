#pragma once
// The objects behind pipe handles (NamedPipes.h): a client's end, and a server's instance,
// which listens, is connected or is disconnected. Both read and write through the
// PipeConnection they hold while connected.
#include "Platform/Files/FileObject.h"
#include "Platform/Pipes/PipeConnection.h"
#include "Platform/Pipes/PipeNames.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

namespace Platform
{
class PipeEnd : public FileObject
{
public:
    BOOL Read(void* buffer, DWORD size, DWORD* read) override;
    BOOL Write(const void* data, DWORD size, DWORD* written) override;
    BOOL Flush() override;
    // PIPE_READMODE_* | PIPE_WAIT or PIPE_NOWAIT.
    BOOL SetMode(DWORD mode);
    // Ends the connection: calls blocked on it and later ones fail (CancelIoEx).
    BOOL Cancel();

protected:
    explicit PipeEnd(DWORD mode) { SetMode(mode); }
    // The connection while connected; else null with the last error set.
    virtual std::shared_ptr<PipeConnection> Connection() = 0;
    bool NoWait() const { return mNoWait.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> mMessageRead{false};
    std::atomic<bool> mNoWait{false};
};

class PipeClientEnd : public PipeEnd
{
public:
    // Byte read mode and waiting, as a client's handle starts.
    explicit PipeClientEnd(std::shared_ptr<PipeConnection> connection);

protected:
    std::shared_ptr<PipeConnection> Connection() override { return mConnection; }

private:
    const std::shared_ptr<PipeConnection> mConnection;
};

// Who opened a pipe: the process and its credentials, as the kernel recorded them at connect.
struct PipePeer
{
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;

    bool operator==(const PipePeer&) const = default;
};

// The client an instance is paired with: its process and credentials, and the token its open
// of the other instance was answered with.
struct PipePairing
{
    PipePeer peer;
    PipeToken token = 0;
};

class PipeInstance : public PipeEnd, public std::enable_shared_from_this<PipeInstance>
{
public:
    enum class AttachResult
    {
        Attached,
        NotListening, // the socket stays the caller's
        ClientGone,   // the client left before it could be told; the socket was closed
    };

    // Counted as an instance of its name (PipeAcceptor) from construction to destruction; with
    // a pairing, handed only an open of that client.
    PipeInstance(const std::string& socketName, DWORD mode, std::optional<PipePairing> pairing = std::nullopt);
    ~PipeInstance() override;

    const std::string& SocketName() const { return mSocketName; }
    // ConnectNamedPipe and DisconnectNamedPipe.
    BOOL Connect();
    BOOL Disconnect();
    bool IsListening();
    // Waits up to the time-out on the wait clock while the instance listens: true once it
    // does not (a client came, or it was disconnected).
    bool WaitWhileListening(DWORD milliseconds);
    // The acceptor's hand-over of an accepted socket of `peer`: tells the client it is accepted,
    // with a token of the connection's own, then connects the instance.
    AttachResult Attach(int socket, const PipePeer& peer);
    // Whether an open of `peer`, which sent `token` (null: none), may be handed to this
    // instance: any, unless the instance is paired; then only one of the client it is paired
    // with, with its token.
    bool AdmitsOpen(const PipePeer& peer, const PipeToken* token);
    // Whether a waiter of `peer` is told that the instance listens: the client's process
    // alone, when the instance is paired.
    bool AdmitsWaiter(const PipePeer& peer);
    // A pairing with the client while connected: another instance made with it goes only to
    // that client.
    std::optional<PipePairing> ClientPairing();
    // The account of the client while connected and its end open.
    std::optional<uid_t> ClientAccount();
    // CloseHandle: the instance stops counting for its name at once (the acceptor may hold it
    // a moment longer) and its client is disconnected.
    void Closed() override;

protected:
    std::shared_ptr<PipeConnection> Connection() override;

private:
    enum class State
    {
        Listening,
        Connected,
        Disconnected,
    };

    // Leaves the instances of its name, once.
    void Uncount();
    void SignalLeftListening();

    const std::string mSocketName;
    std::atomic<bool> mCounted{true};
    std::mutex mLock;
    std::condition_variable mConnected;
    int mLeftListening; // eventfd, counted up whenever the instance stops listening
    State mState = State::Listening;
    std::shared_ptr<PipeConnection> mConnection;
    PipePairing mClient; // while connected
    const std::optional<PipePairing> mPairing;
};
}
