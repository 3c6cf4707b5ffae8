// The waiting support of the panel's end-to-end tests on a panel that shows a box and waits for
// the user (TolvarX where nothing is installed): a wait for what never comes ends at its bound,
// counted in the panel's frames while its GUI thread turns and in real time once it no longer
// does, and leaves one picture; a wait for what comes leaves none.
#include "Platform/Gui/GuiTestHooks.h"
#include "Platform/Gui/SyntheticInput.h"
#include "Platform/Gui/VirtualKeys.h"
#include "tests/Panel/Panel/PanelOnStack.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/GuiTest.h"
#include "tests/support/TestRoot.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>

namespace
{
using namespace TestSupport;
using namespace PanelTest;
using namespace std::chrono_literals;

class PanelWaitSupport : public Gui::GuiTest
{
protected:
    // The pictures of this case's waits in the test's working folder.
    static std::set<std::string> Pictures()
    {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::current_path()))
            if (entry.path().filename().string().rfind("PanelWaitSupport.", 0) == 0 &&
                entry.path().extension() == ".png")
                found.insert(entry.path().string());
        return found;
    }

    // Those of an earlier run, which this one's would write over, gone.
    void SetUp() override
    {
        GuiTest::SetUp();
        for (const std::string& picture : Pictures())
            std::filesystem::remove(picture);
    }

    // Nothing installed: the panel shows its error box and waits for it to be closed.
    CaseMachineRoot root;
};

TEST_F(PanelWaitSupport, AWaitForWhatNeverComesEndsAtItsBoundWithOnePicture)
{
    Platform::MovePointer(0, 0);
    ChildProcess panel(BuiltFile("TolvarX"), {});
    RECT box{};
    ASSERT_TRUE(AwaitPanel(panel, "the error box", [&] {
        return Platform::FindScreenWindow(kPanelTitle, box) && box.right - box.left != 360;
    }));
    const struct
    {
        const char* Case;
        PanelBound Bound;
        bool Stopped; // the panel's threads stopped: it no longer turns
        const char* Says;
    } cases[] = {
        {"the panel's frames", {60, std::nullopt}, false, "turned"},
        {"real time, the panel stopped", {kPanelTurns, 2000ms}, true, "the wait's limit of 2000 ms"},
    };
    for (const auto& wait : cases)
    {
        SCOPED_TRACE(wait.Case);
        if (wait.Stopped)
            kill(panel.Pid(), SIGSTOP);
        const std::set<std::string> before = Pictures();
        const auto started = std::chrono::steady_clock::now();
        const testing::AssertionResult waited = AwaitPanel(
            panel, "what never comes", [] { return false; }, wait.Bound);
        const auto took = std::chrono::steady_clock::now() - started;
        if (wait.Stopped)
            kill(panel.Pid(), SIGCONT);
        const std::string message = waited.message();
        EXPECT_FALSE(waited);
        EXPECT_NE(message.find(wait.Says), std::string::npos) << message;
        EXPECT_LT(took, 60s) << message;
        std::set<std::string> after = Pictures();
        for (const std::string& picture : before)
            after.erase(picture);
        ASSERT_EQ(after.size(), 1u) << "one picture: " << message;
        EXPECT_NE(message.find(*after.begin()), std::string::npos) << "named: " << message;
    }
    const std::set<std::string> before = Pictures();
    EXPECT_TRUE(AwaitPanel(panel, "the error box", [&] { return Platform::FindScreenWindow(kPanelTitle, box); }));
    EXPECT_EQ(Pictures(), before) << "no picture of a wait that came to its end";
    EXPECT_LE(CaseTimeLeft(), kCaseLimit) << "every wait ends within the case's own limit";
    Platform::TypeKey(VK_RETURN);
    EXPECT_EQ(AwaitPanelExit(panel), 0);
    const testing::AssertionResult afterTheEnd = AwaitPanel(panel, "what never comes", [] { return false; });
    EXPECT_NE(std::string(afterTheEnd.message()).find("the panel ended first"), std::string::npos)
        << afterTheEnd.message();
}
}
