// Windows reached from another process of the user: a second start finds the window by its
// class, brings it back and hands it a text; other roots and other users reach nothing.
#include "Platform/Core/MachineRoot.h"
#include "Platform/Gui/Activation.h"
#include "Platform/Gui/GuiTestHooks.h"
#include "Platform/Gui/WindowState.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Gui/GuiTest.h"
#include "tests/support/Gui/RecordingWindow.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestRoot.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace TestSupport::Gui;

namespace
{
constexpr uid_t kNobody = 65534;

struct HandedOver
{
    ULONG_PTR Code;
    std::string Bytes;
};

class RemoteWindowTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        recorder.Handler = [this](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
            if (message != WM_COPYDATA)
                return std::nullopt;
            auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            handed.push_back({copy->dwData, std::string(static_cast<const char*>(copy->lpData), copy->cbData)});
            return 7;
        };
        window = recorder.Create({100, 100, 400, 300});
        ASSERT_TRUE(window);
        PumpMessages();
    }

    // Runs the second start to its end, handling this thread's messages meanwhile: its exit code.
    int SecondStart(const std::vector<std::string>& arguments, int asUser = -1)
    {
        std::string className(recorder.ClassName().begin(), recorder.ClassName().end());
        std::vector<std::string> all{className};
        all.insert(all.end(), arguments.begin(), arguments.end());
        TestSupport::ChildProcess child(TestSupport::BuiltFile("second-start"), all, asUser);
        return PumpUntilExit(child);
    }

    MessageRecorder recorder;
    HWND window = nullptr;
    std::vector<HandedOver> handed;
};

TEST_F(RemoteWindowTest, ASecondStartRestoresTheWindowAndHandsItsText)
{
    ShowWindow(window, SW_MINIMIZE);
    PumpMessages();
    ASSERT_TRUE(IsIconic(window));

    struct Case
    {
        std::vector<std::string> arguments;
        std::string bytes;
    };
    for (const Case& c :
         {Case{{"start -x \xC3\xA4"}, std::string("start -x \xC3\xA4", 12)}, Case{{"no zero", "--no-zero"}, "no zero"}})
    {
        handed.clear();
        EXPECT_EQ(SecondStart(c.arguments), 0) << c.bytes;
        ASSERT_EQ(handed.size(), 1u) << c.bytes;
        EXPECT_EQ(handed[0].Code, 1125u);
        EXPECT_EQ(handed[0].Bytes, c.bytes);
    }
    EXPECT_FALSE(IsIconic(window));
    EXPECT_EQ(GetForegroundWindow(), window);
}

TEST_F(RemoteWindowTest, ASecondStartReachesTheWindowsLastActivePopup)
{
    HWND dialog = recorder.Create({150, 150, 300, 250}, WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, window);
    ASSERT_TRUE(dialog);
    SetActiveWindow(dialog);
    SetActiveWindow(window);
    PumpMessages();
    EXPECT_EQ(SecondStart({"text"}), 0);
    EXPECT_EQ(GetForegroundWindow(), dialog) << "the pop-up is brought to the front and activated";
    ASSERT_EQ(handed.size(), 1u) << "the text is handed over";
    DestroyWindow(dialog);
}

TEST_F(RemoteWindowTest, AProcessOfAnotherRootFindsNoWindow)
{
    std::string other = TestSupport::MachineRoot() + "/other-root";
    std::filesystem::create_directories(other);
    std::string own = TestSupport::MachineRoot();
    setenv("TOLVAR_ROOT", other.c_str(), 1);
    int code = SecondStart({"text"});
    setenv("TOLVAR_ROOT", own.c_str(), 1);
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(handed.empty());
}

TEST_F(RemoteWindowTest, AWindowWithNoneLeftIsFoundNoMore)
{
    DestroyWindow(window);
    PumpMessages();
    EXPECT_EQ(SecondStart({"text"}), 2);
    EXPECT_TRUE(std::filesystem::is_empty(Platform::UserRunFolder())) << "the class's socket is withdrawn";
}

TEST_F(RemoteWindowTest, APeerOfAnotherUserIsRefused)
{
    // The check sees another user where the hook presents one.
    Platform::PresentPeerUidForTests(geteuid() + 1);
    EXPECT_EQ(SecondStart({"text"}), 2) << "the refused peer gets no answer, so finds no window";
    Platform::PresentPeerUidForTests(-1);
    if (geteuid() == 0)
    {
        // A real outsider: the run folder is the user's own; the test opens it, and the socket,
        // to the outsider.
        std::string folder = Platform::UserRunFolder();
        for (std::filesystem::path path = folder; path.string().size() > 1; path = path.parent_path())
        {
            chmod(path.c_str(), 0755);
            if (path == TestSupport::MachineRoot())
                break;
        }
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            chmod(entry.path().c_str(), 0666);
        int code = SecondStart({"text", "--folder", folder}, kNobody);
        if (code != 127) // 127: the build folder is out of nobody's reach, so it could not start
        {
            EXPECT_EQ(code, 2);
        }
    }
    EXPECT_TRUE(handed.empty());
    // The owner's own second start is served again.
    EXPECT_EQ(SecondStart({"text"}), 0);
    EXPECT_EQ(handed.size(), 1u);
}
}
