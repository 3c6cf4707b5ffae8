// tolvar-skin run as the separate program it is, over the fixture skin folder (an application
// description, an application skin file, a control skin file chosen by the skin's suffix, and
// images) and over copies of it.
#include "tests/Programs/SkinTool/ExpectedText.h"
#include "tests/Programs/SkinTool/GeneratedSkins.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <filesystem>
#include <fstream>
#include <functional>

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

// The dump run under a bound of memory and processor time far below what a reader that
// recursed, compared every key with every other, counted each application skin alone or listed
// a folder for each file took: an address space of 256 MiB (a sanitizer's shadow memory needs
// more: there only the processor time is bounded) and 30 s.
TestSupport::ProgramResult BoundedDump(const std::string& source)
{
    std::vector<std::string> arguments{"--cpu=30"};
    if (!TestSupport::kSanitizedBuild)
        arguments.push_back("--as=" + std::to_string(256 << 20));
    for (const std::string& argument :
         {std::string("--"), TestSupport::BuiltFile("tolvar-skin"), std::string("dump"), source})
        arguments.push_back(argument);
    return TestSupport::RunProgram("/usr/bin/prlimit", arguments);
}

// Descriptions of a few hundred kilobytes that describe more than any skin needs end within
// their bounds: with the reason and the file, or read whole.
TEST(SkinTool, OutsizedDescriptionsEndWithinTheirBounds)
{
    const struct
    {
        const char* what;
        std::function<void(const fs::path& folder)> write;
        const char* reason; // none: the description loads
    } cases[] = {
        {"a value 100,000 levels deep before the skins",
         [](const fs::path& folder) {
             std::ofstream(folder / "Application.dsc")
                 << R"({"version": 1, "notes": )" << std::string(100000, '[') << std::string(100000, ']')
                 << R"(, "skins": [{"name": "Standard", "subControls": []}]})";
         },
         "Application.dsc: values nested deeper than 512 levels"},
        {"an object of 40,000 keys",
         [](const fs::path& folder) {
             std::ofstream file(folder / "Application.dsc");
             file << R"({"version": 1, "notes": {"k": 0)";
             for (int i = 1; i < 40000; ++i)
                 file << R"(, "k)" << i << R"(": 0)";
             file << R"(}, "skins": [{"name": "Standard", "subControls": []}]})";
         },
         "Application.dsc: an object has more than 10000 keys"},
        {"64 skins of 65,535 controls each",
         [](const fs::path& folder) { SkinToolTest::WriteChainedSkins(folder, 16, 2, 64); },
         "Application.dsc: skin Standard1 and the skins before it expand to more than 100000 controls"},
        {"4,000 sub-controls each of its own skin file in one folder",
         [](const fs::path& folder) { SkinToolTest::WriteExternalSkins(folder, 4000); }, nullptr},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        fs::path folder = fs::path(TestSupport::MachineRoot()) / ("outsized" + std::to_string(index++));
        fs::create_directories(folder);
        c.write(folder);
        auto result = BoundedDump(folder.string());
        if (!c.reason)
        {
            EXPECT_EQ(result.ExitCode, 0) << c.what << ": " << result.Errors;
            EXPECT_NE(result.Output.find("control \"c3999\" class \"Framework.Panel\" skin \"F3999\""),
                      std::string::npos)
                << c.what;
            continue;
        }
        EXPECT_EQ(result.ExitCode, 1) << c.what << ": " << result.Errors;
        EXPECT_EQ(result.Output, "") << c.what;
        EXPECT_NE(result.Errors.find(c.reason), std::string::npos) << c.what << ": " << result.Errors;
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
