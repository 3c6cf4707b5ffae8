#include "Platform/Access/AccessGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <grp.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr uid_t kNobody = 65534;

// A listening socket at an abstract address of this process's own.
int Listen(sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    std::string name = "tolvar-peer-test-" + std::to_string(getpid());
    std::copy(name.begin(), name.end(), address.sun_path + 1);
    int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0)
        return -1;
    return listener;
}

// A client that is "nobody" with the access group among its supplementary groups connects,
// and is gone (its process id free again) before the server looks at it: the groups the
// connection recorded still say who it was.
TEST(PeerIdentity, GroupsAreTheConnectionsNotThoseOfWhateverProcessHasItsIdNow)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    gid_t group;
    if (!Platform::AccessGroupId(&group))
        GTEST_SKIP() << "the access group " << Platform::AccessGroupName() << " does not exist here";
    sockaddr_un address;
    int listener = Listen(address);
    ASSERT_GE(listener, 0);
    pid_t pid = fork();
    if (pid == 0)
    {
        int client = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        bool ok = setgroups(1, &group) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0 &&
                  connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    int connection = accept(listener, nullptr, nullptr);
    ASSERT_GE(connection, 0);

    Platform::PeerIdentity peer;
    ASSERT_TRUE(Platform::GetPeerIdentity(connection, &peer));
    EXPECT_EQ(peer.Uid, kNobody);
    EXPECT_EQ(peer.Gid, kNobody);
    ASSERT_TRUE(peer.GroupsKnown) << "this kernel records the groups with the connection";
    EXPECT_NE(std::find(peer.Groups.begin(), peer.Groups.end(), group), peer.Groups.end());
    EXPECT_TRUE(Platform::IsInAccessGroup(peer));

    // Asked by process id instead, the answer is about a process that is no longer there.
    Platform::PeerIdentity byProcess = peer;
    byProcess.GroupsKnown = false;
    EXPECT_FALSE(Platform::IsInAccessGroup(byProcess));
    close(connection);
    close(listener);
}
}
