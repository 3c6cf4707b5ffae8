// `tolvar-skin generate` run as the separate program it is over a root of the test's own: the
// files it writes, a second run that changes nothing, hand edits kept, hostile class lists, a
// malformed one, and a skeleton folder that cannot be made.
#include "tests/Programs/SkinTool/CompileGenerated.h"
#include "tests/Programs/SkinTool/ExpectedText.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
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
    return SkinToolTest::CompileGenerated(
        {root / "AppSkins/SkeletonSources", root / "GeneratedCode", TestSupport::SourcePath("ZIZizuzorir/ControlBase")},
        root / "everything.cpp");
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
    const std::vector<std::string> others = {R"(Back\\slash)", R"(Line\nFeed)", "Evil1", "Evil2", "Evil3", "Control"};
    std::vector<std::string> classes = {quoted};
    classes.insert(classes.end(), others.begin(), others.end());
    description = WithInstances(description, classes, others);
    description.insert(description.find("\"controls\": [") + 13, skin);
    Write(root / "Application.dsc", description);
    fs::create_directories(root / "AppSkins");
    Write(root / "AppSkins/Application.classes", R"({"classes": [
        {"Name": "MyPanel", "C++ Class": "LMyPanel", "C++ Base Class": "LPanel"},
        {"Name": "Evil1", "C++ Class": "L../../x", "C++ Base Class": "LPanel"},
        {"Name": "Evil2", "C++ Class": "LFoo>);bad();//", "C++ Base Class": "LPanel"},
        {"Name": "Evil3", "C++ Class": "L", "C++ Base Class": "LPanel"}]})");

    auto result = Generate(root);
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_NE(result.Errors.find("registrations: -2147467259\n"), std::string::npos) << result.Errors;
    for (const char* reported :
         {"class \"Evil1\" has no skeleton", "class \"Evil2\" has no skeleton", "class \"Evil3\" has no skeleton",
          "class \"Evil1\" not registered", "class \"Evil2\" not registered", "class \"Evil3\" not registered",
          "class \"Control\" has no skeleton"})
        EXPECT_NE(result.Errors.find(reported), std::string::npos) << result.Errors;
    for (const std::string& file : Files(outer))
        EXPECT_EQ(file.rfind("root/", 0), 0u) << file << " written outside the root";
    EXPECT_EQ(Files(root / "AppSkins/SkeletonSources"),
              (std::set<std::string>{"MyPanel.h", "MyPanel.cpp", "MyButton.h", "MyButton.cpp", "Say_Hi.h", "Say_Hi.cpp",
                                     "Back_slash.h", "Back_slash.cpp", "Line_Feed.h", "Line_Feed.cpp"}));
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
// could not be fetched by its handle either. Both are left out, the class's record stays.
TEST(SkinGenerate, AClassWhoseNameAfterTheLBeginsWithADigitHasNoSkeletonAndIsReported)
{
    const fs::path root = Root("generate-digit");
    std::string description = SkinToolTest::ReadText((root / "Application.dsc").string());
    const std::string child = R"("class": "MyButton")";
    description.replace(description.find(child), child.size(), R"("class": "3D")");
    Write(root / "Application.dsc", WithInstances(description, {"3D"}, {"3D"}));

    auto result = Generate(root);
    EXPECT_EQ(result.ExitCode, 1);
    for (const char* reported : {"class \"3D\" has no skeleton", "child \"okButton\" of class \"3D\" left out"})
        EXPECT_NE(result.Errors.find(reported), std::string::npos) << result.Errors;
    EXPECT_EQ(Files(root / "AppSkins/SkeletonSources"), (std::set<std::string>{"MyPanel.h", "MyPanel.cpp"}));
    EXPECT_NE(SkinToolTest::ReadText((root / "AppSkins/Application.classes").string()).find("\"L3D\""),
              std::string::npos);
    // What an application writes for the class by hand goes beside the skeletons.
    auto compiled =
        CompileEverything(root, "class L3D : public LControl\n{\npublic:\n\tusing LControl::LControl;\n};\n" +
                                    std::string(kRegistrations));
    EXPECT_EQ(compiled.ExitCode, 0) << compiled.Errors;
}

// Guards made of the upper-cased name would be one for Foo.h and FOO.h, and AppControls.h's
// that of AppControls_pch.h, which includes it.
TEST(SkinGenerate, SkeletonsWhoseNamesDifferOnlyInCaseOrFromTheIncludeHeaderCompileTogether)
{
    const fs::path root = Root("generate-case");
    const std::vector<std::string> classes = {"Foo", "FOO", "AppControls"};
    Write(root / "Application.dsc",
          WithInstances(SkinToolTest::ReadText((root / "Application.dsc").string()), classes, classes));
    auto result = Generate(root);
    ASSERT_EQ(result.ExitCode, 0) << result.Errors;
    for (const std::string& name : classes)
        EXPECT_TRUE(fs::exists(root / "AppSkins/SkeletonSources" / (name + ".h"))) << name;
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

TEST(SkinGenerate, AFileWhereTheSkeletonFolderMustBeFailsTheSkeletonStepOnly)
{
    const fs::path root = Root("generate-blocked");
    fs::create_directories(root / "AppSkins");
    Write(root / "AppSkins/SkeletonSources", "not a folder");
    auto result = Generate(root);
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_NE(result.Errors.find("skeletons: -2147467259\n"), std::string::npos) << result.Errors;
    EXPECT_NE(result.Errors.find("the skeleton folder cannot be made"), std::string::npos) << result.Errors;
    EXPECT_TRUE(fs::exists(root / "AppSkins/Application.classes"));
    EXPECT_TRUE(fs::exists(root / "GeneratedCode/ControlClassRegistrations.h"));
    EXPECT_EQ(SkinToolTest::ReadText((root / "AppSkins/SkeletonSources").string()), "not a folder");
}
}
