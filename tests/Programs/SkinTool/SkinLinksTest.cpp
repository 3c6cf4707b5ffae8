// `tolvar-skin generate` and `save` with a folder below the skin folder that they write into made a
// link to a folder outside it, as whoever can write a shared skin folder could plant one: each
// refuses, naming the link, and writes nothing, there or outside. A link in a written file's own
// place is replaced, not followed, and the skin folder's own path may run through links. Nor does
// `generate` read a skeleton template through a link there.
#include "tests/support/BuildPaths.h"
#include "tests/support/FolderContents.h"
#include "tests/support/LinkedFolder.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace SkinLinksTests
{
namespace fs = std::filesystem;

TestSupport::ProgramResult SkinTool(const std::vector<std::string>& arguments)
{
    return TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-skin"), arguments);
}

// The folder a save copies: the fixture, with a control skin file of its own, or the shipped
// skin, with the editor's own skin in the shared skins.
constexpr const char* kFixture = "tests/Programs/SkinTool/Fixture";
constexpr const char* kShippedSkin = "Panel/Panel/Skin";

// A skin folder the command writes into: for "generate" the generator's description and the
// shipped templates, for "save" (saved onto itself) a copy of `saved`.
fs::path SkinFolder(const fs::path& root, const std::string& command, const char* saved = kFixture)
{
    fs::create_directories(root.parent_path());
    if (command == "save")
    {
        fs::copy(TestSupport::SourcePath(saved), root, fs::copy_options::recursive);
        return root;
    }
    fs::create_directories(root / "SharedComponents");
    fs::copy(TestSupport::SourcePath("Panel/Panel/Skin/SharedComponents/SkeletonTemplates"),
             root / "SharedComponents/SkeletonTemplates");
    fs::copy(TestSupport::SourcePath("tests/Programs/SkinTool/GenerateFixture/Application.dsc"), root);
    return root;
}

std::vector<std::string> Arguments(const std::string& command, const fs::path& root)
{
    if (command == "save")
        return {"save", root.string(), root.string()};
    return {"generate", root.string()};
}

TEST(SkinLinks, AFolderBelowTheSkinFolderThatIsALinkIsRefusedAndNothingIsWrittenThroughIt)
{
    const struct
    {
        const char* command;
        const char* link;   // below the skin folder
        const char* victim; // a file the command writes, below the link
        const char* saved = kFixture;
    } cases[] = {
        {"generate", "GeneratedCode", "ControlClassRegistrations.h"},
        {"generate", "AppSkins/SkeletonSources", "MyPanel.h"},
        {"generate", "AppSkins", "SkeletonSources/MyPanel.h"},
        {"save", "GeneratedCode", "StringTables.h"},
        {"save", "AppSkins", "Extra.appskin"},
        {"save", "AppSkins/Framework.Knob", "Knob--Large.skn"},
        {"save", "SharedComponents/Skins", "Framework.Skinning.appskin", kShippedSkin},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.command) + " with " + c.link + " a link");
        const fs::path work = fs::path(TestSupport::MachineRoot()) / ("links-" + std::to_string(index++));
        const fs::path root = SkinFolder(work / "skin", c.command, c.saved);
        const fs::path outside = work / "outside";
        TestSupport::LinkedFolder linked(root, c.link, outside, c.victim);
        const auto outsideBefore = TestSupport::FolderContents(outside);
        const auto rootBefore = TestSupport::FolderContents(root);

        const auto result = SkinTool(Arguments(c.command, root));
        EXPECT_EQ(result.ExitCode, 1) << result.Errors;
        EXPECT_NE(result.Errors.find(std::string(c.link) +
                                     " is a link; nothing is written through a link below the skin folder\n"),
                  std::string::npos)
            << result.Errors;
        EXPECT_TRUE(TestSupport::FolderContents(outside) == outsideBefore) << "a file outside was written";
        EXPECT_TRUE(TestSupport::FolderContents(root) == rootBefore) << "the skin folder changed";
    }
}

TEST(SkinLinks, ALinkInAFilesPlaceIsReplacedAndTheSkinFoldersOwnPathMayRunThroughLinks)
{
    for (const std::string command : {"generate", "save"})
    {
        SCOPED_TRACE(command);
        const fs::path work = fs::path(TestSupport::MachineRoot()) / ("file-link-" + command);
        SkinFolder(work / "real/skin", command);
        fs::create_directory_symlink(work / "real", work / "via");
        const fs::path root = work / "via/skin";
        // A file the command writes and does not read, as a link to a file outside.
        const fs::path place =
            root / "GeneratedCode" / (command == "save" ? "StringTables.h" : "ControlClassRegistrations.h");
        const fs::path outside = work / "outside.h";
        std::ofstream(outside, std::ios::binary) << "kept";
        fs::create_directories(place.parent_path());
        fs::create_symlink(outside, place);

        const auto result = SkinTool(Arguments(command, root));
        ASSERT_EQ(result.ExitCode, 0) << result.Errors;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(place))) << "the link was kept";
        std::ifstream kept(outside, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
    }
}

// A skeleton template, or a folder on the way to it, that is a link is not read: a link to a file
// only the user running the generator may read would copy its bytes into the skeletons, in a
// folder others can read. The run fails naming the link and writes no byte of the file.
TEST(SkinLinks, ATemplateReachedThroughALinkIsNotRead)
{
    const fs::path header = "SharedComponents/SkeletonTemplates/HeaderTemplate.h";
    int index = 0;
    for (const fs::path& link : {header, header.parent_path(), header.parent_path().parent_path()})
    {
        SCOPED_TRACE(link.string());
        const fs::path work = fs::path(TestSupport::MachineRoot()) / ("template-link-" + std::to_string(index++));
        const fs::path root = SkinFolder(work / "skin", "generate");
        // What the link stands for moves out of the skin folder, the header's template given
        // private bytes.
        const fs::path moved = work / "private";
        fs::rename(root / link, moved);
        std::ofstream(link == header ? moved : moved / header.lexically_relative(link), std::ios::app)
            << "// private bytes\n";
        fs::create_symlink(moved, root / link);

        const auto result = SkinTool(Arguments("generate", root));
        EXPECT_EQ(result.ExitCode, 1) << result.Errors;
        EXPECT_NE(result.Errors.find(link.string() + ": a link; nothing is read through a link below the skin folder"),
                  std::string::npos)
            << result.Errors;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file() && !entry.is_symlink())
            {
                std::ifstream file(entry.path(), std::ios::binary);
                EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}).find("private bytes"),
                          std::string::npos)
                    << entry.path();
            }
    }
}
}
