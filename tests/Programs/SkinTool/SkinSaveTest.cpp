// `tolvar-skin save` run as the separate program it is: the fixture saved into a skin folder
// that holds only its images reads back to the same dump, writes the committed description,
// writes the same bytes again and leaves an unchanged string-id header alone; the header
// compiles, also with ids that hold line breaks, control characters and quotes; saves that
// cannot be done write nothing, and names never leave the target.
#include "tests/Programs/SkinTool/FilesBelow.h"
#include "tests/Programs/SkinTool/BoundedRun.h"
#include "tests/Programs/SkinTool/CompileGenerated.h"
#include "tests/Programs/SkinTool/ExpectedText.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/RunProgram.h"
#include "tests/support/SkinLayoutText.h"
#include "tests/support/TestRoot.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
const std::string kFixture = TestSupport::SourcePath("tests/Programs/SkinTool/Fixture");

TestSupport::ProgramResult SkinTool(const std::vector<std::string>& arguments)
{
    return TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-skin"), arguments);
}

// A skin folder holding only the fixture's images and shared resources, which a save does not
// write.
fs::path Target(const std::string& name)
{
    fs::path target = fs::path(TestSupport::MachineRoot()) / name;
    fs::create_directories(target);
    for (const char* folder : {"Images", "SharedComponents"})
        fs::copy(kFixture + "/" + folder, target / folder, fs::copy_options::recursive);
    return target;
}

const std::set<std::string> kCopiedFiles = {"Images/corner.png",
                                            "Images/knob.png",
                                            "SharedComponents/Looks/Shared.Bare.lkd",
                                            "SharedComponents/NonClientLists/Shared.Border.ncl",
                                            "SharedComponents/Parts/Shared.Edge.vpt",
                                            "SharedComponents/Parts/Shared.Face.vpt"};

std::set<std::string> WithCopiedFiles(std::set<std::string> files)
{
    files.insert(kCopiedFiles.begin(), kCopiedFiles.end());
    return files;
}

TEST(SkinSave, TheSavedFixtureReadsBackAndSavesAgainToTheSameBytes)
{
    fs::path target = Target("saved");
    auto saved = SkinTool({"save", kFixture, target.string()});
    ASSERT_EQ(saved.ExitCode, 0) << saved.Errors;
    // The knob's skin keeps the name of the file of its skin's suffix it was read from.
    EXPECT_EQ(SkinToolTest::FilesBelow(target),
              WithCopiedFiles({"AppSkins/Application.dsc", "AppSkins/Framework.Knob/Knob--Large.skn",
                               "GeneratedCode/StringTables.h"}));
    SkinToolTest::ExpectText(TestSupport::SourcePath("tests/Programs/SkinTool/ExpectedApplication.dsc"),
                             "SavedApplication",
                             SkinToolTest::ReadText((target / "AppSkins/Application.dsc").string()));

    auto original = SkinTool({"dump", kFixture});
    auto readBack = SkinTool({"dump", target.string()});
    ASSERT_EQ(readBack.ExitCode, 0) << readBack.Errors;
    EXPECT_EQ(original.Output, readBack.Output);

    // Again, from the saved folder into itself: the same bytes, the header left alone.
    const std::string description = SkinToolTest::ReadText((target / "AppSkins/Application.dsc").string());
    const std::string skinFile = SkinToolTest::ReadText((target / "AppSkins/Framework.Knob/Knob--Large.skn").string());
    const auto headerTime = fs::last_write_time(target / "GeneratedCode/StringTables.h");
    auto again = SkinTool({"save", target.string(), target.string()});
    ASSERT_EQ(again.ExitCode, 0) << again.Errors;
    EXPECT_EQ(description, SkinToolTest::ReadText((target / "AppSkins/Application.dsc").string()));
    EXPECT_EQ(skinFile, SkinToolTest::ReadText((target / "AppSkins/Framework.Knob/Knob--Large.skn").string()));
    EXPECT_EQ(headerTime, fs::last_write_time(target / "GeneratedCode/StringTables.h"));
    EXPECT_EQ(SkinToolTest::FilesBelow(target).size(), kCopiedFiles.size() + 3); // no temporary file left
}

TEST(SkinSave, TheGeneratedHeaderCompiles)
{
    // The fixture, and a description whose ids hold a quote and a backslash.
    fs::path quoted = fs::path(TestSupport::MachineRoot()) / "quoted";
    fs::create_directories(quoted);
    std::ofstream(quoted / "Application.dsc") << R"({"name": "Quoted", "skins": [{"name": "Main", "stringTable": [
        {"id": "SAY \"HI\"", "strings": [{"lcid": 9, "text": "Hi"}]},
        {"id": "PATH\\NAME", "strings": [{"lcid": 9, "text": "x"}]}]}]})";
    for (const std::string& source : {kFixture, quoted.string()})
    {
        SCOPED_TRACE(source);
        fs::path target = Target("header-" + fs::path(source).filename().string());
        auto saved = SkinTool({"save", source, target.string()});
        ASSERT_EQ(saved.ExitCode, 0) << saved.Errors;
        // As the application compiles it: after the header generated code compiles against.
        std::ofstream(target / "unit.cpp") << "#include \"ZIZizuzorir/Controls/GeneratedCodeSupport.h\"\n"
                                              "#include \"StringTables.h\"\n";
        auto compiled = SkinToolTest::CompileGenerated(target, target / "unit.cpp");
        EXPECT_EQ(compiled.ExitCode, 0) << compiled.Errors;
    }
    const std::string header = SkinToolTest::ReadText(
        (fs::path(TestSupport::MachineRoot()) / "header-quoted/GeneratedCode/StringTables.h").string());
    EXPECT_NE(header.find(R"(_T("SAY \"HI\""))"), std::string::npos) << header;
    EXPECT_NE(header.find(R"(_T("PATH\\NAME"))"), std::string::npos) << header;
}

// Ids that hold what could end a C++ string literal, or begin a line of code of their own,
// stay inside their literals: the header compiles (also where trigraphs are read) to constants
// of exactly the ids.
TEST(SkinSave, EveryCharacterOfAStringIdStaysInsideItsLiteral)
{
    struct Id
    {
        std::string json; // the id as JSON text
        std::string bytes;
        std::string name;
    };
    const std::vector<Id> ids = {
        {R"(LINE\n#error injected)", "LINE\n#error injected", "LINE__error_injected"},
        {R"(RETURN\r#error injected)", "RETURN\r#error injected", "RETURN__error_injected"},
        {R"(CONTROLS\t\u0001\u0007\u001b\u001f\u007f)", "CONTROLS\t\x01\x07\x1b\x1f\x7f", "CONTROLS______"},
        {R"(DIGITS\u00017\u00089)", std::string("DIGITS\x01") + "7" + "\x08" + "9", "DIGITS_7_9"},
        {R"(TRIGRAPH??/)", "TRIGRAPH?\?/", "TRIGRAPH___"},
        {R"(ENDS\\)", "ENDS\\", "ENDS_"},
        {R"(QUOTE\"); int x = (\")", "QUOTE\"); int x = (\"", "QUOTE____int_x_____"},
        {R"(WIDE\u00e9\u2028)", "WIDE\xc3\xa9\xe2\x80\xa8", "WIDE_____"},
    };
    fs::path source = fs::path(TestSupport::MachineRoot()) / "hostile";
    fs::create_directories(source);
    std::string table;
    for (const Id& id : ids)
        table += std::string(table.empty() ? "" : ",") + R"({"id": ")" + id.json +
                 R"(", "strings": [{"lcid": 9, "text": "x"}]})";
    std::ofstream(source / "Application.dsc")
        << R"({"name": "Hostile", "skins": [{"name": "Main", "stringTable": [)" + table + "]}]}";
    fs::path target = Target("hostile-saved");
    auto saved = SkinTool({"save", source.string(), target.string()});
    ASSERT_EQ(saved.ExitCode, 0) << saved.Errors;

    fs::path program = target / "print.cpp";
    std::ofstream print(program);
    print << "#include <cstdio>\nusing _TCHAR = char;\n#define _T(text) text\n#include \""
          << (target / "GeneratedCode/StringTables.h").string()
          << "\"\nvoid Print(const char* id) { for (; *id; ++id) std::printf(\"%02x\", (unsigned char)*id); "
             "std::printf(\"\\n\"); }\nint main() {\n";
    std::string expected;
    for (const Id& id : ids)
    {
        print << "Print(SID_" << id.name << ");\n";
        for (unsigned char c : id.bytes)
        {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", c);
            expected += hex;
        }
        expected += "\n";
    }
    print << "}\n";
    print.close();
    const std::string built = (target / "print").string();
    auto compiled =
        TestSupport::RunProgram("/usr/bin/c++", {"-std=c++14", "-trigraphs", program.string(), "-o", built});
    ASSERT_EQ(compiled.ExitCode, 0) << compiled.Errors
                                    << SkinToolTest::ReadText((target / "GeneratedCode/StringTables.h").string());
    auto printed = TestSupport::RunProgram(built, {});
    ASSERT_EQ(printed.ExitCode, 0) << printed.Errors;
    EXPECT_EQ(printed.Output, expected);
}

TEST(SkinSave, SavesThatCannotBeDoneWriteNothing)
{
    // "AppSkins" is a file: no folder can be made for the skins.
    fs::path blocked = fs::path(TestSupport::MachineRoot()) / "blocked";
    fs::create_directories(blocked);
    std::ofstream(blocked / "AppSkins") << "not a folder";
    auto result = SkinTool({"save", kFixture, blocked.string()});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_NE(result.Errors.find("could not be saved"), std::string::npos) << result.Errors;
    EXPECT_EQ(SkinToolTest::FilesBelow(blocked), std::set<std::string>{"AppSkins"});

    // A class named ".." would put its control skin file beside the target.
    fs::path source = fs::path(TestSupport::MachineRoot()) / "escaping";
    fs::create_directories(source);
    std::ofstream(source / "Application.dsc") << R"({"name": "Escape",
        "controls": [{"class": "..", "skin": "x", "lookList": []}],
        "skins": [{"name": "Main", "subControls": [{"name": "up", "class": "..", "skin": "x", "storage": "external",
            "layout": )" << TestSupport::SkinLayoutText()
                                              << "}]}]}";
    ASSERT_EQ(SkinTool({"dump", source.string()}).ExitCode, 0);
    fs::path inside = fs::path(TestSupport::MachineRoot()) / "outer" / "target";
    fs::create_directories(inside);
    result = SkinTool({"save", source.string(), inside.string()});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_NE(result.Errors.find("invalid file name"), std::string::npos) << result.Errors;
    EXPECT_EQ(SkinToolTest::FilesBelow(inside.parent_path()), std::set<std::string>{});
}

// One id of 100,000 characters padded each of 4,000 lines of the string-id header to its length
// (400 MB from a 324 KB description); ids are bounded where they are read, and the header's
// alignment stops at a few dozen characters, so that it grows with its ids.
TEST(SkinSave, ALongStringIdIsRefusedOnReadingAndTheHeaderGrowsWithItsIds)
{
    const struct
    {
        std::string kind; // "json" or "xml"
        size_t length;
        int exitCode;
    } cases[] = {{"json", 100000, 1}, {"xml", 100000, 1}, {"json", 1025, 1}, {"json", 1024, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind + " " + std::to_string(c.length));
        const fs::path source = fs::path(TestSupport::MachineRoot()) / ("long-" + c.kind);
        fs::remove_all(source);
        fs::create_directories(source);
        std::string ids = std::string(c.length, 'X');
        for (int i = 0; i < 4000; ++i)
            ids += " S" + std::to_string(i);
        std::istringstream each(ids);
        std::string table;
        if (c.kind == "json")
        {
            for (std::string id; each >> id;)
                table += std::string(table.empty() ? "" : ",") + R"({"id": ")" + id +
                         R"(", "strings": [{"lcid": 9, "text": "x"}]})";
            std::ofstream(source / "Application.dsc")
                << R"({"name": "Long", "skins": [{"name": "Main", "stringTable": [)" + table + "]}]}";
        }
        else
        {
            for (std::string id; each >> id;)
                table += R"(<String ID=")" + id + R"("><Locale LCID="9">x</Locale></String>)";
            std::ofstream(source / "StringTables.xml")
                << R"(<StringTables><Application Name="Long"/><StringTable ID="|Long">)" + table +
                       "</StringTable></StringTables>";
            std::ofstream(source / "FrameworkStrings.xml") << "<FrameworkStrings/>";
            std::ofstream(source / "Skins.xml") << R"(<SkinDocument><Application Name="Long"/></SkinDocument>)";
        }
        const fs::path target = fs::path(TestSupport::MachineRoot()) / ("long-" + c.kind + "-saved");
        fs::remove_all(target);
        fs::create_directories(target);
        auto result = SkinToolTest::RunSkinToolWithinMemoryLimit({"save", source.string(), target.string()});
        EXPECT_EQ(result.ExitCode, c.exitCode) << result.Errors;
        if (c.exitCode != 0)
        {
            EXPECT_NE(result.Errors.find("string id longer than 1024 characters"), std::string::npos) << result.Errors;
            EXPECT_EQ(SkinToolTest::FilesBelow(target), std::set<std::string>{});
            continue;
        }
        // Each short id's line: its constant, padded to the column, and its literal.
        const auto header = fs::file_size(target / "GeneratedCode/StringTables.h");
        EXPECT_LT(header, 2 * c.length + 4000 * 80) << "bytes";
    }
}
}
