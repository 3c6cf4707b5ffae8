// This build installed as a user installs it: `cmake --install` into a prefix of the test's
// own, `tolvar-setup install` against the test's machine root, and audio streamed through the
// installed device host, server, client library and ASIO driver. Then the step run again,
// and uninstalled; the programs it signs, and the one key it trusts; and who may run it.
#include "Platform/Access/AccessGroup.h"
#include "Platform/Service/CheckedProgram.h"
#include "Platform/Service/TrustFiles.h"
#include "Programs/Setup/ProgramSigning.h"
#include "tests/Tesslink/Common/DeviceFixtures.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Installation.h"
#include "tests/support/MemberAccount.h"
#include "tests/support/Ks/DeviceHostProcess.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <future>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using TestSupport::ProgramResult;
using TestSupport::RunProgram;

const char kDriverKey[] = "HKLM\\Software\\Kestrin\\Audio\\Drivers\\{ba5441a1-713d-47bd-9ac1-0dcec9af1000}";
constexpr int kNobody = 65534;

std::string FileOf(const std::string& link)
{
    char target[4096];
    ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

// The processes running the program file `program`.
std::vector<std::string> ProcessesOf(const std::string& program)
{
    std::vector<std::string> found;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr)
    {
        std::string folder = std::string("/proc/") + entry->d_name;
        if (entry->d_name[0] >= '1' && entry->d_name[0] <= '9' && FileOf(folder + "/exe") == program)
            found.push_back(folder);
    }
    if (proc)
        closedir(proc);
    return found;
}

bool Maps(const std::string& process, const std::string& file)
{
    std::ifstream maps(process + "/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.size() > file.size() && line.compare(line.size() - file.size(), file.size(), file) == 0)
            return true;
    return false;
}

class InstalledSystem : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(prefix.empty()); }

    ProgramResult Setup(const std::string& command)
    {
        return RunProgram(prefix + "/bin/tolvar-setup", {command, "--prefix", prefix});
    }
    std::string Dump() { return RunProgram(prefix + "/bin/tolvar-reg", {"dump"}).Output; }
    std::string DriverKeyValue(const std::string& name)
    {
        ProgramResult get = RunProgram(prefix + "/bin/tolvar-reg", {"--view=32", "get", kDriverKey, name});
        return get.ExitCode == 0 ? get.Output : "(missing)";
    }

    const std::string prefix = TestSupport::InstalledPrefix();
    const std::string software = TestSupport::InstalledSoftwareFolder();
};

TEST_F(InstalledSystem, StreamsThroughTheInstalledServerClientLibraryAndDriver)
{
    ProgramResult installed = Setup("install");
    ASSERT_EQ(installed.ExitCode, 0) << installed.Errors;
    EXPECT_EQ(DriverKeyValue("SoftwarePath"), "sz " + software + "\n");

    // The device host from bin/, a link into the installation folder where its driver lies.
    TestSupport::DeviceHostProcess host(prefix + "/bin/tolvar-devhost", {"--stepped"});
    ASSERT_EQ(host.FirstLine(), "ready");
    std::string instance = host.Plug("1a2b 00c4 SP1 loop=on");
    ASSERT_FALSE(instance.empty());
    TestSupport::InstanceRecord record{TestSupport::InstanceKeyName(1), false, 0, 10};
    record.lastPath = TestSupport::ControlInterfacePath(instance);
    TestSupport::WriteInstance(record);

    auto streaming = std::async(std::launch::async, [&] {
        return RunProgram(prefix + "/bin/tolvar-asiohost", {"--stepped", "--verify", "--seconds", "4"});
    });
    // While it streams: the host has loaded the installed driver and client library, and the
    // server that the client library started is the installed one.
    bool driverLoaded = false, serverStarted = false;
    auto look = [&] {
        for (const std::string& process : ProcessesOf(prefix + "/bin/tolvar-asiohost"))
            driverLoaded |= Maps(process, software + "/libTessasio.so") && Maps(process, software + "/libTesslink.so");
        serverStarted |= !ProcessesOf(software + "/Tesshub").empty();
    };
    while (streaming.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        look();
    look(); // the server outlives its last client by seconds
    ProgramResult run = streaming.get();
    EXPECT_EQ(run.ExitCode, 0) << run.Output << run.Errors;
    EXPECT_NE(run.Output.find("driver: Tolvar X ASIO"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("result: sound"), std::string::npos) << run.Output;
    EXPECT_TRUE(driverLoaded);
    EXPECT_TRUE(serverStarted);

    // Again: nothing to change.
    std::string before = Dump();
    ProgramResult again = Setup("install");
    EXPECT_EQ(again.ExitCode, 0) << again.Errors;
    EXPECT_EQ(again.Output, "");
    EXPECT_EQ(Dump(), before);

    // Uninstalled: the installation's values go, the device's record stays.
    ProgramResult removed = Setup("uninstall");
    EXPECT_EQ(removed.ExitCode, 0) << removed.Errors;
    EXPECT_EQ(DriverKeyValue("SoftwarePath"), "(missing)");
    std::string after = Dump();
    EXPECT_EQ(after.find("InprocServer32"), std::string::npos) << after;
    EXPECT_NE(after.find("\"LastPath\""), std::string::npos) << after;
}

std::string Content(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// The service's systemd unit names the service where the installation puts it, whatever the
// prefix (a path of other than plain characters quoted, its specifier sign written twice), and
// systemd reads it without a complaint.
TEST_F(InstalledSystem, TheServiceUnitNamesTheServiceOfItsPrefix)
{
    const std::string odd = TestSupport::MachineRoot() + "/a prefix of 100%";
    ProgramResult installed = TestSupport::InstallBuildInto(odd);
    ASSERT_EQ(installed.ExitCode, 0) << installed.Errors;
    const std::string quoted = "\"" + TestSupport::MachineRoot() + "/a prefix of 100%%/lib/tolvar/Tesswatch\"";
    for (const auto& [installation, program] : {std::pair{prefix, software + "/Tesswatch"}, std::pair{odd, quoted}})
    {
        SCOPED_TRACE(installation);
        const std::string unit = installation + "/lib/systemd/system/tolvar-tesswatch.service";
        EXPECT_NE(Content(unit).find("\nExecStart=" + program + "\n"), std::string::npos) << Content(unit);
        ProgramResult verified = RunProgram("/usr/bin/systemd-analyze", {"verify", unit});
        EXPECT_EQ(verified.ExitCode, 0) << verified.Errors;
        EXPECT_EQ(verified.Errors, "");
    }
}

TEST_F(InstalledSystem, SignsTheCheckedProgramsWithAKeyOfItsOwnAndKeepsOnlyThePublicHalf)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root signs";
    ProgramResult installed = Setup("install");
    ASSERT_EQ(installed.ExitCode, 0) << installed.Errors;

    // One public key, root's and writable by nobody else, beside the list of its signatures and the
    // lock of the steps that change them.
    const std::string keys = TestSupport::MachineRoot() + "/trusted-keys";
    std::set<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(keys))
        entries.insert(entry.path().filename());
    EXPECT_EQ(entries, (std::set<std::string>{"installation.lock", "installation.pub", "installation.signatures"}));
    struct stat folder;
    ASSERT_EQ(stat(keys.c_str(), &folder), 0);
    EXPECT_EQ(folder.st_uid, 0u);
    EXPECT_EQ(folder.st_mode & (S_IWGRP | S_IWOTH), 0u);

    // The server and the driver replacer: the programs the service starts, each signed beside
    // it in a file named after the key.
    EXPECT_EQ(Installation::SignedPrograms(), (std::vector<std::string>{"Tesshub", "Tessmend"}));
    std::vector<std::string> signatures = {keys + "/installation.pub"};
    Platform::PublicKey key;
    std::string reason;
    ASSERT_TRUE(Platform::ReadPublicKey(keys + "/installation.pub", &key, &reason)) << reason;
    for (const std::string& program : Installation::SignedPrograms())
    {
        const std::string path = software + "/" + program;
        Platform::CheckedProgram checked(path, program);
        EXPECT_TRUE(checked.Trusted()) << checked.Refusal();
        signatures.push_back(Platform::KeySignaturePath(path, key));
        EXPECT_TRUE(std::filesystem::exists(signatures.back())) << signatures.back();
    }

    // The secret key repeats the public one: no file but the key and the signatures holds it.
    const std::string publicKey = Content(keys + "/installation.pub");
    ASSERT_EQ(publicKey.size(), 32u);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TestSupport::MachineRoot()))
    {
        if (entry.is_regular_file() && !entry.is_symlink() &&
            std::find(signatures.begin(), signatures.end(), entry.path().string()) == signatures.end())
        {
            EXPECT_EQ(Content(entry.path()).find(publicKey), std::string::npos) << entry.path();
        }
    }

    // Uninstalled: the signatures and the key go.
    ProgramResult removed = Setup("uninstall");
    EXPECT_EQ(removed.ExitCode, 0) << removed.Errors;
    for (const std::string& signature : signatures)
        EXPECT_FALSE(std::filesystem::exists(signature)) << signature;
}

// A lock a member of the access group holds on `path`, which it may read (opened for reading,
// locked exclusively), until the object goes.
class MembersLock
{
public:
    explicit MembersLock(const std::string& path)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        mPid = fork();
        if (mPid == 0)
        {
            close(ready[0]);
            int file = TestSupport::BecomeMember() ? open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
            if (file < 0 || flock(file, LOCK_EX) != 0 || write(ready[1], "l", 1) != 1)
                _exit(1);
            pause();
            _exit(0);
        }
        close(ready[1]);
        pollfd answer{ready[0], POLLIN, 0};
        char locked = 0;
        mHeld = mPid > 0 && poll(&answer, 1, 10000) == 1 && read(ready[0], &locked, 1) == 1;
        close(ready[0]);
    }
    ~MembersLock()
    {
        if (mPid > 0)
        {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
    }
    MembersLock(const MembersLock&) = delete;
    MembersLock& operator=(const MembersLock&) = delete;
    bool Held() const { return mHeld; }

private:
    pid_t mPid = -1;
    bool mHeld = false;
};

// What the access group's members may read of the trusted keys (the folder, the list of the
// signatures) they may also lock: a lock of theirs there keeps no set-up or uninstallation of
// root's waiting.
TEST_F(InstalledSystem, AMembersLockOnTheTrustedKeysKeepsNoStepWaiting)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    ASSERT_EQ(Setup("install").ExitCode, 0);
    ASSERT_EQ(chmod(TestSupport::MachineRoot().c_str(), 0755), 0);
    const std::string keys = TestSupport::MachineRoot() + "/trusted-keys";
    for (const std::string& locked : {keys, keys + "/installation.signatures"})
    {
        SCOPED_TRACE(locked);
        MembersLock lock(locked);
        ASSERT_TRUE(lock.Held());
        for (const char* step : {"uninstall", "install"})
        {
            ProgramResult ran =
                RunProgram("/usr/bin/timeout", {"20", prefix + "/bin/tolvar-setup", step, "--prefix", prefix});
            EXPECT_EQ(ran.ExitCode, 0) << step << ": " << ran.Errors;
        }
    }
}

// The skin source tree a skin author copies to open the skin editor on: the checkout's, file
// for file (the editor's skin and the skeleton templates among them).
TEST_F(InstalledSystem, HoldsThePanelsSkinSourceTreeAsTheCheckoutHasIt)
{
    const std::filesystem::path installed = prefix + "/share/tolvar/Skin";
    const std::filesystem::path source = TestSupport::SourcePath("Panel/Panel/Skin");
    auto files = [](const std::filesystem::path& root) {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            if (!entry.is_directory())
                found.insert(std::filesystem::relative(entry.path(), root).string());
        return found;
    };
    const std::set<std::string> shipped = files(source);
    ASSERT_EQ(files(installed), shipped);
    for (const char* expected : {"AppSkins/Application.dsc", "SharedComponents/Skins/Framework.Skinning.appskin",
                                 "SharedComponents/SkeletonTemplates/HeaderTemplate.h"})
        EXPECT_EQ(shipped.count(expected), 1u) << expected;
    for (const std::string& file : shipped)
        EXPECT_EQ(Content((installed / file).string()), Content((source / file).string())) << file;
}

// Installed under the strictest umask, every folder the installation made is open to every
// account (the prefix and a missing parent of it included), its programs run by anyone and its
// other files read by anyone; a folder that was there before keeps its mode.
TEST_F(InstalledSystem, ItsFoldersAreEveryonesWhateverTheUmask)
{
    auto mode = [](const std::filesystem::path& path) {
        struct stat info
        {};
        lstat(path.c_str(), &info);
        return info.st_mode & 07777;
    };
    auto installStrictly = [](const std::filesystem::path& prefix) {
        const mode_t umaskBefore = umask(077);
        ProgramResult installed = TestSupport::InstallBuildInto(prefix.string());
        umask(umaskBefore);
        return installed;
    };
    // Into a prefix whose parent is missing too.
    const std::filesystem::path parent = TestSupport::MachineRoot() + "/strict", prefix = parent / "prefix";
    ProgramResult installed = installStrictly(prefix);
    ASSERT_EQ(installed.ExitCode, 0) << installed.Errors;
    EXPECT_EQ(mode(parent), 0755u);
    int folders = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(parent))
    {
        const std::string what = std::filesystem::relative(entry.path(), parent).string();
        if (entry.is_symlink())
            continue;
        if (entry.is_directory())
        {
            EXPECT_EQ(mode(entry.path()), 0755u) << what;
            ++folders;
        }
        else
        {
            const bool program = what.rfind("prefix/bin/", 0) == 0 || (mode(entry.path()) & S_IXUSR);
            EXPECT_EQ(mode(entry.path()), program ? 0755u : 0644u) << what;
        }
    }
    EXPECT_GT(folders, 10);

    // Into a prefix that holds a folder of the layout already, with a mode of its own.
    const std::filesystem::path shared = TestSupport::MachineRoot() + "/shared-prefix";
    ASSERT_TRUE(std::filesystem::create_directories(shared / "share"));
    ASSERT_EQ(chmod((shared / "share").c_str(), 02775), 0);
    installed = installStrictly(shared);
    ASSERT_EQ(installed.ExitCode, 0) << installed.Errors;
    EXPECT_EQ(mode(shared / "share"), 02775u);
    EXPECT_EQ(mode(shared / "share/man"), 0755u);
}

gid_t AccessGroup()
{
    gid_t group = 0;
    Platform::AccessGroupId(&group);
    return group;
}

// Runs a command as the unprivileged account nobody, in the access group or in no group.
ProgramResult RunAsNobody(bool inAccessGroup, const std::vector<std::string>& command)
{
    gid_t group = 0;
    std::vector<std::string> arguments = {"--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody)};
    if (inAccessGroup && Platform::AccessGroupId(&group))
        arguments.push_back("--groups=" + std::to_string(group));
    else
        arguments.push_back("--clear-groups");
    arguments.insert(arguments.end(), command.begin(), command.end());
    return RunProgram("/usr/bin/setpriv", arguments);
}

TEST_F(InstalledSystem, TheSharedMachineRootIsRootsAlone)
{
    // Never as root: the default root is the machine's own.
    std::vector<std::string> command = {"/usr/bin/env", "-u", "TOLVAR_ROOT", prefix + "/bin/tolvar-setup"};
    ASSERT_EQ(chmod(TestSupport::MachineRoot().c_str(), 0755), 0);
    // An outsider and a member of the access group alike.
    for (bool member : {false, true})
        for (const char* step : {"install", "uninstall"})
        {
            std::vector<std::string> run = command;
            run.push_back(step);
            ProgramResult refused =
                geteuid() == 0 ? RunAsNobody(member, run) : RunProgram(run[0], {run.begin() + 1, run.end()});
            EXPECT_EQ(refused.ExitCode, 1) << step << (member ? " by a member" : "");
            EXPECT_NE(refused.Errors.find("/var/lib/tolvar belongs to root"), std::string::npos) << refused.Errors;
            EXPECT_EQ(refused.Output, "");
        }
}

TEST_F(InstalledSystem, AMemberOfTheAccessGroupInstallsIntoAMachineRootOfItsOwn)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    // Signed for the test's own machine root, by root.
    ASSERT_EQ(Setup("install").ExitCode, 0);
    ASSERT_EQ(chmod(TestSupport::MachineRoot().c_str(), 0755), 0);
    // The member's own folder, which it makes its machine root.
    std::string root = TestSupport::MachineRoot() + "/own";
    ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
    ASSERT_EQ(chown(root.c_str(), kNobody, kNobody), 0);

    // A member signs nothing, and says so.
    ProgramResult installed =
        RunAsNobody(true, {"/usr/bin/env", "TOLVAR_ROOT=" + root, prefix + "/bin/tolvar-setup", "install"});
    EXPECT_EQ(installed.ExitCode, 0) << installed.Errors;
    EXPECT_NE(installed.Errors.find("tolvar-setup: Tesshub, Tessmend: not signed with a key this machine root "
                                    "trusts (only root signs"),
              std::string::npos)
        << installed.Errors;
    // Read by the member: root reads nothing in a machine root of someone else's.
    ProgramResult read = RunAsNobody(true, {"/usr/bin/env", "TOLVAR_ROOT=" + root, prefix + "/bin/tolvar-reg",
                                            "--view=32", "get", kDriverKey, "SoftwarePath"});
    EXPECT_EQ(read.Output, "sz " + software + "\n") << read.Errors;
    struct stat store;
    ASSERT_EQ(stat((root + "/registry.db").c_str(), &store), 0);
    EXPECT_EQ(store.st_uid, static_cast<uid_t>(kNobody)) << "the store is its owner's";

    // Nobody else sets it up or takes it back: another member, and an account outside the group.
    for (bool member : {true, false})
    {
        ProgramResult other = RunProgram(
            "/usr/bin/setpriv", {"--reuid=" + std::to_string(kNobody - 1), "--regid=" + std::to_string(kNobody - 1),
                                 member ? "--groups=" + std::to_string(AccessGroup()) : "--clear-groups",
                                 "/usr/bin/env", "TOLVAR_ROOT=" + root, prefix + "/bin/tolvar-setup", "uninstall"});
        EXPECT_EQ(other.ExitCode, 1) << (member ? "another member" : "an outsider");
    }
    ProgramResult uninstalled =
        RunAsNobody(true, {"/usr/bin/env", "TOLVAR_ROOT=" + root, prefix + "/bin/tolvar-setup", "uninstall"});
    EXPECT_EQ(uninstalled.ExitCode, 0) << uninstalled.Errors;
    EXPECT_EQ(read.Output, "sz " + software + "\n");
    ProgramResult gone = RunAsNobody(true, {"/usr/bin/env", "TOLVAR_ROOT=" + root, prefix + "/bin/tolvar-reg",
                                            "--view=32", "get", kDriverKey, "SoftwarePath"});
    EXPECT_NE(gone.ExitCode, 0) << "its own values taken back";
    // Root's signatures stay for root's machine root.
    Platform::CheckedProgram checked(software + "/Tesshub", "Tesshub");
    EXPECT_TRUE(checked.Trusted()) << checked.Refusal();
}

// Several machine roots set up on one installation (tools/run and tools/run-asio in one clone):
// each signs with a key of its own beside the others', so that setting up, or taking back, one
// of them leaves every other's trust as it was.
TEST_F(InstalledSystem, EachMachineRootKeepsItsTrustWhateverAnotherOnTheInstallationDoes)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root signs";
    const std::string first = TestSupport::MachineRoot() + "/first", second = TestSupport::MachineRoot() + "/second";
    auto setupFor = [&](const std::string& root, const std::string& step) {
        return RunProgram("/usr/bin/env",
                          {"TOLVAR_ROOT=" + root, prefix + "/bin/tolvar-setup", step, "--prefix", prefix});
    };
    // The trust check as the service of `root` makes it, in a process of that root's.
    auto trusts = [&](const std::string& root) {
        std::string refusals;
        for (const std::string& program : Installation::SignedPrograms())
        {
            ProgramResult verified =
                RunProgram("/usr/bin/env", {"TOLVAR_ROOT=" + root, prefix + "/bin/tolvar-sign", "verify",
                                            software + "/" + program, root + "/trusted-keys"});
            if (verified.ExitCode != 0)
                refusals += program + ": " + verified.Errors;
        }
        return refusals;
    };
    ASSERT_EQ(setupFor(first, "install").ExitCode, 0);
    ASSERT_EQ(trusts(first), "");
    ASSERT_EQ(setupFor(second, "install").ExitCode, 0);
    EXPECT_EQ(trusts(second), "");
    EXPECT_EQ(trusts(first), "") << "setting up the second root took the first one's trust";
    ProgramResult again = setupFor(first, "install");
    EXPECT_EQ(again.Output, "") << "the first root's signatures are there as it left them";

    ProgramResult removed = setupFor(second, "uninstall");
    EXPECT_EQ(removed.ExitCode, 0) << removed.Errors;
    EXPECT_EQ(trusts(first), "") << "taking the second root back took the first one's trust";
    EXPECT_NE(trusts(second), "");
    EXPECT_EQ(setupFor(first, "uninstall").ExitCode, 0);
    for (const std::string& program : Installation::SignedPrograms())
        for (const auto& entry : std::filesystem::directory_iterator(software))
            EXPECT_NE(entry.path().filename().string().rfind(program + ".", 0) == 0 &&
                          entry.path().extension() == ".sig",
                      true)
                << entry.path() << " left behind";
}
}
