// The program's folders by path id, placed in the test's machine root.
#include "ZIZizuzorir/Application/ProgramFolders.h"

#include "Platform/Access/AccessGroup.h"
#include "tests/support/MemberAccount.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <csignal>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
std::string Narrow(const VX::StringW& text)
{
    return text.ToNarrow().GetString();
}

std::string Folder(int32_t id)
{
    return Narrow(VX::GetProgramFolder(id, u"Varneth", u"{ba5441a1-713d-47bd-9ac1-0dcec9af1000}"));
}

TEST(ProgramFolders, EveryPathIdHasItsPlaceInTheMachineRoot)
{
    const std::string root = TestSupport::MachineRoot();
    const std::string user = root + "/users/" + std::to_string(getuid());
    EXPECT_EQ(Folder(0), std::filesystem::canonical("/proc/self/exe").parent_path().string());
    EXPECT_EQ(Folder(1), "::");
    EXPECT_EQ(Folder(2), root + "/appdata/Varneth/{ba5441a1-713d-47bd-9ac1-0dcec9af1000}");
    EXPECT_EQ(Folder(3), user + "/data/Varneth/{ba5441a1-713d-47bd-9ac1-0dcec9af1000}");
    EXPECT_EQ(Folder(4), user + "/documents");
    for (int32_t id : {2, 3, 4})
        EXPECT_TRUE(std::filesystem::is_directory(Folder(id))) << id;
    // The user's folders are the user's alone.
    for (const std::string& own : {user + "/data", user + "/documents"})
    {
        struct stat info
        {};
        ASSERT_EQ(stat(own.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << own;
    }
    // The shared levels stay open to the access group whatever the umask, sticky: each user's
    // files there are that user's to move or remove.
    for (const std::string& shared : {root + "/appdata/Varneth", Folder(2)})
    {
        struct stat info
        {};
        ASSERT_EQ(stat(shared.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 03770u) << shared;
    }
    // Names that are not file names are made so.
    EXPECT_EQ(Narrow(VX::GetProgramFolder(3, u"A/B", u"C:D")), user + "/data/A_B/C_D");
}

// The common data's levels where a member of the access group made its own folder first, with a
// link inside it where the product's level goes, leading to another member's private folder:
// that member's programs get no folder at all (nothing is read or written there), rather than
// the path through the first member's entries.
TEST(ProgramFolders, ALevelAnotherMemberHoldsGivesNoFolder)
{
    gid_t group;
    if (geteuid() != 0 || !TestSupport::AccessGroupOfTest(&group))
        GTEST_SKIP() << "needs root and the access group to act as two members";
    const std::string root = TestSupport::MachineRoot(), shared = root + "/appdata";
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    std::string error;
    ASSERT_TRUE(Platform::EnsureAccessFolder(shared, &error, Platform::FolderUse::Shared)) << error;
    const std::string victim = root + "/second-members-own";
    ASSERT_EQ(mkdir(victim.c_str(), 0700), 0);
    ASSERT_EQ(chown(victim.c_str(), TestSupport::UnusedUid(1), group), 0);
    ASSERT_EQ(TestSupport::AsMember([&] {
                  return mkdir((shared + "/Varneth").c_str(), 0777) ||
                         symlink(victim.c_str(), (shared + "/Varneth/{ba5441a1-713d-47bd-9ac1-0dcec9af1000}").c_str());
              }),
              0);
    EXPECT_EQ(TestSupport::AsMember([] { return Folder(2).empty() ? 0 : 1; }, 1), 0)
        << "the second member was given a folder through the first member's entries";
    EXPECT_TRUE(std::filesystem::is_empty(victim));
}

// A member exchanging its own folder at the maker's level for others of its own, round and round,
// while root takes the level (each time afresh): whatever root gets is root's and stands at the
// level's name, never where the member's entries lead.
TEST(ProgramFolders, RootTakesALevelAMemberKeepsExchanging)
{
    gid_t group;
    if (geteuid() != 0 || !TestSupport::AccessGroupOfTest(&group))
        GTEST_SKIP() << "needs root and the access group to act as a member";
    const std::string root = TestSupport::MachineRoot(), shared = root + "/appdata";
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    const std::string victim = root + "/roots-alone";
    ASSERT_EQ(mkdir(victim.c_str(), 0700), 0);
    const std::string expected = shared + "/Varneth/{ba5441a1-713d-47bd-9ac1-0dcec9af1000}";
    constexpr int kSpares = 8;
    for (int attempt = 0; attempt < 30 && !testing::Test::HasFailure(); ++attempt)
    {
        std::string error;
        std::filesystem::remove_all(shared);
        ASSERT_TRUE(Platform::EnsureAccessFolder(shared, &error, Platform::FolderUse::Shared)) << error;
        ASSERT_EQ(TestSupport::AsMember([&] {
                      for (int i = -1; i < kSpares; ++i)
                      {
                          std::string level = shared + (i < 0 ? "/Varneth" : "/P" + std::to_string(i));
                          if (mkdir(level.c_str(), 0777) != 0 ||
                              symlink(victim.c_str(), (level + "/{ba5441a1-713d-47bd-9ac1-0dcec9af1000}").c_str()) != 0)
                              return 1;
                      }
                      return 0;
                  }),
                  0);
        int started[2];
        ASSERT_EQ(pipe(started), 0);
        pid_t swapper = fork();
        if (swapper == 0)
        {
            if (!TestSupport::BecomeMember())
                _exit(255);
            alarm(30);
            close(started[0]);
            close(started[1]);
            for (int i = 0;; i = (i + 1) % kSpares)
                renameat2(AT_FDCWD, (shared + "/Varneth").c_str(), AT_FDCWD,
                          (shared + "/P" + std::to_string(i)).c_str(), RENAME_EXCHANGE);
        }
        ASSERT_GT(swapper, 0);
        close(started[1]);
        char nothing;
        ASSERT_EQ(read(started[0], &nothing, 1), 0); // it runs: it has let the pipe go
        close(started[0]);
        const std::string got = Folder(2);
        kill(swapper, SIGKILL);
        waitpid(swapper, nullptr, 0);
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        EXPECT_TRUE(std::filesystem::is_empty(victim)) << "root made something where the member's link leads";
        if (got.empty())
            continue; // taken back too often to be had: nothing is written there
        char real[PATH_MAX];
        ASSERT_NE(realpath(got.c_str(), real), nullptr) << got;
        EXPECT_EQ(std::string(real), std::filesystem::canonical(expected).string()) << "root's folder is elsewhere";
        struct stat level;
        ASSERT_EQ(lstat((shared + "/Varneth").c_str(), &level), 0);
        EXPECT_TRUE(S_ISDIR(level.st_mode) && level.st_uid == 0) << "the level is not root's";
    }
}

TEST(ProgramFolders, AnIdOutsideTheTableIsOutOfRange)
{
    for (int32_t id : {-1, 5, 1000})
    {
        try
        {
            VX::GetProgramFolder(id, u"Varneth", u"Tolvar X");
            ADD_FAILURE() << id;
        }
        catch (const std::out_of_range& error)
        {
            EXPECT_NE(std::string(error.what()).find("Unknown Path ID."), std::string::npos) << error.what();
        }
    }
}
}
