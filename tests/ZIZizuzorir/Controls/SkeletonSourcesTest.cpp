// The generator's steps in process, over descriptions written into a skin source root of the
// test's own: without a root nothing is written; children, member stems, templates and the
// include header; files written whole or not at all.
#include "ZIZizuzorir/Application/ControlTypes.h"
#include "ZIZizuzorir/ControlBase/JsonSkinWriter.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/Controls/ControlClassRegistrations.h"
#include "ZIZizuzorir/Controls/SkeletonSources.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/SkinLayoutText.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace
{
using namespace VX;
using namespace VX::SkinUtils;

std::string Read(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string Sub(const std::string& name, const std::string& className, const std::string& skin = "Main")
{
    return "{\"name\": \"" + name + "\", \"class\": \"" + className + "\", \"skin\": \"" + skin +
           "\", \"layout\": " + TestSupport::SkinLayoutText(-1) + "}";
}

std::string ClassSkin(const std::string& className, const std::vector<std::string>& subControls = {},
                      const std::string& skin = "Main")
{
    std::string subs;
    for (const std::string& sub : subControls)
        subs += (subs.empty() ? "" : ", ") + sub;
    return "{\"class\": \"" + className + "\", \"skin\": \"" + skin + "\", \"lookList\": [], \"subControls\": [" +
           subs + "]}";
}

class SkeletonSourcesTest : public testing::Test
{
protected:
    SkeletonSourcesTest()
        : root(fs::path(TestSupport::MachineRoot()) / testing::UnitTest::GetInstance()->current_test_info()->name())
    {
        const fs::path templates = TestSupport::SourcePath("Panel/Panel/Skin/SharedComponents/SkeletonTemplates");
        fs::create_directories(root / "SharedComponents");
        fs::copy(templates, root / "SharedComponents/SkeletonTemplates");
        fs::create_directories(root / "GeneratedCode");
    }
    ~SkeletonSourcesTest() override
    {
        SetSkinSourceRoot(StringW());
        JsonSkinWriter::SetWriteHook(nullptr);
    }

    // Loads the description of these class skins and application skin controls under the root.
    void Load(const std::vector<std::string>& classSkins, const std::vector<std::string>& appControls)
    {
        std::string controls, subs;
        for (const std::string& skin : classSkins)
            controls += (controls.empty() ? "" : ", ") + skin;
        for (const std::string& sub : appControls)
            subs += (subs.empty() ? "" : ", ") + sub;
        Write(root / "Application.dsc", "{\"version\": 1, \"name\": \"Test\", \"controls\": [" + controls +
                                            "], \"skins\": [{\"name\": \"Main\", \"subControls\": [" + subs + "]}]}");
        SetSkinSourceRoot(StringW(root.u16string().c_str()));
        factory = LControlFactory::Create(StringW(root.u16string().c_str()));
        frameworkClassNames = StringArrayT();
        RegisterControlTypes(*factory, FrameworkControlTypes(), frameworkClassNames);
        ASSERT_GE(factory->LoadApplicationDescriptor(StringW(root.u16string().c_str()), 9), 0)
            << factory->GetLoadError();
    }

    GeneratorResult Generate() { return GenerateSkeletonSources(*factory, frameworkClassNames); }
    std::string Skeleton(const std::string& name) { return Read(root / "AppSkins/SkeletonSources" / name); }

    fs::path root;
    RCPtr<LControlFactory> factory;
    StringArrayT frameworkClassNames;
};

TEST_F(SkeletonSourcesTest, WithoutASkinSourceRootEveryStepFailsAndWritesNothing)
{
    Load({ClassSkin("MyPanel"), ClassSkin("Framework.Label")}, {Sub("main", "MyPanel")});
    SetSkinSourceRoot(StringW());
    EXPECT_EQ(WriteControlClassList(*factory).code, E_FAIL);
    EXPECT_EQ(WriteControlClassRegistrations().code, E_FAIL);
    EXPECT_EQ(Generate().code, E_FAIL);
    EXPECT_FALSE(fs::exists(root / "AppSkins"));
    EXPECT_TRUE(fs::is_empty(root / "GeneratedCode"));
}

TEST_F(SkeletonSourcesTest, MembersComeFromTheFirstInstanceWithUniqueStems)
{
    // The first instance in pre-order is inside "Outer"; the instance nested in it is not
    // searched, and the later top-level one contributes nothing.
    Load({ClassSkin("MyPanel",
                    {Sub("ok", "Framework.Button"), Sub("Ok", "Framework.Button"), Sub("a-b", "Framework.Label"),
                     Sub("a_b", "Framework.Label"), Sub("", "Framework.Label"), Sub("inner", "MyPanel", "Nested"),
                     Sub("weird", "Evil"), Sub("notificationHandler", "Framework.Label")}),
          ClassSkin("MyPanel", {Sub("never", "Framework.Label")}, "Nested"),
          ClassSkin("Outer", {Sub("first", "MyPanel")}), ClassSkin("Framework.Button"), ClassSkin("Framework.Label"),
          ClassSkin("Evil")},
         {Sub("outer", "Outer"), Sub("later", "MyPanel", "Nested")});
    Write(root / "AppSkins/Application.classes", FormatControlClassList({{"Evil", "L../../x", "LControl"}}));
    WriteControlClassList(*factory);
    const GeneratorResult result = Generate();
    EXPECT_EQ(result.code, E_FAIL) << "the child of class Evil is left out and reported";
    EXPECT_NE(result.message.find("\"weird\""), std::string::npos) << result.message;
    const std::string header = Skeleton("MyPanel.h");
    std::vector<std::string> members;
    for (size_t at = header.find("\tRCPtr<class "); at != std::string::npos; at = header.find("\tRCPtr<class ", at + 1))
        members.push_back(header.substr(at + 1, header.find('\n', at) - at - 1));
    // The sub-controls in the skin's order.
    std::vector<std::string> expected = {
        "RCPtr<class LLabel>\t\t\t\tm_RCPtr;", "RCPtr<class LLabel>\t\t\t\tmA_bRCPtr;",
        "RCPtr<class LLabel>\t\t\t\tmA_b2RCPtr;", "RCPtr<class LMyPanel>\t\t\t\tmInnerRCPtr;",
        "RCPtr<class LButton>\t\t\t\tmOkRCPtr;", "RCPtr<class LButton>\t\t\t\tmOk2RCPtr;",
        // The skeleton's handler table keeps its name.
        "RCPtr<class LLabel>\t\t\t\tmNotificationHandler2RCPtr;"};
    std::sort(members.begin(), members.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(members, expected) << header;
    const std::string source = Skeleton("MyPanel.cpp");
    EXPECT_NE(source.find("\t\tTHROW_IF_NULL(m_RCPtr = LabelRCPtr::Downcast(GetChild(_T(\"\"))), \"Child Control Not "
                          "Found\");\n"),
              std::string::npos)
        << source;
    EXPECT_NE(source.find("NHRESULT LMyPanel::On_Notification("), std::string::npos);
    EXPECT_NE(source.find("GetChild(_T(\"a-b\"))"), std::string::npos);
    EXPECT_EQ(source.find("never"), std::string::npos);
    for (const auto& entry : fs::directory_iterator(root / "AppSkins/SkeletonSources"))
        EXPECT_NE(entry.path().extension(), ".saving") << "a temporary file left";
}

TEST_F(SkeletonSourcesTest, SameNamedChildrenTakeTheNextFreeNumberOfTheirStem)
{
    // Children of one name among names that end in the numbers the stem would take, in the
    // skin's order ("C3" sorts first).
    Load(
        {ClassSkin("MyPanel", {Sub("c", "Framework.Label"), Sub("c", "Framework.Label"), Sub("c2", "Framework.Label"),
                               Sub("c", "Framework.Label"), Sub("C3", "Framework.Label"), Sub("c", "Framework.Label")}),
         ClassSkin("Framework.Label")},
        {Sub("main", "MyPanel")});
    WriteControlClassList(*factory);
    ASSERT_GE(Generate().code, 0);
    const std::string header = Skeleton("MyPanel.h");
    std::vector<std::string> members;
    for (size_t at = header.find("\tRCPtr<class "); at != std::string::npos; at = header.find("\tRCPtr<class ", at + 1))
        members.push_back(
            header.substr(header.find("\tm", at) + 2, header.find("RCPtr;", at) - header.find("\tm", at) - 2));
    EXPECT_EQ(members, (std::vector<std::string>{"C3", "C", "C2", "C4", "C5", "C22"})) << header;
}

TEST_F(SkeletonSourcesTest, AClassWithoutSubControlsEmptiesEveryChildPlaceholder)
{
    Load({ClassSkin("MyButton")}, {Sub("b", "MyButton")});
    WriteControlClassList(*factory);
    Write(root / "SharedComponents/SkeletonTemplates/HeaderTemplate.h",
          "[$ChildrenDeclarations$][$ChildrenNotificationDeclarations$]$CLASSNAMENOLTOUPPER$ $BaseName$\r\n"
          "#include \"$BaseNameNoL$.h\"\r\n");
    Write(root / "SharedComponents/SkeletonTemplates/SourceTemplate.cpp",
          "[$ChildrenDefinitions$][$ChildrenNotifiations$][$ChildrenNotificationMethods$]$ClassName$\r\n");
    EXPECT_EQ(Generate().code, 0);
    // CR LF lines pass through; the base-include line then stays, filled in.
    EXPECT_EQ(Skeleton("MyButton.h"), "[][]MYBUTTON LControl\r\n#include \"Control.h\"\r\n");
    EXPECT_EQ(Skeleton("MyButton.cpp"), "[][][]LMyButton\r\n");
}

TEST_F(SkeletonSourcesTest, TheBaseIncludeLineGoesForAFrameworkBaseOnly)
{
    Load({ClassSkin("MyPanel"), ClassSkin("MyThing")}, {Sub("p", "MyPanel"), Sub("t", "MyThing")});
    WriteControlClassList(*factory);
    Write(root / "SharedComponents/SkeletonTemplates/HeaderTemplate.h", "<#include \"$BaseNameNoL$.h\"\n>");
    EXPECT_EQ(Generate().code, 0);
    EXPECT_EQ(Skeleton("MyPanel.h"), "<>");
    EXPECT_EQ(Skeleton("MyThing.h"), "<#include \"Control.h\"\n>");
}

TEST_F(SkeletonSourcesTest, TheIncludeHeaderListsQualifyingClassesOnceAndIsRewrittenOnlyWhenItChanges)
{
    Load({ClassSkin("MyPanel")}, {Sub("p", "MyPanel")});
    // (Two records of one class are refused together, see SkinCodeNamesTest.)
    Write(root / "AppSkins/Application.classes", FormatControlClassList({{"MyPanel", "LMyPanel", "LPanel"},
                                                                         {"Unused", "LUnused", "LControl"},
                                                                         {"Framework", "LButton", "LControl"}}));
    EXPECT_EQ(Generate().code, 0);
    const std::string header = Read(root / "GeneratedCode/AppControls_pch.h");
    EXPECT_NE(header.find("#define __APPCONTROLS_H__\n\n#include \"MyPanel.h\"\n#include \"Unused.h\"\n\n#endif // "
                          "__APPCONTROLS_H__\n"),
              std::string::npos)
        << header;
    EXPECT_FALSE(fs::exists(root / "AppSkins/SkeletonSources/Unused.h")) << "no skin uses it";
    const auto time = fs::last_write_time(root / "GeneratedCode/AppControls_pch.h");
    EXPECT_EQ(Generate().code, 1);
    EXPECT_EQ(time, fs::last_write_time(root / "GeneratedCode/AppControls_pch.h"));
}

TEST_F(SkeletonSourcesTest, WithoutTheGeneratedCodeFolderTheSkeletonsAreWrittenAndTheRunFails)
{
    Load({ClassSkin("MyPanel")}, {Sub("p", "MyPanel")});
    WriteControlClassList(*factory);
    fs::remove_all(root / "GeneratedCode");
    const GeneratorResult result = Generate();
    EXPECT_EQ(result.code, E_FAIL);
    EXPECT_TRUE(fs::exists(root / "AppSkins/SkeletonSources/MyPanel.h"));
    EXPECT_FALSE(fs::exists(root / "GeneratedCode"));
}

TEST_F(SkeletonSourcesTest, AFailedWriteOfTheRegistrationHeaderLeavesTheOldOneWhole)
{
    Load({ClassSkin("MyPanel"), ClassSkin("MyButton")}, {Sub("p", "MyPanel")});
    ASSERT_EQ(WriteControlClassList(*factory).code, 0);
    ASSERT_EQ(WriteControlClassRegistrations().code, 0);
    const std::string old = Read(root / "GeneratedCode/ControlClassRegistrations.h");
    Load({ClassSkin("MyPanel"), ClassSkin("MyButton")}, {Sub("p", "MyPanel"), Sub("b", "MyButton")});
    ASSERT_EQ(WriteControlClassList(*factory).code, 0);
    JsonSkinWriter::SetWriteHook(
        [](const std::string& path) { return path.find("Registrations") == std::string::npos; });
    const GeneratorResult result = WriteControlClassRegistrations();
    EXPECT_EQ(result.code, E_FAIL);
    EXPECT_NE(result.message.find("ControlClassRegistrations.h"), std::string::npos) << result.message;
    EXPECT_EQ(Read(root / "GeneratedCode/ControlClassRegistrations.h"), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "GeneratedCode"), fs::directory_iterator()), 1)
        << "no temporary file left";
}

TEST_F(SkeletonSourcesTest, AMalformedClassListChangesNoFile)
{
    Load({ClassSkin("MyPanel")}, {Sub("p", "MyPanel")});
    Write(root / "AppSkins/Application.classes", "{\"classes\": [{\"Name\": 1}]}");
    const auto before = fs::last_write_time(root / "AppSkins/Application.classes");
    for (const GeneratorResult& result :
         {WriteControlClassList(*factory), WriteControlClassRegistrations(), Generate()})
    {
        EXPECT_EQ(result.code, E_FAIL);
        EXPECT_NE(result.message.find("type must be string, but is number"), std::string::npos) << result.message;
    }
    EXPECT_EQ(Read(root / "AppSkins/Application.classes"), "{\"classes\": [{\"Name\": 1}]}");
    EXPECT_EQ(before, fs::last_write_time(root / "AppSkins/Application.classes"));
    EXPECT_FALSE(fs::exists(root / "AppSkins/SkeletonSources"));
    EXPECT_TRUE(fs::is_empty(root / "GeneratedCode"));
}
TEST_F(SkeletonSourcesTest, TheClassListKeepsUsedRecordsWithTheirEditsAndAppendsNewOnesSorted)
{
    // No file: one record for the one class of the application's own.
    Load({ClassSkin("MyPanel", {Sub("b", "Framework.Button")}), ClassSkin("Framework.Button")}, {Sub("p", "MyPanel")});
    ASSERT_EQ(WriteControlClassList(*factory).code, 0);
    EXPECT_EQ(
        Read(root / "AppSkins/Application.classes"),
        "{\n \"version\": 1,\n \"classes\":\n [\n  {\n   \"Name\": \"MyPanel\",\n   \"C++ Class\": \"LMyPanel\",\n"
        "   \"C++ Base Class\": \"LPanel\"\n  }\n ]\n}");

    // Hand edits, an unused record and new classes.
    Write(root / "AppSkins/Application.classes",
          FormatControlClassList(
              {{"Zed", "LHandZed", "LDialog"}, {"Gone", "LGone", "LControl"}, {"MyPanel", "LEdited", "LPanel"}}));
    factory = nullptr;
    Load({ClassSkin("MyPanel"), ClassSkin("Zed"), ClassSkin("Beta View"), ClassSkin("Alpha")},
         {Sub("p", "MyPanel"), Sub("z", "Zed"), Sub("b", "Beta View"), Sub("a", "Alpha")});
    ASSERT_EQ(WriteControlClassList(*factory).code, 0);
    ControlClassList list;
    ASSERT_EQ(ReadControlClassList(list).code, 0);
    EXPECT_EQ(list, (ControlClassList{{"Zed", "LHandZed", "LDialog"},
                                      {"MyPanel", "LEdited", "LPanel"},
                                      {"Alpha", "LAlpha", "LControl"},
                                      {"Beta View", "LBeta_View", "LScrollView"}}));
}

TEST_F(SkeletonSourcesTest, WithoutAClassListTheRegistrationHeaderIsNotWritten)
{
    Load({ClassSkin("MyPanel")}, {Sub("p", "MyPanel")});
    EXPECT_EQ(WriteControlClassRegistrations().code, kClassListNotFound);
    EXPECT_TRUE(fs::is_empty(root / "GeneratedCode"));
}

TEST_F(SkeletonSourcesTest, AChildIsFetchedAndHandledAsTheFragmentsSay)
{
    Load({ClassSkin("MyPanel", {Sub("okButton", "MyButton")}), ClassSkin("MyButton")}, {Sub("p", "MyPanel")});
    WriteControlClassList(*factory);
    ASSERT_EQ(Generate().code, 0);
    EXPECT_NE(Skeleton("MyPanel.h").find("\tRCPtr<class LMyButton>\t\t\t\tmOkButtonRCPtr;\n"), std::string::npos);
    EXPECT_NE(Skeleton("MyPanel.h")
                  .find("\tNHRESULT OnOkButtonNotification(const NotificationDistributorRCPtr & "
                        "distributorRCPtr, const ConstNotificationRCPtr & notificationRCPtr);\n"),
              std::string::npos);
    const std::string source = Skeleton("MyPanel.cpp");
    for (const char* fragment :
         {"\t\tTHROW_IF_NULL(mOkButtonRCPtr = MyButtonRCPtr::Downcast(GetChild(_T(\"okButton\"))), \"Child Control "
          "Not Found\");\n",
          "\t\tVERIFY_SUCCEEDED(mNotificationHandlerRCPtr->RegisterForNotification(&LMyPanel::OnOkButtonNotification, "
          "mOkButtonRCPtr, NID_VALUE_CHANGE)); \n",
          "NHRESULT LMyPanel::OnOkButtonNotification(const NotificationDistributorRCPtr & distributorRCPtr, const "
          "ConstNotificationRCPtr & notificationRCPtr)\n{\n\treturn NH_FORWARD_TO_BASE;\n}\n\n\n"})
        EXPECT_NE(source.find(fragment), std::string::npos) << fragment;
}

TEST(AppControlsHeader, WithoutQualifyingClassesItHoldsTheBannerAndTheGuardsOnly)
{
    const std::string rule = "// " + std::string(77, '=') + "\n";
    EXPECT_EQ(MakeAppControlsHeader({{"A", "VX::LButton", "LControl"}}, StringArrayT()),
              rule +
                  "// $HeadURL:  $\n// \n// Last Check-in: $LastChangedDate:  $  $LastChangedBy:  $  $Change:  $\n"
                  "//\n// DESCRIPTION:\n// \n// ---\n// See source control log for revision comments.\n// \n" +
                  rule +
                  "\n#if _MSC_VER\n#pragma once\n#endif\n\n#ifndef __APPCONTROLS_H__\n#define __APPCONTROLS_H__\n\n"
                  "\n#endif // __APPCONTROLS_H__\n");
}
}
