#include "tests/support/Mdns/ZeroconfPeer.h"

#include "tests/support/BuildPaths.h"
#include "tests/support/Net/NetworkTestKit.h"

#include <gtest/gtest.h>

#include <csignal>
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
// Registering probes the name first (about a second and a half); the goodbye is quicker.
constexpr int kAnswerLimitMs = 20000;
constexpr int kQuitChecks = 200;
constexpr useconds_t kQuitCheckUs = 50000;
}

ZeroconfPeer::ZeroconfPeer()
{
    // Its input is a socket, so that a send to a peer that has died fails instead of raising
    // SIGPIPE in the test.
    int toPeer[2], fromPeer[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, toPeer) != 0)
        return;
    if (pipe2(fromPeer, O_CLOEXEC) != 0)
    {
        close(toPeer[0]);
        close(toPeer[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toPeer[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromPeer[1], STDOUT_FILENO);
    // Debian's interpreter: the first python3 on PATH may not see Debian's packages.
    std::vector<std::string> line =
        InPeerNamespace(TOLVAR_DEBIAN_PYTHON, {SourcePath("tests/support/Mdns/zeroconf-peer"), "192.0.2.2"});
    std::vector<char*> argv;
    for (std::string& word : line)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        mPid = pid;
    posix_spawn_file_actions_destroy(&actions);
    close(toPeer[1]);
    close(fromPeer[1]);
    mToPeer = toPeer[0];
    mFromPeer = fromPeer[0];
}

ZeroconfPeer::~ZeroconfPeer()
{
    if (mPid > 0)
    {
        // The peer closes its responder (goodbyes included) on "quit" or at the end of its input.
        Command({"quit"});
        close(mToPeer);
        // Its goodbyes take a moment; a peer that hangs is ended.
        int status = 0;
        for (int check = 0; check < kQuitChecks && waitpid(mPid, &status, WNOHANG) == 0; ++check)
            usleep(kQuitCheckUs);
        if (waitpid(mPid, &status, WNOHANG) == 0)
        {
            kill(mPid, SIGKILL);
            waitpid(mPid, &status, 0);
        }
    }
    else if (mToPeer >= 0)
        close(mToPeer);
    if (mFromPeer >= 0)
        close(mFromPeer);
}

bool ZeroconfPeer::Register(const std::string& instance, const std::string& type, const std::string& address,
                            uint16_t port, const std::vector<std::string>& txt)
{
    std::vector<std::string> words{"register", instance, type, address, std::to_string(port)};
    words.insert(words.end(), txt.begin(), txt.end());
    return Command(words);
}

bool ZeroconfPeer::Unregister(const std::string& instance, const std::string& type)
{
    return Command({"unregister", instance, type});
}

bool ZeroconfPeer::Command(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : "\t") + word;
    text += '\n';
    if (send(mToPeer, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
    {
        ADD_FAILURE() << "zeroconf peer: cannot send " << words.front();
        return false;
    }
    if (words.front() == "quit")
        return true;
    // The answer line.
    for (;;)
    {
        const size_t end = mPending.find('\n');
        if (end != std::string::npos)
        {
            const std::string answer = mPending.substr(0, end);
            mPending.erase(0, end + 1);
            if (answer == "ok")
                return true;
            ADD_FAILURE() << "zeroconf peer: " << words.front() << ": " << answer;
            return false;
        }
        pollfd entry{mFromPeer, POLLIN, 0};
        char buffer[256];
        ssize_t count = poll(&entry, 1, kAnswerLimitMs) == 1 ? read(mFromPeer, buffer, sizeof buffer) : 0;
        if (count <= 0)
        {
            ADD_FAILURE() << "zeroconf peer: no answer to " << words.front();
            return false;
        }
        mPending.append(buffer, static_cast<size_t>(count));
    }
}
}
