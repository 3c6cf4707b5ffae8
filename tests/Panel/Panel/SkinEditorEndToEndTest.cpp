// The skin editor end to end, as a skin author meets it: the program TolvarX started on a copy
// of the panel's skin source tree with "-EDIT_SKIN", as its own process under the test's Xvfb,
// beside the pedal and the server of the panel's end-to-end tests. Input arrives through XTest
// at the places the editor's skin gives its parts (there is no window manager: a window is raised
// where a click on it would raise it); what the export wrote is read back from the copy, dumped
// with tolvar-skin and compiled with the project's compiler.
#include "tests/Panel/Panel/PanelOnStack.h"
#include "tests/Panel/Panel/PanelProgram.h"
#include "tests/Programs/SkinTool/CompileGenerated.h"

#include "Platform/Gui/GuiTestHooks.h"
#include "Platform/Gui/SyntheticInput.h"
#include "Platform/Gui/VirtualKeys.h"
#include "Platform/Gui/WindowCreation.h"
#include "tests/support/Eventually.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>

namespace
{
namespace fs = std::filesystem;
using namespace PanelTest;
using namespace TestSupport;
using namespace TestSupport::Gui;

const char kEditorTitle[] = "Edit Application: Tolvar X Control Panel";
const char kChangedEditorTitle[] = "Edit Application: Tolvar X Control Panel(*)";
const char kExportFailedTitle[] = "Export Failed";

// Places in the editor's 860 × 486 window ("dialogAppSkinEditor" of the editor's skin): the File
// menu's title, its first item (Export) in the menu that opens below it, and the font panel's
// size override of the selected skin.
constexpr POINT kFileMenu{30, 10};
constexpr POINT kExportItem{60, 30};
constexpr RECT kFileMenuList{0, 20, 160, 40};
constexpr POINT kSkinFontSizeOverride{488, 139};

// What an export writes besides the skin files.
const char kStringTables[] = "GeneratedCode/StringTables.h";
const char kClassList[] = "AppSkins/Application.classes";
const char kRegistrations[] = "GeneratedCode/ControlClassRegistrations.h";
const char kPrecompiledHeader[] = "GeneratedCode/AppControls_pch.h";
const char kSkeletons[] = "AppSkins/SkeletonSources";

int Count(const std::vector<std::string>& titles, const std::string& title)
{
    return static_cast<int>(std::count(titles.begin(), titles.end(), title));
}

// The place of the title among the shown windows, bottom first; -1 when none is shown.
int StackPlace(const std::vector<std::string>& titles, const std::string& title)
{
    auto at = std::find(titles.rbegin(), titles.rend(), title);
    return at == titles.rend() ? -1 : static_cast<int>(titles.rend() - at) - 1;
}

bool Shown(const std::string& title)
{
    return Count(Platform::ListScreenWindows(), title) > 0;
}

// Every file below the folder by its path from there, with its bytes.
std::map<std::string, std::string> Files(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = ReadText(entry.path().string());
    return files;
}

ino_t Inode(const fs::path& file)
{
    struct stat status
    {};
    return stat(file.c_str(), &status) == 0 ? status.st_ino : 0;
}

// `tolvar-skin dump` of the skin folder.
std::string Dump(const std::string& folder)
{
    ProgramResult dump = RunProgram(BuiltFile("tolvar-skin"), {"dump", folder});
    EXPECT_EQ(dump.ExitCode, 0) << dump.Errors;
    return dump.Output;
}

// The lines that differ between the dumps of the shipped skin and of the folder, as diff prints
// them.
std::string DumpDifference(const std::string& folder)
{
    const std::string shipped = MachineRoot() + "/shipped.dump", exported = MachineRoot() + "/exported.dump";
    std::ofstream(shipped, std::ios::binary) << Dump(SourcePath("Panel/Panel/Skin"));
    std::ofstream(exported, std::ios::binary) << Dump(folder);
    return RunProgram("/usr/bin/diff", {shipped, exported}).Output;
}

class SkinEditorEndToEnd : public PanelOnStack
{
protected:
    void SetUp() override
    {
        PanelOnStack::SetUp();
        skin = CopyOfTheSkin("skin", root.Path());
    }

    // TolvarX with the options, its debug output in `log`.
    void Start(const std::vector<std::string>& options) { panel = StartLoggedPanel(options, log); }
    void StartEditor() { Start({"-SKIN_SOURCE=" + skin, "-EDIT_SKIN"}); }

    // The editor's window shown as `title` (within 60 s), then the panel brought to the front
    // and showing the pedal.
    bool AwaitPanelAndEditor(const char* title = kEditorTitle)
    {
        bool editor = Eventually([&] { return Shown(title); }, 60000);
        Platform::RaiseScreenWindow(kPanelTitle);
        AwaitAttachedLight(kLightOn);
        return editor;
    }

    // The editor's title now; empty while none is shown.
    static std::string EditorTitle()
    {
        for (const char* title : {kEditorTitle, kChangedEditorTitle})
            if (Shown(title))
                return title;
        return {};
    }
    // A click at the point of the window of that title, brought to the front first.
    static bool ClickIn(const std::string& title, POINT at)
    {
        RECT window;
        if (!Platform::RaiseScreenWindow(title) || !Platform::FindScreenWindow(title, window))
            return false;
        return Platform::MovePointer(window.left + at.x, window.top + at.y) && Platform::ClickButton(1);
    }
    // File > Export in the editor.
    static void Export()
    {
        const std::string title = EditorTitle();
        ASSERT_FALSE(title.empty());
        ASSERT_TRUE(Platform::RaiseScreenWindow(title));
        const Image before = ScreenWindowLook(title);
        ASSERT_TRUE(ClickIn(title, kFileMenu));
        EXPECT_TRUE(Eventually([&] { return RegionChanged(before, ScreenWindowLook(title), kFileMenuList); }))
            << "the File menu opened";
        RECT window;
        ASSERT_TRUE(Platform::FindScreenWindow(title, window));
        ASSERT_TRUE(Platform::MovePointer(window.left + kExportItem.x, window.top + kExportItem.y));
        ASSERT_TRUE(Platform::ClickButton(1));
    }
    // Once the window of that title has drawn its client area anew after a cover: it has then
    // handled the input sent to it before.
    static bool Settled(const std::string& title)
    {
        RECT window;
        return Platform::RaiseScreenWindow(title) && Platform::FindScreenWindow(title, window) &&
               CoverAndUncover(window, 0xFFFF00FF);
    }
    // Alt+F4 on the panel's main window.
    static void PressAltF4OnThePanel() { PressAltF4(FindWindowW(kWindowClass, nullptr)); }

    // The panel and the changed editor stay after Alt+F4 on the panel and a close request to the
    // editor's window.
    void ExpectClosingRefused()
    {
        PressAltF4OnThePanel();
        EXPECT_TRUE(Settled(kPanelTitle));
        RECT editor;
        ASSERT_TRUE(Platform::RaiseScreenWindow(kChangedEditorTitle));
        ASSERT_TRUE(Platform::FindScreenWindow(kChangedEditorTitle, editor));
        EXPECT_TRUE(SendCloseRequestAt({editor.left + 400, editor.top + 240}));
        EXPECT_TRUE(Settled(kChangedEditorTitle)) << "the changed editor stays";
        EXPECT_FALSE(panel->WaitForExit(0).has_value()) << "the panel stays";
    }

    // The font size of the selected (the current) skin set: the editor shows "(*)".
    void ChangeTheSkinsFont()
    {
        ASSERT_TRUE(ClickIn(kEditorTitle, kSkinFontSizeOverride));
        ASSERT_TRUE(Eventually([] { return Shown(kChangedEditorTitle); }, 20000)) << EditorTitle();
    }

    std::string skin;
    const std::string log = root.Path() + "/panel.log";
};

// The editor comes up beside the running panel, unchanged. A second start with the same options
// hands over to the running panel, which comes to the front and opens nothing; the panel closes
// with its unchanged editor.
TEST_F(SkinEditorEndToEnd, OpensAtStartUpBesideThePanelAndASecondStartOnlyBringsThePanelForward)
{
    StartEditor();
    ASSERT_TRUE(Eventually([] { return Shown(kEditorTitle); }, 60000)) << ReadText(log);
    const std::vector<std::string> shown = Platform::ListScreenWindows();
    EXPECT_EQ(Count(shown, kPanelTitle), 1);
    EXPECT_EQ(Count(shown, kEditorTitle), 1);
    EXPECT_EQ(Count(shown, kChangedEditorTitle), 0);
    EXPECT_GT(StackPlace(shown, kEditorTitle), StackPlace(shown, kPanelTitle)) << "opened over the panel";

    ProgramResult second = RunProgram(BuiltFile("TolvarX"), {"-SKIN_SOURCE=" + skin, "-EDIT_SKIN"});
    EXPECT_EQ(second.ExitCode, 0) << second.Errors;
    std::vector<std::string> after;
    EXPECT_TRUE(Eventually([&] {
        after = Platform::ListScreenWindows();
        return StackPlace(after, kPanelTitle) > StackPlace(after, kEditorTitle);
    })) << "the panel in front";
    std::vector<std::string> sortedBefore = shown, sortedAfter = after;
    std::sort(sortedBefore.begin(), sortedBefore.end());
    std::sort(sortedAfter.begin(), sortedAfter.end());
    EXPECT_EQ(sortedAfter, sortedBefore) << "no window opened or closed";

    PressAltF4OnThePanel();
    EXPECT_EQ(panel->WaitForExit(20000), 0) << ReadText(log);
}

// Without a skin source folder the editor has nothing to edit and save: the panel runs without
// it, and its debug output says why.
TEST_F(SkinEditorEndToEnd, WithoutASkinSourceFolderNothingOpens)
{
    Start({"-EDIT_SKIN"});
    AwaitAttachedLight(kLightOn);
    EXPECT_EQ(Platform::ListScreenWindows(), std::vector<std::string>{kPanelTitle});
    EXPECT_NE(ReadText(log).find("-EDIT_SKIN: no skin editor without a skin source folder (-SKIN_SOURCE=<folder>)"),
              std::string::npos)
        << ReadText(log);
    PressAltF4OnThePanel();
    EXPECT_EQ(panel->WaitForExit(20000), 0);
}

// A change of the current skin's font alone counts: "(*)", and neither the editor nor the panel
// closes. The export writes it into the copy (its dump differs from the shipped skin's by that
// font alone, the editor's skin file stays the shipped one) with generated code that compiles;
// a second export without a change rewrites neither the registrations nor the precompiled
// header. The panel then closes, and started again on the folder looks as before the export.
TEST_F(SkinEditorEndToEnd, AChangedSkinFontHoldsThePanelUntilExportedAndTheExportWritesIntoTheCopy)
{
    StartEditor();
    ASSERT_TRUE(AwaitPanelAndEditor()) << ReadText(log);
    ChangeTheSkinsFont();
    ExpectClosingRefused();
    ASSERT_TRUE(Platform::RaiseScreenWindow(kPanelTitle));
    const Image edited = AwaitAttachedLight(kLightOn);

    Export();
    ASSERT_TRUE(Eventually([] { return Shown(kEditorTitle); }, 20000)) << EditorTitle();
    EXPECT_EQ(DumpDifference(skin), ReadText(SourcePath("tests/Panel/Panel/Fixture/SkinEditor/skin-font-export.diff")));
    const char editorSkin[] = "SharedComponents/Skins/Framework.Skinning.appskin";
    EXPECT_EQ(ReadText(skin + "/" + editorSkin), ReadText(SourcePath(std::string("Panel/Panel/Skin/") + editorSkin)));

    // The generated output compiles as one unit.
    const fs::path folder = skin;
    std::string unit = "#include \"ZIZizuzorir/Controls/GeneratedCodeSupport.h\"\n#include \"StringTables.h\"\n"
                       "#include \"AppControls_pch.h\"\n#include \"ControlClassRegistrations.h\"\n";
    for (const auto& [file, bytes] : Files(folder / kSkeletons))
        if (fs::path(file).extension() == ".cpp")
            unit += "#include \"" + file + "\"\n";
    EXPECT_NE(unit.find("MainControl.cpp"), std::string::npos) << "the panel's own classes:\n" << unit;
    std::ofstream(folder / "everything.cpp") << unit;
    ProgramResult compiled = SkinToolTest::CompileGenerated(
        {folder / kSkeletons, folder / "GeneratedCode", SourcePath("ZIZizuzorir/ControlBase")},
        folder / "everything.cpp");
    EXPECT_EQ(compiled.ExitCode, 0) << compiled.Errors;
    fs::remove(folder / "everything.cpp");

    // Again without a change: the class list is written anew, the two headers are left alone.
    const ino_t classList = Inode(folder / kClassList), registrations = Inode(folder / kRegistrations),
                precompiled = Inode(folder / kPrecompiledHeader);
    ASSERT_NE(classList, 0u);
    Export();
    EXPECT_TRUE(Eventually([&] { return Inode(folder / kClassList) != classList; }, 20000)) << "the second export";
    EXPECT_EQ(Inode(folder / kRegistrations), registrations);
    EXPECT_EQ(Inode(folder / kPrecompiledHeader), precompiled);

    PressAltF4OnThePanel();
    ASSERT_EQ(panel->WaitForExit(20000), 0) << ReadText(log);
    Start({"-SKIN_SOURCE=" + skin});
    AwaitAttachedLight(kLightOn);
    Image again;
    EXPECT_TRUE(Eventually([&] { return ImagesEqual(again = Look(), edited); })) << "the panel as edited";
    PressAltF4OnThePanel();
    EXPECT_EQ(panel->WaitForExit(20000), 0);
}

// A folder where "StringTables.h" must go: the export stops there with the error box, runs no
// generator step and leaves every file as it was or as the export writes it; the editor keeps
// "(*)" and neither it nor the panel closes. With the obstacle gone the export goes through and
// the panel closes.
TEST_F(SkinEditorEndToEnd, AFailedExportSaysSoKeepsTheMarkAndHoldsThePanelUntilAnExportSucceeds)
{
    StartEditor();
    ASSERT_TRUE(AwaitPanelAndEditor()) << ReadText(log);
    ChangeTheSkinsFont();
    const fs::path folder = skin;
    const std::map<std::string, std::string> before = Files(folder);
    fs::create_directories(folder / kStringTables);

    Export();
    ASSERT_TRUE(Eventually([] { return Shown(kExportFailedTitle); }, 20000)) << "the error box";
    // It names the step and what failed there.
    const std::string name = SourcePath("tests/Panel/Panel/Fixture/SkinEditor/export-failed-box.png");
    Image box;
    Eventually([&] { return ImagesEqual(box = ScreenWindowLook(kExportFailedTitle), LoadPng(name)); });
    EXPECT_TRUE(ImagesEqual(box, GoldenImage(name, box)));
    Platform::TypeKey(VK_RETURN);
    EXPECT_TRUE(Eventually([] { return !Shown(kExportFailedTitle); }, 20000));
    EXPECT_EQ(EditorTitle(), kChangedEditorTitle);
    const std::map<std::string, std::string> failed = Files(folder);
    for (const char* generated : {kClassList, kRegistrations, kPrecompiledHeader})
        EXPECT_EQ(failed.count(generated), 0u) << generated << ": no generator step";
    EXPECT_FALSE(fs::exists(folder / kSkeletons));
    ExpectClosingRefused();

    fs::remove(folder / kStringTables);
    Export();
    ASSERT_TRUE(Eventually([] { return Shown(kEditorTitle); }, 20000)) << EditorTitle();
    const std::map<std::string, std::string> exported = Files(folder);
    for (const auto& [file, bytes] : failed)
    {
        auto old = before.find(file);
        auto now = exported.find(file);
        EXPECT_TRUE((old != before.end() && old->second == bytes) || (now != exported.end() && now->second == bytes))
            << file << " is neither old nor new";
    }
    PressAltF4OnThePanel();
    EXPECT_EQ(panel->WaitForExit(20000), 0) << ReadText(log);
}
}
