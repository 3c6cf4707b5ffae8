// Root's programs run with the environment a member of the access group chose for them, as
// `sudo -E` leaves it: HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR, TOLVAR_ROOT and the working folder
// each a member's link (to a folder of root's alone), a member's folder, or a member's folder
// holding planted files (its own registry store and lock, its own machine root whose values name
// a program and a file in the working folder for it to run). Every root program, in each: nothing
// is created, followed, read or started there. The default machine root of the runs without
// TOLVAR_ROOT is a scratch one in a mount namespace of their own.
#include "Platform/Access/AccessGroup.h"
#include "tests/Programs/Setup/RootsStack.h"
#include "tests/support/Installation.h"
#include "tests/support/MemberAccount.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

const std::string kId = "DeviceID010203042B1A0000C4000000DECAFBAD00000000000000000000000000000001";
const std::string kDriverKey = "HKLM\\Software\\Kestrin\\Audio\\Drivers\\{ba5441a1-713d-47bd-9ac1-0dcec9af1000}";
const std::string kInstance = kDriverKey + "\\010203042B1A0000C4000000DECAFBAD\\Instances\\"
                                           "00000000000000000000000000000001";

std::string Content(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// Every entry below `folder` (links not followed) with its owner and, for files, its content.
std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> entries;
    std::error_code error;
    for (auto walk = fs::recursive_directory_iterator(folder, error); !error && walk != fs::end(walk);
         walk.increment(error))
    {
        struct stat info;
        if (lstat(walk->path().c_str(), &info) != 0)
            continue;
        entries[walk->path()] = "uid " + std::to_string(info.st_uid) +
                                (S_ISREG(info.st_mode) ? " " + Content(walk->path()) : std::string());
    }
    return entries;
}

class RootEnvironment : public testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to run root's programs and act as a member";
        if (!TestSupport::AccessGroupOfTest(&group))
            GTEST_SKIP() << "the access group " << Platform::AccessGroupName() << " does not exist here";
        if (TestSupport::RunProgram("/usr/bin/unshare", {"--mount", "true"}).ExitCode != 0)
            GTEST_SKIP() << "no mount namespace to be had for a default machine root of the test's own";
        ASSERT_FALSE(prefix.empty());
        ASSERT_EQ(chmod(root.Path().c_str(), 0755), 0);
        for (const char* victim : {"home", "config", "runtime", "root"})
            ASSERT_TRUE(fs::create_directories(victims + "/" + victim));
        ASSERT_EQ(chmod(victims.c_str(), 0700), 0);
        PlantAsMember();
    }

    // The member's places, made by the member.
    void PlantAsMember()
    {
        ASSERT_EQ(mkdir(member.c_str(), 0755), 0);
        ASSERT_EQ(chown(member.c_str(), TestSupport::UnusedUid(), group), 0);
        // A store of the member's own, with a value of its own, where each of its folders keeps one.
        const std::string made = root.Path() + "/planted-store";
        ASSERT_EQ(Reg(made, {"set", "HKCU\\Software\\Planted", "v", "sz", "the member's"}).ExitCode, 0);
        const std::string store = made + "/users/0/registry.db";
        const std::string software = TestSupport::InstalledSoftwareFolder();
        std::string climb;
        for (const auto& step : fs::path(software))
            if (step != "/")
                climb += "../";
        ASSERT_EQ(TestSupport::AsMember([&] {
                      const std::string own = member;
                      bool made =
                          mkdir((own + "/cwd").c_str(), 0755) == 0 && mkdir((own + "/links").c_str(), 0755) == 0;
                      for (const char* name : {"home", "config", "runtime"})
                          made = made && symlink((victims + "/" + name).c_str(), (own + "/links/" + name).c_str()) == 0;
                      made = made && symlink((victims + "/root").c_str(), (own + "/rootlink").c_str()) == 0 &&
                             mkdir((own + "/emptyroot").c_str(), 0755) == 0;
                      for (const char* folder :
                           {"/planted/home/.config/tolvar", "/planted/config/tolvar", "/planted/runtime/tolvar/mutex"})
                          fs::create_directories(own + folder);
                      std::ofstream(own + "/cwd/DeviceID=" + kId) << "id > " << own << "/pwned\n";
                      std::ofstream(own + "/planted/runtime/tolvar/mutex/{ba5441a1-713d-47bd-9ac1-0dcec9af1000}_"
                                          "ControlPanelPrevent");
                      return made ? 0 : 1;
                  }),
                  0);
        for (const char* folder : {"/planted/home/.config/tolvar", "/planted/config/tolvar"})
        {
            const std::string planted = member + folder + "/registry.db";
            fs::copy_file(store, planted);
            ASSERT_EQ(chown(planted.c_str(), TestSupport::UnusedUid(), group), 0);
        }
        // Its own machine root, set up by the member, naming a program of root's that reads the
        // working folder's file of the server's argument, and recording the pedal attached.
        const std::string own = member + "/root";
        ASSERT_EQ(AsMemberIn(own, {prefix + "/bin/tolvar-setup", "install", "--prefix", prefix}).ExitCode, 0);
        for (const std::vector<std::string>& write :
             {std::vector<std::string>{"--view=32", "set", kDriverKey, "DriverInterface", "sz", climb + "usr/bin/dash"},
              {"--view=32", "set", kInstance + "\\Attached", "", "bool", "true"},
              {"--view=32", "set", kInstance, "LastAttachTime", "int64", "1000"}})
        {
            std::vector<std::string> command = {prefix + "/bin/tolvar-reg"};
            command.insert(command.end(), write.begin(), write.end());
            ProgramResultExpect(AsMemberIn(own, command));
        }
    }

    static void ProgramResultExpect(const TestSupport::ProgramResult& result)
    {
        EXPECT_EQ(result.ExitCode, 0) << result.Errors;
    }

    TestSupport::ProgramResult Reg(const std::string& machineRoot, const std::vector<std::string>& arguments)
    {
        std::vector<std::string> command = {"TOLVAR_ROOT=" + machineRoot, prefix + "/bin/tolvar-reg"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return TestSupport::RunProgram("/usr/bin/env", command);
    }

    TestSupport::ProgramResult AsMemberIn(const std::string& machineRoot, const std::vector<std::string>& command)
    {
        std::vector<std::string> line = {"--reuid=" + std::to_string(TestSupport::UnusedUid()),
                                         "--regid=" + std::to_string(group), "--groups=" + std::to_string(group),
                                         "/usr/bin/env", "TOLVAR_ROOT=" + machineRoot};
        line.insert(line.end(), command.begin(), command.end());
        return TestSupport::RunProgram("/usr/bin/setpriv", line);
    }

    gid_t group = 0;
    TestSupport::CaseMachineRoot root;
    const std::string prefix = TestSupport::InstalledPrefix();
    const std::string member = root.Path() + ".member";
    const std::string victims = root.Path() + ".victims";
};

TEST_F(RootEnvironment, RootCreatesFollowsReadsAndStartsNothingOfAMembersEnvironment)
{
    const std::string software = TestSupport::InstalledSoftwareFolder();
    // What root runs: every program of the installation, each as root would run it by hand.
    const std::vector<std::vector<std::string>> programs = {
        {prefix + "/bin/tolvar-reg", "set", "HKCU\\Software\\Root", "v", "sz", "root's"},
        {prefix + "/bin/tolvar-reg", "get", "HKCU\\Software\\Planted", "v"},
        {prefix + "/bin/tolvar-setup", "install", "--prefix", prefix},
        {prefix + "/bin/tolvar-asiohost", "--seconds", "0.2"},
        {prefix + "/bin/tolvar-devhost", "--stepped"},
        {software + "/Tesswatch"},
        {software + "/Tesshub", "DeviceID=" + kId},
        {software + "/Tessmend", "/vid:6699", "/pid:196", "/infpath:" + software + "/VarnethTolvarX.manifest"},
        {software + "/TolvarX"},
    };
    const struct
    {
        const char* Name;
        std::vector<std::string> Environment; // "NAME=value"; TOLVAR_ROOT unset when none is given
    } rounds[] = {
        {"the member's links",
         {"HOME=" + member + "/links/home", "XDG_CONFIG_HOME=" + member + "/links/config",
          "XDG_RUNTIME_DIR=" + member + "/links/runtime",
          // A test hook's file named through the member's link: never created or appended to.
          "TOLVAR_TEST_MACHINE_READS=" + member + "/rootlink/reads"}},
        {"the member's folders holding its own store and lock",
         {"HOME=" + member + "/planted/home", "XDG_CONFIG_HOME=" + member + "/planted/config",
          "XDG_RUNTIME_DIR=" + member + "/planted/runtime"}},
        {"the member's own machine root", {"TOLVAR_ROOT=" + member + "/root"}},
        {"a link of the member's as the machine root", {"TOLVAR_ROOT=" + member + "/rootlink"}},
        {"a folder of the member's as the machine root", {"TOLVAR_ROOT=" + member + "/emptyroot"}},
    };
    for (const auto& round : rounds)
    {
        SCOPED_TRACE(round.Name);
        const auto before = Snapshot(member);
        const bool defaultRoot = round.Environment[0].rfind("TOLVAR_ROOT=", 0) != 0;
        std::vector<std::future<TestSupport::ProgramResult>> runs;
        for (const auto& program : programs)
        {
            std::vector<std::string> command = {"/usr/bin/env", "-u", "TOLVAR_ROOT", "-u", "DISPLAY"};
            command.insert(command.end(), round.Environment.begin(), round.Environment.end());
            if (defaultRoot)
                command.insert(command.end(), {"/usr/bin/unshare", "--mount", "--"});
            // The working folder is the member's; the default machine root and run folder are
            // scratch ones, which only the runs without TOLVAR_ROOT reach.
            command.insert(command.end(), {"/bin/sh", "-c",
                                           std::string(defaultRoot ? "mount -t tmpfs tolvar /var/lib && "
                                                                     "mount -t tmpfs tolvar /run && "
                                                                   : "") +
                                               "cd \"$0\" && exec \"$@\"",
                                           member + "/cwd"});
            command.insert(command.end(), program.begin(), program.end());
            runs.push_back(std::async(std::launch::async, [command] { return TestSupport::RunBounded(3, command); }));
        }
        std::string said;
        for (auto& run : runs)
        {
            TestSupport::ProgramResult result = run.get();
            said += result.Output + result.Errors;
            // Each program ran: its scratch machine root mounted, its working folder entered.
            EXPECT_TRUE(result.ExitCode != 126 && result.ExitCode != 127 &&
                        result.Errors.find("mount:") == std::string::npos &&
                        result.Errors.find("can't cd") == std::string::npos)
                << result.Errors;
        }
        EXPECT_EQ(said.find("the member's"), std::string::npos) << "root read the member's store:\n" << said;
        EXPECT_FALSE(fs::exists(member + "/pwned"))
            << "root started what the member chose: " << Content(member + "/pwned");
        for (const char* victim : {"home", "config", "runtime", "root"})
            EXPECT_TRUE(fs::is_empty(victims + "/" + victim)) << "root followed the member's link to " << victim;
        const auto after = Snapshot(member);
        for (const auto& [path, entry] : after)
        {
            auto was = before.find(path);
            EXPECT_TRUE(was != before.end() && was->second == entry)
                << path << (was == before.end() ? " was made by " : " was changed, now ") << entry.substr(0, 12);
        }
        fs::remove(member + "/pwned");
    }
}
}
