// `tolvar-skin save` of descriptions whose saved form its own readers would refuse, and into
// targets holding files a load would read in place of what the save writes: the save either
// ends with exit code 1, naming the bound or the file, having changed nothing in the target, or
// writes a folder that reads back to the source's dump. Run within an address-space limit far
// below what such saves took when they built the whole document in memory.
#include "tests/Programs/SkinTool/FilesBelow.h"
#include "tests/Programs/SkinTool/BoundedRun.h"
#include "tests/Programs/SkinTool/GeneratedSkins.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

namespace fs = std::filesystem;

namespace
{
fs::path TestFolder(const std::string& name)
{
    const fs::path folder = fs::path(TestSupport::MachineRoot()) / name;
    fs::create_directories(folder);
    return folder;
}

// One sub-control carrying a table of 20,000 ids in 15 languages: a 10 MB description, which the
// writer's indentation makes more than 16 MiB.
void WriteOneBigTable(const fs::path& folder)
{
    std::string control = SkinToolTest::GeneratedSubControl("c", "P");
    control.insert(1, R"("stringTable": )" + SkinToolTest::JsonTable(20000) + ", ");
    std::ofstream(folder / "Application.dsc", std::ios::binary)
        << R"({"version": 1, "name": "Big", "controls": [{"class": "Framework.Panel", "skin": "P"}], )"
        << R"("skins": [{"name": "Standard", "subControls": [)" << control << "]}]}";
}

TEST(SkinSaveBounds, ASaveItsReadersWouldRefuseEndsNamingTheBoundAndWritesNothing)
{
    const struct
    {
        const char* what;
        std::function<void(const fs::path& source)> write;
    } cases[] = {
        {"an XML folder whose table of 1,000 ids in 15 languages 60 children copy",
         [](const fs::path& source) {
             fs::copy(TestSupport::SourcePath("tests/Programs/SkinTool/XmlFixture"), source,
                      fs::copy_options::recursive);
             SkinToolTest::WriteXmlTablesForEveryChild(source, 60);
         }},
        {"a JSON description of 10 MB that the writer's indentation makes larger than a file may be", WriteOneBigTable},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const fs::path source = TestFolder("source" + std::to_string(index));
        const fs::path target = TestFolder("target" + std::to_string(index++));
        c.write(source);
        const auto saved = SkinToolTest::RunSkinToolWithinMemoryLimit({"save", source.string(), target.string()});
        EXPECT_EQ(saved.ExitCode, 1) << saved.Errors;
        EXPECT_NE(saved.Errors.find("cannot save the skin description of " + source.string() + " into " +
                                    target.string() +
                                    ": the skin description could not be saved: AppSkins/Application.dsc would be "
                                    "larger than 16777216 bytes, which its readers refuse"),
                  std::string::npos)
            << saved.Errors;
        EXPECT_EQ(SkinToolTest::FilesBelow(target), std::set<std::string>());
    }
}

// Skins "Standard" and "Big" (suffix "Large"), both with "knob" of the control skin "Knob"
// stored externally in "AppSkins/Framework.Knob/Knob.skn", with no looks.
void WriteKnobInTwoSkins(const fs::path& source, const std::string& skin = "Knob", const std::string& suffix = "Large")
{
    fs::create_directories(source / "AppSkins/Framework.Knob");
    std::ofstream(source / "AppSkins/Framework.Knob" / (skin + ".skn")) << R"({"lookList": []})";
    std::string knob = SkinToolTest::GeneratedSubControl("knob", skin, "Framework.Knob");
    knob.insert(1, R"("storage": "external", )");
    std::ofstream(source / "Application.dsc")
        << R"({"version": 1, "name": "Knobs", "skins": [{"name": "Standard", "subControls": [)" << knob
        << R"(]}, {"name": "Big", "suffixes": [")" << suffix << R"("], "subControls": [)" << knob << "]}]}";
}

// An older knob of two look slots, which the skin of the suffix "Large" would read.
void PlantStaleKnob(const fs::path& folder, const std::string& fileName = "Knob--Large.skn")
{
    fs::create_directories(folder);
    std::ofstream(folder / fileName) << R"({"lookList": [null, null]})";
}

TEST(SkinSaveStaleFiles, AFileALoadWouldPreferGoesWithTheSaveOrTheSaveIsRefusedNamingIt)
{
    const fs::path source = TestFolder("knobs");
    WriteKnobInTwoSkins(source);
    const auto original = SkinToolTest::RunSkinToolWithinMemoryLimit({"dump", source.string()});
    ASSERT_EQ(original.ExitCode, 0) << original.Errors;

    // In the folder the save writes, the stale file is removed with the save.
    const fs::path target = TestFolder("older");
    PlantStaleKnob(target / "AppSkins/Framework.Knob");
    const auto saved = SkinToolTest::RunSkinToolWithinMemoryLimit({"save", source.string(), target.string()});
    ASSERT_EQ(saved.ExitCode, 0) << saved.Errors;
    EXPECT_FALSE(fs::exists(target / "AppSkins/Framework.Knob/Knob--Large.skn"));
    EXPECT_EQ(SkinToolTest::RunSkinToolWithinMemoryLimit({"dump", target.string()}).Output, original.Output);

    // Among the shared skins, which the save does not write, it is left and the save refused; the
    // one beside it in the folder the save writes, already moved aside then, is put back.
    const fs::path shared = TestFolder("shared");
    PlantStaleKnob(shared / "SharedComponents/Skins/Framework.Knob");
    PlantStaleKnob(shared / "AppSkins/Framework.Knob");
    const auto refused = SkinToolTest::RunSkinToolWithinMemoryLimit({"save", source.string(), shared.string()});
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_NE(refused.Errors.find("SharedComponents/Skins/Framework.Knob/Knob--Large.skn: a load would read it in "
                                  "place of AppSkins/Framework.Knob/Knob.skn, which the save writes; remove it first"),
              std::string::npos)
        << refused.Errors;
    EXPECT_EQ(SkinToolTest::FilesBelow(shared),
              (std::set<std::string>{"AppSkins/Framework.Knob/Knob--Large.skn",
                                     "SharedComponents/Skins/Framework.Knob/Knob--Large.skn"}));
}

// A skin name ending in "-" has files whose first "--" begins inside it: "Knob---Large.skn" is a
// file of "Knob-" of the suffix "-Large" to a load, so the save removes it as it removes any
// file a load would prefer.
TEST(SkinSaveStaleFiles, AFileOfASkinNameEndingInADashIsTakenAsALoadTakesIt)
{
    const fs::path source = TestFolder("dash");
    WriteKnobInTwoSkins(source, "Knob-", "-Large");
    const auto original = SkinToolTest::RunSkinToolWithinMemoryLimit({"dump", source.string()});
    ASSERT_EQ(original.ExitCode, 0) << original.Errors;
    const fs::path target = TestFolder("dash-older");
    PlantStaleKnob(target / "AppSkins/Framework.Knob", "Knob---Large.skn");
    const auto saved = SkinToolTest::RunSkinToolWithinMemoryLimit({"save", source.string(), target.string()});
    ASSERT_EQ(saved.ExitCode, 0) << saved.Errors;
    EXPECT_FALSE(fs::exists(target / "AppSkins/Framework.Knob/Knob---Large.skn"));
    EXPECT_EQ(SkinToolTest::RunSkinToolWithinMemoryLimit({"dump", target.string()}).Output, original.Output);
}
}
