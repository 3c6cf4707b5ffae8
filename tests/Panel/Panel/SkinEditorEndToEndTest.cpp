// The skin editor end to end, as a skin author meets it: the program TolvarX started on a copy
// of the panel's skin source tree with "-EDIT_SKIN", as its own process under the test's Xvfb,
// beside the pedal and the server of the panel's end-to-end tests. Input arrives through XTest;
// what the editor wrote is read back from the copy.
#include "tests/Panel/Panel/PanelOnStack.h"
#include "tests/Panel/Panel/PanelProgram.h"

#include "Platform/Gui/GuiTestHooks.h"
#include "Platform/Gui/WindowCreation.h"
#include "tests/support/Eventually.h"

#include <algorithm>

namespace
{
using namespace PanelTest;
using namespace TestSupport;
using namespace TestSupport::Gui;

const char kEditorTitle[] = "Edit Application: Tolvar X Control Panel";
const char kChangedEditorTitle[] = "Edit Application: Tolvar X Control Panel(*)";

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

class SkinEditorEndToEnd : public PanelOnStack
{
protected:
    void SetUp() override
    {
        PanelOnStack::SetUp();
        skin = CopyOfTheSkin("skin");
    }

    // TolvarX with the options, its debug output in `log`.
    void Start(const std::vector<std::string>& options) { panel = StartLoggedPanel(options, log); }
    void StartEditor() { Start({"-SKIN_SOURCE=" + skin, "-EDIT_SKIN"}); }

    // The panel showing the pedal and the editor's window shown (within 60 s).
    bool AwaitPanelAndEditor(const char* title = kEditorTitle)
    {
        AwaitAttachedLight(kLightOn);
        return Eventually([&] { return Count(Platform::ListScreenWindows(), title) == 1; }, 60000);
    }

    // Alt+F4 on the panel's main window.
    static void PressAltF4OnThePanel() { PressAltF4(FindWindowW(kWindowClass, nullptr)); }

    std::string skin;
    const std::string log = MachineRoot() + "/panel.log";
};

// The editor comes up beside the running panel, unchanged. A second start with the same options
// hands over to the running panel, which comes to the front and opens nothing; the panel closes
// with its unchanged editor.
TEST_F(SkinEditorEndToEnd, OpensAtStartUpBesideThePanelAndASecondStartOnlyBringsThePanelForward)
{
    StartEditor();
    ASSERT_TRUE(AwaitPanelAndEditor()) << ReadText(log);
    const std::vector<std::string> shown = Platform::ListScreenWindows();
    EXPECT_EQ(Count(shown, kPanelTitle), 1);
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
    const std::vector<std::string> shown = Platform::ListScreenWindows();
    EXPECT_EQ(shown, std::vector<std::string>{kPanelTitle});
    EXPECT_NE(ReadText(log).find("-EDIT_SKIN: no skin editor without a skin source folder (-SKIN_SOURCE=<folder>)"),
              std::string::npos)
        << ReadText(log);
    PressAltF4OnThePanel();
    EXPECT_EQ(panel->WaitForExit(20000), 0);
}
}
