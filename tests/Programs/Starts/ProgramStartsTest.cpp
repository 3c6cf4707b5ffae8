// Every place where one of the system's programs starts another: the client library starting a
// device's server, the ASIO driver starting the control panel, the service starting a device's
// server and the driver replacer, the control panel's Support opener. Each starter runs as a
// script would run it: in a process group of its own, its output and errors a pipe the test
// reads to its end (as a command substitution or a pipeline does), and holding a descriptor of
// its starter's that is not close-on-exec. The program it starts (a probe that reports what it
// holds, then runs on) holds only its own descriptors, leads a session of its own, and lives on
// after a SIGINT to the starter's group (a terminal's Ctrl-C) ended the starter; the pipe ends
// when the starter does. The same through the whole stack: the ASIO host whose client library
// starts the real server.
#include "Platform/Service/Signatures.h"
#include "Platform/Service/TrustFiles.h"
#include "tests/ASIO/Common/StackPedal.h"
#include "tests/Tesslink/Common/DeviceFixtures.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Eventually.h"
#include "tests/support/Installation.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
namespace fs = std::filesystem;

// A descriptor of the starter's own that is not close-on-exec.
constexpr int kStartersOwnDescriptor = 9;

// What the probe reported of itself.
struct ProbeReport
{
    pid_t Pid = 0;
    pid_t Session = 0;
    pid_t Group = 0;
    std::string Folder;
    std::string Root;
    std::map<int, std::string> Descriptors;
};

ProbeReport ReadReport(const std::string& path)
{
    ProbeReport report;
    std::ifstream file(path);
    std::string word;
    while (file >> word)
    {
        if (word == "pid")
            file >> report.Pid;
        else if (word == "session")
            file >> report.Session;
        else if (word == "group")
            file >> report.Group;
        else if (word == "folder")
            file >> report.Folder;
        else if (word == "root")
            file >> report.Root;
        else if (word == "fd")
        {
            int fd;
            file >> fd;
            file >> report.Descriptors[fd];
        }
    }
    return report;
}

// Whether the process runs and has not ended (a zombie waits for its parent).
bool Runs(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' && text[close + 2] != 'X';
}

// Reads `fd` to its end (or, given `until`, until what it read holds that): true when every
// writer let it go (or the text came) before `seconds` passed.
bool ReadsToEnd(int fd, int seconds, std::string* read, const char* until = nullptr)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;)
    {
        if (until && read->find(until) != std::string::npos)
            return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd wait{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buffer[512];
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return got == 0;
        read->append(buffer, static_cast<size_t>(got));
    }
}

// A starter run as a script runs one, in a process group of its own.
struct Starter
{
    pid_t Pid = -1;
    int Output = -1; // the read end of its output and errors

    // `folder`: its working folder (empty: this process's).
    Starter(const std::vector<std::string>& command, const std::vector<std::string>& extraEnvironment,
            const std::string& folder = {})
    {
        int pipe[2];
        if (pipe2(pipe, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], STDERR_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], kStartersOwnDescriptor);
        if (!folder.empty())
            posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        // The first of two entries of one name is the one a program reads.
        std::vector<std::string> environment = extraEnvironment;
        for (char** entry = environ; *entry; ++entry)
            environment.emplace_back(*entry);
        std::vector<char*> argv, envp;
        for (const std::string& argument : command)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        for (const std::string& entry : environment)
            envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        if (posix_spawn(&Pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
            Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        close(pipe[1]);
        Output = pipe[0];
    }
    ~Starter()
    {
        if (Pid > 0)
        {
            kill(-Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
        if (Output >= 0)
            close(Output);
    }
    Starter(const Starter&) = delete;
    Starter& operator=(const Starter&) = delete;

    // A terminal's Ctrl-C: SIGINT to its whole group; then it is waited for.
    void Interrupt()
    {
        kill(-Pid, SIGINT);
        waitpid(Pid, nullptr, 0);
        Pid = -1;
    }
};

class ProgramStarts : public testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "the starts check their files as root's";
        // Programs whose starter ended come to this process, which waits for them.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    void TearDown() override
    {
        for (pid_t probe : started)
            kill(probe, SIGKILL);
        while (waitpid(-1, nullptr, WNOHANG) > 0)
        {
        }
    }

    // The probe's report once one is there, at most `seconds` from now.
    ProbeReport AwaitReport(const std::string& prefix, const Starter& starter, int seconds)
    {
        fs::path folder = fs::path(prefix).parent_path();
        std::string found;
        TestSupport::Eventually(
            [&] {
                for (const auto& entry : fs::directory_iterator(folder))
                    if (entry.path().string().rfind(prefix + "-", 0) == 0)
                        found = entry.path();
                int status;
                return !found.empty() || waitpid(starter.Pid, &status, WNOHANG) == starter.Pid;
            },
            static_cast<uint32_t>(seconds) * 1000);
        if (found.empty())
            return {};
        ProbeReport report = ReadReport(found);
        started.push_back(report.Pid);
        fs::remove(found);
        return report;
    }

    // Runs the starter (in `starterFolder`, empty: this process's), lets it start the probe,
    // interrupts it as Ctrl-C would, and checks what the probe kept of it. `log`: where the
    // probe's output and errors go (else /dev/null); `folder`: the working folder it starts in
    // (empty: not checked). The probe works in the starter's machine root, by its absolute path.
    void Check(const std::vector<std::string>& command, const std::vector<std::string>& environment,
               const std::string& report, const std::string& log, const std::string& folder,
               const std::string& starterFolder = {})
    {
        Starter starter(command, environment, starterFolder);
        ASSERT_GT(starter.Pid, 0);
        ProbeReport probe = AwaitReport(report, starter, 60);
        std::string output;
        ASSERT_GT(probe.Pid, 0) << "nothing was started: " << (ReadsToEnd(starter.Output, 5, &output), output);
        // Its start has returned: the starter waits to be ended.
        ASSERT_TRUE(ReadsToEnd(starter.Output, 30, &output, "started\n")) << output;
        const pid_t group = starter.Pid;
        starter.Interrupt();
        EXPECT_TRUE(ReadsToEnd(starter.Output, 20, &output))
            << "the starter's output stays open after it ended: the started program holds it";
        EXPECT_EQ(probe.Session, probe.Pid) << "not a session of its own";
        EXPECT_NE(probe.Group, group) << "in the starter's process group";
        EXPECT_TRUE(Runs(probe.Pid)) << "the starter's Ctrl-C ended it";
        std::map<int, std::string> expected = {{0, "/dev/null"}, {1, log}, {2, log}};
        EXPECT_EQ(probe.Descriptors, expected) << "what it holds of the starter's";
        if (!folder.empty())
        {
            EXPECT_EQ(probe.Folder, folder);
        }
        EXPECT_EQ(probe.Root, TestSupport::MachineRoot()) << "not the machine root of its starter";
    }

    // A copy of the probe signed for `role` as the installation signs the service's programs,
    // in a folder only root may change, under a key the machine root trusts.
    std::string SignedProbe(const std::string& role)
    {
        const std::string folder = TestSupport::MachineRoot() + "/programs";
        fs::create_directories(folder);
        chmod(folder.c_str(), 0755);
        fs::create_directories(Platform::TrustedKeysFolder());
        chmod(Platform::TrustedKeysFolder().c_str(), 0755);
        std::string error;
        EXPECT_TRUE(Platform::ReplaceFile(Platform::TrustedKeysFolder() + "/starts.pub",
                                          Platform::Bytes(key.Public().begin(), key.Public().end()), 0644, &error))
            << error;
        const std::string copy = folder + "/" + role;
        std::ifstream file(TestSupport::BuiltFile("start_probe"), std::ios::binary);
        Platform::Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(Platform::ReplaceFile(copy, bytes, 0755, &error)) << error;
        EXPECT_TRUE(Platform::ReplaceFile(copy + ".sig", key.Sign(Platform::ProgramMessage(role, bytes)), 0644, &error))
            << error;
        return copy;
    }

    std::vector<pid_t> started;
    const Platform::KeyPair key;
    const std::string report = TestSupport::MachineRoot() + "/probe";
    const std::string id = "DeviceID010203042B1A0000C4000000DECAFBAD00000000000000000000000000000001";
};

TEST_F(ProgramStarts, EveryStartedProgramIsAProcessOfItsOwn)
{
    const std::string starter = TestSupport::BuiltFile("program_starter");
    const std::string probe = TestSupport::BuiltFile("start_probe");
    const std::string bin = fs::path(probe).parent_path();
    const std::string openers = TestSupport::MachineRoot() + "/openers";
    fs::create_directories(openers);
    fs::create_symlink(probe, openers + "/xdg-open");
    const std::string consoleLog = TestSupport::MachineRoot() + "/log/console-starts.log";
    const struct
    {
        const char* Place;
        std::function<std::vector<std::string>()> Command; // after the installation values it needs
        std::string Log;
        std::string Folder;
        std::vector<std::string> Environment;
    } rows[] = {
        {"the client library, starting the device's server",
         [&] {
             TestSupport::SetInstallationValue(u"SoftwarePath", bin);
             TestSupport::SetInstallationValue(u"DriverInterface", "start_probe");
             return std::vector<std::string>{starter, "library-server", id};
         },
         "/dev/null",
         "/",
         {}},
        {"the ASIO driver, starting the control panel",
         [&] {
             return std::vector<std::string>{starter, "placed-program", probe};
         },
         "/dev/null",
         "/",
         {}},
        {"the service, starting the device's server",
         [&] {
             const std::string signedProbe = SignedProbe("Tesshub");
             TestSupport::SetInstallationValue(u"SoftwarePath", fs::path(signedProbe).parent_path().string());
             TestSupport::SetInstallationValue(u"DriverInterface", "Tesshub");
             return std::vector<std::string>{starter, "service-server", id};
         },
         "/dev/null",
         "/",
         {}},
        {"the service, starting the driver replacer in the console session",
         [&] {
             return std::vector<std::string>{starter, "console-start", SignedProbe("Tessmend")};
         },
         consoleLog,
         "/",
         {}},
        {"the control panel's Support opener",
         [&] {
             return std::vector<std::string>{starter, "shell-open", "https://support.invalid/"};
         },
         "/dev/null",
         "",
         {"PATH=" + openers + ":/usr/bin:/bin"}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.Place);
        std::vector<std::string> environment = row.Environment;
        environment.push_back("START_PROBE_REPORT=" + report);
        Check(row.Command(), environment, report, row.Log, row.Folder);
        if (row.Folder.empty())
            continue;
        // A starter whose machine root is named from its own working folder: the program,
        // started in another folder, is given that root, not the one its name means there.
        SCOPED_TRACE("TOLVAR_ROOT relative to the starter's working folder");
        const fs::path root = TestSupport::MachineRoot();
        environment.insert(environment.begin(), "TOLVAR_ROOT=" + root.filename().string());
        Check(row.Command(), environment, report, row.Log, row.Folder, root.parent_path());
    }
}

// The fault as a script met it: the ASIO host, whose client library found no server and started
// one, ran inside a command substitution (which waits for every writer of its pipe) and was then
// ended by a Ctrl-C; the substitution returns, and the pedal's server runs on.
TEST_F(ProgramStarts, TheServerAnAsioHostStartsOutlivesItsPipeAndItsCtrlC)
{
    TestSupport::DeviceHostProcess host(TestSupport::BuiltFile("tolvar-devhost"), {"--stepped"});
    TestSupport::InstallBuild();
    AsioTest::AttachPedal(host, "loop=on");
    // Attached, as the service records it: its server lives for as long as the pedal does.
    TestSupport::WriteInstance({TestSupport::InstanceKeyName(1), true, 100, 10});
    const std::string server = TestSupport::BuiltFile("Tesshub");
    Starter starter({TestSupport::BuiltFile("tolvar-asiohost"), "--stepped", "--seconds", "600"}, {});
    ASSERT_GT(starter.Pid, 0);
    pid_t started = -1;
    ASSERT_TRUE(TestSupport::Eventually(
        [&] {
            for (const auto& entry : fs::directory_iterator("/proc"))
            {
                std::error_code error;
                const std::string name = entry.path().filename();
                if (name[0] >= '1' && name[0] <= '9' && fs::read_symlink(entry.path() / "exe", error) == server)
                {
                    std::ifstream environ(entry.path() / "environ");
                    std::string text((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
                    if (text.find("TOLVAR_ROOT=" + TestSupport::MachineRoot() + std::string(1, '\0')) !=
                        std::string::npos)
                        started = std::stoi(name);
                }
            }
            return started > 0;
        },
        60000))
        << "the host's client library started no server";
    this->started.push_back(started);
    starter.Interrupt();
    std::string output;
    EXPECT_TRUE(ReadsToEnd(starter.Output, 20, &output)) << "the server holds the host's output";
    EXPECT_TRUE(Runs(started)) << "the host's Ctrl-C ended the pedal's server";
    EXPECT_EQ(getsid(started), started);
}
}
