// tolvar-skin dump over skin folders a careless or hostile author makes, each planted by the test
// (FIFOs by mkfifo, sparse files by truncation, big shapes written out here): the dump ends
// within its address-space limit and time, with exit code 1 and an error naming the file and
// the cause, or with the description and a line naming each file passed over and why; never
// with a signal or a hang.
#include "tests/Programs/SkinTool/BoundedRun.h"
#include "tests/Programs/SkinTool/GeneratedSkins.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// The cases copy these two folders and plant only in the copies, so the sources stay as they are.
// They live at namespace scope because the table of cases holds references to them.
const fs::path kPlantedJsonSource = TestSupport::SourcePath("tests/Programs/SkinTool/Fixture");
const fs::path kPlantedXmlSource = TestSupport::SourcePath("tests/Programs/SkinTool/XmlFixture");

// The file replaced by a FIFO, which no one ever writes to.
void PlantFifo(const fs::path& file)
{
    // mkfifo fails with EEXIST where the name is taken, so the copied file has to go first; a file
    // that was not there is no error to fs::remove.
    fs::remove(file);
    // A plain open for reading would block here until a writer came, so a reader has to look at
    // the file's type before it opens it. A failed assertion returns from this helper only, and
    // the case still runs its dump.
    ASSERT_EQ(mkfifo(file.c_str(), 0644), 0) << file;
}

// The file replaced by a sparse one of 2 GiB, none of it written.
void PlantSparse(const fs::path& file)
{
    fs::remove(file);
    // The unnamed stream creates an empty file and closes it at the end of the statement;
    // resize_file needs a file that exists.
    std::ofstream{file};
    // The 64-bit operand matters: 2 << 30 is 2,147,483,648, one more than a 32-bit int holds. That
    // is 128 times the limit of 16,777,216 bytes the cases expect, yet takes almost no disk space.
    fs::resize_file(file, uint64_t{2} << 30);
}

// The file or folder replaced by a symbolic link to itself.
void PlantLoop(const fs::path& path)
{
    fs::remove_all(path);
    // The path has to be absolute: a link's relative target is resolved from the link's own
    // folder, so "a/b" placed in "a" would lead to "a/a/b" and not back to itself.
    fs::create_symlink(path, path);
}

// Control skins "S0" to "S15", each using the next twice; the uses of the last carry a table of
// 1,000 ids: 32,768 controls each with a copy of it.
void WriteJsonTableAtTheEndOfAChain(const fs::path& folder)
{
    // Each step of the chain doubles the uses: "S0" is used once, "S1" twice, and "S15" 2^15 =
    // 32,768 times. With 1,000 ids each, that makes over 32 million ids from a short file, far
    // past the bound of 1,000,000 texts.
    SkinToolTest::WriteChainedSkins(folder, 16, 2);
    std::ifstream file(folder / "Application.dsc");
    // The whole text is in memory before the same file is truncated and rewritten below. The extra
    // parentheses around the first iterator keep this from being parsed as the declaration of a
    // function.
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // This has to match the generated text to the letter, spacing included; without a match no
    // table is inserted and the case misses its expected error.
    const std::string lastUse = R"("skin": "S15")";
    const std::string withTable = R"("stringTable": )" + SkinToolTest::JsonTable(1000) + ", " + lastUse;
    // The replacement ends with the very text searched for, so the search resumes behind the whole
    // replacement; resuming at the match would find it again and never end.
    for (size_t at = text.find(lastUse); at != std::string::npos; at = text.find(lastUse, at + withTable.size()))
        text.replace(at, lastUse.size(), withTable);
    std::ofstream(folder / "Application.dsc", std::ios::binary) << text;
}

// `count` sub-controls in one list of the skin "Standard".
void WriteFlatList(const fs::path& folder, int count)
{
    // Opening the file truncates the description copied from the fixture. For the refusal by size,
    // the entries must average about 105 bytes: 16,777,216 / 160,000 is 104.9. Shorter entries
    // would need a higher count.
    std::ofstream file(folder / "Application.dsc", std::ios::binary);
    file << R"({"version": 1, "name": "Flat", "controls": [{"class": "Framework.Panel", "skin": "P"}], "skins": [)"
         << R"({"name": "Standard", "subControls": [)";
    for (int i = 0; i < count; ++i)
        file << (i ? "," : "") << SkinToolTest::GeneratedSubControl("c" + std::to_string(i), "P");
    file << "]}]}";
}

TEST(SkinFolderBounds, EveryShapeEndsWithTheDescriptionOrWithItsFileAndCause)
{
    // A case is a fixture, the damage done to a copy of it, and the result expected of one dump.
    const struct
    {
        const char* what;
        const fs::path& fixture;
        // Gets the root of the fresh copy and runs once, before the dump.
        std::function<void(const fs::path& folder)> plant;
        // The dump's exit code: 0 when it loads what it can read, passing over the rest.
        int exitCode;
        // What its error output names after the folder: the file and the cause.
        std::vector<std::string> named;
    } cases[] = {
        {"a FIFO as the description",
         kPlantedJsonSource,
         [](const fs::path& f) { PlantFifo(f / "Application.dsc"); },
         1,
         {"/Application.dsc: a FIFO, not a regular file"}},
        {"a FIFO as an application skin file, which is left out",
         kPlantedJsonSource,
         [](const fs::path& f) { PlantFifo(f / "AppSkins/Extra.appskin"); },
         0,
         {"/AppSkins/Extra.appskin: a FIFO, not a regular file (skin Extra left out)"}},
        {"an application skin the description names without its file, which is left out",
         kPlantedJsonSource,
         [](const fs::path& f) { fs::remove(f / "AppSkins/Extra.appskin"); },
         0,
         {"/AppSkins/Extra.appskin: not found (skin Extra left out)"}},
        {"a FIFO as a control skin file",
         kPlantedJsonSource,
         [](const fs::path& f) { PlantFifo(f / "AppSkins/Framework.Knob/Knob--Large.skn"); },
         0,
         {"/AppSkins/Framework.Knob/Knob--Large.skn: failed to read file: a FIFO, not a regular file"}},
        {"a FIFO as StringTables.xml",
         kPlantedXmlSource,
         [](const fs::path& f) { PlantFifo(f / "StringTables.xml"); },
         1,
         {"/StringTables.xml: a FIFO, not a regular file"}},
        {"a FIFO as Skins.xml",
         kPlantedXmlSource,
         [](const fs::path& f) { PlantFifo(f / "Skins.xml"); },
         1,
         {"/Skins.xml: a FIFO, not a regular file"}},
        {"a link to a device as the description",
         kPlantedJsonSource,
         [](const fs::path& f) {
             // /dev/zero never reaches an end and reports a size of 0, so a check of the size
             // alone would not stop a reader; the type of what the link leads to has to be
             // checked.
             fs::remove(f / "Application.dsc");
             fs::create_symlink("/dev/zero", f / "Application.dsc");
         },
         1,
         {"/Application.dsc: a device, not a regular file"}},
        {"a folder as the description",
         kPlantedJsonSource,
         [](const fs::path& f) {
             fs::remove(f / "Application.dsc");
             fs::create_directory(f / "Application.dsc");
         },
         1,
         {"/Application.dsc: a folder, not a regular file"}},
        {"a loop of links as the description",
         kPlantedJsonSource,
         [](const fs::path& f) { PlantLoop(f / "Application.dsc"); },
         1,
         {"/Application.dsc: a loop of links"}},
        {"a loop of links as the folder of the description",
         kPlantedJsonSource,
         [](const fs::path& f) {
             // With the root's description gone, the expected error names the one in AppSkins, so
             // the loop is met in the folder part of the path and not at the file itself.
             fs::remove(f / "Application.dsc");
             fs::remove_all(f / "AppSkins");
             PlantLoop(f / "AppSkins");
         },
         1,
         {"/AppSkins/Application.dsc: a loop of links"}},
        {"a folder as an image file",
         kPlantedJsonSource,
         [](const fs::path& f) {
             // Unlike an application skin file, which is left out with exit code 0, an unreadable
             // image is expected to end the dump.
             fs::remove(f / "Images/knob.png");
             fs::create_directory(f / "Images/knob.png");
         },
         1,
         {"/Images/knob.png: a folder, not a regular file"}},
        {"a loop of links as an application skin file, which is left out",
         kPlantedJsonSource,
         [](const fs::path& f) { PlantLoop(f / "AppSkins/Extra.appskin"); },
         0,
         {"/AppSkins/Extra.appskin: a loop of links (skin Extra left out)"}},
        {"loops of links as the shared folders, whose files are left out",
         kPlantedJsonSource,
         [](const fs::path& f) {
             for (const char* folder : {"SharedComponents/Looks", "SharedComponents/Parts", "SharedComponents/Images"})
                 PlantLoop(f / folder);
         },
         0,
         {"/SharedComponents/Looks: a loop of links", "/SharedComponents/Parts: a loop of links",
          "/SharedComponents/Images: a loop of links"}},
        {"a sparse 2 GiB description",
         kPlantedJsonSource,
         [](const fs::path& f) { PlantSparse(f / "Application.dsc"); },
         1,
         {"/Application.dsc: larger than 16777216 bytes"}},
        {"a sparse 2 GiB application skin file, which is left out",
         kPlantedJsonSource,
         [](const fs::path& f) { PlantSparse(f / "AppSkins/Extra.appskin"); },
         0,
         {"/AppSkins/Extra.appskin: larger than 16777216 bytes (skin Extra left out)"}},
        {"a sparse 2 GiB StringTables.xml",
         kPlantedXmlSource,
         [](const fs::path& f) { PlantSparse(f / "StringTables.xml"); },
         1,
         {"/StringTables.xml: larger than 16777216 bytes"}},
        {"a sparse 2 GiB Skins.xml",
         kPlantedXmlSource,
         [](const fs::path& f) { PlantSparse(f / "Skins.xml"); },
         1,
         {"/Skins.xml: larger than 16777216 bytes"}},
        {"a table of 1,000 ids in 15 languages copied to 2,000 XML children",
         kPlantedXmlSource,
         [](const fs::path& f) { SkinToolTest::WriteXmlTablesForEveryChild(f, 2000); },
         1,
         {"/Skins.xml: the string tables expand to more than 1000000 string texts"}},
        {"a table of 1,000 ids in 15 languages at the end of a JSON chain of 32,768 uses",
         kPlantedJsonSource,
         WriteJsonTableAtTheEndOfAChain,
         1,
         {"/Application.dsc: skin Standard expands to more than 1000000 string texts"}},
        {"5 million XML elements inside one another",
         kPlantedXmlSource,
         [](const fs::path& f) {
             std::ofstream file(f / "StringTables.xml");
             for (int level = 0; level < 5000000; ++level)
                 file << "<a>";
         },
         1,
         {"/StringTables.xml: elements nested deeper than 1024 levels at line 1"}},
        {"a list of 160,000 sub-controls, refused before it is read",
         kPlantedJsonSource,
         [](const fs::path& f) { WriteFlatList(f, 160000); },
         1,
         {"/Application.dsc: larger than 16777216 bytes"}},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A folder of its own for each case keeps one case's damage out of the next, and fs::copy
        // would throw on files already there.
        const fs::path folder = fs::path(TestSupport::MachineRoot()) / ("planted" + std::to_string(index++));
        fs::copy(c.fixture, folder, fs::copy_options::recursive);
        c.plant(folder);
        const auto result = SkinToolTest::RunSkinToolWithinMemoryLimit({"dump", folder.string()});
        EXPECT_EQ(result.ExitCode, c.exitCode) << result.Errors;
        if (c.exitCode != 0)
        {
            // A dump that fails must not have printed part of a description before its error.
            EXPECT_EQ(result.Output, "");
        }
        // Each text is looked for behind the full path of the copy and on its own, so the order of
        // the error lines does not matter.
        for (const std::string& named : c.named)
            EXPECT_NE(result.Errors.find(folder.string() + named), std::string::npos) << result.Errors;
    }
}
}
