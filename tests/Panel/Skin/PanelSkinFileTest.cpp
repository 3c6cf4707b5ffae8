// The files of the control panel's skin made again by the programs that make them: the skin
// writer saves the committed description and the skin editor's skin byte for byte, the generator draws the committed images
// and makes the committed Large half from the Standard half alone.
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"
#include "ZIZizuzorir/ControlBase/JsonSkinFormat.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

namespace fs = std::filesystem;
using Json = VX::JsonSkin::Json;

namespace
{
const fs::path kSkin = TestSupport::SourcePath("Panel/Panel/Skin");

// Opened in binary so that line ends and image bytes arrive unchanged. A file that cannot be
// opened reads as an empty string, not as a failure.
std::string ReadBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The bytes of every file of the folder, by name.
std::map<std::string, std::string> Files(const fs::path& folder)
{
    // Keyed by the bare file name, so two folders compare equal only with the same names and the
    // same bytes; an extra or a lacking file is a difference too.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = ReadBytes(entry.path());
    return files;
}

// Gives a test its own skin folder to cut or damage without touching the committed one. The name
// must be fresh: without an overwrite option, fs::copy throws when a file is already there.
fs::path CopyOfTheSkin(const std::string& name)
{
    fs::path copy = fs::path(TestSupport::MachineRoot()) / name;
    fs::copy(kSkin, copy, fs::copy_options::recursive);
    return copy;
}

TEST(PanelSkinFiles, SavingTheFolderWritesTheCommittedDescription)
{
    fs::path target = fs::path(TestSupport::MachineRoot()) / "saved";
    fs::create_directories(target);
    // Without the recursive option this creates the target's Images folder and copies only the
    // files directly in it.
    fs::copy(kSkin / "Images", target / "Images");
    auto saved =
        TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-skin"), {"save", kSkin.string(), target.string()});
    ASSERT_EQ(saved.ExitCode, 0) << saved.Errors;
    // The comparison sits inside EXPECT_TRUE so that a difference does not print both whole files,
    // as EXPECT_EQ would.
    EXPECT_TRUE(ReadBytes(target / "AppSkins/Application.dsc") == ReadBytes(kSkin / "AppSkins/Application.dsc"));
    // The skin editor's own skin, beside the description, goes back to its own file.
    const fs::path editorSkin = "SharedComponents/Skins/Framework.Skinning.appskin";
    // If neither side had the file, both reads would be empty and the comparison below would pass;
    // this assertion prevents that.
    ASSERT_TRUE(fs::exists(kSkin / editorSkin));
    EXPECT_TRUE(ReadBytes(target / editorSkin) == ReadBytes(kSkin / editorSkin));
}

TEST(PanelSkinFiles, TheGeneratorDrawsTheCommittedImages)
{
    fs::path images = fs::path(TestSupport::MachineRoot()) / "images";
    fs::create_directories(images);
    auto made = TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-panel-skin"), {"images", images.string()});
    ASSERT_EQ(made.ExitCode, 0) << made.Errors;
    EXPECT_TRUE(Files(images) == Files(kSkin / "Images"));
}

// The size is tested first because compare throws when its start lies past the end, which the
// unsigned subtraction gives for a name under three characters. "knob.2x" is a twin, a bare ".2x"
// is not.
bool IsTwin(const std::string& name)
{
    return name.size() > 3 && name.compare(name.size() - 3, 3, ".2x") == 0;
}

TEST(PanelSkinFiles, TheGeneratorMakesTheCommittedLargeHalfFromTheStandardHalf)
{
    fs::path copy = CopyOfTheSkin("standard-only");
    const fs::path description = copy / "AppSkins/Application.dsc";
    Json document = Json::parse(std::ifstream(description));
    for (const char* section : {"parts", "nonClientLists", "looks", "controls"})
    {
        Json& records = document[section];
        // Records under "controls" carry their name in "skin", those of the other three sections
        // in "name". The section is made a std::string because comparing two char pointers would
        // compare addresses.
        const char* key = std::string(section) == "controls" ? "skin" : "name";
        // Runs backwards because erase moves later records down: going forwards with twins at 1
        // and 2, erasing 1 would step over the other. The body sees size - 1 down to 0.
        for (size_t i = records.size(); i-- > 0;)
            if (IsTwin(records[i].at(key)))
                records.erase(i);
    }
    // Index 1 is the Large skin, so the description now holds nothing of that half for the
    // generator to copy.
    document["skins"].erase(1);
    // The temporary stream closes at the end of the statement, so the text is on file before the
    // generator reads it.
    std::ofstream(description) << document.dump(1, '\t');

    auto made = TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-panel-skin"), {"large", copy.string()});
    ASSERT_EQ(made.ExitCode, 0) << made.Errors;
    EXPECT_TRUE(ReadBytes(description) == ReadBytes(kSkin / "AppSkins/Application.dsc"));
}

TEST(PanelSkinFiles, TheGeneratorWritesNothingWithoutADescriptionThatLoads)
{
    fs::path copy = CopyOfTheSkin("no-images");
    fs::remove_all(copy / "Images");
    const std::string before = ReadBytes(copy / "AppSkins/Application.dsc");
    auto made = TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-panel-skin"), {"large", copy.string()});
    EXPECT_EQ(made.ExitCode, 1);
    EXPECT_NE(made.Errors.find("does not load"), std::string::npos) << made.Errors;
    EXPECT_EQ(ReadBytes(copy / "AppSkins/Application.dsc"), before);

    auto missing =
        TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-panel-skin"), {"large", (copy / "absent").string()});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_NE(missing.Errors.find("cannot read"), std::string::npos) << missing.Errors;
}

// A description the skin readers would refuse is refused by the generator too, with the file
// and the cause, within bounded time and memory, and nothing is written.
TEST(PanelSkinFiles, TheGeneratorRefusesADescriptionPastTheReadersBounds)
{
    const struct
    {
        const char* what;
        std::function<void(const fs::path& description)> plant;
        const char* cause;
    } cases[] = {
        {"a value 100,000 levels deep beside the skin's own records",
         [](const fs::path& description) {
             std::string text = ReadBytes(description);
             // Planted as one more member of the top object with balanced brackets, so the text
             // stays well-formed JSON and only its depth is a reason to refuse it.
             text.insert(text.find('{') + 1,
                         R"("notes": )" + std::string(100000, '[') + std::string(100000, ']') + ",");
             std::ofstream(description, std::ios::binary) << text;
         },
         "values nested deeper than 512 levels"},
        {"a FIFO",
         [](const fs::path& description) {
             fs::remove(description);
             // Opening a FIFO for reading blocks until a writer comes, so a generator that opened
             // it without looking at its type would hang.
             ASSERT_EQ(mkfifo(description.c_str(), 0644), 0);
         },
         "a FIFO, not a regular file"},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const fs::path copy = CopyOfTheSkin("refused" + std::to_string(index++));
        const fs::path description = copy / "AppSkins/Application.dsc";
        c.plant(description);
        // The type is compared, not the bytes, because reading the planted FIFO here would block
        // the test itself.
        const auto before = fs::status(description).type();
        // A run still going after 300 seconds is killed, and the address space is held to 512 MiB.
        // Either end gives a failed case, since only the generator's own refusal is expected to
        // exit with 1. The options and the duration must come before the command.
        std::vector<std::string> arguments{"--signal=KILL", "300"};
        for (const std::string& argument : TestSupport::WithinAddressSpace(uint64_t{512} << 20))
            arguments.push_back(argument);
        for (const std::string& argument :
             {TestSupport::BuiltFile("tolvar-panel-skin"), std::string("large"), copy.string()})
            arguments.push_back(argument);
        auto made = TestSupport::RunProgram("/usr/bin/timeout", arguments);
        EXPECT_EQ(made.ExitCode, 1) << made.Errors;
        EXPECT_NE(made.Errors.find(description.string()), std::string::npos) << made.Errors;
        EXPECT_NE(made.Errors.find(c.cause), std::string::npos) << made.Errors;
        EXPECT_EQ(fs::status(description).type(), before);
    }
}
}
