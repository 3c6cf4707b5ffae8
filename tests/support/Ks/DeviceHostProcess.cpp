/*
 * Runs the device host as a child process, reads its standard output through a pipe and sends it
 * text requests over a local socket. The object owns the child, the pipe's read end and a control
 * connection opened by the first Ask, with -1 marking each one as absent. Callers wait for
 * FirstLine before asking anything, since the host listens only from then on. The free functions
 * do the socket work and also serve tests that want further connections.
 */
#include "tests/support/Ks/DeviceHostProcess.h"

#include "Platform/Access/LocalSocket.h"
#include "Platform/Core/MachineRoot.h"
#include "tests/support/StopChild.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace TestSupport
{
namespace
{
constexpr int kReplyLimitMs = 30000;
// How long a host may take to stop after SIGTERM, a bound for a loaded machine.
constexpr int kStopLimitMs = 30000;
}

DeviceHostProcess::DeviceHostProcess(const std::string& program, std::vector<std::string> arguments,
                                     const std::string& errorFile)
{
    int out[2];
    if (pipe(out) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (!errorFile.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    // These pointers lead into the strings of `arguments`, which must not change until the spawn
    // is done.
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid;
    // A failed spawn leaves mPid at -1, which Terminate and the destructor take as no child.
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0)
        mPid = pid;
    posix_spawn_file_actions_destroy(&actions);
    // While the parent kept this write end open, FirstLine would never see end of file from a host
    // that died silently.
    close(out[1]);
    mOutput = out[0];
}

DeviceHostProcess::~DeviceHostProcess()
{
    if (mPid > 0)
    {
        const int status = Terminate();
        EXPECT_EQ(status, 0) << "tolvar-devhost did not end cleanly (3: the driver left pool memory behind)";
    }
    if (mOutput >= 0)
        close(mOutput);
}

std::string DeviceHostProcess::FirstLine()
{
    std::string line;
    char c;
    // Reading one byte at a time takes nothing beyond the newline from the pipe; end of file or
    // 200 characters also end the line.
    while (line.size() < 200 && read(mOutput, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

int DeviceHostProcess::Terminate()
{
    if (mControl >= 0)
        close(mControl);
    mControl = -1;
    if (mPid <= 0)
        return -1;
    // A host that does not stop is a fault the caller sees; it is not left running.
    const std::optional<int> status = StopChild(mPid, "tolvar-devhost", std::chrono::milliseconds(kStopLimitMs));
    // Cleared so that a later Terminate or the destructor does not signal an id that may by then
    // belong to another process.
    mPid = -1;
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

std::string DeviceHostProcess::Ask(const std::string& request)
{
    // A failed connection leaves -1 here, so the next Ask tries again.
    if (mControl < 0)
        mControl = ConnectDeviceHost();
    return AskDeviceHost(mControl, request);
}

std::string DeviceHostProcess::PedalField(const std::string& instance, const std::string& field)
{
    std::string status = Ask("pedal " + instance);
    // The leading space and the "=" keep "rate" from matching the tail of a longer field name.
    size_t at = status.find(" " + field + "=");
    if (at == std::string::npos)
        return status;
    // In "ok rate=48000 clock=1" the match is at 2, the value starts at 2 + 4 + 2 = 8 and the next
    // space is at 13, giving "48000". For the last field no space is found and substr runs to the
    // end.
    at += field.size() + 2;
    return status.substr(at, status.find(' ', at) - at);
}

std::string DeviceHostProcess::Plug(const std::string& device)
{
    std::string answer = Ask("plug " + device);
    return answer.rfind("ok ", 0) == 0 ? answer.substr(3) : "";
}

long long DeviceHostProcess::Step(long long units)
{
    std::string answer = Ask("step " + std::to_string(units));
    return answer.rfind("ok ", 0) == 0 ? std::stoll(answer.substr(3)) : -1;
}

std::u16string ControlInterfacePath(const std::string& instancePath)
{
    std::string path =
        "\\\\?\\" + instancePath + "#{dda54a40-1e4c-11d1-a050-405705c10000}\\{ba5441a1-713d-47bd-9ac1-0dcec9af1000}";
    // Each char is widened by itself, which is right for ASCII paths only.
    return std::u16string(path.begin(), path.end());
}

int ConnectDeviceHost()
{
    return Platform::ConnectLocalSocket(Platform::RunFolder(), "devhost");
}

std::string ReceiveFromDeviceHost(int socket)
{
    pollfd ready = {socket, POLLIN, 0};
    if (poll(&ready, 1, kReplyLimitMs) != 1)
        return "(nothing)";
    char buffer[1024];
    // One receive of at most 1024 bytes counts as the whole answer; end of stream and errors both
    // read as "(closed)".
    ssize_t length = recv(socket, buffer, sizeof buffer, 0);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : "(closed)";
}

std::string AskDeviceHost(int socket, const std::string& request)
{
    // Without MSG_NOSIGNAL, a host that hung up would kill the test by SIGPIPE.
    send(socket, request.data(), request.size(), MSG_NOSIGNAL);
    return ReceiveFromDeviceHost(socket);
}
}
