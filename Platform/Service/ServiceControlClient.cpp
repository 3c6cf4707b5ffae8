// The requester's side of a service's control socket.
#include "Platform/Access/LocalSocket.h"
#include "Platform/Core/FileDescriptor.h"
#include "Platform/Core/WinError.h"
#include "Platform/Service/InstanceOutOfReach.h"
#include "Platform/Service/ServiceControlProtocol.h"
#include "Platform/Text/TextConversion.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace
{
// How long a request waits for the service to answer: its handler runs meanwhile.
constexpr int kAnswerLimitMs = 30000;
}

namespace Platform
{
DWORD SendServiceControl(const std::u16string& serviceName, DWORD control, DWORD eventType, const void* data,
                         DWORD dataSize, SERVICE_STATUS* status)
{
    if (dataSize > kMaxServiceControlData || (dataSize && !data))
        return ERROR_INVALID_PARAMETER;
    FileDescriptor service{
        ConnectLocalSocket(ServiceControlFolder(), Utf16ToUtf8(serviceName.c_str(), serviceName.size()))};
    // A queue that others keep full is waited on as long as an answer would be.
    if (service.Get() < 0 && errno == ETIMEDOUT)
        return ERROR_SERVICE_REQUEST_TIMEOUT;
    // No socket to reach is no instance running, unless one runs on out of reach.
    if (service.Get() < 0)
        return InstanceRunsOutOfReach(Utf16ToUtf8(serviceName.c_str(), serviceName.size()))
                   ? ERROR_SERVICE_CANNOT_ACCEPT_CTRL
                   : ERROR_SERVICE_NOT_ACTIVE;
    // Only root serves a control socket (its folder is root's alone): a request goes to no one
    // else, and no one else's answer is believed, whoever put a socket on the way to it.
    PeerIdentity peer;
    if (!GetPeerIdentity(service.Get(), &peer) || peer.Uid != 0)
        return ERROR_ACCESS_DENIED;

    ServiceControlRequest request{control, eventType, dataSize};
    std::vector<uint8_t> message(sizeof(request) + dataSize);
    std::memcpy(message.data(), &request, sizeof(request));
    if (dataSize)
        std::memcpy(message.data() + sizeof(request), data, dataSize);
    // A refusal may come at once, before the request is read: its answer is still waiting
    // when the send finds the connection closed.
    bool sent =
        send(service.Get(), message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size());

    pollfd entry{service.Get(), POLLIN, 0};
    int ready;
    while ((ready = poll(&entry, 1, kAnswerLimitMs)) < 0 && errno == EINTR)
    {
    }
    if (ready == 0)
        return sent ? ERROR_SERVICE_REQUEST_TIMEOUT : ERROR_SERVICE_NOT_ACTIVE;
    ServiceControlAnswer answer{};
    ssize_t received = recv(service.Get(), &answer, sizeof(answer), MSG_TRUNC);
    if (received == 0 || received < 0)
        return ERROR_SERVICE_NOT_ACTIVE;
    if (received != static_cast<ssize_t>(sizeof(answer)))
        return ERROR_INVALID_DATA;
    if (status)
        *status = answer.Status;
    return answer.Error;
}
}
