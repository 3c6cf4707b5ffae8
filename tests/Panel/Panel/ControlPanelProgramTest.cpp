// The control panel started as the program it is, with the fixture description, under the
// test's Xvfb: its window on the screen, Alt+F4 and the close box, the files it keeps, its
// placement at the next start, the options, the skin by resolution and a failed start.
#include "tests/Panel/Panel/PanelProgram.h"
#include "tests/support/Gui/GuiTest.h"

#include "Platform/Core/MachineRoot.h"
#include "Platform/Gui/SyntheticInput.h"
#include "Platform/Gui/VirtualKeys.h"
#include "Platform/Gui/WindowGeometry.h"
#include "Platform/Gui/WindowState.h"
#include "tests/support/BuildPaths.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
using namespace PanelTest;
using TestSupport::ChildProcess;

// Where the fixture places the main window, in its two skins.
constexpr RECT kStandardWindow{120, 90, 444, 290};
constexpr RECT kLargeWindow{120, 90, 768, 490};

// A listener for what a program started with the option it gives ("-DEBUG_CONSOLE:port" and
// `hostSuffix`) sends of its debug output, bound to `address`.
class DebugListener
{
public:
    explicit DebugListener(in_addr_t address, const char* hostSuffix = "")
    {
        mSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        EXPECT_GE(mSocket, 0);
        sockaddr_in bound{};
        bound.sin_family = AF_INET;
        bound.sin_addr.s_addr = address;
        EXPECT_EQ(bind(mSocket, reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0);
        socklen_t length = sizeof bound;
        EXPECT_EQ(getsockname(mSocket, reinterpret_cast<sockaddr*>(&bound), &length), 0);
        mOption = "-DEBUG_CONSOLE:" + std::to_string(ntohs(bound.sin_port)) + hostSuffix;
    }
    ~DebugListener() { close(mSocket); }
    DebugListener(const DebugListener&) = delete;
    DebugListener& operator=(const DebugListener&) = delete;

    const std::string& Option() const { return mOption; }
    // What has arrived so far.
    std::string Received()
    {
        char datagram[65536];
        ssize_t size;
        while ((size = recv(mSocket, datagram, sizeof datagram, MSG_DONTWAIT)) > 0)
            mReceived.append(datagram, static_cast<size_t>(size));
        return mReceived;
    }

private:
    int mSocket = -1;
    std::string mOption;
    std::string mReceived;
};

class PanelProgram : public TestSupport::Gui::GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // The program writes nothing into the home folder: one of the test's own, to look into.
        home = Platform::MachineRoot() + "/home";
        std::filesystem::create_directories(home);
        setenv("HOME", home.c_str(), 1);
    }

    // The window's rectangle shows the colour, and the pixels right of and below it do not: the
    // window has exactly that size.
    static void ExpectWindowShown(const RECT& window, uint32_t colour)
    {
        EXPECT_TRUE(WaitForColour(window, colour)) << "the root panel's colour over the window";
        EXPECT_FALSE(ShowsColour({window.right, window.top, window.right + 1, window.bottom}, colour));
        EXPECT_FALSE(ShowsColour({window.left, window.bottom, window.right, window.bottom + 1}, colour));
    }

    // Answers the start-up error box with Enter until the program ends: its exit code.
    static std::optional<int> AnswerErrorBoxUntilExit(ChildProcess& program)
    {
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            if (std::optional<int> code = program.WaitForExit(200))
                return code;
            Platform::TypeKey(VK_RETURN);
        }
        return std::nullopt;
    }

    std::string home;
};

TEST_F(PanelProgram, ShowsItsFixedSizeWindowAltF4EndsItAndItsFilesLieInTheMachineRoot)
{
    {
        ChildProcess program(TestSupport::BuiltFile("tolvar-panel-fixture"), {"/RENDERER_GDI"});
        HWND window = WaitForMainWindow(program);
        ASSERT_TRUE(window) << "a window of the class "
                            << "{ba5441a1-713d-47bd-9ac1-0dcec9af1000}_ControlPanel";
        ExpectWindowShown(kStandardWindow, kStandardBlue);
        PressAltF4(window);
        EXPECT_EQ(program.WaitForExit(20000), 0);
    }
    std::vector<BYTE> placement = SavedPlacement();
    ASSERT_EQ(placement.size(), sizeof(WINDOWPLACEMENT));
    WINDOWPLACEMENT saved;
    std::memcpy(&saved, placement.data(), sizeof saved);
    EXPECT_EQ(saved.rcNormalPosition.right - saved.rcNormalPosition.left, 324);
    EXPECT_EQ(ReadSetting(AppSettingsPath(), u"RendererType", -1), 1) << "stored by the option";
    EXPECT_EQ(ReadSetting(UserSettingsPath(), u"CurrentSkinIndex", -1), 0);
    EXPECT_TRUE(std::filesystem::exists(UserFolder() + "/registry.db")) << "the profile is the test user's";
    EXPECT_TRUE(std::filesystem::is_empty(home));
}

TEST_F(PanelProgram, TheWindowManagersCloseBoxEndsItAsAltF4Does)
{
    {
        ChildProcess program(TestSupport::BuiltFile("tolvar-panel-fixture"), {});
        ASSERT_TRUE(WaitForMainWindow(program));
        ExpectWindowShown(kStandardWindow, kStandardBlue);
        ASSERT_TRUE(SendCloseRequestAt({kStandardWindow.left + 10, kStandardWindow.top + 10}));
        EXPECT_EQ(program.WaitForExit(20000), 0);
    }
    EXPECT_EQ(SavedPlacement().size(), sizeof(WINDOWPLACEMENT)) << "written as the window closed";
}

TEST_F(PanelProgram, AStoredRendererTypeItCannotDrawWithFallsBackToGdiPlus)
{
    WriteSetting(AppSettingsPath(), u"RendererType", 7);
    ChildProcess program(TestSupport::BuiltFile("tolvar-panel-fixture"), {});
    HWND window = WaitForMainWindow(program);
    ASSERT_TRUE(window);
    ExpectWindowShown(kStandardWindow, kStandardBlue);
    PressAltF4(window);
    EXPECT_EQ(program.WaitForExit(20000), 0);
    EXPECT_EQ(ReadSetting(AppSettingsPath(), u"RendererType", -1), 7) << "the user's setting is left as it is";
}

TEST_F(PanelProgram, OpenGLOnADisplayWithoutItFallsBackToGdiPlusAndSaysSo)
{
    // The test's Xvfb has no GLX.
    WriteSetting(AppSettingsPath(), u"RendererType", 0);
    DebugListener listener(htonl(INADDR_ANY));
    ChildProcess program(TestSupport::BuiltFile("tolvar-panel-fixture"), {listener.Option()});
    HWND window = WaitForMainWindow(program);
    ASSERT_TRUE(window) << "started all the same: " << listener.Received();
    ExpectWindowShown(kStandardWindow, kStandardBlue);
    PressAltF4(window);
    EXPECT_EQ(program.WaitForExit(20000), 0);
    std::string received = listener.Received();
    EXPECT_NE(received.find("OpenGL is not available on this display: the panel draws with GDI+"), std::string::npos)
        << received;
    EXPECT_EQ(ReadSetting(AppSettingsPath(), u"RendererType", -1), 0) << "the user's setting is left as it is";
}

TEST_F(PanelProgram, AStartWithAnotherMachineRootIsAFirstInstanceOfItsOwn)
{
    ChildProcess first(TestSupport::BuiltFile("tolvar-panel-fixture"), {});
    ASSERT_TRUE(WaitForMainWindow(first));
    std::string otherRoot = Platform::MachineRoot() + "/other";
    std::filesystem::create_directories(otherRoot);
    std::string ownRoot = Platform::MachineRoot();
    setenv("TOLVAR_ROOT", otherRoot.c_str(), 1);
    ChildProcess other(TestSupport::BuiltFile("tolvar-panel-fixture"), {});
    setenv("TOLVAR_ROOT", ownRoot.c_str(), 1);
    std::string lockFile =
        otherRoot + "/users/" + std::to_string(static_cast<unsigned>(geteuid())) + "/run/mutex/" + kMutexName;
    for (int i = 0; i < 200 && !std::filesystem::exists(lockFile); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(std::filesystem::exists(lockFile));
    EXPECT_FALSE(other.WaitForExit(1000).has_value()) << "it runs beside the first";
    EXPECT_TRUE(std::filesystem::exists(UserFolder() + "/run/mutex/" + kMutexName));
}

TEST_F(PanelProgram, ADescriptionWithoutMainControlShowsTheStartupErrorAndExitsNonZero)
{
    ChildProcess program(TestSupport::BuiltFile("tolvar-panel-without-main"), {});
    EXPECT_EQ(AnswerErrorBoxUntilExit(program), 1);
}

// A saved placement, on a screen of 640 by 480: where the next start puts the window.
struct PlacementCase
{
    const char* name;
    std::vector<BYTE> saved;
    RECT expected;
};
void PrintTo(const PlacementCase& c, std::ostream* out)
{
    *out << c.name;
}

// A saved placement of the fixture's window at that place, cut to `bytes`.
std::vector<BYTE> PlacementAt(int left, int top, size_t bytes = sizeof(WINDOWPLACEMENT))
{
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    placement.showCmd = SW_SHOWNORMAL;
    placement.ptMinPosition = placement.ptMaxPosition = {-1, -1};
    placement.rcNormalPosition = {left, top, left + 324, top + 200};
    const auto* start = reinterpret_cast<const BYTE*>(&placement);
    return std::vector<BYTE>(start, start + bytes);
}

class SmallScreenPlacement : public PanelProgram, public testing::WithParamInterface<PlacementCase>
{
protected:
    TestSupport::Gui::DisplayOptions Display() const override { return {640, 480, 96, false}; }
};

TEST_P(SmallScreenPlacement, TheNextStartKeepsTheWindowInsideTheScreen)
{
    SavePlacement(GetParam().saved);
    ChildProcess program(TestSupport::BuiltFile("tolvar-panel-fixture"), {});
    HWND window = WaitForMainWindow(program);
    ASSERT_TRUE(window);
    ExpectWindowShown(GetParam().expected, kStandardBlue);
    PressAltF4(window);
    EXPECT_EQ(program.WaitForExit(20000), 0);
}

INSTANTIATE_TEST_SUITE_P(Placements, SmallScreenPlacement,
                         testing::Values(
                             // Saved on a larger screen: moved back inside, its size kept.
                             PlacementCase{"OffTheScreen", PlacementAt(900, 700), {316, 280, 640, 480}},
                             // A record of another size is no placement: the skin's place, inside the work area.
                             PlacementCase{"ShortRecord", PlacementAt(300, 200, 40), kStandardWindow}),
                         [](const testing::TestParamInfo<PlacementCase>& info) {
                             return std::string(info.param.name);
                         });

// The skin by the screen's resolution: the large one from 160 dots per inch.
struct ResolutionCase
{
    int dotsPerInch;
    RECT window;
    uint32_t colour;
};
void PrintTo(const ResolutionCase& c, std::ostream* out)
{
    *out << c.dotsPerInch << " dpi";
}

class ScreenResolution : public PanelProgram, public testing::WithParamInterface<ResolutionCase>
{
protected:
    TestSupport::Gui::DisplayOptions Display() const override { return {1280, 1024, GetParam().dotsPerInch, false}; }
};

TEST_P(ScreenResolution, ChoosesTheSkin)
{
    ChildProcess program(TestSupport::BuiltFile("tolvar-panel-fixture"), {});
    HWND window = WaitForMainWindow(program);
    ASSERT_TRUE(window);
    ExpectWindowShown(GetParam().window, GetParam().colour);
    PressAltF4(window);
    EXPECT_EQ(program.WaitForExit(20000), 0);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, ScreenResolution,
                         testing::Values(ResolutionCase{144, kStandardWindow, kStandardBlue},
                                         ResolutionCase{160, kLargeWindow, kLargeGreen}),
                         [](const testing::TestParamInfo<ResolutionCase>& info) {
                             return std::to_string(info.param.dotsPerInch) + "Dpi";
                         });

// "-DEBUG_CONSOLE:port" sends the debug output to this machine, ":port:host" to that host: a
// failed start's report arrives at a listener bound there.
struct DebugTargetCase
{
    const char* name;
    in_addr_t listenOn;
    const char* hostSuffix;
};
void PrintTo(const DebugTargetCase& c, std::ostream* out)
{
    *out << c.name;
}

class DebugConsoleTarget : public PanelProgram, public testing::WithParamInterface<DebugTargetCase>
{};

TEST_P(DebugConsoleTarget, ReceivesTheDebugOutputAsDatagrams)
{
    DebugListener listener(GetParam().listenOn, GetParam().hostSuffix);
    ChildProcess program(TestSupport::BuiltFile("tolvar-panel-without-main"), {listener.Option()});
    EXPECT_EQ(AnswerErrorBoxUntilExit(program), 1);
    std::string received = listener.Received();
    EXPECT_NE(received.find("Start-up failed"), std::string::npos) << received;
}

INSTANTIATE_TEST_SUITE_P(Targets, DebugConsoleTarget,
                         testing::Values(DebugTargetCase{"ThisMachine", htonl(INADDR_ANY), ""},
                                         DebugTargetCase{"NamedHost", htonl(INADDR_LOOPBACK), ":localhost"}),
                         [](const testing::TestParamInfo<DebugTargetCase>& info) {
                             return std::string(info.param.name);
                         });
}
