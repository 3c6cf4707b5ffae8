/*
 * Checks how driver manifest text is parsed, written back and matched against a device's hardware
 * ids, and which manifest files are read at all. The text tests work in memory. The file test
 * needs root: it rebuilds a good manifest for each case, spoils one thing about it or its folders
 * and compares the exact message, then ends with a /proc file kept alive by a child process held
 * on a pipe.
 */
#include "Platform/DeviceHost/DriverManifest.h"

#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using namespace Platform::DeviceHost;

TEST(DriverManifest, ReadsAServiceAndItsHardwareIdsAndMatchesTheMostSpecificId)
{
    DriverManifest manifest;
    std::string error;
    // One text holds a comment, a blank line, spaces round a line, a carriage return and a last
    // line without a newline.
    ASSERT_TRUE(ParseDriverManifest("# ours\n\n  service VarnethTolvarX \r\nhardware-id USB\\VID_1A2B&PID_00C4&MI_00\n"
                                    "hardware-id USB\\VID_1A2B&PID_00C4",
                                    &manifest, &error))
        << error;
    EXPECT_EQ(manifest.Service, "VarnethTolvarX");
    EXPECT_EQ(manifest.HardwareIds.size(), 2u);
    // The id with a revision is not in the manifest; the next one is, once case is ignored, and it
    // stands at index 1 in both lists.
    EXPECT_EQ(ManifestMatch(manifest, {"usb\\vid_1a2b&pid_00c4&rev_0213", "usb\\vid_1a2b&pid_00c4"}), 1);
    EXPECT_EQ(ManifestMatch(manifest, {"USB\\VID_1A2B&PID_00C5"}), -1);
    DriverManifest again;
    ASSERT_TRUE(ParseDriverManifest(FormatDriverManifest(manifest), &again, &error));
    EXPECT_EQ(again.HardwareIds, manifest.HardwareIds);
}

TEST(DriverManifest, RefusesWhatIsNoManifest)
{
    // A fault in one line is reported with its number, counted from 1; a missing entry or the size
    // is reported for the whole text. The last case is a single comment one byte over the limit,
    // and the size is named rather than the missing service.
    const struct
    {
        std::string Text;
        std::string Error;
    } cases[] = {
        {"", "the manifest names no service"},
        {"service a\n", "the manifest names no hardware id"},
        {"hardware-id X\n", "the manifest names no service"},
        {"service a\nservice b\nhardware-id X", "line 2: a second service"},
        {"service a b\nhardware-id X", "line 1: not a service name"},
        {"service a\nhardware-id X Y", "line 2: not a hardware id"},
        {"service a\nhardware-id\n", "line 2: not a hardware id"},
        {"service a\ninstall /bin/sh\n", "line 2: neither a service nor a hardware id"},
        {"service a\nhardware-id " + std::string(201, 'X'), "line 2: not a hardware id"},
        {std::string(kMaxManifestBytes + 1, '#'), "the manifest is larger than 16384 bytes"},
    };
    for (const auto& bad : cases)
    {
        DriverManifest manifest;
        std::string error;
        EXPECT_FALSE(ParseDriverManifest(bad.Text, &manifest, &error)) << bad.Text;
        EXPECT_EQ(error, bad.Error) << bad.Text;
    }
}

// The candidate lists name a manifest by any path: the replacer and the device host, both root,
// read only a regular file on an ordinary file system that nobody but root could change, nor any
// folder on its way. A file of the kernel's own file systems (a process's argument list, which
// anyone's process fills with what it likes) is none, whoever owns it.
TEST(DriverManifest, AManifestOthersThanRootCouldChangeIsIgnored)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to other accounts";
    namespace fs = std::filesystem;
    const std::string folder = TestSupport::MachineRoot() + "/manifests";
    const std::string path = folder + "/ours.manifest";
    constexpr uid_t kMember = 61000;
    const std::string ignored = path + ": not a manifest root installs (";
    // Spoil runs on a manifest that would be read, so a case fails for its own change only.
    const struct
    {
        const char* Name;
        std::function<void()> Spoil;
        std::string Error; // empty: read
    } cases[] = {
        {"root's alone", [] {}, ""},
        {"writable by the group", [&] { chmod(path.c_str(), 0664); }, ignored + "writable by its group)"},
        {"writable by others", [&] { chmod(path.c_str(), 0646); }, ignored + "writable by others)"},
        {"a member's", [&] { ASSERT_EQ(chown(path.c_str(), kMember, 0), 0); },
         ignored + "owned by uid 61000, not root or this account)"},
        {"in a folder the group can change", [&] { chmod(folder.c_str(), 02770); },
         ignored + folder + ": a folder on the way writable by its group)"},
        {"in a folder of a member's", [&] { ASSERT_EQ(chown(folder.c_str(), kMember, 0), 0); },
         ignored + folder + ": a folder on the way owned by uid 61000, not root or this account)"},
        {"below a folder the group can change further up", [&] { chmod(TestSupport::MachineRoot().c_str(), 0775); },
         ignored + TestSupport::MachineRoot() + ": a folder on the way writable by its group)"},
        {"a link to root's manifest",
         [&] {
             // The target keeps root's ownership and mode 0644, so only the link itself can be the
             // reason for the refusal.
             fs::rename(path, folder + "/real.manifest");
             fs::create_symlink(folder + "/real.manifest", path);
         },
         path + ": " + std::strerror(ELOOP)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        fs::remove_all(folder);
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        // The umask can take bits away from mkdir's mode or leave a new file group-writable;
        // setting both modes outright keeps the starting point the same.
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
        std::ofstream(path) << "service VarnethTolvarX\nhardware-id USB\\VID_1A2B&PID_00C4\n";
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);
        c.Spoil();
        DriverManifest manifest;
        std::string error;
        int openError = 0;
        EXPECT_EQ(ReadDriverManifestFile(path, &manifest, &error, &openError), c.Error.empty());
        EXPECT_EQ(error, c.Error);
        if (c.Error.empty())
            EXPECT_EQ(manifest.Service, "VarnethTolvarX");
        else
            EXPECT_NE(openError, 0) << "told apart from a file that is no manifest";
        // One case opens this folder to its group, and removing the manifests folder inside it
        // does not undo that.
        chmod(TestSupport::MachineRoot().c_str(), 0700);
    }

    // A process of root's whose argument list reads as a manifest.
    int spoken[2];
    // The child blocks on the empty pipe, so its /proc entry stays for as long as the parent holds
    // the write end.
    ASSERT_EQ(pipe(spoken), 0);
    pid_t holder = fork();
    if (holder == 0)
    {
        // Without this the child would hold a write end itself, and its read would not see the end
        // of the pipe.
        close(spoken[1]);
        char waited;
        if (read(spoken[0], &waited, 1) < 0)
            _exit(1);
        _exit(0);
    }
    close(spoken[0]);
    const std::string cmdline = "/proc/" + std::to_string(holder) + "/cmdline";
    DriverManifest manifest;
    std::string error;
    int openError = 0;
    EXPECT_FALSE(ReadDriverManifestFile(cmdline, &manifest, &error, &openError));
    EXPECT_EQ(error, cmdline + ": not a manifest root installs (a file the kernel makes up, not one on an ordinary "
                               "file system)");
    EXPECT_EQ(openError, EACCES);
    // End of file makes the child's read return 0 and the child exit, so the waitpid that follows
    // can finish.
    close(spoken[1]);
    waitpid(holder, nullptr, 0);
}
}
