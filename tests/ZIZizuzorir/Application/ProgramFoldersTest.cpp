// The program's folders by path id, placed in the test's machine root.
#include "ZIZizuzorir/Application/ProgramFolders.h"

#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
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
