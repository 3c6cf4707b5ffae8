#include "Platform/Access/AccessGroup.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Core/WaitClock.h"
#include "Platform/Pipes/NamedPipes.h"
#include "Platform/Pipes/PipeLimits.h"
#include "Platform/Core/WinError.h"

#include "tests/support/MemberAccount.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <grp.h>
#include <string>
#include <vector>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
const WCHAR kName[] = u"\\\\.\\pipe\\Guarded";
constexpr uid_t kNobody = 65534;

// Becomes "nobody", in the access group or not; false when that fails.
bool BecomeNobody(bool inGroup, gid_t group)
{
    return (inGroup ? setgroups(1, &group) : setgroups(0, nullptr)) == 0 && setgid(kNobody) == 0 &&
           setuid(kNobody) == 0;
}

DWORD OpenAs(bool inGroup, gid_t group)
{
    pid_t pid = fork();
    if (pid == 0)
    {
        if (!BecomeNobody(inGroup, group))
            _exit(255);
        HANDLE pipe = CreateFileW(kName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        _exit(pipe == INVALID_HANDLE_VALUE ? static_cast<int>(GetLastError() & 0xFF) : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status)) : 255;
}

class NamedPipeAccess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to act as other users";
        if (!Platform::AccessGroupId(&group))
            GTEST_SKIP() << "the access group " << Platform::AccessGroupName() << " does not exist here";
        ASSERT_EQ(chmod(Platform::MachineRoot().c_str(), 0755), 0);
    }

    // Opens the folders and the socket to everyone, so that only the peer checks stand.
    void OpenFileModes()
    {
        for (const std::string& path : {Platform::RunFolder(), Platform::RunFolder() + "/pipe"})
            ASSERT_EQ(chmod(path.c_str(), 0777), 0) << path;
        ASSERT_EQ(chmod((Platform::RunFolder() + "/pipe/guarded").c_str(), 0666), 0);
    }

    gid_t group = 0;
};

TEST_F(NamedPipeAccess, TheServerServesOnlyTheAccessGroup)
{
    HANDLE server = CreateNamedPipeW(kName, PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_NOWAIT,
                                     PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenAs(/*inGroup*/ false, group), static_cast<DWORD>(ERROR_ACCESS_DENIED))
        << "the file modes refuse an outsider";
    OpenFileModes();
    EXPECT_EQ(OpenAs(/*inGroup*/ false, group), static_cast<DWORD>(ERROR_ACCESS_DENIED))
        << "so does the server's peer check";
    EXPECT_EQ(OpenAs(/*inGroup*/ true, group), static_cast<DWORD>(ERROR_SUCCESS)) << "a member of the group is served";
    CloseHandle(server);
}

// A client talks only to a server of root's (or of its own account's): neither an outsider nor
// another member of the access group, serving the name where the folders let them, is believed.
TEST_F(NamedPipeAccess, AClientTalksOnlyToAServerOfRootsOrItsOwn)
{
    // Root makes its folders only in a machine root of its own; the folders are then opened to
    // everyone, as a careless administrator might.
    std::string error;
    ASSERT_TRUE(Platform::EnsureAccessFolder(Platform::RunFolder() + "/pipe", &error)) << error;
    for (const std::string& path : {Platform::MachineRoot(), Platform::RunFolder(), Platform::RunFolder() + "/pipe"})
        ASSERT_EQ(chmod(path.c_str(), 0777), 0) << path;
    for (bool member : {false, true})
    {
        SCOPED_TRACE(member ? "a member" : "an outsider");
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t pid = fork();
        if (pid == 0)
        {
            // Serving the name, the socket open to all.
            umask(0);
            HANDLE server = BecomeNobody(member, group)
                                ? CreateNamedPipeW(kName, PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_NOWAIT,
                                                   PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr)
                                : INVALID_HANDLE_VALUE;
            char state = server == INVALID_HANDLE_VALUE ? 'x' : 'r';
            if (write(ready[1], &state, 1) != 1)
                _exit(1);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char state = 0;
        EXPECT_EQ(read(ready[0], &state, 1), 1);
        close(ready[0]);
        EXPECT_EQ(state, 'r') << "the other account could not serve the name";
        if (state == 'r')
        {
            ASSERT_EQ(chmod((Platform::RunFolder() + "/pipe/guarded").c_str(), 0666), 0);
            HANDLE client = CreateFileW(kName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            EXPECT_EQ(client, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// The descriptors this process has open.
size_t OpenDescriptors()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// A member that connects to the pipe's socket again and again and says nothing (nor waits for
// an answer) holds up only itself: root's client still opens the pipe.
TEST_F(NamedPipeAccess, AMembersSilentConnectionsKeepNoOneElseOut)
{
    HANDLE server = CreateNamedPipeW(kName, PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_NOWAIT,
                                     PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    const std::string socketPath = Platform::RunFolder() + "/pipe/guarded";
    constexpr int kConnections = 100;
    const size_t before = OpenDescriptors();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    if (pid == 0)
    {
        int connected = 0;
        if (BecomeNobody(/*inGroup*/ true, group))
            for (; connected < kConnections; ++connected)
            {
                int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
                if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                    break;
            }
        char state = connected == kConnections ? 'r' : 'x';
        if (write(ready[1], &state, 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char state = 0;
    EXPECT_EQ(read(ready[0], &state, 1), 1);
    close(ready[0]);
    EXPECT_EQ(state, 'r') << "the member could not connect";
    // The server (this process) has taken what it keeps of the member's connections.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (OpenDescriptors() < before + 64 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(OpenDescriptors(), before + 64) << "the server did not take the member's connections";
    HANDLE client = CreateFileW(kName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(client, INVALID_HANDLE_VALUE) << "root's client was kept out, error " << GetLastError();
    if (client != INVALID_HANDLE_VALUE)
        CloseHandle(client);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    CloseHandle(server);
}

// What one account holds of a pipe server is bounded: a member's opens past its bound are
// answered busy, and its waiters are not told of the instances that listen, until one of its
// connections ends. Root's client and another member are served meanwhile.
TEST_F(NamedPipeAccess, AnAccountsConnectionsPastTheBoundAreAnsweredBusyUntilOneEnds)
{
    if (Platform::VirtualTimeInUse())
        GTEST_SKIP() << "the member waits on the real clock, which a case before switched off here";
    std::vector<HANDLE> instances;
    for (size_t i = 0; i < Platform::kMaxPipeConnectionsPerAccount + 4; ++i)
        instances.push_back(CreateNamedPipeW(kName, PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_NOWAIT,
                                             PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr));
    OpenFileModes();
    int report[2], proceed[2];
    ASSERT_EQ(pipe(report), 0);
    ASSERT_EQ(pipe(proceed), 0);
    pid_t member = fork();
    if (member == 0)
    {
        // What the member saw: its bound's opens served, the next busy and its wait not told;
        // then, once one of them ended, told and served.
        char seen[4] = {};
        if (TestSupport::BecomeMember())
        {
            std::vector<HANDLE> opened;
            while (opened.size() < Platform::kMaxPipeConnectionsPerAccount + 1)
            {
                HANDLE client = CreateFileW(kName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
                if (client == INVALID_HANDLE_VALUE)
                    break;
                opened.push_back(client);
            }
            seen[0] = opened.size() == Platform::kMaxPipeConnectionsPerAccount ? 'y' : 'n';
            seen[1] = GetLastError() == ERROR_PIPE_BUSY ? 'y' : 'n';
            seen[2] = !WaitNamedPipeW(kName, 200) && GetLastError() == ERROR_SEM_TIMEOUT ? 'y' : 'n';
        }
        char go;
        if (write(report[1], seen, 3) != 3 || read(proceed[0], &go, 1) != 1)
            _exit(1);
        seen[3] = WaitNamedPipeW(kName, 30000) && CreateFileW(kName, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                              OPEN_EXISTING, 0, nullptr) != INVALID_HANDLE_VALUE
                      ? 'y'
                      : 'n';
        _exit(write(report[1], seen + 3, 1) == 1 ? 0 : 1);
    }
    char seen[4] = {};
    ASSERT_EQ(read(report[0], seen, 3), 3);
    EXPECT_EQ(seen[0], 'y') << "the member's opens up to its bound are served";
    EXPECT_EQ(seen[1], 'y') << "the next one is answered busy";
    EXPECT_EQ(seen[2], 'y') << "its waiter is not told while it holds its bound";

    HANDLE root = CreateFileW(kName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(root, INVALID_HANDLE_VALUE) << "root's client is served, error " << GetLastError();
    EXPECT_EQ(TestSupport::AsMember(
                  [] {
                      return CreateFileW(kName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr) ==
                                     INVALID_HANDLE_VALUE
                                 ? 1
                                 : 0;
                  },
                  1),
              0)
        << "another member is served";

    // One of the member's connections ends: the server lets it go.
    EXPECT_TRUE(DisconnectNamedPipe(instances[0]));
    ASSERT_EQ(write(proceed[1], "g", 1), 1);
    ASSERT_EQ(read(report[0], seen + 3, 1), 1);
    EXPECT_EQ(seen[3], 'y') << "told, and served, once one of its connections ended";
    waitpid(member, nullptr, 0);
    if (root != INVALID_HANDLE_VALUE)
        CloseHandle(root);
    for (HANDLE instance : instances)
        CloseHandle(instance);
}
}
