// The skin editor end to end, as a skin author meets it: the program TolvarX started on a copy
// of the panel's skin source tree with "-EDIT_SKIN", as its own process under the test's Xvfb,
// beside the pedal and the server of the panel's end-to-end tests. Input arrives through XTest
// at the places the editor's skin gives its parts (there is no window manager: a window is raised
// where a click on it would raise it); what the export wrote is read back from the copy, dumped
// with tolvar-skin and compiled with the project's compiler.
#include "tests/Panel/Panel/PanelOnStack.h"
#include "tests/Panel/Panel/PanelProgram.h"
#include "tests/Programs/SkinTool/CompileGenerated.h"

#include "Platform/Gui/Activation.h"
#include "Platform/Gui/GuiTestHooks.h"
#include "Platform/Gui/SyntheticInput.h"
#include "Platform/Gui/VirtualKeys.h"
#include "Platform/Gui/WindowCreation.h"
#include "tests/support/Eventually.h"
#include "tests/support/Gui/ForeignClipboard.h"
#include "tests/support/Gui/TypedKeys.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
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
// The boxes of a closing refused while edits are not exported, and of an editor command's error.
const char kUnexportedTitle[] = "Edits Not Exported";
const char kRuntimeErrorTitle[] = "Runtime Error";

// Places in the editor's 860 × 486 window ("dialogAppSkinEditor" of the editor's skin): the File
// menu's title, its first item (Export) in the menu that opens below it, the font panel's size
// override of the selected skin, and the children panel's first row ("mainControl").
// The panel is waited for to show a window, write its files or end in its own frames
// (kPanelWait, PanelWait.h): an AddressSanitizer panel on a machine busy with other tests takes
// many seconds for an export, and minutes for its start under a heavy load.
constexpr POINT kFileMenu{30, 10};
constexpr POINT kExportItem{60, 30};
constexpr RECT kFileMenuList{0, 20, 160, 40};
constexpr POINT kSkinFontSizeOverride{488, 139};
constexpr POINT kFirstChildRow{100, 285};
// Places in the control edit dialog's 920 × 740 window ("dialogControlEditor"): the class page's
// child list's first row; the tabs of the layout and looks pages; on the looks page the tab of
// the look's overrides, its text override and the text colour's hexadecimal digits, and the rows
// the text section shows once it has expanded; on the layout page the font size's text.
constexpr POINT kClassPageFirstChild{100, 142};
constexpr POINT kLayoutTab{158, 60};
constexpr POINT kLooksTab{262, 60};
constexpr RECT kPages{0, 80, 900, 700};
constexpr POINT kOverridesTab{162, 180};
constexpr POINT kTextOverride{860, 203};
constexpr POINT kTextColourDigits{540, 258};
constexpr RECT kTextSectionEnd{460, 570, 900, 620};
constexpr POINT kFontSize{160, 462};
// The class page's Add button of its child list.
constexpr POINT kAddChild{391, 125};
// The child control dialog ("dialogAddEditChildControl", titled "Add Child Control"): its class
// and name boxes and its OK button.
const char kAddChildTitle[] = "Add Child Control";
constexpr POINT kChildClass{200, 22};
constexpr POINT kChildName{200, 53};
constexpr POINT kChildOk{238, 280};
// A context menu opens at the pointer: its first item.
constexpr POINT kFirstMenuItem{40, 10};
// The control edit dialogs' titles: their identity (the owner's skin, or ROOT, the class, the name).
const char kMainControlDialog[] = "ROOT : ControlPanel.MainControl : mainControl";
const char kDeviceViewDialog[] = "ControlPanel.MainControl:Main : ControlPanel.View.Device : viewDevice";
const char kProductNameDialog[] = "ControlPanel.View.Device:Main : Framework.Label : labelProductName";
// The product's name ("Tolvar X") in the panel's Standard window, and the colour chosen for it.
constexpr RECT kProductName{12, 0, 172, 48};
constexpr uint32_t kRed = 0xFFFF0000;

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

// The box around the red pixels of the product's name; none without.
std::optional<RECT> RedName(const Image& look)
{
    std::optional<RECT> box;
    for (int y = kProductName.top; y < kProductName.bottom && y < look.Height; ++y)
        for (int x = kProductName.left; x < kProductName.right && x < look.Width; ++x)
            if (Near(look.At(x, y), kRed))
                box = box ? RECT{std::min<LONG>(box->left, x), std::min<LONG>(box->top, y),
                                 std::max<LONG>(box->right, x + 1), std::max<LONG>(box->bottom, y + 1)}
                          : RECT{x, y, x + 1, y + 1};
    return box;
}

// The title of the topmost shown window whose title holds `name`, with or without a change mark;
// empty when none is shown.
std::string ShownAs(const std::string& name)
{
    std::vector<std::string> shown = Platform::ListScreenWindows();
    auto at = std::find_if(shown.rbegin(), shown.rend(),
                           [&](const std::string& title) { return title.find(name) != std::string::npos; });
    return at == shown.rend() ? std::string() : *at;
}

// Whether a window title carries a change mark: the application editor's "(*)" after the name, a
// control edit dialog's "(*<count>) " before its identity.
bool Marked(const std::string& title)
{
    return title.rfind("(*", 0) == 0 || (title.size() >= 3 && title.compare(title.size() - 3, 3, "(*)") == 0);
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

    // The unchanged editor's window shown, then the panel brought to the front and showing the
    // pedal.
    testing::AssertionResult AwaitPanelAndEditor()
    {
        testing::AssertionResult editor = Eventually([] { return Shown(kEditorTitle); }, kPanelWait);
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
    // A click at the point of the window of that title (with or without a mark), brought to the
    // front first.
    static bool ClickIn(const std::string& name, POINT at)
    {
        const std::string title = ShownAs(name);
        RECT window;
        if (!Platform::RaiseScreenWindow(title) || !Platform::FindScreenWindow(title, window))
            return false;
        return Platform::MovePointer(window.left + at.x, window.top + at.y) && Platform::ClickButton(1);
    }
    // The topmost window is titled `title`, while the panel runs.
    static testing::AssertionResult AwaitOnTop(const std::string& title)
    {
        return Eventually(
            [&] {
                std::vector<std::string> shown = Platform::ListScreenWindows();
                return !shown.empty() && shown.back() == title;
            },
            kPanelWait);
    }
    // A click at the point of the window of that title, then its region drawn anew (while the
    // panel runs). The editor's panels expand by animation steps; without input the main window's
    // wake timer gives one every 33 ms, and two looks may fall between two of them. A small move
    // of the pointer before each look is an idle pass of its own, so every look is a step further
    // on and two equal looks mean the animation has ended.
    static testing::AssertionResult ClickAndAwaitRedraw(const std::string& name, POINT at, const RECT& region)
    {
        // The click may mark the window's title as changed: its place is taken before.
        const std::string title = ShownAs(name);
        RECT window;
        if (!Platform::RaiseScreenWindow(title) || !Platform::FindScreenWindow(title, window))
            return testing::AssertionFailure() << "no window " << title;
        const Image before = ScreenWindowLook(title);
        if (!Platform::MovePointer(window.left + at.x, window.top + at.y) || !Platform::ClickButton(1))
            return testing::AssertionFailure() << "no click in " << title;
        // Changed there, and then the same after one more step of input: drawn to its end.
        int step = 0;
        Image last;
        return Eventually(
            [&] {
                Platform::MovePointer(window.left + at.x + (++step % 2), window.top + at.y);
                Image now = ScreenWindowLook(ShownAs(name));
                bool settled =
                    RegionDiffers(before, now, region) && RegionsMatch(now, last, {0, 0, now.Width, now.Height});
                last = now;
                return settled;
            },
            kPanelWait);
    }
    // The context menu of the place in the window of that title, and its first item chosen.
    static bool ChooseFirstContextItem(const std::string& name, POINT at)
    {
        const std::string title = ShownAs(name);
        RECT window;
        if (!Platform::RaiseScreenWindow(title) || !Platform::FindScreenWindow(title, window) ||
            !Platform::MovePointer(window.left + at.x, window.top + at.y) || !Platform::ClickButton(3))
            return false;
        return Platform::MovePointer(window.left + at.x + kFirstMenuItem.x, window.top + at.y + kFirstMenuItem.y) &&
               Platform::ClickButton(1);
    }
    // Typed as the keyboard gives it.
    static void Type(const std::string& text) { EXPECT_TRUE(TypeKeys(text)) << text; }
    // The message box of that title on top (while the panel runs), its text copied with Ctrl+C as a user
    // copies it and read as another program reads the clipboard, then answered with Enter: the
    // box as copied (caption, text and buttons), empty when none came.
    static std::string AnswerBox(const std::string& title)
    {
        if (!AwaitOnTop(title))
            return {};
        Platform::PressKey(VK_CONTROL, true);
        Platform::TypeKey('C');
        Platform::PressKey(VK_CONTROL, false);
        ForeignClipboard clipboard;
        std::string copied;
        Eventually([&] { return clipboard.Read("UTF8_STRING", copied) && copied.find(title) != std::string::npos; },
                   kPanelWait);
        Platform::TypeKey(VK_RETURN);
        EXPECT_TRUE(Eventually([&] { return !Shown(title); }, kPanelWait)) << title << " answered";
        return copied;
    }
    // The text of the text box that has the focus replaced by `text` and confirmed.
    static void ReplaceText(const std::string& text)
    {
        Platform::PressKey(VK_CONTROL, true);
        Platform::TypeKey('A');
        Platform::PressKey(VK_CONTROL, false);
        Type(text);
        Platform::TypeKey(VK_RETURN);
    }
    // The panel in front, as the screen shows it once the product's name is drawn as `shown`
    // says (while the panel runs).
    // The panel's look once it is on top, drawn after the raise, and shows what is awaited: a
    // look taken before the panel has drawn where another window covered it is not its own.
    static Image PanelOnceItsName(const std::function<bool(const Image&)>& shown)
    {
        Image look;
        Eventually(
            [&] {
                if (!Settled(kPanelTitle))
                    return false;
                const std::vector<std::string> stack = Platform::ListScreenWindows();
                return !stack.empty() && stack.back() == kPanelTitle && shown(look = Look());
            },
            kPanelWait);
        return look;
    }

    // File > Export in the editor.
    static void Export()
    {
        const std::string title = EditorTitle();
        ASSERT_FALSE(title.empty());
        ASSERT_TRUE(ClickAndAwaitRedraw(title, kFileMenu, kFileMenuList)) << "the File menu opened";
        ASSERT_TRUE(ClickIn(title, kExportItem));
    }
    // Once the window of that title has drawn its client area anew after a cover: it has then
    // handled the input sent to it before.
    static bool Settled(const std::string& title)
    {
        RECT window;
        return Platform::RaiseScreenWindow(title) && Platform::FindScreenWindow(title, window) &&
               CoverAndUncover(window, 0xFFFF00FF);
    }
    // The panel's look once it has the focus, as a panel started anew has it.
    static Image FocusedPanelLook()
    {
        SetForegroundWindow(FindWindowW(kWindowClass, nullptr));
        EXPECT_TRUE(Settled(kPanelTitle));
        return Look();
    }
    // Alt+F4 on the panel's main window.
    static void PressAltF4OnThePanel() { PressAltF4(FindWindowW(kWindowClass, nullptr)); }

    // The panel and the changed editor stay after Alt+F4 on the panel and a close request to the
    // editor's window; each refusal says that the edits must be exported first.
    void ExpectClosingRefused()
    {
        const auto saysWhy = [](const std::string& box) {
            return box.find("Export them first (File > Export)") != std::string::npos;
        };
        PressAltF4OnThePanel();
        std::string box = AnswerBox(kUnexportedTitle);
        EXPECT_TRUE(saysWhy(box)) << "Alt+F4 on the panel: " << box;
        EXPECT_TRUE(Settled(kPanelTitle));
        RECT editor;
        ASSERT_TRUE(Platform::RaiseScreenWindow(kChangedEditorTitle));
        ASSERT_TRUE(Platform::FindScreenWindow(kChangedEditorTitle, editor));
        EXPECT_TRUE(SendCloseRequestAt({editor.left + 400, editor.top + 240}));
        box = AnswerBox(kUnexportedTitle);
        EXPECT_TRUE(saysWhy(box)) << "the editor's close box: " << box;
        EXPECT_TRUE(Settled(kChangedEditorTitle)) << "the changed editor stays";
        EXPECT_FALSE(panel->WaitForExit(0).has_value()) << "the panel stays";
    }

    // The font size of the selected (the current) skin set: the editor shows "(*)".
    void ChangeTheSkinsFont()
    {
        ASSERT_TRUE(ClickIn(kEditorTitle, kSkinFontSizeOverride));
        ASSERT_TRUE(Eventually([] { return Shown(kChangedEditorTitle); }, kPanelWait)) << EditorTitle();
    }

    // What the export generated ("StringTables.h", the registrations, the precompiled header and
    // the skeletons of the panel's own classes) compiles as one unit.
    void ExpectGeneratedCodeCompiles()
    {
        const fs::path folder = skin;
        ASSERT_TRUE(fs::is_directory(folder / kSkeletons));
        std::string unit = "#include \"ZIZizuzorir/Controls/GeneratedCodeSupport.h\"\n#include \"StringTables.h\"\n"
                           "#include \"AppControls_pch.h\"\n#include \"ControlClassRegistrations.h\"\n";
        for (const auto& [file, bytes] : Files(folder / kSkeletons))
            if (fs::path(file).extension() == ".cpp")
                unit += "#include \"" + file + "\"\n";
        EXPECT_NE(unit.find("MainControl.cpp"), std::string::npos) << "the panel's own classes:\n" << unit;
        std::ofstream(folder / "everything.cpp") << unit;
        ProgramResult compiled = SkinToolTest::CompileGenerated(folder, folder / "everything.cpp");
        EXPECT_EQ(compiled.ExitCode, 0) << compiled.Errors;
        fs::remove(folder / "everything.cpp");
    }

    // What the export wrote reads back: the dump of the copy differs from the shipped skin's as
    // the fixture file says, and the editor's own skin file is the shipped one.
    void ExpectExportedAs(const char* expectedDifference)
    {
        EXPECT_EQ(DumpDifference(skin),
                  ReadText(SourcePath(std::string("tests/Panel/Panel/Fixture/SkinEditor/") + expectedDifference)));
        const std::string editorSkin = "SharedComponents/Skins/Framework.Skinning.appskin";
        EXPECT_EQ(ReadText(skin + "/" + editorSkin), ReadText(SourcePath("Panel/Panel/Skin/" + editorSkin)));
    }

    // The panel closed, then started again on the copy without the editor: it looks as `edited`.
    void ExpectRestartedAs(const Image& edited)
    {
        PressAltF4OnThePanel();
        ASSERT_EQ(AwaitPanelExit(*panel), 0) << ReadText(log);
        Start({"-SKIN_SOURCE=" + skin});
        AwaitAttachedLight(kLightOn);
        Image again;
        EXPECT_TRUE(Eventually(
            [&] {
                return RegionsMatch(again = Look(), edited, {0, 0, edited.Width, edited.Height});
            },
            kPanelWait))
            << "the panel as exported";
        PressAltF4OnThePanel();
        EXPECT_EQ(AwaitPanelExit(*panel), 0);
    }

    std::string skin;
    const std::string log = root.Path() + "/panel.log";
};

// The editor comes up in a window of its own over the running panel, unchanged. A second start
// with the same options hands over to the running panel, which comes to the front and opens
// nothing; the panel closes with its unchanged editor.
TEST_F(SkinEditorEndToEnd, OpensAtStartUpInAWindowOfItsOwnAndASecondStartOnlyBringsThePanelForward)
{
    StartEditor();
    ASSERT_TRUE(Eventually([] { return Shown(kEditorTitle); }, kPanelWait)) << ReadText(log);
    const std::vector<std::string> shown = Platform::ListScreenWindows();
    EXPECT_EQ(Count(shown, kPanelTitle), 1);
    EXPECT_EQ(Count(shown, kEditorTitle), 1);
    EXPECT_EQ(Count(shown, kChangedEditorTitle), 0);
    EXPECT_GT(StackPlace(shown, kEditorTitle), StackPlace(shown, kPanelTitle)) << "opened over the panel";

    ProgramResult second = RunProgram(BuiltFile("TolvarX"), {"-SKIN_SOURCE=" + skin, "-EDIT_SKIN"});
    EXPECT_EQ(second.ExitCode, 0) << second.Errors;
    std::vector<std::string> after;
    EXPECT_TRUE(Eventually(
        [&] {
            after = Platform::ListScreenWindows();
            return StackPlace(after, kPanelTitle) > StackPlace(after, kEditorTitle);
        },
        kPanelWait))
        << "the panel in front";
    std::vector<std::string> sortedBefore = shown, sortedAfter = after;
    std::sort(sortedBefore.begin(), sortedBefore.end());
    std::sort(sortedAfter.begin(), sortedAfter.end());
    EXPECT_EQ(sortedAfter, sortedBefore) << "no window opened or closed";

    PressAltF4OnThePanel();
    EXPECT_EQ(AwaitPanelExit(*panel), 0) << ReadText(log);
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
    EXPECT_EQ(AwaitPanelExit(*panel), 0);
}

// Through the children panel's context menu the control edit dialog of "mainControl" opens; Go
// To Child (the class page's child list) reaches "viewDevice", then "labelProductName". On its
// looks page the text override and the colour red turn the running panel's "Tolvar X" red, and
// on its layout page a larger font size enlarges it, the rest of the panel as it was. File >
// Export removes every mark and writes into the copy: its dump differs from the shipped skin's
// by the label's look slot (a look of its own, with the red part it uses) and its font alone,
// and the editor's skin file stays the shipped one. The panel then closes with its unchanged
// dialogs, and started again on the folder looks as before the export.
TEST_F(SkinEditorEndToEnd, ALabelEditedThroughTheDialogsShowsLiveAndExportRemovesEveryMark)
{
    StartEditor();
    ASSERT_TRUE(AwaitPanelAndEditor()) << ReadText(log);
    const Image original = PanelOnceItsName([](const Image& look) { return !RedName(look); });

    ASSERT_TRUE(ChooseFirstContextItem(kEditorTitle, kFirstChildRow));
    ASSERT_TRUE(AwaitOnTop(kMainControlDialog));
    ASSERT_TRUE(ChooseFirstContextItem(kMainControlDialog, kClassPageFirstChild));
    ASSERT_TRUE(AwaitOnTop(kDeviceViewDialog));
    ASSERT_TRUE(ChooseFirstContextItem(kDeviceViewDialog, kClassPageFirstChild));
    ASSERT_TRUE(AwaitOnTop(kProductNameDialog));

    ASSERT_TRUE(ClickAndAwaitRedraw(kProductNameDialog, kLooksTab, kPages));
    ASSERT_TRUE(ClickAndAwaitRedraw(kProductNameDialog, kOverridesTab, kPages));
    ASSERT_TRUE(ClickAndAwaitRedraw(kProductNameDialog, kTextOverride, kTextSectionEnd)) << "the text section";
    ASSERT_TRUE(ClickIn(kProductNameDialog, kTextColourDigits));
    ReplaceText("FFFF0000");
    const Image red = PanelOnceItsName([](const Image& look) { return RedName(look).has_value(); });
    const std::optional<RECT> redName = RedName(red);
    ASSERT_TRUE(redName) << "the name drawn red";

    ASSERT_TRUE(ClickAndAwaitRedraw(kProductNameDialog, kLayoutTab, kPages));
    ASSERT_TRUE(ClickIn(kProductNameDialog, kFontSize));
    ReplaceText("2");
    const Image edited = PanelOnceItsName([&](const Image& look) {
        std::optional<RECT> name = RedName(look);
        return name && name->bottom - name->top > redName->bottom - redName->top;
    });
    const std::optional<RECT> largerName = RedName(edited);
    ASSERT_TRUE(largerName);
    EXPECT_GT(largerName->bottom - largerName->top, redName->bottom - redName->top) << "the larger font";
    EXPECT_GT(largerName->right - largerName->left, redName->right - redName->left);
    EXPECT_TRUE(RegionsEqual(edited, original, {0, 48, 360, 280})) << "the rest of the panel as it was";
    EXPECT_TRUE(Marked(ShownAs(kProductNameDialog))) << ShownAs(kProductNameDialog);
    const Image beforeExport = FocusedPanelLook();

    Export();
    EXPECT_TRUE(Eventually(
        [] {
            std::vector<std::string> shown = Platform::ListScreenWindows();
            return Count(shown, kEditorTitle) == 1 && Count(shown, kProductNameDialog) == 1 &&
                   std::none_of(shown.begin(), shown.end(), Marked);
        },
        kPanelWait))
        << "no mark left";
    ExpectExportedAs("label-edit-export.diff");
    ExpectRestartedAs(beforeExport);
}

// A change of only the current skin's font counts: "(*)", and neither the editor nor the panel
// closes until it is exported. The export writes into the copy: its dump differs from the
// shipped skin's by that font alone, the editor's skin file stays the shipped one, and the
// generated code compiles. A second export without a change rewrites neither the registrations
// nor the precompiled header. The panel then closes, and started again on the folder looks as
// before the export.
TEST_F(SkinEditorEndToEnd, AChangeOfOnlyASkinsFontHoldsThePanelUntilExportedAndTheExportReadsBack)
{
    StartEditor();
    ASSERT_TRUE(AwaitPanelAndEditor()) << ReadText(log);
    ChangeTheSkinsFont();
    ExpectClosingRefused();
    const Image edited = PanelOnceItsName([](const Image& look) { return LightLit(look, kAttachedLight, kLightOn); });

    Export();
    ASSERT_TRUE(Eventually([] { return Shown(kEditorTitle); }, kPanelWait)) << EditorTitle();
    ExpectExportedAs("skin-font-export.diff");
    ExpectGeneratedCodeCompiles();

    // Again without a change: the class list is written anew, the two headers are left alone.
    const fs::path folder = skin;
    const ino_t classList = Inode(folder / kClassList), registrations = Inode(folder / kRegistrations),
                precompiled = Inode(folder / kPrecompiledHeader);
    ASSERT_NE(classList, 0u);
    Export();
    EXPECT_TRUE(Eventually([&] { return Inode(folder / kClassList) != classList; }, kPanelWait)) << "the second export";
    EXPECT_EQ(Inode(folder / kRegistrations), registrations);
    EXPECT_EQ(Inode(folder / kPrecompiledHeader), precompiled);
    ExpectRestartedAs(edited);
}

// A folder where "StringTables.h" must go, then one where the registrations must go: each export
// stops with the error box, which names the file below the skin folder and why, and leaves every
// file as it was, the skin files and the generated code alike; the editor keeps "(*)" and neither
// it nor the panel closes. With the obstacles gone the export goes through and the panel closes.
TEST_F(SkinEditorEndToEnd, AFailedExportSaysSoKeepsTheMarkAndHoldsThePanelUntilAnExportSucceeds)
{
    StartEditor();
    ASSERT_TRUE(AwaitPanelAndEditor()) << ReadText(log);
    ChangeTheSkinsFont();
    const fs::path folder = skin;
    const std::map<std::string, std::string> before = Files(folder);
    fs::create_directories(folder / kStringTables);

    Export();
    ASSERT_TRUE(Eventually([] { return Shown(kExportFailedTitle); }, kPanelWait)) << "the error box";
    // It names the step and what failed there.
    const std::string name = SourcePath("tests/Panel/Panel/Fixture/SkinEditor/export-failed-box.png");
    Image box;
    const Image reference = LoadPng(name);
    EXPECT_TRUE(Eventually(
        [&] {
            return RegionsMatch(box = ScreenWindowLook(kExportFailedTitle), reference,
                                {0, 0, reference.Width, reference.Height});
        },
        kPanelWait))
        << "the box as " << name;
    GoldenImage(name, box); // with TOLVAR_UPDATE_GOLDEN=1, the box as the screen shows it is written
    Platform::TypeKey(VK_RETURN);
    EXPECT_TRUE(Eventually([] { return !Shown(kExportFailedTitle); }, kPanelWait));
    EXPECT_EQ(EditorTitle(), kChangedEditorTitle);
    EXPECT_TRUE(Files(folder) == before) << "the failed export changed a file";
    EXPECT_FALSE(fs::exists(folder / kSkeletons));
    ExpectClosingRefused();

    // The registrations' place taken, after the skin files and the string-id header would be
    // written: the skin files keep their bytes too.
    fs::remove(folder / kStringTables);
    fs::create_directories(folder / kRegistrations);
    Export();
    const std::string failed = AnswerBox(kExportFailedTitle);
    EXPECT_NE(failed.find("The export stopped while writing the files:"), std::string::npos) << failed;
    EXPECT_NE(failed.find(std::string(kRegistrations) + ": a folder is in the file's place"), std::string::npos)
        << failed;
    EXPECT_EQ(failed.find(skin + "/"), std::string::npos) << "a path in full: " << failed;
    EXPECT_EQ(EditorTitle(), kChangedEditorTitle);
    EXPECT_TRUE(Files(folder) == before) << "the failed export changed a file";

    fs::remove(folder / kRegistrations);
    Export();
    ASSERT_TRUE(Eventually([] { return Shown(kEditorTitle); }, kPanelWait)) << EditorTitle();
    EXPECT_TRUE(Files(folder) != before) << "the export wrote";
    PressAltF4OnThePanel();
    EXPECT_EQ(AwaitPanelExit(*panel), 0) << ReadText(log);
}

// Under a file-size limit of the user's below the sizes of the description (200 KB) and the
// editor's skin file (560 KB), an export fails naming the file below the skin folder and why, and
// leaves the folder as it was; the panel goes on, where the limit's signal ended it in the middle
// of the export, its temporary files left in the folder.
TEST_F(SkinEditorEndToEnd, AnExportPastTheFileSizeLimitFailsNamingTheFileAndThePanelGoesOn)
{
    // The shell hands its process over to prlimit, and prlimit to the panel.
    panel = std::make_unique<ChildProcess>(
        "/bin/sh", std::vector<std::string>{"-c", "log=$1; shift; exec prlimit --fsize=100000 \"$0\" \"$@\" 2>\"$log\"",
                                            BuiltFile("TolvarX"), log, "-SKIN_SOURCE=" + skin, "-EDIT_SKIN"});
    ASSERT_TRUE(AwaitPanelAndEditor()) << ReadText(log);
    ChangeTheSkinsFont();
    const fs::path folder = skin;
    const std::map<std::string, std::string> before = Files(folder);

    Export();
    const std::string failed = AnswerBox(kExportFailedTitle);
    EXPECT_NE(failed.find("The export stopped while writing the files:"), std::string::npos) << failed;
    EXPECT_NE(failed.find(": failed to write file: File too large"), std::string::npos) << failed;
    EXPECT_EQ(failed.find(skin + "/"), std::string::npos) << "a path in full: " << failed;
    EXPECT_FALSE(panel->WaitForExit(0).has_value()) << "the panel ended: " << ReadText(log);
    EXPECT_EQ(EditorTitle(), kChangedEditorTitle);
    EXPECT_TRUE(Files(folder) == before) << "the failed export changed the folder";
}

// Places in the editor's window: the skins panel's first row and its Add button; in the add/edit
// skin dialog ("dialogAddEditSkin", 372 x 168, titled "Add Skin" when adding): the name and
// suffix boxes, OK and Cancel, and the lines above the buttons where a refusal says why.
constexpr POINT kFirstSkinRow{90, 110};
constexpr POINT kAddSkinButton{362, 92};
const char kAddSkinTitle[] = "Add Skin";
constexpr POINT kSkinNameBox{238, 23};
constexpr POINT kSkinSuffixesBox{238, 53};
constexpr POINT kSkinDialogOk{238, 148};
constexpr POINT kSkinDialogCancel{322, 148};
constexpr RECT kSkinDialogReason{12, 68, 360, 132};

// A skin added as "Framework.Skinning" with a suffix would be exported as the editor's own skin,
// which the folder would then lack. The add/edit skin dialog refuses it: OK leaves it open and
// says why on its line above the buttons; Cancel then leaves the description as it was, so the
// editor shows no change and the panel closes.
TEST_F(SkinEditorEndToEnd, AddingAVariantOfTheEditorsOwnSkinIsRefusedAndTheDialogSaysWhy)
{
    StartEditor();
    ASSERT_TRUE(AwaitPanelAndEditor()) << ReadText(log);
    ASSERT_TRUE(ClickIn(kEditorTitle, kFirstSkinRow));
    ASSERT_TRUE(ClickIn(kEditorTitle, kAddSkinButton));
    ASSERT_TRUE(AwaitOnTop(kAddSkinTitle)) << "the add/edit skin dialog";
    ASSERT_TRUE(ClickIn(kAddSkinTitle, kSkinNameBox));
    Type("Framework.Skinning");
    ASSERT_TRUE(ClickIn(kAddSkinTitle, kSkinSuffixesBox));
    Type("Large");
    ASSERT_TRUE(Settled(kAddSkinTitle));
    const Image typed = ScreenWindowLook(kAddSkinTitle);
    EXPECT_FALSE(InkBox(typed, kSkinDialogReason, typed.At(kSkinDialogReason.left, kSkinDialogReason.top)));
    ASSERT_TRUE(ClickIn(kAddSkinTitle, kSkinDialogOk));
    Image refused;
    EXPECT_TRUE(Eventually(
        [&] {
            refused = ScreenWindowLook(kAddSkinTitle);
            return !refused.Pixels.empty() &&
                   InkBox(refused, kSkinDialogReason, typed.At(kSkinDialogReason.left, kSkinDialogReason.top));
        },
        kPanelWait))
        << "the dialog stays and says why";

    ASSERT_TRUE(ClickIn(kAddSkinTitle, kSkinDialogCancel));
    ASSERT_TRUE(Eventually([] { return !Shown(kAddSkinTitle); }, kPanelWait));
    EXPECT_EQ(EditorTitle(), kEditorTitle) << "no skin added";
    PressAltF4OnThePanel();
    EXPECT_EQ(AwaitPanelExit(*panel), 0) << ReadText(log);
}

// A child of a class the program cannot create ("ControlPanel.Gauge", one of the application's
// own that no build has yet), typed into the child control dialog of the main control's edit
// dialog: an error box names the class and the skeleton it needs, and the program goes on, the
// dialog unchanged. The edit made before (the skin's font) is still exported, and nothing of the
// refused child: the dump differs from the shipped skin's by the font alone. The panel then
// closes.
TEST_F(SkinEditorEndToEnd, AChildOfANewClassAddedThroughTheDialogsIsRefusedWithAnErrorBoxAndTheEditsStayExportable)
{
    StartEditor();
    ASSERT_TRUE(AwaitPanelAndEditor()) << ReadText(log);
    ChangeTheSkinsFont();
    ASSERT_TRUE(ChooseFirstContextItem(kChangedEditorTitle, kFirstChildRow));
    ASSERT_TRUE(AwaitOnTop(kMainControlDialog));

    ASSERT_TRUE(ClickIn(kMainControlDialog, kAddChild));
    ASSERT_TRUE(AwaitOnTop(kAddChildTitle));
    ASSERT_TRUE(ClickIn(kAddChildTitle, kChildClass));
    ReplaceText("ControlPanel.Gauge");
    ASSERT_TRUE(ClickIn(kAddChildTitle, kChildName));
    Type("gauge");
    ASSERT_TRUE(ClickIn(kAddChildTitle, kChildOk));
    const std::string error = AnswerBox(kRuntimeErrorTitle);
    EXPECT_NE(error.find("\"ControlPanel.Gauge\""), std::string::npos) << error << ReadText(log);
    EXPECT_NE(error.find("skeleton"), std::string::npos) << error;

    EXPECT_TRUE(Settled(kMainControlDialog)) << "the program goes on";
    EXPECT_EQ(ShownAs(kMainControlDialog), kMainControlDialog) << "the dialog unchanged";
    EXPECT_FALSE(panel->WaitForExit(0).has_value()) << ReadText(log);
    Export();
    ASSERT_TRUE(Eventually([] { return Shown(kEditorTitle); }, kPanelWait)) << EditorTitle();
    ExpectExportedAs("skin-font-export.diff");
    PressAltF4OnThePanel();
    EXPECT_EQ(AwaitPanelExit(*panel), 0) << ReadText(log);
}

// The class page's Edit button of its child list, below Add; the child control dialog titled for
// an edit.
constexpr POINT kEditChild{391, 153};
const char kEditChildTitle[] = "Edit Child Control";

// The main control's live child "viewDevice" given a class the program cannot create under its own
// name, through the Edit button of the main control's edit dialog: the re-skin would keep the
// child and make no control, so nothing else would stop it. The error box names the class, the
// dialog stays unchanged, and the export without any other edit writes the description as
// shipped. The panel then closes.
TEST_F(SkinEditorEndToEnd, ALiveChildGivenAClassTheProgramCannotCreateUnderItsOwnNameIsRefused)
{
    StartEditor();
    ASSERT_TRUE(AwaitPanelAndEditor()) << ReadText(log);
    ASSERT_TRUE(ChooseFirstContextItem(kEditorTitle, kFirstChildRow));
    ASSERT_TRUE(AwaitOnTop(kMainControlDialog));
    ASSERT_TRUE(ClickIn(kMainControlDialog, kClassPageFirstChild)) << "the row of viewDevice";
    ASSERT_TRUE(ClickIn(kMainControlDialog, kEditChild));
    ASSERT_TRUE(AwaitOnTop(kEditChildTitle));
    ASSERT_TRUE(ClickIn(kEditChildTitle, kChildClass));
    ReplaceText("ControlPanel.NewView");
    ASSERT_TRUE(ClickIn(kEditChildTitle, kChildOk));
    const std::string error = AnswerBox(kRuntimeErrorTitle);
    EXPECT_NE(error.find("\"ControlPanel.NewView\""), std::string::npos) << error << ReadText(log);

    EXPECT_TRUE(Settled(kMainControlDialog)) << "the program goes on";
    EXPECT_EQ(ShownAs(kMainControlDialog), kMainControlDialog) << "the dialog unchanged";
    EXPECT_FALSE(panel->WaitForExit(0).has_value()) << ReadText(log);
    Export();
    ASSERT_TRUE(Eventually([] { return Shown(kEditorTitle); }, kPanelWait)) << EditorTitle();
    const std::string description = "AppSkins/Application.dsc";
    EXPECT_TRUE(ReadText(skin + "/" + description) == ReadText(SourcePath("Panel/Panel/Skin/" + description)))
        << "the description as shipped";
    PressAltF4OnThePanel();
    EXPECT_EQ(AwaitPanelExit(*panel), 0) << ReadText(log);
}

// A folder whose description names a class the program cannot create, as the export after a
// Rename Class of the panel's labels writes it before the class's generated skeleton is built in:
// the panel does not start, its start-up box names the class and says that its skeleton must be
// built into the program, and it ends with 1.
TEST_F(SkinEditorEndToEnd, APanelOnAFolderNamingAClassItCannotCreateSaysWhichAndThatItsSkeletonMustBeBuiltIn)
{
    const std::string description = skin + "/AppSkins/Application.dsc";
    std::string text = ReadText(description);
    const std::string from = "\"class\": \"Framework.Label\"", to = "\"class\": \"ControlPanel.Caption\"";
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    std::ofstream(description, std::ios::binary) << text;

    Start({"-SKIN_SOURCE=" + skin});
    const std::string box = AnswerBox("Error");
    EXPECT_NE(box.find("The application encountered problems during startup and will now close."), std::string::npos)
        << box;
    EXPECT_NE(box.find("\"ControlPanel.Caption\""), std::string::npos) << box;
    EXPECT_NE(box.find("skeleton"), std::string::npos) << box;
    EXPECT_EQ(AwaitPanelExit(*panel), 1) << ReadText(log);
}
}
