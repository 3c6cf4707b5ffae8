// `tolvar-skin save` run as the separate program it is, where a save cannot be done: every way
// the tool saves (into a fresh folder, over an earlier save, onto the folder it reads) with each
// of the save's checks made to fail, and with a write made to fail, exits 1 saying why and leaves
// the target folder as it was, every file and folder of it. Then what a load does with a skin
// file it cannot read, and control skins whose names hold the separator of a variant's file.
#include "tests/support/FolderContents.h"
#include "tests/Programs/SkinTool/ExpectedText.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/RunProgram.h"
#include "tests/support/SkinLayoutText.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

namespace SkinFailedSaveTests
{
namespace fs = std::filesystem;

TestSupport::ProgramResult SkinTool(const std::vector<std::string>& arguments)
{
    return TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-skin"), arguments);
}

// The tool with every file it writes limited to `bytes` (the signal such a write raises
// ignored, as a full disk fails a write).
TestSupport::ProgramResult SkinToolWithFilesOfAtMost(size_t bytes, const std::vector<std::string>& arguments)
{
    std::vector<std::string> limited = {
        "-c", "trap '' XFSZ; exec /usr/bin/prlimit --fsize=" + std::to_string(bytes) + " -- \"$@\"", "sh",
        TestSupport::BuiltFile("tolvar-skin")};
    limited.insert(limited.end(), arguments.begin(), arguments.end());
    return TestSupport::RunProgram("/bin/sh", limited);
}

void Write(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string Sub(const char* name, const char* className, const char* skin, bool external)
{
    return std::string(R"({"name": ")") + name + R"(", "class": ")" + className + R"(", "skin": ")" + skin +
           (external ? R"(", "storage": "external", "layout": )" : R"(", "layout": )") + TestSupport::SkinLayoutText() +
           "}";
}

const std::string kPanelRecord = R"({"class": "T.Panel", "skin": "Main", "lookList": []})";

// A control skin file with a child of the panel skin.
const std::string kKnobFile = R"({"controls": [)" + kPanelRecord + R"(], "lookList": [], "subControls": [)" +
                              Sub("child", "T.Panel", "Main", false) + "]}";

// A description whose skin "Standard" has a knob kept in a file of its own and a string table
// of the ids, and whose records hold every control skin it uses; `skins` follow it.
std::string Description(const std::string& ids = R"("TITLE")", const std::string& skins = "")
{
    std::string table;
    std::string rest = ids;
    for (size_t comma; !rest.empty(); rest = comma == std::string::npos ? "" : rest.substr(comma + 1))
    {
        comma = rest.find(',');
        table += std::string(table.empty() ? "" : ",") + R"({"id": )" + rest.substr(0, comma) +
                 R"(, "strings": [{"lcid": 9, "text": "x"}]})";
    }
    return R"({"name": "App", "controls": [)" + kPanelRecord +
           R"(, {"class": "T.Knob", "skin": "Knob", "lookList": []}], "skins": [{"name": "Standard", "stringTable": [)" +
           table + R"(], "subControls": [)" + Sub("main", "T.Panel", "Main", false) + "," +
           Sub("knob", "T.Knob", "Knob", true) + "]}" + skins + "]}";
}

// A source that saves: the description, the knob's file and the editor's own skin.
void WriteSource(const fs::path& folder, const std::string& description = Description())
{
    Write(folder / "AppSkins/Application.dsc", description);
    Write(folder / "AppSkins/T.Knob/Knob.skn", kKnobFile);
    Write(folder / "SharedComponents/Skins/Framework.Skinning.appskin",
          R"({"subControls": [)" + Sub("editorMain", "T.Panel", "Main", false) + R"(], "controls": [)" + kPanelRecord +
              "]}");
}

// A value nested `levels` deep.
std::string Deep(int levels)
{
    return std::string(levels, '[') + std::string(levels, ']');
}

struct FailedSave
{
    const char* what;
    // Makes the source from a source that saves.
    std::function<void(const fs::path& source)> source;
    // Obstructs the target (for a save onto its own folder, the source).
    std::function<void(const fs::path& target)> obstruct;
    // Files the tool may write, at most (0: no limit).
    size_t fileSize;
    const char* reason;
};

const FailedSave kFailedSaves[] = {
    // The save's checks.
    {"two string ids of one identifier",
     [](const fs::path& source) { Write(source / "AppSkins/Application.dsc", Description(R"("pad.x","pad-x")")); },
     nullptr, 0, R"("pad-x" and "pad.x" both make the identifier SID_pad_x)"},
    {"a control skin file that cannot be read",
     [](const fs::path& source) {
         Write(source / "AppSkins/T.Knob/Knob.skn", R"({"lookList": [], "subControls": )" + Deep(700) + "}");
     },
     nullptr, 0, "Knob.skn: values nested deeper than 512 levels"},
    {"a skin left out because its own file cannot be read",
     [](const fs::path& source) {
         Write(source / "AppSkins/Application.dsc", Description(R"("TITLE")", R"(, {"name": "Extra"})"));
         Write(source / "AppSkins/Extra.appskin", R"({"subControls": )" + Deep(700) + "}");
     },
     nullptr, 0, "the skin Extra: "},
    {"one control skin read from two files by skins of other suffixes",
     [](const fs::path& source) {
         Write(source / "AppSkins/Application.dsc",
               Description(R"("TITLE")", R"(, {"name": "Standard", "suffixes": ["Large"], "subControls": [)" +
                                             Sub("knob", "T.Knob", "Knob", true) + "]}"));
         Write(source / "AppSkins/T.Knob/Knob--Large.skn", kKnobFile);
     },
     nullptr, 0, "is read from two files"},
    {"a control skin read from a file a save cannot write again",
     [](const fs::path& source) {
         std::string description = Description();
         description.replace(description.find(R"("skin": "Knob", "storage")"), 14, R"("skin": "Kn|ob")");
         description.replace(description.find(R"("skin": "Knob", "lookList")"), 14, R"("skin": "Kn|ob")");
         Write(source / "AppSkins/Application.dsc", description);
         fs::rename(source / "AppSkins/T.Knob/Knob.skn", source / "AppSkins/T.Knob/Kn|ob.skn");
     },
     nullptr, 0, "a file a save cannot write again"},
    // The writing.
    {"the string-id header's place taken by a folder", nullptr,
     [](const fs::path& target) {
         fs::remove_all(target / "GeneratedCode");
         fs::create_directories(target / "GeneratedCode/StringTables.h");
     },
     0, "StringTables.h: a folder is in the file's place"},
    {"no folder to be made for the string-id header", nullptr,
     [](const fs::path& target) {
         fs::remove_all(target / "GeneratedCode");
         Write(target / "GeneratedCode", "a file");
     },
     0, "GeneratedCode/StringTables.h: "},
    {"no folder to be made for a control skin file",
     [](const fs::path& source) {
         // Read from the shared skins, saved into the application's skins.
         fs::create_directories(source / "SharedComponents/Skins/T.Knob");
         fs::rename(source / "AppSkins/T.Knob/Knob.skn", source / "SharedComponents/Skins/T.Knob/Knob.skn");
         fs::remove(source / "AppSkins/T.Knob");
     },
     [](const fs::path& target) {
         fs::remove_all(target / "AppSkins/T.Knob");
         Write(target / "AppSkins/T.Knob", "a file");
     },
     0, "T.Knob/Knob.skn: "},
    {"a file system with no room for the files", nullptr, nullptr, 100, "File too large"},
};

enum class SavePath
{
    FreshFolder,
    OverAnEarlierSave,
    OntoItsOwnFolder
};

TEST(SkinFailedSave, EveryWayOfSavingWithACheckOrAWriteMadeToFailSaysWhyAndLeavesTheTargetAsItWas)
{
    int index = 0;
    for (const FailedSave& c : kFailedSaves)
        for (SavePath path : {SavePath::FreshFolder, SavePath::OverAnEarlierSave, SavePath::OntoItsOwnFolder})
        {
            const char* pathName[] = {"into a fresh folder", "over an earlier save", "onto its own folder"};
            SCOPED_TRACE(std::string(c.what) + ", " + pathName[int(path)]);
            const fs::path work = fs::path(TestSupport::MachineRoot()) / std::to_string(index++);
            const fs::path source = work / "source";
            WriteSource(source);
            if (c.source)
                c.source(source);
            fs::path target = work / "target";
            fs::create_directories(target);
            if (path == SavePath::OverAnEarlierSave)
            {
                // An earlier save of another description, from another folder.
                const fs::path earlier = work / "earlier";
                WriteSource(earlier, Description(R"("EARLIER")"));
                auto saved = SkinTool({"save", earlier.string(), target.string()});
                ASSERT_EQ(saved.ExitCode, 0) << saved.Errors;
            }
            if (path == SavePath::OntoItsOwnFolder)
                target = source;
            if (c.obstruct)
                c.obstruct(target);
            const std::map<std::string, std::string> before = TestSupport::FolderContents(target);

            const std::vector<std::string> arguments = {"save", source.string(), target.string()};
            auto result = c.fileSize ? SkinToolWithFilesOfAtMost(c.fileSize, arguments) : SkinTool(arguments);
            EXPECT_EQ(result.ExitCode, 1) << result.Errors;
            EXPECT_NE(result.Errors.find("cannot save the skin description"), std::string::npos) << result.Errors;
            EXPECT_NE(result.Errors.find(c.reason), std::string::npos) << result.Errors;
            EXPECT_TRUE(before == TestSupport::FolderContents(target)) << "the target changed";
        }
}

// A skin file found that cannot be read is no missing file: the load goes on as the format
// allows, a control on the description's own record of its skin, and says which file and why;
// without such a record the load ends, naming the file and the cause. A save does not write
// the stand-in for a file it could not read.
// A user's file-size limit, as a shell sets it: the signal a write past it raises is not
// ignored by the caller. The save and the generator fail naming a file and why, and leave the
// folder as it was, with no temporary file.
TEST(SkinFailedSave, AFileSizeLimitFailsASaveOrARunOfTheGeneratorLeavingTheFolderAsItWas)
{
    const fs::path root = fs::path(TestSupport::MachineRoot()) / "limited";
    fs::copy(TestSupport::SourcePath("Panel/Panel/Skin"), root, fs::copy_options::recursive);
    const std::map<std::string, std::string> before = TestSupport::FolderContents(root);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"save", root.string(), root.string()}, {"generate", root.string()}})
    {
        SCOPED_TRACE(command.front());
        std::vector<std::string> limited = {"--fsize=3000", "--", TestSupport::BuiltFile("tolvar-skin")};
        limited.insert(limited.end(), command.begin(), command.end());
        const auto result = TestSupport::RunProgram("/usr/bin/prlimit", limited);
        EXPECT_EQ(result.ExitCode, 1) << result.Errors;
        EXPECT_NE(result.Errors.find("File too large"), std::string::npos) << result.Errors;
        EXPECT_TRUE(TestSupport::FolderContents(root) == before) << "the folder changed";
    }
}

TEST(SkinFailedSave, ASkinFileThatCannotBeReadIsNamedWithItsCause)
{
    const struct
    {
        const char* what;
        std::string knobFile;
        const char* cause;
    } files[] = {
        {"a value 700 levels deep", R"({"lookList": [], "subControls": )" + Deep(700) + "}",
         "values nested deeper than 512 levels"},
        {"no JSON", R"({"lookList": [)", "parse error"},
        {"a child of a skin it has no record of",
         R"({"lookList": [], "subControls": [)" + Sub("child", "T.Panel", "Other", false) + "]}",
         "failed to load control skin"},
    };
    int index = 0;
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.what);
        const fs::path work = fs::path(TestSupport::MachineRoot()) / ("unread-" + std::to_string(index++));
        const fs::path source = work / "source";
        WriteSource(source);
        Write(source / "AppSkins/T.Knob/Knob.skn", file.knobFile);
        const std::string knobFile = (source / "AppSkins/T.Knob/Knob.skn").string();

        // The knob falls back on the description's record of its skin, and the tool says so.
        auto dumped = SkinTool({"dump", source.string()});
        EXPECT_EQ(dumped.ExitCode, 0) << dumped.Errors;
        EXPECT_NE(dumped.Errors.find("a skin file could not be read: " + knobFile + ": " + file.cause),
                  std::string::npos)
            << dumped.Errors;
        EXPECT_NE(dumped.Errors.find("control skin T.Knob @ Knob not read from it"), std::string::npos)
            << dumped.Errors;
        EXPECT_NE(dumped.Output.find(R"(control "knob" class "T.Knob" skin "Knob")"), std::string::npos);

        // Saved into a fresh folder it is refused, naming the file; nothing is written.
        const fs::path fresh = work / "fresh";
        fs::create_directories(fresh);
        auto saved = SkinTool({"save", source.string(), fresh.string()});
        EXPECT_EQ(saved.ExitCode, 1) << saved.Errors;
        EXPECT_NE(saved.Errors.find("its own, which could not be read (" + knobFile + ": " + file.cause),
                  std::string::npos)
            << saved.Errors;
        EXPECT_TRUE(fs::is_empty(fresh));

        // Without the record the load ends with the file and the cause.
        std::string description = SkinToolTest::ReadText((source / "AppSkins/Application.dsc").string());
        const std::string record = R"(, {"class": "T.Knob", "skin": "Knob", "lookList": []})";
        description.erase(description.find(record), record.size());
        Write(source / "AppSkins/Application.dsc", description);
        dumped = SkinTool({"dump", source.string()});
        EXPECT_EQ(dumped.ExitCode, 1);
        EXPECT_NE(dumped.Errors.find("failed to load control skin T.Knob @ Knob: " + knobFile + ": " + file.cause),
                  std::string::npos)
            << dumped.Errors;
    }
}

// A control skin whose name holds "--" (which the dialogs do not make, but the readers take and
// older folders may hold) is never read from a file: "Knob--Large.skn" is the file of "Knob"
// for the skins of the suffix "Large". So it is saved, though stored externally, as the record
// it is read from: the folder saved onto itself, or into a fresh one, reads back the same, and
// the knob of the suffix keeps its child.
TEST(SkinFailedSave, AControlSkinNamedLikeAVariantsFileIsSavedWhereItIsReadFrom)
{
    const fs::path folder = fs::path(TestSupport::MachineRoot()) / "variant-name";
    Write(folder / "AppSkins/Application.dsc",
          R"({"name": "App", "controls": [{"class": "T.Knob", "skin": "Knob--Large", "lookList": []}],
              "skins": [{"name": "Standard", "suffixes": ["Large"], "subControls": [)" +
              Sub("knob", "T.Knob", "Knob", true) + "," + Sub("big", "T.Knob", "Knob--Large", true) + "]}]}");
    Write(folder / "AppSkins/T.Knob/Knob.skn", kKnobFile);
    auto original = SkinTool({"dump", folder.string()});
    ASSERT_EQ(original.ExitCode, 0) << original.Errors;
    ASSERT_NE(original.Output.find(R"(control "child")"), std::string::npos) << original.Output;

    const fs::path fresh = fs::path(TestSupport::MachineRoot()) / "variant-name-fresh";
    for (const fs::path& target : {folder, fresh})
    {
        SCOPED_TRACE(target);
        auto saved = SkinTool({"save", folder.string(), target.string()});
        ASSERT_EQ(saved.ExitCode, 0) << saved.Errors;
        EXPECT_FALSE(fs::exists(target / "AppSkins/T.Knob/Knob--Large.skn"));
        auto readBack = SkinTool({"dump", target.string()});
        ASSERT_EQ(readBack.ExitCode, 0) << readBack.Errors;
        EXPECT_EQ(readBack.Output, original.Output);
    }
}
}
