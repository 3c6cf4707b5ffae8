/*
 * Checks what a program in the peer namespace can reach, by running bash there against a raw
 * listener in the test's own network. InPeerNamespace turns a command into a full command line,
 * RunProgram runs it, and the exit code tells whether the connection was made.
 */
#include "tests/support/Net/NetworkTestKit.h"

#include <gtest/gtest.h>

#include <netinet/in.h>

using TestSupport::RawPeer;

TEST(PeerNamespace, APeerStartedThereReachesTheTestOverThePair)
{
    ASSERT_FALSE(TestSupport::PeerNamespace().empty());
    RawPeer listener(RawPeer::Stream);
    ASSERT_TRUE(listener.Bind(0xC0000201, 51000) && listener.Listen()); // 192.0.2.1
    // Bash itself opens /dev/tcp/host/port as a connection, and a failure to open it becomes the
    // exit code.
    std::vector<std::string> line = TestSupport::InPeerNamespace(
        "/bin/bash", {"-c", std::string(TestSupport::IpProgram) +
                                " -4 -o addr show dev tolvar-peer1 && echo hello >/dev/tcp/192.0.2.1/51000"});
    TestSupport::ProgramResult peer =
        TestSupport::RunProgram(line.front(), std::vector<std::string>(line.begin() + 1, line.end()));
    EXPECT_EQ(peer.ExitCode, 0) << peer.Errors;
    EXPECT_NE(peer.Output.find("192.0.2.2/24"), std::string::npos) << peer.Output;
    // Accepting after the peer has ended works, because the kernel keeps the finished connection
    // and its bytes queued on the listener.
    RawPeer connection = listener.Accept();
    std::vector<uint8_t> hello{'h', 'e', 'l', 'l', 'o', '\n'};
    EXPECT_EQ(connection.Receive(), hello);
}

TEST(PeerNamespace, ThePeerCannotReachTheTestsLoopback)
{
    RawPeer listener(RawPeer::Stream);
    ASSERT_TRUE(listener.Bind(INADDR_LOOPBACK, 51000) && listener.Listen());
    std::vector<std::string> line =
        TestSupport::InPeerNamespace("/bin/bash", {"-c", "echo hello >/dev/tcp/127.0.0.1/51000"});
    TestSupport::ProgramResult peer =
        TestSupport::RunProgram(line.front(), std::vector<std::string>(line.begin() + 1, line.end()));
    EXPECT_NE(peer.ExitCode, 0);
}
