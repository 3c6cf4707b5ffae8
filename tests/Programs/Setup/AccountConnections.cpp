// account_connections KIND [TARGET] [COUNT]: one account's client of a socket a root process
// serves, for the table of what one account's connections cost root's servers. Opens COUNT
// connections (default 1) of the kind one after another, each as the system's clients open one,
// until one is refused; prints "held N", and "refused: WHY" when one was; then holds them until
// its standard input ends. KIND:
//   devhost             the device host's control socket; each connection asks for the clock
//   interface PATH      a device interface of the device host (CreateFileW)
//   pipes ID            a device's server: its request pipe, then its notification pipe
//                       (CreateFileW of \\.\pipe\S<ID> and \\.\pipe\N<ID>), a connection a pair
//   service NAME        a service's control socket; each connection asks for the service's state
#include "Platform/Access/LocalSocketAddress.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Core/WinError.h"
#include "Platform/Files/FileIo.h"
#include "Platform/Pipes/NamedPipes.h"
#include "Platform/Service/ServiceControlProtocol.h"
#include "Platform/Text/TextConversion.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace
{
// A message on a connected message socket and its answer: empty when none came.
std::string Exchange(int socket, const void* request, size_t size)
{
    // A server that refuses the peer answers at once and closes: the send may fail, the answer
    // still waits.
    send(socket, request, size, MSG_NOSIGNAL);
    timeval limit{30, 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char answer[256];
    ssize_t got = recv(socket, answer, sizeof answer, 0);
    return got > 0 ? std::string(answer, static_cast<size_t>(got)) : std::string();
}

// One connection of the kind: empty when it is held, else why it was refused.
std::string Open(const std::string& kind, const std::string& target)
{
    if (kind == "devhost" || kind == "service")
    {
        const bool service = kind == "service";
        int socket = service ? Platform::ConnectLocalSocket(Platform::ServiceControlFolder(), target)
                             : Platform::ConnectLocalSocket(Platform::RunFolder(), "devhost");
        if (socket < 0)
            return std::string("cannot connect: ") + std::strerror(errno);
        std::string answer;
        if (service)
        {
            Platform::ServiceControlRequest request{SERVICE_CONTROL_INTERROGATE, 0, 0};
            answer = Exchange(socket, &request, sizeof request);
            Platform::ServiceControlAnswer read{};
            std::memcpy(&read, answer.data(), std::min(answer.size(), sizeof read));
            if (answer.size() >= sizeof read && read.Error == ERROR_SUCCESS)
                return {};
            answer = answer.empty() ? "no answer" : "error " + std::to_string(read.Error);
        }
        else
        {
            answer = Exchange(socket, "clock", 5);
            if (answer.rfind("ok ", 0) == 0)
                return {};
        }
        close(socket);
        return answer.empty() ? "no answer" : answer;
    }
    for (const std::string& name : kind == "pipes"
                                       ? std::vector<std::string>{"\\\\.\\pipe\\S" + target, "\\\\.\\pipe\\N" + target}
                                       : std::vector<std::string>{target})
    {
        std::u16string wide = Platform::Utf8ToUtf16(name.c_str(), name.size());
        HANDLE handle;
        // As the client library does: every instance busy, it waits for one and tries again; a
        // pipe not there yet (the server makes a client's notification pipe once its request
        // pipe is open), it tries again a while later, 100 times at most.
        for (int missing = 0;; ++missing)
        {
            handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (handle != INVALID_HANDLE_VALUE || kind != "pipes")
                break;
            if (GetLastError() == ERROR_PIPE_BUSY && WaitNamedPipeW(wide.c_str(), 20000))
                continue;
            if (GetLastError() != ERROR_FILE_NOT_FOUND || missing >= 100)
                break;
            usleep(50000);
        }
        if (handle == INVALID_HANDLE_VALUE)
            return name + ": error " + std::to_string(GetLastError());
    }
    return {};
}
}

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: account_connections KIND [TARGET] [COUNT]\n");
        return 2;
    }
    const std::string kind = argv[1];
    const bool targeted = kind != "devhost";
    const std::string target = targeted && argc > 2 ? argv[2] : "";
    const int count = argc > (targeted ? 3 : 2) ? std::atoi(argv[targeted ? 3 : 2]) : 1;
    int held = 0;
    std::string refusal;
    while (held < count && (refusal = Open(kind, target)).empty())
        ++held;
    std::printf("held %d\n", held);
    if (!refusal.empty())
        std::printf("refused: %s\n", refusal.c_str());
    std::fflush(stdout);
    char ignored[64];
    while (read(STDIN_FILENO, ignored, sizeof ignored) > 0)
    {
    }
    return 0;
}
