#include "Platform/Pipes/PipeClient.h"
#include "Platform/Files/FileNamespaces.h"

#include "Platform/Access/AccessGroup.h"
#include "Platform/Access/LocalSocketAddress.h"
#include "Platform/Pipes/NamedPipes.h"
#include "Platform/Pipes/PipeEnds.h"
#include "Platform/Pipes/PipeNames.h"
#include "Platform/Core/DebugOutput.h"
#include "Platform/Core/WaitDeadline.h"
#include "Platform/Core/Waits.h"
#include "Platform/Text/WideChar.h"
#include "Platform/Core/WinError.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Platform
{
namespace
{
// The token the last open of this thread was answered with, and the server process that gave
// it: the thread's next open of a pipe of that server sends it, so that a server that pairs
// that pipe with the one opened before knows this client from another (a client opens its
// pipes one after another on one thread).
struct LastOpen
{
    pid_t server = 0;
    PipeToken token = 0;
};
thread_local LastOpen tLastOpen;

// Connects to the name's socket, checks who serves it, says what is wanted and waits for the
// answer (at most `limitMs`): ERROR_SUCCESS with *connected set, else the error to report.
DWORD Handshake(const std::string& socketName, PipeHandshake intent, DWORD limitMs, int* connected)
{
    FolderDescriptor folder(PipeFolder());
    if (folder.fd < 0)
        return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
    sockaddr_un address;
    socklen_t length;
    if (!LocalSocketAddress(folder.fd, socketName, &address, &length))
        return ERROR_FILE_NOT_FOUND;
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return errno == EMFILE || errno == ENFILE ? ERROR_TOO_MANY_OPEN_FILES : ERROR_NOT_ENOUGH_MEMORY;
    DWORD error = ERROR_SUCCESS;
    PeerIdentity server;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0)
    {
        // No socket, or one left by a server that is gone: no such pipe. A full backlog: busy.
        error = errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED
                : errno == EAGAIN                 ? ERROR_PIPE_BUSY
                                                  : ERROR_FILE_NOT_FOUND;
    }
    else if (!GetPeerIdentity(fd, &server) || !IsTrustedServer(server))
    {
        // A device's server is root's (or, in a machine root of one's own, one's own): another
        // account's socket in its place is left before a word is said to it.
        OutputDebugStringA(("pipe " + socketName + " refused: " + UntrustedServerText(server) + "\n").c_str());
        error = ERROR_ACCESS_DENIED;
    }
    else
    {
        // A server that refuses this client answers before the intent arrives and closes: its
        // answer is read all the same.
        char said[1 + kPipeTokenSize] = {intent};
        size_t saying = 1;
        if (intent == kPipeIntentOpen && tLastOpen.server == server.Pid && server.Pid != 0)
        {
            std::memcpy(said + 1, &tLastOpen.token, kPipeTokenSize);
            saying += kPipeTokenSize;
        }
        send(fd, said, saying, MSG_NOSIGNAL);
        char answer[1 + kPipeTokenSize] = {};
        char& byte = answer[0];
        WaitDeadline deadline(limitMs);
        ssize_t answered;
        for (;;)
        {
            pollfd fds[2] = {{fd, POLLIN, 0}, {deadline.WakeDescriptor(), POLLIN, 0}};
            poll(fds, deadline.WakeDescriptor() >= 0 ? 2 : 1, deadline.PollTimeout());
            if (fds[0].revents)
            {
                // A reset is reported once, before what the server sent before closing.
                answered = recv(fd, answer, sizeof answer, MSG_DONTWAIT);
                if (answered >= 0 || (errno != EAGAIN && errno != ECONNRESET))
                    break;
            }
            else if (deadline.Expired())
            {
                answered = -2;
                break;
            }
        }
        if (answered >= 1 && byte == kPipeAccepted)
        {
            error = ERROR_SUCCESS;
            if (intent == kPipeIntentOpen && answered == static_cast<ssize_t>(sizeof answer))
            {
                tLastOpen.server = server.Pid;
                std::memcpy(&tLastOpen.token, answer + 1, kPipeTokenSize);
            }
        }
        else if (answered == 1 && byte == kPipeRefused)
            error = ERROR_ACCESS_DENIED;
        else if (answered == -2 && intent == kPipeIntentWait)
            error = ERROR_SEM_TIMEOUT;
        else if (answered <= 0 && intent == kPipeIntentWait)
            error = ERROR_FILE_NOT_FOUND; // the name went away while waiting
        else
            error = ERROR_PIPE_BUSY;
    }
    if (error != ERROR_SUCCESS)
        close(fd);
    else
        *connected = fd;
    return error;
}
}

bool IsPipeName(LPCWSTR name)
{
    static const WCHAR kPrefix[] = u"\\\\.\\pipe\\";
    size_t length = wcslen(kPrefix);
    if (!name)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (!name[i] || towlower(name[i]) != kPrefix[i])
            return false;
    return true;
}

HANDLE OpenNamedPipe(LPCWSTR name, DWORD creationDisposition)
{
    std::string socketName;
    if (!PipeSocketName(name, &socketName))
        return INVALID_HANDLE_VALUE;
    if (creationDisposition != OPEN_EXISTING)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    int fd = -1;
    DWORD error = Handshake(socketName, kPipeIntentOpen, kPipeHandshakeLimitMs, &fd);
    if (error != ERROR_SUCCESS)
    {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = InsertHandle(std::make_shared<PipeClientEnd>(std::make_shared<PipeConnection>(fd)));
    return handle ? handle : INVALID_HANDLE_VALUE;
}

// CreateFileW opens pipe names through this library.
const bool kPipeNamespaceClaimed = (ClaimFileNamespace({IsPipeName, OpenNamedPipe}), true);
}

BOOL WaitNamedPipeW(LPCWSTR name, DWORD timeOut)
{
    std::string socketName;
    if (!Platform::PipeSocketName(name, &socketName))
        return FALSE;
    constexpr DWORD kDefaultWaitMs = 50;
    DWORD limit = timeOut == NMPWAIT_USE_DEFAULT_WAIT ? kDefaultWaitMs
                  : timeOut == NMPWAIT_WAIT_FOREVER   ? INFINITE
                                                      : timeOut;
    int fd = -1;
    DWORD error = Platform::Handshake(socketName, Platform::kPipeIntentWait, limit, &fd);
    if (error != ERROR_SUCCESS)
    {
        SetLastError(error);
        return FALSE;
    }
    close(fd);
    return TRUE;
}
