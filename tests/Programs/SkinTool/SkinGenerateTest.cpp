// `tolvar-skin generate` run as the separate program it is over a root of the test's own: the
// files it writes, a second run that changes nothing, hand edits kept, hostile class lists, a
// malformed one, each file it writes made impossible to write, and class names of every kind.
#include "tests/support/FolderContents.h"
#include "tests/Programs/SkinTool/FilesBelow.h"
#include "tests/Programs/SkinTool/BoundedRun.h"
#include "tests/Programs/SkinTool/CompileGenerated.h"
#include "tests/Programs/SkinTool/ExpectedText.h"
#include "tests/Programs/SkinTool/GeneratedSkins.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"
#include "ZIZizuzorir/Controls/GeneratedCodeClasses.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
TestSupport::ProgramResult Generate(const fs::path& root)
{
    return TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-skin"), {"generate", root.string()});
}

// A root with the fixture's description and our templates.
fs::path Root(const std::string& name)
{
    fs::path root = fs::path(TestSupport::MachineRoot()) / name;
    fs::create_directories(root / "SharedComponents");
    fs::copy(TestSupport::SourcePath("Panel/Panel/Skin/SharedComponents/SkeletonTemplates"),
             root / "SharedComponents/SkeletonTemplates");
    fs::copy(TestSupport::SourcePath("tests/Programs/SkinTool/GenerateFixture/Application.dsc"), root);
    return root;
}

void Write(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A run over the root that a step would refuse: it fails naming each cause, before it writes a
// file: every file below `watched` (the root, or a folder around it) keeps its bytes.
void ExpectRefusedWritingNothing(const fs::path& root, const std::vector<std::string>& causes,
                                 const fs::path& watched = fs::path())
{
    const fs::path folder = watched.empty() ? root : watched;
    const std::map<std::string, std::string> before = TestSupport::FolderContents(folder);
    auto result = Generate(root);
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_NE(result.Errors.find("refused, nothing written:\n"), std::string::npos) << result.Errors;
    for (const std::string& cause : causes)
        EXPECT_NE(result.Errors.find(cause), std::string::npos) << result.Errors;
    EXPECT_TRUE(TestSupport::FolderContents(folder) == before) << "a refused run changed a file";
}

const std::set<std::string> kWritten = {"Application.dsc",
                                        "SharedComponents/SkeletonTemplates/.clang-format",
                                        "SharedComponents/SkeletonTemplates/HeaderTemplate.h",
                                        "SharedComponents/SkeletonTemplates/SourceTemplate.cpp",
                                        "AppSkins/Application.classes",
                                        "GeneratedCode/ControlClassRegistrations.h",
                                        "GeneratedCode/AppControls_pch.h",
                                        "AppSkins/SkeletonSources/MyPanel.h",
                                        "AppSkins/SkeletonSources/MyPanel.cpp",
                                        "AppSkins/SkeletonSources/MyButton.h",
                                        "AppSkins/SkeletonSources/MyButton.cpp"};

TEST(SkinGenerate, WritesEveryFileAndASecondRunChangesOnlyTheSkeletonsTimes)
{
    const fs::path root = Root("generate-twice");
    auto first = Generate(root);
    ASSERT_EQ(first.ExitCode, 0) << first.Errors;
    EXPECT_EQ(first.Output, "class list: 0\nregistrations: 0\nskeletons: 0\n");
    EXPECT_EQ(SkinToolTest::FilesBelow(root), kWritten);
    std::map<std::string, std::string> bytes;
    for (const std::string& file : kWritten)
        bytes[file] = SkinToolTest::ReadText((root / file).string());
    const auto registrations = fs::last_write_time(root / "GeneratedCode/ControlClassRegistrations.h");
    const auto includes = fs::last_write_time(root / "GeneratedCode/AppControls_pch.h");

    auto second = Generate(root);
    ASSERT_EQ(second.ExitCode, 0) << second.Errors;
    EXPECT_EQ(second.Output, "class list: 0\nregistrations: 1\nskeletons: 1\n");
    EXPECT_EQ(SkinToolTest::FilesBelow(root), kWritten);
    for (const std::string& file : kWritten)
        EXPECT_EQ(SkinToolTest::ReadText((root / file).string()), bytes[file]) << file;
    EXPECT_EQ(registrations, fs::last_write_time(root / "GeneratedCode/ControlClassRegistrations.h"));
    EXPECT_EQ(includes, fs::last_write_time(root / "GeneratedCode/AppControls_pch.h"));
}

TEST(SkinGenerate, AHandEditedImplementingClassSurvivesWhileItsClassIsUsed)
{
    const fs::path root = Root("generate-edited");
    ASSERT_EQ(Generate(root).ExitCode, 0);
    std::string list = SkinToolTest::ReadText((root / "AppSkins/Application.classes").string());
    const std::string from = "\"C++ Class\": \"LMyButton\"";
    list.replace(list.find(from), from.size(), "\"C++ Class\": \"LFancyButton\"");
    Write(root / "AppSkins/Application.classes", list);
    auto again = Generate(root);
    ASSERT_EQ(again.ExitCode, 0) << again.Errors;
    EXPECT_EQ(SkinToolTest::ReadText((root / "AppSkins/Application.classes").string()), list);
    EXPECT_TRUE(fs::exists(root / "AppSkins/SkeletonSources/FancyButton.h"));
    EXPECT_NE(SkinToolTest::ReadText((root / "AppSkins/SkeletonSources/MyPanel.h").string())
                  .find("RCPtr<class LFancyButton>"),
              std::string::npos);
}

// The application skin's control "main" of the description, as a control of that name and class
// (both as JSON string contents).
std::string Instance(const std::string& description, const std::string& name, const std::string& className)
{
    const size_t begin = description.rfind('{', description.find("\"name\": \"main\""));
    size_t end = begin;
    for (int depth = 0; depth != 0 || end == begin; ++end)
        depth += description[end] == '{' ? 1 : description[end] == '}' ? -1 : 0;
    std::string control = description.substr(begin, end - begin);
    control.replace(control.find("\"main\""), 6, "\"" + name + "\"");
    control.replace(control.find("\"MyPanel\""), 9, "\"" + className + "\"");
    return control;
}

// The description with an instance of each class in the application skin, after "main", and,
// for each class of `skins`, a control skin "Main" without parts (names as JSON string
// contents).
std::string WithInstances(std::string description, const std::vector<std::string>& classes,
                          const std::vector<std::string>& skins)
{
    std::string records, controls;
    for (const std::string& name : skins)
        records += R"({"class": ")" + name + R"(", "skin": "Main", "lookList": []}, )";
    for (const std::string& name : classes)
        controls += ", " + Instance(description, "instance" + std::to_string(controls.size()), name);
    const std::string main = Instance(description, "main", "MyPanel");
    description.insert(description.find(main) + main.size(), controls);
    description.insert(description.find("\"controls\": [") + 13, records);
    return description;
}

// Everything the run wrote compiled as one unit, as an application compiles it: the include
// header, then `more`, then every skeleton source.
TestSupport::ProgramResult CompileEverything(const fs::path& root, const std::string& more)
{
    std::string unit = "#include \"AppControls_pch.h\"\n" + more;
    for (const std::string& file : SkinToolTest::FilesBelow(root / "AppSkins/SkeletonSources"))
        if (file.size() > 4 && file.substr(file.size() - 4) == ".cpp")
            unit += "#include \"" + file + "\"\n";
    Write(root / "everything.cpp", unit);
    return SkinToolTest::CompileGenerated(root, root / "everything.cpp");
}

const char kRegistrations[] = "#include \"ControlClassRegistrations.h\"\n";

TEST(SkinGenerate, AHostileClassListWritesNothingOutsideTheRootInjectsNothingAndIsReported)
{
    const fs::path outer = fs::path(TestSupport::MachineRoot()) / "generate-hostile";
    const fs::path root = Root("generate-hostile/root");
    std::string description = SkinToolTest::ReadText((root / "Application.dsc").string());
    // Classes whose names hold a quote, a backslash and a line feed (one with a child whose
    // name holds a quote, one named as the skeleton's handler table and one named as a
    // placeholder its template fills in after the children's names), and three that the
    // class list gives hostile implementing classes, and "Control", whose derived class is the
    // framework's base, each used by the application skin.
    const std::string quoted = R"(Say\"Hi)";
    const std::string skin = R"({"class": ")" + quoted + R"(", "skin": "Main", "lookList": [], "subControls": [)" +
                             Instance(description, R"(o\"k)", "Framework.Label") + ", " +
                             Instance(description, "notificationHandler", "Framework.Label") + ", " +
                             Instance(description, "$ChildrenNotificationMethods$", "Framework.Label") + "]}, ";
    const std::vector<std::string> evil = {"Evil1", "Evil2", "Evil3"};
    const std::vector<std::string> hostile = {R"(Back\\slash)", R"(Line\nFeed)"};
    auto describe = [&](bool withControl) {
        std::vector<std::string> others = hostile;
        others.insert(others.end(), evil.begin(), evil.end());
        if (withControl)
            others.push_back("Control");
        std::vector<std::string> classes = {quoted};
        classes.insert(classes.end(), others.begin(), others.end());
        std::string text = WithInstances(description, classes, others);
        text.insert(text.find("\"controls\": [") + 13, skin);
        return text;
    };
    Write(root / "Application.dsc", describe(true));
    fs::create_directories(root / "AppSkins");
    const std::string myPanel = R"({"Name": "MyPanel", "C++ Class": "LMyPanel", "C++ Base Class": "LPanel"})";
    Write(root / "AppSkins/Application.classes", R"({"classes": [)" + myPanel + R"(,
        {"Name": "Evil1", "C++ Class": "L../../x", "C++ Base Class": "LPanel"},
        {"Name": "Evil2", "C++ Class": "LFoo>);bad();//", "C++ Base Class": "LPanel"},
        {"Name": "Evil3", "C++ Class": "L", "C++ Base Class": "LPanel"}]})");

    // The hostile implementing classes and "Control" are refused, and nothing is written, inside
    // the root or outside it.
    ExpectRefusedWritingNothing(root,
                                {"class \"Evil1\" has no skeleton", "class \"Evil2\" has no skeleton",
                                 "class \"Evil3\" has no skeleton", "class \"Evil1\" not registered",
                                 "class \"Evil2\" not registered", "class \"Evil3\" not registered",
                                 "class \"Control\" has no skeleton"},
                                outer);

    // Without them, the names holding a quote, a backslash and a line feed are written as
    // literals that end nowhere early.
    Write(root / "Application.dsc", describe(false));
    Write(root / "AppSkins/Application.classes", R"({"classes": [)" + myPanel + "]}");
    auto result = Generate(root);
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    for (const std::string& file : SkinToolTest::FilesBelow(outer))
        EXPECT_EQ(file.rfind("root/", 0), 0u) << file << " written outside the root";
    EXPECT_EQ(SkinToolTest::FilesBelow(root / "AppSkins/SkeletonSources"),
              (std::set<std::string>{"MyPanel.h", "MyPanel.cpp", "MyButton.h", "MyButton.cpp", "Say_Hi.h", "Say_Hi.cpp",
                                     "Back_slash.h", "Back_slash.cpp", "Line_Feed.h", "Line_Feed.cpp", "Evil1.h",
                                     "Evil1.cpp", "Evil2.h", "Evil2.cpp", "Evil3.h", "Evil3.cpp"}));
    const std::string registrations =
        SkinToolTest::ReadText((root / "GeneratedCode/ControlClassRegistrations.h").string());
    for (const char* literal : {R"(_T("Say\"Hi"))", R"(_T("Back\\slash"))", R"(_T("Line\012Feed"))"})
        EXPECT_NE(registrations.find(literal), std::string::npos) << registrations;
    const std::string sayHi = SkinToolTest::ReadText((root / "AppSkins/SkeletonSources/Say_Hi.cpp").string());
    for (const char* literal : {R"(_T("o\"k"))", R"(_T("$ChildrenNotificationMethods$"))"})
        EXPECT_NE(sayHi.find(literal), std::string::npos) << literal << "\n" << sayHi;

    // Everything written compiles as one unit.
    auto compiled = CompileEverything(root, kRegistrations);
    EXPECT_EQ(compiled.ExitCode, 0) << compiled.Errors << registrations;
}

// "L3D" is a C++ class, but its skeleton would name the handle "3DRCPtr"; a child of that class
// could not be fetched by its handle either. Both are reported, and the run writes nothing.
TEST(SkinGenerate, AClassWhoseNameAfterTheLBeginsWithADigitHasNoSkeletonAndIsReported)
{
    const fs::path root = Root("generate-digit");
    std::string description = SkinToolTest::ReadText((root / "Application.dsc").string());
    const std::string child = R"("class": "MyButton")";
    description.replace(description.find(child), child.size(), R"("class": "3D")");
    Write(root / "Application.dsc", WithInstances(description, {"3D"}, {"3D"}));

    ExpectRefusedWritingNothing(root, {"class \"3D\" has no skeleton", "child \"okButton\" of class \"3D\" left out"});
}

// AppControls.h is read once by `#pragma once`, not by a guard made of its upper-cased name,
// which would be that of AppControls_pch.h, which includes it; "Foo" and "FOO" would share one
// file where letter case is ignored and are refused with their names.
TEST(SkinGenerate, ASkeletonNamedAsTheIncludeHeaderCompilesAndCaseTwinsAreRefused)
{
    const fs::path root = Root("generate-case");
    const std::string description = SkinToolTest::ReadText((root / "Application.dsc").string());
    const std::vector<std::string> classes = {"Foo", "FOO", "AppControls"};
    Write(root / "Application.dsc", WithInstances(description, classes, classes));
    ExpectRefusedWritingNothing(root, {"class \"Foo\" has no skeleton", "class \"FOO\" has no skeleton"});

    Write(root / "Application.dsc", WithInstances(description, {"AppControls"}, {"AppControls"}));
    auto result = Generate(root);
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    EXPECT_EQ(SkinToolTest::FilesBelow(root / "AppSkins/SkeletonSources"),
              (std::set<std::string>{"MyPanel.h", "MyPanel.cpp", "MyButton.h", "MyButton.cpp", "AppControls.h",
                                     "AppControls.cpp"}));
    auto compiled = CompileEverything(root, kRegistrations);
    EXPECT_EQ(compiled.ExitCode, 0) << compiled.Errors;
}

TEST(SkinGenerate, AMalformedClassListReturnsTheReadersMessageAndChangesNoFile)
{
    const fs::path root = Root("generate-malformed");
    ASSERT_EQ(Generate(root).ExitCode, 0);
    Write(root / "AppSkins/Application.classes", R"({"classes": [{"Name": "MyPanel", "C++ Class": 7}]})");
    std::map<std::string, std::string> bytes;
    for (const std::string& file : kWritten)
        bytes[file] = SkinToolTest::ReadText((root / file).string());
    auto result = Generate(root);
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_NE(result.Errors.find("type must be string, but is number"), std::string::npos) << result.Errors;
    EXPECT_EQ(SkinToolTest::FilesBelow(root), kWritten);
    for (const std::string& file : kWritten)
        EXPECT_EQ(SkinToolTest::ReadText((root / file).string()), bytes[file]) << file;
}

// A template is read as the skin files are: what stands in its place (a FIFO no one writes to, a
// folder, a loop of links, a sparse file of gigabytes) is refused with the file and why, in
// bounded time and memory, and nothing is written.
TEST(SkinGenerate, ATemplateThatIsNoFileOfATemplatesSizeIsRefusedNamingItAndWritesNothing)
{
    const struct
    {
        const char* name;
        std::function<void(const fs::path&)> plant;
        const char* cause;
    } cases[] = {
        {"a FIFO", [](const fs::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0644), 0); },
         "a FIFO, not a regular file"},
        {"a folder", [](const fs::path& file) { fs::create_directory(file); }, "a folder, not a regular file"},
        // A link is not followed at all: it could lead to a file only the user may read.
        {"a loop of links", [](const fs::path& file) { fs::create_symlink(file, file); },
         "a link; nothing is read through a link below the skin folder"},
        {"a sparse file of 2 GiB",
         [](const fs::path& file) {
             std::ofstream(file, std::ios::binary).close();
             fs::resize_file(file, uintmax_t{2} << 30);
         },
         "larger than 1048576 bytes"},
    };
    int index = 0;
    for (const auto& c : cases)
        for (const char* name : {"HeaderTemplate.h", "SourceTemplate.cpp"})
        {
            SCOPED_TRACE(std::string(c.name) + " as " + name);
            const fs::path root = Root("generate-template-" + std::to_string(index++));
            const fs::path file = root / "SharedComponents/SkeletonTemplates" / name;
            fs::remove(file);
            c.plant(file);
            auto result = SkinToolTest::RunSkinToolWithinMemoryLimit({"generate", root.string()});
            EXPECT_EQ(result.ExitCode, 1) << result.Errors;
            EXPECT_NE(result.Errors.find("refused, nothing written:\n"), std::string::npos) << result.Errors;
            // Named below the root, as every file of a run is.
            EXPECT_NE(result.Errors.find("(SharedComponents/SkeletonTemplates/" + std::string(name) + ": " + c.cause),
                      std::string::npos)
                << result.Errors;
            EXPECT_EQ(result.Errors.find(root.string() + "/SharedComponents"), std::string::npos) << result.Errors;
            EXPECT_FALSE(fs::exists(root / "AppSkins")) << "a refused run wrote the class list or a skeleton";
            EXPECT_FALSE(fs::exists(root / "GeneratedCode")) << "a refused run wrote the registrations";
        }
}

// A template of a template's size that repeats the placeholder of a class's children: its
// skeleton, or the skeletons together, would take far more than any file a run writes, and the
// run is refused naming the class, in bounded memory, where it took the memory of every copy.
TEST(SkinGenerate, ATemplateThatExpandsPastTheSkeletonBoundIsRefusedNamingTheClass)
{
    const struct
    {
        int classes, children;
        const char* cause;
    } cases[] = {
        {1, 500, "class \"Big0\" has no skeleton: its skeleton would be larger than 16777216 bytes"},
        {7, 7, "has no skeleton: the skeletons together would be larger than 67108864 bytes"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.cause);
        const fs::path root = Root("generate-expanding-" + std::to_string(&c - cases));
        std::string controls, uses;
        for (int i = 0; i < c.classes; ++i)
        {
            const std::string name = "Big" + std::to_string(i);
            controls += R"({"class": ")" + name + R"(", "skin": "Main", "lookList": [], "subControls": [)";
            for (int child = 0; child < c.children; ++child)
                controls += (child ? "," : "") +
                            SkinToolTest::GeneratedSubControl("c" + std::to_string(child), "L", "Framework.Label");
            controls += "]},";
            uses += (i ? "," : "") + SkinToolTest::GeneratedSubControl("top" + std::to_string(i), "Main", name);
        }
        Write(root / "Application.dsc", R"({"version": 1, "name": "Big", "controls": [)" + controls +
                                            R"({"class": "Framework.Label", "skin": "L", "lookList": []}],
                                            "skins": [{"name": "Standard", "subControls": [)" +
                                            uses + "]}]}");
        std::string repeated;
        while (repeated.size() + 23 <= 1024 * 1024)
            repeated += "$ChildrenDeclarations$\n";
        Write(root / "SharedComponents/SkeletonTemplates/HeaderTemplate.h", repeated);
        const std::map<std::string, std::string> before = TestSupport::FolderContents(root);
        auto result = SkinToolTest::RunSkinToolWithinMemoryLimit({"generate", root.string()});
        EXPECT_EQ(result.ExitCode, 1) << result.Errors;
        EXPECT_NE(result.Errors.find("refused, nothing written:\n"), std::string::npos) << result.Errors;
        EXPECT_NE(result.Errors.find(c.cause), std::string::npos) << result.Errors;
        EXPECT_TRUE(TestSupport::FolderContents(root) == before) << "a refused run changed the root";
    }
}

// Each file the run writes made impossible to write in turn (a folder in its place, a file where
// its folder must be): the run fails naming that file below the root and why, and writes nothing,
// the files it would write before or after that one included.
TEST(SkinGenerate, AnyFileThatCannotBeWrittenFailsTheRunWritingNothing)
{
    const struct
    {
        const char* blocked; // made a folder holding a file, or a file when it ends in "/"
        const char* named;   // the line that names the file, below the root, and why
    } cases[] = {
        // The class list is read first, and its reader refuses a folder.
        {"AppSkins/Application.classes", "AppSkins/Application.classes: a folder, not a regular file"},
        {"GeneratedCode/ControlClassRegistrations.h",
         "nothing written: GeneratedCode/ControlClassRegistrations.h: a folder is in the file's place"},
        {"GeneratedCode/AppControls_pch.h",
         "nothing written: GeneratedCode/AppControls_pch.h: a folder is in the file's place"},
        {"AppSkins/SkeletonSources/MyPanel.cpp",
         "nothing written: AppSkins/SkeletonSources/MyPanel.cpp: a folder is in the file's place"},
        {"AppSkins/SkeletonSources/MyButton.h",
         "nothing written: AppSkins/SkeletonSources/MyButton.h: a folder is in the file's place"},
        {"GeneratedCode/", "nothing written: GeneratedCode/AppControls_pch.h: Not a directory"},
        {"AppSkins/SkeletonSources/", "nothing written: AppSkins/SkeletonSources/MyButton.cpp: Not a directory"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.blocked);
        const fs::path root = Root(std::string("generate-blocked-") + std::to_string(&c - cases));
        const std::string blocked = c.blocked;
        if (blocked.back() == '/')
        {
            fs::create_directories((root / blocked).parent_path().parent_path());
            Write(root / blocked.substr(0, blocked.size() - 1), "not a folder");
        }
        else
        {
            fs::create_directories(root / blocked);
            Write(root / blocked / "kept", "kept");
        }
        const std::map<std::string, std::string> before = TestSupport::FolderContents(root);
        // The root as a user may give it: in full, with a trailing "/", or relative.
        for (const std::string& given : {root.string(), root.string() + "/", fs::relative(root).string()})
        {
            SCOPED_TRACE(given);
            auto result = TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-skin"), {"generate", given});
            EXPECT_EQ(result.ExitCode, 1);
            EXPECT_NE(result.Errors.find(std::string("\n") + c.named + "\n"), std::string::npos) << result.Errors;
            // Below the first line, which names the root as given.
            EXPECT_EQ(result.Errors.find(root.string() + "/", result.Errors.find('\n')), std::string::npos)
                << "a path in full: " << result.Errors;
            EXPECT_TRUE(TestSupport::FolderContents(root) == before) << "the run changed the root";
        }
    }
}
}

namespace
{
// The classes the registrations make with `LControl::Create<...>`.
std::vector<std::string> RegisteredClasses(const std::string& registrations)
{
    std::vector<std::string> classes;
    const std::string create = "LControl::Create<";
    for (size_t at = registrations.find(create); at != std::string::npos; at = registrations.find(create, at))
    {
        at += create.size();
        classes.push_back(registrations.substr(at, registrations.find(">);", at) - at));
    }
    return classes;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The identifiers, numbers, literals and other characters of C++ text, in order; a literal and
// each other character are one token.
std::vector<std::string> Tokens(const std::string& text)
{
    std::vector<std::string> tokens;
    const auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (size_t at = 0, end = 0; at < text.size(); at = end)
    {
        const char c = text[at];
        end = at + 1;
        if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        if (std::isdigit(static_cast<unsigned char>(c)))
            // A number's digit separators stay inside it: 1'000 holds no character literal.
            while (end < text.size() && (isWord(text[end]) || text[end] == '\'' || text[end] == '.'))
                ++end;
        else if (isWord(c))
            while (end < text.size() && isWord(text[end]))
                ++end;
        else if (c == '"' || c == '\'')
        {
            while (end < text.size() && text[end] != c)
                end += text[end] == '\\' ? 2 : 1;
            end = std::min(end + 1, text.size());
        }
        tokens.push_back(text.substr(at, end - at));
    }
    return tokens;
}

// The names beginning with "L" that the headers of generated code define as a type or a macro,
// as the compiler reads them for a generated unit: the macros it lists, and the names its
// preprocessed text declares as classes, structures, unions, enumerations, aliases and typedefs,
// in any scope (a name declared where generated code does not see it is kept as well).
std::set<std::string> HeaderTypesAndMacrosWithL(const fs::path& root)
{
    Write(root / "includes.cpp", "#include \"ZIZizuzorir/Controls/GeneratedCodeSupport.h\"\n");
    std::set<std::string> names;
    const auto add = [&names](const std::string& name) {
        if (name.size() > 1 && name[0] == 'L')
            names.insert(name);
    };
    auto macros = SkinToolTest::RunGeneratedCodeCompiler(root, root / "includes.cpp", {"-E", "-dM"});
    EXPECT_EQ(macros.ExitCode, 0) << macros.Errors;
    std::istringstream lines(macros.Output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("#define ", 0) == 0)
            add(line.substr(8, line.find_first_of(" (", 8) - 8));
    auto preprocessed = SkinToolTest::RunGeneratedCodeCompiler(root, root / "includes.cpp", {"-E", "-P"});
    EXPECT_EQ(preprocessed.ExitCode, 0) << preprocessed.Errors;
    const std::vector<std::string> tokens = Tokens(preprocessed.Output);
    for (size_t i = 0; i + 2 < tokens.size(); ++i)
    {
        const std::string& token = tokens[i];
        if (token == "class" || token == "struct" || token == "union" || token == "enum")
            add(tokens[i + 1] == "class" || tokens[i + 1] == "struct" ? tokens[i + 2] : tokens[i + 1]);
        else if (token == "using" && tokens[i + 2] == "=")
            add(tokens[i + 1]);
        else if (token == "typedef")
            // What it declares is a name before ";", ",", "[" or ")" outside its braces.
            for (size_t j = i + 1, depth = 0; j + 1 < tokens.size() && !(depth == 0 && tokens[j] == ";"); ++j)
            {
                if (tokens[j] == "{" || tokens[j] == "}")
                    depth = tokens[j] == "{" ? depth + 1 : depth - 1;
                const std::string& next = tokens[j + 1];
                if (depth == 0 && (next == ";" || next == "," || next == "[" || next == ")"))
                    add(tokens[j]);
            }
    }
    fs::remove(root / "includes.cpp");
    return names;
}

// Names of letters, digits, "_", "." and "-" of 1 to 12 characters, from the seed.
std::vector<std::string> RandomNames(unsigned seed, size_t count)
{
    const std::string characters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.-";
    std::mt19937 random(seed);
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i)
    {
        std::string name(std::uniform_int_distribution<size_t>(1, 12)(random), ' ');
        for (char& c : name)
            c = characters[std::uniform_int_distribution<size_t>(0, characters.size() - 1)(random)];
        names.push_back(name);
    }
    return names;
}

// Class names of every kind that could make generated code clash or break, exported as the
// editor exports (the description with "GeneratedCode/StringTables.h", then the code): each class
// is either refused by name, or registered, and everything written compiles together, each class
// apart from every other. Besides the table: every type and macro of the headers generated code
// includes with its leading "L" taken off (the class "ONG" would be LONG), and random names of a
// seed (TOLVAR_NAME_SEED, else a fixed one).
TEST(SkinGenerate, EveryClassIsRefusedByNameOrGeneratedIntoCodeThatCompilesApart)
{
    const fs::path root = Root("generate-names");
    std::vector<std::string> classes = {
        // digits first, and twins in letter case or punctuation
        "3D", "3d", "Foo", "foo", "Ab.Cd", "Ab_Cd", "Ab-Cd", "x.y", "x_y",
        // reserved words, and names that read as the C headers' macros once an "L" is in front
        "class", "int", "namespace", "and", "ONG_MAX", "C_ALL", "ITTLE_ENDIAN",
        // names of generated files, of headers generated code includes or that the system has
        "StringTables", "stringtables", "ControlClassRegistrations", "AppControls_pch", "AppControls", "Control",
        "CONTROL", "time", "string", "assert", "LookDescriptor",
        // names generated code has already
        "ControlFactory", "TreeViewItem", "SkeletonNotificationHandler", "NotificationDistributor",
        // long names: the longest file name a skeleton may have, and one past it
        "B" + std::string(230, 'b'), "C" + std::string(231, 'c')};
    std::set<std::string> named(classes.begin(), classes.end());
    const std::set<std::string> headerNames = HeaderTypesAndMacrosWithL(root);
    for (const char* name : {"LONG", "LPARAM", "LRESULT", "LPVOID", "LANGID", "LC_ALL"})
        EXPECT_EQ(headerNames.count(name), 1u) << name << " is not read from the headers";
    for (const std::string& name : headerNames)
        if (named.insert(name.substr(1)).second)
            classes.push_back(name.substr(1));
    const char* seedText = std::getenv("TOLVAR_NAME_SEED");
    const unsigned seed = seedText ? static_cast<unsigned>(std::stoul(seedText)) : 119u;
    SCOPED_TRACE("random names of the seed " + std::to_string(seed));
    for (const std::string& name : RandomNames(seed, 60))
        if (named.insert(name).second)
            classes.push_back(name);
    const std::string description = SkinToolTest::ReadText((root / "Application.dsc").string());
    Write(root / "Application.dsc", WithInstances(description, classes, classes));
    auto saved = TestSupport::RunProgram(TestSupport::BuiltFile("tolvar-skin"), {"save", root.string(), root.string()});
    ASSERT_EQ(saved.ExitCode, 0) << saved.Errors;
    ASSERT_TRUE(fs::exists(root / "GeneratedCode/StringTables.h"));

    // The refused classes are named, and nothing is written.
    const std::map<std::string, std::string> before = TestSupport::FolderContents(root);
    auto result = Generate(root);
    std::set<std::string> refused;
    for (const std::string& name : classes)
        if (result.Errors.find("class \"" + name + "\"") != std::string::npos)
            refused.insert(name);
    EXPECT_EQ(result.ExitCode, 1) << result.Errors;
    for (const char* expected :
         {"Foo", "foo", "Ab.Cd", "Ab_Cd", "Ab-Cd", "StringTables", "stringtables", "ONG_MAX", "C_ALL", "CONTROL",
          "ControlFactory", "ONG", "PARAM", "RESULT", "PVOID", "ANGID", "abelRCPtr", "istBoxRCPtr"})
        EXPECT_EQ(refused.count(expected), 1u) << expected << " in\n" << result.Errors;
    EXPECT_EQ(refused.count("B" + std::string(230, 'b')), 0u) << result.Errors;
    EXPECT_EQ(refused.count("C" + std::string(231, 'c')), 1u) << result.Errors;
    EXPECT_TRUE(TestSupport::FolderContents(root) == before) << "a refused run changed a file";

    // The others, without the refused, are all generated.
    std::vector<std::string> kept;
    for (const std::string& name : classes)
        if (!refused.count(name))
            kept.push_back(name);
    Write(root / "Application.dsc", WithInstances(description, kept, kept));
    auto generated = Generate(root);
    ASSERT_EQ(generated.ExitCode, 0) << generated.Errors;
    const std::string registrations =
        SkinToolTest::ReadText((root / "GeneratedCode/ControlClassRegistrations.h").string());
    for (const std::string& name : kept)
        EXPECT_NE(registrations.find("_T(\"" + name + "\")"), std::string::npos) << name << " not registered";
    // No two registrations make one class of the application's, no two skeletons one file.
    std::set<std::string> registered, files;
    for (const std::string& className : RegisteredClasses(registrations))
        EXPECT_TRUE(registered.insert(className).second) << className << " registered twice";
    for (const std::string& file : SkinToolTest::FilesBelow(root / "AppSkins/SkeletonSources"))
        EXPECT_TRUE(files.insert(Lower(file)).second) << file << " and another differ only in letter case";

    // A registered class without a skeleton, and not one generated code has, is the application's
    // to write, as it would by hand.
    std::string handWritten;
#define VX_GENERATED_CODE_CLASS_NAME(name) "L" #name,
    const std::set<std::string> frameworks = {VX_GENERATED_CODE_CLASSES(VX_GENERATED_CODE_CLASS_NAME)};
#undef VX_GENERATED_CODE_CLASS_NAME
    for (const std::string& className : registered)
        if (!fs::exists(root / "AppSkins/SkeletonSources" / (className.substr(1) + ".h")) &&
            !frameworks.count(className))
            handWritten += "class " + className + " : public LControl\n{\npublic:\n\tusing LControl::LControl;\n};\n";
    auto compiled = CompileEverything(root, "#include \"StringTables.h\"\n" + handWritten + kRegistrations);
    EXPECT_EQ(compiled.ExitCode, 0) << compiled.Errors << registrations;
}
}
