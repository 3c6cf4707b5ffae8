/*
 * Checks the computed folders against independent evidence: the source root that CMake wrote into
 * its cache, and the running program itself.
 */
#include "tests/support/BuildPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace TestSupport
{
TEST(BuildPaths, TheBuildFolderIsTheOneConfiguredFromTheSourceRoot)
{
    std::ifstream cache(BuildFolder() + "/CMakeCache.txt");
    ASSERT_TRUE(cache) << BuildFolder();
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    std::string line;
    // Stops at the first line that starts with the key; the assertion after the loop fails if the
    // file ended without one.
    while (std::getline(cache, line) && line.rfind(key, 0) != 0)
    {
    }
    ASSERT_EQ(line.rfind(key, 0), 0u);
    EXPECT_TRUE(fs::equivalent(line.substr(key.size()), SourcePath(".")));
    EXPECT_TRUE(fs::is_regular_file(SourcePath("tests/support/BuildPaths.h")));
}

TEST(BuildPaths, BuiltFilesLieInBinBesideThisTestProgram)
{
    EXPECT_EQ(BuiltFilesFolder(), BuildFolder() + "/bin");
    EXPECT_TRUE(fs::equivalent(BuiltFile("build_paths_tests"), "/proc/self/exe"));
}
}
