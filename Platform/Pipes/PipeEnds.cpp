/*
 * Carries out the reads, writes and state changes behind pipe handles. A call takes the shared
 * PipeConnection from Connection() and then works on it outside the instance's lock, so Disconnect
 * on another thread can end a call that is blocked. An instance goes from Listening to Connected
 * in Attach, to Disconnected in Disconnect and back to Listening in Connect; mLock guards that
 * state together with mConnection and mClient. Leaving Listening notifies mConnected for threads
 * in Connect and raises the eventfd for those in WaitWhileListening.
 */
#include "Platform/Pipes/PipeEnds.h"

#include "Platform/Pipes/NamedPipes.h"
#include "Platform/Pipes/PipeAcceptor.h"
#include "Platform/Pipes/PipeNames.h"
#include "Platform/Core/WinError.h"

#include "Platform/Core/WaitDeadline.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Platform
{
namespace
{
// A token no other connection of the process was given: random, and never repeated even when
// the kernel has no randomness to give.
PipeToken NewToken()
{
    static std::atomic<PipeToken> counter{0};
    PipeToken token = 0;
    if (getrandom(&token, sizeof token, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof token))
        token = 0;
    return token ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
}
}

BOOL PipeEnd::Read(void* buffer, DWORD size, DWORD* read)
{
    auto connection = Connection();
    return connection ? connection->Read(buffer, size, read, mMessageRead.load(std::memory_order_relaxed), !NoWait())
                      : FALSE;
}

BOOL PipeEnd::Write(const void* data, DWORD size, DWORD* written)
{
    auto connection = Connection();
    return connection ? connection->Write(data, size, written, !NoWait()) : FALSE;
}

BOOL PipeEnd::Flush()
{
    auto connection = Connection();
    return connection ? connection->Flush() : FALSE;
}

BOOL PipeEnd::Cancel()
{
    auto connection = Connection();
    if (!connection)
        return FALSE;
    // The instance stays Connected, so a server still has to call Disconnect before Connect can
    // listen again.
    connection->Shutdown();
    return TRUE;
}

BOOL PipeEnd::SetMode(DWORD mode)
{
    if (mode & ~(PIPE_READMODE_MESSAGE | PIPE_NOWAIT))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    mMessageRead.store((mode & PIPE_READMODE_MESSAGE) != 0, std::memory_order_relaxed);
    mNoWait.store((mode & PIPE_NOWAIT) != 0, std::memory_order_relaxed);
    return TRUE;
}

PipeClientEnd::PipeClientEnd(std::shared_ptr<PipeConnection> connection)
    : PipeEnd(PIPE_READMODE_BYTE | PIPE_WAIT), mConnection(std::move(connection))
{
}

// Other mode bits are masked off because SetMode refuses a value that has them, which would leave
// both flags at their defaults.
PipeInstance::PipeInstance(const std::string& socketName, DWORD mode, std::optional<PipePairing> pairing)
    : PipeEnd(mode & (PIPE_READMODE_MESSAGE | PIPE_NOWAIT)), mSocketName(socketName),
      mLeftListening(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), mPairing(pairing)
{
}

PipeInstance::~PipeInstance()
{
    Uncount();
    if (mLeftListening >= 0)
        close(mLeftListening);
}

void PipeInstance::SignalLeftListening()
{
    uint64_t one = 1;
    (void)!write(mLeftListening, &one, sizeof one);
}

bool PipeInstance::WaitWhileListening(DWORD milliseconds)
{
    WaitDeadline deadline(milliseconds);
    for (;;)
    {
        // The state is looked at before the deadline, so a time-out of 0 still reports a client
        // that has already come.
        if (!IsListening())
            return true;
        if (deadline.Expired())
            return false;
        pollfd waits[2] = {{mLeftListening, POLLIN, 0}, {deadline.WakeDescriptor(), POLLIN, 0}};
        if (mLeftListening < 0)
            waits[0].fd = -1; // no descriptor to spare: the deadline alone ends the wait
        (void)poll(waits, waits[1].fd >= 0 ? 2 : 1, deadline.PollTimeout());
        // A count left from an earlier connection only makes the state be looked at again.
        uint64_t count;
        (void)!read(mLeftListening, &count, sizeof count);
    }
}

void PipeInstance::Uncount()
{
    // exchange hands true to one caller only, so Closed followed by the destructor takes the
    // instance off its name once.
    if (mCounted.exchange(false))
        RemovePipeInstance(mSocketName);
}

void PipeInstance::Closed()
{
    Uncount();
    Disconnect();
}

std::shared_ptr<PipeConnection> PipeInstance::Connection()
{
    std::lock_guard<std::mutex> guard(mLock);
    // The caller gets its own reference, which keeps the connection alive after Disconnect has
    // moved mConnection away.
    if (mState == State::Connected)
        return mConnection;
    SetLastError(mState == State::Listening ? ERROR_PIPE_LISTENING : ERROR_PIPE_NOT_CONNECTED);
    return nullptr;
}

bool PipeInstance::IsListening()
{
    std::lock_guard<std::mutex> guard(mLock);
    return mState == State::Listening;
}

PipeInstance::AttachResult PipeInstance::Attach(int socket, const PipePeer& peer)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (mState != State::Listening)
        return AttachResult::NotListening;
    PipeToken token = NewToken();
    char answer[1 + kPipeTokenSize] = {kPipeAccepted};
    std::memcpy(answer + 1, &token, kPipeTokenSize);
    // Sent while mLock is held and the state is still Listening: no Write can get a connection
    // yet, so the answer comes before any pipe message. MSG_DONTWAIT keeps a client that does not
    // read from holding up the lock.
    if (send(socket, answer, sizeof answer, MSG_NOSIGNAL | MSG_DONTWAIT) != static_cast<ssize_t>(sizeof answer))
    {
        // The instance stays Listening and can take the next client.
        close(socket);
        return AttachResult::ClientGone;
    }
    mConnection = std::make_shared<PipeConnection>(socket);
    mClient = {peer, token};
    mState = State::Connected;
    mConnected.notify_all();
    SignalLeftListening();
    return AttachResult::Attached;
}

bool PipeInstance::AdmitsOpen(const PipePeer& peer, const PipeToken* token)
{
    return !mPairing || (peer == mPairing->peer && token && *token == mPairing->token);
}

bool PipeInstance::AdmitsWaiter(const PipePeer& peer)
{
    return !mPairing || peer == mPairing->peer;
}

std::optional<PipePairing> PipeInstance::ClientPairing()
{
    std::lock_guard<std::mutex> guard(mLock);
    // mClient keeps its old value after Disconnect, so the state decides whether it counts.
    return mState == State::Connected ? std::optional<PipePairing>(mClient) : std::nullopt;
}

std::optional<uid_t> PipeInstance::ClientAccount()
{
    std::lock_guard<std::mutex> guard(mLock);
    if (mState != State::Connected || mConnection->PeerClosed())
        return std::nullopt;
    return mClient.peer.uid;
}

// On a Disconnected instance with PIPE_NOWAIT, the first call starts listening and returns TRUE,
// the next fails with ERROR_PIPE_LISTENING, and once a client is attached a call fails with
// ERROR_PIPE_CONNECTED.
BOOL PipeInstance::Connect()
{
    bool relisten = false;
    {
        std::unique_lock<std::mutex> guard(mLock);
        if (mState == State::Connected)
        {
            SetLastError(mConnection->PeerClosed() ? ERROR_NO_DATA : ERROR_PIPE_CONNECTED);
            return FALSE;
        }
        if (mState == State::Disconnected)
        {
            mState = State::Listening;
            relisten = true;
        }
        else if (NoWait())
        {
            SetLastError(ERROR_PIPE_LISTENING);
            return FALSE;
        }
    }
    // The acceptor's lock comes before the instance's: not held together here.
    if (relisten)
        ListenOnPipeInstance(shared_from_this());
    if (NoWait())
        return TRUE;
    std::unique_lock<std::mutex> guard(mLock);
    // Attach may have run since the first block released the lock; the predicate is tested before
    // sleeping, so that client is not missed.
    mConnected.wait(guard, [this] { return mState != State::Listening; });
    return TRUE;
}

BOOL PipeInstance::Disconnect()
{
    std::shared_ptr<PipeConnection> connection;
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (mState == State::Disconnected)
        {
            SetLastError(ERROR_PIPE_NOT_CONNECTED);
            return FALSE;
        }
        // Taken out under the lock and shut down after it; null when the instance was only
        // Listening, which then skips the shutdown and the wake.
        connection = std::move(mConnection);
        mState = State::Disconnected;
        mConnected.notify_all();
        SignalLeftListening();
    }
    if (connection)
    {
        connection->Shutdown();
        // A client's connection ended: its account's waiters may be told again.
        WakePipeAcceptor();
    }
    return TRUE;
}
}
