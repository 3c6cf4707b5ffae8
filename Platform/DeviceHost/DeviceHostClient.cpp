#include "Platform/DeviceHost/DeviceHostClient.h"

#include "Platform/Access/AccessGroup.h"
#include "Platform/Access/LocalSocketAddress.h"
#include "Platform/Core/MachineRoot.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace Platform::DeviceHost
{
namespace
{
// A bound for a host busy with its driver on a loaded machine; a host answers at once otherwise.
constexpr int kAnswerLimitMs = 30000;
// Interface lists of many devices come in one message.
constexpr size_t kMaxAnswer = 1 << 18;
}

AskResult AskDeviceHost(const std::string& request, std::string* answer)
{
    answer->clear();
    int socket = ConnectLocalSocket(RunFolder(), "devhost");
    if (socket < 0)
        return errno == EACCES || errno == EPERM ? AskResult::Denied : AskResult::NoHost;
    // Only root's host (or one's own, in a machine root of one's own) is believed.
    PeerIdentity host;
    if (!GetPeerIdentity(socket, &host) || !IsTrustedServer(host))
    {
        close(socket);
        return AskResult::Denied;
    }
    AskResult result = AskResult::NoAnswer;
    pollfd ready = {socket, POLLIN, 0};
    if (send(socket, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()) ||
        errno == ECONNRESET || errno == EPIPE)
    {
        int polled;
        while ((polled = poll(&ready, 1, kAnswerLimitMs)) < 0 && errno == EINTR)
        {
        }
        std::vector<char> buffer(kMaxAnswer);
        ssize_t length = polled == 1 ? recv(socket, buffer.data(), buffer.size(), 0) : -1;
        if (length > 0)
        {
            answer->assign(buffer.data(), static_cast<size_t>(length));
            result = *answer == "error access denied" ? AskResult::Denied : AskResult::Answered;
        }
    }
    close(socket);
    return result;
}
}
