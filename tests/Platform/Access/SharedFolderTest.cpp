// A level of a shared folder (the programs' common data) that root's programs use, where a
// member put something other than a folder first: a link, a file or a FIFO at its name. Root
// neither follows nor keeps it: it takes the name for a folder of its own, so that neither it nor
// any other user is kept from the level for good.
#include "Platform/Access/AccessGroup.h"
#include "Platform/Core/MachineRoot.h"
#include "tests/support/MemberAccount.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
TEST(SharedFolders, RootTakesTheNameOfItsLevelFromWhatAMemberPutThere)
{
    gid_t group;
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a member";
    if (!TestSupport::AccessGroupOfTest(&group))
        GTEST_SKIP() << "the access group " << Platform::AccessGroupName() << " does not exist here";
    const std::string root = Platform::MachineRoot(), shared = root + "/appdata", level = shared + "/Varneth";
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    std::string error;
    ASSERT_TRUE(Platform::EnsureAccessFolder(shared, &error, Platform::FolderUse::Shared)) << error;
    // A folder of root's alone outside, where a link would lead.
    const std::string victim = root + "/victim";
    ASSERT_EQ(mkdir(victim.c_str(), 0700), 0);
    const struct
    {
        const char* What;
        int (*Plant)(const char* place, const char* victim);
    } plants[] = {
        {"a link", [](const char* place, const char* victim) { return symlink(victim, place); }},
        {"a file", [](const char* place, const char*) { return std::ofstream(place) ? 0 : 1; }},
        {"a FIFO", [](const char* place, const char*) { return mkfifo(place, 0666); }},
    };
    for (const auto& plant : plants)
    {
        SCOPED_TRACE(plant.What);
        ASSERT_EQ(TestSupport::AsMember([&] { return plant.Plant(level.c_str(), victim.c_str()); }), 0);
        EXPECT_TRUE(Platform::EnsureAccessFolder(level, &error, Platform::FolderUse::Shared)) << error;
        struct stat info;
        ASSERT_EQ(lstat(level.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << "root does not have its level";
        EXPECT_EQ(info.st_uid, 0u);
        EXPECT_EQ(info.st_mode & 07777, 03770u);
        EXPECT_TRUE(std::filesystem::is_empty(victim)) << "root followed the member's link";
        std::filesystem::remove_all(level);
    }
}
}
