// Device notifications over the device host's subscriptions.
#include "Platform/Access/AccessGroup.h"
#include "Platform/Access/LocalSocketAddress.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Core/WinError.h"
#include "Platform/DeviceHost/DeviceHostProtocol.h"
#include "Platform/Service/Dbt.h"
#include "Platform/Service/DeviceSubscriptions.h"
#include "Platform/Text/TextConversion.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace Platform
{
namespace
{
// A bound for a host busy with its driver on a loaded machine; a host answers at once otherwise.
constexpr int kAnswerLimitMs = 30000;
// Take makes one recv of at most this many bytes per report, so it also bounds the length of a
// single report.
constexpr size_t kMaxReport = 1024;
// The bytes in front of the name. The structure's sizeof will not do for this, as it also counts
// dbcc_name's own element and any padding behind it.
constexpr size_t kNameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);

// A connection to the host that has subscribed to the class: its descriptor, or -1 with the
// error to set.
int Subscribe(const GUID& interfaceClass, DWORD* error)
{
    int socket = ConnectLocalSocket(RunFolder(), "devhost");
    if (socket < 0)
    {
        *error = errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
        return -1;
    }
    // Reports of another account's socket in the host's place are never believed.
    PeerIdentity host;
    if (!GetPeerIdentity(socket, &host) || !IsTrustedServer(host))
    {
        close(socket);
        *error = ERROR_ACCESS_DENIED;
        return -1;
    }
    std::string request = "subscribe " + DeviceHost::GuidText(interfaceClass);
    pollfd ready = {socket, POLLIN, 0};
    char answer[64] = {};
    ssize_t length = -1;
    // MSG_NOSIGNAL turns a host that has hung up into a failed send instead of a SIGPIPE that
    // would end the process. A failed or partial send leaves `length` at -1.
    if (send(socket, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()))
    {
        int polled;
        while ((polled = poll(&ready, 1, kAnswerLimitMs)) < 0 && errno == EINTR)
        {
        }
        if (polled == 1)
            length = recv(socket, answer, sizeof(answer) - 1, 0);
    }
    // The buffer is zeroed and recv gets one byte less than it holds, so strcmp finds a
    // terminator. On success the open socket passes to the caller, who must close it.
    if (length == 2 && std::strcmp(answer, "ok") == 0)
        return socket;
    close(socket);
    *error = length < 0 ? ERROR_SEM_TIMEOUT : ERROR_ACCESS_DENIED;
    return -1;
}
}

// Takes ownership of the socket. Handles count up and are not given out again after a removal, so
// a stale handle cannot hit a newer subscription.
uintptr_t DeviceSubscriptions::Add(int socket)
{
    std::lock_guard<std::mutex> guard(mLock);
    uintptr_t handle = mNext++;
    mSockets[handle] = socket;
    return handle;
}

bool DeviceSubscriptions::Remove(uintptr_t handle)
{
    std::lock_guard<std::mutex> guard(mLock);
    auto found = mSockets.find(handle);
    if (found == mSockets.end())
        return false;
    // Take has already closed a descriptor that reads -1. Such an entry is still erased, and the
    // call succeeds.
    if (found->second >= 0)
        close(found->second);
    mSockets.erase(found);
    return true;
}

// Returns a copy, so the caller can wait on the descriptors without holding the lock. Entries at
// -1 are left out, as there is nothing to wait for.
std::vector<std::pair<uintptr_t, int>> DeviceSubscriptions::Watched()
{
    std::lock_guard<std::mutex> guard(mLock);
    std::vector<std::pair<uintptr_t, int>> watched;
    for (const auto& [handle, socket] : mSockets)
        if (socket >= 0)
            watched.emplace_back(handle, socket);
    return watched;
}

std::vector<std::string> DeviceSubscriptions::Take(uintptr_t handle)
{
    std::vector<std::string> reports;
    std::lock_guard<std::mutex> guard(mLock);
    auto found = mSockets.find(handle);
    if (found == mSockets.end() || found->second < 0)
        return reports;
    // Reads until the socket is empty. The lock is held throughout, which MSG_DONTWAIT makes
    // bearable: recv returns at once when nothing is queued.
    for (;;)
    {
        char report[kMaxReport];
        ssize_t length = recv(found->second, report, sizeof(report), MSG_DONTWAIT);
        if (length > 0)
        {
            reports.emplace_back(report, static_cast<size_t>(length));
            continue;
        }
        // Nothing more is queued, or a signal came in between; the connection stays open and a
        // later call reads on. A length of 0 or another error falls through to the close.
        if (length < 0 && (errno == EAGAIN || errno == EINTR))
            return reports;
        close(found->second);
        found->second = -1;
        return reports;
    }
}

// Handles given out before are unknown afterwards, so Remove returns false for them. mNext is not
// reset, which keeps later handles distinct from them.
void DeviceSubscriptions::Clear()
{
    std::lock_guard<std::mutex> guard(mLock);
    for (const auto& [handle, socket] : mSockets)
        if (socket >= 0)
            close(socket);
    mSockets.clear();
}

// Turns a report of the form "arrival <class> <path>" or "removal <class> <path>" into the block a
// device event carries. The outputs are written only once the whole report has been accepted.
bool ReadDeviceReport(const std::string& report, DWORD* eventType, std::vector<uint8_t>* broadcast)
{
    size_t classStart = report.find(' ');
    if (classStart == std::string::npos)
        return false;
    std::string verb = report.substr(0, classStart);
    if (verb != "arrival" && verb != "removal")
        return false;
    size_t pathStart = report.find(' ', classStart + 1);
    GUID interfaceClass;
    // In "arrival X p" the blanks are at 7 and 9, so the class is the 1 character from 8 on. Only
    // the first two blanks separate, so the path may contain more.
    if (pathStart == std::string::npos ||
        !DeviceHost::ParseGuidText(report.substr(classStart + 1, pathStart - classStart - 1), &interfaceClass))
        return false;
    std::string pathText = report.substr(pathStart + 1);
    // ReadDeviceBroadcast stops at the first zero unit, so a zero inside the path would cut it
    // short there.
    if (pathText.empty() || pathText.find('\0') != std::string::npos)
        return false;
    std::u16string path = Utf8ToUtf16(pathText.data(), pathText.size());
    // The 1 is for the terminator: a path of 10 units takes 22 bytes after kNameOffset.
    size_t size = kNameOffset + (path.size() + 1) * sizeof(char16_t);
    if (path.empty() || size > kMaxDeviceBroadcast)
        return false;
    size = std::max(size, sizeof(DEV_BROADCAST_DEVICEINTERFACE_W));
    // The zero fill also provides the name's terminator, since only the path's own units are
    // copied in below.
    broadcast->assign(size, 0);
    DEV_BROADCAST_DEVICEINTERFACE_W header{};
    header.dbcc_size = static_cast<DWORD>(size);
    header.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    header.dbcc_classguid = interfaceClass;
    std::memcpy(broadcast->data(), &header, kNameOffset);
    std::memcpy(broadcast->data() + kNameOffset, path.data(), path.size() * sizeof(char16_t));
    *eventType = verb == "arrival" ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE;
    return true;
}

// The reverse of ReadDeviceReport. `data` must be readable for kNameOffset bytes at least, and for
// as many as its dbcc_size states.
bool ReadDeviceBroadcast(const void* data, GUID* interfaceClass, std::u16string* path)
{
    if (!data)
        return false;
    DEV_BROADCAST_DEVICEINTERFACE_W header;
    // Only the fixed part is copied, because the real size is not known before dbcc_size has been
    // read.
    std::memcpy(&header, data, kNameOffset);
    if (header.dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE || header.dbcc_size < kNameOffset ||
        header.dbcc_size > kMaxDeviceBroadcast)
        return false;
    *interfaceClass = header.dbcc_classguid;
    const uint8_t* name = static_cast<const uint8_t*>(data) + kNameOffset;
    // The division drops an odd last byte: 5 bytes of name give 2 units. This count ends the loop
    // when the name has no terminator.
    size_t units = (header.dbcc_size - kNameOffset) / sizeof(char16_t);
    path->clear();
    for (size_t i = 0; i < units; ++i)
    {
        char16_t unit;
        // Copied bytewise, as `data` need not be aligned for char16_t.
        std::memcpy(&unit, name + i * sizeof(char16_t), sizeof(unit));
        if (unit == 0)
            break;
        path->push_back(unit);
    }
    return true;
}
}

HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags)
{
    if (flags != DEVICE_NOTIFY_SERVICE_HANDLE || !filter)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DEV_BROADCAST_DEVICEINTERFACE_W wanted;
    std::memcpy(&wanted, filter, sizeof(wanted));
    if (wanted.dbcc_size < sizeof(wanted) || wanted.dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!Platform::IsCurrentStatusHandle(recipient))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    DWORD error = ERROR_SUCCESS;
    // Comes after the argument checks because it connects to the host and may wait for its answer.
    int socket = Platform::Subscribe(wanted.dbcc_classguid, &error);
    if (socket < 0)
    {
        SetLastError(error);
        return nullptr;
    }
    uintptr_t handle = Platform::TheDeviceSubscriptions().Add(socket);
    // The subscription must be added first, so that the woken dispatcher finds it in Watched.
    Platform::WakeDispatcher();
    return reinterpret_cast<HDEVNOTIFY>(handle);
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY notification)
{
    if (!Platform::TheDeviceSubscriptions().Remove(reinterpret_cast<uintptr_t>(notification)))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The descriptor is closed by now, so the dispatcher has to fetch its list again and stop
    // waiting on it.
    Platform::WakeDispatcher();
    return TRUE;
}
