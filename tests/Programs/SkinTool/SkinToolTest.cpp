// tolvar-skin run as the separate program it is, over the fixture skin folder (an application
// description, an application skin file, a control skin file chosen by the skin's suffix, and
// images) and over copies of it.
#include "tests/Programs/SkinTool/ExpectedText.h"
#include "tests/Programs/SkinTool/GeneratedSkins.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace
{
const std::string kFixture = TestSupport::SourcePath("tests/Programs/SkinTool/Fixture");
const std::string kExpectedDump = TestSupport::SourcePath("tests/Programs/SkinTool/ExpectedFolderDump.txt");

TestSupport::ProgramResult Dump(const std::string& source)
{
    return TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-skin"), {"dump", source});
}

TEST(SkinTool, FixtureFolderDumpsToTheCommittedText)
{
    auto result = Dump(kFixture);
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    SkinToolTest::ExpectText(kExpectedDump, "FolderDump", result.Output);
}

TEST(SkinTool, TheEditorSkinOfTheSharedSkinsFolderIsAppendedAsAThirdSkin)
{
    fs::path copy = fs::path(TestSupport::MachineRoot()) / "skin";
    fs::copy(kFixture, copy, fs::copy_options::recursive);
    fs::create_directories(copy / "SharedComponents/Skins");
    std::ofstream(copy / "SharedComponents/Skins/Framework.Skinning.appskin")
        << R"({"version": 1, "font": {"family": "Editor Sans"}})";

    auto result = Dump(copy.string());
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    std::string expected = SkinToolTest::ReadText(kExpectedDump);
    size_t resources = expected.find("\nlook ");
    ASSERT_NE(resources, std::string::npos);
    expected.insert(resources + 1, "skin \"Framework.Skinning\" suffixes\n"
                                   "  font family \"Editor Sans\" size 0 relative 0 style -1 overflow -1 -1\n");
    EXPECT_EQ(result.Output, expected);
}

// Descriptions too deep or too big end the dump with the reason, and nothing is written.
TEST(SkinTool, HostileDescriptionsAreErrorsThatNameTheirCause)
{
    const struct
    {
        const char* what;
        int levels, fanOut;
        const char* reason;
    } cases[] = {
        {"3000 control skins each using the next", 3000, 1, "control skins nested deeper than 256 levels"},
        {"17 levels of two uses each", 17, 2, "skin Standard expands to more than 100000 controls"},
    };
    for (const auto& c : cases)
    {
        fs::path folder = fs::path(TestSupport::MachineRoot()) / ("hostile" + std::to_string(c.levels));
        SkinToolTest::WriteChainedSkins(folder, c.levels, c.fanOut);
        auto result = Dump(folder.string());
        EXPECT_EQ(result.ExitCode, 1) << c.what;
        EXPECT_EQ(result.Output, "") << c.what;
        EXPECT_NE(result.Errors.find(c.reason), std::string::npos) << c.what << ": " << result.Errors;
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << c.what;
    }
}

TEST(SkinTool, ASourceWithoutADescriptionIsAnError)
{
    fs::path empty = fs::path(TestSupport::MachineRoot()) / "empty";
    fs::create_directories(empty);
    // The tool has no description compiled in.
    for (const std::string& source : {empty.string(), std::string("::")})
    {
        auto result = Dump(source);
        EXPECT_EQ(result.ExitCode, 1) << source;
        EXPECT_EQ(result.Output, "") << source;
        EXPECT_NE(result.Errors.find("application description not found"), std::string::npos) << result.Errors;
    }
    auto usage = TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-skin"), {"dump"});
    EXPECT_EQ(usage.ExitCode, 2);
    EXPECT_NE(usage.Errors.find("usage: tolvar-skin dump SOURCE"), std::string::npos) << usage.Errors;
}
}
