// The control panel's run in this process through the program's own start-up (its host,
// application class, resources and message loop): the idle rule of its loop, and a loop that
// ends by an exception.
#include "Panel/Panel/UI/Common/Application.h"
#include "tests/Panel/Panel/PanelProgram.h"
#include "tests/support/Gui/ScriptWindow.h"
#include "tests/support/Gui/XvfbServer.h"
#include "tests/support/OwnProcess.h"

#include "Platform/Gui/Activation.h"
#include "Platform/Gui/SyntheticInput.h"
#include "Platform/Gui/Timers.h"
#include "Platform/Gui/VirtualKeys.h"
#include "Platform/Gui/WindowGeometry.h"
#include "Platform/Gui/WindowState.h"
#include "ZIZizuzorir/Application/FrameworkHost.h"
#include "ZIZizuzorir/Notification/NotificationCenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>

namespace
{
using TestSupport::Gui::ScriptWindow;

// The application class with a hook where its loop is about to run, and a record of its idle
// passes, which may be told that work is left.
class ScriptedApplication : public LApplication
{
public:
    using LApplication::LApplication;

    void OnIdleStart() override
    {
        if (started)
            started();
    }
    bool ProcessIdle(bool sendIdle) override
    {
        bool pending = LApplication::ProcessIdle(sendIdle);
        idleCalls.push_back(sendIdle);
        return pending || workLeft;
    }

    static inline std::function<void()> started;
    static inline std::vector<bool> idleCalls;
    static inline bool workLeft = false;
};

void PostExitRequest()
{
    VX::GetApplicationNotificationCenter()->Post(VX::LNotification::Create(u"NID_APP_EXIT_REQ", nullptr));
}

// The idle passes of each idle period (each begins with the pass told that it is the first).
std::vector<size_t> PeriodLengths(const std::vector<bool>& calls)
{
    std::vector<size_t> lengths;
    for (bool first : calls)
        if (first || lengths.empty())
            lengths.push_back(1);
        else
            ++lengths.back();
    return lengths;
}

TEST(PanelRun, TheLoopAsksForMoreIdlePassesOnlyWhileWorkIsLeftAndTheCountIsBelowTwo)
{
    // The loop's timers run on the real clock: in a process of its own (see PanelHandOver).
    TestSupport::InProcessOfItsOwn([] {
        TestSupport::Gui::UseDisplay();
        ScriptWindow script;
        ASSERT_TRUE(script.Create());
        constexpr UINT_PTR kPhase = 7;
        std::vector<std::vector<bool>> phases;
        ScriptedApplication::started = [&] {
            ScriptedApplication::workLeft = true;
            ::SetTimer(script.m_hWnd, kPhase, 300, nullptr);
        };
        script.steps[WM_TIMER] = [&] {
            phases.push_back(ScriptedApplication::idleCalls);
            ScriptedApplication::idleCalls.clear();
            ScriptedApplication::workLeft = false;
            if (phases.size() == 2)
            {
                ::KillTimer(script.m_hWnd, kPhase);
                PostExitRequest();
            }
        };
        int exitCode = -1;
        {
            PanelTest::Watchdog watchdog;
            VX::MFCFrameworkApp<ScriptedApplication> host;
            exitCode = host.Main();
        }
        EXPECT_EQ(exitCode, 0);
        ASSERT_EQ(phases.size(), 2u);
        // Work was left all through the first phase (which holds the run's own pass before the
        // loop too), none in the second.
        std::vector<size_t> busy = PeriodLengths(phases[0]);
        std::vector<size_t> quiet = PeriodLengths(phases[1]);
        ASSERT_FALSE(busy.empty());
        ASSERT_FALSE(quiet.empty());
        EXPECT_TRUE(phases[0].front() && phases[1].front()) << "an idle period begins with the first pass";
        EXPECT_EQ(*std::max_element(busy.begin(), busy.end()), 3u) << "counts 0, 1 and 2, then it waits";
        EXPECT_EQ(*std::max_element(quiet.begin(), quiet.end()), 1u) << "no more passes without work";
    });
}

TEST(PanelRun, AnExceptionInTheMessageLoopShowsTheErrorBoxClosesTheMainWindowInOrderAndExitsNonZero)
{
    // The loop's timers run on the real clock: in a process of its own (see PanelHandOver).
    TestSupport::InProcessOfItsOwn([] {
        TestSupport::Gui::UseDisplay();
        ScriptWindow script;
        ASSERT_TRUE(script.Create());
        constexpr UINT_PTR kAnswer = 8;
        HWND mainWindow = nullptr;
        std::set<HWND> boxes;
        HWND boxOwner = nullptr;
        std::u16string caption;
        ScriptedApplication::started = [&] {
            mainWindow = FindWindowW(PanelTest::kWindowClass, nullptr);
            script.PostMessage(WM_APP);
        };
        // A window procedure of the program fails.
        script.steps[WM_APP] = [&] {
            ::SetTimer(script.m_hWnd, kAnswer, 50, nullptr);
            throw std::runtime_error("a control failed");
        };
        // Inside the box's own loop: the box is answered with Enter, as a person would.
        script.steps[WM_TIMER] = [&] {
            HWND box = FindWindowW(u"#32770", nullptr);
            if (!box)
                return;
            if (boxes.insert(box).second)
            {
                boxOwner = GetWindow(box, GW_OWNER);
                WCHAR text[64] = {};
                GetWindowTextW(box, text, 64);
                caption = text;
            }
            SetForegroundWindow(box);
            Platform::TypeKey(VK_RETURN);
        };
        int exitCode = -1;
        {
            PanelTest::Watchdog watchdog;
            VX::MFCFrameworkApp<ScriptedApplication> host;
            exitCode = host.Main();
        }
        ::KillTimer(script.m_hWnd, kAnswer);
        EXPECT_EQ(exitCode, 1);
        ASSERT_TRUE(mainWindow);
        EXPECT_EQ(boxes.size(), 1u) << "one box";
        EXPECT_EQ(caption, u"Error");
        EXPECT_EQ(boxOwner, mainWindow) << "over the main window, which stood while the box was up";
        EXPECT_FALSE(IsWindow(mainWindow)) << "destroyed before the program ended";
        EXPECT_EQ(PanelTest::SavedPlacement().size(), sizeof(WINDOWPLACEMENT)) << "its placement saved as at a close";
    });
}
}
