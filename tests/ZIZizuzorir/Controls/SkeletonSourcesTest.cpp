// The generator in process, over descriptions written into a skin source root of the test's own:
// without a root nothing is written; children, member stems, templates and the include header;
// the files of a run written together or not at all.
#include "ZIZizuzorir/Application/ControlTypes.h"
#include "ZIZizuzorir/ControlBase/JsonSkinWriter.h"
#include "ZIZizuzorir/ControlBase/SkinSourceFolders.h"
#include "ZIZizuzorir/Controls/CodeGeneratorSteps.h"
#include "ZIZizuzorir/Controls/SkeletonSources.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/FolderContents.h"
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

// Binary mode keeps CR LF as it stands on disk. A file that can't be opened gives an empty string,
// not an error, so a check that some text is absent would pass for a file that isn't there.
std::string Read(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The parent folders are made first because an output stream doesn't make them. The stream is a
// temporary, closed at the end of the statement, so the text is on disk before the generator reads
// it. An existing file is replaced, which is how tests swap in templates of their own.
void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Name and class are pasted into the JSON unescaped, so neither may hold a quote or a backslash.
// The skin selects which class skin of that class the child uses, which the "Nested" skins below
// depend on.
std::string Sub(const std::string& name, const std::string& className, const std::string& skin = "Main")
{
    return "{\"name\": \"" + name + "\", \"class\": \"" + className + "\", \"skin\": \"" + skin +
           "\", \"layout\": " + TestSupport::SkinLayoutText(-1) + "}";
}

// The sub-controls are finished JSON objects as Sub makes them and go in unchanged, in the order
// given.
std::string ClassSkin(const std::string& className, const std::vector<std::string>& subControls = {},
                      const std::string& skin = "Main")
{
    std::string subs;
    // The separator goes before an item once something has been added, so an empty list gives "[]"
    // and two items give one comma.
    for (const std::string& sub : subControls)
        subs += (subs.empty() ? "" : ", ") + sub;
    return "{\"class\": \"" + className + "\", \"skin\": \"" + skin + "\", \"lookList\": [], \"subControls\": [" +
           subs + "]}";
}

// A test calls Load, then Generate, and then looks at the disk through Skeleton and Read or at the
// last run's memory through Rendered and StepCode. The skin source root and the write hook live
// outside the fixture and outlast it, so the destructor resets them.
class SkeletonSourcesTest : public testing::Test
{
protected:
    // The folder is named after the running test, so tests of this fixture don't see one another's
    // files.
    SkeletonSourcesTest()
        : root(fs::path(TestSupport::MachineRoot()) / testing::UnitTest::GetInstance()->current_test_info()->name())
    {
        const fs::path templates = TestSupport::SourcePath("Panel/Panel/Skin/SharedComponents/SkeletonTemplates");
        // The copy makes just the last folder of its target, so "SharedComponents" has to exist
        // before it.
        fs::create_directories(root / "SharedComponents");
        fs::copy(templates, root / "SharedComponents/SkeletonTemplates");
        // Made empty, so that a test of a failing run can tell from its emptiness that no header
        // was written.
        fs::create_directories(root / "GeneratedCode");
    }
    // Runs after a failed assertion too, so neither this test's root nor its hook reaches the next
    // test. The hook set below captures locals by reference and must not be called after the test
    // body ends.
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
        // A second Load overwrites this description but leaves the files of earlier runs in place,
        // so a test can run the generator again over its own output.
        Write(root / "Application.dsc", "{\"version\": 1, \"name\": \"Test\", \"controls\": [" + controls +
                                            "], \"skins\": [{\"name\": \"Main\", \"subControls\": [" + subs + "]}]}");
        SetSkinSourceRoot(StringW(root.u16string().c_str()));
        // A new factory for each Load, so class skins of an earlier description don't stay known.
        factory = LControlFactory::Create(StringW(root.u16string().c_str()));
        // Emptied before the registration fills it, so a second Load doesn't add to the names of
        // the first.
        frameworkClassNames = StringArrayT();
        RegisterControlTypes(*factory, FrameworkControlTypes(), frameworkClassNames);
        // A failed assertion here returns from Load alone; the test body goes on, with the load
        // error already reported.
        ASSERT_GE(factory->LoadApplicationDescriptor(StringW(root.u16string().c_str()), 9), 0)
            << factory->GetLoadError();
    }

    // A run as `tolvar-skin generate` makes it: the files rendered, then written in one commit
    // unless a step refused something.
    GeneratorResult Generate()
    {
        // The rendered files stay in the fixture even when the result is a failure, which lets
        // Rendered show what a refused run would have written.
        GeneratorResult result = RenderGeneratedFiles(*factory, frameworkClassNames, generated);
        std::string failure;
        // Saving is skipped once rendering has failed, so the step's own message stays. A failure
        // to save is turned into the result's code and message.
        if (result.code >= 0 && JsonSkinWriter::SaveFiles(GetSkinSourceRoot(), generated.files, &failure) < 0)
            result.Fail(failure);
        return result;
    }
    // The code the last run gave the step ("skeletons": 1 when "AppControls_pch.h" was kept).
    HRESULT StepCode(const std::string& step) const
    {
        // A step name the run didn't record gives E_FAIL, so a misspelt one can't pass for the 0
        // or 1 a test expects.
        for (const auto& [name, code] : generated.steps)
            if (name == step)
                return code;
        return E_FAIL;
    }
    // Reads the disk, so it shows a skeleton only after a run that was saved; after a refused run
    // Rendered is the one to use.
    std::string Skeleton(const std::string& name) { return Read(root / "AppSkins/SkeletonSources" / name); }
    // The skeleton as the last run rendered it, written or not.
    std::string Rendered(const std::string& name)
    {
        // The key is the full path as text, so it is built from the root just as the write hook's
        // path is in the test of failing files.
        return generated.files[(root / "AppSkins/SkeletonSources" / name).string()];
    }

    fs::path root;
    RCPtr<LControlFactory> factory;
    // The C++ class names of the framework's own controls. The generator is given them to tell
    // framework classes, which get no include and no skeleton, from the application's.
    StringArrayT frameworkClassNames;
    // Holds the files by path and the code of the steps from the last run.
    GeneratedFiles generated;
};

// The root is cleared after Load because Load sets it. The description is loaded by then, so the
// missing root is what makes the run fail.
TEST_F(SkeletonSourcesTest, WithoutASkinSourceRootEveryStepFailsAndWritesNothing)
{
    Load({ClassSkin("MyPanel"), ClassSkin("Framework.Label")}, {Sub("main", "MyPanel")});
    SetSkinSourceRoot(StringW());
    EXPECT_EQ(Generate().code, E_FAIL);
    EXPECT_FALSE(fs::exists(root / "AppSkins"));
    EXPECT_TRUE(fs::is_empty(root / "GeneratedCode"));
}

// "MyPanel" has eight children here: seven give a member and "weird" is refused. "ok" and "Ok"
// share the stem "Ok", "a-b" and "a_b" share "A_b", and the empty name gets "_"; the second of a
// pair takes a 2.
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
    // A derived class name for "Evil" would be a valid identifier, so the bad one has to come from
    // a record in the list.
    Write(root / "AppSkins/Application.classes", FormatControlClassList({{"Evil", "L../../x", "LControl"}}));
    const GeneratorResult result = Generate();
    EXPECT_EQ(result.code, E_FAIL) << "the child of class Evil is left out and reported";
    EXPECT_NE(result.message.find("\"weird\""), std::string::npos) << result.message;
    EXPECT_FALSE(fs::exists(root / "AppSkins/SkeletonSources")) << "a refused run writes nothing";
    // Taken from memory, as the refused run left no skeleton on disk.
    const std::string header = Rendered("MyPanel.h");
    std::vector<std::string> members;
    // A match starts at the tab before the declaration; the cut runs from after that tab up to the
    // line's end. Searching on from one character further finds the next declaration.
    for (size_t at = header.find("\tRCPtr<class "); at != std::string::npos; at = header.find("\tRCPtr<class ", at + 1))
        members.push_back(header.substr(at + 1, header.find('\n', at) - at - 1));
    // The sub-controls in the skin's order.
    std::vector<std::string> expected = {
        "RCPtr<class LLabel>\t\t\t\tm_RCPtr;", "RCPtr<class LLabel>\t\t\t\tmA_bRCPtr;",
        "RCPtr<class LLabel>\t\t\t\tmA_b2RCPtr;", "RCPtr<class LMyPanel>\t\t\t\tmInnerRCPtr;",
        "RCPtr<class LButton>\t\t\t\tmOkRCPtr;", "RCPtr<class LButton>\t\t\t\tmOk2RCPtr;",
        // The skeleton's handler table keeps its name.
        "RCPtr<class LLabel>\t\t\t\tmNotificationHandler2RCPtr;"};
    // Both sides are sorted, so this compares which members exist, not their order. The next test
    // checks order.
    std::sort(members.begin(), members.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(members, expected) << header;
    const std::string source = Rendered("MyPanel.cpp");
    // The child's own name, here empty, goes into GetChild, while the member is named by the stem
    // "_". Mixing the two up would make the lookup fail at run time.
    EXPECT_NE(source.find("\t\tTHROW_IF_NULL(m_RCPtr = LabelRCPtr::Downcast(GetChild(_T(\"\"))), \"Child Control Not "
                          "Found\");\n"),
              std::string::npos)
        << source;
    EXPECT_NE(source.find("NHRESULT LMyPanel::On_Notification("), std::string::npos);
    EXPECT_NE(source.find("GetChild(_T(\"a-b\"))"), std::string::npos);
    // The child "never" belongs to the "Nested" skin, which the inner and the later instance use,
    // so its absence shows that neither was searched for members.
    EXPECT_EQ(source.find("never"), std::string::npos);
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
    ASSERT_GE(Generate().code, 0);
    const std::string header = Skeleton("MyPanel.h");
    std::vector<std::string> members;
    // Cuts out what stands between the "m" and "RCPtr;": the 2 skips the tab and the "m", so
    // "\tmC3RCPtr;" gives "C3".
    for (size_t at = header.find("\tRCPtr<class "); at != std::string::npos; at = header.find("\tRCPtr<class ", at + 1))
        members.push_back(
            header.substr(header.find("\tm", at) + 2, header.find("RCPtr;", at) - header.find("\tm", at) - 2));
    // Order matters here. "C3" comes first and keeps its stem; the four "c" children then take C,
    // C2, C4 (C3 being used) and C5; "c2" comes last, finds C2 taken and gets a 2 of its own: C22.
    EXPECT_EQ(members, (std::vector<std::string>{"C3", "C", "C2", "C4", "C5", "C22"})) << header;
}

TEST_F(SkeletonSourcesTest, AClassWithoutSubControlsEmptiesEveryChildPlaceholder)
{
    Load({ClassSkin("MyButton")}, {Sub("b", "MyButton")});
    // Replaces the copied template with a short one. The brackets stay in the output, so "[]"
    // proves that a placeholder was replaced by nothing and not left standing.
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
    // The angle brackets enclose the whole include line with its line feed, so "<>" shows that no
    // blank line is left behind.
    Write(root / "SharedComponents/SkeletonTemplates/HeaderTemplate.h", "<#include \"$BaseNameNoL$.h\"\n>");
    EXPECT_EQ(Generate().code, 0);
    // The name "MyPanel" gives the base LPanel, one of the framework's, and the line goes.
    // "MyThing" gives LControl, for which the line stays.
    EXPECT_EQ(Skeleton("MyPanel.h"), "<>");
    EXPECT_EQ(Skeleton("MyThing.h"), "<#include \"Control.h\"\n>");
}

TEST_F(SkeletonSourcesTest, TheIncludeHeaderListsQualifyingClassesOnceAndIsRewrittenOnlyWhenItChanges)
{
    Load({ClassSkin("MyPanel")}, {Sub("p", "MyPanel")});
    // A class no skin uses is included too; the framework's are not. (Two records of one class
    // are refused together, see SkinCodeNamesTest.)
    const std::string listed = MakeAppControlsHeader(
        {{"MyPanel", "LMyPanel", "LPanel"}, {"Unused", "LUnused", "LControl"}, {"Framework", "LButton", "LControl"}},
        frameworkClassNames);
    // The includes stand in the order of the records and use the class name without its L. The
    // third record is left out because LButton is among the framework's names.
    EXPECT_NE(listed.find("#define __APPCONTROLS_H__\n\n#include \"MyPanel.h\"\n#include \"Unused.h\"\n\n#endif // "
                          "__APPCONTROLS_H__\n"),
              std::string::npos)
        << listed;
    EXPECT_EQ(Generate().code, 0);
    EXPECT_EQ(StepCode("skeletons"), 0);
    EXPECT_NE(Read(root / "GeneratedCode/AppControls_pch.h").find("\n#include \"MyPanel.h\"\n"), std::string::npos);
    // The second run works on an unchanged description and must arrive at the same header, so an
    // equal time together with step code 1 shows that the file was kept and not written again with
    // the same text.
    const auto time = fs::last_write_time(root / "GeneratedCode/AppControls_pch.h");
    EXPECT_EQ(Generate().code, 0);
    EXPECT_EQ(StepCode("skeletons"), 1);
    EXPECT_EQ(time, fs::last_write_time(root / "GeneratedCode/AppControls_pch.h"));
}

// The files of a run go together: the folders they need are made for them.
TEST_F(SkeletonSourcesTest, WithoutTheGeneratedCodeFolderTheRunMakesItForItsHeaders)
{
    Load({ClassSkin("MyPanel")}, {Sub("p", "MyPanel")});
    // Takes away the folder the constructor made, so both headers depend on the save making it.
    fs::remove_all(root / "GeneratedCode");
    EXPECT_EQ(Generate().code, 0);
    EXPECT_TRUE(fs::exists(root / "AppSkins/SkeletonSources/MyPanel.h"));
    EXPECT_NE(Read(root / "GeneratedCode/AppControls_pch.h").find("#include \"MyPanel.h\""), std::string::npos);
    EXPECT_NE(Read(root / "GeneratedCode/ControlClassRegistrations.h").find("LControl::Create<LMyPanel>"),
              std::string::npos);
}

// Each file of a run made to fail in turn, on a root holding an older run's files: the run fails
// naming that file below the root and why, and leaves every file as it was, no temporary one left.
TEST_F(SkeletonSourcesTest, AnyFileOfARunFailingToBeWrittenLeavesEveryFileAsItWas)
{
    // "MyButton" has a skin but no control uses it yet, so the first run leaves MyPanel's files
    // and none for MyButton.
    Load({ClassSkin("MyPanel"), ClassSkin("MyButton")}, {Sub("p", "MyPanel")});
    ASSERT_EQ(Generate().code, 0);
    Load({ClassSkin("MyPanel"), ClassSkin("MyButton")}, {Sub("p", "MyPanel"), Sub("b", "MyButton")});
    // Taken after the second Load, which has rewritten the description; an earlier snapshot would
    // differ from the folder even if the run changed nothing.
    const std::map<std::string, std::string> before = TestSupport::FolderContents(root);
    // The description of "MyPanel" is the same in both runs, yet a refusal of its skeletons must
    // fail the run as well. MyButton's two files are new, so for them the folder must end up
    // without the file.
    for (const char* file : {"AppSkins/Application.classes", "GeneratedCode/ControlClassRegistrations.h",
                             "GeneratedCode/AppControls_pch.h", "AppSkins/SkeletonSources/MyPanel.cpp",
                             "AppSkins/SkeletonSources/MyPanel.h", "AppSkins/SkeletonSources/MyButton.cpp",
                             "AppSkins/SkeletonSources/MyButton.h"})
    {
        SCOPED_TRACE(file);
        const std::string failing = (root / file).string();
        // Returning false makes the write of that one path fail. The comparison is of the full
        // path as text.
        JsonSkinWriter::SetWriteHook([&](const std::string& path) { return path != failing; });
        const GeneratorResult result = Generate();
        EXPECT_EQ(result.code, E_FAIL);
        // The message has the path below the root with forward slashes, not the full path the hook
        // received.
        EXPECT_EQ(result.message, std::string(file) + ": failed to write file");
        EXPECT_TRUE(TestSupport::FolderContents(root) == before) << "a file changed, or a temporary one stayed";
    }
    JsonSkinWriter::SetWriteHook(nullptr);
    // The same run goes through once the hook is gone, so the failures came from the hook and left
    // nothing that hinders a later run.
    EXPECT_EQ(Generate().code, 0);
    EXPECT_TRUE(fs::exists(root / "AppSkins/SkeletonSources/MyButton.h"));
}

TEST_F(SkeletonSourcesTest, AMalformedClassListChangesNoFile)
{
    Load({ClassSkin("MyPanel")}, {Sub("p", "MyPanel")});
    // "Name" is a number where text is needed, so the list parses as JSON but can't be read as
    // records.
    Write(root / "AppSkins/Application.classes", "{\"classes\": [{\"Name\": 1}]}");
    const auto before = fs::last_write_time(root / "AppSkins/Application.classes");
    const GeneratorResult result = Generate();
    EXPECT_EQ(result.code, E_FAIL);
    EXPECT_NE(result.message.find("AppSkins/Application.classes: "), std::string::npos) << result.message;
    EXPECT_NE(result.message.find("type must be string, but is number"), std::string::npos) << result.message;
    EXPECT_EQ(Read(root / "AppSkins/Application.classes"), "{\"classes\": [{\"Name\": 1}]}");
    // The time is compared besides the text, since rewriting the file with the same text would go
    // unnoticed otherwise.
    EXPECT_EQ(before, fs::last_write_time(root / "AppSkins/Application.classes"));
    EXPECT_FALSE(fs::exists(root / "AppSkins/SkeletonSources"));
    EXPECT_TRUE(fs::is_empty(root / "GeneratedCode"));
}
TEST_F(SkeletonSourcesTest, TheClassListKeepsUsedRecordsWithTheirEditsAndAppendsNewOnesSorted)
{
    // No file: one record for the one class of the application's own.
    Load({ClassSkin("MyPanel", {Sub("b", "Framework.Button")}), ClassSkin("Framework.Button")}, {Sub("p", "MyPanel")});
    ASSERT_EQ(Generate().code, 0);
    // "Framework.Button" is used as a child but is registered by the framework, so it gets no
    // record.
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
    ASSERT_EQ(Generate().code, 0);
    ControlClassList list;
    ASSERT_EQ(ReadControlClassList(list).code, 0);
    // "Gone" is dropped because no control uses it. "Zed" and "MyPanel" keep the file's order and
    // their edited classes, though "Zed" by itself would give LZed and LControl. "Alpha" and "Beta
    // View" follow in name order, not in the order they were loaded; "View" gives the latter its
    // LScrollView base.
    EXPECT_EQ(list, (ControlClassList{{"Zed", "LHandZed", "LDialog"},
                                      {"MyPanel", "LEdited", "LPanel"},
                                      {"Alpha", "LAlpha", "LControl"},
                                      {"Beta View", "LBeta_View", "LScrollView"}}));
}

// Without a class list the run makes one, and the registrations from it.
TEST_F(SkeletonSourcesTest, WithoutAClassListTheRegistrationsComeFromTheOneTheRunWrites)
{
    Load({ClassSkin("MyPanel")}, {Sub("p", "MyPanel")});
    EXPECT_EQ(Generate().code, 0);
    ControlClassList list;
    ASSERT_EQ(ReadControlClassList(list).code, 0);
    EXPECT_EQ(list, (ControlClassList{{"MyPanel", "LMyPanel", "LPanel"}}));
    // Nothing of a run is on disk until the commit, so the registrations have to be made from the
    // list in memory.
    EXPECT_NE(Read(root / "GeneratedCode/ControlClassRegistrations.h")
                  .find("RegisterControlClass(_T(\"MyPanel\"), LControl::Create<LMyPanel>);"),
              std::string::npos);
}

TEST_F(SkeletonSourcesTest, AChildIsFetchedAndHandledAsTheFragmentsSay)
{
    // "MyButton" is an application class, so the member and the cast use LMyButton. The stem
    // "OkButton" is shared by the member mOkButtonRCPtr and the handler OnOkButtonNotification.
    Load({ClassSkin("MyPanel", {Sub("okButton", "MyButton")}), ClassSkin("MyButton")}, {Sub("p", "MyPanel")});
    ASSERT_EQ(Generate().code, 0);
    EXPECT_NE(Skeleton("MyPanel.h").find("\tRCPtr<class LMyButton>\t\t\t\tmOkButtonRCPtr;\n"), std::string::npos);
    EXPECT_NE(Skeleton("MyPanel.h")
                  .find("\tNHRESULT OnOkButtonNotification(const NotificationDistributorRCPtr & "
                        "distributorRCPtr, const ConstNotificationRCPtr & notificationRCPtr);\n"),
              std::string::npos);
    const std::string source = Skeleton("MyPanel.cpp");
    // The three fragments belong together: the child is fetched, a handler is registered on it,
    // and that handler is defined. If the names differed between them, the skeleton wouldn't
    // compile.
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
    // The one record is left out for its qualified class name and not as a framework class, since
    // the list of framework names passed is empty.
    EXPECT_EQ(MakeAppControlsHeader({{"A", "VX::LButton", "LControl"}}, StringArrayT()),
              rule +
                  "// $HeadURL:  $\n// \n// Last Check-in: $LastChangedDate:  $  $LastChangedBy:  $  $Change:  $\n"
                  "//\n// DESCRIPTION:\n// \n// ---\n// See source control log for revision comments.\n// \n" +
                  rule +
                  "\n#if _MSC_VER\n#pragma once\n#endif\n\n#ifndef __APPCONTROLS_H__\n#define __APPCONTROLS_H__\n\n"
                  "\n#endif // __APPCONTROLS_H__\n");
}
}
