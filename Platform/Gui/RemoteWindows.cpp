// Windows of this user's other processes: the class sockets in the user's run folder, the
// thread that serves them, and the handles that stand for the windows found there.
#include "Platform/Gui/RemoteWindows.h"

#include "Platform/Access/LocalSocket.h"
#include "Platform/Core/DebugOutput.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Gui/Activation.h"
#include "Platform/Gui/GuiTestHooks.h"
#include "Platform/Gui/WindowGeometry.h"
#include "Platform/Gui/WindowState.h"
#include "Platform/Text/TextConversion.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
using namespace Platform::Gui;

// The most bytes a WM_COPYDATA carries to another process.
constexpr size_t kMaxCopyData = 1 << 20;
constexpr uint32_t kOnPopup = 0x100;

// One message on the socket: this record, then the copy-data bytes.
struct Request
{
    uint32_t Call; // a RemoteCall, with kOnPopup for a call on the window's last active pop-up
    int32_t Argument;
    uint64_t WParam;
    uint64_t Code;
};

struct Answer
{
    uint32_t Found; // 0: no window of the class is left in the serving process
    uint32_t Reserved;
    int64_t Result;
};

// A class published by this process.
struct Published
{
    std::u16string ClassName;
    std::string Folder;
    int Listener = -1; // -1: not published (another process has the class, or no folder)
    int Windows = 0;
};

struct RemoteWindow
{
    std::string Folder;
    std::string Name;
    bool Popup = false; // stands for the last active pop-up of the class's window
};

// Guards everything below; taken after the window lock, never before it. The lock and the
// tables are never destroyed: the detached serving thread may still use them as the process ends.
std::mutex& RemoteLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}
std::map<std::string, Published>& PublishedLocked()
{
    static auto* published = new std::map<std::string, Published>;
    return *published;
}
std::vector<int>& ClosingLocked() // listeners withdrawn, closed by the serving thread
{
    static auto* closing = new std::vector<int>;
    return *closing;
}
bool serving = false;
int wake = -1;
std::map<uintptr_t, RemoteWindow>& RemoteWindowsLocked()
{
    static std::map<uintptr_t, RemoteWindow> windows;
    return windows;
}
// Handles of other processes' windows: never a multiple of 4, as the handles of ours are.
uintptr_t nextRemoteHandle = 0x7F000002;

std::atomic<int64_t> presentedPeerUid{-1};

// The socket of a class: its name in lower case (class names compare without regard to case),
// "/" and "%" escaped; empty for a name too long for a socket address.
std::string SocketName(const std::u16string& className)
{
    std::string name = "window.";
    for (char c : Platform::Utf16ToUtf8(className.c_str(), className.size()))
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c == '/' || c == '%')
            name += c == '/' ? "%2f" : "%25";
        else
            name += c;
    }
    return name.size() > 80 ? std::string() : name;
}

void Wake()
{
    uint64_t one = 1;
    if (wake >= 0)
        (void)!write(wake, &one, sizeof one);
}

bool SameUser(int connection)
{
    Platform::PeerIdentity peer;
    if (!Platform::GetPeerIdentity(connection, &peer))
        return false;
    int64_t presented = presentedPeerUid.load();
    return (presented >= 0 ? static_cast<uid_t>(presented) : peer.Uid) == geteuid();
}

// Carries out one call on the topmost window of the class in this process.
Answer Carry(const std::u16string& className, const Request& request, std::vector<BYTE>& data)
{
    Answer answer{};
    HWND found = FindOwnWindow(className.c_str(), nullptr);
    if (!found)
        return answer;
    answer.Found = 1;
    answer.Result = RunOnWindowThread(found, [&]() -> LRESULT {
        HWND window = (request.Call & kOnPopup) ? GetLastActivePopup(found) : found;
        switch (static_cast<RemoteCall>(request.Call & ~kOnPopup))
        {
        case RemoteCall::CopyData:
        {
            COPYDATASTRUCT copy{static_cast<ULONG_PTR>(request.Code), static_cast<DWORD>(data.size()),
                                data.empty() ? nullptr : data.data()};
            return SendMessageW(window, WM_COPYDATA, static_cast<WPARAM>(request.WParam),
                                reinterpret_cast<LPARAM>(&copy));
        }
        case RemoteCall::BringToTop:
            return BringWindowToTop(window);
        case RemoteCall::SetForeground:
            return SetForegroundWindow(window);
        case RemoteCall::Show:
            return ShowWindow(window, request.Argument);
        case RemoteCall::IsIconic:
            return IsIconic(window);
        case RemoteCall::Exists:
            return TRUE;
        case RemoteCall::HasPopup:
            return GetLastActivePopup(window) != window;
        }
        return 0;
    });
    return answer;
}

// One connection: a peer of another user gets no answer at all.
void Serve(int connection, const std::u16string& className)
{
    if (!SameUser(connection))
    {
        OutputDebugStringA("Windows: a request from another user's process was refused\n");
        return;
    }
    timeval limit{5, 0};
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::vector<BYTE> message(sizeof(Request) + kMaxCopyData);
    ssize_t received = recv(connection, message.data(), message.size(), MSG_TRUNC);
    if (received < static_cast<ssize_t>(sizeof(Request)) || static_cast<size_t>(received) > message.size())
        return;
    Request request;
    std::memcpy(&request, message.data(), sizeof request);
    std::vector<BYTE> data(message.begin() + sizeof request, message.begin() + received);
    Answer answer = Carry(className, request, data);
    send(connection, &answer, sizeof answer, MSG_NOSIGNAL);
}

// Serves the published classes until none is left.
void ServeClasses()
{
    for (;;)
    {
        std::vector<pollfd> entries{{wake, POLLIN, 0}};
        std::vector<std::u16string> classes{{}};
        {
            std::lock_guard<std::mutex> guard(RemoteLock());
            for (int listener : ClosingLocked())
                close(listener);
            ClosingLocked().clear();
            for (auto& [name, published] : PublishedLocked())
                if (published.Listener >= 0)
                {
                    entries.push_back({published.Listener, POLLIN, 0});
                    classes.push_back(published.ClassName);
                }
            if (entries.size() == 1)
            {
                serving = false;
                return;
            }
        }
        if (poll(entries.data(), entries.size(), -1) < 0)
            continue;
        uint64_t count;
        if (entries[0].revents)
            (void)!read(wake, &count, sizeof count);
        for (size_t i = 1; i < entries.size(); ++i)
        {
            if (!entries[i].revents)
                continue;
            int connection = accept4(entries[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            Serve(connection, classes[i]);
            close(connection);
        }
    }
}

HWND NewRemoteHandleLocked(const std::string& folder, const std::string& name, bool popup = false)
{
    for (auto& [handle, window] : RemoteWindowsLocked())
        if (window.Folder == folder && window.Name == name && window.Popup == popup)
            return reinterpret_cast<HWND>(handle);
    uintptr_t handle = nextRemoteHandle;
    nextRemoteHandle += 4;
    RemoteWindowsLocked()[handle] = {folder, name, popup};
    return reinterpret_cast<HWND>(handle);
}

HWND ReachRemoteWindow(const std::string& folder, const std::string& name)
{
    if (name.empty())
        return nullptr;
    HWND handle;
    {
        std::lock_guard<std::mutex> guard(RemoteLock());
        handle = NewRemoteHandleLocked(folder, name);
    }
    return CallRemoteWindow(handle, RemoteCall::Exists) ? handle : nullptr;
}
}

namespace Platform::Gui
{
void WindowOfClassMade(const std::u16string& className)
{
    std::string name = SocketName(className);
    if (name.empty())
        return;
    std::lock_guard<std::mutex> guard(RemoteLock());
    Published& published = PublishedLocked()[name];
    if (published.Windows++ > 0)
        return;
    published.ClassName = className;
    published.Folder = UserRunFolder();
    std::string error;
    if (published.Folder.empty() || !EnsureOwnFolder(published.Folder, &error) ||
        (published.Listener = ListenPrivateLocalSocket(published.Folder, name, &error)) < 0)
    {
        // Another process of the user has the class: a second start reaches that one.
        OutputDebugStringA(
            ("Windows: the class " + name + " is not reachable from other processes: " + error + "\n").c_str());
        return;
    }
    if (wake < 0)
        wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!serving)
    {
        serving = true;
        std::thread(ServeClasses).detach();
    }
    else
        Wake();
}

void WindowOfClassGoneLocked(const std::u16string& className)
{
    std::string name = SocketName(className);
    std::lock_guard<std::mutex> guard(RemoteLock());
    auto found = PublishedLocked().find(name);
    if (found == PublishedLocked().end() || --found->second.Windows > 0)
        return;
    if (found->second.Listener >= 0)
    {
        RemoveLocalSocket(found->second.Folder, name);
        ClosingLocked().push_back(found->second.Listener);
        Wake();
    }
    PublishedLocked().erase(found);
}

HWND FindRemoteWindow(LPCWSTR className)
{
    std::string folder = UserRunFolder();
    std::string error;
    if (!className || folder.empty() || !EnsureOwnFolder(folder, &error))
        return nullptr;
    return ReachRemoteWindow(folder, SocketName(className));
}

HWND RemotePopupOf(HWND window)
{
    if (!CallRemoteWindow(window, RemoteCall::HasPopup).value_or(FALSE))
        return window;
    std::lock_guard<std::mutex> guard(RemoteLock());
    auto found = RemoteWindowsLocked().find(reinterpret_cast<uintptr_t>(window));
    if (found == RemoteWindowsLocked().end() || found->second.Popup)
        return window;
    return NewRemoteHandleLocked(found->second.Folder, found->second.Name, true);
}

bool IsRemoteWindow(HWND window)
{
    std::lock_guard<std::mutex> guard(RemoteLock());
    return RemoteWindowsLocked().count(reinterpret_cast<uintptr_t>(window)) > 0;
}

std::optional<LRESULT> CallRemoteWindow(HWND window, RemoteCall call, int32_t argument, WPARAM wParam,
                                        const COPYDATASTRUCT* data)
{
    RemoteWindow remote;
    {
        std::lock_guard<std::mutex> guard(RemoteLock());
        auto found = RemoteWindowsLocked().find(reinterpret_cast<uintptr_t>(window));
        if (found == RemoteWindowsLocked().end())
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return std::nullopt;
        }
        remote = found->second;
    }
    size_t bytes = data ? data->cbData : 0;
    if (bytes > kMaxCopyData || (bytes && !data->lpData))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    Request request{static_cast<uint32_t>(call) | (remote.Popup ? kOnPopup : 0), argument,
                    static_cast<uint64_t>(wParam), data ? static_cast<uint64_t>(data->dwData) : 0};
    std::vector<BYTE> message(sizeof request + bytes);
    std::memcpy(message.data(), &request, sizeof request);
    if (bytes)
        std::memcpy(message.data() + sizeof request, data->lpData, bytes);
    int connection = ConnectLocalSocket(remote.Folder, remote.Name);
    if (connection < 0)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return std::nullopt;
    }
    Answer answer{};
    bool answered =
        send(connection, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size()) &&
        recv(connection, &answer, sizeof answer, 0) == static_cast<ssize_t>(sizeof answer);
    close(connection);
    if (!answered)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return std::nullopt;
    }
    if (!answer.Found)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return std::nullopt;
    }
    return static_cast<LRESULT>(answer.Result);
}
}

namespace Platform
{
void PresentPeerUidForTests(int64_t uid)
{
    presentedPeerUid = uid;
}

HWND ReachWindowOfClassIn(const std::string& folder, LPCWSTR className)
{
    return className ? ReachRemoteWindow(folder, SocketName(className)) : nullptr;
}
}
