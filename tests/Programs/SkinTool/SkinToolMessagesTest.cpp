// What tolvar-skin says, run as the separate program it is: a command that succeeds prints
// nothing on standard error (not the framework's diagnostics either), one that fails exits with
// 1 and a line of its own naming the file and the cause.
#include "tests/Programs/SkinTool/BoundedRun.h"
#include "tests/Programs/SkinTool/ExpectedText.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace
{
TEST(SkinToolMessages, SuccessIsSilentAndEachFailureNamesItsFileAndCause)
{
    const fs::path root(TestSupport::MachineRoot());
    for (const char* folder : {"empty", "fresh", "fresh-xml", "blocked", "generated"})
        fs::create_directories(root / folder);
    std::ofstream(root / "blocked/AppSkins") << "not a folder";
    fs::copy(TestSupport::SourcePath("tests/Programs/SkinTool/GenerateFixture/Application.dsc"), root / "generated");
    fs::create_directories(root / "generated/SharedComponents");
    fs::copy(TestSupport::SourcePath("Panel/Panel/Skin/SharedComponents/SkeletonTemplates"),
             root / "generated/SharedComponents/SkeletonTemplates");
    fs::create_directories(root / "blocked-generate/AppSkins");
    fs::copy(TestSupport::SourcePath("tests/Programs/SkinTool/GenerateFixture/Application.dsc"),
             root / "blocked-generate");
    fs::create_directories(root / "blocked-generate/SharedComponents");
    fs::copy(TestSupport::SourcePath("Panel/Panel/Skin/SharedComponents/SkeletonTemplates"),
             root / "blocked-generate/SharedComponents/SkeletonTemplates");
    std::ofstream(root / "blocked-generate/AppSkins/SkeletonSources") << "not a folder";
    fs::create_directories(root / "bad-classes/AppSkins");
    fs::copy(TestSupport::SourcePath("tests/Programs/SkinTool/GenerateFixture/Application.dsc"), root / "bad-classes");
    std::ofstream(root / "bad-classes/AppSkins/Application.classes") << R"({"classes": [{"Name": 1}]})";
    // A FIFO no one writes to, where the class list is read: refused, not waited on.
    fs::create_directories(root / "fifo-classes/AppSkins");
    fs::copy(TestSupport::SourcePath("tests/Programs/SkinTool/GenerateFixture/Application.dsc"), root / "fifo-classes");
    ASSERT_EQ(mkfifo((root / "fifo-classes/AppSkins/Application.classes").c_str(), 0600), 0);
    fs::copy(TestSupport::SourcePath("tests/Programs/SkinTool/XmlFixture"), root / "broken-xml",
             fs::copy_options::recursive);
    std::ofstream(root / "broken-xml/Skins.xml") << "<Root>\n<Skins>\n<Skin Name='S'\n";

    const std::string fixture = TestSupport::SourcePath("tests/Programs/SkinTool/Fixture");
    const std::string xmlFixture = TestSupport::SourcePath("tests/Programs/SkinTool/XmlFixture");
    const std::string controls = TestSupport::SourcePath("tests/ZIZizuzorir/Controls/Fixture");
    const std::string panel = TestSupport::SourcePath("Panel/Panel/Skin");
    const std::string empty = (root / "empty").string();
    const std::string png = (root / "drawn.png").string();
    // A picture that cannot be written into what its path names (a full device, here through a
    // link) leaves that in place: a device or a FIFO named by root is not removed.
    const std::string full = (root / "full.png").string();
    fs::create_symlink("/dev/full", full);
    const struct
    {
        std::vector<std::string> arguments;
        // Empty for a success; else what the error names: the file or folder, and the cause.
        std::vector<std::string> named;
    } cases[] = {
        {{"dump", fixture}, {}},
        {{"dump", xmlFixture}, {}}, // found no JSON description first
        {{"save", fixture, (root / "fresh").string()}, {}},
        {{"save", xmlFixture, (root / "fresh-xml").string()}, {}},
        {{"render", controls, "pictureButton", png}, {}}, // with or without an X display
        {{"generate", (root / "generated").string()}, {}},
        {{"dump", empty}, {empty, "application description not found", empty + "/StringTables.xml"}},
        {{"save", empty, (root / "fresh").string()}, {empty, "application description not found"}},
        {{"save", fixture, (root / "blocked").string()},
         {(root / "blocked").string(), "could not be saved: AppSkins/", "Not a directory"}},
        {{"render", empty, "pictureButton", png}, {empty, "application description not found"}},
        {{"render", controls, "noSuchControl", png}, {controls, "noSuchControl", "no top-level control of that name"}},
        {{"render", panel, "mainControl", png}, {panel, "the class \"ControlPanel.MainControl\"", "cannot be made"}},
        {{"render", controls, "pictureButton", "/nonexistent/drawn.png"},
         {"/nonexistent/drawn.png", "the PNG file could not be written"}},
        {{"render", controls, "pictureButton", full}, {full, "the PNG file could not be written"}},
        {{"dump", (root / "broken-xml").string()},
         {(root / "broken-xml/Skins.xml").string() + ": unclosed token at line 3"}},
        {{"generate", empty}, {empty, "application description not found"}},
        // The root, then its files below it.
        {{"generate", (root / "blocked-generate").string()},
         {(root / "blocked-generate").string(), "nothing written: AppSkins/SkeletonSources/", "Not a directory"}},
        {{"generate", (root / "bad-classes").string()},
         {(root / "bad-classes").string(), "\nAppSkins/Application.classes: ", "type must be string, but is number"}},
        {{"generate", (root / "fifo-classes").string()},
         {(root / "fifo-classes").string(), "\nAppSkins/Application.classes: a FIFO, not a regular file"}},
    };
    for (const auto& c : cases)
    {
        std::string command;
        for (const std::string& argument : c.arguments)
            command += argument + " ";
        SCOPED_TRACE(command);
        auto result = TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-skin"), c.arguments);
        if (c.named.empty())
        {
            EXPECT_EQ(result.ExitCode, 0);
            EXPECT_EQ(result.Errors, "");
            continue;
        }
        EXPECT_EQ(result.ExitCode, 1);
        EXPECT_EQ(result.Errors.rfind("tolvar-skin: cannot ", 0), 0u) << result.Errors;
        for (const std::string& named : c.named)
            EXPECT_NE(result.Errors.find(named), std::string::npos) << named << " in " << result.Errors;
        // The framework's own words stay out.
        for (const char* internal : {"Runtime Error", "skin: no JSON description", "no X display", "[json.exception"})
            EXPECT_EQ(result.Errors.find(internal), std::string::npos) << result.Errors;
    }
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(full))) << "the failed picture removed what was there";
}

// A picture drawn without an image its parts name, which cannot be read, is written, and the
// tool says which image it left out and why: within its address-space limit and time, an image
// file past its bound (a sparse one of 2 GiB) refused before a byte of it is read.
TEST(SkinToolMessages, ARenderWithoutAnImageWritesItsPictureAndSaysWhatItLeftOut)
{
    const struct
    {
        const char* what;
        std::function<void(const fs::path& image)> plant;
        const char* why;
    } cases[] = {
        {"no picture", [](const fs::path& image) { std::ofstream(image, std::ios::trunc) << "no picture"; },
         "it is no image this program can decode"},
        {"a truncated picture", [](const fs::path& image) { fs::resize_file(image, fs::file_size(image) / 2); },
         "it is no image this program can decode"},
        {"a sparse file of 2 GiB", [](const fs::path& image) { fs::resize_file(image, uintmax_t{2} << 30); },
         "larger than 16777216 bytes"},
        {"a FIFO",
         [](const fs::path& image) {
             fs::remove(image);
             ASSERT_EQ(mkfifo(image.c_str(), 0644), 0);
         },
         "a FIFO, not a regular file"},
        {"a loop of links",
         [](const fs::path& image) {
             fs::remove(image);
             fs::create_symlink(image, image);
         },
         "a loop of links"},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const fs::path root = fs::path(TestSupport::MachineRoot()) / ("image" + std::to_string(index++));
        fs::create_directories(root);
        fs::copy(TestSupport::SourcePath("tests/ZIZizuzorir/Controls/Fixture"), root / "controls",
                 fs::copy_options::recursive);
        const fs::path image = root / "controls/Images/tiles.png";
        c.plant(image);
        const fs::path png = root / "drawn.png";
        auto result = SkinToolTest::RunSkinToolWithinMemoryLimit(
            {"render", (root / "controls").string(), "pictureButton", png.string()});
        EXPECT_EQ(result.ExitCode, 0) << result.Errors;
        EXPECT_TRUE(fs::exists(png));
        EXPECT_EQ(result.Errors.rfind("tolvar-skin: warning: ", 0), 0u) << result.Errors;
        EXPECT_NE(result.Errors.find("without the image " + image.string() + ": " + c.why), std::string::npos)
            << result.Errors;
    }
}

// A control drawn from the description's own record of its skin, since its control skin file
// could not be read, is drawn, and the tool names the file and why, as dump and save do.
TEST(SkinToolMessages, ARenderFromAStandInForAnUnreadSkinFileNamesTheFile)
{
    const fs::path root(TestSupport::MachineRoot());
    const fs::path folder = root / "controls";
    fs::copy(TestSupport::SourcePath("tests/ZIZizuzorir/Controls/Fixture"), folder, fs::copy_options::recursive);
    std::string description = SkinToolTest::ReadText((folder / "Application.dsc").string());
    const std::string use = "\"name\": \"pictureButton\",\n\t\t\t\t\t\"class\": \"Framework.Button\",\n";
    const size_t at = description.find(use);
    ASSERT_NE(at, std::string::npos);
    description.insert(at + use.size(), "\t\t\t\t\t\"storage\": \"external\",\n");
    std::ofstream(folder / "Application.dsc", std::ios::binary | std::ios::trunc) << description;
    const fs::path file = folder / "AppSkins/Framework.Button/Picture.skn";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << R"({"lookList": [)";

    const fs::path png = root / "drawn.png";
    auto result =
        SkinToolTest::RunSkinToolWithinMemoryLimit({"render", folder.string(), "pictureButton", png.string()});
    EXPECT_EQ(result.ExitCode, 0) << result.Errors;
    EXPECT_TRUE(fs::exists(png));
    EXPECT_NE(result.Errors.find("a skin file could not be read: " + file.string() + ": parse error"),
              std::string::npos)
        << result.Errors;
}
}
