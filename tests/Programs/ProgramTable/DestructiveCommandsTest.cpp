// The commands that take things away (tolvar-reg delete, tolvar-setup uninstall, Tesswatch
// /uninstall) refuse before they change anything: each refusal ends with an exit that says why,
// and the machine root, its store and the installation are as they were. And an installation
// set up with its prefix spelled one way is taken back whole with it spelled another.
#include "tests/Programs/ProgramTable/TableRuns.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/FolderContents.h"
#include "tests/support/Installation.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <fstream>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using ProgramTable::RunBounds;
using ProgramTable::RunOutcome;

constexpr int kNobody = 65534;

void StandInInstallation(const fs::path& prefix)
{
    TestSupport::StandInInstallation((prefix / "lib/tolvar").string());
}

RunOutcome RunIn(const fs::path& root, const std::vector<std::string>& command, const RunBounds& given = {})
{
    RunBounds bounds = given;
    bounds.MachineRoot = root.string();
    const std::string program = command[0][0] == '/' ? command[0] : TestSupport::BuiltFile(command[0]);
    return ProgramTable::Run(program, {command.begin() + 1, command.end()}, bounds);
}

// Everything the machine root and the installations below `scratch` hold: the store as tolvar-reg
// dumps it (the 32-bit view's keys among the rest; its files change with every connection), and
// every other file and folder with its bytes.
std::string Everything(const fs::path& scratch, const fs::path& root)
{
    std::string held = RunIn(root, {"tolvar-reg", "dump"}).Output;
    for (const auto& [path, content] : TestSupport::FolderContents(scratch))
        if (path.find("registry.db") == std::string::npos)
            held += path + ": " + content + "\n";
    return held;
}

TEST(DestructiveCommands, ARefusalComesBeforeAnyChange)
{
    struct
    {
        const char* Row;
        std::vector<std::string> Command;
        const char* Said; // what the refusal must say
        int AsUser;       // -1: as the test's account
        bool FromAFolderGone;
    } rows[] = {
        {"a root of the store", {"tolvar-reg", "delete", "HKCR"}, "cannot delete HKCR: it is a root", -1, false},
        {"a root by its full name and a trailing separator",
         {"tolvar-reg", "delete", "HKEY_USERS\\"},
         "it is a root",
         -1,
         false},
        {"the machine's root", {"tolvar-reg", "delete", "HKLM"}, "cannot delete HKLM", -1, false},
        {"a protected key", {"tolvar-reg", "delete", "HKLM\\Software"}, "it is protected", -1, false},
        {"another installation's machine root",
         {"tolvar-setup", "uninstall", "--prefix", "{scratch}/other"},
         "is set up for another installation, {scratch}/prefix/lib/tolvar: nothing was taken back",
         -1,
         false},
        {"a prefix relative to a folder that was deleted",
         {"tolvar-setup", "uninstall", "--prefix", "prefix"},
         "cannot find the prefix prefix: the working folder it is relative to is gone",
         -1,
         true},
        {"another account's machine root",
         {"tolvar-setup", "uninstall", "--prefix", "{scratch}/prefix"},
         "belongs to",
         kNobody,
         false},
        {"another account's service", {"Tesswatch", "/uninstall"}, "Couldn't open service manager", kNobody, false},
    };
    std::atomic<int> tried{0};
    std::vector<std::function<void()>> checks;
    for (const auto& row : rows)
        checks.push_back([&tried, &row] {
            SCOPED_TRACE(row.Row);
            if (row.AsUser >= 0 && geteuid() != 0)
                return; // acting as another account needs root
            // An installed system: the installation's values, the ASIO driver's class, its signatures
            // and key, the service's record, and a value of a user below HKEY_USERS.
            const fs::path scratch = TestSupport::MachineRoot() + "/refusal" + std::to_string(++tried);
            const fs::path root = scratch / "root";
            StandInInstallation(scratch / "prefix");
            StandInInstallation(scratch / "other");
            ASSERT_EQ(RunIn(root, {"tolvar-setup", "install", "--prefix", (scratch / "prefix").string()}).ExitCode, 0);
            ASSERT_EQ(RunIn(root, {"Tesswatch", "/install"}).ExitCode, 0);
            ASSERT_EQ(RunIn(root, {"tolvar-reg", "set", "HKU\\S-1-5-18\\Kept", "v", "sz", "x"}).ExitCode, 0);
            // Another account reaches the machine root, as it would the machine's.
            fs::permissions(TestSupport::MachineRoot(), fs::perms(0711));
            fs::permissions(scratch, fs::perms(0755));
            const std::string before = Everything(scratch, root);

            std::vector<std::string> command = row.Command;
            std::string said = row.Said;
            for (std::string* text : {&command.back(), &said})
                if (size_t at = text->find("{scratch}"); at != std::string::npos)
                    text->replace(at, 9, scratch.string());
            if (row.AsUser >= 0)
            {
                command[0] = TestSupport::BuiltFile(command[0]);
                command.insert(command.begin(), {"/usr/bin/setpriv", "--reuid=" + std::to_string(row.AsUser),
                                                 "--regid=" + std::to_string(row.AsUser), "--clear-groups"});
            }
            RunBounds bounds;
            if (row.FromAFolderGone)
            {
                fs::create_directory(scratch / "gone");
                bounds.WorkingFolder = (scratch / "gone").string();
                bounds.WorkingFolderGone = true;
            }
            RunOutcome refused = RunIn(root, command, bounds);
            EXPECT_TRUE(refused.Signal == 0 && !refused.Hung && refused.ExitCode > 0) << refused.Ending();
            EXPECT_NE(refused.Words().find(said), std::string::npos) << refused.Words();
            EXPECT_EQ(Everything(scratch, root), before) << "changed by a refusal";
        });
    ProgramTable::CheckInParallel(checks);
}

// A store that cannot be read tells nothing of which installation the machine root is set up for:
// the uninstallation fails (1), not refused as another installation's (3, which the package's
// removal takes as nothing left to take back), and the store stays as it was.
TEST(DestructiveCommands, AnUninstallationThatCannotReadTheStoreFailsAndIsNotTakenForAnotherInstallation)
{
    const fs::path scratch = TestSupport::MachineRoot() + "/damaged";
    const fs::path root = scratch / "root";
    StandInInstallation(scratch / "prefix");
    const std::vector<std::string> uninstall = {"tolvar-setup", "uninstall", "--prefix", (scratch / "prefix").string()};
    ASSERT_EQ(RunIn(root, {"tolvar-setup", "install", "--prefix", (scratch / "prefix").string()}).ExitCode, 0);
    for (const char* journal : {"registry.db-wal", "registry.db-shm"})
        fs::remove(root / journal);
    {
        std::ofstream damaged(root / "registry.db", std::ios::binary | std::ios::trunc);
        damaged << std::string(8192, '\x5a');
    }
    const std::string before = TestSupport::FolderContents(scratch)["root/registry.db"];

    RunOutcome failed = RunIn(root, uninstall);
    EXPECT_EQ(failed.ExitCode, 1) << failed.Ending() << failed.Words();
    EXPECT_NE(failed.Words().find("is damaged"), std::string::npos) << failed.Words();
    EXPECT_EQ(failed.Words().find("another installation"), std::string::npos) << failed.Words();
    EXPECT_EQ(TestSupport::FolderContents(scratch)["root/registry.db"], before);
}

// An installation set up with its prefix spelled one way (absolute, relative with "./" and a
// trailing "/", through a link) and taken back with it spelled another leaves nothing of the
// installation step behind: its values, the ASIO driver's class, the replacer's candidate, its
// signatures and its key.
TEST(DestructiveCommands, AnInstallationIsTakenBackWhateverTheSpellingOfItsPrefix)
{
    const struct
    {
        const char* Installed;
        const char* Uninstalled;
    } rows[] = {{"absolute", "relative"}, {"relative", "link"}, {"link", "absolute"}};
    std::atomic<int> tried{0};
    std::vector<std::function<void()>> checks;
    for (const auto& row : rows)
        checks.push_back([&tried, &row] {
            SCOPED_TRACE(std::string("installed ") + row.Installed + ", uninstalled " + row.Uninstalled);
            const fs::path scratch = TestSupport::MachineRoot() + "/spelled" + std::to_string(++tried);
            const fs::path root = scratch / "root";
            StandInInstallation(scratch / "prefix");
            fs::create_directory_symlink(scratch / "prefix", scratch / "link");
            const auto step = [&](const std::string& command, const std::string& spelling) {
                RunBounds bounds;
                bounds.WorkingFolder = scratch.string();
                const std::string prefix = spelling == "absolute" ? (scratch / "prefix").string()
                                           : spelling == "link"   ? (scratch / "link").string()
                                                                  : "./prefix/";
                return RunIn(root, {"tolvar-setup", command, "--prefix", prefix}, bounds);
            };
            RunOutcome installed = step("install", row.Installed);
            ASSERT_EQ(installed.ExitCode, 0) << installed.Words();
            RunOutcome uninstalled = step("uninstall", row.Uninstalled);
            ASSERT_EQ(uninstalled.ExitCode, 0) << uninstalled.Words();

            const std::string store = RunIn(root, {"tolvar-reg", "dump"}).Output;
            for (const char* gone :
                 {"SoftwarePath", "TesslinkLib", "TessmendCandidates", "InprocServer32", "DisplayVersion"})
                EXPECT_EQ(store.find(gone), std::string::npos) << gone << " left in\n" << store;
            for (const auto& [path, content] : TestSupport::FolderContents(scratch / "prefix"))
                EXPECT_EQ(path.find(".sig"), std::string::npos) << path << " left behind";
            EXPECT_FALSE(fs::exists(root / "trusted-keys")) << "the key left behind";
        });
    ProgramTable::CheckInParallel(checks);
}
}
