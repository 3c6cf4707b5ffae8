// What one member's clients may cost root's server, as a table: a member of the access group
// holding as many connections as it can, filling subscriptions on each, and opening the
// notification pipe again and again. Each row checks that the member got no more than its
// account's bound, that root's clients and another member's are served meanwhile, and that
// the server's threads and memory stay within what that bound allows. Needs root.
#include "Platform/Pipes/PipeLimits.h"
#include "tests/Tesshub/ServerApp/InProcessServer.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Eventually.h"
#include "tests/support/MemberAccount.h"
#include "tests/support/PipeTestClient.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using TestSupport::PipeTestClient;

const VX::StringW kServedId(u"DeviceID0102030405060708090A0B0C0D0E0F10A1A2A3A4A5A6A7A8A9AAABACADAEAFB0");
// The threads and memory a member's connections may cost the server at most: its bound of
// connections, each with a worker, a writer, a push thread and a buffer of the largest message,
// its notifications queued and its subscriptions.
constexpr size_t kThreadsPerConnection = 4;
constexpr long kMemberMemoryBoundKb = 64 * 1024;

long ProcessStatus(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

// Where the members write what they saw.
std::string ReportFolder()
{
    std::string folder = TestSupport::MachineRoot() + "/reports";
    mkdir(folder.c_str(), 0700);
    chmod(folder.c_str(), 0777);
    return folder;
}

// A member's client program (tesshub_member_client) doing `what`, and what it reported.
class Member
{
public:
    Member(int nth, const std::string& what)
        : mReport(ReportFolder() + "/member-" + std::to_string(nth) + "-" + what),
          mProcess(TestSupport::BuiltFile("tesshub_member_client"),
                   {std::to_string(nth), what, kServedId.ToNarrow().GetString(), mReport})
    {
    }
    // The first number after `word` in its report, once it has written it; -1 when it did not.
    long Reported(const std::string& word)
    {
        std::string line;
        TestSupport::Eventually(
            [&] {
                std::ifstream report(mReport);
                return static_cast<bool>(std::getline(report, line));
            },
            60000);
        std::istringstream words(line);
        for (std::string seen; words >> seen;)
            if (seen == word)
            {
                long number = -1;
                words >> number;
                return number;
            }
        return -1;
    }
    void Stop() { std::ofstream(mReport + ".stop") << "stop\n"; }

private:
    std::string mReport;
    TestSupport::ChildProcess mProcess;
};

class MemberClients : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gid_t group;
        if (geteuid() != 0 || !TestSupport::AccessGroupOfTest(&group))
            GTEST_SKIP() << "needs root and the access group to act as a member";
        ASSERT_EQ(chmod(TestSupport::MachineRoot().c_str(), 0755), 0);
        ASSERT_TRUE(server.Start(kServedId, device));
    }
    void TearDown() override
    {
        if (server.manager)
        {
            EXPECT_EQ(server.Stop(), 0);
        }
    }

    // Root's client and another member's are served.
    void ExpectOthersServed(const std::string& row)
    {
        PipeTestClient root(kServedId);
        EXPECT_TRUE(root.IsServed()) << row << ": root's client";
        Member other(9, "one");
        EXPECT_EQ(other.Reported("opened"), 1) << row << ": another member";
    }

    TestSupport::EventLog log;
    VX::RCPtr<TestSupport::DeviceSideDouble> device{new TestSupport::DeviceSideDouble(log)};
    TestSupport::InProcessServer server;
};

TEST_F(MemberClients, OneAccountsClientsCostTheServerABoundedShareAndOthersAreServed)
{
    const long bound = static_cast<long>(Platform::kMaxPipeConnectionsPerAccount);
    struct Row
    {
        const char* what;
        std::function<void(Member&, const std::string&)> check;
    };
    const Row rows[] = {
        {"connections",
         [&](Member& member, const std::string& row) {
             EXPECT_EQ(member.Reported("opened"), bound) << row << ": served up to its account's bound";
             EXPECT_EQ(member.Reported("served"), 0) << row << ": a connection past its subscriptions' bound ends";
         }},
        {"steal",
         [&](Member& member, const std::string& row) {
             for (int i = 0; i < 5; ++i)
             {
                 PipeTestClient root(kServedId, 5000);
                 EXPECT_TRUE(root.IsServed()) << row << ": root's client " << i;
             }
             member.Stop();
             EXPECT_EQ(member.Reported("taken"), 0) << row << ": notification pipes the member took";
         }},
    };
    int nth = 0;
    for (const Row& row : rows)
    {
        const long threadsBefore = ProcessStatus("Threads"), memoryBefore = ProcessStatus("VmRSS");
        {
            Member member(nth++, row.what);
            row.check(member, row.what);
            EXPECT_LE(ProcessStatus("Threads") - threadsBefore, bound * static_cast<long>(kThreadsPerConnection) + 4)
                << row.what << ": the server's threads";
            if (!TestSupport::kSanitizedBuild)
            {
                EXPECT_LE(ProcessStatus("VmRSS") - memoryBefore, kMemberMemoryBoundKb) << row.what << ": kB";
            }
            ExpectOthersServed(row.what);
        }
        // The member has gone: its connections end.
        EXPECT_TRUE(TestSupport::Eventually([&] { return server.manager->PurgeClients() == 0; })) << row.what;
    }
}
}
