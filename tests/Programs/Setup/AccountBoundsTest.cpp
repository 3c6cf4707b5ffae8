// What one account's connections cost root's servers, tried as a member of the access group
// against root's installed stack beside a second member: for every socket and pipe a root process
// listens on, the member opens connections until it is refused and holds them; root and the other
// member are still served at once, the root process's descriptors and threads stay under the
// stated caps, and it runs on.
#include "Platform/Access/AccessGroup.h"
#include "Platform/Pipes/PipeLimits.h"
#include "tests/Programs/Setup/RootsStack.h"
#include "tests/Tesslink/Common/DeviceFixtures.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Eventually.h"
#include "tests/support/Installation.h"
#include "tests/support/MemberAccount.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
namespace fs = std::filesystem;

// More connections than any bound lets one account hold.
constexpr int kFlood = 200;

size_t EntriesOf(const std::string& folder)
{
    std::error_code error;
    auto entries = fs::directory_iterator(folder, error);
    return error ? 0 : static_cast<size_t>(std::distance(fs::begin(entries), fs::end(entries)));
}

// account_connections run as `uid` (-1: root), holding its connections until the object goes.
class Client
{
public:
    Client(const std::string& program, uid_t uid, gid_t group, const std::vector<std::string>& arguments)
    {
        std::vector<std::string> line;
        if (uid != static_cast<uid_t>(-1))
            line = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(group),
                    "--groups=" + std::to_string(group)};
        line.push_back(program);
        line.insert(line.end(), arguments.begin(), arguments.end());
        int input[2], output[2];
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (const std::string& argument : line)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        mInput = input[1];
        mOutput = output[0];
    }
    ~Client()
    {
        close(mInput); // it lets its connections go and ends
        if (mPid > 0 && !TestSupport::Eventually([&] { return waitpid(mPid, nullptr, WNOHANG) == mPid; }, 30000))
        {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
        close(mOutput);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // What it said once it stopped opening ("held N", and "refused: ..." when it was), at most
    // `seconds` from now.
    std::string Said(int seconds)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (mSaid.find("held ") == std::string::npos || mSaid.back() != '\n' ||
               (mSaid.find("refused") == std::string::npos && !Ended()))
        {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd wait{mOutput, POLLIN, 0};
            if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(std::min<long>(left.count(), 200))) < 0)
                break;
            char buffer[256];
            ssize_t got = wait.revents ? read(mOutput, buffer, sizeof buffer) : 0;
            if (got > 0)
                mSaid.append(buffer, static_cast<size_t>(got));
            else if (wait.revents)
                break;
        }
        return mSaid;
    }

private:
    // Its output has nothing more to come: both lines, or "held" alone with nothing waiting.
    bool Ended()
    {
        pollfd wait{mOutput, POLLIN, 0};
        return poll(&wait, 1, 100) == 0;
    }

    pid_t mPid = -1;
    int mInput = -1;
    int mOutput = -1;
    std::string mSaid;
};

int HeldIn(const std::string& said)
{
    size_t at = said.find("held ");
    return at == std::string::npos ? -1 : std::stoi(said.substr(at + 5));
}

class AccountBounds : public testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to run root's stack and act as members";
        if (!TestSupport::AccessGroupOfTest(&group))
            GTEST_SKIP() << "the access group " << Platform::AccessGroupName() << " does not exist here";
        ASSERT_FALSE(prefix.empty());
        ASSERT_EQ(TestSupport::RunProgram(prefix + "/bin/tolvar-setup", {"install", "--prefix", prefix}).ExitCode, 0);
        ASSERT_EQ(chmod(root.Path().c_str(), 03750), 0);
        // Beside the installation's libraries, which it loads from its own folder: members reach
        // the installation where the build folder may be its owner's alone.
        fs::copy_file(TestSupport::BuiltFile("account_connections"), client, fs::copy_options::overwrite_existing);
        ASSERT_EQ(chmod(client.c_str(), 0755), 0);
    }
    void TearDown() override { fs::remove(client); }

    gid_t group = 0;
    TestSupport::CaseMachineRoot root;
    const std::string prefix = TestSupport::InstalledPrefix();
    const std::string software = TestSupport::InstalledSoftwareFolder();
    const std::string client = software + "/account_connections";
};

TEST_F(AccountBounds, OneAccountsConnectionsCostRootsServersABoundedShare)
{
    TestSupport::RootsStack stack(prefix, software);
    ASSERT_TRUE(stack.Recorded) << "the service did not record the pedal";
    const std::string id = "DeviceID010203042B1A0000C4000000DECAFBAD00000000000000000000000000000001";
    std::vector<pid_t> servers;
    ASSERT_TRUE(TestSupport::Eventually([&] {
        servers = TestSupport::ProcessesOf(software + "/Tesshub", root.Path());
        return !servers.empty();
    })) << "the service started no server";
    const pid_t host = TestSupport::ProcessesOf(fs::canonical(prefix + "/bin/tolvar-devhost"), root.Path()).at(0);
    const pid_t service = stack.service->Pid();
    const std::u16string interface = TestSupport::ControlInterfacePath(stack.pedal);
    const struct
    {
        const char* Socket;
        std::vector<std::string> Arguments;
        int Bound;        // connections one member may hold
        pid_t Server;     // the root process that serves it
        size_t MostFds;   // its descriptors may not grow past
        size_t MostTasks; // nor its threads
    } rows[] = {
        {"the device host's control socket", {"devhost"}, 64, host, 256, 128},
        {"the pedal's control filter, a device interface",
         {"interface", std::string(interface.begin(), interface.end())},
         64,
         host,
         256,
         128},
        {"the service's control socket", {"service", "Tolvar X Tesswatch"}, 0, service, 64, 32},
        {"the pedal's server, its request and notification pipes",
         {"pipes", id},
         static_cast<int>(Platform::kMaxPipeConnectionsPerAccount),
         servers.at(0),
         512,
         384},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.Socket);
        std::vector<std::string> flood = row.Arguments;
        flood.push_back(std::to_string(kFlood));
        Client member(client, TestSupport::UnusedUid(), group, flood);
        const std::string held = member.Said(120);
        EXPECT_LE(HeldIn(held), row.Bound) << held;
        EXPECT_NE(held.find("refused"), std::string::npos) << "never refused: " << held;
        // Root, and another member, served meanwhile.
        Client rootsOwn(client, static_cast<uid_t>(-1), group, row.Arguments);
        EXPECT_EQ(HeldIn(rootsOwn.Said(30)), 1) << "root is not served: " << rootsOwn.Said(0);
        Client second(client, TestSupport::UnusedUid(1), group, row.Arguments);
        const std::string answered = second.Said(30);
        if (row.Bound > 0)
            EXPECT_EQ(HeldIn(answered), 1) << "the other member is not served: " << answered;
        else
            EXPECT_NE(answered.find("refused: error 5"), std::string::npos) << "the other member: " << answered;
        const std::string proc = "/proc/" + std::to_string(row.Server);
        EXPECT_TRUE(fs::exists(proc)) << "the root process ended";
        EXPECT_LE(EntriesOf(proc + "/fd"), row.MostFds) << "descriptors of the root process";
        EXPECT_LE(EntriesOf(proc + "/task"), row.MostTasks) << "threads of the root process";
    }
}
}
