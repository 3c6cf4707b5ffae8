/*
 * Moves whole messages over one connected socket and reports results as Win32 errors. Read takes a
 * message into a remainder buffer under a lock and hands it out in pieces as large as its callers
 * ask for; Write sends each buffer as one message, and Flush waits until the peer has taken what
 * was sent. Shutdown ends the connection for both directions through a flag that the three check,
 * and a Write that fails or times out while waiting calls it too.
 */
#include "Platform/Pipes/PipeConnection.h"

#include "Platform/Pipes/NamedPipes.h"
#include "Platform/Core/WaitDeadline.h"
#include "Platform/Core/WinError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Platform
{
namespace
{
// Waits until the socket polls for `events` or the deadline passes; false on time-out.
bool PollUntil(int socket, short events, WaitDeadline& deadline)
{
    for (;;)
    {
        pollfd fds[2] = {{socket, events, 0}, {deadline.WakeDescriptor(), POLLIN, 0}};
        int count = deadline.WakeDescriptor() >= 0 ? 2 : 1;
        int ready = poll(fds, count, deadline.PollTimeout());
        if (ready < 0 && errno == EINTR)
            continue;
        // Any event counts, errors and hang-ups included: the caller's next send then finds out
        // which. Checked before the deadline, so a socket that is ready just as time runs out
        // still wins.
        if (fds[0].revents)
            return true;
        if (deadline.Expired())
            return false;
    }
}
}

// Takes over the descriptor: the destructor closes it, so the caller must not.
PipeConnection::PipeConnection(int socket) : mSocket(socket) {}

PipeConnection::~PipeConnection()
{
    close(mSocket);
}

void PipeConnection::Shutdown()
{
    // The flag goes first, so that a thread woken by the shutdown below already sees it when it
    // loops.
    mShutdown.store(true, std::memory_order_release);
    shutdown(mSocket, SHUT_RDWR);
}

bool PipeConnection::PeerClosed() const
{
    pollfd fd = {mSocket, POLLIN | POLLRDHUP, 0};
    if (poll(&fd, 1, 0) <= 0)
        return false;
    // A hang-up counts as closed even while messages are still queued.
    if (fd.revents & (POLLHUP | POLLERR))
        return true;
    // Readable: a message, or the end. A zero-length peek without data means the end.
    char probe;
    ssize_t length = recv(mSocket, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    return length == 0;
}

BOOL PipeConnection::Read(void* buffer, DWORD size, DWORD* read, bool messageMode, bool wait)
{
    // Held through the wait too, so no other Read can take the message between the peek and the
    // receive. Shutdown needs no lock and ends the wait.
    std::lock_guard<std::mutex> guard(mReadLock);
    *read = 0;
    if (mRemainder.empty())
    {
        if (mShutdown.load(std::memory_order_acquire))
        {
            SetLastError(ERROR_BROKEN_PIPE);
            return FALSE;
        }
        ssize_t length;
        for (;;)
        {
            // The whole length of the next message, without taking it.
            length = recv(mSocket, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
            if (length >= 0 || errno != EAGAIN)
                break;
            if (!wait)
            {
                SetLastError(ERROR_NO_DATA);
                return FALSE;
            }
            pollfd fd = {mSocket, POLLIN, 0};
            poll(&fd, 1, -1);
        }
        // Nobody writes an empty message (WriteFile of nothing sends nothing), so 0 is the end.
        if (length <= 0)
        {
            SetLastError(length == 0 || errno == ECONNRESET || errno == ENOTCONN ? ERROR_BROKEN_PIPE : ERROR_BAD_PIPE);
            return FALSE;
        }
        mRemainder.resize(static_cast<size_t>(length));
        ssize_t taken = recv(mSocket, mRemainder.data(), mRemainder.size(), MSG_DONTWAIT);
        if (taken != length)
        {
            mRemainder.clear();
            SetLastError(ERROR_BROKEN_PIPE);
            return FALSE;
        }
        mRemainderOffset = 0;
    }
    size_t left = mRemainder.size() - mRemainderOffset;
    size_t copied = std::min<size_t>(left, size);
    if (copied)
        std::memcpy(buffer, mRemainder.data() + mRemainderOffset, copied);
    mRemainderOffset += copied;
    *read = static_cast<DWORD>(copied);
    // With a 10-byte message and a size of 4, message mode gives 4 and 4 bytes with
    // ERROR_MORE_DATA, then 2 with TRUE; byte mode returns TRUE each time.
    if (mRemainderOffset < mRemainder.size())
    {
        if (!messageMode)
            return TRUE;
        SetLastError(ERROR_MORE_DATA);
        return FALSE;
    }
    mRemainder.clear();
    mRemainderOffset = 0;
    return TRUE;
}

BOOL PipeConnection::Write(const void* data, DWORD size, DWORD* written, bool wait)
{
    *written = 0;
    if (size == 0)
        return TRUE;
    // The time limit starts when the peer's side is full, not with every write.
    std::optional<WaitDeadline> deadline;
    for (;;)
    {
        if (mShutdown.load(std::memory_order_acquire))
        {
            SetLastError(ERROR_BROKEN_PIPE);
            return FALSE;
        }
        ssize_t sent = send(mSocket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0)
        {
            *written = static_cast<DWORD>(sent);
            return TRUE;
        }
        int error = errno;
        if (error == EINTR)
            continue;
        if (error == EMSGSIZE)
        {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        // Success with nothing written: the caller tells a full pipe by *written being 0.
        if (error == EAGAIN && !wait)
            return TRUE;
        // Set once, so repeated waits within one write share a single limit.
        if (error == EAGAIN && !deadline)
            deadline.emplace(kPipeWriteLimitMs);
        if (error != EAGAIN || !PollUntil(mSocket, POLLOUT, *deadline))
        {
            // A peer that has gone, or one that stopped reading: the pipe is broken from now on.
            Shutdown();
            SetLastError(ERROR_BROKEN_PIPE);
            return FALSE;
        }
    }
}

BOOL PipeConnection::Flush()
{
    WaitDeadline deadline(kPipeWriteLimitMs);
    for (;;)
    {
        int unread = 0;
        if (mShutdown.load(std::memory_order_acquire) || ioctl(mSocket, SIOCOUTQ, &unread) != 0 || PeerClosed())
        {
            SetLastError(ERROR_BROKEN_PIPE);
            return FALSE;
        }
        if (unread == 0)
            return TRUE;
        if (deadline.Expired())
        {
            SetLastError(ERROR_SEM_TIMEOUT);
            return FALSE;
        }
        // Sleeps a millisecond between looks at the queue, as this loop has no event to wait on.
        poll(nullptr, 0, 1);
    }
}
}
