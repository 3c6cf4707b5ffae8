// `tolvar-skin generate` run as the separate program it is over a root of the test's own: the
// files it writes, a second run that changes nothing, hand edits kept, hostile class lists, a
// malformed one, and a skeleton folder that cannot be made.
#include "tests/support/FolderContents.h"
#include "tests/Programs/SkinTool/BoundedRun.h"
#include "tests/Programs/SkinTool/CompileGenerated.h"
#include "tests/Programs/SkinTool/ExpectedText.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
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

std::set<std::string> Files(const fs::path& folder)
{
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_directory())
            files.insert(fs::relative(entry.path(), folder).string());
    return files;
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
    EXPECT_EQ(Files(root), kWritten);
    std::map<std::string, std::string> bytes;
    for (const std::string& file : kWritten)
        bytes[file] = SkinToolTest::ReadText((root / file).string());
    const auto registrations = fs::last_write_time(root / "GeneratedCode/ControlClassRegistrations.h");
    const auto includes = fs::last_write_time(root / "GeneratedCode/AppControls_pch.h");

    auto second = Generate(root);
    ASSERT_EQ(second.ExitCode, 0) << second.Errors;
    EXPECT_EQ(second.Output, "class list: 0\nregistrations: 1\nskeletons: 1\n");
    EXPECT_EQ(Files(root), kWritten);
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
    for (const std::string& file : Files(root / "AppSkins/SkeletonSources"))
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
    // name holds a quote and one named as the skeleton's handler table), and three that the
    // class list gives hostile implementing classes, and "Control", whose derived class is the
    // framework's base, each used by the application skin.
    const std::string quoted = R"(Say\"Hi)";
    const std::string skin = R"({"class": ")" + quoted + R"(", "skin": "Main", "lookList": [], "subControls": [)" +
                             Instance(description, R"(o\"k)", "Framework.Label") + ", " +
                             Instance(description, "notificationHandler", "Framework.Label") + "]}, ";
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
    for (const std::string& file : Files(outer))
        EXPECT_EQ(file.rfind("root/", 0), 0u) << file << " written outside the root";
    EXPECT_EQ(Files(root / "AppSkins/SkeletonSources"),
              (std::set<std::string>{"MyPanel.h", "MyPanel.cpp", "MyButton.h", "MyButton.cpp", "Say_Hi.h", "Say_Hi.cpp",
                                     "Back_slash.h", "Back_slash.cpp", "Line_Feed.h", "Line_Feed.cpp", "Evil1.h",
                                     "Evil1.cpp", "Evil2.h", "Evil2.cpp", "Evil3.h", "Evil3.cpp"}));
    const std::string registrations =
        SkinToolTest::ReadText((root / "GeneratedCode/ControlClassRegistrations.h").string());
    for (const char* literal : {R"(_T("Say\"Hi"))", R"(_T("Back\\slash"))", R"(_T("Line\012Feed"))"})
        EXPECT_NE(registrations.find(literal), std::string::npos) << registrations;
    EXPECT_NE(SkinToolTest::ReadText((root / "AppSkins/SkeletonSources/Say_Hi.cpp").string()).find(R"(_T("o\"k"))"),
              std::string::npos);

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
    EXPECT_EQ(Files(root / "AppSkins/SkeletonSources"),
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
    EXPECT_EQ(Files(root), kWritten);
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
        {"a loop of links", [](const fs::path& file) { fs::create_symlink(file, file); }, "a loop of links"},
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
            EXPECT_NE(result.Errors.find(file.string() + ": " + c.cause), std::string::npos) << result.Errors;
            EXPECT_FALSE(fs::exists(root / "AppSkins")) << "a refused run wrote the class list or a skeleton";
            EXPECT_FALSE(fs::exists(root / "GeneratedCode")) << "a refused run wrote the registrations";
        }
}

TEST(SkinGenerate, AFileWhereTheSkeletonFolderMustBeFailsTheSkeletonStepOnly)
{
    const fs::path root = Root("generate-blocked");
    fs::create_directories(root / "AppSkins");
    Write(root / "AppSkins/SkeletonSources", "not a folder");
    auto result = Generate(root);
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_NE(result.Errors.find("skeletons: failed\n"), std::string::npos) << result.Errors;
    EXPECT_NE(result.Errors.find("the skeleton folder cannot be made"), std::string::npos) << result.Errors;
    EXPECT_TRUE(fs::exists(root / "AppSkins/Application.classes"));
    EXPECT_TRUE(fs::exists(root / "GeneratedCode/ControlClassRegistrations.h"));
    EXPECT_EQ(SkinToolTest::ReadText((root / "AppSkins/SkeletonSources").string()), "not a folder");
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

// Class names of every kind that could make generated code clash or break, exported as the
// editor exports (the description with "GeneratedCode/StringTables.h", then the code): each class
// is either refused by name, or registered, and everything written compiles together, each class
// apart from every other.
TEST(SkinGenerate, EveryClassIsRefusedByNameOrGeneratedIntoCodeThatCompilesApart)
{
    const fs::path root = Root("generate-names");
    const std::vector<std::string> classes = {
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
    for (const char* expected : {"Foo", "foo", "Ab.Cd", "Ab_Cd", "Ab-Cd", "StringTables", "stringtables", "ONG_MAX",
                                 "C_ALL", "CONTROL", "ControlFactory"})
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
    for (const std::string& file : Files(root / "AppSkins/SkeletonSources"))
        EXPECT_TRUE(files.insert(Lower(file)).second) << file << " and another differ only in letter case";

    // A registered class without a skeleton is the application's to write, as it would by hand.
    std::string handWritten;
    for (const std::string& className : registered)
        if (!fs::exists(root / "AppSkins/SkeletonSources" / (className.substr(1) + ".h")) &&
            className != "LTreeViewItem" && className != "LControl")
            handWritten += "class " + className + " : public LControl\n{\npublic:\n\tusing LControl::LControl;\n};\n";
    auto compiled = CompileEverything(root, "#include \"StringTables.h\"\n" + handWritten + kRegistrations);
    EXPECT_EQ(compiled.ExitCode, 0) << compiled.Errors << registrations;
}
}
