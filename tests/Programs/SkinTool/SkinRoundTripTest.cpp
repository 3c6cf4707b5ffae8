// Every skin folder of the tests and the shipped panel skin, through `tolvar-skin` as the
// separate program it is: saved into a folder that holds only what a save does not write (the
// images and shared resources) and into a copy of the folder itself, each reads back to the
// dump of the original (an XML skin's as its JSON form), a JSON skin saved into its own folder
// writes the files it was read from, and a second save writes the same bytes.
#include "tests/Programs/SkinTool/DumpAsJson.h"
#include "tests/Programs/SkinTool/ExpectedText.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <cctype>
#include <filesystem>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace
{
TestSupport::ProgramResult SkinTool(const std::vector<std::string>& arguments)
{
    return TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-skin"), arguments);
}

// The skin folders below the source folders: those holding "Application.dsc" (itself or in
// "AppSkins") or the XML skins' "Skins.xml".
std::set<fs::path> SkinFolders()
{
    std::set<fs::path> folders;
    for (const char* top : {"tests", "Panel"})
        for (const auto& entry : fs::recursive_directory_iterator(TestSupport::SourcePath(top)))
        {
            const fs::path& path = entry.path();
            if (!entry.is_regular_file() || (path.filename() != "Application.dsc" && path.filename() != "Skins.xml"))
                continue;
            fs::path folder = path.parent_path();
            folders.insert(folder.filename() == "AppSkins" ? folder.parent_path() : folder);
        }
    return folders;
}

// Every file below the folder with its bytes, by path relative to it.
std::map<std::string, std::string> Contents(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = SkinToolTest::ReadText(entry.path().string());
    return files;
}

// The dump without its first line, the storage kind, which a JSON save of an XML skin changes.
std::string Description(const fs::path& folder)
{
    auto dump = SkinTool({"dump", folder.string()});
    EXPECT_EQ(dump.ExitCode, 0) << folder << "\n" << dump.Errors;
    return dump.Output.substr(std::min(dump.Output.size(), dump.Output.find('\n') + 1));
}

// Saves the source into the target twice: the description reads back as the source's, and the
// second save changes no byte and adds no file.
void ExpectRoundTrip(const fs::path& source, const fs::path& target, const std::string& original)
{
    SCOPED_TRACE("into " + target.string());
    auto saved = SkinTool({"save", source.string(), target.string()});
    ASSERT_EQ(saved.ExitCode, 0) << saved.Errors;
    EXPECT_EQ(Description(target), original);
    const std::map<std::string, std::string> written = Contents(target);
    saved = SkinTool({"save", target.string(), target.string()});
    ASSERT_EQ(saved.ExitCode, 0) << saved.Errors;
    EXPECT_TRUE(Contents(target) == written) << "the second save changed the files";
}

TEST(SkinRoundTripFolders, TheShippedSkinAndAnXmlSkinAreAmongThem)
{
    const std::set<fs::path> folders = SkinFolders();
    EXPECT_TRUE(folders.count(TestSupport::SourcePath("Panel/Panel/Skin"))) << "the shipped skin";
    EXPECT_TRUE(folders.count(TestSupport::SourcePath("tests/Programs/SkinTool/XmlFixture"))) << "an XML skin";
}

// One test a folder: under a sanitizer the tool's runs of every folder together outlast a
// test's time on a busy machine.
class SkinRoundTrip : public testing::TestWithParam<fs::path>
{};

TEST_P(SkinRoundTrip, ReadsBackAsItWasSavedAndSavesAgainToTheSameBytes)
{
    const fs::path& folder = GetParam();
    const fs::path work = fs::path(TestSupport::MachineRoot()) / "round-trip";
    const fs::path copy = work / "source";
    fs::create_directories(copy);
    fs::copy(folder, copy, fs::copy_options::recursive);
    const bool json = fs::exists(copy / "Application.dsc") || fs::exists(copy / "AppSkins/Application.dsc");
    const std::string original = json ? Description(copy) : SkinToolTest::DumpAsJson(Description(copy));

    // A folder of only what a save does not write.
    const fs::path empty = work / "empty";
    fs::create_directories(empty);
    for (const char* kept : {"Images", "SharedComponents/Images", "SharedComponents/Looks",
                             "SharedComponents/NonClientLists", "SharedComponents/Parts"})
        if (fs::exists(copy / kept))
        {
            fs::create_directories(empty / kept);
            fs::copy(copy / kept, empty / kept, fs::copy_options::recursive);
        }
    ExpectRoundTrip(copy, empty, original);
    std::set<std::string> before;
    for (const auto& [path, bytes] : Contents(copy))
        before.insert(path);
    ExpectRoundTrip(copy, copy, original);
    // A JSON skin saved into its own folder goes back into the files it was read from: the
    // string-id header is the only new file.
    if (json)
    {
        for (const auto& [path, bytes] : Contents(copy))
            EXPECT_TRUE(before.count(path) || path == "GeneratedCode/StringTables.h") << "new: " << path;
    }
}

// Each folder's test is named by its path below the source root, "/" as "_".
INSTANTIATE_TEST_SUITE_P(EverySkinFolder, SkinRoundTrip, testing::ValuesIn(SkinFolders()),
                         [](const testing::TestParamInfo<fs::path>& info) {
                             std::string name = fs::relative(info.param, TestSupport::SourcePath("")).string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });
}
